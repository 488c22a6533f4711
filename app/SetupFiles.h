// The main window's own files between runs (column layouts, mask lists, the track list's
// folder file): the sizes they are read within and what becomes of one that cannot be
// used. Such a file may have been cut short by a full disk, garbled, or replaced by a
// pipe or a device; the start must neither wait on it nor take it in whole, and the user
// must learn what was set aside and what starts again from its defaults.
// Paths are POSIX paths as they exist (resolve "setup" first). GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/maskEditor.h"

namespace setupfiles {

// A column layout (".hdr"): the 19 columns of the list take about 1.5 KB.
inline constexpr std::uint64_t kLayoutBytes = 64 * 1024;
// A mask list ("struct_list.dat", "rename_mask.dat", "filename_to_tag.dat").
inline constexpr std::uint64_t kMaskListBytes = MASK_LIST_MAX_BYTES;
// "NAME.lst.folder": one folder name.
inline constexpr std::uint64_t kListFolderBytes = 16 * 1024;
// The items a menu built from a mask list holds; later lines are left out of the menu
// (the file keeps them).
inline constexpr int kMaskMenuItems = 200;

// What ReadSetupFile found.
struct TSetupFileRead {
  bool ok = false;  // Bytes holds the whole file
  bool missing = false;  // nothing of that name: not a fault
  std::string Bytes;
  // For the user when the file was refused: the file, why, where it went and what the
  // window does instead; empty otherwise.
  std::string Note;
};

// Reads Path whole when, links followed, it is a regular file of at most MaxBytes bytes,
// never waiting on it. Anything else (a pipe, a device, a folder, a file too large) is
// moved aside to Path + ".refused", so that the next save writes a fresh file there, and
// Note says so, ending with Instead ("the columns start as designed").
TSetupFileRead ReadSetupFile(const std::string& Path, std::uint64_t MaxBytes, const std::string& Instead);

// A file read whole that does not make sense (cut short, garbled): moved to
// Path + ".damaged" (an older copy there is replaced), for the user to look at or put
// back. The note for the user, ending with Instead.
std::string SetDamagedAside(const std::string& Path, const std::string& Instead);

// Replaces Path with Bytes through a temporary file renamed over it (a link is followed
// to its file); false when that failed, the old file left whole.
bool WriteSetupFile(const std::string& Path, std::string_view Bytes);

}  // namespace setupfiles
