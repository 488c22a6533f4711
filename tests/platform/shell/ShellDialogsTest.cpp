// The shell's dialogs answered through the dialog answerer with real input: the folder
// chooser behind SHBrowseForFolder (callbacks, BFFM_ messages, the result) and the
// properties dialog (figures against stat, read-only applied or cancelled, a golden).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/Dialogs.h"
#include "platform/gui/ImageFiles.h"
#include "platform/gui/WindowDriver.h"
#include "platform/gui/WinUser.h"
#include "platform/shell/ShellAPI.h"
#include "platform/shell/ShellDialogs.h"
#include "platform/shell/ShlObj.h"
#include "tests/platform/shell/ShellGolden.h"
#include "tests/support/TestSupport.h"

namespace shelldialogstest {

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::WriteAll;
using V = std::vector<std::string>;

class ShellDialogs : public ::testing::Test {
protected:
  void TearDown() override {
    SetDialogAnswerer({});
    windriver::Pump();
  }
};

std::string PathOf(LPCITEMIDLIST pidl) {
  char path[MAX_PATH] = {};
  return SHGetPathFromIDListA(pidl, path) ? std::string(path) : std::string("<none>");
}

LPITEMIDLIST ParsePath(const std::string& path) {
  IShellFolder* desktop = nullptr;
  if (FAILED(SHGetDesktopFolder(&desktop))) return nullptr;
  const std::u16string wide = std::filesystem::path(path).u16string();
  LPITEMIDLIST pidl = nullptr;
  desktop->ParseDisplayName(nullptr, nullptr, wide.c_str(), nullptr, &pidl, nullptr);
  desktop->Release();
  return pidl;
}

void FreeThroughShellMalloc(LPITEMIDLIST pidl) {
  IMalloc* malloc = nullptr;
  ASSERT_EQ(SHGetMalloc(&malloc), S_OK);
  malloc->Free(pidl);
  malloc->Release();
}

POINT ItemPoint(TListBox* list, int index) {
  RECT r = list->ItemRect(index);
  return POINT{r.left + 30, (r.top + r.bottom) / 2};
}

// What the callback heard, and the window procedure the caller put in front of the dialog.
struct Heard {
  V Events;
  std::string Root;
  HWND Window = nullptr;
  LRESULT SelectOutside = -1, SelectInside = -1;
  int SeenThroughSubclass = 0;
};
Heard* heard = nullptr;
WNDPROC previousProc = nullptr;

LRESULT CallerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg >= BFFM_SETSTATUSTEXTA && msg <= BFFM_SETSTATUSTEXTW) ++heard->SeenThroughSubclass;
  return CallWindowProcA(previousProc, hwnd, msg, wParam, lParam);
}

int BrowseCallback(HWND window, UINT message, LPARAM lParam, LPARAM data) {
  Heard& h = *reinterpret_cast<Heard*>(data);
  if (message == BFFM_INITIALIZED) {
    h.Events.push_back("initialized");
    h.Window = window;
    // As the program's folder dialog does: subclass the window, then steer it.
    previousProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CallerProc)));
    SetWindowTextA(window, "Select folder");
    const std::string outside = "/";
    h.SelectOutside = SendMessageA(window, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(outside.c_str()));
    const std::string inside = h.Root + "/音楽";
    h.SelectInside = SendMessageA(window, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(inside.c_str()));
    SendMessageA(window, BFFM_SETSTATUSTEXTA, 0, reinterpret_cast<LPARAM>("Статус"));
  } else if (message == BFFM_SELCHANGED) {
    const std::string path = PathOf(reinterpret_cast<LPCITEMIDLIST>(lParam));
    h.Events.push_back("selchanged " +
                       (path.compare(0, h.Root.size(), h.Root) == 0 ? path.substr(h.Root.size()) : path));
  }
  return 0;
}

std::string StatusText(TCustomForm& form, const dialogs::TFolderDialogForm& f) {
  for (int i = 0; i < form.ControlCount(); ++i) {
    auto* label = dynamic_cast<TLabel*>(form.Controls(i));
    if (label && label != f.CaptionLabel) return label->Caption();
  }
  return "<no status line>";
}

