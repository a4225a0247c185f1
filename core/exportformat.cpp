/*
 * Writes rows as CSV, TSV, JSON Lines or ECS into an OutputBuffer and parses the names of formats
 * and fields. A field is a number that indexes JsonKeys and, except for IsDenyField, the row's
 * cells, so one list of numbers drives both header and rows. RowWriter chooses by format: ECS goes
 * to AppendEcsRecord(), JSON is put together in writeRow(), and CSV and TSV pass through
 * writeField() and endRecord(). Their header and rows line up only if `enriched` is set exactly
 * when rows come with an address.
 */
#include "exportformat.h"

#include "ecsexport.h"

#include <QByteArrayView>

namespace {

// JSON keys: the record's field names (the two port columns share a header).
constexpr std::array<std::string_view, ColumnCount + 1> JsonKeys = {
    "Type", "Date", "Rule", "Action", "Direction", "Protocol",
    "From", "PortFrom", "To", "PortTo", "Owner", "Host", "IsDeny",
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
    if (name == "ecs")
        return ExportFormat::Ecs;
    return std::nullopt;
}

std::string_view ExportFieldKey(int field)
{
    // at() throws std::out_of_range for a number outside the table; a negative one becomes huge in
    // the cast and throws as well.
    return JsonKeys.at(size_t(field));
}

ExportFields DefaultExportFields(ExportFormat format)
{
    const int columns = format == ExportFormat::Json ? ColumnCount : BaseColumnCount;
    ExportFields fields;
    for (int column = 0; column < columns; ++column)
        fields.push_back(column);
    fields.push_back(IsDenyField);
    return fields;
}

// "Date,Host,From" gives 1, 11, 6: order is kept, and so are repeats. Names are not trimmed. An
// empty list or a trailing comma leaves an empty name, which matches no key and fails.
std::optional<ExportFields> ExportFieldsNamed(std::string_view list, std::string &bad)
{
    ExportFields fields;
    while (true) {
        const size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        const auto key = std::find_if(JsonKeys.begin(), JsonKeys.end(), [&](std::string_view known) {
            return QByteArrayView(known).compare(QByteArrayView(name), Qt::CaseInsensitive) == 0;
        });
        if (key == JsonKeys.end()) {
            bad = name;
            return std::nullopt;
        }
        fields.push_back(int(key - JsonKeys.begin()));
        if (comma == std::string_view::npos)
            return fields;
        list.remove_prefix(comma + 1);
    }
}

void RowWriter::writeHeader(bool enriched)
{
    if (format_ == ExportFormat::Json || format_ == ExportFormat::Ecs)
        return;
    const char separator = format_ == ExportFormat::Csv ? ',' : '\t';
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (i > 0)
            out_.append(separator);
        writeField(fields_[i] == IsDenyField ? "IsDeny" : ColumnHeaders[size_t(fields_[i])]);
    }
    for (std::string_view key : AddressFieldKeys) {
        if (!enriched)
            break;
        out_.append(separator);
        writeField(key);
    }
    endRecord();
}

void RowWriter::writeRow(const RowCells &cells, bool isDeny, std::string_view line, const AddressCells *address)
{
    if (format_ == ExportFormat::Ecs) {
        // AppendEcsRecord() appends to a std::string, so the row is built in scratch_ and then
        // passed on. Without the clear, earlier rows would be written again.
        scratch_.clear();
        AppendEcsRecord(scratch_, cells, isDeny, line);
        out_.append(scratch_);
        return;
    }
    if (format_ == ExportFormat::Json) {
        // The first field gets the brace, later ones a comma. The constructor replaces an empty
        // field list with the default one, so at least one field opens the object and the address
        // fields below can start with a comma.
        char opening = '{';
        for (const int field : fields_) {
            out_.append(opening);
            opening = ',';
            writeJsonString(JsonKeys[size_t(field)]);
            out_.append(':');
            if (field == IsDenyField)
                out_.append(BoolText(isDeny));
            else
                writeJsonString(cells[size_t(field)]);
        }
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
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (i > 0)
            out_.append(separator);
        if (fields_[i] == IsDenyField)
            out_.append(BoolText(isDeny));
        else
            writeField(cells[size_t(fields_[i])]);
    }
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
    // A field without these characters goes out bare. Otherwise it is quoted and its quotes
    // doubled: a"b,c becomes "a""b,c".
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
    AppendJsonString(out_, text);
}

void AppendLatin1AsUtf8(std::string &utf8, std::string_view latin1)
{
    for (char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8.push_back(c);
        } else {
            // Latin-1 bytes equal the Unicode code points up to 0xFF, so two bytes are enough.
            // 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
            utf8.push_back(char(0xC0 | (byte >> 6)));
            utf8.push_back(char(0x80 | (byte & 0x3F)));
        }
    }
}
