/*
 * Opens address database files of two formats and tells from them the country and the network of
 * an IP address. AddressDatabase::Open picks the format by file suffix and gives back either a
 * ready database or a sentence of refusal. AddressDatabases::Open gathers the databases in order
 * of priority, the given files first, and keeps the refusals in problems_ instead of stopping at
 * them. A lookup then hands one AddressAnswer down that list, and a database writes only into
 * parts that are still empty, so the earlier database wins.
 */
#include "addressdatabase.h"

#include "nativepath.h"

#include <GeoIP.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <maxminddb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace {

QString Quoted(const QString &path)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
}

// A UTF-8 string at `path` (keys, then nullptr) below an entry; empty when absent.
std::string StringAt(MMDB_entry_s entry, const char *const *path)
{
    MMDB_entry_data_s data{};
    if (MMDB_aget_value(&entry, &data, path) != MMDB_SUCCESS || !data.has_data
        || data.type != MMDB_DATA_TYPE_UTF8_STRING)
        return {};
    // The library's string is not null-terminated and points into the mapped file, so it is copied
    // by its size.
    return std::string(data.utf8_string, data.data_size);
}

// Reads an unsigned number whichever of three integer types the file stores it in. An absent
// value, another type or a negative number gives 0, which callers take as unknown.
quint32 NumberAt(MMDB_entry_s entry, const char *const *path)
{
    MMDB_entry_data_s data{};
    if (MMDB_aget_value(&entry, &data, path) != MMDB_SUCCESS || !data.has_data)
        return 0;
    switch (data.type) {
    case MMDB_DATA_TYPE_UINT16: return data.uint16;
    case MMDB_DATA_TYPE_UINT32: return data.uint32;
    case MMDB_DATA_TYPE_INT32: return quint32(std::max(0, data.int32));
    default: return 0;
    }
}

// Reads .mmdb files through libmaxminddb. An object comes from Open alone, as the constructor is
// private, and owns the mapping until it is destroyed.
class MmdbDatabase final : public AddressDatabase {
public:
    ~MmdbDatabase() override
    {
        if (open_)
            MMDB_close(&mmdb_);
    }

    static std::variant<std::unique_ptr<AddressDatabase>, QString> Open(const QString &path)
    {
        auto database = std::unique_ptr<MmdbDatabase>(new MmdbDatabase);
        const int status = MMDB_open(NativeFromPath(path).constData(), MMDB_MODE_MMAP, &database->mmdb_);
        if (status != MMDB_SUCCESS) {
            return QStringLiteral("%1 cannot be used as an address database: %2.")
                .arg(Quoted(path), QString::fromUtf8(MMDB_strerror(status)));
        }
        // Set as soon as the mapping exists: when the type is refused further down, the destructor
        // still closes it. After a failed MMDB_open there is nothing to close.
        database->open_ = true;
        database->path_ = path;
        const MMDB_metadata_s &metadata = database->mmdb_.metadata;
        database->typeName_ = QString::fromUtf8(metadata.database_type ? metadata.database_type : "");
        // The kind is read from the type name in any letter case: "DBIP-ASN-Lite" becomes
        // "dbip-asn-lite", contains "asn" and is a Network database. A name with none of the three
        // words is refused.
        const QString type = database->typeName_.toLower();
        if (type.contains(QLatin1String("asn")))
            database->kind_ = Kind::Network;
        else if (type.contains(QLatin1String("city")))
            database->kind_ = Kind::City;
        else if (type.contains(QLatin1String("country")))
            database->kind_ = Kind::Country;
        else
            return QStringLiteral("%1 is a \"%2\" database, which tells neither countries nor networks.")
                .arg(Quoted(path), database->typeName_);
        database->builtOn_ =
            QDateTime::fromSecsSinceEpoch(qint64(metadata.build_epoch), Qt::UTC).date();
        // Only the IPv6 flag is set here; holdsV4_ keeps its default of true, so an .mmdb is asked
        // about IPv4 addresses whatever its version.
        database->holdsV6_ = metadata.ip_version == 6;
        return std::unique_ptr<AddressDatabase>(std::move(database));
    }

