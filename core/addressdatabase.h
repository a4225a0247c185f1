#pragma once

#include "addressscope.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// What the address databases say about one address; empty where none knows.
struct AddressAnswer {
    std::string countryCode; // ISO 3166 alpha-2, "NL"
    std::string countryName; // in English, "Netherlands"
    quint32 asNumber = 0;    // the autonomous system that announces it; 0 when unknown
    std::string asOrganisation;

    bool complete() const { return !countryCode.empty() && asNumber != 0; }
};

// One database file that tells the country or the network of an address: a
// MaxMind-format database (.mmdb: Country, City or ASN, as the free GeoLite2
// and DB-IP Lite ones) or a legacy GeoIP country database (GeoIP.dat for IPv4,
// GeoIPv6.dat for IPv6). Opened once; lookups may run on several threads.
class AddressDatabase {
public:
    enum class Kind { Country, City, Network, LegacyCountry };

    virtual ~AddressDatabase() = default;

    // Opens a database file, or gives a sentence naming the file that says why
    // it cannot be used: missing, damaged or cut short, not a database at all,
    // or one that holds neither countries nor networks.
    static std::variant<std::unique_ptr<AddressDatabase>, QString> Open(const QString &path);

    const QString &path() const { return path_; }
    Kind kind() const { return kind_; }
    // The database's own name for its contents: "GeoLite2-Country",
    // "DBIP-ASN-Lite", "GeoIP Country Edition".
    const QString &typeName() const { return typeName_; }
    // The day it was built; country data ages, so the viewer shows it.
    QDate builtOn() const { return builtOn_; }
    bool answersCountries() const { return kind_ != Kind::Network; }
    bool answersNetworks() const { return kind_ == Kind::Network; }
    // A legacy file holds one family, as may an IPv4-only .mmdb.
    bool holds(IpAddress::Family family) const { return family == IpAddress::V4 ? holdsV4_ : holdsV6_; }

    // Fills the parts of `answer` that this database tells and that are still empty.
    virtual void lookUp(const IpAddress &address, AddressAnswer &answer) const = 0;

protected:
    AddressDatabase() = default;

    QString path_;
    Kind kind_ = Kind::Country;
    QString typeName_;
    QDate builtOn_;
    bool holdsV4_ = true;
    bool holdsV6_ = true;
};

// A problem with one database file, in a sentence that names it.
struct AddressDatabaseProblem {
    QString path;
    QString message;
    bool given = false; // named by the user, not found in a standard folder
};

// The databases in use: those the user named, then from the standard folders
// what they leave out. A .mmdb found gives countries (Country or City) or
// networks (ASN), the first of each kind in folder order; only when no .mmdb
// gives countries do the legacy GeoIP.dat and GeoIPv6.dat answer them.
class AddressDatabases {
public:
    // /usr/share/GeoIP, /var/lib/GeoIP and $XDG_DATA_HOME/GeoIP (by default
    // ~/.local/share/GeoIP), searched in this order.
    static QStringList StandardFolders();

    // Opens `files` (each of them used) and then looks through `folders`.
    static std::shared_ptr<const AddressDatabases> Open(const QStringList &files,
                                                        const QStringList &folders = StandardFolders());

    const std::vector<std::shared_ptr<const AddressDatabase>> &inUse() const { return databases_; }
    const std::vector<AddressDatabaseProblem> &problems() const { return problems_; }
    bool answersCountries() const;
    bool answersNetworks() const;

    // What the databases in use say, each filling in what the earlier ones left.
    AddressAnswer lookUp(const IpAddress &address) const;

private:
    void add(std::unique_ptr<AddressDatabase> database);
    void addFrom(const QString &folder);
    void addLegacyFrom(const QStringList &folders);

    std::vector<std::shared_ptr<const AddressDatabase>> databases_;
    std::vector<AddressDatabaseProblem> problems_;
};
