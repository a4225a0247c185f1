#pragma once

#include "addressdatabase.h"
#include "columns.h"

#include <QString>
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ColumnDictionary;
class LogTable;
using RowId = quint32;

// What the viewer and fwlogtool tell about the From and To addresses: the
// country, the network and the scope of each.
enum class AddressField { FromCountry, ToCountry, FromNetwork, ToNetwork, FromScope, ToScope };
inline constexpr int AddressFieldCount = 6;

// The keys of fwlogtool's enriched export and of `top --by`, in field order.
inline constexpr std::array<std::string_view, AddressFieldCount> AddressFieldKeys = {
    "FromCountry", "ToCountry", "FromNetwork", "ToNetwork", "FromScope", "ToScope",
};
// "From country", "To network", "From scope".
QString AddressFieldTitle(AddressField field);
// The field of a key, ignoring case; nothing for another key.
std::optional<AddressField> AddressFieldNamed(std::string_view key);
// ColFrom or ColTo.
inline int AddressColumnOf(AddressField field)
{
    return int(field) % 2 == 0 ? ColFrom : ColTo;
}

// Filters name an address fact by a column number of its own, past the
// log's cells: "From country equals NL" reads the From cell and tests its country.
inline constexpr int FirstAddressFilterColumn = 100;
inline constexpr int AddressFilterColumn(AddressField field)
{
    return FirstAddressFilterColumn + int(field);
}
inline std::optional<AddressField> AddressFieldOfFilterColumn(int column)
{
    if (column < FirstAddressFilterColumn || column >= FirstAddressFilterColumn + AddressFieldCount)
        return std::nullopt;
    return AddressField(column - FirstAddressFilterColumn);
}

// The facts of one address in 8 bytes, as they are kept per distinct address.
struct AddressFacts {
    std::array<char, 2> country{}; // ISO code, zeros when unknown
    AddressScope scope = AddressScope::Unknown;
    quint32 asNumber = 0; // 0 when unknown

    std::string_view countryCode() const
    {
        return country[0] ? std::string_view(country.data(), 2) : std::string_view();
    }
};

// The names behind the codes and numbers of AddressFacts.
class AddressNames {
public:
    void note(const AddressAnswer &answer);
    void merge(const AddressNames &other);
    // "Netherlands" for "NL"; the code itself when no name is known.
    QString countryName(std::string_view code) const;
    // "AS64500 Example Networks"; empty for 0.
    std::string network(quint32 asNumber) const;

private:
    std::unordered_map<std::string, std::string> countries_;
    std::unordered_map<quint32, std::string> organisations_;
};

// Finds the facts of address cells, each distinct cell looked up once. One
// object per thread; the databases are shared.
class AddressLookup {
public:
    explicit AddressLookup(std::shared_ptr<const AddressDatabases> databases);

    const AddressFacts &factsOf(std::string_view cell);
    // The text of one field for the From or To cell given: a country code, a
    // network ("AS64500 Example Networks") or a scope word; empty when unknown.
    std::string textOf(AddressField field, std::string_view cell);
    const AddressNames &names() const { return names_; }

private:
    std::shared_ptr<const AddressDatabases> databases_;
    AddressNames names_;
    std::unordered_map<std::string, AddressFacts> known_;
};

// The databases that the viewer's filters and columns use: those that
// SetCurrentAddressDatabases set, else the ones found in the standard folders
// (opened on first use). Safe on any thread.
std::shared_ptr<const AddressDatabases> CurrentAddressDatabases();
void SetCurrentAddressDatabases(std::shared_ptr<const AddressDatabases> databases);

// The facts without a cache: the databases' answer and the scope.
AddressFacts LookUpFacts(const AddressDatabases *databases, std::string_view cell, AddressNames &names);
// The text of a field from the facts of its address.
std::string FieldText(AddressField field, const AddressFacts &facts, const AddressNames &names);

// The facts of every distinct From and To address of a table, found on all
// processors: a log of millions of lines holds far fewer addresses.
class TableAddressFacts {
public:
    // Nothing when `cancel` was set meanwhile. The table must not change while it runs.
    static std::shared_ptr<const TableAddressFacts> Build(const LogTable &table,
                                                          std::shared_ptr<const AddressDatabases> databases,
                                                          const std::atomic<bool> *cancel = nullptr);

    // The rows covered: the first rowCount() of the table when it was built.
    size_t rowCount() const;
    // The facts of a row's From (ColFrom) or To (ColTo) address; unknown for rows not covered.
    AddressFacts factsOf(RowId id, int column) const;
    std::string textOf(RowId id, AddressField field) const { return FieldText(field, factsOf(id, AddressColumnOf(field)), names_); }
    const AddressNames &names() const { return names_; }
    const std::shared_ptr<const AddressDatabases> &databases() const { return databases_; }

private:
    struct Column {
        std::shared_ptr<const ColumnDictionary> dictionary;
        std::vector<AddressFacts> facts; // per distinct cell
    };
    Column from_, to_;
    AddressNames names_;
    std::shared_ptr<const AddressDatabases> databases_;
};
