// Runs the kept fuzz inputs (the seed corpus and every input that once broke
// a check or crashed) through the same checks as the fuzz targets.

#include "fuzzchecks.h"
#include "testclasses.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestFuzzInputs : public QObject {
    Q_OBJECT

private slots:
    void keptInputs_data();
    void keptInputs();
};

using Check = std::string (*)(const uint8_t *, size_t);
Q_DECLARE_METATYPE(Check)

void TestFuzzInputs::keptInputs_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<Check>("check");

    const std::pair<const char *, Check> targets[] = {
        {"parse_lines", CheckParseLines},
        {"read_config", CheckReadConfig},
        {"load_log", CheckLoadLog},
        {"parallel_parse", CheckParallelParse},
        {"load_formats", CheckLoadOtherFormats},
        {"sort_filter", CheckSortsAndFilters},
    };
    int inputs = 0;
    for (const auto &[target, check] : targets) {
        for (const char *kind : {"corpus", "regressions"}) {
            const QDir dir(QStringLiteral(FUZZ_DIR "/%1/%2").arg(kind, target));
            for (const QString &name : dir.entryList(QDir::Files)) {
                const QString row = QStringLiteral("%1/%2/%3").arg(kind, target, name);
                QTest::newRow(qPrintable(row)) << dir.filePath(name) << check;
                ++inputs;
            }
        }
    }
    // A wrong folder must not pass as "nothing to check".
    QVERIFY2(inputs > 0, "no kept fuzz inputs found under " FUZZ_DIR);
}

void TestFuzzInputs::keptInputs()
{
    QFETCH(QString, path);
    QFETCH(Check, check);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray input = file.readAll();
    const std::string problem = check(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
    QVERIFY2(problem.empty(), problem.c_str());
}

FWLOG_TEST_CLASS(TestFuzzInputs)
#include "test_fuzz_inputs.moc"
