#pragma once

#include <QtGlobal>
#include <optional>
#include <string>
#include <string_view>

// Times of log entries as written, without a time zone: seconds from
// 1970-01-01 00:00:00 of the same calendar (no offset, no daylight saving), so
// that differences and buckets are plain arithmetic.
using LogSeconds = qint64;

// Reads a Date cell, "dd/Mon/yyyy hh:mm:ss" with English month abbreviations
// ("Jan" to "Dec", any letter case). Spaces around the text are ignored; any
// other deviation, or a day, hour, minute or second out of range, gives nothing.
std::optional<LogSeconds> ParseLogDate(std::string_view cell);
// The "hh:mm:ss" part of a Date cell, as ParseLogDate reads it: seconds since midnight.
std::optional<int> ParseLogTimeOfDay(std::string_view time);

// "Jan" to "Dec" for a month from 1 to 12, as dates in the logs write them.
std::string_view LogMonthAbbreviation(int month);

// The calendar parts of a time.
struct LogDateParts {
    int year, month, day, hour, minute, second; // month 1 to 12
};
LogDateParts SplitLogSeconds(LogSeconds seconds);
LogSeconds JoinLogDate(const LogDateParts &parts);

// "YYYY-MM-DDTHH:MM:SS".
std::string FormatLogSecondsIso(LogSeconds seconds);
