#pragma once

#include <string>

// In a check: returns the description of a broken property.
#define EXPECT(condition, what)                                                                    \
    do {                                                                                           \
        if (!(condition))                                                                          \
            return std::string(what);                                                              \
    } while (false)
