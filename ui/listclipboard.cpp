#include "listclipboard.h"

#include "exportformat.h"
#include "tableexport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QItemSelection>
#include <QMimeData>
#include <algorithm>

namespace {

// Appends to a QByteArray as the tsv writer appends to its output.
struct ByteArrayOut {
    QByteArray &bytes;
    void append(std::string_view text) { bytes.append(text.data(), qsizetype(text.size())); }
    void append(char c) { bytes.append(c); }
};

} // namespace

QByteArray RowsAsTsv(const LogTable &table, const std::vector<qsizetype> &positions)
{
    // A row's text is about as long as its line; reserving that at once spares
    // the copies of a growing buffer, which would double the memory for a moment.
    qsizetype expected = 0;
    for (qsizetype position : positions)
        expected += qsizetype(table.lineBytes(table.idAt(position)).size()) + 16;
    QByteArray bytes;
    bytes.reserve(expected);
    ByteArrayOut out{bytes};
    Utf8CellReader cells;
    for (qsizetype position : positions) {
        const RowId id = table.idAt(position);
        AppendTsvCells(out, cells.read(table.cellsBytes(id), table.encoding(id)));
    }
    return bytes;
}

std::vector<qsizetype> SelectedPositions(const QItemSelection &selection)
{
    std::vector<qsizetype> positions;
    for (const QItemSelectionRange &range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            positions.push_back(row);
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

void PutTextOnClipboard(const QByteArray &utf8)
{
    auto *data = new QMimeData;
    data->setData(QStringLiteral("text/plain;charset=utf-8"), utf8);
    data->setData(QStringLiteral("text/plain"), utf8);
    QGuiApplication::clipboard()->setMimeData(data);
}
