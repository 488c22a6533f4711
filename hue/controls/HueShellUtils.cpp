// Small helpers over the shell's ID lists: special folders, paths, sizes and copies, all in the
// shell's allocator.
#include "hue/controls/HueShellUtils.h"

#include <cstring>

#include "platform/core/CodePages.h"

namespace {

// The task allocator for one call (released when done).
struct TaskAllocator {
  TaskAllocator() {
    // Malloc stays null on failure, so users of this struct test it before each use.
    if (FAILED(SHGetMalloc(&Malloc))) Malloc = nullptr;
  }
  ~TaskAllocator() {
    if (Malloc) Malloc->Release();
  }
  // A copy would release the same interface a second time.
  TaskAllocator(const TaskAllocator&) = delete;
  TaskAllocator& operator=(const TaskAllocator&) = delete;
  IMalloc* Malloc = nullptr;
};

}  // namespace

// The table is indexed by the enum's order, so both must change together. The numbers have gaps,
// which rules out a plain cast: index 11 gives 11, but index 12 gives 16.
int ShellFolderNumber(TShellFolders Folder) {
  static constexpr int numbers[] = {0xFEFE, 0,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 16,
                                    17,     18, 19, 20, 21, 22, 23, 24, 25, 26, 27, -1};
  return numbers[static_cast<int>(Folder)];
}

// The caller owns the result and frees it with FreePIDL; null means failure. CustomPath matters
// only for sfoCustom.
LPITEMIDLIST GetFolderPIDL(TShellFolders Folder, const std::string& CustomPath) {
  if (Folder == sfoCustom) return GetPIDLFromPath(CustomPath);
  LPITEMIDLIST pidl = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, ShellFolderNumber(Folder), &pidl))) {
    FreePIDL(pidl);
    return nullptr;
  }
  return pidl;
}

void FreePIDL(LPITEMIDLIST PIDL) {
  if (!PIDL) return;
  TaskAllocator task;
  // A block that the allocator does not confirm as its own is left alone.
  if (task.Malloc && task.Malloc->DidAlloc(PIDL) == 1) task.Malloc->Free(PIDL);
}

bool GetPathFromPIDL(LPCITEMIDLIST PIDL, std::string& Path) {
  // No fixed buffer: a deep folder with non-Latin names is longer in UTF-8 than one.
  Path = PIDL ? ShellPathOfIDList(PIDL) : std::string();
  // An empty path counts as failure, and Path has then been cleared.
  return !Path.empty();
}

LPITEMIDLIST GetPIDLFromPath(const std::string& Path) {
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop)) || !desktop) return nullptr;
  std::u16string wide = AnsiToWide(Path);
  LPITEMIDLIST pidl = nullptr;
  ULONG eaten = 0;
  const HRESULT hr =
      desktop->ParseDisplayName(nullptr, nullptr, reinterpret_cast<LPCWSTR>(wide.c_str()), &eaten, &pidl, nullptr);
  // Released before the result is checked, so both exits are covered.
  desktop->Release();
  if (FAILED(hr)) {
    FreePIDL(pidl);
    return nullptr;
  }
  return pidl;
}

// Returns a pointer into the same list, not to be freed separately. The last item gives null, not
// the terminator.
LPITEMIDLIST NextPIDLItem(LPCITEMIDLIST PIDL) {
  if (!PIDL || PIDL->mkid.cb == 0) return nullptr;
  auto* next = reinterpret_cast<LPITEMIDLIST>(reinterpret_cast<BYTE*>(const_cast<ITEMIDLIST*>(PIDL)) + PIDL->mkid.cb);
  return next->mkid.cb == 0 ? nullptr : next;
}

UINT PIDLSize(LPCITEMIDLIST PIDL) {
  if (!PIDL) return 0;
  // Starts with the two bytes of the terminator: items of 20 and 30 bytes give 52, an empty list
  // 2.
  UINT size = 2;
  for (LPCITEMIDLIST p = PIDL; p && p->mkid.cb != 0;
       p = reinterpret_cast<LPCITEMIDLIST>(reinterpret_cast<const BYTE*>(p) + p->mkid.cb))
    size += p->mkid.cb;
  return size;
}

LPITEMIDLIST ClonePIDL(LPCITEMIDLIST PIDL) {
  if (!PIDL) return nullptr;
  TaskAllocator task;
  if (!task.Malloc) return nullptr;
  const UINT size = PIDLSize(PIDL);
  void* copy = task.Malloc->Alloc(size);
  if (!copy) return nullptr;
  // A flat copy is enough, because items are found by their sizes and not by pointers. The
  // terminator is included, and the caller frees the copy with FreePIDL.
  std::memcpy(copy, PIDL, size);
  return static_cast<LPITEMIDLIST>(copy);
}
