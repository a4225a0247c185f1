// The whole-table sorts, filters and searches work on each column's distinct
// cells; they must order and choose exactly as the simple way does.
#include "columndictionary.h"
#include "fuzzchecks.h"
#include "logloader.h"
#include "logtable.h"
#include "rowops.h"
#include "testfiles.h"

#include <random>

#include <gtest/gtest.h>

namespace {

QByteArray Line(const char *from, const char *port, const char *to = "192.0.2.1")
{
    return QByteArray("1,[14/Dec/2026 05:15:56] Rule 'r' Blocked:In UDP ") + from + ":" + port + "->" + to
           + ":53, Owner: o\r\n";
}

// Windows Firewall lines, which carry IPv6 addresses too.
QByteArray WindowsFirewallLog(std::initializer_list<std::pair<const char *, const char *>> sources)
{
    QByteArray log = "#Version: 1.5\r\n#Fields: date time action protocol src-ip dst-ip src-port dst-port\r\n";
    for (const auto &[from, port] : sources)
        log += QByteArray("2026-12-14 08:01:02 DROP TCP ") + from + " 192.0.2.20 " + port + " 3389\r\n";
    return log;
}

class SortOrder : public testing::Test {
protected:
    void load(const QByteArray &log)
    {
        ASSERT_TRUE(LoadLogInto(table, files.write(QStringLiteral("fw.log"), log), {}, InputFormat::Auto).ok());
        ASSERT_GT(table.rowCount(), 0);
    }
    // "from:port" of every row, top to bottom.
    QStringList rows() const
    {
        QStringList out;
        for (qsizetype p = 0; p < table.rowCount(); ++p)
            out << table.cell(table.idAt(p), ColFrom) + ":" + table.cell(table.idAt(p), ColPortFrom);
        return out;
    }

    TestFiles files;
    LogTable table;
};

// IPv4 by number (192.0.2.2 before 192.0.2.10), then IPv6 by value; cells that
// are no address come first; equal addresses keep their order both ways.
TEST_F(SortOrder, AddressesSortByValue)
{
    load(WindowsFirewallLog({{"192.0.2.10", "1"}, {"2001:db8::a", "2"}, {"192.0.2.2", "3"}, {"-", "4"},
                             {"2001:db8::1", "5"}, {"192.0.2.2", "6"}, {"10.0.0.1", "7"}, {"::1", "8"}}));
    SortRowsByAddress(table, ColFrom, true);
    EXPECT_EQ(rows(), QStringList({":4", "10.0.0.1:7", "192.0.2.2:3", "192.0.2.2:6", "192.0.2.10:1", "::1:8",
                                   "2001:db8::1:5", "2001:db8::a:2"}));
    SortRowsByAddress(table, ColFrom, false);
    EXPECT_EQ(rows(), QStringList({"2001:db8::a:2", "2001:db8::1:5", "::1:8", "192.0.2.10:1", "192.0.2.2:3",
                                   "192.0.2.2:6", "10.0.0.1:7", ":4"}));
    // A header click on From asks for the address sort.
    SortRows(table, {SortRequest::Kind::Text, ColFrom, true});
    EXPECT_EQ(rows().first(), QStringLiteral(":4"));
    EXPECT_EQ(rows().last(), QStringLiteral("2001:db8::a:2"));
    EXPECT_EQ(SortKeyOf({SortRequest::Kind::Text, ColTo, true}), SortKey::Address);
    EXPECT_EQ(SortKeyOf({SortRequest::Kind::Text, ColRule, true}), SortKey::Text);
}

// A column's dictionary names each distinct cell once (case and encoding
// count) and follows the rows a followed log adds.
TEST_F(SortOrder, DictionaryNamesEachDistinctCellOnce)
{
    load(Line("a", "1") + Line("A", "2") + Line("a", "3") + Line("b", "4"));
    const auto dictionary = table.dictionary(ColFrom);
    ASSERT_EQ(dictionary->values().size(), 3u);
    EXPECT_EQ(dictionary->idOf(0), dictionary->idOf(2));
    EXPECT_NE(dictionary->idOf(0), dictionary->idOf(1));
    for (RowId id = 0; id < 4; ++id)
        EXPECT_EQ(dictionary->values()[dictionary->idOf(id)].bytes, table.cellBytes(id, ColFrom));
}

// Logs of random cells: every sort, filter and search against the simple way
// (the checks of the fuzz target sort_filter).
QByteArray RandomLog(unsigned seed, int lines)
{
    std::mt19937 random(seed);
    const auto pick = [&](std::initializer_list<const char *> texts) {
        return *(texts.begin() + random() % texts.size());
    };
    QByteArray log;
    for (int i = 0; i < lines; ++i) {
        log += QByteArray(pick({"1", "2"})) + ",[" + pick({"14/Dec/2026", "01/Jan/2027", "15/Dec/2026"}) + " "
               + QByteArray::number(10 + random() % 3) + ":0" + QByteArray::number(random() % 10) + ":00] Rule '"
               + pick({"Block all", "block ALL", "b", "B", "\xc3\x84rger"}) + "' " + pick({"Blocked", "Permitted"})
               + ":" + pick({"In", "Out"}) + " " + pick({"TCP", "UDP"}) + " "
               + pick({"192.0.2.10", "192.0.2.2", "198.51.100.7", "x"}) + ":" + pick({"80", "443", "+7", "08", "99999"})
               + "->" + pick({"203.0.113.5", "192.0.2.2"}) + ":" + pick({"53", "1024", "0"}) + ", Owner: "
               + pick({"C:\\app.exe", "c:\\APP.EXE", "svchost", ""}) + "\r\n";
    }
    return log;
}

TEST(SortOrderAgainstSimple, EverySortFilterAndSearch)
{
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const QByteArray input = QByteArray(1, char(seed * 37)) + RandomLog(seed, 50 + 40 * int(seed));
        const std::string problem =
            CheckSortsAndFilters(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
        EXPECT_EQ(problem, "") << "seed " << seed;
    }
}

} // namespace
