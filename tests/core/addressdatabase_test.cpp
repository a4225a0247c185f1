// The address databases: .mmdb files written by the test, the legacy
// GeoIP.dat against what geoiplookup says, the folders searched, bad files,
// and the per-address facts of a loaded log.

#include "addressfacts.h"
#include "columndictionary.h"
#include "filters.h"
#include "summary.h"
#include "logloader.h"
#include "testaddressdb.h"
#include "testfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using Databases = std::shared_ptr<const AddressDatabases>;

// Fixture for the tests that write their own databases. GoogleTest makes a new object for each
// TEST_F, so every test has its own `files`, and the helpers below build, open and query databases
// through it.
class AddressDatabaseTest : public testing::Test {
protected:
    // A database of `kind` written into the folder `folder` (made when missing).
    QString mmdb(const QString &name, const QString &kind, int ipVersion = 6, const QString &folder = QStringLiteral("db"))
    {
        QDir().mkpath(files.path(folder));
        const QString path = files.path(folder + QLatin1Char('/') + name);
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value. When the
        // script fails the test is marked as failed but goes on with a path that may hold no
        // usable file.
        EXPECT_TRUE(WriteTestMmdb(path, kind, ipVersion));
        return path;
    }
    // Only the files given; no folder is searched.
    static Databases given(const QStringList &paths) { return AddressDatabases::Open(paths, {}); }

    static AddressAnswer answer(const Databases &databases, const char *address)
    {
        // A mistyped address in a test fails with its text and compares against an empty answer,
        // instead of reading an empty optional.
        const std::optional<IpAddress> read = ReadIpAddress(address);
        EXPECT_TRUE(read) << address;
        return read ? databases->lookUp(*read) : AddressAnswer();
    }

    TestFiles files;
};

// One address and the answer expected for it. Empty texts and an asNumber of 0 mean that no
// database knows the address.
struct AnswerCase {
    const char *address;
    const char *code;
    const char *name;
    quint32 asNumber;
    const char *organisation;
};

TEST_F(AddressDatabaseTest, CountryAndNetworkOfEachAddress)
{
    const Databases databases = given({mmdb(QStringLiteral("c.mmdb"), QStringLiteral("country")),
                                       mmdb(QStringLiteral("a.mmdb"), QStringLiteral("asn"))});
    ASSERT_TRUE(databases->problems().empty()) << databases->problems().front().message.toStdString();
    ASSERT_EQ(databases->inUse().size(), 2u);
    EXPECT_TRUE(databases->answersCountries());
    EXPECT_TRUE(databases->answersNetworks());
    const AnswerCase cases[] = {
        {"192.0.2.1", "XA", "Atlantis", 64500, "Example Transit"},
        {"192.0.2.255", "XA", "Atlantis", 64500, "Example Transit"},
        {"198.51.100.7", "XB", "Lemuria", 64501, "Sample Hosting"},
        {"198.51.100.200", "XD", "Hy-Brasil", 64501, "Sample Hosting"}, // registered country only
        {"203.0.113.9", "XC", "Mu", 0, ""},
        {"::ffff:203.0.113.9", "XC", "Mu", 0, ""},
        {"2001:db8::1", "XA", "Atlantis", 64502, "Doc Six Networks"},
        {"2001:0db8:0000:0000:0000:0000:0000:0001", "XA", "Atlantis", 64502, "Doc Six Networks"},
        {"2001:0db8:8000:0000:0000:0000:0000:0001", "XC", "Mu", 64502, "Doc Six Networks"},
        {"8.8.8.8", "", "", 0, ""},
        {"2001:db9::1", "", "", 0, ""},
    };
    for (const AnswerCase &c : cases) {
        const AddressAnswer found = answer(databases, c.address);
        EXPECT_EQ(found.countryCode, c.code) << c.address;
        EXPECT_EQ(found.countryName, c.name) << c.address;
        EXPECT_EQ(found.asNumber, c.asNumber) << c.address;
        EXPECT_EQ(found.asOrganisation, c.organisation) << c.address;
    }
}

