#pragma once

#include <algorithm>
#include <cstddef>
#include <thread>
#include <vector>

// The number of threads whole-table work runs on: one per processor.
inline int WorkerCount()
{
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Runs work(part, begin, end) for `parts` consecutive slices of [0, count),
// each on a thread of its own (the calling thread takes the first), and
// returns once all are done.
template <class Work> void ParallelSlices(size_t count, int parts, Work work)
{
    parts = std::max(1, std::min(parts, int(std::max<size_t>(count, 1))));
    const auto bound = [&](int part) { return count * size_t(part) / size_t(parts); };
    std::vector<std::jthread> helpers;
    helpers.reserve(size_t(parts - 1));
    for (int part = 1; part < parts; ++part)
        helpers.emplace_back([&work, part, begin = bound(part), end = bound(part + 1)] { work(part, begin, end); });
    work(0, bound(0), bound(1));
}
