/*
 * Turns a filter the user typed into a prepared test and runs such tests over the rows of a log
 * table. RowFilter::Make checks the column, trims the value and has a test object built for the
 * operation; whatever does not read comes back as a sentence, so a RowFilter that exists can run.
 * PassingRows wraps each filter of a stack in a RowTest, which may answer from a column
 * dictionary, and fills one flag per row in parallel slices. ApplyFilterStack and NarrowByFilter
 * then use those flags to change which rows the table shows.
 */
#include "filters.h"

#include "addressfacts.h"
#include "columndictionary.h"
#include "parallelfor.h"
#include "textmatch.h"

#include <QRegularExpression>
#include <arpa/inet.h>
#include <array>
#include <cstring>

namespace {

constexpr std::string_view Blanks = " \t";

std::string_view TrimBlanks(std::string_view text)
{
    const size_t begin = text.find_first_not_of(Blanks);
    if (begin == std::string_view::npos)
        return {};
    // A non-blank character exists here, so find_last_not_of cannot return npos.
    return text.substr(begin, text.find_last_not_of(Blanks) + 1 - begin);
}

// Strips spaces only, unlike TrimBlanks: for the equals test a tab at either end still belongs to
// the cell.
std::string_view TrimSpaceBytes(std::string_view text)
{
    const size_t begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(' ') + 1 - begin);
}

bool IsAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// A whole number of at most 9 digits, nothing else; nothing for any other text.
std::optional<int> ReadWholeNumber(std::string_view text)
{
    // Nine digits give at most 999999999, which fits an int, so the sum below cannot overflow.
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// An IPv4 or IPv6 address in its written form, as 4 or 16 bytes.
struct Address {
    int family = AF_UNSPEC;
    std::array<unsigned char, 16> bytes{};
    int bits() const { return family == AF_INET ? 32 : 128; }
};

std::optional<Address> ReadAddress(std::string_view text)
{
    char written[64];
    // inet_pton wants zero-terminated text, which a view does not promise, hence the copy. The
    // longest written IPv6 address has 45 characters, so longer text than the buffer holds is no
    // address.
    if (text.empty() || text.size() >= sizeof written)
        return std::nullopt;
    std::memcpy(written, text.data(), text.size());
    written[text.size()] = '\0';
    Address address;
    // An IPv4 address fills the first 4 bytes and the rest stay zero; the family tells how many
    // count.
    for (int family : {AF_INET, AF_INET6}) {
        if (inet_pton(family, written, address.bytes.data()) == 1) {
            address.family = family;
            return address;
        }
    }
    return std::nullopt;
}

// Do the first `prefix` bits of two addresses of one family agree?
bool SamePrefix(const Address &a, const Address &b, int prefix)
{
    // Whole bytes are compared first, then the bits left over. A prefix of 20 gives 2 whole bytes
    // and 4 more bits. A prefix of 0 compares nothing, so any two addresses agree.
    const int whole = prefix / 8;
    if (std::memcmp(a.bytes.data(), b.bytes.data(), size_t(whole)) != 0)
        return false;
    const int rest = prefix % 8;
    // Besides saving work, this keeps a prefix of 128 from reading a byte past the end of the
    // array.
    if (rest == 0)
        return true;
    // With 4 bits left, 0xFF << 4 is 0xFF0 and the cast keeps 0xF0, the upper four bits.
    const auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
    return (a.bytes[size_t(whole)] & mask) == (b.bytes[size_t(whole)] & mask);
}

QString ColumnName(int column)
{
    // Address facts have column numbers of their own, so they are sorted out before the table's
    // columns.
    if (const std::optional<AddressField> field = AddressFieldOfFilterColumn(column))
        return AddressFieldTitle(*field);
    switch (column) {
    case ColPortFrom:
        return QStringLiteral("From port");
    case ColPortTo:
        return QStringLiteral("To port");
    default:
        return ColumnHeader(column);
    }
}

QString FormatLogDate(LogSeconds seconds)
{
    const LogDateParts p = SplitLogSeconds(seconds);
    // The abbreviation reaches %s as a bare pointer and so has to be zero-terminated.
    return QString::asprintf("%02d/%s/%04d %02d:%02d:%02d", p.day, LogMonthAbbreviation(p.month).data(), p.year,
                             p.hour, p.minute, p.second);
}

} // namespace

// What an operation does to one cell. PassingRows calls one test object from several threads at
// once, so passes() must not change anything they share.
class RowFilter::Test {
public:
    virtual ~Test() = default;
    virtual bool passes(std::string_view cell, LineEncoding encoding) const = 0;
};

