// The main window's own files: bounded reads, refused and damaged files set aside.
#include "app/SetupFiles.h"

#include <cstdio>

#include "platform/core/KeptFiles.h"

namespace setupfiles {

// Turns the outcome of a bounded read, a rename or a replacing write into what the window can use:
// the bytes on success, otherwise a sentence for the user built from the path, the reason and the
// caller's Instead.
TSetupFileRead ReadSetupFile(const std::string& Path, std::uint64_t MaxBytes, const std::string& Instead) {
  TSetupFileRead result;
  core::KeptFileRead read = core::ReadKeptFile(Path, MaxBytes);
  result.ok = read.ok;
  result.missing = read.missing;
  if (read.ok) {
    result.Bytes = std::move(read.bytes);
    return result;
  }
  // Nothing was refused here, so Note stays empty and no rename is tried.
  if (read.missing) return result;
  const std::string aside = core::SetKeptFileAside(Path);
  result.Note = "\"" + Path + "\" " + read.reason + ". ";
  // An empty name from SetKeptFileAside means the move failed and the file is still at Path.
  result.Note += aside.empty() ? "It was left where it is" : "It was moved to \"" + aside + "\"";
  result.Note += "; " + Instead + ".";
  return result;
}

std::string SetDamagedAside(const std::string& Path, const std::string& Instead) {
  const std::string aside = Path + ".damaged";
  const bool moved = std::rename(Path.c_str(), aside.c_str()) == 0;
  return "\"" + Path + "\" is damaged (cut short or garbled). " +
      (moved ? "It was kept as \"" + aside + "\"" : std::string("It was left where it is")) + "; " + Instead + ".";
}

bool WriteSetupFile(const std::string& Path, std::string_view Bytes) { return core::WriteKeptFile(Path, Bytes).ok; }

}  // namespace setupfiles