// The whole run as the program drives it: callbacks in order, selection moved by path
// (not above the root) and by list, a click, and a non-Latin folder returned.
TEST_F(ShellDialogs, BrowseForFolderRunsTheCallbackAndReturnsTheChosenList) {
  TempDir dir;
  fs::create_directories(dir.path() / "Музыка" / "Альбом 字");
  fs::create_directories(dir.path() / "音楽");
  WriteAll(dir.path() / "file.txt", "x");
  Heard h;
  h.Root = fs::canonical(dir.path()).string();
  heard = &h;
  LPITEMIDLIST root = ParsePath(h.Root);
  ASSERT_NE(root, nullptr);

  std::string caption, status, edit;
  BOOL byList = FALSE;
  SetDialogAnswerer([&](TCustomForm& d) {
    auto& f = dynamic_cast<dialogs::TFolderDialogForm&>(d);
    caption = d.Caption();
    status = StatusText(d, f);
    // By list, from outside the callback, as W.
    LPITEMIDLIST music = ParsePath(h.Root + "/Музыка");
    byList = static_cast<BOOL>(SendMessageW(h.Window, BFFM_SETSELECTIONW, FALSE, reinterpret_cast<LPARAM>(music)));
    ILFree(music);
    windriver::Pump();
    // The list now shows ".." and the album: click the album, then OK.
    edit = f.PathEdit->Text();
    windriver::Click(f.FolderList->Handle(), ItemPoint(f.FolderList, 1));
    windriver::Pump();
    windriver::PressKey(f.FolderList->Handle(), VK_RETURN);
    windriver::Pump();
    return d.ModalResult();
  });
  char name[MAX_PATH] = "unchanged";
  BROWSEINFOA info;
  info.pidlRoot = root;
  info.pszDisplayName = name;
  info.lpszTitle = "Выберите папку";
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  info.lpfn = &BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(&h);
  LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(PathOf(chosen), h.Root + "/Музыка/Альбом 字");
  EXPECT_STREQ(name, "Альбом 字");
  FreeThroughShellMalloc(chosen);
  ILFree(root);

  EXPECT_EQ(h.Events, (V{"initialized", "selchanged /音楽", "selchanged /Музыка", "selchanged /Музыка/Альбом 字"}));
  EXPECT_EQ(h.SelectOutside, FALSE);
  EXPECT_EQ(h.SelectInside, TRUE);
  EXPECT_EQ(byList, TRUE);
  EXPECT_EQ(h.SeenThroughSubclass, 4);  // three from the callback, one from outside
  EXPECT_EQ(caption, "Select folder");
  EXPECT_EQ(status, "Статус");
  EXPECT_EQ(edit, h.Root + "/Музыка");
  heard = nullptr;
}

// Cancel gives null and leaves the name alone; a disabled OK chooses nothing; with no
// callback and no root the chooser opens on the file system's root.
TEST_F(ShellDialogs, BrowseForFolderCancelAndDisabledOk) {
  char16_t name[MAX_PATH] = u"unchanged";
  BROWSEINFOW info;
  info.pszDisplayName = name;
  std::string opened;
  SetDialogAnswerer([&](TCustomForm& d) {
    opened = dynamic_cast<dialogs::TFolderDialogForm&>(d).Selected();
    return static_cast<int>(mrCancel);
  });
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
  EXPECT_EQ(opened, "/");
  EXPECT_EQ(std::u16string(name), u"unchanged");

  info.lpfn = [](HWND window, UINT message, LPARAM, LPARAM) -> int {
    if (message == BFFM_SELCHANGED) SendMessageW(window, BFFM_ENABLEOK, 0, 0);
    return 0;
  };
  bool okEnabled = true;
  SetDialogAnswerer([&](TCustomForm& d) {
    auto& f = dynamic_cast<dialogs::TFolderDialogForm&>(d);
    okEnabled = f.OkButton->Enabled();
    windriver::PressKey(f.FolderList->Handle(), VK_RETURN);
    windriver::Pump();
    return d.ModalResult();
  });
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
  EXPECT_FALSE(okEnabled);
}

