// File > "Export...": the rows as shown (their order, the filters) written as
// CSV, TSV or JSON Lines, byte for byte what fwlogtool export writes.
#include "form1.h"

#include "messages.h"
#include "tableexport.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

struct ExportChoice {
    const char *nameFilter;
    const char *suffix;
    ExportFormat format;
};

// The order matters: ExportSubMenu_Click builds its list of name filters from this array and uses
// a position in that list as an index here. The first entry is the preselected one.
constexpr ExportChoice ExportChoices[] = {
    {"CSV (*.csv)", "csv", ExportFormat::Csv},
    {"TSV (*.tsv)", "tsv", ExportFormat::Tsv},
    {"JSON Lines (*.jsonl *.json)", "jsonl", ExportFormat::Json},
};

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

void Form1::ExportSubMenu_Click()
{
    QStringList nameFilters;
    for (const ExportChoice &choice : ExportChoices)
        nameFilters << QString::fromLatin1(choice.nameFilter);
    QString selected = nameFilters.first();
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export the rows shown"), QString(),
                                                nameFilters.join(QStringLiteral(";;")), &selected);
    if (path.isEmpty())
        return;
    // A filter text that isn't in the list gives -1, which the max turns into 0, so CSV is used.
    const ExportChoice &choice = ExportChoices[std::max<qsizetype>(nameFilters.indexOf(selected), 0)];
    // Only a name without a suffix gets one: "rows" with the TSV filter becomes "rows.tsv", while
    // "rows.txt" stays as typed and is still written as TSV, since the filter alone decides the
    // format.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + QString::fromLatin1(choice.suffix);
    ExportShownRows(path, choice.format);
}

// A cancelled or failed export leaves no partial file behind.
bool Form1::ExportShownRows(const QString &path, ExportFormat format)
{
    // Checked before fopen, because "wb" would already have emptied an existing file.
    if (!LogTextIntact())
        return false;
    std::FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file) {
        ShowMessage(QStringLiteral("The rows could not be exported."), QString::fromLatin1(AppTitle),
                    StyleExclamation, QStringLiteral("%1: %2").arg(path, SystemError(errno)));
        return false;
    }
    QProgressDialog progress(QStringLiteral("Exporting %1 rows...").arg(session_->table().rowCount()),
                             QStringLiteral("Cancel"), 0, int(session_->table().rowCount()), this);
    progress.setObjectName(QStringLiteral("ExportProgress"));
    progress.setWindowTitle(QString::fromLatin1(AppTitle));
    // For a modal dialog, setValue also processes events, which lets a click on Cancel be noticed
    // during the export.
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(300);
    bool finished = false;
    int writeError = 0;
    {
        // The block ends the writer and its buffer before fclose, while the file they write to is
        // still open.
        OutputBuffer out(file);
        RowWriter writer(format, out);
        finished = ::ExportShownRows(session_->table(), writer, [&](qsizetype written, qsizetype) {
            progress.setValue(int(written));
            return !progress.wasCanceled() && !out.failed();
        });
        // The flush stands on the left so that it runs even when the export stopped early.
        finished = out.flush() && finished;
        writeError = out.writeError();
    }
    // Closing can still fail on data that stdio held back, so it counts towards success; an
    // earlier write error keeps precedence over this one.
    const bool closed = std::fclose(file) == 0;
    if (!writeError && !closed)
        writeError = errno;
    progress.reset();
    if (finished && closed)
        return true;
    QFile::remove(path);
    // A plain cancel leaves writeError at 0 and so ends without a message.
    if (writeError) {
        ShowMessage(QStringLiteral("The rows could not be exported."), QString::fromLatin1(AppTitle),
                    StyleExclamation, QStringLiteral("%1: %2").arg(path, SystemError(writeError)));
    }
    return false;
}
