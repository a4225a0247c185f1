#pragma once

#include <QtGlobal>
#include <string>
#include <string_view>
#include <vector>

// Numbers distinct texts 0, 1, 2, ... in the order first seen. An open
// addressing table of small slots: a lookup of a text seen before costs one
// hash and usually one comparison, with no allocation, which matters at a
// million lines.
class StringIndex {
public:
    // The number of `text`, given a new one when it was not seen before.
    quint32 intern(std::string_view text);
    const std::string &text(quint32 index) const { return texts_[index]; }
    size_t size() const { return texts_.size(); }

private:
    static quint64 hashOf(std::string_view text);
    void grow();

    std::vector<std::string> texts_;
    // Per slot: the high half of its text's hash over the text number + 1 (0
    // for an empty slot), so that most other texts are passed over without
    // looking at them.
    std::vector<quint64> slots_;
};