// The chooser is modal to the caller's window: owned by the form the caller's control lies
// in and centred on it; that form takes no click while the chooser runs (a click on its
// button through the window system does nothing) and takes them again after, active. An
// owner off the screen's corner keeps the chooser on the screen; a disabled one stays so.
TEST_F(ShellDialogs, BrowseForFolderIsModalToItsOwnerAndCentredOnIt) {
  TForm owner(nullptr);
  owner.SetBounds(140, 90, 460, 380);
  auto* button = new TButton(&owner);
  button->SetParent(&owner);
  button->SetBounds(10, 10, 100, 30);
  int clicks = 0;
  button->OnClick = [&](TObject*) { ++clicks; };
  owner.Show();
  windriver::Pump();
  HWND dialogOwner = nullptr;
  RECT dialog{};
  BOOL enabledDuring = TRUE;
  int clicksDuring = -1;
  SetDialogAnswerer([&](TCustomForm& d) {
    dialogOwner = GetWindow(d.Handle(), GW_OWNER);
    GetWindowRect(d.Handle(), &dialog);
    enabledDuring = IsWindowEnabled(owner.Handle());
    windriver::Click(button->Handle(), POINT{20, 10});
    windriver::Pump();
    clicksDuring = clicks;
    auto& f = dynamic_cast<dialogs::TFolderDialogForm&>(d);
    windriver::Click(f.CancelButton->Handle(), POINT{10, 10});
    windriver::Pump();
    return d.ModalResult();
  });
  BROWSEINFOW info;
  info.hwndOwner = button->Handle();
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
  EXPECT_EQ(dialogOwner, owner.Handle());
  EXPECT_FALSE(enabledDuring);
  EXPECT_EQ(clicksDuring, 0);
  RECT around{};
  GetWindowRect(owner.Handle(), &around);
  EXPECT_NEAR((dialog.left + dialog.right) / 2, (around.left + around.right) / 2, 1);
  EXPECT_NEAR((dialog.top + dialog.bottom) / 2, (around.top + around.bottom) / 2, 1);
  EXPECT_GT(dialog.right - dialog.left, 300);
  EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
  EXPECT_EQ(GetActiveWindow(), owner.Handle());
  windriver::Click(button->Handle(), POINT{20, 10});
  windriver::Pump();
  EXPECT_EQ(clicks, 1);

  owner.SetBounds(-200, -150, 300, 200);
  EnableWindow(owner.Handle(), FALSE);
  RECT area{};
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0));
  SetDialogAnswerer([&](TCustomForm& d) {
    GetWindowRect(d.Handle(), &dialog);
    return static_cast<int>(mrCancel);
  });
  info.hwndOwner = owner.Handle();
  EXPECT_EQ(SHBrowseForFolderW(&info), nullptr);
  EXPECT_EQ(dialog.left, area.left);
  EXPECT_EQ(dialog.top, area.top);
  EXPECT_FALSE(IsWindowEnabled(owner.Handle()));
}

// --- The properties dialog ---

