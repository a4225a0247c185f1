#include "logline.h"

#include <QByteArrayView>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

LineEncoding DetectEncoding(std::string_view line)
{
    // Eight bytes at a time: any byte with its high bit set makes the line non-ASCII.
    quint64 bits = 0;
    size_t i = 0;
    for (; i + 8 <= line.size(); i += 8) {
        quint64 word;
        std::memcpy(&word, line.data() + i, 8);
        bits |= word;
    }
    for (; i < line.size(); ++i)
        bits |= static_cast<unsigned char>(line[i]);
    if ((bits & 0x8080808080808080ull) == 0)
        return LineEncoding::Ascii;
    return QByteArrayView(line.data(), qsizetype(line.size())).isValidUtf8() ? LineEncoding::Utf8
                                                                             : LineEncoding::Latin1;
}

QString DecodeText(std::string_view bytes, LineEncoding encoding)
{
    const auto size = qsizetype(bytes.size());
    if (encoding == LineEncoding::Utf8) {
        // QString::fromUtf8 would drop a U+FEFF at the very start; inside a
        // line it is an ordinary character (only the file's first one is
        // skipped), however many stand at a cell's start.
        constexpr std::string_view mark = "\xEF\xBB\xBF";
        qsizetype marks = 0;
        while (bytes.substr(size_t(marks) * mark.size()).starts_with(mark))
            ++marks;
        const qsizetype skipped = marks * qsizetype(mark.size());
        return QString(marks, QChar(0xFEFF)) + QString::fromUtf8(bytes.data() + skipped, size - skipped);
    }
    return QString::fromLatin1(bytes.data(), size);
}

namespace {

// The line seen as characters: ASCII and Latin-1 lines have one byte per
// character, UTF-8 lines are walked by their lead bytes. Every delimiter the
// format looks for is ASCII, and an ASCII byte never occurs inside a UTF-8
// sequence, so delimiters are searched on the bytes directly.
class LineCursor {
public:
    LineCursor(std::string_view line, LineEncoding encoding)
        : line_(line), utf8_(encoding == LineEncoding::Utf8)
    {
    }

    size_t size() const { return line_.size(); }

    // The byte offset n characters after `from`, at most the line's end.
    size_t advance(size_t from, size_t n, size_t *advanced = nullptr) const
    {
        size_t count = 0;
        if (!utf8_) {
            count = std::min(n, line_.size() - std::min(from, line_.size()));
            from += count;
        } else {
            while (count < n && from < line_.size()) {
                ++from;
                while (from < line_.size() && (static_cast<unsigned char>(line_[from]) & 0xC0) == 0x80)
                    ++from;
                ++count;
            }
        }
        if (advanced)
            *advanced = count;
        return std::min(from, line_.size());
    }

    // Byte offset of the first `needle` at or after `from`, or npos. The spans
    // searched are short, so an inline scan of 16 bytes at a time beats a call.
    size_t find(char needle, size_t from) const
    {
        const char *p = line_.data();
        const size_t n = line_.size();
        size_t i = from;
#ifdef __SSE2__
        const __m128i wanted = _mm_set1_epi8(needle);
        for (; i + 16 <= n; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            if (const unsigned hits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted))))
                return i + unsigned(__builtin_ctz(hits));
        }
#endif
        for (; i < n; ++i) {
            if (p[i] == needle)
                return i;
        }
        return std::string_view::npos;
    }
    size_t findArrow(size_t from) const
    {
        for (size_t dash = find('-', from); dash != std::string_view::npos; dash = find('-', dash + 1)) {
            if (dash + 1 < line_.size() && line_[dash + 1] == '>')
                return dash;
        }
        return std::string_view::npos;
    }

    bool startsWith(size_t at, std::string_view word) const
    {
        return line_.substr(std::min(at, line_.size())).substr(0, word.size()) == word;
    }

private:
    std::string_view line_;
    bool utf8_;
};

constexpr size_t npos = std::string_view::npos;

void setCell(ParsedLine &out, int column, size_t begin, size_t end)
{
    out.cells[size_t(column)] = {quint32(begin), quint32(std::max(begin, end))};
}

