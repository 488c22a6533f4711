// Loading and saving the file forms of the settings store.
#include "hue/HueIni.h"
#include "hue/HueTools.h"
#include "platform/core/Errors.h"
#include "platform/core/Files.h"
#include "platform/core/ScopeGuard.h"

namespace {

std::string ReadWholeFile(const std::string& FileName) {
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  std::string data;
  char chunk[65536];
  for (;;) {
    std::int64_t n = stream.Read(chunk, sizeof chunk);
    if (n <= 0) break;
    data.append(chunk, static_cast<std::size_t>(n));
  }
  return data;
}

// Writes a temporary file beside the target, flushes it and renames it over the
// target, so a failure at any point leaves the old file as it was.
void WriteFileSafely(const std::string& FileName, const std::string& Data) {
  std::string temp = ExtractFilePath(FileName) + "~" + LowerCase(HueNewGuidText()) + ".tmp";
  core::UniqueHandle file{
      CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)};
  if (!file)
    throw EFCreateError(Format("Cannot create file \"%s\". %s", {FileName, SystemErrorMessage(GetLastError())}));
  bool ok = true;
  DWORD error = 0;
  for (std::size_t done = 0; ok && done < Data.size();) {
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(Data.size() - done, 1u << 30));
    DWORD written = 0;
    ok = WriteFile(file.Get(), Data.data() + done, chunk, &written, nullptr) && written == chunk;
    done += written;
  }
  ok = ok && FlushFileBuffers(file.Get());
  if (!ok) error = GetLastError();
  file.Close();
  if (ok && !MoveFileExA(temp.c_str(), FileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    error = GetLastError();
  }
  if (!ok) {
    DeleteFileA(temp.c_str());
    throw EWriteError(Format("Cannot write file \"%s\". %s", {FileName, SystemErrorMessage(error)}));
  }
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
  return LoadParsed(ReadWholeFile(FPath), FBinaryMode);
}

bool THueIniFile::Save() {
  DoBeforeSave();
  const auto after = core::OnScopeExit([&] { DoAfterSave(); });
  if (FPath.empty() || FRegistry) return false;
  WriteFileSafely(FPath, FBinaryMode ? SaveToBinary() : SaveToText());
  FModified = false;
  return true;
}
