#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Each check runs one input through a part of the core and compares the result
// with properties that must hold for every input. They return a description of
// the first broken property, or an empty text. The fuzz targets abort on a
// non-empty result; the regression test runs the kept inputs through them.

// The input is split into lines like a log; every line is parsed in turn with
// a carried state, through both overloads of ParseLogLine, and compared with a
// plain character-by-character reading of the line format.
std::string CheckParseLines(const uint8_t *data, size_t size);

// The input is written to a file and read as config.ini.
std::string CheckReadConfig(const uint8_t *data, size_t size);

// The input is written to a file and loaded into a LogTable; rows, counts and
// the failing line must match the lines parsed one by one.
std::string CheckLoadLog(const uint8_t *data, size_t size);

// The first byte picks a block size and a number of threads; the rest, parsed
// in parallel, must give the rows, counts, failure and end state that parsing
// its lines one after the other gives.
std::string CheckParallelParse(const uint8_t *data, size_t size);

// The input is written to a file and loaded as a netfilter and as a Windows
// Firewall log (and with detection); rows, cells, counts and skipped lines must
// match the format's reader run over the lines one by one.
std::string CheckLoadOtherFormats(const uint8_t *data, size_t size);

// The first byte picks filter texts; the rest is loaded as a log. Every sort
// (each column, key and direction), a stack of filters added and removed, and
// searches must give what comparing or testing one row at a time gives.
std::string CheckSortsAndFilters(const uint8_t *data, size_t size);
