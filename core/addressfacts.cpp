/*
 * Turns address cells of a log into country, network and scope, and those facts into text.
 * LookUpFacts does the work for one cell: it parses the address, asks the databases and notes the
 * names it meets in an AddressNames, so that the facts themselves hold just codes and numbers.
 * AddressLookup caches this cell by cell, while TableAddressFacts does it in parallel for the
 * distinct values of a table's two address columns. The databases in use by default are shared
 * through one pointer guarded by a mutex.
 */
#include "addressfacts.h"

#include "columndictionary.h"
#include "logtable.h"
#include "parallelfor.h"

#include <algorithm>
#include <mutex>

namespace {

// Guards the pointer Current, not the set it points to. Callers receive their own shared_ptr, so a
// set stays alive for them after it has been replaced.
std::mutex CurrentMutex;
std::shared_ptr<const AddressDatabases> Current;

} // namespace

std::shared_ptr<const AddressDatabases> CurrentAddressDatabases()
{
    const std::lock_guard lock(CurrentMutex);
    // The standard folders are searched on the first call, with the lock held, so that two threads
    // cannot both open them. Setting a null pointer makes the next call search again.
    if (!Current)
        Current = AddressDatabases::Open({});
    return Current;
}

void SetCurrentAddressDatabases(std::shared_ptr<const AddressDatabases> databases)
{
    const std::lock_guard lock(CurrentMutex);
    Current = std::move(databases);
}

QString AddressFieldTitle(AddressField field)
{
    // Indexed by the value of the field, so the order must follow the enum.
    static constexpr std::array<const char *, AddressFieldCount> Titles = {
        "From country", "To country", "From network", "To network", "From scope", "To scope",
    };
    return QString::fromLatin1(Titles[size_t(field)]);
}

std::optional<AddressField> AddressFieldNamed(std::string_view key)
{
    for (size_t i = 0; i < AddressFieldKeys.size(); ++i) {
        const std::string_view known = AddressFieldKeys[i];
        // Sizes are compared first because std::equal reads as many characters from key as known
        // has. Setting bit 0x20 ignores the case of ASCII letters: 'F' (0x46) becomes 'f' (0x66).
        if (known.size() == key.size()
            && std::equal(known.begin(), known.end(), key.begin(), [](char a, char b) { return (a | 0x20) == (b | 0x20); }))
            return AddressField(i);
    }
    return std::nullopt;
}

void AddressNames::note(const AddressAnswer &answer)
{
    // The first name noted for a code stays. A code without a name is not stored, so a later
    // answer can still supply one.
    if (!answer.countryCode.empty() && !answer.countryName.empty())
        countries_.try_emplace(answer.countryCode, answer.countryName);
    if (answer.asNumber != 0)
        organisations_.try_emplace(answer.asNumber, answer.asOrganisation);
}

void AddressNames::merge(const AddressNames &other)
{
    // insert skips keys already present, so on a clash the names held here win over those of
    // other.
    countries_.insert(other.countries_.begin(), other.countries_.end());
    organisations_.insert(other.organisations_.begin(), other.organisations_.end());
}

QString AddressNames::countryName(std::string_view code) const
{
    const auto found = countries_.find(std::string(code));
    // A code with no noted name is shown as itself.
    return QString::fromStdString(found != countries_.end() ? found->second : std::string(code));
}

std::string AddressNames::network(quint32 asNumber) const
{
    if (asNumber == 0)
        return {};
    // Gives "AS64500 Example Net", or just "AS64500" when no organisation is known.
    std::string text = "AS" + std::to_string(asNumber);
    if (const auto found = organisations_.find(asNumber); found != organisations_.end() && !found->second.empty())
        text += ' ' + found->second;
    return text;
}

AddressFacts LookUpFacts(const AddressDatabases *databases, std::string_view cell, AddressNames &names)
{
    AddressFacts facts;
    const std::optional<IpAddress> address = ReadIpAddress(cell);
    if (!address)
        return facts;
    // Scope comes from the address alone, so it is filled in even without databases.
    facts.scope = ScopeOf(*address);
    if (!databases)
        return facts;
    const AddressAnswer answer = databases->lookUp(*address);
    // Exactly two characters are copied into the fixed array; a code of another length leaves the
    // country at its default.
    if (answer.countryCode.size() == 2)
        std::copy_n(answer.countryCode.begin(), 2, facts.country.begin());
    facts.asNumber = answer.asNumber;
    names.note(answer);
    return facts;
}

