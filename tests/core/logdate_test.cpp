/*
 * Checks that date cells become seconds and come back as ISO text or as date parts, and that cells
 * with an impossible or misshapen date give no value.
 */
#include "logdate.h"

#include <gtest/gtest.h>

namespace {

struct DateCase {
    const char *name;
    const char *cell;
    const char *iso; // nullptr: does not parse
};

// Spaces around the cell and the case of the month do not matter, but the day needs two digits.
// 2100 is divisible by 100 and not by 400, so its February has 28 days.
const DateCase DateCases[] = {
    {"plain", "14/Dec/2026 08:01:02", "2026-12-14T08:01:02"},
    {"spaces around and lower-case month", "  01/jan/2027 00:00:00 ", "2027-01-01T00:00:00"},
    {"leap day", "29/Feb/2024 23:59:59", "2024-02-29T23:59:59"},
    {"no leap day in 2100", "29/Feb/2100 00:00:00", nullptr},
    {"day 31 in a 30-day month", "31/Apr/2026 00:00:00", nullptr},
    {"unknown month", "01/Foo/2026 00:00:00", nullptr},
    {"hour 24", "01/Jan/2026 24:00:00", nullptr},
    {"digit missing", "1/Jan/2026 00:00:00", nullptr},
    {"separator wrong", "01-Jan-2026 00:00:00", nullptr},
    {"empty", "", nullptr},
};

TEST(LogDate, ParsesTheDateCellAndFormatsIso)
{
    for (const DateCase &c : DateCases) {
        SCOPED_TRACE(c.name);
        const std::optional<LogSeconds> seconds = ParseLogDate(c.cell);
        // A mismatch ends the whole test, so the cases after it do not run.
        ASSERT_EQ(seconds.has_value(), c.iso != nullptr);
        if (seconds) {
            EXPECT_EQ(FormatLogSecondsIso(*seconds), c.iso);
        }
    }
}

TEST(LogDate, OrderAndDifferencesAcrossAYearBoundary)
{
    const LogSeconds lastOf2026 = *ParseLogDate("31/Dec/2026 23:59:59");
    const LogSeconds firstOf2027 = *ParseLogDate("01/Jan/2027 00:00:00");
    // The values count seconds from the start of 1970, so neighbouring seconds differ by 1 even
    // across a year's end.
    EXPECT_EQ(firstOf2027 - lastOf2026, 1);
    EXPECT_EQ(*ParseLogDate("01/Jan/1970 00:00:00"), 0);
    const LogDateParts parts = SplitLogSeconds(firstOf2027);
    EXPECT_EQ(JoinLogDate(parts), firstOf2027);
    EXPECT_EQ(parts.year, 2027);
    EXPECT_EQ(parts.month, 1);
}

} // namespace
