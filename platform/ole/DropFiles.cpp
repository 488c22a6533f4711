// DROPFILES blocks: building them and reading file names and the drop point back out, for CF_HDROP
// on the clipboard and in drags.
#include "platform/ole/DropFiles.h"

#include <cstring>

#include "platform/core/CodePages.h"

namespace {

// The header of a block, if the block is one.
bool ReadDropHeader(HDROP drop, DROPFILES* header, SIZE_T* size) {
  // Both readers go through this check, so a null handle or a block too short for its header is
  // refused before any field is used.
  if (!drop) return false;
  *size = GlobalSize(drop);
  if (*size < sizeof(DROPFILES)) return false;
  const void* p = GlobalLock(drop);
  if (!p) return false;
  std::memcpy(header, p, sizeof(DROPFILES));
  GlobalUnlock(drop);
  // An offset equal to the size passes: the name loops then have nothing to read and the list
  // stays empty.
  return header->pFiles <= *size;
}

}  // namespace

std::vector<std::u16string> ReadDropFiles(HDROP drop) {
  std::vector<std::u16string> names;
  DROPFILES h;
  SIZE_T size = 0;
  if (!ReadDropHeader(drop, &h, &size)) return names;
  const char* base = static_cast<const char*>(GlobalLock(drop));
  if (!base) return names;
  SIZE_T at = h.pFiles;
  if (h.fWide) {
    // Names end at an empty name or at the block's end, whichever comes first.
    while (at + sizeof(char16_t) <= size) {
      std::u16string name;
      char16_t c;
      // A last name cut off by the block's end without its NUL is still kept, and a single odd
      // byte left over is never read.
      while (at + sizeof c <= size) {
        // Copied bytewise because pFiles comes from the block and may be odd, which would misalign
        // a direct char16_t read.
        std::memcpy(&c, base + at, sizeof c);
        at += sizeof c;
        if (!c) break;
        name.push_back(c);
      }
      if (name.empty()) break;
      names.push_back(std::move(name));
    }
  } else {
    while (at < size) {
      std::string name;
      while (at < size && base[at]) name.push_back(base[at++]);
      // Steps over the NUL; at the block's end this goes one past size, which ends the outer loop.
      ++at;
      if (name.empty()) break;
      names.push_back(AnsiToWide(name));
    }
  }
  GlobalUnlock(drop);
  return names;
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT size) {
  std::vector<std::u16string> names = ReadDropFiles(drop);
  // Must come before the range check, which would answer 0 for this index.
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(names.size());
  if (index >= names.size()) return 0;
  const std::u16string& name = names[index];
  if (!buffer) return static_cast<UINT>(name.size());
  if (size == 0) return 0;
  // One place is kept for the NUL: a 5-character name with size 4 copies 3 and returns 3.
  UINT n = std::min<UINT>(static_cast<UINT>(name.size()), size - 1);
  std::memcpy(buffer, name.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return n;
}

UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size) {
  std::vector<std::u16string> names = ReadDropFiles(drop);
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(names.size());
  if (index >= names.size()) return 0;
  // Lengths and the cut below count bytes of the converted name, so they can differ from
  // DragQueryFileW's for the same file.
  std::string name = WideToAnsi(names[index]);
  if (!buffer) return static_cast<UINT>(name.size());
  if (size == 0) return 0;
  UINT n = std::min<UINT>(static_cast<UINT>(name.size()), size - 1);
  std::memcpy(buffer, name.data(), n);
  buffer[n] = 0;
  return n;
}

BOOL DragQueryPoint(HDROP drop, POINT* pt) {
  DROPFILES h;
  SIZE_T size = 0;
  if (!pt || !ReadDropHeader(drop, &h, &size)) return FALSE;
  *pt = h.pt;
  return !h.fNC;
}

void DragFinish(HDROP drop) {
  if (drop) GlobalFree(drop);
}

HDROP CreateDropFilesW(const std::vector<std::u16string>& files, POINT pt, bool nonClient) {
  // Starts at 1 for the final NUL: "ab" and "c" give 1 + 3 + 2 = 6 characters, so 20 + 12 = 32
  // bytes.
  SIZE_T chars = 1;
  for (const auto& f : files) chars += f.size() + 1;
  // GHND zeroes the block, and the final NUL relies on that, since the loop below writes only the
  // names.
  HGLOBAL mem = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(char16_t));
  if (!mem) return nullptr;
  char* p = static_cast<char*>(GlobalLock(mem));
  DROPFILES h;
  h.pt = pt;
  h.fNC = nonClient ? TRUE : FALSE;
  h.fWide = TRUE;
  std::memcpy(p, &h, sizeof h);
  SIZE_T at = sizeof h;
  for (const auto& f : files) {
    // Takes the name's own NUL along. An empty string in files would read back as the end of the
    // list.
    std::memcpy(p + at, f.c_str(), (f.size() + 1) * sizeof(char16_t));
    at += (f.size() + 1) * sizeof(char16_t);
  }
  GlobalUnlock(mem);
  return mem;
}
