// The help text: the program's title, the nine hints in order, and its
// sections, each a heading over its items, apart by empty lines.

#include "helptext.h"
#include "messages.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

// A section: its heading and the lines under it up to the next empty line;
// empty when there is no such heading.
QStringList Section(const QStringList &lines, const QString &heading)
{
    const qsizetype start = lines.indexOf(heading);
    if (start < 0)
        return {};
    qsizetype end = start + 1;
    while (end < lines.size() && !lines[end].isEmpty())
        ++end;
    return lines.mid(start, end - start);
}

bool Matches(const char *pattern, const QString &line)
{
    return QRegularExpression(QString::fromLatin1(pattern)).match(line).hasMatch();
}

TEST(HelpLines, BeginWithTheTitleThenTheNineHintsInOrder)
{
    const QStringList lines = HelpLines();
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[0], QLatin1Char(' ') + AppTitleWithVersion());
    EXPECT_TRUE(lines[1].isEmpty());

    const QStringList hints = Section(lines, QStringLiteral(" Hints : "));
    ASSERT_EQ(lines.indexOf(QStringLiteral(" Hints : ")), 2);
    const QRegularExpression numbered(QStringLiteral("^  (\\d)\\. \\S"));
    int hint = 0;
    for (const QString &line : hints.mid(1)) {
        const QRegularExpressionMatch match = numbered.match(line);
        if (match.hasMatch())
            EXPECT_EQ(match.captured(1).toInt(), ++hint) << line.toStdString();
        else // a hint's second line, under its text
            EXPECT_TRUE(hint > 0 && Matches("^ {6}\\S", line)) << line.toStdString();
    }
    EXPECT_EQ(hint, 9);
    EXPECT_TRUE(hints.contains(
        QStringLiteral("  1. In the Zoom panel, click on the port number to find the corresponding service")));
    EXPECT_TRUE(hints.contains(
        QStringLiteral("  9. To convert an IP address into hostname in the Zoom view, check Host Name")));
    const qsizetype refresh = hints.indexOf(QStringLiteral("      simply click on the refresh menu or on the refresh button"));
    ASSERT_GT(refresh, 1);
    EXPECT_TRUE(hints[refresh - 1].startsWith(QStringLiteral("  5. To refresh the log"))) << hints[refresh - 1].toStdString();
}

TEST(HelpLines, ListTheReleasesNewestFirstThenThePlansDefectsAndThanks)
{
    const QStringList lines = HelpLines();
    const QString history = QStringLiteral(" Release history :");
    ASSERT_EQ(Section(lines, history), QStringList{history}); // an empty line under it, then the releases
    const QStringList headings = {
        history,
        QStringLiteral(" Version %1 (November 2026)").arg(QLatin1String(AppVersion)),
        QStringLiteral(" Version 0.3 (August 2026)"),
        QStringLiteral(" Version 0.2 (May 2026)"),
        QStringLiteral(" Version 0.1 (February 2026)"),
        QStringLiteral(" Planned work :"),
        QStringLiteral(" Known defects :"),
        QStringLiteral(" Acknowledgements :"),
    };
    qsizetype previous = -1;
    for (const QString &heading : headings) {
        const qsizetype at = lines.indexOf(heading);
        EXPECT_GT(at, previous) << heading.toStdString();
        previous = at;
        if (heading == history)
            continue;
        const QStringList section = Section(lines, heading);
        EXPECT_GE(section.size(), 2) << heading.toStdString() << " has no items";
        for (const QString &item : section.mid(1))
            EXPECT_TRUE(Matches("^  - \\S", item)) << heading.toStdString() << ": " << item.toStdString();
        EXPECT_TRUE(lines[lines.indexOf(heading) - 1].isEmpty()) << heading.toStdString();
    }
    // The newest release names what it brought, with its keys; what it brought is no longer planned.
    const QStringList newest = Section(lines, headings[1]);
    EXPECT_TRUE(newest.contains(
        QStringLiteral("  - Follow mode (Ctrl+Shift+F): new lines join the list as the firewall writes them")));
    for (const QString &plan : Section(lines, QStringLiteral(" Planned work :")))
        EXPECT_FALSE(plan.contains(QStringLiteral("Follow"), Qt::CaseInsensitive)) << plan.toStdString();
}

TEST(HelpLines, EndWithTheAuthorsAndTheWebPage)
{
    const QStringList lines = HelpLines();
    const QString written = QStringLiteral(" Written by the %1 developers.").arg(QLatin1String(AppTitle));
    const qsizetype authors = lines.indexOf(written);
    EXPECT_GT(authors, lines.indexOf(QStringLiteral(" Acknowledgements :")));
    EXPECT_EQ(lines.indexOf(QStringLiteral("           https://fwlogview.example.org/")),
              lines.indexOf(QStringLiteral(" News and new releases are on the program's web page :")) + 2);
    // Every line is empty, a heading, an item, a hint or the indented address.
    for (const QString &line : lines)
        EXPECT_TRUE(line.isEmpty() || Matches("^ \\S", line) || Matches("^  (- |\\d\\. )\\S", line)
                    || Matches("^ {6}\\S", line) || Matches("^ {11}https://\\S+$", line))
            << line.toStdString();
}

} // namespace