LineProtocol matchProtocol(const LineCursor &cur, size_t at, int &width)
{
    if (cur.startsWith(at, "UDP")) {
        width = 4;
        return LineProtocol::UDP;
    }
    if (cur.startsWith(at, "ICMP Echo")) {
        width = 9;
        return LineProtocol::ICMP;
    }
    if (cur.startsWith(at, "TCP")) {
        width = 4;
        return LineProtocol::TCP;
    }
    return LineProtocol::None;
}

// The source part: "From:PortFrom->" or "From->" (no port).
ParseFailure cutSource(const LineCursor &cur, size_t &r, ParsedLine &out)
{
    const size_t colon = cur.find(':', r);
    const size_t arrow = cur.findArrow(r);
    // The arrow before the first colon (a missing colon counts as position 0).
    if (arrow != npos && colon != npos && arrow < colon) {
        setCell(out, ColFrom, r, arrow);
        setCell(out, ColPortFrom, arrow, arrow);
        r = arrow + 2;
        return ParseFailure::None;
    }
    if (arrow == npos && colon != npos)
        return ParseFailure::NoSourceArrow;
    if (colon == npos)
        return arrow == npos ? ParseFailure::NoSourceArrow : ParseFailure::NoSourceColon;
    setCell(out, ColFrom, r, colon);
    r = colon + 1;
    const size_t dash = cur.find('-', cur.advance(r, 1));
    if (dash == npos)
        return ParseFailure::NoSourcePortEnd;
    setCell(out, ColPortFrom, r, dash);
    r = cur.advance(dash + 1, 1); // the "-" and the one character after it
    return ParseFailure::None;
}

// The destination part: "To:PortTo," or "To," (no port).
ParseFailure cutDestination(const LineCursor &cur, size_t &r, ParsedLine &out)
{
    const size_t colon = cur.find(':', r);
    const size_t comma = cur.find(',', r);
    if (comma != npos && colon != npos && comma < colon) {
        setCell(out, ColTo, r, comma);
        setCell(out, ColPortTo, comma, comma);
        r = comma + 1;
        return ParseFailure::None;
    }
    if (comma == npos && colon != npos)
        return ParseFailure::NoDestinationComma;
    if (colon == npos)
        return comma == npos ? ParseFailure::NoDestinationComma : ParseFailure::NoDestinationColon;
    setCell(out, ColTo, r, colon);
    r = colon + 1;
    const size_t end = cur.find(',', cur.advance(r, 1));
    if (end == npos)
        return ParseFailure::NoDestinationPortEnd;
    setCell(out, ColPortTo, r, end);
    r = end + 1;
    return ParseFailure::None;
}

} // namespace

ParseFailure ParseLogLine(std::string_view line, LineEncoding encoding, LineParseState &state, ParsedLine &out,
                          int lastColumn)
{
    const LineCursor cur(line, encoding);

    // Type, from the first character.
    out.type = TypeOfLine(line);
    if (out.type != LineType::Other)
        state.IsDeny = out.type == LineType::Deny;
    out.isDeny = state.IsDeny;

    size_t count = 0;
    const size_t afterDate = cur.advance(0, 24, &count);
    if (count < 24)
        return ParseFailure::TooShort;
    // Date: characters 4 to 23.
    const size_t dateBegin = cur.advance(0, 3);
    setCell(out, ColDate, dateBegin, cur.advance(dateBegin, 20));

    if (lastColumn <= ColDate)
        return ParseFailure::None;

    // Rule: from the eighth character of the rest up to the apostrophe.
    size_t r = afterDate;
    const size_t ruleBegin = cur.advance(r, 7);
    const size_t apostrophe = cur.find('\'', ruleBegin);
    if (apostrophe == npos)
        return ParseFailure::NoRuleEnd;
    setCell(out, ColRule, ruleBegin, apostrophe);
    r = apostrophe + 1;

    if (lastColumn <= ColRule)
        return ParseFailure::None;

    // Action: after one skipped character, up to the colon.
    const size_t actionBegin = cur.advance(r, 1);
    const size_t colon = cur.find(':', actionBegin);
    if (colon == npos)
        return ParseFailure::NoActionEnd;
    setCell(out, ColAction, actionBegin, colon);
    r = colon + 1;

    if (lastColumn <= ColAction)
        return ParseFailure::None;

    // Direction: up to a space from the second character on.
    const size_t space = cur.find(' ', cur.advance(r, 1));
    if (space == npos)
        return ParseFailure::NoDirectionEnd;
    setCell(out, ColDirection, r, space);
    r = space + 1;

    if (lastColumn <= ColDirection)
        return ParseFailure::None;

    // Protocol: as many characters as the last protocol word gave.
    out.protocol = matchProtocol(cur, r, state.ProtocolWidth);
    const size_t protocolEnd = cur.advance(r, size_t(state.ProtocolWidth));
    setCell(out, ColProtocol, r, protocolEnd);
    r = protocolEnd;

    if (lastColumn <= ColProtocol)
        return ParseFailure::None;

    if (ParseFailure f = cutSource(cur, r, out); f != ParseFailure::None || lastColumn <= ColPortFrom)
        return f;
    if (ParseFailure f = cutDestination(cur, r, out); f != ParseFailure::None || lastColumn <= ColPortTo)
        return f;

    // Owner: after the next colon and the one character after it.
    const size_t ownerColon = cur.find(':', r);
    const size_t ownerBegin = ownerColon == npos ? cur.advance(r, 1) : cur.advance(ownerColon + 1, 1);
    setCell(out, ColOwner, ownerBegin, line.size());
    return ParseFailure::None;
}

