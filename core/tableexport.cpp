/*
 * Turns table rows into UTF-8 cells and feeds them, in the table's present order, to a row writer.
 * The cell reader hands back views: of the caller's bytes as they are or, for Latin-1, of its own
 * reused buffers, so a row must be written before the next one is read. The export loop reports
 * progress, fetches ahead, then converts and writes one row.
 */
#include "tableexport.h"

namespace {

// Rows written between two progress reports.
constexpr qsizetype ProgressStep = 16384;
// How far ahead the rows' places and lines are fetched: a sorted order visits
// the text out of order, and waiting for each line would dominate the time.
constexpr qsizetype PlaceAhead = 32;
constexpr qsizetype LineAhead = 16;

} // namespace

const RowCells &Utf8CellReader::read(const CellBytes &cells, LineEncoding encoding)
{
    if (encoding != LineEncoding::Latin1)
        return cells_ = cells;
    for (size_t column = 0; column < cells.size(); ++column) {
        converted_[column].clear();
        AppendLatin1AsUtf8(converted_[column], cells[column]);
        // The view is taken after the append, which may move the buffer.
        cells_[column] = converted_[column];
    }
    return cells_;
}

const RowCells &Utf8CellReader::read(std::string_view line, LineEncoding encoding, const ParsedLine &parsed)
{
    CellBytes cells;
    cells[ColType] = TypeBytes(line, encoding, parsed.type);
    for (int column = ColDate; column < ColumnCount; ++column) {
        const ParsedLine::Range range = parsed.cells[size_t(column)];
        cells[size_t(column)] = line.substr(range.begin, range.end - range.begin);
    }
    return read(cells, encoding);
}

std::string_view Utf8CellReader::line(std::string_view bytes, LineEncoding encoding)
{
    if (encoding != LineEncoding::Latin1)
        return bytes;
    convertedLine_.clear();
    AppendLatin1AsUtf8(convertedLine_, bytes);
    return convertedLine_;
}

bool ExportShownRows(const LogTable &table, RowWriter &writer, const ExportProgress &progress)
{
    Utf8CellReader cells;
    const qsizetype total = table.rowCount();
    writer.writeHeader();
    for (qsizetype position = 0; position < total; ++position) {
        // Position 0 is reported too, so a caller can stop the export after the header and before
        // the first row.
        if (progress && position % ProgressStep == 0 && !progress(position, total))
            return false;
        if (position + PlaceAhead < total)
            table.prefetch(table.idAt(position + PlaceAhead), 0);
        // At row 100 the line of row 116 is fetched; its place was asked for at row 84.
        if (position + LineAhead < total)
            table.prefetch(table.idAt(position + LineAhead), 1);
        const RowId id = table.idAt(position);
        const LineEncoding encoding = table.encoding(id);
        writer.writeRow(cells.read(table.cellsBytes(id), encoding), table.isDeny(id),
                        writer.wantsLine() ? cells.line(table.lineBytes(id), encoding) : std::string_view());
    }
    // With no rows the loop reports nothing, and this is the one call, with 0 of 0.
    if (progress)
        progress(total, total);
    return true;
}
