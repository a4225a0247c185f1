#pragma once

#include "logline.h"

#include <QString>
#include <string>
#include <string_view>

// Removes leading and trailing spaces, and only spaces: a tab stays.
QString TrimSpaces(const QString &text);

// The contains-test of the viewer: does `text` occur in `cell`, searched from
// the first character, ignoring case? An empty `text` occurs in every cell.
bool ContainsText(const QString &cell, const QString &text);

// The same test prepared once for scanning many cells: ASCII cells are searched
// on their bytes without decoding.
class TextMatcher {
public:
    explicit TextMatcher(const QString &text);
    bool matches(std::string_view cellBytes, LineEncoding encoding) const;

private:
    QString text_;
    std::string asciiLower_; // the text in lower case when it is pure ASCII
    bool asciiText_ = false;
};
