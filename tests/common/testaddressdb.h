#pragma once

#include <QString>

// Writes a small MaxMind-format database to `path` with Debian's
// MaxMind::DB::Writer: the documentation networks mapped to made-up countries
// and networks (see make_test_mmdb.pl). `kind` is country, city, asn or other
// (a type that holds neither); `ipVersion` 4 leaves the IPv6 networks out.
// False, with a warning, when the writer fails.
bool WriteTestMmdb(const QString &path, const QString &kind, int ipVersion = 6);

// What `geoiplookup -f FILE ADDRESS` (or geoiplookup6) says: the country
// code, or "" for "IP Address not found"; a null string when it cannot run.
QString GeoiplookupCountry(const QString &file, const QString &address, bool v6);
