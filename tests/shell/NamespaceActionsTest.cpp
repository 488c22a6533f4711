// TNamespace's actions on real files: verbs through the clipboard and the Trash, the
// sibling warning, pasting on the desktop root, renames, execution through a stand-in
// opener, enumeration stopped by its callback, and the context menu driven by keys.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/gui/Forms.h"
#include "platform/gui/Menus.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/WindowDriver.h"
#include "platform/shell/ShellAPI.h"
#include "tests/shell/NamespaceTestSupport.h"

namespace nsactions_test {

using namespace nstest;
using GroveNamespace::TNamespaceArray;
using testsupport::ReadAll;
using testsupport::WriteAll;

// One message box as the fixture's answerer received it. The type flags stay raw, so a test can
// mask out the icon bits itself.
struct Question {
  std::string text, caption;
  UINT type;
};

// Gives each test a scratch home holding work/src, work/dst and work/other, with namespaces for
// three of those folders. Message boxes never reach the screen: each is logged in questions and
// answered with yes, so a test can count exactly what was asked.
class NamespaceActions : public ::testing::Test {
protected:
  void SetUp() override {
    root = home.path() / "work";
    fs::create_directories(root / "src");
    fs::create_directories(root / "dst");
    fs::create_directories(root / "other");
    WriteAll(root / "src" / "a.txt", "alpha bytes");
    // At 70000 bytes the file exceeds 65536, so a copy that ended after one 64 KiB block would
    // fail the byte comparison.
    WriteAll(root / "src" / "b.txt", std::string(70000, 'b'));
    WriteAll(root / "other" / "c.txt", "c");
    work = TNamespace::CreateFromPath(W(root.string()));
    src = TNamespace::CreateFromPath(W((root / "src").string()));
    other = TNamespace::CreateFromPath(W((root / "other").string()));
    // The answerer is global and the lambda captures this, so it must not stay installed once the
    // fixture is gone. The replaced one is kept for TearDown to put back.
    previous =
        SetMessageBoxAnswerer([this](HWND, const std::u16string& text, const std::u16string& caption, UINT type) {
          questions.push_back({N(text), N(caption), type});
          return IDYES;
        });
  }
  void TearDown() override { SetMessageBoxAnswerer(previous); }
  // Returns a pointer that the list still owns, or null when no item has that name. The list has
  // to outlive every use of the result.
  TNamespace* Find(std::vector<std::unique_ptr<TNamespace>>& list, const std::string& name) {
    for (auto& ns : list)
      if (N(ns->InFolderName()) == name) return ns.get();
    return nullptr;
  }
  // cmp exits with 0 only when both files can be read and are byte for byte equal, so a true
  // result also proves that both exist. The paths go through a shell in single quotes and must
  // hold no apostrophe.
  bool Same(const fs::path& a, const fs::path& b) {
    return testsupport::Run("cmp -s '" + a.string() + "' '" + b.string() + "'") == 0;
  }

