/*
 * Runs the folder dialog and its item-list helpers against real directories in a temporary tree,
 * with nobody at the screen. Tests that show the dialog install an answerer first; it receives the
 * form while Execute runs, drives it with simulated mouse input and returns the modal result. What
 * it sees is copied into locals of the test and checked once Execute has returned. One test swaps
 * in a chooser function instead, which records the request and picks nothing. The remaining tests
 * check the Folder property, the helper functions and the lifetime of the global icon cache
 * directly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "hue/controls/HueFolderDlg.h"
#include "platform/core/CodePages.h"
#include "platform/gui/WindowDriver.h"
#include "platform/shell/ShellDialogs.h"

namespace fs = std::filesystem;

namespace {

// The process id in the name keeps test processes that run side by side apart. Trees in one
// process share the same path, so only one may live at a time. The root is the path as built;
// canonical is the same folder with symbolic links resolved, the form in which folders read back.
struct FolderTree {
  FolderTree() {
    root = fs::temp_directory_path() / ("hue_folderdlg_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "one" / "two");
    fs::create_directories(root / "Музыка");
    // Taken last because fs::canonical throws for a path that does not exist yet.
    canonical = fs::canonical(root).string();
  }
  ~FolderTree() {
    std::error_code ec;
    // The overload with an error code does not throw; an exception leaving a destructor would end
    // the whole test program.
    fs::remove_all(root, ec);
    // Answerers capture locals of their test by reference, so none may stay installed for the next
    // test.
    SetDialogAnswerer({});
  }
  fs::path root;
  std::string canonical;
};

std::string StatusLine(TCustomForm& form, const dialogs::TFolderDialogForm& f) {
  for (int i = 0; i < form.ControlCount(); ++i) {
    auto* label = dynamic_cast<TLabel*>(form.Controls(i));
    if (label && label != f.CaptionLabel) return label->Caption();
  }
  return "<none>";
}

// Gives a point in the list's own client coordinates, 30 pixels into the row and halfway down it:
// a row from 16 to 32 gives y = 24. The index must be a valid one, so callers check IndexOf first.
POINT ListItemPoint(TListBox* list, int index) {
  RECT r = list->ItemRect(index);
  return POINT{r.left + 30, (r.top + r.bottom) / 2};
}

TEST(HueShellUtils, PIDLHelpers) {
  FolderTree t;
  LPITEMIDLIST two = GetPIDLFromPath(t.canonical + "/one/two");
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(PIDLSize(two), ILGetSize(two));
  EXPECT_EQ(PIDLSize(nullptr), 0u);
  // Walking the items: the shell's own walk is the oracle.
  const std::string path = t.canonical + "/one/two";
  for (LPITEMIDLIST mine = two, theirs = two; mine || theirs;) {
    mine = NextPIDLItem(mine);
    theirs = ILGetNext(theirs);
    // After the last item ILGetNext points at the terminator, whose cb is 0, while NextPIDLItem is
    // expected to return null there. Without this step the two walks would differ at the end of
    // every list.
    if (theirs && theirs->mkid.cb == 0) theirs = nullptr;
    ASSERT_EQ(mine, theirs);
  }
  EXPECT_NE(NextPIDLItem(two), nullptr);
  EXPECT_EQ(NextPIDLItem(nullptr), nullptr);
  LPITEMIDLIST copy = ClonePIDL(two);
  ASSERT_NE(copy, nullptr);
  // A different address with the same bytes: the copy must be a block of its own, as both lists
  // are freed separately below.
  EXPECT_NE(copy, two);
  EXPECT_EQ(std::memcmp(copy, two, PIDLSize(two)), 0);
  EXPECT_EQ(ClonePIDL(nullptr), nullptr);
  std::string read;
  EXPECT_TRUE(GetPathFromPIDL(copy, read));
  EXPECT_EQ(read, path);
  FreePIDL(copy);
  FreePIDL(two);
  FreePIDL(nullptr);
  // A block the task allocator did not make is left alone.
  std::vector<unsigned char> foreign(64, 0);
  // 32 bytes in, the pointer is not the start of any allocation, and the vector still has to free
  // its buffer itself.
  FreePIDL(reinterpret_cast<LPITEMIDLIST>(foreign.data() + 32));
  EXPECT_EQ(GetPIDLFromPath(t.canonical + "/missing/folder"), nullptr);
  // Special folders: the desktop resolves, 0xFEFE never does, a virtual folder has no path.
  struct Case {
    // Resolving and having a path are separate answers: sfoMyComputer gives an item list but no
    // file system path, so it expects true and then false.
    TShellFolders folder;
    bool resolves, hasPath;
  };
  for (const Case& c :
       {Case{sfoDesktopExpanded, false, false}, Case{sfoDesktop, true, true}, Case{sfoPersonal, true, true},
        Case{sfoMyComputer, true, false}, Case{sfoFonts, false, false}, Case{sfoCustom, true, true}}) {
    SCOPED_TRACE(ShellFolderNumber(c.folder));
    LPITEMIDLIST p = GetFolderPIDL(c.folder, t.canonical + "/one");
    EXPECT_EQ(p != nullptr, c.resolves);
    // Starts out filled, so the check for an empty string below proves that a failed call clears
    // the caller's text and does not just leave it alone.
    std::string s = "x";
    EXPECT_EQ(GetPathFromPIDL(p, s), c.hasPath);
    if (!c.hasPath) {
      EXPECT_EQ(s, "");
    }
    if (c.folder == sfoCustom) {
      EXPECT_EQ(s, t.canonical + "/one");
    }
    FreePIDL(p);
  }
  EXPECT_EQ(ShellFolderNumber(sfoDesktopExpanded), 0xFEFE);
  EXPECT_EQ(ShellFolderNumber(sfoMyComputer), 17);
  EXPECT_EQ(ShellFolderNumber(sfoPrintHood), 27);
  // Three options give two bits: bfoShowPath has no browse flag and concerns only what the dialog
  // displays.
  EXPECT_EQ(BrowseFlags({bfoFileSysDirsOnly, bfoStatusText, bfoShowPath}), BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT);
  EXPECT_EQ(BrowseFlags({bfoBrowseForComputer, bfoBrowseIncludeFiles}), BIF_BROWSEFORCOMPUTER | BIF_BROWSEINCLUDEFILES);
}

TEST(HueFolderDialog, FolderProperty) {
  FolderTree t;
  THueFolderDialog d(nullptr);
  int changes = 0;
  // The count separates the two outcomes below: a path that resolves raises OnChange, while text
  // that names no folder is stored without it.
  d.OnChange = [&](TObject*) { ++changes; };
  d.SetFolder(t.root.string() + "/one/two/");
  EXPECT_EQ(d.GetFolder(), t.canonical + "/one/two");  // the canonical path
  EXPECT_EQ(changes, 1);
  d.SetFolder("not a path at all");
  EXPECT_EQ(d.GetFolder(), "not a path at all");  // kept as it is
  EXPECT_EQ(changes, 1);
}

// A typed folder means its "." and ".." by the text and may end in separators: Folder
// reads back as the folder it names. One that names nothing stays as typed.
TEST(HueFolderDialog, FolderTakesDotsByTheText) {
  FolderTree t;
  const std::string r = t.root.string();
  // Parsed tells whether the typed text names an existing folder, and with it whether OnChange is
  // expected once or not at all.
  struct Case {
    std::string Typed, ReadBack;
    bool Parsed;
  };
  // In "/one/missing/../two/" the missing folder and its ".." cancel out as text, so one/two is
  // found although "missing" is not on the disk. The last two cases still end in "missing" after
  // that and come back exactly as typed, trailing separator included.
  const Case cases[] = {
      {r + "/one/two/../two", t.canonical + "/one/two", true},
      {r + "/one/missing/../two/", t.canonical + "/one/two", true},
      {r + "/./Музыка/.", t.canonical + "/Музыка", true},
      {r + "/one/two/..", t.canonical + "/one", true},
      {r + "//one\\two\\", t.canonical + "/one/two", true},
      {r + "/one/two/../../missing/..", t.canonical, true},
      {r + "/one/../missing", r + "/one/../missing", false},
      {r + "/one/two/../missing/", r + "/one/two/../missing/", false},
  };
  for (const Case& c : cases) {
    // A new dialog for each case, so the count starts at 0 and no folder from an earlier case can
    // show through.
    THueFolderDialog d(nullptr);
    int changes = 0;
    d.OnChange = [&](TObject*) { ++changes; };
    d.SetFolder(c.Typed);
    EXPECT_EQ(d.GetFolder(), c.ReadBack) << c.Typed;
    EXPECT_EQ(changes, c.Parsed ? 1 : 0) << c.Typed;
  }
}

// A deep folder of Cyrillic and CJK names: more than 300 bytes of UTF-8, read back whole.
TEST(HueFolderDialog, LongNonLatinPathComesBackWhole) {
  FolderTree t;
  fs::path deep = t.root;
  // Five names of 27 bytes, five of 30 and ten separators make 295 bytes; the path of the root
  // brings the total above 300.
  for (int i = 0; i < 10; ++i) deep /= (i % 2 ? "Альбомы и записи" : "音楽のフォルダ名前");
  fs::create_directories(deep);
  const std::string want = fs::canonical(deep).string();
  ASSERT_GT(want.size(), 300u);
  LPITEMIDLIST p = GetPIDLFromPath(want);
  std::string read;
  EXPECT_TRUE(GetPathFromPIDL(p, read));
  EXPECT_EQ(read, want);
  FreePIDL(p);
  // Chosen in the dialog: Folder is the whole path.
  THueFolderDialog d(nullptr);
  // Opens on the parent, so that the deepest folder is a row of the list and can be chosen by
  // name.
  d.SetFolder(fs::canonical(deep.parent_path()).string());
  SetDialogAnswerer([&](TCustomForm& form) {
    auto& f = dynamic_cast<dialogs::TFolderDialogForm&>(form);
    const int index = f.FolderList->Items()->IndexOf(deep.filename().string());
    // EXPECT and not ASSERT, because ASSERT expands to a plain return, which does not compile in a
    // lambda that returns a value.
    EXPECT_GE(index, 0);
    windriver::Click(f.FolderList->Handle(), ListItemPoint(f.FolderList, index));
    windriver::Pump();
    windriver::Click(f.OkButton->Handle(), POINT{10, 10});
    windriver::Pump();
    return form.ModalResult();
  });
  ASSERT_TRUE(d.Execute());
  EXPECT_EQ(d.GetFolder(), want);
}

TEST(HueFolderDialog, CancelRestoresFolderAndShowPathSetsTheStatus) {
  FolderTree t;
  auto owner = std::make_unique<TForm>(nullptr);
  THueFolderDialog d(owner.get());
  d.Options = {bfoShowPath};
  d.DialogTitle = "Select folder";
  d.SetFolder(t.canonical + "/one");
  std::string caption, statusAtStart, statusAfterMove, folderDuring;
  SetDialogAnswerer([&](TCustomForm& form) {
    auto& f = dynamic_cast<dialogs::TFolderDialogForm&>(form);
    caption = form.Caption();
    statusAtStart = StatusLine(form, f);
    const int index = f.FolderList->Items()->IndexOf("two");
    EXPECT_GE(index, 0);
    windriver::Click(f.FolderList->Handle(), ListItemPoint(f.FolderList, index));
    windriver::Pump();
    // Folder is read while the dialog is still open: it already follows the selection, which gives
    // the cancel something to undo.
    folderDuring = d.GetFolder();
    statusAfterMove = StatusLine(form, f);
    // Ends the dialog as cancelled without clicking any button.
    return static_cast<int>(mrCancel);
  });
  EXPECT_FALSE(d.Execute());
  EXPECT_EQ(caption, "Select folder");
  EXPECT_EQ(statusAtStart, t.canonical + "/one");  // the dialog opened on the current folder
  EXPECT_EQ(folderDuring, t.canonical + "/one/two");
  EXPECT_EQ(statusAfterMove, t.canonical + "/one/two");
  EXPECT_EQ(d.GetFolder(), t.canonical + "/one");  // cancelled: as before the call
  EXPECT_EQ(d.DialogHandle(), nullptr);
}

TEST(HueFolderDialog, CustomButtonInDialogUnits) {
  FolderTree t;
  THueFolderDialog d(nullptr);
  d.ShowCustomButton = true;
  d.CustomButtonCaption = "New folder";
  int clicks = 0;
  d.OnCustomButtonClick = [&](TObject*) { ++clicks; };
  d.SetFolder(t.canonical);
  RECT got{}, want{};
  std::string text;
  SetDialogAnswerer([&](TCustomForm& form) {
    // Can only be read in here, while the dialog is open; after Execute it is null again.
    TButton* b = d.CustomButton();
    EXPECT_NE(b, nullptr);
    if (!b) return static_cast<int>(mrCancel);
    text = b->Caption();
    got = b->BoundsRect();
    RECT client{};
    GetClientRect(form.Handle(), &client);
    // The rectangles are position and size in dialog units: r0 is the whole template, r1 lends its
    // left edge, r2 its top and its size.
    const RECT r0 = DlgUnitsToPixels(46, 21, 212, 188), r1 = DlgUnitsToPixels(7, 42, 197, 112),
               r2 = DlgUnitsToPixels(100, 166, 50, 14);
    const int w = client.right, h = client.bottom;
    // Scales a template distance to the real client area, multiplying before the integer division
    // to keep precision. With a template 400 pixels wide and a client of 500, 40 becomes 40 * 500
    // / 400 + 1 = 51.
    const auto sx = [&](int v) { return v * w / (r0.right - r0.left) + 1; };
    const auto sy = [&](int v) { return v * h / (r0.bottom - r0.top) + 1; };
    want = RECT{sx(r1.left) + 1, sy(r2.top) - 1, 0, 0};
    want.right = want.left + sx(r2.right - r2.left) + 1;
    want.bottom = want.top + sy(r2.bottom - r2.top) - 1;
    // As a direct child of the form, the button has bounds in the form's client coordinates, the
    // same ones that want is computed in.
    EXPECT_EQ(::GetParent(b->Handle()), form.Handle());
    windriver::Click(b->Handle(), POINT{3, 3});
    windriver::Pump();
    return static_cast<int>(mrCancel);
  });
  d.Execute();
  EXPECT_EQ(text, "New folder");
  EXPECT_EQ(got.left, want.left);
  EXPECT_EQ(got.top, want.top);
  EXPECT_EQ(got.right, want.right);
  EXPECT_EQ(got.bottom, want.bottom);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(d.CustomButton(), nullptr);  // freed with the dialog
}

// What the dialog was asked: owner, root, flags and prompt, seen by a chooser of our own.
BROWSEINFOW seenInfo;
// A copy of the text, since the pointer kept in seenInfo need not stay valid once the chooser has
// returned.
std::u16string seenTitle;
bool seenRoot = false;
// Returning null is how a chooser reports that nothing was picked, so Execute gives false and no
// item list has to be freed.
LPITEMIDLIST RecordingChooser(BROWSEINFOW* info, BOOL) {
  seenInfo = *info;
  seenTitle = info->lpszTitle ? reinterpret_cast<const char16_t*>(info->lpszTitle) : u"";
  seenRoot = info->pidlRoot != nullptr;
  return nullptr;
}

TEST(HueFolderDialog, OwnerRootAndFlags) {
  ShellFolderChooser old = SetShellFolderChooser(&RecordingChooser);
  auto main = std::make_unique<TForm>(nullptr);
  TCustomForm* oldMain = Application->MainForm();
  Application->SetMainForm(main.get());
  {
    TComponent plainOwner(nullptr);
    THueFolderDialog d(&plainOwner);  // no parent, an owner that is no window: the main form
    d.Prompt = "Папка";
    d.Options = {bfoFileSysDirsOnly, bfoShowPath};
    EXPECT_FALSE(d.Execute());
    EXPECT_EQ(seenInfo.hwndOwner, main->Handle());
    EXPECT_EQ(d.GetParent(), main.get());
    EXPECT_FALSE(seenRoot);  // sfoDesktopExpanded: the whole desktop
    EXPECT_EQ(seenInfo.ulFlags, BIF_RETURNONLYFSDIRS);
    EXPECT_EQ(seenTitle, u"Папка");
    d.RootFolder = sfoPersonal;
    d.Execute();
    EXPECT_TRUE(seenRoot);
  }
  {
    auto owner = std::make_unique<TForm>(nullptr);
    THueFolderDialog d(owner.get());  // a windowed owner owns it
    d.Execute();
    EXPECT_EQ(seenInfo.hwndOwner, owner->Handle());
    auto parent = std::make_unique<TForm>(nullptr);
    d.SetParent(parent.get());
    EXPECT_EQ(d.GetParent(), parent.get());
    parent.reset();  // freed: forgotten
    EXPECT_EQ(d.GetParent(), owner.get());
  }
  // Put back before main is destroyed at the end of the test, so that Application does not keep a
  // pointer to a freed form.
  Application->SetMainForm(oldMain);
  SetShellFolderChooser(old);
}

TEST(HueFolderDialog, IconCacheLivesFromStartToShutDown) {
  // The cache is one global pointer, so this holds only if no earlier test in the process left it
  // initialised.
  EXPECT_EQ(ShellIconCache, nullptr);
  InitHueFolderDlg();
  ASSERT_NE(ShellIconCache, nullptr);
  EXPECT_EQ(ShellIconCache->SmallImages()->Width(), GetSystemMetrics(SM_CXSMICON));
  EXPECT_EQ(ShellIconCache->LargeImages()->Height(), GetSystemMetrics(SM_CYICON));
  EXPECT_NE(ShellIconCache->SmallImages()->Handle(), nullptr);
  EXPECT_NE(ShellIconCache->DefaultSmallIcon(), nullptr);
  EXPECT_NE(ShellIconCache->DefaultLargeIcon(), nullptr);
  ShellIconCache->Entries()->Add(std::malloc(16));  // freed with its entry
  DoneHueFolderDlg();
  EXPECT_EQ(ShellIconCache, nullptr);
}

}  // namespace