TEST_F(AddressDatabaseTest, KindAndBuildDateFromTheMetadata)
{
    // The city file is written with ipVersion 4 and the asn file with the default 6; the checks on
    // IPv6 below depend on that difference. inUse() keeps the order given, so index 0 is the city
    // file and index 1 the asn file.
    const Databases databases = given({mmdb(QStringLiteral("city.mmdb"), QStringLiteral("city"), 4),
                                       mmdb(QStringLiteral("asn.mmdb"), QStringLiteral("asn"))});
    ASSERT_EQ(databases->inUse().size(), 2u);
    const AddressDatabase &city = *databases->inUse()[0];
    EXPECT_EQ(city.kind(), AddressDatabase::Kind::City);
    EXPECT_EQ(city.typeName(), QStringLiteral("Test-City"));
    EXPECT_TRUE(city.answersCountries());
    EXPECT_FALSE(city.answersNetworks());
    EXPECT_TRUE(city.holds(IpAddress::V4));
    EXPECT_FALSE(city.holds(IpAddress::V6));
    EXPECT_EQ(databases->inUse()[1]->kind(), AddressDatabase::Kind::Network);
    // Written a moment ago.
    const QDate today = QDateTime::currentDateTimeUtc().date();
    // One day of slack, since midnight UTC may pass between writing the file and reading the
    // clock.
    EXPECT_GE(city.builtOn(), today.addDays(-1));
    EXPECT_LE(city.builtOn(), today);
    // A City database answers countries; an IPv4-only one no IPv6 address.
    EXPECT_EQ(answer(databases, "203.0.113.1").countryCode, "XC");
    EXPECT_EQ(answer(databases, "2001:db8::1").countryCode, "");
    // The same address that has no country in the IPv4-only city file still gets its AS number,
    // because the other database holds IPv6. A database that cannot answer must not end the
    // lookup.
    EXPECT_EQ(answer(databases, "2001:db8::1").asNumber, 64502u);
}

// Each bad file gives a sentence naming it; the good ones still answer.
TEST_F(AddressDatabaseTest, BadFilesAreNamedAndLeftOut)
{
    // Written first because its bytes are also the source of the truncated file.
    const QString good = mmdb(QStringLiteral("good.mmdb"), QStringLiteral("country"));
    QFile whole(good);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // The MaxMind format keeps its metadata at the end of the file, so a file cut in half has lost
    // at least the end of it, although its beginning is genuine.
    const QString truncated = files.write(QStringLiteral("cut.mmdb"), bytes.left(bytes.size() / 2));
    const QString text = files.write(QStringLiteral("notes.mmdb"), "not a database\n");
    // A well-formed database whose type gives neither countries nor networks; it has to be refused
    // for its type, not for damage.
    const QString other = mmdb(QStringLiteral("connection.mmdb"), QStringLiteral("other"));
    const QString legacyCut = files.write(QStringLiteral("GeoIP.dat"), QByteArray(5000, '\x01'));
    const QString missing = files.path(QStringLiteral("missing.mmdb"));
    const QStringList bad = {truncated, text, other, legacyCut, missing};

    // The good file comes last, so it is reached only if the five failures before it do not stop
    // the opening.
    const Databases databases = given(QStringList(bad) << good);
    ASSERT_EQ(databases->problems().size(), bad.size());
    for (qsizetype i = 0; i < bad.size(); ++i) {
        // Problems come in the order of the paths given, so problem i belongs to bad[i].
        const AddressDatabaseProblem &problem = databases->problems()[size_t(i)];
        EXPECT_EQ(problem.path, bad[i]);
        EXPECT_TRUE(problem.given);
        EXPECT_TRUE(problem.message.contains(QDir::toNativeSeparators(bad[i]))) << problem.message.toStdString();
    }
    // Index 2 is `other`: its message must also name the database type found in the file.
    EXPECT_TRUE(databases->problems()[2].message.contains(QStringLiteral("Test-Connection-Type")));
    ASSERT_EQ(databases->inUse().size(), 1u);
    EXPECT_EQ(answer(databases, "192.0.2.1").countryCode, "XA");

    // With nothing usable, Open still returns an object, and a lookup in it gives an empty answer.
    const Databases none = given(bad);
    EXPECT_TRUE(none->inUse().empty());
    EXPECT_FALSE(none->answersCountries());
    EXPECT_EQ(answer(none, "192.0.2.1").countryCode, "");
}

