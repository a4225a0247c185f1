// The structure of the help text: its lines, its empty lines and its indentation.

#include "helptext.h"
#include "messages.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <set>

namespace {
// Line numbers from 1, as the help view shows them.
const std::set<int> EmptyLines = {2, 14, 16, 22, 27, 35, 38, 46, 51, 57, 60, 62, 64, 65};
const std::set<int> Headings = {15, 17, 23, 28, 36, 39, 47, 52, 58, 59, 61};
const std::set<int> Items = {18, 19, 20, 21, 24, 25, 26, 29, 30, 31, 32, 33, 34, 37,
                             40, 41, 42, 43, 44, 45, 48, 49, 50, 53, 54, 55, 56};

QString Line(const QStringList &lines, int number)
{
    return lines.at(number - 1);
}

TEST(HelpLines, TitleAndHintsAreThoseOfTheProgram)
{
    const QStringList lines = HelpLines();
    ASSERT_EQ(lines.size(), 65);
    EXPECT_EQ(Line(lines, 1), QLatin1Char(' ') + AppTitleWithVersion());
    EXPECT_EQ(Line(lines, 3), QStringLiteral(" Hints : "));
    EXPECT_EQ(Line(lines, 4),
              QStringLiteral("  1. In the Zoom panel, click on the port number to find the corresponding service"));
    EXPECT_EQ(Line(lines, 9), QStringLiteral("      simply click on the refresh menu or on the refresh button"));
    EXPECT_EQ(Line(lines, 13),
              QStringLiteral("  9. To convert an IP address into hostname in the Zoom view, check Host Name"));
    // Hints 1 to 9 in order, hint 5 on two lines.
    int hint = 0;
    for (int number = 4; number <= 13; ++number) {
        if (number == 9)
            continue;
        EXPECT_TRUE(Line(lines, number).startsWith(QStringLiteral("  %1. ").arg(++hint))) << number;
    }
}

TEST(HelpLines, KeepsTheStructureOfEmptyLinesHeadingsAndItems)
{
    const QStringList lines = HelpLines();
    ASSERT_EQ(lines.size(), 65);
    const QRegularExpression heading(QStringLiteral("^ \\S"));
    const QRegularExpression item(QStringLiteral("^  - \\S"));
    const QRegularExpression address(QStringLiteral("^ {11}\\S+$"));
    for (int number = 14; number <= 65; ++number) {
        const QString line = Line(lines, number);
        if (EmptyLines.count(number))
            EXPECT_TRUE(line.isEmpty()) << number;
        else if (Headings.count(number))
            EXPECT_TRUE(heading.match(line).hasMatch()) << number << ": " << line.toStdString();
        else if (Items.count(number))
            EXPECT_TRUE(item.match(line).hasMatch()) << number << ": " << line.toStdString();
        else
            EXPECT_TRUE(number == 63 && address.match(line).hasMatch()) << number << ": " << line.toStdString();
    }
    EXPECT_TRUE(Line(lines, 2).isEmpty());
}
} // namespace
