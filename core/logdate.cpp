/*
 * Converts log timestamps between text, calendar parts and a count of seconds. Parsing trims the
 * cell, checks the separators, then joins the date at midnight and adds the time of day;
 * formatting splits the seconds back into parts. Both directions rest on a pair of inverse
 * day-count functions that begin the year in March.
 */
#include "logdate.h"

#include <array>
#include <cstdio>

namespace {

constexpr std::array<std::string_view, 12> MonthAbbreviations = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
qint64 DaysFromCivil(qint64 y, int m, int d)
{
    // January and February count as months 10 and 11 of the previous year, so a leap day falls at
    // the year's end. For 1970-01-01, y is 1969, doy 306 and doe 135080; with era 4 the sum is
    // 719468, so the result is 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(qint64 z, int &year, int &month, int &day)
{
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. The last term matters only on the era's
    // final day: doe 146096 gives 145999 / 365 = 399, where 146000 would give 400.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2));
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int year, int month)
{
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[size_t(month - 1)];
}

// Reads `count` digits at `at`; -1 when any is not a digit.
int Digits(std::string_view text, size_t at, size_t count)
{
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

int MonthNamed(std::string_view name)
{
    for (size_t m = 0; m < MonthAbbreviations.size(); ++m) {
        bool same = true;
        // Setting bit 0x20 folds ASCII case. The name must hold at least three characters.
        for (size_t i = 0; i < 3; ++i)
            same = same && (name[i] | 0x20) == (MonthAbbreviations[m][i] | 0x20);
        if (same)
            return int(m) + 1;
    }
    return 0;
}

} // namespace

std::string_view LogMonthAbbreviation(int month)
{
    return MonthAbbreviations[size_t(month - 1)];
}

std::optional<LogSeconds> ParseLogDate(std::string_view cell)
{
    while (!cell.empty() && cell.front() == ' ')
        cell.remove_prefix(1);
    while (!cell.empty() && cell.back() == ' ')
        cell.remove_suffix(1);
    // dd/Mon/yyyy hh:mm:ss
    if (cell.size() != 20 || cell[2] != '/' || cell[6] != '/' || cell[11] != ' ' || cell[14] != ':'
        || cell[17] != ':')
        return std::nullopt;
    const std::optional<int> time = ParseLogTimeOfDay(cell.substr(12));
    const LogDateParts parts{Digits(cell, 7, 4), MonthNamed(cell.substr(3, 3)), Digits(cell, 0, 2), 0, 0, 0};
    // The month test must precede DaysInMonth, which would index outside its table for month 0; a
    // -1 from Digits fails the year or day test.
    if (!time || parts.year < 0 || parts.month == 0 || parts.day < 1
        || parts.day > DaysInMonth(parts.year, parts.month))
        return std::nullopt;
    return JoinLogDate(parts) + *time;
}

std::optional<int> ParseLogTimeOfDay(std::string_view time)
{
    // The length comes first because neither these index reads nor Digits check bounds.
    if (time.size() != 8 || time[2] != ':' || time[5] != ':')
        return std::nullopt;
    const int hour = Digits(time, 0, 2);
    const int minute = Digits(time, 3, 2);
    const int second = Digits(time, 6, 2);
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    return hour * 3600 + minute * 60 + second;
}

LogSeconds JoinLogDate(const LogDateParts &p)
{
    return DaysFromCivil(p.year, p.month, p.day) * 86400 + p.hour * 3600 + p.minute * 60 + p.second;
}

LogDateParts SplitLogSeconds(LogSeconds seconds)
{
    qint64 days = seconds / 86400;
    qint64 rest = seconds % 86400;
    // Division truncates toward zero, so times before 1970 borrow a day: -1 becomes day -1 with
    // rest 86399, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    LogDateParts parts{};
    CivilFromDays(days, parts.year, parts.month, parts.day);
    parts.hour = int(rest / 3600);
    parts.minute = int(rest / 60 % 60);
    parts.second = int(rest % 60);
    return parts;
}

std::string FormatLogSecondsIso(LogSeconds seconds)
{
    const LogDateParts p = SplitLogSeconds(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return text;
}
