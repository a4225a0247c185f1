/*
 * Loads small logs into a LogTable and checks what sorts, filters, searches and row references
 * make of the rows. The RowOps fixture turns Row values into log text with logOf, writes it to a
 * file and loads that file, so each test runs through the real parser. Sorts and filters change
 * the table in place and build on the order left by the step before, which several tests rely on.
 * column() then reads one column from top to bottom, mostly the source port or the rule, as those
 * tell the rows apart. The parameterized tests after the fixture cover number reading and text
 * matching without a table.
 */
#include "filters.h"
#include "logloader.h"
#include "logtable.h"
#include "rowops.h"
#include "testfiles.h"
#include "textmatch.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

// A small log whose rows are told apart by their source port (cell 7); the
// other cells vary so that sorts and filters have something to do.
struct Row {
    char type;
    const char *rule;
    const char *from;
    const char *port; // "" for no source port
    const char *date = "14/Dec/2026 05:15:56";
};

// Builds lines in the form the parser cuts by position, so spaces and punctuation count. The
// action, protocol, destination and owner are the same in each row and cannot tell rows apart.
QByteArray logOf(const std::vector<Row> &rows)
{
    QByteArray bytes;
    for (const Row &r : rows) {
        const QByteArray source = *r.port ? QByteArray(r.from) + ":" + r.port + "->" : QByteArray(r.from) + "->";
        bytes += QByteArray(1, r.type) + ",[" + r.date + "] Rule '" + r.rule + "' Blocked:In UDP " + source
                 + "10.0.0.2:53, Owner: o\r\n";
    }
    return bytes;
}

// Hides the shown rows whose cell does not contain the text.
void KeepRowsContaining(LogTable &table, int column, const QString &text)
{
    // Make returns a variant, and std::get throws if it does not hold a RowFilter, so a refused
    // filter fails the test at once. Only rows still shown are narrowed, so repeated calls add up.
    NarrowByFilter(table, std::get<RowFilter>(RowFilter::Make({column, FilterOperation::Contains, text})));
}

class RowOps : public testing::Test {
protected:
    void loadRows(const std::vector<Row> &rows)
    {
        // ASSERT_TRUE leaves only this function, not the test that called it; the test goes on
        // with whatever the table then holds.
        ASSERT_TRUE(LoadLogInto(table, files.write(QStringLiteral("fw.log"), logOf(rows))).ok());
    }
    // The cells of one column, top to bottom.
    QStringList column(int c) const
    {
        QStringList cells;
        // Goes from position to row id to cell. Positions change with each sort or filter, while
        // the id names the row itself.
        for (qsizetype p = 0; p < table.rowCount(); ++p)
            cells << table.cell(table.idAt(p), c);
        return cells;
    }
    static QStringList list(std::initializer_list<const char *> texts)
    {
        QStringList out;
        for (const char *t : texts)
            out << QString::fromUtf8(t);
        return out;
    }

    // Members are destroyed in reverse order, so the table goes before the files it was loaded
    // from.
    TestFiles files;
    LogTable table;
};

TEST_F(RowOps, NumericSortOrdersByNumberWithEmptyAsZeroAndKeepsTies)
{
    // By text "1024" would come before "443", so only a comparison by number gives this order. "b"
    // and "e" share port 80 and show whether ties are kept.
    loadRows({{'1', "a", "1.1.1.1", "443"}, {'1', "b", "1.1.1.1", "80"}, {'1', "c", "1.1.1.1", ""},
              {'1', "d", "1.1.1.1", "1024"}, {'1', "e", "1.1.1.1", "80"}, {'1', "f", "1.1.1.1", "999"}});
    SortRowsByNumber(table, ColPortFrom, true);
    EXPECT_EQ(column(ColPortFrom), list({"", "80", "80", "443", "999", "1024"}));
    EXPECT_EQ(column(ColRule), list({"c", "b", "e", "a", "f", "d"}));
    // Sorts the result of the first sort. Merely turning the rows round would give "e" before "b".
    SortRowsByNumber(table, ColPortFrom, false);
    EXPECT_EQ(column(ColRule), list({"d", "f", "a", "b", "e", "c"})); // equal rows keep their order
}

