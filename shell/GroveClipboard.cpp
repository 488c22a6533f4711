// THDrop: a file-drop block taken from or put on the clipboard or a data object, and its names as
// wide strings.
#include "shell/GroveClipboard.h"

#include <cstring>

#include "platform/core/ClipboardFormats.h"
#include "platform/core/CodePages.h"
#include "platform/core/GlobalMemory.h"
#include "platform/gui/WinUser.h"

namespace GroveClipboard {

// The system hands out one number per name, so each program registering the same text gets the
// same value and can exchange the format. Registered numbers fit in 16 bits, which is why
// narrowing to CLIPFORMAT loses nothing.
const CLIPFORMAT CF_SHELLIDLIST = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Shell IDList Array"));
const CLIPFORMAT CF_LOGICALPERFORMEDDROPEFFECT =
    static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Logical Performed DropEffect"));
const CLIPFORMAT CF_PREFERREDDROPEFFECT = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Preferred DropEffect"));
const CLIPFORMAT CF_FILECONTENTS = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("FileContents"));
const CLIPFORMAT CF_FILEDESCRIPTORA = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("FileGroupDescriptor"));
const CLIPFORMAT CF_FILEDESCRIPTORW = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("FileGroupDescriptorW"));

namespace {

// The header is a 4-byte offset to the names, an 8-byte point and two 4-byte flags. The second
// flag, at byte 16, tells wide names from ANSI ones.
constexpr std::size_t kDropHeaderSize = 20;

// Copied byte by byte because the memory need not be aligned for a 32-bit read.
std::uint32_t HDropDword(const std::uint8_t* at) {
  std::uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

bool HDropIsWide(const std::vector<std::uint8_t>& block) { return HDropDword(block.data() + 16) != 0; }

// Calls Visit(start, units) for each name of a held (well-formed) block.
template <class Visit>
void HDropWalk(const std::vector<std::uint8_t>& block, Visit visit) {
  const std::size_t unit = HDropIsWide(block) ? 2 : 1;
  std::size_t at = HDropDword(block.data());
  // There is no bounds check here: the walk relies on AssignBlock having closed the list with an
  // empty name. Callers must rule out an empty block first.
  for (;;) {
    std::size_t units = 0;
    auto zeroAt = [&](std::size_t p) { return unit == 2 ? block[p] == 0 && block[p + 1] == 0 : block[p] == 0; };
    while (!zeroAt(at + units * unit)) ++units;
    if (units == 0) return;
    if (!visit(at, units)) return;
    // Steps over the name and its terminator: a wide name of 2 units at byte 20 is followed by the
    // next at 20 + 3 * 2 = 26.
    at += (units + 1) * unit;
  }
}

}  // namespace

void THDrop::GetFormatEtc(FORMATETC& Format) {
  // Index -1 asks for all of the data. Loading and saving through a data object both use this
  // description.
  Format = FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

void THDrop::Clear() {
  block_.clear();
  block_.shrink_to_fit();
  fileCount_ = 0;
}

void THDrop::AssignBlock(const void* Memory, std::size_t Size) {
  Clear();
  if (!Memory || Size < kDropHeaderSize) return;
  const auto* bytes = static_cast<const std::uint8_t*>(Memory);
  const std::size_t offset = HDropDword(bytes);
  const bool wide = HDropDword(bytes + 16) != 0;
  const std::size_t unit = wide ? 2 : 1;
  // An offset equal to Size passes and gives a block without names: the header and one terminator.
  if (offset < kDropHeaderSize || offset > Size) return;
  // The names that end inside the block; the list is closed here whatever followed.
  std::size_t end = offset;
  for (;;) {
    std::size_t p = end;
    while (p + unit <= Size && !(bytes[p] == 0 && (unit == 1 || bytes[p + 1] == 0))) p += unit;
    if (p + unit > Size || p == end) break;  // unterminated name, or the closing empty one
    end = p + unit;
  }
  block_.assign(bytes, bytes + end);
  // Adds the closing empty name. ANSI "a", 0, "b", "c" from byte 20 to 24 leaves end at 22, so the
  // held block is 23 bytes with the one name "a".
  block_.resize(end + unit, 0);
}

HGLOBAL THDrop::GlobalCopy() const {
  if (block_.empty()) return nullptr;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, block_.size());
  if (!copy) return nullptr;
  if (void* at = GlobalLock(copy)) {
    std::memcpy(at, block_.data(), block_.size());
    GlobalUnlock(copy);
  }
  return copy;
}

int THDrop::FileCount() {
  if (block_.empty()) return 0;
  // The count is kept until Clear resets it. A block without names is walked again on each call,
  // which ends at its first unit.
  if (fileCount_ == 0)
    HDropWalk(block_, [&](std::size_t, std::size_t) {
      ++fileCount_;
      return true;
    });
  return fileCount_;
}

std::u16string THDrop::FileName(int Index) {
  if (block_.empty() || Index < 0 || Index >= FileCount()) return {};
  std::u16string name;
  int i = 0;
  const bool wide = HDropIsWide(block_);
  HDropWalk(block_, [&](std::size_t at, std::size_t units) {
    if (i++ != Index) return true;
    if (wide) {
      name.resize(units);
      // Copied as bytes, since a wide name may start at an odd offset in the block.
      std::memcpy(name.data(), block_.data() + at, units * 2);
    } else {
      name = AnsiToWide(std::string_view(reinterpret_cast<const char*>(block_.data() + at), units));
    }
    return false;
  });
  return name;
}

bool THDrop::LoadFromClipboard() {
  if (!OpenClipboard(nullptr)) return false;
  bool locked = false;
  if (HANDLE data = GetClipboardData(CF_HDROP)) {
    if (const void* at = GlobalLock(data)) {
      locked = true;
      // The handle stays the clipboard's, so the bytes are copied before it closes and nothing is
      // freed. GlobalSize may exceed the size first asked for; AssignBlock finds the real end.
      AssignBlock(at, GlobalSize(data));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return locked;
}

bool THDrop::LoadFromDataObject(IDataObject* DataObject) {
  if (!DataObject) return false;
  FORMATETC format;
  GetFormatEtc(format);
  STGMEDIUM medium;
  if (FAILED(DataObject->GetData(&format, &medium))) return false;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
    if (const void* at = GlobalLock(medium.hGlobal)) {
      AssignBlock(at, GlobalSize(medium.hGlobal));
      GlobalUnlock(medium.hGlobal);
    }
  }
  // A successful GetData leaves the medium to the caller, so it is released even when it is of
  // another kind.
  ReleaseStgMedium(&medium);
  return !block_.empty();
}

bool THDrop::SaveToClipboard() {
  if (!OpenClipboard(nullptr)) return false;
  HGLOBAL copy = GlobalCopy();
  const bool taken = copy && SetClipboardData(CF_HDROP, copy) != nullptr;
  // Once SetClipboardData succeeds the system owns the memory; it is freed here only when refused.
  if (copy && !taken) GlobalFree(copy);
  CloseClipboard();
  return taken;
}

bool THDrop::SaveToDataObject(IDataObject* DataObject) {
  if (!DataObject) return false;
  FORMATETC format;
  GetFormatEtc(format);
  STGMEDIUM medium;
  medium.tymed = TYMED_HGLOBAL;
  medium.hGlobal = GlobalCopy();
  if (!medium.hGlobal) return false;
  if (FAILED(DataObject->SetData(&format, &medium, TRUE))) {
    GlobalFree(medium.hGlobal);
    return false;
  }
  return true;
}

}  // namespace GroveClipboard
