// Bitmap copies, clipboard formats by name, and building the file-drop and ID-list-array blocks of
// a drag of files.
#include "shell/uoutil.h"

#include <cstring>
#include <vector>

#include "platform/core/ClipboardFormats.h"
#include "platform/core/CodePages.h"
#include "platform/gui/WinUser.h"
#include "platform/shell/ShlObj.h"
#include "shell/uoPIDL.h"

namespace uoutil {

namespace {

// Prepares bitmaps, format names and file lists for the clipboard and for dragging files. The
// functions share no state. Both block builders clear the caller's string and then append to it
// strictly in order, writing their 32-bit fields through UoAppendDword in the machine's own byte
// order. The shell block states its offsets before the data, so the sizes used for them must match
// what is appended later.
void UoAppendDword(std::string& block, std::uint32_t value) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);
  block.append(bytes, 4);
}

}  // namespace

HBITMAP CopyBitmapHandle(HBITMAP Bitmap) {
  if (!Bitmap) return nullptr;
  BITMAP info;
  if (GetObject(Bitmap, sizeof info, &info) == 0) return nullptr;
  HDC screen = GetDC(nullptr);
  if (!screen) return nullptr;
  HBITMAP copy = nullptr;
  HDC source = CreateCompatibleDC(screen);
  HDC target = CreateCompatibleDC(screen);
  if (source && target) {
    copy = CreateCompatibleBitmap(screen, info.bmWidth, info.bmHeight);
    if (copy) {
      // A bitmap can be selected into only one DC at a time, so both old objects go back before
      // the DCs are deleted. Otherwise the caller's bitmap would still be held here.
      HGDIOBJ oldSource = SelectObject(source, Bitmap);
      HGDIOBJ oldTarget = SelectObject(target, copy);
      BitBlt(target, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
      SelectObject(source, oldSource);
      SelectObject(target, oldTarget);
    }
  }
  // Either DC may exist without the other, so each is tested on its own.
  if (source) DeleteDC(source);
  if (target) DeleteDC(target);
  ReleaseDC(nullptr, screen);
  return copy;
}

UINT ClipboardFormatFromName(const std::string& Name) {
  if (Name.empty()) return 0;
  // The two-digit limit keeps std::stoi in range. "13" returns 13, while "0" and "17" pass this
  // test but fail the next and are registered as names.
  if (Name.size() <= 2 && Name.find_first_not_of("0123456789") == std::string::npos) {
    const int number = std::stoi(Name);
    if (number >= 1 && number <= 16) return static_cast<UINT>(number);
  }
  return RegisterClipboardFormatA(Name.c_str());
}

void MakeDropFilesBlock(const std::string& Folder, const TStrings& Names, std::string& Block) {
  const bool separator = !Folder.empty() && Folder.back() != '\\' && Folder.back() != '/';
  std::u16string names;
  for (int i = 0; i < Names.GetCount(); ++i) {
    std::string entry = separator ? Folder + "/" + Names.Get(i) : Folder + Names.Get(i);
    for (char& c : entry)
      if (c == '\\') c = '/';
    names += AnsiToWide(entry);
    names += u'\0';
  }
  names += u'\0';
  Block.clear();
  // The five 4-byte fields below make up these 20 bytes, so the names follow directly.
  UoAppendDword(Block, 20);  // offset of the names
  UoAppendDword(Block, 0);  // drop point
  UoAppendDword(Block, 0);
  UoAppendDword(Block, 0);  // non-client
  UoAppendDword(Block, 1);  // wide names
  Block.append(reinterpret_cast<const char*>(names.data()), names.size() * 2);
}

void MakeShellIDListBlock(const std::string& Folder, const TStrings& Names, std::string& Block) {
  Block.clear();
  LPITEMIDLIST folderList = nullptr;
  if (Folder.empty()) {
    // The desktop: its empty list, and the names are full paths it parses.
    folderList = static_cast<LPITEMIDLIST>(CoTaskMemAlloc(2));
    // A zero 16-bit size ends an ID list, so two zero bytes form a complete empty one.
    if (folderList) std::memset(folderList, 0, 2);
  } else {
    folderList = uoPIDL::ParsePathToIDList(Folder);
  }
  if (!folderList) return;
  IShellFolder* folder = nullptr;
  uoPIDL::BindToFolder(folderList, folder);
  if (!folder) {
    CoTaskMemFree(folderList);
    return;
  }
  std::vector<LPITEMIDLIST> items;
  for (int i = 0; i < Names.GetCount(); ++i)
    if (LPITEMIDLIST item = uoPIDL::ParseRelativeIDList(folder, Names.Get(i))) items.push_back(item);
  folder->Release();

  const auto count = static_cast<std::uint32_t>(items.size());
  // The count and the folder offset take 8 bytes, each item offset 4 more. With two items, a
  // 20-byte folder list and a first item of 10 bytes, the offsets are 16, 36 and 46.
  std::uint32_t position = 8 + 4 * count;
  UoAppendDword(Block, count);
  UoAppendDword(Block, position);
  const auto folderSize = static_cast<std::uint32_t>(uoPIDL::IDListSize(folderList));
  position += folderSize;
  for (LPITEMIDLIST item : items) {
    UoAppendDword(Block, position);
    position += static_cast<std::uint32_t>(uoPIDL::IDListSize(item));
  }
  Block.append(reinterpret_cast<const char*>(folderList), folderSize);
  for (LPITEMIDLIST item : items) {
    Block.append(reinterpret_cast<const char*>(item), static_cast<std::size_t>(uoPIDL::IDListSize(item)));
    CoTaskMemFree(item);
  }
  CoTaskMemFree(folderList);
  Block.push_back('\0');
}

}  // namespace uoutil