// A port cell that is not wholly a number counts as 0 whatever the line's
// encoding: "80" followed by a NUL is not 80 in a UTF-8 or Latin-1 line either.
TEST_F(RowOps, NumericSortReadsACellWithANulAsZeroInEveryEncoding)
{
    // Row holds C strings, which end at a NUL, so these lines are built from byte arrays instead.
    const auto lineWith = [](const QByteArray &rule, const QByteArray &port) {
        return "1,[14/Dec/2026 05:15:56] Rule '" + rule + "' Blocked:In UDP 10.0.0.1:" + port
               + "->10.0.0.2:53, Owner: o\r\n";
    };
    // The explicit length keeps the NUL as a third byte.
    const QByteArray nul80("80\0", 3);
    const QByteArray log = lineWith("five", "5") + lineWith("ascii", nul80) + lineWith("utf8 \xC3\xA9", nul80)
                           + lineWith("latin1 \xE9", nul80) + lineWith("ninety", "90");
    ASSERT_TRUE(LoadLogInto(table, files.write(QStringLiteral("fw.log"), log)).ok());
    // Makes sure that the two lines really got the encodings the test is about; if both were read
    // as the same one, the order below would prove less.
    ASSERT_EQ(table.encoding(table.idAt(2)), LineEncoding::Utf8);
    ASSERT_EQ(table.encoding(table.idAt(3)), LineEncoding::Latin1);
    SortRowsByNumber(table, ColPortFrom, true);
    // The three cells with a NUL count as 0 and stay in file order, ahead of 5 and 90. Read as 80,
    // they would stand between "five" and "ninety".
    EXPECT_EQ(column(ColRule), QStringList({QStringLiteral("ascii"), QStringLiteral("utf8 \u00e9"),
                                            QStringLiteral("latin1 \u00e9"), QStringLiteral("five"),
                                            QStringLiteral("ninety")}));
}

TEST_F(RowOps, TextSortIgnoresCaseAndIsStableBothWays)
{
    loadRows({{'1', "beta", "1.1.1.1", "1"}, {'1', "Alpha", "1.1.1.1", "2"}, {'1', "alpha", "1.1.1.1", "3"},
              {'1', "Été", "1.1.1.1", "4"}, {'1', "ALPHA", "1.1.1.1", "5"}, {'1', "Gamma", "1.1.1.1", "6"}});
    // The last argument means descending here, whereas for the number and date sorts true means
    // ascending. "Été" ends up after "Gamma" because its lower-case "é" is compared by character
    // code, not by the rules of a language.
    SortRowsByText(table, ColRule, false);
    EXPECT_EQ(column(ColPortFrom), list({"2", "3", "5", "1", "6", "4"}));
    SortRowsByText(table, ColRule, true);
    EXPECT_EQ(column(ColPortFrom), list({"4", "6", "1", "2", "3", "5"}));
}

// Texts longer than what the sort compares at first, sharing their start.
TEST_F(RowOps, TextSortOrdersLongTextsSharingTheirStart)
{
    // Row 4 is the start of all the others and row 6 the start of rows 1 and 3, so a shorter text
    // must come first. Rows 2 and 5, equal but for case, must keep their order both ways.
    loadRows({{'1', "C:\\Program Files\\Zeta\\z.exe", "1.1.1.1", "1"},
              {'1', "c:\\program files\\alpha\\a.exe", "1.1.1.1", "2"},
              {'1', "C:\\Program Files\\Zeta\\z.exe", "1.1.1.1", "3"},
              {'1', "C:\\Program Files", "1.1.1.1", "4"},
              {'1', "C:\\PROGRAM FILES\\ALPHA\\A.EXE", "1.1.1.1", "5"},
              {'1', "C:\\Program Files\\Zeta\\z.ex", "1.1.1.1", "6"}});
    SortRowsByText(table, ColRule, false);
    EXPECT_EQ(column(ColPortFrom), list({"4", "2", "5", "6", "1", "3"}));
    SortRowsByText(table, ColRule, true);
    EXPECT_EQ(column(ColPortFrom), list({"1", "3", "6", "2", "5", "4"}));
}