// The first database of each kind in folder order; the legacy files only
// when no .mmdb gives countries.
TEST_F(AddressDatabaseTest, FoldersAreSearchedInOrder)
{
    // The first folder holds only a network database. The second holds two files that answer
    // countries, another network database, a broken file and a legacy file, so each rule of the
    // search has a candidate it must pass over.
    const QString first = files.path(QStringLiteral("first")), second = files.path(QStringLiteral("second"));
    mmdb(QStringLiteral("b-asn.mmdb"), QStringLiteral("asn"), 6, QStringLiteral("first"));
    mmdb(QStringLiteral("a-country.mmdb"), QStringLiteral("country"), 4, QStringLiteral("second"));
    mmdb(QStringLiteral("b-city.mmdb"), QStringLiteral("city"), 6, QStringLiteral("second"));
    mmdb(QStringLiteral("c-asn.mmdb"), QStringLiteral("asn"), 4, QStringLiteral("second"));
    files.write(QStringLiteral("second/junk.mmdb"), "junk");
    // This is the legacy database installed on the machine. The last part of the test needs it:
    // without the copy only one database would be in use there, not two.
    QFile::copy(QStringLiteral("/usr/share/GeoIP/GeoIP.dat"), files.path(QStringLiteral("second/GeoIP.dat")));

    const Databases databases = AddressDatabases::Open({}, {first, second, files.path(QStringLiteral("none"))});
    QStringList used;
    for (const auto &database : databases->inUse())
        used << QFileInfo(database->path()).fileName();
    // b-asn.mmdb from the first folder settles the networks, so c-asn.mmdb is passed over.
    // a-country.mmdb comes before b-city.mmdb by name and settles the countries, which leaves out
    // both the city file and GeoIP.dat.
    EXPECT_EQ(used, QStringList({QStringLiteral("b-asn.mmdb"), QStringLiteral("a-country.mmdb")}));
    // Only the broken file is reported: the folder "none", which does not exist, adds no problem.
    // `given` is false because the file was found by the search, not named by the caller.
    ASSERT_EQ(databases->problems().size(), 1u);
    EXPECT_FALSE(databases->problems()[0].given);
    EXPECT_TRUE(databases->problems()[0].path.endsWith(QStringLiteral("junk.mmdb")));

    // A given file comes before those found.
    const QString givenCity = mmdb(QStringLiteral("given.mmdb"), QStringLiteral("city"), 6, QStringLiteral("third"));
    const Databases withGiven = AddressDatabases::Open({givenCity}, {first, second});
    // The given city file already answers countries, so a-country.mmdb is not added; the networks
    // still come from the first folder.
    ASSERT_EQ(withGiven->inUse().size(), 2u);
    EXPECT_EQ(withGiven->inUse()[0]->path(), givenCity);
    EXPECT_EQ(withGiven->inUse()[1]->kind(), AddressDatabase::Kind::Network);

    // Without a country .mmdb, the legacy GeoIP.dat answers countries.
    QFile::remove(files.path(QStringLiteral("second/a-country.mmdb")));
    // The city file has to go as well, since it answers countries too and would keep the legacy
    // file out.
    QFile::remove(files.path(QStringLiteral("second/b-city.mmdb")));
    const Databases legacy = AddressDatabases::Open({}, {first, second});
    ASSERT_EQ(legacy->inUse().size(), 2u);
    // Index 0 is still the network database of the first folder; the legacy file follows it.
    EXPECT_EQ(legacy->inUse()[1]->kind(), AddressDatabase::Kind::LegacyCountry);
    EXPECT_TRUE(legacy->answersCountries());
}

TEST(AddressDatabaseFolders, UserFolderFollowsXdgDataHome)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/data-home");
    const QStringList folders = AddressDatabases::StandardFolders();
    qputenv("XDG_DATA_HOME", saved);
    // Putting back a null value would leave the variable set but empty, so one that was not set
    // before is removed again.
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    // The system folders come before the user's own, and the order matters because the search
    // takes the first database of a kind.
    EXPECT_EQ(folders, QStringList({QStringLiteral("/usr/share/GeoIP"), QStringLiteral("/var/lib/GeoIP"),
                                    QStringLiteral("/tmp/data-home/GeoIP")}));
}