    void lookUp(const IpAddress &address, AddressAnswer &answer) const override
    {
        // Both structures are declared outside the branches because socketAddress points into one
        // of them until the lookup is done.
        sockaddr_in v4{};
        sockaddr_in6 v6{};
        const sockaddr *socketAddress = nullptr;
        if (address.family == IpAddress::V4) {
            v4.sin_family = AF_INET;
            // The address bytes are copied as they stand, so they must already be in network
            // order, the first byte of the address first.
            std::memcpy(&v4.sin_addr, address.bytes.data(), 4);
            socketAddress = reinterpret_cast<const sockaddr *>(&v4);
        } else {
            v6.sin6_family = AF_INET6;
            std::memcpy(&v6.sin6_addr, address.bytes.data(), 16);
            socketAddress = reinterpret_cast<const sockaddr *>(&v6);
        }
        int error = MMDB_SUCCESS;
        const MMDB_lookup_result_s found = MMDB_lookup_sockaddr(&mmdb_, socketAddress, &error);
        // A failed lookup and an address without an entry end alike: the answer is left as it was,
        // for the next database to fill.
        if (error != MMDB_SUCCESS || !found.found_entry)
            return;
        if (kind_ == Kind::Network) {
            static constexpr const char *Number[] = {"autonomous_system_number", nullptr};
            static constexpr const char *Organisation[] = {"autonomous_system_organization", nullptr};
            if (answer.asNumber == 0) {
                answer.asNumber = NumberAt(found.entry, Number);
                // Number and organisation are taken together from one entry, so the name of one
                // network never stands beside the number of another. Without a number the
                // organisation stays empty too.
                answer.asOrganisation = answer.asNumber ? StringAt(found.entry, Organisation) : std::string();
            }
            return;
        }
        if (!answer.countryCode.empty())
            return;
        // An address with no country of its own (an anycast network) may still
        // have the country in which its network is registered.
        for (const char *place : {"country", "registered_country"}) {
            const char *code[] = {place, "iso_code", nullptr};
            const char *name[] = {place, "names", "en", nullptr};
            // The name is read from the same place as the code. An entry with only
            // registered_country "US" fails the first round with an empty code, then gives "US"
            // and its English name in the second.
            answer.countryCode = StringAt(found.entry, code);
            if (!answer.countryCode.empty()) {
                answer.countryName = StringAt(found.entry, name);
                return;
            }
        }
    }

private:
    MmdbDatabase() = default;

    MMDB_s mmdb_{};
    bool open_ = false;
};

// The legacy format ends in three 0xFF bytes and the edition, searched for
// from the end as the library does; a file cut short has lost them.
std::optional<int> LegacyEdition(const QString &path)
{
    constexpr qint64 StructureInfoMaxSize = 20;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 4)
        return std::nullopt;
    // Reads at most 24 bytes: 20, plus 4 for the marker and the edition byte. The size check above
    // guarantees at least 4, so the loop below has a first position to try.
    const qint64 tail = std::min(file.size(), StructureInfoMaxSize + 4);
    file.seek(file.size() - tail);
    const QByteArray bytes = file.read(tail);
    // Starts four bytes before the end so that at + 3 stays inside the array. With a 24-byte tail
    // the first try is at 20, with the edition at 23.
    for (qsizetype at = bytes.size() - 4; at >= 0; --at) {
        if (bytes.mid(at, 3) == QByteArray(3, '\xff'))
            return static_cast<unsigned char>(bytes[at + 3]);
    }
    return std::nullopt;
}

// Reads country files of the older format through the GeoIP library. One object answers for a
// single address family, so covering IPv4 and IPv6 takes two files.
class LegacyDatabase final : public AddressDatabase {
public:
    ~LegacyDatabase() override
    {
        if (geoip_)
            GeoIP_delete(geoip_);
    }

