/*
 * Runs CheckLoadOtherFormats on one fuzzer input; a broken property is printed and aborts, which
 * the fuzzer records as a crash.
 */
#include "fuzzchecks.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string problem = CheckLoadOtherFormats(data, size);
    if (!problem.empty()) {
        std::fprintf(stderr, "CheckLoadOtherFormats: %s\n", problem.c_str());
        std::abort();
    }
    return 0;
}