// The legacy files as Debian's geoip-database installs them, against what
// geoiplookup (geoip-bin) says of the same addresses: nothing goes over the
// network, the files are read on this machine.
TEST(LegacyDatabase, AgreesWithGeoiplookup)
{
    const QString v4File = QStringLiteral("/usr/share/GeoIP/GeoIP.dat");
    const QString v6File = QStringLiteral("/usr/share/GeoIP/GeoIPv6.dat");
    // Needs both legacy files and the two lookup tools on the machine; a missing file or tool
    // fails the test instead of skipping it.
    const Databases databases = AddressDatabases::Open({v4File, v6File}, {});
    ASSERT_TRUE(databases->problems().empty()) << databases->problems().front().message.toStdString();
    ASSERT_EQ(databases->inUse().size(), 2u);
    const char *addresses[] = {
        "8.8.8.8", "1.1.1.1", "9.9.9.9", "81.2.69.160", "194.109.6.66", "200.160.2.3", "202.12.27.33",
        "41.0.0.1", "5.255.255.5", "192.0.2.1", "10.1.2.3", "127.0.0.1",
        "2001:4860:4860::8888", "2a00:1450:4001:80b::200e", "2001:0db8:0000:0000:0000:0000:0000:0001",
        "2400:cb00::1", "2c0f:fb50::1", "fd00::1",
    };
    int known = 0;
    for (const char *address : addresses) {
        const std::optional<IpAddress> read = ReadIpAddress(address);
        ASSERT_TRUE(read) << address;
        const bool v6 = read->family == IpAddress::V6;
        // IPv4 and IPv6 have separate files and separate tools, so the family read from the
        // address picks both.
        const QString expected = GeoiplookupCountry(v6 ? v6File : v4File, QString::fromLatin1(address), v6);
        // Null means the tool failed, while an empty text is a valid answer for an address without
        // a country. Testing isEmpty() here would reject the second.
        ASSERT_FALSE(expected.isNull()) << "geoiplookup did not run for " << address;
        EXPECT_EQ(QString::fromStdString(databases->lookUp(*read).countryCode), expected) << address;
        known += !expected.isEmpty();
    }
    // Without this floor the test would also pass if both sides answered nothing for all 18
    // addresses.
    EXPECT_GE(known, 10); // most of the public addresses have a country
    for (const auto &database : databases->inUse())
        EXPECT_TRUE(database->builtOn().isValid()) << database->path().toStdString();
}

