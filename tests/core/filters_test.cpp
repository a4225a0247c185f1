// The filter operations on single cells, their errors, and the stack over a
// row store: visibility instead of removal, a middle filter taken out, clear.
#include "filters.h"
#include "logloader.h"
#include "rowops.h"
#include "testfiles.h"
#include "textmatch.h"

#include <QHostAddress>
#include <gtest/gtest.h>

namespace {

using Op = FilterOperation;

// Make returns either the filter or a message in a variant. ADD_FAILURE only records the message
// and lets the function go on; the std::get below then throws std::bad_variant_access, so a test
// never continues with a filter that was not built.
RowFilter MakeFilter(int column, Op operation, const QString &value)
{
    auto made = RowFilter::Make({column, operation, value});
    if (const QString *error = std::get_if<QString>(&made))
        ADD_FAILURE() << "no filter for " << value.toStdString() << ": " << error->toStdString();
    return std::get<RowFilter>(made);
}

// One filter tried on one cell, with no row store involved. The column matters even so, because
// Make refuses a range operation on a column it does not apply to.
struct CellCase {
    Op operation;
    int column;
    const char *value;
    const char *cell; // UTF-8
    bool passes;
};

// googletest prints a parameter through this operator, which it finds because it stands in the
// same namespace as CellCase. Without it a failing case would be shown as raw bytes.
std::ostream &operator<<(std::ostream &out, const CellCase &c)
{
    return out << FilterOperationName(c.operation).toStdString() << " '" << c.value << "' on '" << c.cell << "'";
}

class CellTest : public testing::TestWithParam<CellCase> {};

TEST_P(CellTest, PassesOrFails)
{
    const CellCase &c = GetParam();
    const RowFilter filter = MakeFilter(c.column, c.operation, QString::fromUtf8(c.value));
    const std::string_view cell(c.cell);
    // passesCell gets bytes and has to be told how to read them. The encoding is detected from the
    // cell alone, so "ÉTÉ" in UTF-8 can be compared with "été" without regard to case.
    EXPECT_EQ(filter.passesCell(cell, DetectEncoding(cell)), c.passes);
}

// The text operations work on every column and ignore case as the contains-test does.
INSTANTIATE_TEST_SUITE_P(
    Text, CellTest,
    testing::Values(CellCase{Op::Contains, ColAction, "BLOCK", "Blocked", true},
                    CellCase{Op::Contains, ColAction, " lock ", "Blocked", true}, // blanks around the text go
                    CellCase{Op::Contains, ColAction, "Block ed", "Blocked", false},
                    CellCase{Op::Contains, ColOwner, "x", "", false},
                    CellCase{Op::Contains, ColOwner, "été", "C:\\ÉTÉ\\a.exe", true},
                    CellCase{Op::NotContains, ColAction, "block", "Blocked", false},
                    CellCase{Op::NotContains, ColAction, "permit", "Blocked", true},
                    CellCase{Op::NotContains, ColOwner, "x", "", true},
                    CellCase{Op::Equals, ColPortTo, "80", "80", true},
                    CellCase{Op::Equals, ColPortTo, "80", "8080", false},
                    CellCase{Op::Equals, ColPortTo, "8", "80", false},
                    CellCase{Op::Equals, ColProtocol, "tcp", " TCP ", true}, // spaces around the cell too
                    CellCase{Op::Equals, ColRule, "block all", "Block all", true},
                    CellCase{Op::Equals, ColRule, "block  all", "Block all", false},
                    CellCase{Op::Equals, ColOwner, "", "", true},
                    CellCase{Op::Equals, ColOwner, "", "a", false},
                    CellCase{Op::Equals, ColOwner, "ÉTÉ", "été", true},
                    CellCase{Op::NotEquals, ColPortTo, "80", "8080", true},
                    CellCase{Op::NotEquals, ColPortTo, "80", "80", false},
                    CellCase{Op::Matches, ColAction, "^blo.*ed$", "Blocked", true},
                    CellCase{Op::Matches, ColPortTo, "^(80|443)$", "443", true},
                    CellCase{Op::Matches, ColPortTo, "^(80|443)$", "8080", false},
                    CellCase{Op::Matches, ColRule, "\\d{3}", "Port 80", false},
                    CellCase{Op::Matches, ColOwner, "^$", "", true}));

// Both ends of each range belong to it; host bits in the written range do not matter.
INSTANTIATE_TEST_SUITE_P(
    Addresses, CellTest,
    testing::Values(CellCase{Op::AddressRange, ColFrom, "10.0.0.0/8", "10.255.255.255", true},
                    CellCase{Op::AddressRange, ColFrom, "10.0.0.0/8", "11.0.0.0", false},
                    CellCase{Op::AddressRange, ColFrom, "10.0.0.0/8", "9.255.255.255", false},
                    CellCase{Op::AddressRange, ColTo, "192.0.2.0/24", "192.0.2.0", true},
                    CellCase{Op::AddressRange, ColTo, "192.0.2.0/24", "192.0.2.255", true},
                    CellCase{Op::AddressRange, ColTo, "192.0.2.0/24", "192.0.3.0", false},
                    CellCase{Op::AddressRange, ColTo, "192.0.2.128/25", "192.0.2.127", false},
                    CellCase{Op::AddressRange, ColTo, "192.0.2.128/25", "192.0.2.128", true},
                    CellCase{Op::AddressRange, ColTo, "192.0.2.77/24", "192.0.2.1", true},
                    CellCase{Op::AddressRange, ColTo, "198.51.100.7", "198.51.100.7", true},
                    CellCase{Op::AddressRange, ColTo, "198.51.100.7/32", "198.51.100.8", false},
                    CellCase{Op::AddressRange, ColTo, "0.0.0.0/0", "203.0.113.9", true},
                    CellCase{Op::AddressRange, ColTo, "0.0.0.0/0", "2001:db8::1", false},
                    CellCase{Op::AddressRange, ColFrom, "10.0.0.0/8", " 10.1.2.3 ", true},
                    CellCase{Op::AddressRange, ColFrom, "10.0.0.0/8", "10.1.2", false},
                    CellCase{Op::AddressRange, ColFrom, "10.0.0.0/8", "host.example", false},
                    CellCase{Op::AddressRange, ColFrom, "10.0.0.0/8", "", false},
                    CellCase{Op::AddressRange, ColFrom, "2001:db8::/32", "2001:db8:ffff:ffff::1", true},
                    CellCase{Op::AddressRange, ColFrom, "2001:db8::/32", "2001:db9::1", false},
                    CellCase{Op::AddressRange, ColFrom, "2001:DB8::/32", "2001:0db8:0000::0001", true},
                    CellCase{Op::AddressRange, ColFrom, "2001:db8::/127", "2001:db8::1", true},
                    CellCase{Op::AddressRange, ColFrom, "2001:db8::/127", "2001:db8::2", false},
                    CellCase{Op::AddressRange, ColFrom, "2001:db8::/32", "10.0.0.1", false},
                    CellCase{Op::AddressRange, ColFrom, "::/0", "2001:db8::1", true}));

// Ranges include both ends, and a single number is a range of one: "80" passes 80 but not 8080. A
// cell that holds no plain number fails even the full range 0-65535, as "", "4a" and "-1" show.
// Dates compare to the second: 11:00:00 is the last to pass and 11:00:01 is out. The range written
// with "dec" also requires Make to accept a lower-case month, since MakeFilter would fail the test
// otherwise.
INSTANTIATE_TEST_SUITE_P(
    PortsAndDates, CellTest,
    testing::Values(CellCase{Op::PortRange, ColPortTo, "1024-65535", "1024", true},
                    CellCase{Op::PortRange, ColPortTo, "1024-65535", "1023", false},
                    CellCase{Op::PortRange, ColPortTo, "1024-65535", "65535", true},
                    CellCase{Op::PortRange, ColPortTo, "1024 - 65535", "65536", false},
                    CellCase{Op::PortRange, ColPortFrom, "80", "80", true},
                    CellCase{Op::PortRange, ColPortFrom, "80", "8080", false},
                    CellCase{Op::PortRange, ColPortFrom, "0-65535", "", false}, // no port at all
                    CellCase{Op::PortRange, ColPortFrom, "0-65535", " 443 ", true},
                    CellCase{Op::PortRange, ColPortFrom, "0-65535", "4a", false},
                    CellCase{Op::PortRange, ColPortFrom, "0-65535", "-1", false},
                    CellCase{Op::DateRange, ColDate, "01/Dec/2026 10:00:00 - 01/Dec/2026 11:00:00",
                             "01/Dec/2026 10:00:00", true},
                    CellCase{Op::DateRange, ColDate, "01/Dec/2026 10:00:00 - 01/Dec/2026 11:00:00",
                             "01/Dec/2026 11:00:00", true},
                    CellCase{Op::DateRange, ColDate, "01/Dec/2026 10:00:00 - 01/Dec/2026 11:00:00",
                             "01/Dec/2026 11:00:01", false},
                    CellCase{Op::DateRange, ColDate, "01/dec/2026 10:00:00 - 01/Dec/2026 11:00:00",
                             "30/Nov/2026 10:30:00", false},
                    CellCase{Op::DateRange, ColDate, "01/Dec/2026 10:00:00 - 01/Dec/2026 11:00:00", "garbage",
                             false}));

// The address cases agree with QHostAddress::isInSubnet, the usual reading of a range.
TEST(AddressRange, AgreesWithQHostAddress)
{
    const char *ranges[] = {"10.0.0.0/8", "192.0.2.128/25", "198.51.100.7/32", "0.0.0.0/0",
                            "2001:db8::/32", "2001:db8::/127", "2001:db8:1:2::/64", "::/0"};
    const char *cells[] = {"10.0.0.0", "10.255.255.255", "11.0.0.0", "192.0.2.127", "192.0.2.128",
                           "192.0.2.255", "198.51.100.7", "198.51.100.8", "203.0.113.1", "2001:db8::",
                           "2001:db8::1", "2001:db8::2", "2001:db8:1:2:ffff::1", "2001:db8:1:3::", "2001:db9::1"};
    for (const char *range : ranges) {
        const RowFilter filter = MakeFilter(ColFrom, Op::AddressRange, QString::fromLatin1(range));
        const auto subnet = QHostAddress::parseSubnet(QString::fromLatin1(range));
        for (const char *cell : cells) {
            const bool expected = QHostAddress(QString::fromLatin1(cell)).isInSubnet(subnet);
            // The encoding can be given outright because the cells hold nothing but digits, hex
            // letters, dots and colons.
            EXPECT_EQ(filter.passesCell(cell, LineEncoding::Ascii), expected) << range << " " << cell;
        }
    }
}

struct ErrorCase {
    Op operation;
    int column;
    const char *value;
    // Matched with contains(), so a case can give just the words that tell its error from the
    // others and leave out the quoted value.
    const char *error; // a part of the message
};

class FilterErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(FilterErrors, AreReportedInWords)
{
    const ErrorCase &c = GetParam();
    const auto made = RowFilter::Make({c.column, c.operation, QString::fromUtf8(c.value)});
    // Make has to give the message rather than a filter. The assertion also guards the
    // std::get<QString> on the next line, which would throw on a filter.
    ASSERT_TRUE(std::holds_alternative<QString>(made)) << c.value;
    EXPECT_TRUE(std::get<QString>(made).contains(QString::fromUtf8(c.error))) << std::get<QString>(made).toStdString();
}

// The regular expression's error position counts from one: "(block" has six characters, so
// character 7 is the place just past its end, where the parenthesis is missed. Prefixes may not
// exceed the family's width, 32 or 128, and a port range may neither run backwards nor pass 65535.
// ColumnCount is one past the last ordinary column, hence the message about column 12.
INSTANTIATE_TEST_SUITE_P(
    All, FilterErrors,
    testing::Values(ErrorCase{Op::Matches, ColRule, "(block", "is not valid: missing closing parenthesis (at character 7)"},
                    ErrorCase{Op::Matches, ColRule, "a{2,1}", "is not valid"},
                    ErrorCase{Op::AddressRange, ColFrom, "10.0.0.0/33", "is not an address range"},
                    ErrorCase{Op::AddressRange, ColFrom, "300.1.1.1/8", "is not an address range"},
                    ErrorCase{Op::AddressRange, ColFrom, "10.0.0.0/", "is not an address range"},
                    ErrorCase{Op::AddressRange, ColFrom, "2001:db8::/129", "is not an address range"},
                    ErrorCase{Op::AddressRange, ColFrom, "10.0.0.0/8x", "is not an address range"},
                    ErrorCase{Op::AddressRange, ColRule, "10.0.0.0/8", "applies to the From and To columns only"},
                    ErrorCase{Op::PortRange, ColPortTo, "2000-1000", "is not a port range"},
                    ErrorCase{Op::PortRange, ColPortTo, "1-70000", "is not a port range"},
                    ErrorCase{Op::PortRange, ColPortTo, "1-2-3", "is not a port range"},
                    ErrorCase{Op::PortRange, ColPortTo, "", "is not a port range"},
                    ErrorCase{Op::PortRange, ColFrom, "80", "applies to the From port and To port columns only"},
                    ErrorCase{Op::DateRange, ColDate, "02/Dec/2026 00:00:00 - 01/Dec/2026 00:00:00",
                              "is not a date range"},
                    ErrorCase{Op::DateRange, ColOwner, "01/Dec/2026 00:00:00", "applies to the Date column only"},
                    ErrorCase{Op::Contains, ColumnCount, "x", "There is no column 12."}));

TEST(FilterDescription, NamesColumnOperationAndValue)
{
    // The description shows the value as the filter uses it, with the outer blanks gone. Text
    // values are quoted, ranges are not.
    EXPECT_EQ(MakeFilter(ColRule, Op::Contains, "  Block ").describe(), QStringLiteral("Rule contains \"Block\""));
    EXPECT_EQ(MakeFilter(ColFrom, Op::AddressRange, "192.0.2.0/24").describe(),
              QStringLiteral("From in address range 192.0.2.0/24"));
    EXPECT_EQ(MakeFilter(ColPortTo, Op::PortRange, "1024-65535").describe(),
              QStringLiteral("To port in port range 1024-65535"));
    // Negative column numbers are not all refused: -3 is accepted and described as Type.
    EXPECT_EQ(MakeFilter(-3, Op::Equals, "deny").describe(), QStringLiteral("Type equals \"deny\""));
    // DateRangeValue writes the same "start - end" form that the DateRange cases above hand to
    // Make. Both ParseLogDate results are dereferenced unchecked, so the dates here have to be
    // valid.
    EXPECT_EQ(DateRangeValue(*ParseLogDate("01/Dec/2026 10:00:00"), *ParseLogDate("02/Jan/2027 09:05:07")),
              QStringLiteral("01/Dec/2026 10:00:00 - 02/Jan/2027 09:05:07"));
}

// --- The stack over a row store.

// Rows told apart by their source port, the row's number in the file.
QByteArray SixLines()
{
    // The expected row lists in the tests below depend on these values. Rows 1, 3, 5 and 6 are
    // Blocked, rows 3 and 4 are UDP, and the times rise by one second per row. The owner of row 5
    // is "été" in Latin-1 bytes, which is not valid UTF-8; the 't' is no hex digit, so it ends the
    // \xe9 escape before it.
    const char *lines[] = {
        "1,[01/Dec/2026 10:00:00] Rule 'Block all' Blocked:In TCP 192.0.2.1:1->10.0.0.2:80, Owner: a\r\n",
        "2,[01/Dec/2026 10:00:01] Rule 'Allow web' Permitted:Out TCP 10.0.0.2:2->198.51.100.5:443, Owner: b\r\n",
        "1,[01/Dec/2026 10:00:02] Rule 'Block all' Blocked:In UDP 203.0.113.9:3->10.0.0.2:53, Owner: c\r\n",
        "2,[01/Dec/2026 10:00:03] Rule 'Allow dns' Permitted:Out UDP 10.0.0.2:4->192.0.2.53:53, Owner: d\r\n",
        "1,[01/Dec/2026 10:00:04] Rule 'Block all' Blocked:In TCP 198.51.100.77:5->10.0.0.2:8080, Owner: \xe9t\xe9\r\n",
        "3,[01/Dec/2026 10:00:05] Rule 'Other' Blocked:In ICMP 192.0.2.200:6->10.0.0.2:0, Owner: f\r\n",
    };
    QByteArray log;
    for (const char *line : lines)
        log += line;
    return log;
}

class FilterStackTest : public testing::Test {
protected:
    // Each test gets a fresh fixture, so all six rows start out shown and the stack empty. If the
    // load fails, the assertion keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(LoadLogInto(table, files.write(QStringLiteral("fw.log"), SixLines())).ok()); }