LineType TypeOfLine(std::string_view line)
{
    if (line.starts_with('1'))
        return LineType::Deny;
    if (line.starts_with('2'))
        return LineType::Permit;
    return LineType::Other;
}

std::string_view TypeBytes(std::string_view line, LineEncoding encoding, LineType type)
{
    switch (type) {
    case LineType::Deny:
        return "Deny";
    case LineType::Permit:
        return "Permit";
    case LineType::Other:
        break;
    }
    return line.substr(0, LineCursor(line, encoding).advance(0, 1));
}

QString TypeText(std::string_view line, LineEncoding encoding, LineType type)
{
    return DecodeText(TypeBytes(line, encoding, type), encoding);
}

LogRecord MakeRecord(std::string_view line, LineEncoding encoding, const ParsedLine &parsed)
{
    LogRecord record;
    record.Type = TypeText(line, encoding, parsed.type);
    for (int column = 1; column < ColumnCount; ++column) {
        const ParsedLine::Range range = parsed.cells[size_t(column)];
        record.cell(column) = DecodeText(line.substr(range.begin, range.end - range.begin), encoding);
    }
    record.IsDeny = parsed.isDeny;
    return record;
}

ParseFailure ParseLogLine(std::string_view line, LineParseState &state, LogRecord &record)
{
    const LineEncoding encoding = DetectEncoding(line);
    ParsedLine parsed;
    const ParseFailure failure = ParseLogLine(line, encoding, state, parsed);
    if (failure == ParseFailure::None)
        record = MakeRecord(line, encoding, parsed);
    return failure;
}

QString DescribeParseFailure(ParseFailure failure)
{
    switch (failure) {
    case ParseFailure::None:
        return {};
    case ParseFailure::TooShort:
        return QStringLiteral("the line is shorter than 24 characters");
    case ParseFailure::NoRuleEnd:
        return QStringLiteral("the \"'\" that ends the rule name is missing");
    case ParseFailure::NoActionEnd:
        return QStringLiteral("the \":\" that ends the action is missing");
    case ParseFailure::NoDirectionEnd:
        return QStringLiteral("the space that ends the direction is missing");
    case ParseFailure::NoSourceArrow:
        return QStringLiteral("the \"->\" after the source address is missing");
    case ParseFailure::NoSourceColon:
        return QStringLiteral("the \":\" after the source address is missing");
    case ParseFailure::NoSourcePortEnd:
        return QStringLiteral("the \"-\" after the source port is missing");
    case ParseFailure::NoDestinationComma:
        return QStringLiteral("the \",\" after the destination address is missing");
    case ParseFailure::NoDestinationColon:
        return QStringLiteral("the \":\" after the destination address is missing");
    case ParseFailure::NoDestinationPortEnd:
        return QStringLiteral("the \",\" after the destination port is missing");
    }
    return {};
}
