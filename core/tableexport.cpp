#include "tableexport.h"

namespace {

// Rows written between two progress reports.
constexpr qsizetype ProgressStep = 16384;
// How far ahead the rows' places and lines are fetched: a sorted order visits
// the text out of order, and waiting for each line would dominate the time.
constexpr qsizetype PlaceAhead = 32;
constexpr qsizetype LineAhead = 16;

} // namespace

std::string_view ExportCells::utf8(int column, std::string_view bytes, LineEncoding encoding)
{
    if (encoding != LineEncoding::Latin1)
        return bytes;
    std::string &converted = converted_[size_t(column)];
    converted.clear();
    AppendLatin1AsUtf8(converted, bytes);
    return converted;
}

const RowCells &ExportCells::cut(std::string_view line, LineEncoding encoding, const ParsedLine &parsed)
{
    cells_[ColType] = utf8(ColType, TypeBytes(line, encoding, parsed.type), encoding);
    for (int column = ColDate; column < ColumnCount; ++column) {
        const ParsedLine::Range range = parsed.cells[size_t(column)];
        cells_[size_t(column)] = utf8(column, line.substr(range.begin, range.end - range.begin), encoding);
    }
    return cells_;
}

bool ExportShownRows(const LogTable &table, RowWriter &writer, const ExportProgress &progress)
{
    ExportCells cells;
    const qsizetype total = table.rowCount();
    writer.writeHeader();
    for (qsizetype position = 0; position < total; ++position) {
        if (progress && position % ProgressStep == 0 && !progress(position, total))
            return false;
        if (position + PlaceAhead < total)
            table.prefetch(table.idAt(position + PlaceAhead), 0);
        if (position + LineAhead < total)
            table.prefetch(table.idAt(position + LineAhead), 1);
        const RowId id = table.idAt(position);
        const ParsedLine parsed = table.parse(id);
        writer.writeRow(cells.cut(table.lineBytes(id), table.encoding(id), parsed), parsed.isDeny);
    }
    if (progress)
        progress(total, total);
    return true;
}
