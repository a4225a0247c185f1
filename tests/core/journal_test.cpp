// The journal's pieces that need no journal: what the user is told when the
// local one cannot be read, the times of --since and --until, the line an
// entry becomes, and the ECS time of a row.

#include "ecsexport.h"
#include "journal.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

// Central European time for the cases that read local times.
class InZone : public testing::Test {
protected:
    void SetUp() override
    {
        const char *old = std::getenv("TZ");
        oldZone_ = old ? std::optional<std::string>(old) : std::nullopt;
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override
    {
        if (oldZone_)
            setenv("TZ", oldZone_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> oldZone_;
};

struct AccessCase {
    const char *name;
    JournalAccess access;
    const char *says; // a part of the message; empty: no problem
};

class JournalAccessMessage : public testing::TestWithParam<AccessCase> {};

// CI runs as root and reads every journal: the decision is tested on what a
// look at the files may find.
TEST_P(JournalAccessMessage, SaysWhyAndWhatToDo)
{
    const QString message = LocalJournalProblem(GetParam().access);
    const QString says = QString::fromUtf8(GetParam().says);
    if (says.isEmpty())
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    else
        EXPECT_TRUE(message.contains(says)) << message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalAccessMessage,
    testing::Values(
        AccessCase{"readable", {0, 2, 1}, ""},
        AccessCase{"files_not_readable", {0, 3, 0}, "not in the systemd-journal or adm group"},
        AccessCase{"open_refused", {EACCES, 1, 0}, "usermod -aG systemd-journal"},
        AccessCase{"no_journal", {0, 0, 0}, "no system journal on this machine"},
        AccessCase{"other_error", {ENOMEM, 1, 1}, "cannot open the system journal"}),
    [](const testing::TestParamInfo<AccessCase> &info) { return std::string(info.param.name); });

TEST_F(InZone, SinceAndUntilAreLocalTimes)
{
    const auto usec = [](int day, int hour, int minute, int second) {
        return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second), Qt::UTC).toMSecsSinceEpoch() * 1000;
    };
    EXPECT_EQ(JournalTimeArgument(QStringLiteral("2026-12-14"), false), usec(13, 23, 0, 0));
    EXPECT_EQ(JournalTimeArgument(QStringLiteral("2026-12-14"), true), usec(14, 22, 59, 59) + 999999);
    EXPECT_EQ(JournalTimeArgument(QStringLiteral("2026-12-14T08:01"), false), usec(14, 7, 1, 0));
    EXPECT_EQ(JournalTimeArgument(QStringLiteral("2026-12-14 08:01:02"), true), usec(14, 7, 1, 2));
    EXPECT_EQ(JournalTimeArgument(QStringLiteral("2026-12-14T08:01:02Z"), false), usec(14, 8, 1, 2));
    for (const char *bad : {"", "yesterday", "14/12/2026", "2026-13-01", "2026-12-14T25:00"})
        EXPECT_FALSE(JournalTimeArgument(QString::fromUtf8(bad), false)) << bad;
}

// Local time with its offset, summer and winter, and a host that is one word.
TEST_F(InZone, EntryBecomesASystemLogLine)
{
    const qint64 winter = QDateTime(QDate(2026, 12, 14), QTime(7, 1, 2), Qt::UTC).toMSecsSinceEpoch() * 1000 + 42;
    EXPECT_EQ(KernelLinePrefix(winter, "fw-a"), "2026-12-14T08:01:02.000042+01:00 fw-a kernel: ");
    const qint64 summer = QDateTime(QDate(2026, 7, 1), QTime(22, 30, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
    EXPECT_EQ(KernelLinePrefix(summer, "two words"), "2026-07-02T00:30:00.000000+02:00 two_words kernel: ");
    EXPECT_EQ(KernelLinePrefix(summer, ""), "2026-07-02T00:30:00.000000+02:00 - kernel: ");
}

// A date without a zone is local time; a line's own offset wins.
TEST_F(InZone, EcsTimestampTakesTheRightOffset)
{
    EXPECT_EQ(EcsTimestamp("14/Dec/2026 08:01:02", "2,[14/Dec/2026 08:01:02] ..."), "2026-12-14T08:01:02+01:00");
    EXPECT_EQ(EcsTimestamp("01/Jul/2026 08:01:02", "Jul  1 08:01:02 gw kernel: ..."), "2026-07-01T08:01:02+02:00");
    EXPECT_EQ(EcsTimestamp("14/Dec/2026 09:15:00", "2026-12-14T09:15:00.104233-05:00 gw kernel: x"),
              "2026-12-14T09:15:00-05:00");
    EXPECT_EQ(EcsTimestamp("14/Dec/2026 09:15:00", "2026-12-14T09:15:00Z gw kernel: x"), "2026-12-14T09:15:00Z");
    EXPECT_EQ(EcsTimestamp("", "[ 3086.658443] DROP IN=eth0"), "");
}

} // namespace
