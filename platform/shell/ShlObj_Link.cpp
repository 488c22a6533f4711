// Shell links over symbolic links, and the class factory that makes them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/core/Files.h"
#include "platform/shell/ShellFolders.h"
#include "platform/shell/ShellItems.h"
#include "platform/shell/ShlObj.h"

namespace {

// Copies at most size - 1 UTF-16 units and then terminates, so a text that is too long is cut and
// still answers S_OK. With size 4, "abcdef" gives n = 3 and leaves "abc" plus the terminator.
HRESULT LinkCopyOut(const std::u16string& text, LPWSTR out, int size) {
  if (!out || size <= 0) return E_INVALIDARG;
  const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), out);
  out[n] = 0;
  return S_OK;
}

// A link object held in memory. Target is the one field that Save writes to disk, as the text of a
// symbolic link. The description, arguments, icon and the rest live in the object until the next
// Load resets them. File remembers where the link was loaded from or saved to.
class ShellLinkObject final : public ComObject<IShellLinkW, IPersistFile> {
public:
  HRESULT GetPath(LPWSTR file, int size, WIN32_FIND_DATAW* data, DWORD) override {
    // Cleared before any return, so the caller finds defined data even when the buffer is refused
    // or no target is set.
    if (data) *data = WIN32_FIND_DATAW{};
    if (HRESULT hr = LinkCopyOut(shell::Widen(Target), file, size); FAILED(hr)) return hr;
    if (Target.empty()) return S_FALSE;
    if (data) {
      LPITEMIDLIST pidl = nullptr;
      // Best effort: without an ID list the data stays zeroed, and the path already copied still
      // makes the call S_OK.
      if (GetIDList(&pidl) == S_OK) SHGetDataFromIDListW(nullptr, pidl, SHGDFIL_FINDDATA, data, sizeof *data);
      ILFree(pidl);
    }
    return S_OK;
  }
  HRESULT GetIDList(LPITEMIDLIST* pidl) override {
    if (!pidl) return E_POINTER;
    *pidl = nullptr;
    std::vector<shell::ItemData> items;
    // S_FALSE is a success code to SUCCEEDED, which is why GetPath compares the result with S_OK.
    // On S_OK the caller owns the list and frees it with ILFree.
    if (Target.empty() || !shell::AbsoluteItemsOfPath(Target, &items)) return S_FALSE;
    *pidl = shell::MakeIDList(items);
    return *pidl ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT SetIDList(LPCITEMIDLIST pidl) override {
    // Resolved before Target is touched, so a list that has no path leaves the link as it was.
    const std::string path = ShellPathOfIDList(pidl);
    if (path.empty()) return E_INVALIDARG;
    Target = path;
    Dirty = true;
    return S_OK;
  }
  HRESULT GetDescription(LPWSTR name, int size) override { return LinkCopyOut(Description, name, size); }
  HRESULT SetDescription(LPCWSTR name) override { return Store(&Description, name); }
  HRESULT GetWorkingDirectory(LPWSTR dir, int size) override { return LinkCopyOut(WorkingDirectory, dir, size); }
  HRESULT SetWorkingDirectory(LPCWSTR dir) override { return Store(&WorkingDirectory, dir); }
  HRESULT GetArguments(LPWSTR args, int size) override { return LinkCopyOut(Arguments, args, size); }
  HRESULT SetArguments(LPCWSTR args) override { return Store(&Arguments, args); }
  HRESULT GetHotkey(WORD* hotkey) override {
    if (!hotkey) return E_POINTER;
    *hotkey = Hotkey;
    return S_OK;
  }
  HRESULT SetHotkey(WORD hotkey) override {
    Hotkey = hotkey;
    return S_OK;
  }
  HRESULT GetShowCmd(int* show) override {
    if (!show) return E_POINTER;
    *show = ShowCmd;
    return S_OK;
  }
  HRESULT SetShowCmd(int show) override {
    ShowCmd = show;
    return S_OK;
  }
  HRESULT GetIconLocation(LPWSTR path, int size, int* index) override {
    // Written before the copy, so the index arrives even when the path buffer is refused.
    if (index) *index = IconIndex;
    return LinkCopyOut(IconPath, path, size);
  }
  HRESULT SetIconLocation(LPCWSTR path, int index) override {
    IconIndex = index;
    return Store(&IconPath, path);
  }
  HRESULT SetRelativePath(LPCWSTR, DWORD) override { return S_OK; }
  HRESULT Resolve(HWND, DWORD) override {
    struct stat st;
    // stat follows links, so a target that is itself a dangling link counts as not found. Callers
    // have to compare with S_OK, because S_FALSE passes SUCCEEDED.
    return !Target.empty() && stat(Target.c_str(), &st) == 0 ? S_OK : S_FALSE;
  }
  HRESULT SetPath(LPCWSTR file) override {
    if (!file || !*file) return E_INVALIDARG;
    std::string path = shell::Narrow(file);
    // Done before resolving, so "dir\file" and "dir/file" name the same target.
    std::replace(path.begin(), path.end(), '\\', '/');
    Target = core::ResolveFilePath(path);
    Dirty = true;
    return S_OK;
  }

  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID_ShellLink;
    return S_OK;
  }
  HRESULT IsDirty() override { return Dirty ? S_OK : S_FALSE; }
  // Everything that can fail runs on locals first. A failed load therefore leaves the previous
  // link, its File and its Dirty flag untouched.
  HRESULT Load(LPCWSTR file, DWORD) override {
    if (!file) return E_INVALIDARG;
    const std::string path = core::ResolveFilePath(shell::Narrow(file));
    std::vector<char> buffer(4096);
    const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
    // readlink neither terminates the text nor reports that it was cut, so a completely filled
    // buffer is taken as cut. The longest target accepted is 4095 bytes.
    if (n < 0 || static_cast<std::size_t>(n) >= buffer.size()) return E_FAIL;
    std::string target(buffer.data(), static_cast<std::size_t>(n));
    if (target.empty()) return E_FAIL;
    // A relative target is relative to the link's own folder.
    if (target[0] != '/') target = path.substr(0, path.rfind('/') + 1) + target;
    // Folds "." and ".." by text alone, without asking the disk. For the link /a/b/l with the
    // target ../c, the joined /a/b/../c becomes /a/c.
    Target = std::filesystem::path(target).lexically_normal().string();
    if (Target.size() > 1 && Target.back() == '/') Target.pop_back();
    // A symbolic link stores nothing but its target, so the other fields return to their initial
    // values. Otherwise those of the link loaded before would show through.
    Description.clear();
    WorkingDirectory.clear();
    Arguments.clear();
    IconPath.clear();
    IconIndex = 0;
    Hotkey = 0;
    ShowCmd = 1;
    File = path;
    Dirty = false;
    return S_OK;
  }
  HRESULT Save(LPCWSTR file, BOOL remember) override {
    // A null name saves to the file last loaded or remembered. A new object has none, so it is
    // refused.
    const std::string path = file ? shell::Narrow(file) : File;
    if (path.empty() || Target.empty()) return E_INVALIDARG;
    struct stat st;
    // lstat looks at the entry itself: an existing link may be replaced, even a dangling one,
    // while a real file or folder is refused. A missing entry makes lstat fail and passes.
    if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    // Made under a free name and renamed over an old link, so a reader never finds none.
    const std::string step = path + ".link-" + std::to_string(getpid());
    // A step file left under the same process number would make symlink fail, since symlink never
    // overwrites. Usually there is none, so the result is not looked at.
    unlink(step.c_str());
    if (symlink(Target.c_str(), step.c_str()) != 0) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    // The step lies in the same folder as the link, which keeps the rename within one directory.
    // Renaming onto a symbolic link replaces the link and not what it points to.
    if (rename(step.c_str(), path.c_str()) != 0) {
      unlink(step.c_str());
      return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }
    // Without remember, a save under another name leaves File pointing at the earlier one.
    if (remember || !file) File = path;
    Dirty = false;
    return S_OK;
  }
  HRESULT SaveCompleted(LPCWSTR) override { return S_OK; }
  HRESULT GetCurFile(LPWSTR* file) override {
    if (!file) return E_POINTER;
    *file = shell::TaskString(shell::Widen(File));
    // The string comes from CoTaskMemAlloc and the caller frees it. An object with no file yet
    // hands out an empty string with S_FALSE.
    return File.empty() ? S_FALSE : S_OK;
  }

protected:
  void* QueryMore(REFIID iid) override {
    // IPersist is a base of IPersistFile and is not in the ComObject list, so it is answered here,
    // by way of the IPersistFile part.
    if (iid == IID_IPersist) return static_cast<IPersist*>(static_cast<IPersistFile*>(this));
    return nullptr;
  }

private:
  // Shared by the text setters: null clears the field, and either way the link becomes dirty.
  HRESULT Store(std::u16string* field, LPCWSTR text) {
    *field = text ? std::u16string(text) : std::u16string();
    Dirty = true;
    return S_OK;
  }
  std::string Target, File;
  std::u16string Description, WorkingDirectory, Arguments, IconPath;
  int IconIndex = 0, ShowCmd = 1;
  WORD Hotkey = 0;
  bool Dirty = false;
};

class ShellLinkFactory final : public ComObject<IClassFactory> {
public:
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    ComPtr<ShellLinkObject> link = ComPtr<ShellLinkObject>::Adopt(new ShellLinkObject);
    // QueryInterface takes the caller's own reference. The ComPtr gives up the first one on
    // return, so an interface the object lacks leaves no object behind.
    return link->QueryInterface(iid, object);
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace

bool ShellRegisterClasses() {
  static std::once_flag once;
  // Later calls, from any thread, find the class already registered. The cookie is not kept, so
  // the registration is never revoked here.
  std::call_once(once, [] {
    ShellLinkFactory* factory = new ShellLinkFactory;
    DWORD cookie = 0;
    CoRegisterClassObject(CLSID_ShellLink, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    // The class table holds its own reference to the factory, so the creator's can go.
    factory->Release();
  });
  return true;
}
