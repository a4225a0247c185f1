#include "exportformat.h"

namespace {

// JSON keys: the record's field names (the two port columns share a header).
constexpr std::array<std::string_view, ColumnCount> JsonKeys = {
    "Type", "Date", "Rule", "Action", "Direction", "Protocol",
    "From", "PortFrom", "To", "PortTo", "Owner",
};

std::string_view BoolText(bool value)
{
    return value ? "true" : "false";
}

} // namespace

std::optional<ExportFormat> ExportFormatNamed(std::string_view name)
{
    if (name == "csv")
        return ExportFormat::Csv;
    if (name == "tsv")
        return ExportFormat::Tsv;
    if (name == "json")
        return ExportFormat::Json;
    return std::nullopt;
}

void RowWriter::writeHeader(bool enriched)
{
    if (format_ == ExportFormat::Json)
        return;
    const char separator = format_ == ExportFormat::Csv ? ',' : '\t';
    for (const char *header : ColumnHeaders) {
        writeField(header);
        out_.append(separator);
    }
    writeField("IsDeny");
    if (enriched) {
        for (std::string_view key : AddressFieldKeys) {
            out_.append(separator);
            writeField(key);
        }
    }
    endRecord();
}

void RowWriter::writeRow(const RowCells &cells, bool isDeny, const AddressCells *address)
{
    if (format_ == ExportFormat::Json) {
        char opening = '{';
        for (int column = 0; column < ColumnCount; ++column) {
            out_.append(opening);
            opening = ',';
            writeJsonString(JsonKeys[column]);
            out_.append(':');
            writeJsonString(cells[column]);
        }
        out_.append(",\"IsDeny\":");
        out_.append(BoolText(isDeny));
        for (int field = 0; address && field < AddressFieldCount; ++field) {
            out_.append(',');
            writeJsonString(AddressFieldKeys[size_t(field)]);
            out_.append(':');
            writeJsonString((*address)[size_t(field)]);
        }
        out_.append("}\n");
        return;
    }
    const char separator = format_ == ExportFormat::Csv ? ',' : '\t';
    for (std::string_view cell : cells) {
        writeField(cell);
        out_.append(separator);
    }
    out_.append(BoolText(isDeny));
    for (int field = 0; address && field < AddressFieldCount; ++field) {
        out_.append(separator);
        writeField((*address)[size_t(field)]);
    }
    endRecord();
}

void RowWriter::writeField(std::string_view field)
{
    if (format_ == ExportFormat::Csv)
        writeCsvField(field);
    else
        AppendTsvField(out_, field);
}

void RowWriter::endRecord()
{
    out_.append(format_ == ExportFormat::Csv ? "\r\n" : "\n");
}

void RowWriter::writeCsvField(std::string_view field)
{
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        out_.append(field);
        return;
    }
    out_.append('"');
    for (char c : field) {
        if (c == '"')
            out_.append('"');
        out_.append(c);
    }
    out_.append('"');
}

void RowWriter::writeJsonString(std::string_view text)
{
    static constexpr char Hex[] = "0123456789abcdef";
    out_.append('"');
    size_t plainStart = 0; // the run of bytes that need no escape starts here
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        out_.append(text.substr(plainStart, i - plainStart));
        plainStart = i + 1;
        switch (byte) {
        case '"': out_.append("\\\""); break;
        case '\\': out_.append("\\\\"); break;
        case '\b': out_.append("\\b"); break;
        case '\f': out_.append("\\f"); break;
        case '\n': out_.append("\\n"); break;
        case '\r': out_.append("\\r"); break;
        case '\t': out_.append("\\t"); break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', Hex[byte >> 4], Hex[byte & 0xf]};
            out_.append(std::string_view(escaped, sizeof escaped));
        }
        }
    }
    out_.append(text.substr(plainStart));
    out_.append('"');
}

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