// Texts around the length of the start that the sort compares first, with
// equal texts in other cases: the order is that of the lower-case texts, and
// equal texts keep their order in both directions.
TEST_F(RowOps, TextSortOrdersTextsAroundTheComparedStart)
{
    const std::vector<const char *> rules = {"abd", "ABC", "ab", "abca", "a", "abc", "ab c", "abcab", "AB", "abcA", "b"};
    // Filled completely before the rows are built: Row keeps only pointers from c_str(), and a
    // vector that grows may move its strings and leave those pointers dangling.
    std::vector<std::string> portTexts;
    for (size_t i = 0; i < rules.size(); ++i)
        portTexts.push_back(std::to_string(i + 1));
    std::vector<Row> rows;
    std::vector<std::pair<std::string, QString>> expected; // lower-case rule, port
    for (size_t i = 0; i < rules.size(); ++i) {
        rows.push_back({'1', rules[i], "1.1.1.1", portTexts[i].c_str()});
        // The model sorts plain lower-case bytes, which is enough because the rules are ASCII.
        // Ascending, it gives a, ab, AB, "ab c", ABC, abc, abca, abcA, abcab, abd, b: a space
        // sorts before any letter, and equal texts stay in file order.
        expected.emplace_back(QString::fromLatin1(rules[i]).toLower().toStdString(), QString::fromStdString(portTexts[i]));
    }
    loadRows(rows);
    // Captures by reference, so each call reads the model in its present order.
    const auto ports = [&] {
        QStringList out;
        for (const auto &[rule, port] : expected)
            out << port;
        return out;
    };
    std::stable_sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    SortRowsByText(table, ColRule, false);
    EXPECT_EQ(column(ColPortFrom), ports());
    // Continues from the ascending order, just as the table does. The swapped comparison keeps
    // ties in place, which reversing the list would not.
    std::stable_sort(expected.begin(), expected.end(), [](const auto &a, const auto &b) { return b.first < a.first; });
    SortRowsByText(table, ColRule, true);
    EXPECT_EQ(column(ColPortFrom), ports());
}

// Alphabetical order would put "01/Jan/2026" before "31/Dec/2025" and "Feb"
// before "Jan"; dates that do not read (day 32, month "Foo") come first in
// file order even when an earlier sort has reversed them, and rows of the same
// second keep their present order.
TEST_F(RowOps, DateSortIsChronologicalStableAndPutsUnreadableDatesFirst)
{
    loadRows({{'1', "a", "1.1.1.1", "1", "01/Feb/2026 00:00:00"}, {'1', "a", "1.1.1.1", "2", "32/Dec/2026 00:00:00"},
              {'1', "a", "1.1.1.1", "3", "31/Dec/2025 23:59:59"}, {'1', "a", "1.1.1.1", "4", "01/Jan/2026 00:00:00"},
              {'1', "a", "1.1.1.1", "5", "01/Feb/2026 00:00:00"}, {'1', "a", "1.1.1.1", "6", "01/Foo/2026 00:00:00"},
              {'1', "a", "1.1.1.1", "7", "09/Jan/2026 12:00:00"}, {'1', "a", "1.1.1.1", "8", "10/jan/2026 08:00:00"}});
    // Puts the rows in the order 8 to 1 first. That separates the two rules: rows 5 and 1, of the
    // same second, must keep this new order, while the unreadable rows 2 and 6 must return to file
    // order.
    SortRowsByNumber(table, ColPortFrom, false);
    SortRowsByDate(table, ColDate, true);
    EXPECT_EQ(column(ColPortFrom), list({"2", "6", "3", "4", "7", "8", "5", "1"}));
    // Descending puts the unreadable dates last, yet still as 2 then 6. Row 8 shows that the
    // lower-case month "jan" is read like "Jan".
    SortRowsByDate(table, ColDate, false);
    EXPECT_EQ(column(ColPortFrom), list({"5", "1", "8", "7", "4", "3", "2", "6"}));
    SortRowsByDate(table, ColDate, true);
    EXPECT_EQ(column(ColPortFrom), list({"2", "6", "3", "4", "7", "8", "5", "1"}));
}

