// Loading and saving the file forms of the settings store.
#include <sys/stat.h>

#include <string>

#include "hue/HueIni.h"
#include "hue/HueTools.h"
#include "platform/core/Errors.h"
#include "platform/core/Files.h"
#include "platform/core/KeptFiles.h"
#include "platform/core/ScopeGuard.h"

namespace {

// Reads the settings file through the file layer's name lookup (a name that differs only in
// case finds the file); Missing tells that nothing has the name.
core::KeptFileRead ReadSettingsFile(const std::string& FileName) {
  return core::ReadKeptFile(core::ResolveFilePath(FileName), THueIniFile::MaxFileSize);
}

// Writes a temporary file beside the target, flushes it and renames it over the
// target, so a failure at any point leaves the old file as it was.
void WriteFileSafely(const std::string& FileName, const std::string& Data) {
  const core::KeptFileWritten written = core::WriteKeptFile(core::ResolveFilePath(FileName), Data, 0644);
  if (written.ok) return;
  if (!written.created) throw EFCreateError(Format("Cannot create file \"%s\". %s", {FileName, written.reason}));
  throw EWriteError(Format("Cannot write file \"%s\". %s", {FileName, written.reason}));
}

}  // namespace

bool THueIniFile::LoadParsed(std::string_view Data, bool Binary) {
  // Parse into a fresh tree; the old one comes back when the data is refused.
  std::unique_ptr<THueIniEntry> oldRoot = std::move(FRoot);
  THueIniEntry* oldCurrent = FCurrent;
  std::string oldPath = FCurrentPath;
  bool oldModified = FModified;
  auto restore = [&]() {
    FRoot = std::move(oldRoot);
    FCurrent = oldCurrent;
    FCurrentPath = oldPath;
    FModified = oldModified;
  };
  FRoot = std::make_unique<THueIniEntry>();
  FRoot->IsKey = true;
  FCurrent = FRoot.get();
  FCurrentPath = std::string(1, FDelimiter);
  // Until the parse has succeeded, every way out puts the old tree back.
  auto restoreUnlessLoaded = core::OnScopeExit(restore);
  if (Binary) {
    if (!ParseBinary(Data)) return false;
  } else {
    ParseText(Data);
  }
  restoreUnlessLoaded.Dismiss();
  FCurrent = FRoot.get();
  FCurrentPath = std::string(1, FDelimiter);
  FModified = false;
  return true;
}

bool THueIniFile::LoadFromText(std::string_view Data) { return LoadParsed(Data, false); }
bool THueIniFile::LoadFromBinary(std::string_view Data) { return LoadParsed(Data, true); }

bool THueIniFile::Load() {
  if (FPath.empty() || FRegistry) return false;
  DoBeforeLoad();
  const auto after = core::OnScopeExit([&] { DoAfterLoad(); });
  FLastLoadProblem.clear();
  FKeepFile = false;
  core::KeptFileRead read = ReadSettingsFile(FPath);
  if (read.missing)
    throw EFOpenError(Format("Cannot open file \"%s\". %s", {FPath, SystemErrorMessage(ERROR_FILE_NOT_FOUND)}));
  if (!read.ok && !read.refused) {
    // A file there that could not be read (a denied access, a failing disk) stays as it is.
    FKeepFile = true;
    FLastLoadProblem = "The settings file \"" + FPath + "\" could not be read (" + read.reason +
        "); it is left as it is and the defaults are used.";
    throw EFOpenError(Format("Cannot open file \"%s\". %s", {FPath, read.reason}));
  }
  if (!read.ok) {
    // Damage or a hostile file: the run goes on with the tree it has, and the file is
    // moved out of the way so the next save does not fail on it nor write over it.
    const std::string resolved = core::ResolveFilePath(FPath);
    const std::string aside = core::SetKeptFileAside(resolved);
    FKeepFile = aside.empty();
    FLastLoadProblem = "The settings file \"" + FPath + "\" " + read.reason +
        (aside.empty() ? "; it is left as it is" : "; it was moved to \"" + aside + "\"") +
        " and the defaults are used.";
    return false;
  }
  return LoadParsed(read.bytes, FBinaryMode);
}

bool THueIniFile::Save() {
  DoBeforeSave();
  const auto after = core::OnScopeExit([&] { DoAfterSave(); });
  if (FPath.empty() || FRegistry) return false;
  if (FKeepFile) {
    struct stat st;
    if (lstat(core::ResolveFilePath(FPath).c_str(), &st) == 0) return false;
    FKeepFile = false;  // taken away meanwhile
  }
  WriteFileSafely(FPath, FBinaryMode ? SaveToBinary() : SaveToText());
  FModified = false;
  return true;
}