  // Declared first and so destroyed last: the namespaces below are released while the scratch home
  // still exists.
  ScratchHome home;
  fs::path root;
  std::unique_ptr<TNamespace> work, src, other;
  std::vector<Question> questions;
  MessageBoxAnswerer previous;
};

TEST_F(NamespaceActions, CopyCutPasteAndDelete) {
  auto files = Children(*src, false, true, false);
  auto folders = Children(*work, true, false, false);
  TNamespace *a = Find(files, "a.txt"), *b = Find(files, "b.txt"), *dst = Find(folders, "dst");
  ASSERT_TRUE(a && b && dst);
  const std::string aBytes = ReadAll(root / "src" / "a.txt"), bBytes = ReadAll(root / "src" / "b.txt");
  // The cut further down removes the originals from src, so the moved files can only be compared
  // with copies kept elsewhere.
  WriteAll(root / "a.saved", aBytes);
  WriteAll(root / "b.saved", bBytes);

  // Copy and paste into another folder.
  EXPECT_TRUE(a->VerbCopy({a, b}));
  EXPECT_TRUE(dst->VerbPaste({dst}));
  EXPECT_TRUE(Same(root / "src" / "a.txt", root / "dst" / "a.txt"));
  EXPECT_TRUE(Same(root / "src" / "b.txt", root / "dst" / "b.txt"));
  // With the copies gone, the next paste meets no names that already exist, and files found in dst
  // afterwards can only come from the move.
  fs::remove(root / "dst" / "a.txt");
  fs::remove(root / "dst" / "b.txt");

  // Cut and paste moves them.
  EXPECT_TRUE(a->OkToCut({a, b}));
  // b does the cut although a leads the list: the acting namespace only has to be a sibling of the
  // items, not the first of them.
  EXPECT_TRUE(b->VerbCut({a, b}));
  EXPECT_TRUE(dst->VerbPaste({dst}));
  EXPECT_FALSE(fs::exists(root / "src" / "a.txt"));
  EXPECT_TRUE(Same(root / "a.saved", root / "dst" / "a.txt"));
  EXPECT_TRUE(Same(root / "b.saved", root / "dst" / "b.txt"));
  // Neither copying nor moving asked anything, so the single question counted after the delete
  // belongs to the delete alone.
  EXPECT_TRUE(questions.empty());

  // Delete puts them in the Trash, after the shell's question.
  REQUIRE_TOOL("trash-list");
  auto moved = Children(*Find(folders, "dst"), false, true, false);
  ASSERT_EQ(moved.size(), 2u);
  // The array borrows raw pointers from moved, which must stay alive until the delete has run.
  TNamespaceArray both{moved[0].get(), moved[1].get()};
  EXPECT_TRUE(moved[0]->OkToDelete(both));
  EXPECT_TRUE(moved[0]->VerbDelete(both));
  EXPECT_FALSE(fs::exists(root / "dst" / "a.txt"));
  ASSERT_EQ(questions.size(), 1u);
  std::string listed;
  // trash-list looks under XDG_DATA_HOME, so pointing it at the scratch home keeps the user's own
  // Trash out of the result.
  testsupport::Run("XDG_DATA_HOME='" + (home.path() / ".local/share").string() + "' trash-list", &listed);
  // canonical throws for a path that does not exist, so only the surviving root is resolved and
  // the deleted file's name is appended afterwards.
  EXPECT_NE(listed.find((fs::canonical(root) / "dst" / "a.txt").string()), std::string::npos) << listed;
  EXPECT_NE(listed.find((fs::canonical(root) / "dst" / "b.txt").string()), std::string::npos) << listed;
  // Nothing to delete: false without a question.
  EXPECT_FALSE(a->OkToDelete({}));
  EXPECT_FALSE(a->VerbDelete({}));
  // The count is still the one from the real delete.
  EXPECT_EQ(questions.size(), 1u);
}

TEST_F(NamespaceActions, ItemsOfTwoFoldersAreRefused) {
  auto files = Children(*src, false, true, false);
  auto others = Children(*other, false, true, false);
  TNamespace *a = Find(files, "a.txt"), *c = Find(others, "c.txt");
  EXPECT_FALSE(a->VerbCopy({a, c}));
  // The mixed list is refused with one message box, which the fixture records instead of showing.
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].caption, "Error");
  EXPECT_EQ(questions[0].text, "PIDLs to operate on are not siblings of the Namespace doing the operation.");
  // The mask 0xF0 keeps the icon bits and drops the button bits: 0x31 & 0xF0 gives 0x30, the
  // warning icon.
  EXPECT_EQ(questions[0].type & 0xF0, static_cast<UINT>(MB_ICONWARNING));
  // A list of one stranger is refused too, so items are compared with the namespace doing the
  // operation and not merely with one another.
  EXPECT_FALSE(a->VerbCut({c}));
  EXPECT_EQ(questions.size(), 2u);
  // An item counts as its own sibling, which is what lets a single item act on itself.
  EXPECT_TRUE(a->CheckSiblings({a}));
}

