// The wide file stream, wide properties in form streams, and the lookup helpers.
#include "uni/UniClasses.h"

#include <algorithm>

#include "platform/core/CodePages.h"
#include "platform/core/Files.h"
#include "platform/core/Guids.h"
#include "platform/core/Handles.h"
#include "platform/core/Registry.h"
#include "platform/core/ScopeGuard.h"
#include "platform/rtl/TypInfo.h"
#include "uni/UniSysUtils.h"
#include "uni/UniSystem.h"

namespace {

// Opens files by wide name as streams, carries wide strings and string lists through form streams,
// and offers a bisection and a check for installed COM classes. For form streams, each property or
// list is registered under several names: some are only read, others are also written when their
// write flag, worked out beforehand, is true. Readers consume their values from the stream first
// and then decide whether to apply them, mostly by whether the reader has a root. The COM check
// reads default registry values through DefaultValueOf and tests that the server file exists.
HANDLE OpenUniFile(const std::u16string& FileName, unsigned Mode) {
  const bool create = Mode == fmCreate || Mode == 0xFFFF;
  HANDLE h = create ? WideFileCreate(FileName) : WideFileOpen(FileName, Mode);
  // Throwing here happens while the stream's base is being initialised, so no stream with an
  // invalid handle comes to exist.
  if (h == INVALID_HANDLE_VALUE) {
    std::string name = WideToAnsi(FileName);
    if (create) throw EFCreateError(Format("Cannot create file %s", {name}));
    throw EFOpenError(Format("Cannot open file %s", {name}));
  }
  return h;
}

// 127 is the last ASCII unit: "abc~" gives false, "é" (233) gives true.
bool HasUnitAbove127(std::u16string_view S) {
  return std::any_of(S.begin(), S.end(), [](char16_t c) { return c > 127; });
}

// What the wide forms read is applied only while a form is being loaded into a root.
bool ReaderApplies(const TReader& Reader) { return Reader.Root() != nullptr; }

}  // namespace

// ---------------------------------------------------------------------------------
// TUniFileStream

TUniFileStream::TUniFileStream(const std::u16string& FileName, unsigned Mode)
    : THandleStream(OpenUniFile(FileName, Mode)) {}

TUniFileStream::~TUniFileStream() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

// ---------------------------------------------------------------------------------
// Wide properties in form streams

void TUniWideStringPropertyFiler::DefineProperties(TFiler* Filer, TPersistent* Instance) {
  for (PPropInfo p : GetPropList(Instance, TTypeKinds{tkWString})) {
    // A property Caption is registered as "CaptionW" and "Caption_UTF7". This first form has no
    // writer and is only read.
    Filer->DefineProperty(
        p->Name + "W",
        [Instance, p](TReader& Reader) {
          // The value is read before the test, because the reader has to move past it even when it
          // is dropped.
          std::u16string value = Utf8ToWide(Reader.ReadString());
          if (ReaderApplies(Reader)) SetWideStrProp(Instance, p, value);
        },
        nullptr, false);
    bool write = false;
    std::u16string value;
    // The getter runs only when writing; while loading, write stays false. IsStored is optional
    // and, when present, has the last word.
    if (dynamic_cast<TWriter*>(Filer) && p->Readable() && p->Stored && (!p->IsStored || p->IsStored(Instance))) {
      value = GetWideStrProp(Instance, p);
      write = !value.empty() && HasUnitAbove127(value);
      // A value equal to the ancestor's is left out. If the ancestor has no readable wide property
      // of this name, there is nothing to compare and the value is written.
      if (write && Filer->Ancestor() != nullptr) {
        PPropInfo a = GetPropInfo(Filer->Ancestor(), p->Name);
        if (a != nullptr && a->PropType->Kind == tkWString && a->Readable())
          write = GetWideStrProp(Filer->Ancestor(), a) != value;
      }
    }
    Filer->DefineProperty(
        p->Name + "_UTF7",
        [Instance, p](TReader& Reader) {
          // Decoded before the root test, so malformed UTF-7 raises even when the value would be
          // dropped.
          std::u16string decoded = Utf7ToWide(Reader.ReadString());
          if (ReaderApplies(Reader)) SetWideStrProp(Instance, p, decoded);
        },
        [value](TWriter& Writer) { Writer.WriteString(WideToUtf7(value)); }, write);
  }
}

void TUniStrings::ReadStrings(TReader& Reader) {
  // Looks at the type without consuming it. A single value is split into lines by SetTextStr; a
  // list supplies one line per value.
  TValueType next = Reader.NextValue();
  if (next != vaList) {
    SetTextStr(Reader.ReadWideString());  // one value, 8-bit or wide
    return;
  }
  Reader.ReadListBegin();
  {
    BeginUpdate();
    // Ends the update when the block is left, also when reading a value throws, so the list is not
    // stuck in its updating state.
    const auto ended = core::OnScopeExit([this] { EndUpdate(); });
    Clear();
    while (!Reader.EndOfList()) Add(Reader.ReadWideString());
  }
  Reader.ReadListEnd();
}