std::string FieldText(AddressField field, const AddressFacts &facts, const AddressNames &names)
{
    // From and To fields give the same text for the same facts; the caller chooses the side by the
    // cell it looks up.
    switch (field) {
    case AddressField::FromCountry:
    case AddressField::ToCountry:
        return std::string(facts.countryCode());
    case AddressField::FromNetwork:
    case AddressField::ToNetwork:
        return names.network(facts.asNumber);
    case AddressField::FromScope:
    case AddressField::ToScope:
        return std::string(ScopeName(facts.scope));
    }
    return {};
}

AddressLookup::AddressLookup(std::shared_ptr<const AddressDatabases> databases) : databases_(std::move(databases)) {}

const AddressFacts &AddressLookup::factsOf(std::string_view cell)
{
    // Cells as cut differ by the spaces around them only; one entry for all.
    const size_t begin = cell.find_first_not_of(' ');
    cell = begin == std::string_view::npos ? std::string_view() : cell.substr(begin, cell.find_last_not_of(' ') + 1 - begin);
    auto found = known_.find(std::string(cell));
    // Cells that are no address are cached too. The call may change known_ and names_ without a
    // lock, so one object must not be used by several threads at once.
    if (found == known_.end())
        found = known_.emplace(std::string(cell), LookUpFacts(databases_.get(), cell, names_)).first;
    return found->second;
}

std::string AddressLookup::textOf(AddressField field, std::string_view cell)
{
    // factsOf runs before FieldText is entered, so the names it has just noted are already in
    // names_.
    return FieldText(field, factsOf(cell), names_);
}

std::shared_ptr<const TableAddressFacts> TableAddressFacts::Build(const LogTable &table,
                                                                  std::shared_ptr<const AddressDatabases> databases,
                                                                  const std::atomic<bool> *cancel)
{
    auto built = std::make_shared<TableAddressFacts>();
    built->databases_ = std::move(databases);
    for (Column *column : {&built->from_, &built->to_}) {
        // A dictionary of its own: the table's kept ones belong to the window's thread.
        column->dictionary = ColumnDictionary::Build(table, column == &built->from_ ? ColFrom : ColTo, cancel);
        if (!column->dictionary)
            return nullptr;
        const auto &values = column->dictionary->values();
        // Sized before the workers start: each then writes only its own indexes, and the vector
        // never moves under them.
        column->facts.resize(values.size());
        const int parts = WorkerCount();
        // One set of names per worker lets them note names without a lock; the sets are merged
        // once the slices are done.
        std::vector<AddressNames> names(static_cast<size_t>(parts));
        std::atomic<bool> stopped = false;
        ParallelSlices(values.size(), parts, [&](int part, size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                // The flag is read once in 1024 values to keep its cost low. A cancelled build
                // gives null, never half-filled facts.
                if (i % 1024 == 0 && cancel && cancel->load(std::memory_order_relaxed)) {
                    stopped = true;
                    return;
                }
                // Addresses are ASCII in every encoding.
                column->facts[i] = LookUpFacts(built->databases_.get(), values[i].bytes, names[size_t(part)]);
            }
        });
        if (stopped)
            return nullptr;
        for (const AddressNames &part : names)
            built->names_.merge(part);
    }
    return built;
}

size_t TableAddressFacts::rowCount() const
{
    // Testing one side is enough, as Build gives out an object only when both dictionaries exist.
    return from_.dictionary ? std::min(from_.dictionary->rowCount(), to_.dictionary->rowCount()) : 0;
}

AddressFacts TableAddressFacts::factsOf(RowId id, int column) const
{
    // Every column other than ColTo is answered from the From side.
    const Column &side = column == ColTo ? to_ : from_;
    if (!side.dictionary || id >= side.dictionary->rowCount())
        return {};
    // Two steps: the row gives the id of its distinct value, and that id is the index of the
    // facts.
    return side.facts[side.dictionary->idOf(id)];
}