    // The shown rows by their number in the file.
    std::string shown() const
    {
        // rowCount() and idAt() deal in positions among the shown rows, in their current order, so
        // the string tells both which rows are visible and how they are sorted, for example "4 3".
        std::string rows;
        for (qsizetype p = 0; p < table.rowCount(); ++p)
            rows += (rows.empty() ? "" : " ") + table.cell(table.idAt(p), ColPortFrom).toStdString();
        return rows;
    }
    // Filters combine by AND, so a new one can only hide more rows. Testing it alone is enough,
    // provided the table already reflects the rest of the stack.
    void add(int column, Op operation, const QString &value)
    {
        stack.push(MakeFilter(column, operation, value));
        NarrowByFilter(table, stack.at(stack.size() - 1));
    }
    // Removing a filter can bring rows back, which narrowing cannot do. The rows are therefore
    // tested again against the whole remaining stack.
    void removeAt(qsizetype index)
    {
        stack.removeAt(index);
        ApplyFilterStack(table, stack);
    }

    // Declared before the table, so it is destroyed after the table that was loaded from its file.
    TestFiles files;
    LogTable table;
    FilterStack stack;
};

TEST_F(FilterStackTest, FiltersCombineAndAMiddleOneComesOut)
{
    add(ColAction, Op::Contains, "blocked");          // 1 3 5 6
    // Row 5 goes, as it comes from 198.51.100.77.
    add(ColFrom, Op::NotContains, "198.51");          // 1 3 6
    // Row 6 goes, as its target port is 0; rows 1 and 3 have ports 80 and 53.
    add(ColPortTo, Op::PortRange, "50-100");          // 1 3
    EXPECT_EQ(shown(), "1 3");
    // Filtering hides rows without removing them, so the total stays at six.
    EXPECT_EQ(table.totalRowCount(), 6);
    // Row 5 passes "blocked" again but still fails the port range with 8080, so the shown rows do
    // not change yet.
    removeAt(1); // the rows the middle filter hid come back if they pass the others
    EXPECT_EQ(shown(), "1 3");
    // The port range has moved down from index 2 to 1. Taking it out leaves only "blocked", which
    // lets rows 5 and 6 back in.
    removeAt(1);
    EXPECT_EQ(shown(), "1 3 5 6");
    add(ColOwner, Op::Equals, "ÉTÉ"); // a Latin-1 line
    EXPECT_EQ(shown(), "5");
    // Clearing the stack does not touch the table; applying the empty stack is what shows every
    // row again.
    stack.clear();
    ApplyFilterStack(table, stack);
    EXPECT_FALSE(table.isFiltered());
    EXPECT_EQ(shown(), "1 2 3 4 5 6");
}

// The stack's own test is what decides visibility, row by row.
TEST_F(FilterStackTest, VisibilityIsTheStacksTest)
{
    add(ColFrom, Op::AddressRange, "192.0.2.0/24");
    add(ColType, Op::Equals, "deny");
    // Forces a full pass between two narrowing steps, so the check below covers visibility reached
    // by both routes.
    removeAt(1);
    // Row 6 is one second too late at 10:00:05, which leaves row 1.
    add(ColDate, Op::DateRange, "01/Dec/2026 10:00:00 - 01/Dec/2026 10:00:04");
    // Goes by id rather than position, because hidden rows have no position and must be checked as
    // well.
    for (RowId id = 0; id < RowId(table.totalRowCount()); ++id)
        EXPECT_EQ(table.isShown(id), stack.passes(table, id)) << id;
    EXPECT_EQ(shown(), "1");
}

// Sorts order hidden rows too: what a removed filter shows again is in its sorted place.
TEST_F(FilterStackTest, SortsKeepOrderingHiddenRows)
{
    // Only rows 3 and 4 are shown while the sort runs; `false` sorts downwards.
    add(ColProtocol, Op::Equals, "udp");
    SortRowsByNumber(table, ColPortFrom, false);
    EXPECT_EQ(shown(), "4 3");
    removeAt(0);
    // Had the sort moved just the two shown rows, the other four would come back in file order.
    EXPECT_EQ(shown(), "6 5 4 3 2 1");
}

TEST_F(FilterStackTest, AHiddenRowReadsAsGoneUntilShownAgain)
{
    // Taken before filtering, at positions 1 and 2, so these refer to rows 2 and 3 of the file.
    const RowRef second = table.refAt(1);
    const RowRef third = table.refAt(2);
    // Keeps the 'Block all' rows 1, 3 and 5. Row 3 thereby moves up from position 2 to 1.
    add(ColRule, Op::Contains, "block");
    EXPECT_FALSE(table.resolve(second).has_value());
    EXPECT_FALSE(table.positionOf(second).has_value());
    EXPECT_EQ(table.positionOf(third), 1);
    // Results follow the order of the ids asked for, with -1 for a hidden row. The bare 1 is the
    // id of row 2, since ids count from zero; the others are the ids of rows 3 and 1, now at
    // positions 1 and 0.
    EXPECT_EQ(table.positionsOf({table.idAt(1), 1, table.idAt(0)}), (std::vector<qsizetype>{1, -1, 0}));
    removeAt(0);
    // The reference outlives the hiding: it finds its row again without being taken anew.
    EXPECT_EQ(table.positionOf(second), 1);
}

// "contains" keeps exactly the rows whose cell holds the text by the viewer's
// contains-test, on every column of lines in all three encodings.
TEST_F(FilterStackTest, ContainsIsTheContainsTest)
{
    // These cover a difference in case, punctuation inside addresses, a letter outside ASCII for
    // the Latin-1 row, blanks to be trimmed, and a text that no row holds.
    const QString texts[] = {QStringLiteral("BLOCK"), QStringLiteral("0.0"), QStringLiteral("É"),
                             QStringLiteral(" 5 "), QStringLiteral("zz")};
    for (int column = 0; column < ColumnCount; ++column) {
        for (const QString &text : texts) {
            const RowFilter filter = MakeFilter(column, Op::Contains, text);
            // Nothing is pushed on the stack here; the filter is asked directly about each row.
            // The expected side trims the text itself because the filter does so with its value: "
            // 5 " has to find "5".
            for (RowId id = 0; id < RowId(table.totalRowCount()); ++id)
                EXPECT_EQ(filter.passes(table, id), ContainsText(table.cell(id, column), TrimSpaces(text)))
                    << column << " " << text.toStdString() << " " << id;
        }
    }
}

} // namespace
