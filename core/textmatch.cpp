/*
 * Trims spaces and tests whether a cell contains a text regardless of case. A matcher lowers an
 * ASCII text once and scans ASCII cells byte by byte; if the text or the cell is not ASCII, it
 * decodes the cell and leaves the comparison to Qt.
 */
#include "textmatch.h"

#include <algorithm>

QString TrimSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == QLatin1Char(' '))
        ++begin;
    while (end > begin && text[end - 1] == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

bool ContainsText(const QString &cell, const QString &text)
{
    return cell.contains(text, Qt::CaseInsensitive);
}

namespace {
bool isAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}
} // namespace

TextMatcher::TextMatcher(const QString &text) : text_(text), asciiText_(isAscii(text))
{
    if (asciiText_) {
        asciiLower_ = text.toLatin1().toLower().toStdString();
    }
}

bool TextMatcher::matches(std::string_view cell, LineEncoding encoding) const
{
    // Case folding beyond ASCII (a Kelvin sign matches "k") needs the decoded text.
    if (!asciiText_ || encoding != LineEncoding::Ascii)
        return ContainsText(DecodeText(cell, encoding), text_);
    if (asciiLower_.empty())
        return true;
    const char first = asciiLower_[0];
    // A first character that is no letter gives the same byte twice, so the scan below needs no
    // special case.
    const char firstUpper = (first >= 'a' && first <= 'z') ? char(first - ('a' - 'A')) : first;
    const size_t n = asciiLower_.size();
    // Written as i + n because size() - n would wrap round for a cell shorter than the text.
    for (size_t i = 0; i + n <= cell.size(); ++i) {
        if (cell[i] != first && cell[i] != firstUpper)
            continue;
        size_t k = 1;
        while (k < n && lowerAscii(cell[i + k]) == asciiLower_[k])
            ++k;
        if (k == n)
            return true;
    }
    return false;
}