// A sort under a filter orders the hidden rows too, so that they come back
// in their sorted place when the filter goes.
TEST_F(RowOps, SortsUnderAFilterOrderTheHiddenRowsToo)
{
    // Port, rule and date all rank these rows alike, so one expected order serves the three sorts.
    // The file order 30, 10, 20, 40 differs from it, so hidden rows left unsorted would show up
    // after showAll().
    const std::vector<Row> rows = {{'1', "c keep", "1.1.1.1", "30", "03/Jan/2026 00:00:00"},
                                   {'1', "a drop", "1.1.1.1", "10", "01/Jan/2026 00:00:00"},
                                   {'1', "b keep", "1.1.1.1", "20", "02/Jan/2026 00:00:00"},
                                   {'1', "d drop", "1.1.1.1", "40", "04/Jan/2026 00:00:00"}};
    const std::vector<std::pair<const char *, std::function<void()>>> sorts = {
        {"number", [&] { SortRowsByNumber(table, ColPortFrom, true); }},
        {"text", [&] { SortRowsByText(table, ColRule, false); }},
        {"date", [&] { SortRowsByDate(table, ColDate, true); }}};
    for (const auto &[name, sort] : sorts) {
        SCOPED_TRACE(name);
        // The table is shared by the three rounds, so the rows, order and filter of the last round
        // must go before the next load.
        table.clear();
        loadRows(rows);
        KeepRowsContaining(table, ColRule, QStringLiteral("keep"));
        sort();
        EXPECT_EQ(column(ColPortFrom), list({"20", "30"}));
        table.showAll();
        EXPECT_EQ(column(ColPortFrom), list({"10", "20", "30", "40"}));
    }
}

// Dates more than 68 years apart (beyond what the sort keeps in 32 bits).
TEST_F(RowOps, DateSortOrdersDatesCenturiesApart)
{
    // 2^31 seconds are about 68 years, and these rows span three centuries, so a difference kept
    // in 32 bits would overflow. Day 00 cannot be read, which puts row 3 ahead of 1900.
    loadRows({{'1', "a", "1.1.1.1", "1", "01/Jan/2026 00:00:00"}, {'1', "a", "1.1.1.1", "2", "01/Jan/1900 00:00:00"},
              {'1', "a", "1.1.1.1", "3", "00/Jan/2026 00:00:00"}, {'1', "a", "1.1.1.1", "4", "31/Dec/2199 23:59:59"},
              {'1', "a", "1.1.1.1", "5", "01/Jan/1900 00:00:00"}});
    SortRowsByDate(table, ColDate, true);
    EXPECT_EQ(column(ColPortFrom), list({"3", "2", "5", "1", "4"}));
    SortRowsByDate(table, ColDate, false);
    EXPECT_EQ(column(ColPortFrom), list({"4", "1", "2", "5", "3"}));
}

TEST_F(RowOps, TypeColumnSortsAndFiltersOnTheRowText)
{
    // Types 1 and 2 are shown as "Deny" and "Permit", type 3 as its own character. Sorting works
    // on those texts, so "3" comes first although it is last in the file; the filter matches them
    // without regard to case.
    loadRows({{'1', "a", "1.1.1.1", "1"}, {'2', "b", "1.1.1.1", "2"}, {'3', "c", "1.1.1.1", "3"}});
    SortRowsByText(table, ColType, false);
    EXPECT_EQ(column(ColType), list({"3", "Deny", "Permit"}));
    KeepRowsContaining(table, 0, QStringLiteral("PERM"));
    EXPECT_EQ(column(ColType), list({"Permit"}));
}

