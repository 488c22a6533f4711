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

bool THueIniFile::LoadFromText(std::string_view Data) {
  const THueIniText text = HueIniTextOf(Data);
  return !text.Garbled && LoadParsed(text.Text, false);
}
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
  if (FBinaryMode) return LoadParsed(read.bytes, true);
  THueIniText text = HueIniTextOf(read.bytes);
  read.bytes = std::string();
  if (!text.Garbled && !text.Cut) return LoadParsed(text.Text, false);
  // Not the whole file the store wrote: the user's settings in it are kept aside, where
  // the next save does not write over them, and the store says what it does instead.
  const std::string aside = core::SetKeptFileAside(core::ResolveFilePath(FPath), ".damaged");
  FKeepFile = aside.empty();
  const std::string kept = aside.empty() ? "it is left as it is" : "it was kept as \"" + aside + "\"";
  const std::string line = IntToStr(text.Line);
  if (text.Garbled) {
    FLastLoadProblem = "The settings file \"" + FPath + "\" is garbled (line " + line +
        " holds bytes that are no text); " + kept + " and every setting starts from its default.";
    return false;
  }
  if (text.CutAt == 0) {
    FLastLoadProblem = "The settings file \"" + FPath + "\" is cut short (" +
        (text.Text.empty() ? std::string("empty") : "its first line is incomplete") + "); " + kept +
        " and every setting starts from its default.";
  } else {
    FLastLoadProblem = "The settings file \"" + FPath + "\" is cut short (line " + line + " is incomplete); " + kept +
        ". The settings before that line are used; those from it on start from their defaults.";
  }
  return LoadParsed(std::string_view(text.Text).substr(0, text.CutAt), false);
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