namespace {

class ContainsTest : public RowFilter::Test {
public:
    ContainsTest(const QString &text, bool wanted) : matcher_(text), wanted_(wanted) {}
    bool passes(std::string_view cell, LineEncoding encoding) const override
    {
        // One class serves both the plain and the negated operation: with wanted_ false, the cells
        // that do not match pass.
        return matcher_.matches(cell, encoding) == wanted_;
    }

private:
    TextMatcher matcher_;
    bool wanted_;
};

// The whole cell, without the spaces around it, against the text, ignoring case.
class EqualsTest : public RowFilter::Test {
public:
    EqualsTest(const QString &text, bool wanted) : text_(text), wanted_(wanted)
    {
        // Empty text counts as ASCII too, and then equals a cell that is empty or holds only
        // spaces.
        if (IsAscii(text))
            asciiLower_ = text.toLatin1().toLower().toStdString();
    }
    bool passes(std::string_view cell, LineEncoding encoding) const override
    {
        return equals(TrimSpaceBytes(cell), encoding) == wanted_;
    }

private:
    bool equals(std::string_view cell, LineEncoding encoding) const
    {
        // Only when both sides are ASCII is folding A to Z enough, and then the bytes are compared
        // without decoding the cell. The sizes must be compared first, because std::equal takes
        // its length from the cell and would read past a shorter text.
        if (asciiLower_ && encoding == LineEncoding::Ascii) {
            return cell.size() == asciiLower_->size()
                   && std::equal(cell.begin(), cell.end(), asciiLower_->begin(), [](char c, char lower) {
                          return ((c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c) == lower;
                      });
        }
        return DecodeText(cell, encoding).compare(text_, Qt::CaseInsensitive) == 0;
    }

    QString text_;
    std::optional<std::string> asciiLower_; // the text in lower case when it is pure ASCII
    bool wanted_;
};

class MatchesTest : public RowFilter::Test {
public:
    explicit MatchesTest(QRegularExpression expression) : expression_(std::move(expression)) {}
    bool passes(std::string_view cell, LineEncoding encoding) const override
    {
        // The match may lie anywhere in the cell, which is not trimmed here, so ^ and $ see the
        // spaces around it.
        return expression_.match(DecodeText(cell, encoding)).hasMatch();
    }

private:
    QRegularExpression expression_;
};

// An address of the range's family whose first `prefix` bits are the range's.
class AddressRangeTest : public RowFilter::Test {
public:
    AddressRangeTest(const Address &network, int prefix) : network_(network), prefix_(prefix) {}
    bool passes(std::string_view cell, LineEncoding) const override
    {
        const std::optional<Address> address = ReadAddress(TrimBlanks(cell));
        // The family is checked first because SamePrefix looks only at bytes: without it, a prefix
        // of 0 would let through addresses of both families.
        return address && address->family == network_.family && SamePrefix(*address, network_, prefix_);
    }

private:
    Address network_;
    int prefix_;
};

// A cell holding a whole number within the range; an empty cell holds none.
class NumberRangeTest : public RowFilter::Test {
public:
    NumberRangeTest(int low, int high) : low_(low), high_(high) {}
    bool passes(std::string_view cell, LineEncoding) const override
    {
        const std::optional<int> number = ReadWholeNumber(TrimBlanks(cell));
        return number && *number >= low_ && *number <= high_;
    }

private:
    int low_, high_;
};

class DateRangeTest : public RowFilter::Test {
public:
    DateRangeTest(LogSeconds first, LogSeconds last) : first_(first), last_(last) {}
    bool passes(std::string_view cell, LineEncoding) const override
    {
        const std::optional<LogSeconds> seconds = ParseLogDate(cell);
        // A cell that does not read as a date fails, whatever the range.
        return seconds && *seconds >= first_ && *seconds <= last_;
    }

private:
    LogSeconds first_, last_;
};

// A test of a fact of the cell's address (its country, network or scope)
// instead of the cell itself.
class AddressFactTest : public RowFilter::Test {
public:
    // The databases are taken once, when the filter is made, so every row is judged by the same
    // set, and the shared pointer keeps that set alive as long as the filter.
    AddressFactTest(AddressField field, std::shared_ptr<const RowFilter::Test> test)
        : field_(field), test_(std::move(test)), databases_(CurrentAddressDatabases())
    {
    }
    bool passes(std::string_view cell, LineEncoding) const override
    {
        AddressNames names;
        const std::string text = FieldText(field_, LookUpFacts(databases_.get(), cell, names), names);
        // The inner test gets the fact's text, not the cell, so the encoding is worked out from
        // that text and the cell's own is ignored.
        return test_->passes(text, DetectEncoding(text));
    }

private:
    AddressField field_;
    std::shared_ptr<const RowFilter::Test> test_;
    std::shared_ptr<const AddressDatabases> databases_;
};

using TestOrError = std::variant<std::shared_ptr<const RowFilter::Test>, QString>;

TestOrError MakeRegularExpressionTest(const QString &pattern)
{
    QRegularExpression expression(pattern, QRegularExpression::CaseInsensitiveOption);
    if (!expression.isValid()) {
        // The error offset counts from 0; the user is shown a position counted from 1, so offset 4
        // reads as character 5.
        return QStringLiteral("The regular expression \"%1\" is not valid: %2 (at character %3).")
            .arg(pattern, expression.errorString())
            .arg(expression.patternErrorOffset() + 1);
    }
    // Does the costly preparation once here rather than while the rows are being tested.
    expression.optimize();
    return std::make_shared<MatchesTest>(std::move(expression));
}

TestOrError MakeAddressRangeTest(const QString &value)
{
    const QString error =
        QStringLiteral("\"%1\" is not an address range such as 192.0.2.0/24 or 2001:db8::/32.").arg(value);
    const std::string text = value.toStdString();
    const size_t slash = text.find('/');
    const std::optional<Address> network = ReadAddress(TrimBlanks(std::string_view(text).substr(0, slash)));
    if (!network)
        return error;
    int prefix = network->bits(); // a single address
    if (slash != std::string::npos) {
        const std::optional<int> written = ReadWholeNumber(TrimBlanks(std::string_view(text).substr(slash + 1)));
        if (!written || *written > network->bits())
            return error;
        prefix = *written;
    }
    return std::make_shared<AddressRangeTest>(*network, prefix);
}

TestOrError MakePortRangeTest(const QString &value)
{
    const QString error = QStringLiteral("\"%1\" is not a port range such as 1024-65535.").arg(value);
    const std::string text = value.toStdString();
    const size_t dash = text.find('-');
    // "1024-65535" is cut at index 4 into 1024 and 65535; "443" has no dash and becomes the range
    // 443 to 443. In "1-2-3" the second half is "2-3", which is no number, so it is refused.
    const std::optional<int> low = ReadWholeNumber(TrimBlanks(std::string_view(text).substr(0, dash)));
    const std::optional<int> high =
        dash == std::string::npos ? low : ReadWholeNumber(TrimBlanks(std::string_view(text).substr(dash + 1)));
    // Since low may not exceed high, the limit on high bounds both ends.
    if (!low || !high || *low > *high || *high > 65535)
        return error;
    return std::make_shared<NumberRangeTest>(*low, *high);
}

TestOrError MakeDateRangeTest(const QString &value)
{
    const QString error =
        QStringLiteral("\"%1\" is not a date range such as 01/Dec/2026 00:00:00 - 01/Dec/2026 23:59:59.").arg(value);
    const std::string text = value.toStdString();
    // Cutting at the first dash works because a log date is written with slashes and colons. A
    // date alone gives a range of a single second. The halves keep the spaces next to the dash,
    // which ParseLogDate has to accept.
    const size_t dash = text.find('-');
    const std::optional<LogSeconds> first = ParseLogDate(std::string_view(text).substr(0, dash));
    const std::optional<LogSeconds> last =
        dash == std::string::npos ? first : ParseLogDate(std::string_view(text).substr(dash + 1));
    if (!first || !last || *first > *last)
        return error;
    return std::make_shared<DateRangeTest>(*first, *last);
}

// The columns an operation applies to; empty for every column.
std::vector<int> ColumnsOf(FilterOperation operation)
{
    switch (operation) {
    case FilterOperation::AddressRange:
        return {ColFrom, ColTo};
    case FilterOperation::PortRange:
        return {ColPortFrom, ColPortTo};
    case FilterOperation::DateRange:
        return {ColDate};
    default:
        return {};
    }
}

// "Date column", "From and To columns".
QString ColumnsText(const std::vector<int> &columns)
{
    // Meant for the lists of ColumnsOf, which hold one or two columns when not empty. With three,
    // the middle one would be left out of the sentence.
    if (columns.size() == 1)
        return ColumnName(columns.front()) + QStringLiteral(" column");
    return ColumnName(columns.front()) + QStringLiteral(" and ") + ColumnName(columns.back())
           + QStringLiteral(" columns");
}

// Expects a value already trimmed by Make. The result is either a test or the sentence for the
// user, never a null test.
TestOrError MakeTest(FilterOperation operation, const QString &value)
{
    switch (operation) {
    case FilterOperation::Contains:
    case FilterOperation::NotContains:
        return std::make_shared<ContainsTest>(value, operation == FilterOperation::Contains);
    case FilterOperation::Equals:
    case FilterOperation::NotEquals:
        return std::make_shared<EqualsTest>(value, operation == FilterOperation::Equals);
    case FilterOperation::Matches:
        return MakeRegularExpressionTest(value);
    case FilterOperation::AddressRange:
        return MakeAddressRangeTest(value);
    case FilterOperation::PortRange:
        return MakePortRangeTest(value);
    case FilterOperation::DateRange:
        return MakeDateRangeTest(value);
    }
    // Reached only by a number outside the enumeration, cast from elsewhere.
    return QStringLiteral("Unknown filter operation.");
}

} // namespace

QString FilterOperationName(FilterOperation operation)
{
    switch (operation) {
    case FilterOperation::Contains:
        return QStringLiteral("contains");
    case FilterOperation::NotContains:
        return QStringLiteral("does not contain");
    case FilterOperation::Equals:
        return QStringLiteral("equals");
    case FilterOperation::NotEquals:
        return QStringLiteral("does not equal");
    case FilterOperation::Matches:
        return QStringLiteral("matches");
    case FilterOperation::AddressRange:
        return QStringLiteral("in address range");
    case FilterOperation::PortRange:
        return QStringLiteral("in port range");
    case FilterOperation::DateRange:
        return QStringLiteral("in date range");
    }
    return {};
}

// Writes the form that MakeDateRangeTest cuts apart again, so the separator and the date format
// must stay in step with it.
QString DateRangeValue(LogSeconds first, LogSeconds last)
{
    return FormatLogDate(first) + QStringLiteral(" - ") + FormatLogDate(last);
}

// The column is passed apart from the spec because the two differ for an address fact: the spec
// keeps the fact's number, while column_ is the address cell to read.
RowFilter::RowFilter(const FilterSpec &spec, int column, std::shared_ptr<const Test> test)
    : spec_(spec), column_(column), test_(std::move(test))
{
}

std::variant<RowFilter, QString> RowFilter::Make(const FilterSpec &spec)
{
    // Looked up before the range check, since the number of an address fact may lie at or above
    // ColumnCount.
    const std::optional<AddressField> addressField = AddressFieldOfFilterColumn(spec.column);
    if (spec.column >= ColumnCount && !addressField)
        return QStringLiteral("There is no column %1.").arg(spec.column);
    // A negative column becomes 0, so -1 and 0 give equal specs later on.
    const int column = addressField ? spec.column : std::max(spec.column, 0);
    const std::vector<int> columns = ColumnsOf(spec.operation);
    // An empty list means no restriction. A range on any other column is refused here, before its
    // value is even read.
    if (!columns.empty() && std::find(columns.begin(), columns.end(), column) == columns.end()) {
        return QStringLiteral("\"%1\" applies to the %2 only.")
            .arg(FilterOperationName(spec.operation), ColumnsText(columns));
    }
    // The filter keeps the corrected column and the trimmed value, so spec() and describe() tell
    // what is really tested.
    FilterSpec trimmed = spec;
    trimmed.column = column;
    trimmed.value = TrimSpaces(spec.value);
    TestOrError test = MakeTest(spec.operation, trimmed.value);
    if (const QString *error = std::get_if<QString>(&test))
        return *error;
    auto made = std::get<std::shared_ptr<const Test>>(std::move(test));
    // The spec still carries the fact's column. RowTest recognises a costly fact by it, and
    // describe() names the fact rather than the address column.
    if (addressField)
        return RowFilter(trimmed, AddressColumnOf(*addressField), std::make_shared<AddressFactTest>(*addressField, made));
    return RowFilter(trimmed, column, std::move(made));
}

QString RowFilter::describe() const
{
    // Relies on the order of FilterOperation: the text operations come first and end with Matches.
    // Only their values are quoted; a text operation added after Matches would lose its quotes.
    const bool text = spec_.operation <= FilterOperation::Matches;
    const QString value = text ? QLatin1Char('"') + spec_.value + QLatin1Char('"') : spec_.value;
    return ColumnName(spec_.column) + QLatin1Char(' ') + FilterOperationName(spec_.operation) + QLatin1Char(' ') + value;
}

bool RowFilter::passesCell(std::string_view cell, LineEncoding encoding) const
{
    return test_->passes(cell, encoding);
}

bool RowFilter::passes(const LogTable &table, RowId id) const
{
    return passesCell(table.cellBytes(id, column_), table.encoding(id));
}

bool FilterStack::passes(const LogTable &table, RowId id) const
{
    if (filters_.empty())
        return true;
    // A single filter needs only its own cell, so the line is not cut into all of its cells.
    if (filters_.size() == 1)
        return filters_.front().passes(table, id);
    // Several filters read the row's cells from one cut of its line.
    const auto cells = table.cellsBytes(id);
    const LineEncoding encoding = table.encoding(id);
    return std::all_of(filters_.begin(), filters_.end(), [&](const RowFilter &filter) {
        return filter.passesCell(cells[size_t(filter.column())], encoding);
    });
}

namespace {

// A filter's test on every row. With the column's dictionary, each distinct
// cell is tested once and the rows are looked up; without, each row's cell is
// tested. A dictionary is built for a regular expression or an address fact, whose test costs
// more than building it; the other tests use one only when it is kept.
class RowTest {
public:
    // Keeps references to the table and the filter, so both must outlive this object. The
    // dictionary's cells are all tested here, before any row is asked about: for a million rows
    // with 200 distinct cells, a regular expression runs 200 times.
    RowTest(const LogTable &table, const RowFilter &filter, const std::atomic<bool> *cancel)
        : table_(table), filter_(filter)
    {
        // An address fact costs a database lookup: worth a dictionary too.
        const bool costly = filter.spec().operation == FilterOperation::Matches
                            || AddressFieldOfFilterColumn(filter.spec().column).has_value();
        dictionary_ = costly ? table.dictionary(filter.column(), cancel) : table.keptDictionary(filter.column());
        if (dictionary_) {
            passes_ = TestValues(*dictionary_, [&](std::string_view cell, LineEncoding encoding) {
                return filter.passesCell(cell, encoding);
            });
        }
    }
    bool operator()(RowId id) const
    {
        // passes_ is indexed by the dictionary's cell number, not by row. Without a dictionary it
        // is empty and must not be read.
        return dictionary_ ? passes_[dictionary_->idOf(id)] != 0 : filter_.passes(table_, id);
    }

private:
    const LogTable &table_;
    const RowFilter &filter_;
    std::shared_ptr<const ColumnDictionary> dictionary_;
    std::vector<char> passes_;
};

} // namespace

void ApplyFilterStack(LogTable &table, const FilterStack &stack)
{
    if (stack.isEmpty()) {
        table.showAll();
        return;
    }
    // Without a cancel flag PassingRows always returns a value, so it can be dereferenced
    // unchecked. The flags are complete before the table starts to change.
    const std::vector<char> passes = *PassingRows(table, stack);
    table.showOnly([&](RowId id) { return passes[id] != 0; });
}

std::optional<std::vector<char>> PassingRows(const LogTable &table, const FilterStack &stack,
                                             const std::atomic<bool> *cancel)
{
    // Built on the calling thread before the slices start; the workers then only read them.
    std::vector<RowTest> tests;
    for (qsizetype i = 0; i < stack.size(); ++i)
        tests.emplace_back(table, stack.at(i), cancel);
    // One char for each row, not vector<bool>: that packs several rows into one byte, and threads
    // writing neighbouring rows would disturb each other.
    std::vector<char> passes(size_t(table.totalRowCount()));
    ParallelSlices(passes.size(), WorkerCount(), [&](int, size_t begin, size_t end) {
        for (size_t id = begin; id < end; ++id) {
            // Looks at the flag once in 65536 rows to keep the loop cheap. It goes by row number,
            // so a slice that begins at 100000 first looks at 131072. Relaxed order is enough, as
            // no other data is passed along with the flag.
            if (id % (1 << 16) == 0 && cancel && cancel->load(std::memory_order_relaxed))
                return;
            // Stops at the first test a row fails, so a selective filter early in the stack saves
            // work. With no tests at all, every row passes.
            passes[id] = std::all_of(tests.begin(), tests.end(), [id](const RowTest &test) { return test(RowId(id)); });
        }
    });
    // A worker that stopped early leaves zeros for rows it never tested, so the flags are thrown
    // away whole.
    if (cancel && *cancel)
        return std::nullopt;
    return passes;
}

// Only ever hides rows, so it gives the right list only when the shown rows already pass the other
// filters. After a filter is removed, rows must reappear, which takes ApplyFilterStack.
void NarrowByFilter(LogTable &table, const RowFilter &filter)
{
    FilterStack added;
    added.push(filter);
    const std::vector<char> passes = *PassingRows(table, added);
    table.hideFailing([&](RowId id) { return passes[id] != 0; });
}