TEST_F(RowOps, FiltersNarrowAndRowRefsFollowTheirRows)
{
    loadRows({{'1', "Block all", "10.0.0.1", "1"}, {'1', "Allow web", "10.0.0.2", "2"},
              {'1', "Block ping", "10.0.0.3", "3"}, {'1', "Block all", "192.168.1.1", "4"}});
    // Taken before the sort: the reference must follow the row with port 3 from position 2 to
    // position 1, not stay with the position.
    const RowRef third = table.refAt(2);
    const RowRef second = table.refAt(1);
    SortRowsByNumber(table, ColPortFrom, false);
    EXPECT_EQ(table.positionOf(third), 1);

    KeepRowsContaining(table, ColRule, QStringLiteral("block"));
    EXPECT_EQ(column(ColPortFrom), list({"4", "3", "1"}));
    // A hidden row has no position, though its reference is still valid. The row "Allow web" was
    // hidden by the filter on "block".
    EXPECT_FALSE(table.positionOf(second).has_value());
    EXPECT_EQ(table.positionOf(third), 1);

    KeepRowsContaining(table, ColFrom, QStringLiteral("10.0"));
    EXPECT_EQ(column(ColPortFrom), list({"3", "1"}));
    // Positions come back in the order the ids were asked for, not sorted.
    EXPECT_EQ(table.positionsOf({table.idAt(1), table.idAt(0)}), (std::vector<qsizetype>{1, 0}));

    KeepRowsContaining(table, ColRule, QStringLiteral("nothing"));
    EXPECT_EQ(table.rowCount(), 0);
    EXPECT_FALSE(table.positionOf(third).has_value());
}

TEST_F(RowOps, ClearingTheTableMakesOldRefsGone)
{
    loadRows({{'1', "a", "1.1.1.1", "1"}});
    const RowRef ref = table.refAt(0);
    EXPECT_EQ(table.positionOf(ref), 0);
    // The same row is loaded again at the same place, and the old reference must still find
    // nothing. A reference that held only a row number would wrongly point to the new row.
    table.clear();
    loadRows({{'1', "a", "1.1.1.1", "1"}});
    EXPECT_FALSE(table.positionOf(ref).has_value());
    EXPECT_TRUE(RowRef().isNone());
    EXPECT_FALSE(table.positionOf(RowRef()).has_value());
}

TEST_F(RowOps, FindRowScansFromAPosition)
{
    loadRows({{'1', "TCP rule", "1.1.1.1", "1"}, {'1', "other", "1.1.1.1", "2"}, {'1', "tcp again", "1.1.1.1", "3"}});
    // The start row is part of the search and there is no wrapping: from 1 the next match is row
    // 2, and from 3, just past the end, nothing is found although rows 0 and 2 match.
    EXPECT_EQ(FindRow(table, ColRule, QStringLiteral("tcp"), 0), 0);
    EXPECT_EQ(FindRow(table, ColRule, QStringLiteral("tcp"), 1), 2);
    EXPECT_EQ(FindRow(table, ColRule, QStringLiteral("tcp"), 3), std::nullopt);
    EXPECT_EQ(FindRow(table, -1, QStringLiteral("deny"), 0), 0); // column below 0 reads cell 0
    EXPECT_EQ(FindRow(table, ColRule, QStringLiteral("r a"), 0), std::nullopt);

    // Backward, the start row counts too. A start beyond the end is moved to the last row, but a
    // negative one finds nothing.
    EXPECT_EQ(FindRowBackward(table, ColRule, QStringLiteral("tcp"), 2), 2);
    EXPECT_EQ(FindRowBackward(table, ColRule, QStringLiteral("tcp"), 1), 0);
    EXPECT_EQ(FindRowBackward(table, ColRule, QStringLiteral("tcp"), 99), 2); // beyond the end: from the last row
    EXPECT_EQ(FindRowBackward(table, ColRule, QStringLiteral("other"), 0), std::nullopt);
    EXPECT_EQ(FindRowBackward(table, ColRule, QStringLiteral("tcp"), -1), std::nullopt);
}