    static std::variant<std::unique_ptr<AddressDatabase>, QString> Open(const QString &path)
    {
        const std::optional<int> edition = LegacyEdition(path);
        if (!edition) {
            return QStringLiteral("%1 cannot be used as an address database: it is not one, or it was cut short.")
                .arg(Quoted(path));
        }
        if (*edition != GEOIP_COUNTRY_EDITION && *edition != GEOIP_COUNTRY_EDITION_V6) {
            return QStringLiteral("%1 is a legacy GeoIP database of edition %2, which tells no countries.")
                .arg(Quoted(path))
                .arg(*edition);
        }
        auto database = std::unique_ptr<LegacyDatabase>(new LegacyDatabase);
        // Held in memory: lookups then read no file and may run on several threads.
        database->geoip_ = GeoIP_open(NativeFromPath(path).constData(), GEOIP_MEMORY_CACHE | GEOIP_SILENCE);
        if (!database->geoip_)
            return QStringLiteral("%1 cannot be read.").arg(Quoted(path));
        database->path_ = path;
        database->kind_ = Kind::LegacyCountry;
        // Only two editions get this far, so a file that is not the IPv4 one is the IPv6 one.
        database->holdsV4_ = *edition == GEOIP_COUNTRY_EDITION;
        database->holdsV6_ = !database->holdsV4_;
        database->typeName_ = database->holdsV4_ ? QStringLiteral("GeoIP Country Edition")
                                                 : QStringLiteral("GeoIP Country V6 Edition");
        // The text is allocated by the library with malloc and must be freed here. Without a run
        // of exactly eight digits in it, builtOn_ stays a null date.
        if (char *info = GeoIP_database_info(database->geoip_)) {
            // "GEO-106FREE 20260704 Build 1"
            const QRegularExpressionMatch day =
                QRegularExpression(QStringLiteral("\\b(\\d{8})\\b")).match(QString::fromLatin1(info));
            if (day.hasMatch())
                database->builtOn_ = QDate::fromString(day.captured(1), QStringLiteral("yyyyMMdd"));
            std::free(info);
        }
        return std::unique_ptr<AddressDatabase>(std::move(database));
    }

    void lookUp(const IpAddress &address, AddressAnswer &answer) const override
    {
        // The family is checked here as well as in AddressDatabases::lookUp, because the wrong one
        // would be looked up in a tree built for the other.
        if (!answer.countryCode.empty() || !holds(address.family))
            return;
        // The _gl calls write the netmask they find into this local, where the plain calls would
        // store it in the shared handle and so clash between threads.
        GeoIPLookup details{};
        int id = 0;
        if (address.family == IpAddress::V4) {
            const unsigned long number = (unsigned long)address.bytes[0] << 24 | address.bytes[1] << 16
                                         | address.bytes[2] << 8 | address.bytes[3];
            id = GeoIP_id_by_ipnum_gl(geoip_, number, &details);
        } else {
            geoipv6_t number;
            std::memcpy(&number, address.bytes.data(), 16);
            id = GeoIP_id_by_ipnum_v6_gl(geoip_, number, &details);
        }
        // The library gives 0 for an address it has no country for, and the answer then stays
        // empty for a later database.
        if (id <= 0)
            return;
        answer.countryCode = GeoIP_code_by_id(id);
        answer.countryName = GeoIP_name_by_id(id);
    }

private:
    LegacyDatabase() = default;

    GeoIP *geoip_ = nullptr;
};

} // namespace

std::variant<std::unique_ptr<AddressDatabase>, QString> AddressDatabase::Open(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists())
        return QStringLiteral("%1 does not exist.").arg(Quoted(path));
    // A folder passes the test for existence and is caught here, before a library can give a
    // vaguer error.
    if (!file.isFile() || !file.isReadable())
        return QStringLiteral("%1 is not a file that can be read.").arg(Quoted(path));
    // Only the suffix decides: "GeoIP.DAT" goes to the legacy reader, and a file with another
    // suffix or none is tried as .mmdb.
    if (file.suffix().compare(QLatin1String("dat"), Qt::CaseInsensitive) == 0)
        return LegacyDatabase::Open(path);
    return MmdbDatabase::Open(path);
}

