#include "insightcells.h"

namespace {

void AppendLatin1AsUtf8(std::string &utf8, std::string_view latin1)
{
    for (char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8.push_back(c);
        } else {
            utf8.push_back(char(0xC0 | (byte >> 6)));
            utf8.push_back(char(0x80 | (byte & 0x3F)));
        }
    }
}

} // namespace

std::string_view TrimmedValue(std::string_view cell)
{
    const size_t begin = cell.find_first_not_of(' ');
    if (begin == std::string_view::npos)
        return {};
    return cell.substr(begin, cell.find_last_not_of(' ') - begin + 1);
}

const RowCells &Utf8CellReader::read(const CellBytes &cells, LineEncoding encoding)
{
    if (encoding != LineEncoding::Latin1)
        return cells_ = cells;
    for (size_t column = 0; column < cells.size(); ++column) {
        converted_[column].clear();
        AppendLatin1AsUtf8(converted_[column], cells[column]);
        cells_[column] = converted_[column];
    }
    return cells_;
}

const RowCells &Utf8CellReader::read(std::string_view line, LineEncoding encoding, const ParsedLine &parsed)
{
    if (encoding == LineEncoding::Latin1) {
        CellBytes cells;
        cells[ColType] = TypeBytes(line, encoding, parsed.type);
        for (int column = ColDate; column < ColumnCount; ++column) {
            const ParsedLine::Range range = parsed.cells[size_t(column)];
            cells[size_t(column)] = line.substr(range.begin, range.end - range.begin);
        }
        return read(cells, encoding);
    }
    cells_[ColType] = TypeBytes(line, encoding, parsed.type);
    for (int column = ColDate; column < ColumnCount; ++column) {
        const ParsedLine::Range range = parsed.cells[size_t(column)];
        cells_[size_t(column)] = std::string_view(line.data() + range.begin, range.end - range.begin);
    }
    return cells_;
}

void ProtocolPortKey(const RowCells &cells, std::string &key)
{
    key.clear();
    const std::string_view port = TrimmedValue(cells[ColPortTo]);
    if (port.empty())
        return;
    key.append(TrimmedValue(cells[ColProtocol]));
    key.push_back('/');
    key.append(port);
}