struct NumberCase {
    const char *text;
    qint32 value;
};

class ReadNumber : public testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumber, ConvertsTheWholeTextOrGivesZero)
{
    EXPECT_EQ(ReadCellNumber(QString::fromUtf8(GetParam().text)), GetParam().value);
}

// Surrounding spaces are accepted, but a single stray letter makes the whole cell 0, and so does
// 2147483648, one more than a qint32 can hold. In the long texts, 30 zeros leave room for only the
// "1" of "1234", giving 1, while 29 zeros leave room for all of "12".
INSTANTIATE_TEST_SUITE_P(Cells, ReadNumber,
                         testing::Values(NumberCase{"", 0}, NumberCase{"80", 80}, NumberCase{" 443 ", 443},
                                         NumberCase{"-5", -5}, NumberCase{"12ab", 0}, NumberCase{"abc", 0},
                                         NumberCase{"2147483647", 2147483647}, NumberCase{"2147483648", 0},
                                         // only the first 31 characters are read
                                         NumberCase{"000000000000000000000000000000" "1234", 1},
                                         NumberCase{"00000000000000000000000000000" "12", 12}));

struct MatchCase {
    const char *cell;
    const char *text;
    bool contains;
};

class ContainsTest : public testing::TestWithParam<MatchCase> {};

// The byte scan on ASCII cells must agree with the test on decoded text.
TEST_P(ContainsTest, MatcherAgreesWithDecodedTest)
{
    const MatchCase &c = GetParam();
    const QString cell = QString::fromUtf8(c.cell);
    const QString text = QString::fromUtf8(c.text);
    EXPECT_EQ(ContainsText(cell, text), c.contains);
    // The raw bytes go to the matcher with their detected encoding, so an ASCII cell can be
    // scanned without decoding and other cells take the slower way. Both must give the same answer
    // as ContainsText.
    const std::string_view bytes(c.cell);
    EXPECT_EQ(TextMatcher(text).matches(bytes, DetectEncoding(bytes)), c.contains);
}

// "aab" with "ab" needs a scan that starts again at the second "a" after a partial match. The
// bytes E2 84 AA are the Kelvin sign, which folds to "k": a search text outside ASCII can still
// match an ASCII cell, so it must not be ruled out early. An empty text matches.
INSTANTIATE_TEST_SUITE_P(Texts, ContainsTest,
                         testing::Values(MatchCase{"Blocked", "BLOCK", true}, MatchCase{"TCP ", "tcp", true},
                                         MatchCase{"", "x", false}, MatchCase{"abc", "", true},
                                         MatchCase{"aab", "ab", true}, MatchCase{"C:\\Données", "DONNÉES", true},
                                         MatchCase{"kelvin", "\xE2\x84\xAA", true}, MatchCase{"ab", "abc", false}));

// Unlike QString::trimmed(), this leaves tabs alone: a tab at the start stays and also ends the
// trimming there. Spaces inside the text are kept, and a text of spaces alone becomes empty.
TEST(TrimSpaces, RemovesSpacesOnly)
{
    EXPECT_EQ(TrimSpaces(QStringLiteral("  tcp  ")), QStringLiteral("tcp"));
    EXPECT_EQ(TrimSpaces(QStringLiteral("\ttcp a ")), QStringLiteral("\ttcp a"));
    EXPECT_EQ(TrimSpaces(QStringLiteral("   ")), QString());
}

} // namespace