QStringList AddressDatabases::StandardFolders()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return {QStringLiteral("/usr/share/GeoIP"), QStringLiteral("/var/lib/GeoIP"), dataHome + QStringLiteral("/GeoIP")};
}

std::shared_ptr<const AddressDatabases> AddressDatabases::Open(const QStringList &files, const QStringList &folders)
{
    auto databases = std::make_shared<AddressDatabases>();
    // Given files are added without asking whether an earlier one answers the same, and their
    // order is the order in which lookups ask them.
    for (const QString &path : files) {
        auto opened = AddressDatabase::Open(path);
        if (auto *problem = std::get_if<QString>(&opened))
            databases->problems_.push_back({path, *problem, true});
        else
            databases->add(std::move(std::get<std::unique_ptr<AddressDatabase>>(opened)));
    }
    for (const QString &folder : folders)
        databases->addFrom(folder);
    // Must come after the folders have been searched, since it depends on whether a country
    // database was found there or given.
    if (!databases->answersCountries())
        databases->addLegacyFrom(folders);
    return databases;
}

void AddressDatabases::add(std::unique_ptr<AddressDatabase> database)
{
    databases_.push_back(std::move(database));
}

// The .mmdb files of a folder in name order, each used when it answers what
// none before it does.
void AddressDatabases::addFrom(const QString &folder)
{
    // A folder that does not exist gives an empty list, so it is passed over without a problem
    // being recorded.
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.mmdb")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const QString path = QDir(folder).filePath(name);
        auto opened = AddressDatabase::Open(path);
        if (auto *problem = std::get_if<QString>(&opened)) {
            problems_.push_back({path, *problem, false});
            continue;
        }
        auto &database = std::get<std::unique_ptr<AddressDatabase>>(opened);
        // Tested against everything added so far, earlier folders and given files included. From
        // ASN, City and Country files in one folder, the first two are added; the Country file is
        // opened, found superfluous and closed again at the end of its round.
        if ((database->answersCountries() && !answersCountries())
            || (database->answersNetworks() && !answersNetworks()))
            add(std::move(database));
    }
}

void AddressDatabases::addLegacyFrom(const QStringList &folders)
{
    // File names are the outer loop, so the two families may come from different folders. No
    // answersCountries() test belongs inside: once GeoIP.dat was added it would be true and keep
    // GeoIPv6.dat out.
    for (const char *name : {"GeoIP.dat", "GeoIPv6.dat"}) {
        for (const QString &folder : folders) {
            const QString path = QDir(folder).filePath(QString::fromLatin1(name));
            // Absence is normal here; without this test AddressDatabase::Open would report a
            // problem for every folder lacking the file.
            if (!QFileInfo::exists(path))
                continue;
            auto opened = AddressDatabase::Open(path);
            if (auto *problem = std::get_if<QString>(&opened)) {
                problems_.push_back({path, *problem, false});
                continue;
            }
            add(std::move(std::get<std::unique_ptr<AddressDatabase>>(opened)));
            // One working copy of a name is enough. A copy that cannot be opened leads on to the
            // next folder instead.
            break;
        }
    }
}

bool AddressDatabases::answersCountries() const
{
    return std::any_of(databases_.begin(), databases_.end(), [](const auto &d) { return d->answersCountries(); });
}

bool AddressDatabases::answersNetworks() const
{
    return std::any_of(databases_.begin(), databases_.end(), [](const auto &d) { return d->answersNetworks(); });
}

AddressAnswer AddressDatabases::lookUp(const IpAddress &address) const
{
    AddressAnswer answer;
    for (const auto &database : databases_) {
        // Stops once both country and network number are known. With a country database first and
        // a network database second, both are asked and a third is not.
        if (answer.complete())
            break;
        if (database->holds(address.family))
            database->lookUp(address, answer);
    }
    return answer;
}