void TUniStrings::DefineProperties(TFiler* Filer) {
  // Written when it differs from an inherited list; without one, when it has lines.
  bool writeLines = GetCount() > 0;
  // An emptied list whose ancestor has lines is still written, as an empty list, so the inherited
  // lines do not come back on loading. An ancestor of another type counts as different.
  if (const TPersistent* ancestor = Filer->Ancestor()) {
    auto* lines = dynamic_cast<const TUniStrings*>(ancestor);
    writeLines = lines == nullptr || !Equals(*lines);
  }
  bool anyWide = false;
  for (int i = 0; i < GetCount() && !anyWide; ++i) anyWide = HasUnitAbove127(Get(i));

  Filer->DefineProperty(
      "Strings", [this](TReader& Reader) { ReadStrings(Reader); }, nullptr, false);
  Filer->DefineProperty(
      "WideStrings", [this](TReader& Reader) { ReadStrings(Reader); },
      [this](TWriter& Writer) {
        Writer.WriteListBegin();
        for (int i = 0; i < GetCount(); ++i) Writer.WriteString(WideToAnsi(Get(i)));
        Writer.WriteListEnd();
      },
      writeLines);
  Filer->DefineProperty(
      "WideStringsW",
      [this](TReader& Reader) {
        // Without a root the lines are still taken if the list is empty, but they never replace
        // existing ones. WideStrings_UTF7 has no such exception.
        bool apply = ReaderApplies(Reader) || GetCount() == 0;
        // Lines are collected first, so a read that fails partway leaves the list as it was.
        std::vector<std::u16string> lines;
        Reader.ReadListBegin();
        while (!Reader.EndOfList()) lines.push_back(Utf8ToWide(Reader.ReadString()));
        Reader.ReadListEnd();
        if (!apply) return;
        BeginUpdate();
        const auto ended = core::OnScopeExit([this] { EndUpdate(); });
        Clear();
        for (const auto& s : lines) Add(s);
      },
      nullptr, false);
  Filer->DefineProperty(
      "WideStrings_UTF7",
      [this](TReader& Reader) {
        // Every value is decoded, so a malformed one stops the load whether or not it applies.
        std::vector<std::u16string> lines;
        Reader.ReadListBegin();
        while (!Reader.EndOfList()) lines.push_back(Utf7ToWide(Reader.ReadString()));
        Reader.ReadListEnd();
        // Tested only after the list end is consumed, so the reader stands at the next property
        // either way.
        if (!ReaderApplies(Reader)) return;
        BeginUpdate();
        const auto ended = core::OnScopeExit([this] { EndUpdate(); });
        Clear();
        for (const auto& s : lines) Add(s);
      },
      [this](TWriter& Writer) {
        Writer.WriteListBegin();
        for (int i = 0; i < GetCount(); ++i) Writer.WriteString(WideToUtf7(Get(i)));
        Writer.WriteListEnd();
      },
      writeLines && anyWide);
}

// ---------------------------------------------------------------------------------

bool FindSortedComponent(const std::vector<TComponent*>& List,
                         const std::function<int(TComponent* Item, const void* Key)>& Compare, const void* Key,
                         int& Index) {
  // For key D in A B C D E: middle 2 is below it, so low becomes 3; middle 3 matches, and low 3
  // with high 2 ends the loop. A key between C and D also ends with Index 3, but returns false.
  // Among equal items, the one hit first is returned, not necessarily the leftmost. An empty list
  // gives Index 0.
  bool found = false;
  int low = 0, high = static_cast<int>(List.size()) - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    int c = Compare(List[static_cast<std::size_t>(middle)], Key);
    if (c < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      if (c == 0) {
        found = true;
        low = middle;
      }
    }
  }
  Index = low;
  return found;
}

namespace {

// The default value of a key below Root, empty when absent.
std::u16string DefaultValueOf(HKEY Root, const std::u16string& Path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(Root, Path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  const auto closed = core::OnScopeExit([key] { RegCloseKey(key); });
  DWORD type = 0, size = 0;
  // size is in bytes, so less than 2 cannot hold one UTF-16 unit. Value types other than REG_SZ
  // count as absent.
  if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ || size < 2)
    return {};
  std::u16string value(size / 2, u'\0');
  // If the value has grown since its size was asked, this call fails and the result is empty.
  if (RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS)
    return {};
  // Ten bytes make five units, for example "abcd" and its terminator. The stored size usually
  // counts that terminator, so trailing zeros are trimmed next; otherwise a value holding only a
  // terminator would not look empty.
  value.resize(std::min<std::size_t>(value.size(), size / 2));
  while (!value.empty() && value.back() == 0) value.pop_back();
  return value;
}

}  // namespace

bool IsComClassInstalled(const CLSID& ClassID) {
  const std::u16string key = u"SOFTWARE\\Classes\\CLSID\\" + AnsiToWide(GuidToString(ClassID));
  // The user's registrations first, as the system's merged view of classes has them;
  // the machine's part of the store is empty here.
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    // ProgID and server must be found under the same root; the two are not combined across user
    // and machine.
    if (DefaultValueOf(root, key + u"\\ProgID").empty()) continue;
    std::u16string server = DefaultValueOf(root, key + u"\\InProcServer32");
    // The older key is consulted only when InProcServer32 has no default value, not when its file
    // is missing.
    if (server.empty()) server = DefaultValueOf(root, key + u"\\InProcServer");
    // A registration whose file is gone does not end the search; the next root is still tried.
    if (!server.empty() && WideFileExists(server)) return true;
  }
  return false;
}