std::string StatOut(const std::string& format, const std::string& path) {
  std::string out;
  EXPECT_EQ(testsupport::Run("stat -c '" + format + "' '" + path + "'", &out), 0);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string Grouped(const std::string& digits) {
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// One file: the figures agree with stat; Cancel keeps the mode, OK applies read-only.
TEST_F(ShellDialogs, PropertiesOfOneFileAgreeWithStatAndApplyReadOnly) {
  TempDir dir;
  const std::string file = dir.file("Песня 歌.mp3");
  WriteAll(file, std::string(12345, 'a'));
  chmod(file.c_str(), 0664);
  std::string name, size, location, modified, accessed, type;
  TCheckBoxState state = cbGrayed;
  bool apply = false;
  SetDialogAnswerer([&](TCustomForm& d) {
    auto& f = dynamic_cast<shell::TShellPropertiesForm&>(d);
    name = f.NameEdit->Text();
    size = f.FieldValue("Size:");
    location = f.FieldValue("Location:");
    modified = f.FieldValue("Modified:");
    accessed = f.FieldValue("Accessed:");
    type = f.FieldValue("Type:");
    state = f.ReadOnlyCheck->State();
    windriver::Click(f.ReadOnlyCheck->Handle(), POINT{6, 8});
    windriver::Pump();
    windriver::PressKey(f.ReadOnlyCheck->Handle(), apply ? VK_RETURN : VK_ESCAPE);
    windriver::Pump();
    return d.ModalResult();
  });
  EXPECT_TRUE(ShowShellProperties(nullptr, {file}));
  EXPECT_EQ(name, "Песня 歌.mp3");
  EXPECT_EQ(size, Grouped(StatOut("%s", file)) + " bytes");
  EXPECT_EQ(location, dir.path().string());
  EXPECT_EQ(modified, StatOut("%y", file).substr(0, 19));
  EXPECT_EQ(accessed, StatOut("%x", file).substr(0, 19));
  EXPECT_FALSE(type.empty());
  EXPECT_EQ(state, cbUnchecked);
  EXPECT_EQ(StatOut("%a", file), "664");  // cancelled

  apply = true;
  SHELLEXECUTEINFOA info;
  info.lpVerb = "properties";
  info.lpFile = file.c_str();
  info.fMask = 12;
  EXPECT_TRUE(ShellExecuteExA(&info));
  EXPECT_EQ(StatOut("%a", file), "444");
  // Shown again, the file reads as read-only; unticking gives the owner write back.
  EXPECT_TRUE(ShowShellProperties(nullptr, {file}));
  EXPECT_EQ(state, cbChecked);
  EXPECT_EQ(StatOut("%a", file), "644");
  // Apply writes at once; a later Cancel does not take it back.
  SetDialogAnswerer([&](TCustomForm& d) {
    auto& f = dynamic_cast<shell::TShellPropertiesForm&>(d);
    windriver::Click(f.ReadOnlyCheck->Handle(), POINT{6, 8});
    windriver::Pump();
    windriver::Click(f.ApplyButton->Handle(), POINT{20, 10});
    windriver::Pump();
    EXPECT_EQ(StatOut("%a", file), "444");
    windriver::PressKey(f.ReadOnlyCheck->Handle(), VK_ESCAPE);
    windriver::Pump();
    return d.ModalResult();
  });
  EXPECT_TRUE(ShowShellProperties(nullptr, {file}));
  EXPECT_EQ(StatOut("%a", file), "444");
  // A missing item shows nothing.
  bool shown = false;
  SetDialogAnswerer([&](TCustomForm&) {
    shown = true;
    return static_cast<int>(mrOk);
  });
  EXPECT_FALSE(ShowShellProperties(nullptr, {file, dir.file("gone")}));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(shown);
}

// Several items: counts, total size (the folder's contents included, as find counts
// them), the common folder, and the mixed read-only state that OK leaves alone.
TEST_F(ShellDialogs, PropertiesOfSeveralItemsSummarise) {
  TempDir dir;
  WriteAll(dir.path() / "a.mp3", std::string(10, 'a'));
  WriteAll(dir.path() / "b.flac", std::string(2000, 'b'));
  fs::create_directories(dir.path() / "Папка" / "inner");
  WriteAll(dir.path() / "Папка" / "c.txt", std::string(5, 'c'));
  WriteAll(dir.path() / "Папка" / "inner" / "d", std::string(1234567, 'd'));
  chmod(dir.file("a.mp3").c_str(), 0444);
  std::string found;
  ASSERT_EQ(testsupport::Run("find '" + dir.path().string() + "' -type f -printf '%s\\n' | awk '{s+=$1} END {print s}'",
                             &found),
            0);
  found.pop_back();

  std::string summary, size, location, type, single;
  TCheckBoxState state = cbUnchecked;
  SetDialogAnswerer([&](TCustomForm& d) {
    auto& f = dynamic_cast<shell::TShellPropertiesForm&>(d);
    summary = f.SummaryLabel ? f.SummaryLabel->Caption() : "";
    size = f.FieldValue("Size:");
    location = f.FieldValue("Location:");
    type = f.FieldValue("Type:");
    single = f.FieldValue("Contains:");
    state = f.ReadOnlyCheck->State();
    return static_cast<int>(mrOk);
  });
  const V items{dir.file("a.mp3"), dir.file("b.flac"), dir.file("Папка")};
  EXPECT_TRUE(ShowShellProperties(nullptr, items));
  EXPECT_EQ(summary, "2 Files, 1 Folder");
  EXPECT_EQ(size, Grouped(found) + " bytes");
  EXPECT_EQ(location, "All in " + dir.path().string());
  EXPECT_EQ(type, "Multiple types");
  EXPECT_EQ(state, cbGrayed);
  EXPECT_EQ(StatOut("%a", dir.file("a.mp3")), "444");
  EXPECT_EQ(StatOut("%a", dir.file("b.flac")).substr(0, 2), "64");

  // The folder alone: what it contains.
  EXPECT_TRUE(ShowShellProperties(nullptr, {dir.file("Папка")}));
  EXPECT_EQ(single, "2 Files, 1 Folder");
  EXPECT_EQ(size, "1,234,572 bytes");
}

TEST_F(ShellDialogs, PropertiesDialogLooksRight) {
  TempDir dir;
  const std::string file = dir.file("Песня.mp3");
  WriteAll(file, std::string(4096, 'a'));
  chmod(file.c_str(), 0644);
  // Fixed times, shown in UTC, so the picture stays put.
  std::optional<testsupport::ScopedEnv> utc(std::in_place, "TZ", "UTC");
  tzset();
  timeval times[2] = {{1700000000, 0}, {1600000000, 0}};
  utimes(file.c_str(), times);
  bool matched = false;
  SetDialogAnswerer([&](TCustomForm& d) {
    auto& f = dynamic_cast<shell::TShellPropertiesForm&>(d);
    for (auto& field : f.Fields) {
      // The temporary folder, and the type name that depends on shared-mime-info.
      if (field.Caption->Caption() == "Location:") field.Value->SetCaption("/tmp/tagvane-test");
      if (field.Caption->Caption() == "Type:") field.Value->SetCaption("MP3 audio");
    }
    windriver::Pump();
    HBITMAP shot = windriver::Capture(d.Handle());
    matched = static_cast<bool>(shellgolden::LooksLike(shot, "properties_dialog", 64, 150));
    DeleteObject(shot);
    return static_cast<int>(mrCancel);
  });
  EXPECT_TRUE(ShowShellProperties(nullptr, {file}));
  utc.reset();
  tzset();
  EXPECT_TRUE(matched);
}

}  // namespace shelldialogstest
