// "Resolve all host address" on a log of the namespace lab's addresses: names from the
// lab's DNS in the two name columns, nothing for an address without one.
#include "hostnames.h"
#include "lookupservice.h"
#include "netlab_env.h"
#include "uifixture.h"
#include "testclasses.h"

#include <QProgressDialog>
#include <QTableView>

class ResolveAllLabTest : public QObject {
    Q_OBJECT

private:
    std::optional<LabAddresses> lab;

private slots:
    void initTestCase() { FWLOG_QSKIP_OUTSIDE_LAB(lab); }

    void namesOfTheLabsAddressesFillTheColumns()
    {
        LookupService::Instance().ClearCache();
        LoadedViewer viewer;
        QVERIFY(viewer.start({LogLine({.from = lab->target, .to = lab->hop1}),
                              LogLine({.from = lab->unnamed, .to = lab->hop2}),
                              LogLine({.from = lab->target, .to = lab->unnamed}),
                              LogLine({.from = lab->hop1, .to = lab->target})}));
        viewer.trigger("ResAddressSubMenu");
        QTRY_VERIFY_WITH_TIMEOUT(!viewer.form->findChild<QProgressDialog *>(QStringLiteral("ResolveAllProgress")),
                                 20000);
        QCOMPARE(viewer.columnTexts(ColFromName),
                 QStringList({lab->targetName, QString(), lab->targetName, lab->hop1Name}));
        QCOMPARE(viewer.columnTexts(ColToName),
                 QStringList({lab->hop1Name, lab->hop2Name, QString(), lab->targetName}));
        QVERIFY(!viewer.list()->isColumnHidden(ColFromName));
        QVERIFY(viewer.recorder.messages.isEmpty());
        // The answers stay for the session: the failures among them too.
        QCOMPARE(LookupService::Instance().Cached(*ParseHostAddress(lab->hop2)),
                 std::optional<std::optional<QString>>(lab->hop2Name));
        QCOMPARE(LookupService::Instance().Cached(*ParseHostAddress(lab->unnamed)),
                 std::optional<std::optional<QString>>(std::optional<QString>()));
    }
};

FWLOG_TEST_CLASS(ResolveAllLabTest)
#include "resolveall_lab_test.moc"