TEST_F(NamespaceActions, PasteOnTheDesktopRootGoesIntoTheDesktopFolder) {
  auto files = Children(*src, false, true, false);
  TNamespace* a = Find(files, "a.txt");
  ASSERT_TRUE(a->VerbCopy({a}));
  // Two null arguments make the desktop root, which has no parent and no id list of its own. Its
  // paste lands in the home's Desktop folder, as the comparison below shows.
  TNamespace desktop(nullptr, nullptr);
  EXPECT_TRUE(desktop.VerbPaste({&desktop}));
  EXPECT_TRUE(Same(root / "src" / "a.txt", home.path() / "Desktop" / "a.txt"));
  // An empty list yields false quietly: no message box is logged.
  EXPECT_FALSE(desktop.VerbPaste({}));
  EXPECT_TRUE(questions.empty());
}

// Lives outside the fixture because the dialog hook is a plain function pointer and cannot capture
// a test object. The test clears it before use.
std::vector<std::string> shownProperties;
// Stands in for the properties dialog: it keeps the paths it is given and reports success without
// opening a window.
BOOL RecordProperties(HWND, const std::vector<std::string>& paths) {
  shownProperties = paths;
  return TRUE;
}

TEST_F(NamespaceActions, PropertiesOfSiblings) {
  auto files = Children(*src, false, true, false);
  TNamespace *a = Find(files, "a.txt"), *b = Find(files, "b.txt");
  // The hook is global and has to be put back at the end. The checks in between are all EXPECT, so
  // a failed one still lets control reach the restoring call.
  ShellPropertiesDialog old = SetShellPropertiesDialog(&RecordProperties);
  shownProperties.clear();
  EXPECT_TRUE(a->OkToShowProperties({a, b}));
  EXPECT_TRUE(a->VerbProperties({a, b}));
  const std::string real = fs::canonical(root).string();
  // The paths arrive in the order of the item list and with symbolic links in the root resolved.
  EXPECT_EQ(shownProperties, (std::vector<std::string>{real + "/src/a.txt", real + "/src/b.txt"}));
  EXPECT_FALSE(a->OkToShowProperties({}));
  EXPECT_FALSE(a->VerbProperties({}));
  SetShellPropertiesDialog(old);
}

