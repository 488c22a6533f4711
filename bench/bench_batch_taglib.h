// The batch benchmark's TagLib peer: the save loop a C++ program would write with TagLib.
#pragma once

#include <string>
#include <vector>

// Opens every file as a TagLib::MPEG::File (stream figures read, as TagLib does by
// default), sets the title in its ID3v2 tag and saves that tag as ID3v2.3, leaving the
// other tags alone. Returns how many files were saved.
int TagLibSaveTitles(const std::vector<std::string>& Files, const std::string& Title);