// A log's From and To addresses, each looked up once, on every processor.
TEST_F(AddressDatabaseTest, FactsOfEveryRow)
{
    const Databases databases = given({mmdb(QStringLiteral("c.mmdb"), QStringLiteral("country")),
                                       mmdb(QStringLiteral("a.mmdb"), QStringLiteral("asn"))});
    const char *rows[][2] = {
        {"192.0.2.1", "10.0.0.2"},
        {"198.51.100.9", "2001:0db8:0000:0000:0000:0000:0000:0009"},
        {"203.0.113.5", "255.255.255.255"},
        {"192.0.2.1", "8.8.8.8"},
    };
    // Kernel lines: the addresses stand as the kernel writes them, IPv6 in full.
    // The second line is permitted, the others denied.
    QByteArray log;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const QByteArray verdict = i == 1 ? "ALLOW" : "BLOCK";
        log += "2026-12-14T09:15:00+01:00 gw kernel: [UFW " + verdict + "] IN=eth0 OUT= SRC=" + rows[i][0] + " DST="
               + rows[i][1] + " LEN=60 PROTO=TCP SPT=1024 DPT=80 WINDOW=0 SYN URGP=0\n";
    }
    LogTable table;
    ASSERT_TRUE(LoadLogInto(table, files.write(QStringLiteral("fw.log"), log)).ok());
    ASSERT_EQ(table.totalRowCount(), 4);
    const auto facts = TableAddressFacts::Build(table, databases);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->rowCount(), 4u);
    const char *expected[][6] = {
        {"XA", "", "AS64500 Example Transit", "", "documentation", "private"},
        {"XB", "XA", "AS64501 Sample Hosting", "AS64502 Doc Six Networks", "documentation", "documentation"},
        {"XC", "", "", "", "documentation", "broadcast"},
        {"XA", "", "AS64500 Example Transit", "", "documentation", "public"},
    };
    for (RowId id = 0; id < 4; ++id) {
        // `expected` is six columns wide, so a new address field needs a new column there.
        for (int field = 0; field < AddressFieldCount; ++field)
            EXPECT_EQ(facts->textOf(id, AddressField(field)), expected[id][field]) << "row " << id << " field " << field;
    }
    EXPECT_EQ(facts->names().countryName("XB"), QStringLiteral("Lemuria"));
    // A cancelled build gives nothing.
    const std::atomic<bool> cancelled = true;
    EXPECT_FALSE(TableAddressFacts::Build(table, databases, &cancelled));

    // The Summary's countries and networks of the sources, with their denied lines.
    const std::vector<RowId> all = {0, 1, 2, 3};
    const std::atomic<bool> running = false;
    const std::optional<Summary> summary = SummarizeRows(table, all, ScanRule(), running, 2, facts.get());
    ASSERT_TRUE(summary);
    const std::vector<TopEntry> countries = summary->top(TopTable::Countries).top(0);
    // Only sources count. XA has rows 0 and 3, XB row 1 and XC row 2; if targets counted as well,
    // XA would reach 3 through the target of row 1.
    ASSERT_EQ(countries.size(), 3u);
    EXPECT_EQ(countries[0].value, "XA");
    EXPECT_EQ(countries[0].count, 2);
    EXPECT_EQ(countries[0].denied, 2);
    EXPECT_EQ(countries[1].value, "XB");
    EXPECT_EQ(countries[1].permitted, 1);
    EXPECT_EQ(countries[1].denied, 0);
    const std::vector<TopEntry> networks = summary->top(TopTable::Networks).top(0);
    ASSERT_EQ(networks.size(), 2u); // 203.0.113.5 has no network
    EXPECT_EQ(networks[0].value, "AS64500 Example Transit");
    EXPECT_EQ(networks[0].count, 2);
    EXPECT_EQ(networks[1].value, "AS64501 Sample Hosting");

    // Filters on the facts: "From country equals XA" reads the From cell.
    SetCurrentAddressDatabases(databases);
    // Applies one filter and returns the ids of the rows still shown, joined into a text: "03"
    // means rows 0 and 3. This is unambiguous only while the ids have one digit. Each call starts
    // from a new stack, so filters do not add up.
    const auto shownBy = [&](AddressField field, FilterOperation operation, const char *value) {
        auto made = RowFilter::Make({AddressFilterColumn(field), operation, QString::fromLatin1(value)});
        // Make returns either a filter or an error text. The error is reported as a failure and
        // gives an empty text, since the lambda has to return a string.
        if (const QString *error = std::get_if<QString>(&made)) {
            ADD_FAILURE() << error->toStdString();
            return std::string();
        }
        FilterStack stack;
        stack.push(std::get<RowFilter>(made));
        ApplyFilterStack(table, stack);
        std::string shown;
        for (qsizetype p = 0; p < table.rowCount(); ++p)
            shown += std::to_string(table.idAt(p));
        return shown;
    };
    // The lower-case "xa" must find XA: the comparison ignores case.
    EXPECT_EQ(shownBy(AddressField::FromCountry, FilterOperation::Equals, "xa"), "03");
    EXPECT_EQ(shownBy(AddressField::ToCountry, FilterOperation::Equals, "XA"), "1");
    EXPECT_EQ(shownBy(AddressField::FromNetwork, FilterOperation::Contains, "hosting"), "1");
    EXPECT_EQ(shownBy(AddressField::ToScope, FilterOperation::Equals, "public"), "3");
    EXPECT_EQ(shownBy(AddressField::ToScope, FilterOperation::NotEquals, "private"), "123");
    const auto filter = RowFilter::Make({AddressFilterColumn(AddressField::FromCountry), FilterOperation::Equals, "NL"});
    ASSERT_TRUE(std::holds_alternative<RowFilter>(filter));
    EXPECT_EQ(std::get<RowFilter>(filter).describe(), QStringLiteral("From country equals \"NL\""));
    // A filter on a fact still belongs to the column that holds the address, here From.
    EXPECT_EQ(std::get<RowFilter>(filter).column(), int(ColFrom));
    // Address ranges apply to the addresses, not to their facts.
    EXPECT_TRUE(std::holds_alternative<QString>(
        RowFilter::Make({AddressFilterColumn(AddressField::FromScope), FilterOperation::AddressRange, "10.0.0.0/8"})));
    // Cleared because the setting outlives the test and would reach later tests in the same
    // program.
    SetCurrentAddressDatabases(nullptr);
}

} // namespace