TEST_F(NamespaceActions, DropsGoToTheItemsDropTarget) {
  auto files = Children(*src, false, true, false);
  auto folders = Children(*work, true, false, false);
  TNamespace *a = Find(files, "a.txt"), *dst = Find(folders, "dst");
  // The data object is held for the whole test, since the enter and drop calls on both targets
  // share it.
  ComPtr<IDataObject> data = a->DataObjectOf(TNamespaceArray{a});
  ASSERT_TRUE(data);
  POINTL pt{5, 5};
  // effect works in both directions: it carries the allowed effects in and the chosen one out.
  // With Ctrl held, copy and move together (1 | 2 = 3) come back as copy (1).
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  EXPECT_TRUE(dst->IsDropTarget());
  EXPECT_EQ(dst->DragEnter(data.Get(), MK_CONTROL, pt, effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  // The previous call narrowed effect to copy, so it is widened again. Otherwise this check would
  // pass without the target choosing anything.
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  EXPECT_EQ(dst->DragOver(MK_CONTROL, pt, effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  EXPECT_EQ(dst->Drop(data.Get(), MK_CONTROL, pt, effect), S_OK);
  EXPECT_TRUE(Same(root / "src" / "a.txt", root / "dst" / "a.txt"));
  // A file takes no drops: no effect, nothing done.
  effect = DROPEFFECT_COPY;
  EXPECT_FALSE(a->IsDropTarget());
  // A refusal is told through the effect, not the result: the call still returns S_OK while effect
  // drops to 0.
  EXPECT_EQ(a->DragEnter(data.Get(), 0, pt, effect), S_OK);
  EXPECT_EQ(effect, 0u);
  effect = DROPEFFECT_COPY;
  EXPECT_EQ(a->Drop(data.Get(), 0, pt, effect), S_OK);
  EXPECT_EQ(effect, 0u);
  // Leaving is accepted even after the drop has already ended the drag.
  EXPECT_EQ(dst->DragLeave(), S_OK);
}

TEST_F(NamespaceActions, RenameKeepsWhatIsThere) {
  auto files = Children(*src, false, true, false);
  TNamespace *a = Find(files, "a.txt"), *b = Find(files, "b.txt");
  const std::string bBytes = ReadAll(root / "src" / "b.txt");
  // The same namespace is renamed twice, so the second pass starts from the name the first one
  // set. It works only if the object follows its file after each rename.
  for (const std::string name : {"Новый файл.txt", "新しい名前.txt"}) {
    ASSERT_TRUE(a->Rename(W(name))) << name;
    EXPECT_TRUE(fs::exists(root / "src" / name));
    EXPECT_EQ(N(a->DisplayNameOf(SHGDN_INFOLDER)), name);
    EXPECT_EQ(N(a->DisplayNameOf(SHGDN_FORPARSING)), (root / "src" / name).string());
  }
  // Onto an existing name: refused, nothing lost.
  EXPECT_FALSE(a->Rename(u"b.txt"));
  // Both sides of the clash are read back: the target keeps its bytes, and the source stays under
  // its last good name.
  EXPECT_EQ(ReadAll(root / "src" / "b.txt"), bBytes);
  EXPECT_EQ(ReadAll(root / "src" / "新しい名前.txt"), "alpha bytes");
  EXPECT_TRUE(b->CanRename());
  // An item that cannot be renamed.
  ASSERT_TRUE(GroveNamespace::DrivesFolder);
  // The refusal comes back as false, not as an exception.
  EXPECT_FALSE(GroveNamespace::DrivesFolder->Rename(u"Elsewhere"));
}

TEST_F(NamespaceActions, EnumerationStopsWhereTheCallbackSays) {
  // With c.txt this makes seven children, so stopping at the third leaves four that must never
  // reach the callback.
  for (int i = 0; i < 6; ++i) WriteAll(root / "other" / ("f" + std::to_string(i)), "x");
  int seen = 0;
  const int taken = other->EnumerateChildren(
      nullptr, true, true, true,
      [&](HWND, LPITEMIDLIST child, TNamespace*, void*, bool& terminate) {
        // The callback receives ownership of the id list and has to free it, also for the item on
        // which it stops.
        GrovePIDLTools::ShellPIDLManager()->FreeIDList(child);
        // Increments first, then compares: terminate is false for the first and second child and
        // true for the third.
        terminate = ++seen == 3;
        return true;
      },
      nullptr);
  // The child that ended the enumeration is included in the count.
  EXPECT_EQ(taken, 3);
  EXPECT_EQ(seen, 3);
  // Without a callback nothing is enumerated and the count is 0.
  EXPECT_EQ(other->EnumerateChildren(nullptr, true, true, true, nullptr, nullptr), 0);
}

// A script that writes its folder and arguments, one a line.
std::string RecordingScript(const fs::path& script, const fs::path& out) {
  // The output goes to a .part file that is renamed when complete. Both names lie in one folder,
  // so the rename is a single step and a reader waiting for the final name never finds half a
  // text.
  WriteAll(script,
           "#!/bin/sh\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > '" + out.string() + ".part'\nmv '" +
               out.string() + ".part' '" + out.string() + "'\n");
  // Without the execute bit the script could not be started as a program.
  chmod(script.c_str(), 0755);
  return script.string();
}

// Waits for a script started in the background, looking every 10 ms: 6000 tries make a limit of
// about a minute, 30 tries about 300 ms. The file is removed after reading, so the next call
// cannot take an old run for a new one. A timeout returns "<nothing>".
std::string Recorded(const fs::path& out, int tries = 6000) {
  for (int i = 0; i < tries && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::string text = fs::exists(out) ? ReadAll(out) : "<nothing>";
  fs::remove(out);
  return text;
}

TEST_F(NamespaceActions, ExecuteHandsItemsToTheOpener) {
  const fs::path out = home.path() / "opened.txt";
  testsupport::ScopedEnv opener("TAGVANE_OPENER", RecordingScript(home.path() / "opener.sh", out));
  // The program records into a file of its own, so the file that appears tells whether it was
  // started or handed to the opener.
  RecordingScript(root / "src" / "prog.sh", home.path() / "prog.txt");
  // A deep folder, and a link to it whose target is longer than 260 characters.
  fs::path deep = root / "other";
  while (deep.string().size() < 400) deep /= "глубокая-папка";
  // One component takes 27 bytes in UTF-8, far below the usual limit of 255 for a single name, so
  // it is only the whole path that is long.
  fs::create_directories(deep);
  // Has to exist before src is enumerated below, or Find would not return it.
  fs::create_directory_symlink(deep, root / "src" / "to-deep");
  const std::string real = fs::canonical(root).string();

  auto items = Children(*src, true, true, false);
  // A document: the opener gets the item.
  EXPECT_TRUE(Find(items, "a.txt")->ShellExecute(u"", u""));
  std::string got = Recorded(out);
  // Drops the first line, the opener's working folder, and compares only the arguments. If nothing
  // was recorded, find gives npos, npos + 1 wraps to 0, and the whole "<nothing>" shows up in the
  // failure.
  EXPECT_EQ(got.substr(got.find('\n') + 1), real + "/src/a.txt\n");
  // A program: started in the working folder with the parameters.
  EXPECT_TRUE(Find(items, "prog.sh")->ShellExecute(W(real + "/other"), u"one \"two three\""));
  // The quotes group words and are then removed: the parameters arrive as two arguments, "one" and
  // "two three", after the line with the working folder.
  EXPECT_EQ(Recorded(home.path() / "prog.txt"), real + "/other\none\ntwo three\n");
  // No working folder: the item's own.
  EXPECT_TRUE(Find(items, "prog.sh")->ShellExecute(u"/no/such/folder", u""));
  // A working folder that does not exist is no error; the item's own folder takes its place. Empty
  // parameters add no lines.
  EXPECT_EQ(Recorded(home.path() / "prog.txt"), real + "/src\n");
  // A link to a folder is left alone unless asked; folders too.
  TNamespace* link = Find(items, "to-deep");
  ASSERT_TRUE(link && link->IsLink());
  EXPECT_FALSE(link->ShellExecute(u"", u""));
  // A short wait is used because silence is the expected answer, and the full minute would be
  // spent on each such check.
  EXPECT_EQ(Recorded(out, 30), "<nothing>");
  // The fourth argument lets a link to a folder through. The opener then gets the link's own path,
  // not that of the deep target.
  EXPECT_TRUE(link->ShellExecute(u"", u"", false, true));
  got = Recorded(out);
  EXPECT_EQ(got.substr(got.find('\n') + 1), real + "/src/to-deep\n");
  auto folders = Children(*work, true, false, false);
  EXPECT_FALSE(Find(folders, "dst")->ShellExecute(u"", u""));
  EXPECT_EQ(Recorded(out, 30), "<nothing>");
  // The third argument does the same for real folders.
  EXPECT_TRUE(Find(folders, "dst")->ShellExecute(u"", u"", true));
  got = Recorded(out);
  EXPECT_EQ(got.substr(got.find('\n') + 1), real + "/dst\n");
}

// --- The context menu ---

class ContextMenus : public NamespaceActions {
protected:
  // The base fixture comes first, since it installs the answerer and builds the tree. The form has
  // to be shown before a test runs, because its window owns the menus and receives the key
  // presses.
  void SetUp() override {
    NamespaceActions::SetUp();
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(100, 100, 300, 200);
    form->Show();
    windriver::Pump();
    user = std::make_unique<TPopupMenu>(nullptr);
    for (const char* caption : {"Alpha", "Beta", "Gamma"}) {
      // The popup menu is passed as the item's owner, so no smart pointer holds the item here.
      auto* item = new TMenuItem(user.get());
      item->SetCaption(caption);
      // caption is captured as a pointer. That holds because it points to a string literal, which
      // outlives any later click.
      item->OnClick = [this, caption](TObject*) { log.push_back(std::string("click ") + caption); };
      user->Items()->Add(item);
    }
  }
  // Undoes SetUp in reverse: menu, form, remaining messages, then the base. The answerer goes
  // last, so a message box raised while the windows close would still be answered.
  void TearDown() override {
    user.reset();
    form.reset();
    windriver::Pump();
    NamespaceActions::TearDown();
  }
  void Keys(const std::vector<UINT>& keys) {
    for (UINT k : keys) windriver::PressKey(form->Handle(), k);
  }
  // The events, recorded; the show event also reads the menu it is given.
  bool Show(TNamespace* ns, const TNamespaceArray& items, const std::vector<UINT>& keys, bool handle = false,
            bool addExtra = false) {
    // Each call starts a new log, so a test compares the events of one menu only.
    log.clear();
    POINT at{150, 150};
    return ns->ShowContextMenuMulti(
        form.get(),
        [&](TNamespace*, const std::u16string& verb, int id, bool& handled) {
          // This event precedes the action. Setting handled to true claims the command, and then
          // no "after" entry follows.
          log.push_back("cmd " + N(verb) + " " + std::to_string(id));
          handled = handle;
        },
        [&, ns](TNamespace*, HMENU menu, bool& allow) {
          log.push_back("show");
          verbs.clear();
          ids.clear();
          // Identifier 500 lies above the range that is asked for verbs below, so the extra item
          // is never passed to CommandVerb here.
          if (addExtra) AppendMenuW(menu, MF_STRING, 500, u"Extra");
          for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            const UINT id = GetMenuItemID(menu, i);
            ids.push_back(id);
            // A separator has identifier 0 and a submenu reports 0xFFFFFFFF; neither has a verb.
            // Verbs are read inside this event because CommandVerb answers only while the menu is
            // current.
            if (id != 0 && id != 0xFFFFFFFF && id < 500) verbs.push_back(N(ns->CommandVerb(static_cast<int>(id))));
            if (id == 0xFFFFFFFF) subMenu = GetSubMenu(menu, i);
          }
          subIds.clear();
          for (int i = 0; subMenu && i < GetMenuItemCount(subMenu); ++i) subIds.push_back(GetMenuItemID(subMenu, i));
          allow = true;
          // The keys are sent before the menu starts to track, so they wait in the queue and the
          // menu reads them once it is up. No second thread is needed.
          Keys(keys);
        },
        [&](TNamespace*, const std::u16string& verb, int id, bool ok) {
          log.push_back("after " + N(verb) + " " + std::to_string(id) + (ok ? " ok" : " failed"));
        },
        items, false, &at, user.get(), u"Program");
  }

  std::unique_ptr<TForm> form;
  std::unique_ptr<TPopupMenu> user;
  std::vector<std::string> log, verbs;
  std::vector<UINT> ids, subIds;
  // Borrowed from the menu being shown and not owned here.
  HMENU subMenu = nullptr;
};

TEST_F(ContextMenus, OneItemShowsTheShellsVerbsAndTheMergedMenu) {
  auto files = Children(*src, false, true, false);
  TNamespace* a = Find(files, "a.txt");
  // Copy, chosen by keys: open, cut, copy.
  EXPECT_TRUE(Show(a, {a}, {VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}));
  EXPECT_EQ(verbs, (std::vector<std::string>{"open", "cut", "copy", "delete", "rename", "link", "properties"}));
  // An identifier is the verb's offset plus one, so copy is 3 and the absent paste would be 4.
  EXPECT_EQ(log, (std::vector<std::string>{"show", "cmd copy 3", "after copy 3 ok"}));
  // The merged items: after a separator, in order, with free and increasing identifiers.
  ASSERT_GE(ids.size(), 3u);
  // The entry before last is the separator with identifier 0, and the last is the submenu that
  // holds the merged items.
  EXPECT_EQ(ids[ids.size() - 2], 0u);
  EXPECT_EQ(ids.back(), 0xFFFFFFFFu);
  ASSERT_EQ(subIds.size(), 3u);
  // The seven shell items occupy 1, 2, 3, 5, 6, 7 and 8, so the merged ones get 4 and then 9 and
  // 10. No identifier may occur twice, or a choice could not be traced to its item.
  for (std::size_t i = 0; i < subIds.size(); ++i) {
    EXPECT_EQ(std::count(ids.begin(), ids.end(), subIds[i]), 0) << subIds[i];
    if (i) {
      EXPECT_GT(subIds[i], subIds[i - 1]);
    }
    EXPECT_EQ(static_cast<UINT>(a->MergedMenuItemIDs()[i]), subIds[i]);
  }
  // The smallest numbers the shell's items leave free ("paste", offset 3, is not offered).
  EXPECT_EQ(subIds, (std::vector<UINT>{4, 9, 10}));
  // The clipboard holds the copied item: paste it into dst.
  auto folders = Children(*work, true, false, false);
  TNamespace* dst = Find(folders, "dst");
  // The paste succeeds only if the command chosen by keys really filled the clipboard, not just
  // logged its events.
  EXPECT_TRUE(dst->VerbPaste({dst}));
  EXPECT_TRUE(Same(root / "src" / "a.txt", root / "dst" / "a.txt"));

  // A merged item runs its click, not the shell; no command events.
  EXPECT_FALSE(Show(a, {a}, {VK_UP, VK_RIGHT, VK_DOWN, VK_RETURN}));
  // Up wraps to the last entry, the submenu; Right opens it on Alpha, Down moves to Beta and
  // Return clicks. The call returns false because no shell command ran.
  EXPECT_EQ(log, (std::vector<std::string>{"show", "click Beta"}));
  // An item whose verb cannot be read.
  EXPECT_FALSE(Show(a, {a}, {VK_UP, VK_RETURN}, true, true));
  // The extra item was appended last, so a single Up reaches it. The event claims the command,
  // hence the missing "after" entry and the false result.
  EXPECT_EQ(log, (std::vector<std::string>{"show", "cmd Unknown Command 500"}));
  // Escape: nothing chosen, no events after the show.
  EXPECT_FALSE(Show(a, {a}, {VK_ESCAPE}));
  EXPECT_EQ(log, (std::vector<std::string>{"show"}));
  EXPECT_EQ(a->CommandVerb(3), u"");  // no menu current any more
}

TEST_F(ContextMenus, SeveralItemsDeleteThroughTheMenu) {
  auto files = Children(*src, false, true, false);
  TNamespace *a = Find(files, "a.txt"), *b = Find(files, "b.txt");
  // open, cut, copy, delete.
  EXPECT_TRUE(Show(a, {a, b}, {VK_DOWN, VK_DOWN, VK_DOWN, VK_DOWN, VK_RETURN}));
  // Rename is absent because it is offered for a single item only.
  EXPECT_EQ(verbs, (std::vector<std::string>{"open", "cut", "copy", "delete", "link", "properties"}));
  // Delete is fourth in the menu yet keeps identifier 5, as the number for paste stays unused.
  EXPECT_EQ(log, (std::vector<std::string>{"show", "cmd delete 5", "after delete 5 ok"}));
  EXPECT_FALSE(fs::exists(root / "src" / "a.txt"));
  EXPECT_FALSE(fs::exists(root / "src" / "b.txt"));
  // Two items cost one question, not one each.
  EXPECT_EQ(questions.size(), 1u);
  // An empty list returns false even with every handler null.
  EXPECT_FALSE(a->ShowContextMenuFor(form.get(), {}, false, u"", nullptr, nullptr, nullptr, nullptr, nullptr));
}

}  // namespace nsactions_test
