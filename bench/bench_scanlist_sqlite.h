// The track list's rows in SQLite, for bench_scanlist's file-size comparison.
#pragma once

#include <cstdint>
#include <string>

// Every row of the table qorTRACK of the container TrackList (closed) written into a new
// SQLite file LiteFile, a table of the same columns, in one transaction; the SQLite
// file's bytes, 0 when it could not be made.
std::uintmax_t SqliteCopyBytes(const std::string& TrackList, const std::string& LiteFile);
