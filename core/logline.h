#pragma once

#include "columns.h"
#include "counters.h"

#include <QString>
#include <array>
#include <string_view>

// How the bytes of one line are decoded: pure ASCII, valid UTF-8, or Latin-1
// for anything that is not valid UTF-8. Parser positions count characters of
// the decoded line.
enum class LineEncoding : quint8 { Ascii, Utf8, Latin1 };
LineEncoding DetectEncoding(std::string_view line);
QString DecodeText(std::string_view bytes, LineEncoding encoding);

// What the parser carries from one line to the next within one load.
struct LineParseState {
    bool IsDeny = false;
    int ProtocolWidth = 0;
};

// Why a line does not fit the format.
enum class ParseFailure : quint8 {
    None,
    TooShort,              // fewer than 24 characters
    NoRuleEnd,             // no "'" after the date
    NoActionEnd,           // no ":" after the rule
    NoDirectionEnd,        // no " " after the action
    NoSourceArrow,         // no "->" after the protocol
    NoSourceColon,         // no ":" after the protocol
    NoSourcePortEnd,       // no "-" after the source port
    NoDestinationComma,    // no "," after the source
    NoDestinationColon,    // no ":" after the source
    NoDestinationPortEnd,  // no "," after the destination port
};
// A sentence for the user, e.g. `the "'" that ends the rule name is missing`.
QString DescribeParseFailure(ParseFailure failure);

// A parsed line: byte ranges of cells 1 to 10 within the line (cell 0 follows
// from the type), and the results the loader counts.
struct ParsedLine {
    struct Range {
        quint32 begin = 0;
        quint32 end = 0;
    };
    std::array<Range, ColumnCount> cells{}; // index 0 unused
    LineType type = LineType::Other;
    LineProtocol protocol = LineProtocol::None;
    bool isDeny = false;
};

// Cuts one line (its bytes, without terminator). Returns ParseFailure::None on
// success; on failure `out` is unspecified and `state` may have changed.
// With a lastColumn below ColOwner the cut stops once that cell is known: for
// reading one cell again of a line that parsed before, not for checking a line.
ParseFailure ParseLogLine(std::string_view line, LineEncoding encoding, LineParseState &state,
                          ParsedLine &out, int lastColumn = ColOwner);

// How a line's first character counts: "1" deny, "2" permit, anything else other.
LineType TypeOfLine(std::string_view line);
// Cell 0: "Deny", "Permit", or the line's first character (its bytes, in the
// line's encoding).
std::string_view TypeBytes(std::string_view line, LineEncoding encoding, LineType type);
QString TypeText(std::string_view line, LineEncoding encoding, LineType type);

// The eleven texts of a parsed line, decoded.
LogRecord MakeRecord(std::string_view line, LineEncoding encoding, const ParsedLine &parsed);

// The same cut, decoded into the eleven texts of a LogRecord.
ParseFailure ParseLogLine(std::string_view line, LineParseState &state, LogRecord &record);
