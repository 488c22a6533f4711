// TSaveOptions: its key/value lines and their files under "Setup/".
#include "shared/MyDatasaver.h"

#include <charconv>
#include <string_view>

#include "platform/core/Files.h"
#include "platform/core/KeptFiles.h"
#include "platform/core/Process.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Lines this short hold no key and a value; they are kept but never read or replaced.
constexpr std::size_t kShortestEntry = 3;

}  // namespace

TSaveOptions::TSaveOptions() {
  // Failure shows later, when the file cannot be written.
  CreateDirectoryA(ExcludeTrailingPathDelimiter(GetSetupFolder()).c_str(), nullptr);
}

void TSaveOptions::WriteString(const std::string& Key, const std::string& Text) {
  bool replaced = false;
  for (int i = 0; i < Lines.Count(); ++i) {
    const std::string line = Lines.Strings(i);
    if (line.size() > kShortestEntry && line.compare(0, Key.size(), Key) == 0) {
      Lines.Put(i, Key + Text);
      replaced = true;
    }
  }
  if (!replaced) Lines.Insert(0, Key + Text);
}

void TSaveOptions::WriteInteger(const std::string& Key, int Number) { WriteString(Key, IntToStr(Number)); }

void TSaveOptions::WriteBool(const std::string& Key, bool Flag) { WriteString(Key, BoolToValue(Flag)); }

std::string TSaveOptions::ReadString(const std::string& Key) const {
  for (int i = 0; i < Lines.Count(); ++i) {
    const std::string line = Lines.Strings(i);
    if (line.size() > kShortestEntry && line.size() >= Key.size() &&
        AnsiSameText(std::string_view(line).substr(0, Key.size()), Key))
      return line.substr(Key.size());
  }
  return std::string();
}

int TSaveOptions::ValueToInt(const std::string& Value) {
  std::string_view s = std::string_view(Value).substr(0, Value.find('/'));
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  // from_chars takes a minus but not a plus, and no "$" or "0x": decimal only.
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (s.empty() || s.front() == '-') return 0;
  }
  int n = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
  return error == std::errc() && end == s.data() + s.size() ? n : 0;
}

bool TSaveOptions::ValueToBool(const std::string& Value) { return Value != "0"; }

std::string TSaveOptions::BoolToValue(bool Flag) { return Flag ? "1" : "0"; }

bool TSaveOptions::LoadFromFile() {
  // Never waited on nor taken in past the bound: a pipe, a device or a file that large is
  // moved aside (the next save writes a fresh one) and the window keeps its designed
  // geometry.
  LoadNote.clear();
  const std::string file = core::ResolveFilePath(FileName);
  core::KeptFileRead read = core::ReadKeptFile(file, kMaxFileBytes);
  if (!read.ok) {
    if (!read.missing) {
      const std::string aside = core::SetKeptFileAside(file);
      LoadNote = "\"" + file + "\" " + read.reason + (aside.empty() ? "" : "; moved to \"" + aside + "\"");
    }
    return false;
  }
  Lines.SetText(read.bytes);
  return Lines.Count() > 0;
}

bool TSaveOptions::SaveToFile() {
  // Whole or not at all, through a link to the file it names.
  return core::WriteKeptFile(core::ResolveFilePath(FileName), Lines.Text()).ok;
}

void TSaveOptions::Clear() { Lines.Clear(); }

std::string TSaveOptions::GetAppSubFolder(const std::string& Name) { return ProgramDataFolder() + Name + "/"; }

std::string TSaveOptions::GetSetupFolder() { return GetAppSubFolder("Setup"); }

std::string TSaveOptions::GetSetupFileName(const std::string& Name) { return GetSetupFolder() + Name; }
