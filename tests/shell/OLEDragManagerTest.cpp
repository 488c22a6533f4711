// The OLE drag manager on real windows: drag thresholds and start modifiers, a whole drag
// between two controls (formats filled and dropped through modules, effects chosen from the
// keys, an optimized move reported back to the source), scroll zones with their 500/100 ms
// timing and key scrolling, and the main window's idle configuration read from a form stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/ExtCtrls.h"
#include "platform/core/Threads.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/WindowDriver.h"
#include "shell/OLEDragManager.h"

namespace ole_drag_manager_test {

using namespace OLEDragManager;
using ClipboardObjects::IHDropModule;

// Gives null for a null object or an unsupported interface. Otherwise the result carries the
// reference QueryInterface added, which the caller must Release.
template <class I>
I* Query(IUnknown* unknown) {
  void* p = nullptr;
  return unknown && SUCCEEDED(unknown->QueryInterface(I::Iid, &p)) ? static_cast<I*>(p) : nullptr;
}

// Sets the name alone. The item is enabled from the start, as the form stream test finds for the
// source formats, which it never switches on.
void EnableFormat(TFormatsCollection* formats, const char* name) {
  auto* item = formats->Add();
  item->SetName(name);
}

// Two panels side by side, at x 10 and 210 and 180 wide, each with its own manager. A drag goes
// from panel 0 to panel 1.
struct DragForm {
  DragForm() {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(40, 40, 420, 220);
    for (int i = 0; i < 2; ++i) {
      panels[i] = new TPanel(form.get());
      panels[i]->SetParent(form.get());
      panels[i]->SetBounds(10 + 200 * i, 10, 180, 150);
      // Without an owner the manager belongs to the unique_ptr alone, while the panels belong to
      // the form.
      managers[i] = std::make_unique<TOLEDragManager>(nullptr);
      managers[i]->SetDragDropControl(panels[i]);
    }
    form->Show();
    windriver::Pump();
  }
  // The managers go first, while the form and the panels they are attached to still exist.
  ~DragForm() {
    for (auto& m : managers) m.reset();
  }
  HWND h(int i) { return panels[i]->Handle(); }
  std::unique_ptr<TForm> form;
  TPanel* panels[2];
  std::unique_ptr<TOLEDragManager> managers[2];
};

TEST(OLEDragManager, ThresholdAndStartModifiers) {
  DragForm f;
  TOLEDragManager& m = *f.managers[0];
  m.SetOLEDragType(OLEdtManual);  // only the allowance is asked; no drag runs
  EXPECT_TRUE(m.RegisteredAsDropTarget());
  std::vector<std::pair<TDragMouseButton, POINT>> asked;
  // The handler leaves allow as it came, true, and notes the button and the point it was given.
  m.OnSourceDragAllow = [&](TObject*, TDragMouseButton b, POINT p, bool& allow) {
    EXPECT_TRUE(allow);
    asked.push_back({b, p});
  };
  // Each row presses at (20, 20), so the first move to x 31 or y 9 is 11 pixels away and the one
  // to x 30 is 10 away.
  struct Case {
    const char* what;
    windriver::Button button;
    POINT to;
    UINT keys;
    bool ctrlNeeded;
    bool starts;
  } cases[] = {
      {"10 pixels across: no", windriver::Button::Left, {30, 20}, 0, false, false},
      {"11 pixels across", windriver::Button::Left, {31, 20}, 0, false, true},
      {"11 pixels up", windriver::Button::Left, {20, 9}, 0, false, true},
      {"right button", windriver::Button::Right, {20, 40}, 0, false, true},
      {"Ctrl required, not held", windriver::Button::Left, {50, 50}, 0, true, false},
      {"Ctrl required and held", windriver::Button::Left, {50, 50}, MK_CONTROL, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    asked.clear();
    // Set again for each row, so that a Ctrl requirement does not carry over to the next. It is
    // set on the left button alone; the right button row runs with its own settings.
    m.Mouse()->Left()->SetDragStartModifer(c.ctrlNeeded ? TDragStartModifiers{dsmControl} : TDragStartModifiers{});
    windriver::MouseDown(f.h(0), {20, 20}, c.button);
    windriver::Pump();
    windriver::MouseMove(f.h(0), c.to, c.keys | (c.button == windriver::Button::Left ? MK_LBUTTON : MK_RBUTTON));
    // A second move 30 pixels further both ways. In the first row it ends at (60, 50), 40 and 30
    // pixels from the press, so that row sees a request as well.
    windriver::MouseMove(f.h(0), {c.to.x + 30, c.to.y + 30},
                         c.keys | (c.button == windriver::Button::Left ? MK_LBUTTON : MK_RBUTTON));
    windriver::Pump();
    // The release ends the press, so the next row starts afresh.
    windriver::MouseUp(f.h(0), {c.to.x + 30, c.to.y + 30}, c.button);
    windriver::Pump();
    if (c.starts) {
      // Once per press, at the press point.
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].first, c.button == windriver::Button::Left ? dmbLeft : dmbRight);
      EXPECT_EQ(asked[0].second.x, 20);
      EXPECT_EQ(asked[0].second.y, 20);
    } else {
      // The second move goes beyond the threshold without the modifier too.
      EXPECT_EQ(asked.size(), c.ctrlNeeded ? 0u : 1u);
    }
  }
}

// The result must be allowed by both the source mask and the target set. The keys pick among what
// is left, and a pick that is not allowed falls back to another: Ctrl+Shift gives a link when all
// three are open, but a move when the source offers just copy and move. With nothing in common the
// answer is DROPEFFECT_NONE.
TEST(OLEDragManager, EffectChoiceTable) {
  const DWORD CM = DROPEFFECT_COPY | DROPEFFECT_MOVE, all = CM | DROPEFFECT_LINK;
  struct Case {
    DWORD keys, source;
    TDropEffects target;
    DWORD expected;
  } cases[] = {
      {0, CM, {dpeCopy}, DROPEFFECT_COPY},  // move not taken by the target
      {MK_SHIFT, CM, {dpeCopy}, DROPEFFECT_COPY},
      {0, all, {dpeCopy, dpeMove, dpeLink}, DROPEFFECT_MOVE},
      {MK_CONTROL, all, {dpeCopy, dpeMove, dpeLink}, DROPEFFECT_COPY},
      {MK_CONTROL | MK_SHIFT, all, {dpeCopy, dpeMove, dpeLink}, DROPEFFECT_LINK},
      {MK_SHIFT, all, {dpeCopy, dpeMove, dpeLink}, DROPEFFECT_MOVE},  // nothing suggested: first allowed
      {MK_CONTROL | MK_SHIFT, CM, {dpeCopy, dpeMove}, DROPEFFECT_MOVE},
      {0, DROPEFFECT_LINK, {dpeCopy}, DROPEFFECT_NONE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseDropEffect(c.keys, c.source, c.target), c.expected) << c.keys << " " << c.source;
  // Three key flags give four bits here, 77 in all, so the mapping is not one bit for one key.
  EXPECT_EQ(KeyStateToDragKeyStates(MK_CONTROL | MK_ALT | MK_RBUTTON), 1 | 4 | 8 | 64);
  // DROPEFFECT_SCROLL is a high flag bit added to an effect, so both conversions must carry it
  // beside the link.
  EXPECT_EQ(InternalToDropEffect(DropEffectToInternal(DROPEFFECT_SCROLL | DROPEFFECT_LINK)),
            DROPEFFECT_SCROLL | DROPEFFECT_LINK);
}

// What the handlers saw during one drag. The result starts as derLink, which no test here expects,
// so a drag whose end is not reported shows up. Assign a fresh DragLog between drags, or the files
// and the end count add up.
struct DragLog {
  std::vector<std::u16string> dropped;
  TDropEffectResult result = derLink;
  bool optimized = false;
  int ends = 0;
};

// Manager 0 offers one file as "HDrop"; manager 1 takes "HDrop".
void ConnectFileDrag(DragForm& f, DragLog& log, bool optimizeMove) {
  TOLEDragManager& source = *f.managers[0];
  TOLEDragManager& target = *f.managers[1];
  // Move is offered as well as copy, so the keys have something to decide.
  source.DragSourceManager()->SetDragEffects({dgeCopy, dgeMove});
  EnableFormat(source.DragSourceManager()->Formats(), "HDrop");
  // The module arrives empty, as a plain IUnknown. The handler fills it through its own interface
  // and sets result only when that worked.
  source.OnSourceFormatGetData = [](TObject*, IUnknown* module, bool& result) {
    if (IHDropModule* drop = Query<IHDropModule>(module)) {
      TStringList files;
      // The name is given as UTF-8 bytes; the target reads it back as UTF-16, so the drop also
      // checks the conversion.
      files.Add("/music/\xD0\xBC\xD0\xB8\xD1\x80.mp3");
      drop->SetFileList(files);
      drop->Release();
      result = true;
    }
  };
  // The log is held by reference, so it must live as long as drags can run.
  source.OnSourceDragEnd = [&log](TObject*, IDataObject*, TDragMouseButton, TDropEffectResult r, bool optimized) {
    log.result = r;
    log.optimized = optimized;
    ++log.ends;
  };
  target.DropTargetManager()->SetDropEffects({dpeCopy, dpeMove});
  EnableFormat(target.DropTargetManager()->Formats(), "HDrop");
  // Runs at the drop with a module holding the data that came over. The log is held by reference,
  // but optimizeMove by value, since the parameter is gone when the drag runs.
  target.OnTargetFormatDrop = [&log, optimizeMove](TObject*, IUnknown* module, TDragKeyStates, POINT, TDropEffects&,
                                                   bool& handled, bool& optimized) {
    if (IHDropModule* drop = Query<IHDropModule>(module)) {
      for (int i = 0; i < drop->FileCount(); ++i) log.dropped.push_back(drop->FileName(i));
      drop->Release();
    }
    // Ends the search through the formats; with false the next format would be offered too.
    handled = true;
    // Tells the manager that the target did the whole move itself, which changes what the source
    // is told.
    optimized = optimizeMove;
  };
}

// Press in panel 0, then queue the moves into panel 1 and the release before the drag runs.
void RunDrag(DragForm& f, UINT keys) {
  windriver::MouseDown(f.h(0), {20, 20});
  // Delivers the press by itself, so the manager knows the start point before a move comes.
  windriver::Pump();
  // From (20, 20) to (40, 40) is 20 pixels, past the threshold of 10, so this move starts the
  // drag. There is no Pump before the release: the drag takes its input from the queue while it
  // runs, and without a queued release it would have nothing to end it.
  windriver::MouseMove(f.h(0), {40, 40}, MK_LBUTTON | keys);
  windriver::MouseMove(f.h(1), {60, 60}, MK_LBUTTON | keys);
  windriver::MouseMove(f.h(1), {70, 70}, MK_LBUTTON | keys);
  // The release carries the same modifier keys as the moves, so the effect at the drop is chosen
  // from the same state.
  windriver::MouseUp(f.h(1), {70, 70}, windriver::Button::Left, keys);
  windriver::Pump();
}

TEST(OLEDragManager, AWholeDragCarriesTheFilesAndTheKeysChooseTheEffect) {
  DragForm f;
  DragLog log;
  ConnectFileDrag(f, log, false);
  // An image-list drag image follows the pointer over the target, input passing through it.
  f.managers[0]->OnGetDragImage = [](TObject*, TBitmap* image, POINT start, POINT& hot, TColor&) {
    EXPECT_EQ(start.x, 20);
    image->SetSize(16, 16);
    image->Canvas()->Brush()->SetColor(clRed);
    image->Canvas()->FillRect(RECT{0, 0, 16, 16});
    // An uneven hot spot, so swapped coordinates would be noticed below.
    hot = POINT{4, 5};
  };
  POINT imageAt{}, hotSpot{};
  bool imageShown = false;
  f.managers[1]->OnTargetOver = [&](TObject*, TDragKeyStates, POINT, TDropEffects&) {
    // Asked from inside the drag, because the image is gone when RunDrag returns. Each call
    // overwrites the last, so the values that stay are those of the final move.
    imageShown = ImageList_GetDragImage(&imageAt, &hotSpot) != nullptr;
  };
  RunDrag(f, 0);
  EXPECT_TRUE(imageShown);
  // The last queued move went to (70, 70) in panel 1, and the image position is compared in screen
  // coordinates.
  POINT last = f.panels[1]->ClientToScreen(POINT{70, 70});
  EXPECT_EQ(imageAt.x, last.x);
  EXPECT_EQ(imageAt.y, last.y);
  EXPECT_EQ(hotSpot.x, 4);
  EXPECT_EQ(hotSpot.y, 5);
  EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);  // ended with the drag
  f.managers[0]->OnGetDragImage = nullptr;
  // This handler writes to the locals above, and the drags that follow do not need it.
  f.managers[1]->OnTargetOver = nullptr;
  EXPECT_EQ(log.ends, 1);
  // The bytes D0 BC, D0 B8 and D1 80 given by the source are U+043C, U+0438 and U+0440.
  EXPECT_EQ(log.dropped, std::vector<std::u16string>{u"/music/\u043C\u0438\u0440.mp3"});
  // Without keys, and with both sides allowing copy and move, the choice is move.
  EXPECT_EQ(log.result, derMove);
  EXPECT_FALSE(log.optimized);
  EXPECT_FALSE(f.managers[0]->DragSourceManager()->Dragging());
  // Cleared so that the next result cannot be one left over from this drag.
  log = DragLog{};
  RunDrag(f, MK_CONTROL);
  // Both sides still allow a move here, so it is Ctrl that turns the drag into a copy.
  EXPECT_EQ(log.result, derCopy);
  // A target that takes copies only answers copy to a plain drag.
  f.managers[1]->DropTargetManager()->SetDropEffects({dpeCopy});
  log = DragLog{};
  RunDrag(f, 0);
  EXPECT_EQ(log.result, derCopy);
  // The log was cleared before this drag, so the one file is from this drop.
  EXPECT_EQ(log.dropped.size(), 1u);
}

// In an optimized move the target has already moved the files. The source is told none, so it does
// not delete them, and the true effect travels in the "Performed DropEffect" format of the data
// object.
TEST(OLEDragManager, AnOptimizedMoveAnswersNoneAndMarksTheMove) {
  DragForm f;
  DragLog log;
  ConnectFileDrag(f, log, true);
  // The source's data object holds the "Performed DropEffect" the target wrote.
  DWORD performed = 99;
  // Replaces the handler ConnectFileDrag installed, so log.ends is not counted in this test. The
  // value 99 in performed is no drop effect and would remain if the format could not be read.
  f.managers[0]->OnSourceDragEnd = [&](TObject*, IDataObject* data, TDragMouseButton, TDropEffectResult r, bool o) {
    log.result = r;
    log.optimized = o;
    FORMATETC fmt{static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Performed DropEffect")), nullptr, DVASPECT_CONTENT,
                  -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    // The medium from GetData belongs to the caller. The value is copied out while the block is
    // locked, and the medium is released after the unlock.
    if (data->GetData(&fmt, &m) == S_OK) {
      performed = *static_cast<DWORD*>(GlobalLock(m.hGlobal));
      GlobalUnlock(m.hGlobal);
      ReleaseStgMedium(&m);
    }
  };
  RunDrag(f, 0);
  EXPECT_EQ(log.dropped.size(), 1u);
  // The result and the mark go together: derNone by itself would look like a drop that did
  // nothing.
  EXPECT_EQ(log.result, derNone);
  EXPECT_TRUE(log.optimized);
  EXPECT_EQ(performed, DROPEFFECT_MOVE);
}

// The application's own modules of the kinds the library has no class for. A source module
// gives its data through its first method; a target module records what its second gets.
using KindLog = std::vector<std::u16string>;

// Turns each char into one char16_t, which is right for ASCII text and for nothing beyond it.
std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }
// Gives the kind, a space and the handle in decimal: kPicture, 0x3F1C, becomes "picture 16156".
// Source and target can then be compared as text.
std::u16string HandleText(const char* kind, HANDLE h) {
  return Ascii(std::string(kind) + " " + std::to_string(reinterpret_cast<std::uintptr_t>(h)));
}
// No metafiles exist on this platform: these handles are opaque values passed through.
HANDLE const kPicture = reinterpret_cast<HANDLE>(std::uintptr_t{0x3F1C});
// Differs from kPicture, so data handed to the wrong module would show in the log. Neither value
// may be used as a real handle.
HANDLE const kEnhanced = reinterpret_cast<HANDLE>(std::uintptr_t{0xE4F0});
// Has a space and letters outside ASCII, which must come through unchanged.
const char16_t* const kFileName = u"/srv/\u0417\u0430\u043F\u0438\u0441\u0438/track 01.flac";

// Uses a real bitmap, since the receiving side reads its size. The log belongs to the test and
// must outlive the module, as in the classes below.
class TTestGDIModule : public ComObject<ClipboardObjects::IGDIModule> {
public:
  explicit TTestGDIModule(KindLog* log) : log_(log) {}
  HBITMAP GetGDIObject() override { return CreateBitmap(7, 5, 1, 32, nullptr); }  // the medium's from here
  // Records the size alone, such as "GDI 7x5". It neither keeps nor deletes the bitmap.
  void SetGDIObject(HBITMAP bitmap) override {
    BITMAP b{};
    GetObject(bitmap, sizeof b, &b);
    log_->push_back(Ascii("GDI " + std::to_string(b.bmWidth) + "x" + std::to_string(b.bmHeight)));
  }

private:
  KindLog* log_;
};
// Hands out a fixed value and logs what it is given, so the log shows whether the handle crossed
// the drag unchanged.
class TTestMetafilePictModule : public ComObject<ClipboardObjects::IMetafilePictModule> {
public:
  explicit TTestMetafilePictModule(KindLog* log) : log_(log) {}
  HANDLE GetMetafilePict() override { return kPicture; }
  void SetMetafilePict(HANDLE h) override { log_->push_back(HandleText("picture", h)); }

private:
  KindLog* log_;
};
class TTestEnhMetafileModule : public ComObject<ClipboardObjects::IEnhMetafileModule> {
public:
  explicit TTestEnhMetafileModule(KindLog* log) : log_(log) {}
  HANDLE GetEnhMetafile() override { return kEnhanced; }
  void SetEnhMetafile(HANDLE h) override { log_->push_back(HandleText("enhanced", h)); }

private:
  KindLog* log_;
};
// The name can be replaced: an empty one makes a module that has nothing to give.
class TTestFileModule : public ComObject<ClipboardObjects::IFileModule> {
public:
  explicit TTestFileModule(KindLog* log, std::u16string name = kFileName) : log_(log), name_(std::move(name)) {}
  std::u16string GetFileName() override { return name_; }
  void SetFileName(const std::u16string& name) override { log_->push_back(u"file " + name); }

private:
  KindLog* log_;
  std::u16string name_;
};
// Overrides nothing. Answering to IStorageModule is enough for the manager to treat it as a
// storage.
class TTestStorageModule : public ComObject<ClipboardObjects::IStorageModule> {};

// Takes the formats a test registered out of the process-wide registry again.
struct RegistryScope {
  // Taken when the scope is made, so declare it before the first registration. Declared ahead of
  // the DragForm, it is also destroyed after it, when no manager is left that could use the
  // formats.
  int before = ClipboardObjects::ClipboardModuleList()->Count();
  ~RegistryScope() {
    // New registrations stand at the end of the list, so deleting the last one until the old count
    // is reached leaves the earlier ones alone.
    auto* list = ClipboardObjects::ClipboardModuleList();
    while (list->Count() > before) list->Delete(list->Count() - 1);
  }
};

// Returns the clipboard format under which the module was registered; callers put it into the
// cfFormat of a FORMATETC.
WORD RegisterTestModule(const char* name, const char* className, DWORD tymed,
                        ClipboardObjects::TClipboardModuleClass make) {
  ClipboardObjects::TClipboardModuleRegistration r;
  r.Name = name;
  r.Enabled = false;
  r.tymed = static_cast<int>(tymed);
  r.ClassName = className;
  r.Class = std::move(make);
  return ClipboardObjects::RegisterClipboardModule(r);
}

// Registers the five kinds (the latest class registered under a name is the one made).
std::vector<std::pair<const char*, DWORD>> RegisterTestKinds(KindLog* log) {
  // The order matters. The drag test expects its log in this order, and the dropped storage test
  // takes entry 0 as the storage and entry 1 as the bitmap.
  struct Kind {
    const char *name, *className;
    DWORD tymed;
    ClipboardObjects::TClipboardModuleClass make;
  } kinds[] = {
      {"Test Storage", "TTestStorageModule", TYMED_ISTORAGE, [] { return new TTestStorageModule; }},
      {"Test GDI", "TTestGDIModule", TYMED_GDI, [log] { return new TTestGDIModule(log); }},
      {"Test Picture", "TTestMetafilePictModule", TYMED_MFPICT, [log] { return new TTestMetafilePictModule(log); }},
      {"Test Enhanced", "TTestEnhMetafileModule", TYMED_ENHMF, [log] { return new TTestEnhMetafileModule(log); }},
      {"Test File", "TTestFileModule", TYMED_FILE, [log] { return new TTestFileModule(log); }},
  };
  std::vector<std::pair<const char*, DWORD>> names;
  for (Kind& k : kinds) {
    RegisterTestModule(k.name, k.className, k.tymed, k.make);
    // The names are string literals, so the pointers stay valid after the table is gone.
    names.push_back({k.name, k.tymed});
  }
  return names;
}

// Like EnableFormat, but also sets the kind of medium, which for the test's own formats must agree
// with the registration.
void AddFormat(TFormatsCollection* formats, const char* name, DWORD tymed) {
  auto* item = formats->Add();
  item->SetName(name);
  item->tymed = static_cast<int>(tymed);
}

// Counts the storage warnings shown while run executes. Each box is answered with IDOK at once, so
// nothing waits for a user, and its text, caption and icon are checked on the way.
int CountStorageWarnings(std::function<void()> run) {
  int warnings = 0;
  auto old = SetMessageBoxAnswerer([&](HWND, const std::u16string& text, const std::u16string& caption, UINT type) {
    EXPECT_EQ(text, u"IStorage not implemented yet");
    EXPECT_EQ(caption, u"Error");
    EXPECT_TRUE(type & MB_ICONWARNING);
    ++warnings;
    return IDOK;
  });
  run();
  // The answerer refers to the local counter, so the old one must be back before the function
  // returns.
  SetMessageBoxAnswerer(old);
  return warnings;
}

TEST(OLEDragManager, ModulesOfEveryHandleKindCarryTheirDataThroughADrag) {
  // Stands first so that it is destroyed last, after the form and its managers.
  RegistryScope registry;
  DragForm f;
  KindLog log;
  TOLEDragManager& source = *f.managers[0];
  TOLEDragManager& target = *f.managers[1];
  // Both sides get the same formats in the same order, so each kind rendered by the source has a
  // taker at the target.
  for (auto [name, tymed] : RegisterTestKinds(&log)) {
    AddFormat(source.DragSourceManager()->Formats(), name, tymed);
    AddFormat(target.DropTargetManager()->Formats(), name, tymed);
  }
  source.DragSourceManager()->SetDragEffects({dgeCopy});
  std::vector<std::string> filled;
  // Puts no data into the module; it notes the call and agrees. The data comes from the module's
  // own getter.
  source.OnSourceFormatGetData = [&](TObject*, IUnknown* module, bool& result) {
    filled.push_back(Query<ClipboardObjects::IStorageModule>(module) ? "storage" : "other");
    if (auto* s = Query<ClipboardObjects::IStorageModule>(module)) s->Release();
    result = true;
  };
  target.DropTargetManager()->SetDropEffects({dpeCopy});
  int formatDrops = 0;
  target.OnTargetFormatDrop = [&](TObject*, IUnknown* module, TDragKeyStates, POINT, TDropEffects&, bool& handled,
                                  bool&) {
    EXPECT_EQ(Query<ClipboardObjects::IStorageModule>(module), nullptr);
    // Counts the formats that reach the target: five are set up, and the storage is stopped at the
    // source, which leaves four.
    ++formatDrops;
    handled = false;  // every format is offered in turn
  };
  // The storage format is refused at the source, with the warning, before its event.
  EXPECT_EQ(CountStorageWarnings([&] { RunDrag(f, 0); }), 1);
  // Four entries and no "storage": the source event is skipped for the refused format.
  EXPECT_EQ(filled, (std::vector<std::string>(4, "other")));
  EXPECT_EQ(formatDrops, 4);
  // The entries stand in the order of the formats, and each holds what the source module gave: the
  // bitmap's size, both handle values and the file name.
  EXPECT_EQ(log,
            (KindLog{u"GDI 7x5", HandleText("picture", kPicture), HandleText("enhanced", kEnhanced),
                     u"file " + std::u16string(kFileName)}));
  // A module whose kind the request does not allow renders nothing; its event does not run.
  const FORMATETC gdiAsBlock{RegisterTestModule("Test GDI Or Block", "TTestGDIModule", TYMED_GDI | TYMED_HGLOBAL,
                                                [&log] { return new TTestGDIModule(&log); }),
                             nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM m{};
  // The drag above left four entries here.
  filled.clear();
  // Calls the manager directly, without a drag. The format is registered for TYMED_GDI and
  // TYMED_HGLOBAL, but its module can give a bitmap only, and the request accepts nothing but a
  // memory block.
  EXPECT_EQ(source.RenderFormat(gdiAsBlock, m), DV_E_TYMED);
  // An empty medium means the caller has nothing to release.
  EXPECT_EQ(m.tymed, TYMED_NULL);
  EXPECT_TRUE(filled.empty());
  // A module that gives nothing is not reported as rendered.
  const FORMATETC noName{RegisterTestModule("Test Empty File", "TTestEmptyFileModule", TYMED_FILE,
                                            [&log] { return new TTestFileModule(&log, u""); }),
                         nullptr, DVASPECT_CONTENT, -1, TYMED_FILE};
  // Here the kind fits, so the event runs and agrees, but the module's file name is empty and the
  // format still counts as not available.
  EXPECT_EQ(source.RenderFormat(noName, m), DV_E_FORMATETC);
  EXPECT_EQ(m.tymed, TYMED_NULL);
  // One entry, from this request; the refused one before it added none.
  EXPECT_EQ(filled.size(), 1u);
}

// A dropped storage medium warns and is passed over; the next format is taken.
TEST(OLEDragManager, ADroppedStorageWarnsAndTheNextFormatIsTaken) {
  // Does nothing itself; it is here to fill a TYMED_ISTORAGE medium.
  class TTestStorage : public ComObject<IStorage> {};
  RegistryScope registry;
  DragForm f;
  KindLog log;
  TOLEDragManager& target = *f.managers[1];
  auto kinds = RegisterTestKinds(&log);
  // The storage goes in first, so the drop has to get past it to reach the bitmap.
  AddFormat(target.DropTargetManager()->Formats(), kinds[0].first, kinds[0].second);
  AddFormat(target.DropTargetManager()->Formats(), kinds[1].first, kinds[1].second);
  int formatDrops = 0;
  target.OnTargetFormatDrop = [&](TObject*, IUnknown*, TDragKeyStates, POINT, TDropEffects&, bool& handled, bool&) {
    ++formatDrops;
    // Ends the search at the first format the event is given, which makes the count below
    // meaningful.
    handled = true;
  };
  // Another program's data object holding a storage and a bitmap.
  auto data = ComPtr<IDataObject>::Adopt(f.managers[0]->DragSourceManager()->CreateDataObject());
  for (int i = 0; i < 2; ++i) {
    // Taken from the target's own items, so the data object holds exactly the formats the target
    // will ask for.
    FORMATETC format = target.DropTargetManager()->Formats()->Items(i)->GetFormatEtc();
    STGMEDIUM medium{};
    medium.tymed = format.tymed;
    if (i == 0) medium.pstg = new TTestStorage;
    else medium.hBitmap = CreateBitmap(3, 2, 1, 32, nullptr);
    // TRUE passes the medium to the data object, so the storage and the bitmap are not freed here.
    ASSERT_EQ(data->SetData(&format, &medium, TRUE), S_OK);
  }
  // The test plays the part of OLE and calls the drop target itself, DragEnter before Drop.
  IDropTarget* drop = target.DropTargetManager();
  // IDropTarget takes screen coordinates, so the point in the panel is converted.
  POINTL at{f.panels[1]->ClientToScreen(POINT{30, 30}).x, f.panels[1]->ClientToScreen(POINT{30, 30}).y};
  DWORD effect = DROPEFFECT_COPY;
  ASSERT_EQ(drop->DragEnter(data.Get(), MK_LBUTTON, at, &effect), S_OK);
  EXPECT_EQ(CountStorageWarnings([&] { drop->Drop(data.Get(), MK_LBUTTON, at, &effect); }), 1);
  // The event does not run for the storage, just for the bitmap after it.
  EXPECT_EQ(formatDrops, 1);
  // The bitmap was made 3 by 2, so the log shows that it is the one from the data object.
  EXPECT_EQ(log, KindLog{u"GDI 3x2"});
}

// A list box long enough to scroll, with the drag manager on it.
struct ScrollForm {
  ScrollForm() {
    form.SetBounds(40, 40, 300, 240);
    list = new TListBox(&form);
    list->SetParent(&form);
    list->SetBounds(10, 10, 200, 150);
    for (int i = 0; i < 200; ++i) list->Items()->Add("row " + std::to_string(i));
    manager.SetDragDropControl(list);
    form.Show();
    windriver::Pump();
    // Row 100 of 200 at the top leaves room to scroll either way, so a request is not lost at an
    // end of the list.
    list->SetTopIndex(100);
    // Records alone; the scrolling itself is the manager's work. Entry i of times belongs to entry
    // i of requests.
    manager.OnScrollRequest = [this](TObject*, TScrollRequest r, TScrollAmount a) {
      requests.push_back({r, a});
      times.push_back(GetTickCount());
    };
  }
  // Detaches while the list and the vectors the handler writes to still exist; requests and times
  // are destroyed before the manager.
  ~ScrollForm() { manager.SetDragDropControl(nullptr); }
  POINTL Screen(POINT client) {
    POINT p = list->ClientToScreen(client);
    return POINTL{p.x, p.y};
  }
  // The form owns the list and is declared before the manager, so it is destroyed after it.
  TForm form{nullptr};
  TListBox* list;
  TOLEDragManager manager{nullptr};
  std::vector<std::pair<TScrollRequest, TScrollAmount>> requests;
  std::vector<DWORD> times;
};

TEST(OLEDragManager, ScrollZonesAndTheirTiming) {
  const RECT client{0, 0, 100, 80};
  // The zone is 10 pixels deep on each side of a 100 by 80 area. The flags are 1 at the top, 2 at
  // the bottom, 4 at the left and 8 at the right, and they add up in corners: (3, 3) gives 1 + 4 =
  // 5. Both limits are outside: y 0 and y 10 give nothing, while y 5 gives 1.
  struct Zone {
    POINT p;
    int zones;
  } zones[] = {{{50, 5}, 1}, {{50, 10}, 0}, {{50, 75}, 2}, {{5, 40}, 4}, {{95, 75}, 8 | 2}, {{50, 0}, 0}, {{3, 3}, 5}};
  for (const Zone& z : zones) EXPECT_EQ(ScrollZones(client, 10, z.p), z.zones) << z.p.x << "," << z.p.y;

  ScrollForm f;
  IDropTarget* target = f.manager.DropTargetManager();
  DWORD effect = DROPEFFECT_COPY;
  // No data object is needed, since just the scrolling is tested.
  ASSERT_EQ(target->DragEnter(nullptr, MK_LBUTTON, f.Screen({50, 5}), &effect), S_OK);
  // Taken before the DragOver, so the times below cover the whole wait.
  DWORD start = GetTickCount();
  // The effect is both input and output, so what the last call wrote is replaced before each
  // DragOver.
  effect = DROPEFFECT_COPY;
  target->DragOver(MK_LBUTTON, f.Screen({50, 5}), &effect);
  EXPECT_EQ(f.manager.DropTargetManager()->ScrollZoneFlags(), 1);
  EXPECT_TRUE(f.manager.AutoScrollTimerRunning());
  windriver::PumpFor(400);
  // If the machine stalled and the pump took longer, a request may rightly have come, so the check
  // is skipped.
  if (GetTickCount() - start < 480) {
    EXPECT_TRUE(f.requests.empty());  // nothing before 500 ms
  }
  // A second of requests from 500 ms on, every 100 ms; a busy machine runs the timers late, so
  // the first three are waited for (a minute at most) rather than counted at a fixed time.
  while ((f.requests.size() < 3 || GetTickCount() - start < 1000) && GetTickCount() - start < 60000)
    windriver::PumpFor(10);
  // Nothing is pumped from here to the checks, so the time, the count and the top row belong
  // together.
  DWORD elapsed = GetTickCount() - start;
  const int top = f.list->TopIndex();
  // Stops the test here if none came, as times[0] is read below.
  ASSERT_GE(f.requests.size(), 3u);
  // The first request may come at 500 ms and one more every 100 ms: after 1000 ms at most (1000 -
  // 500) / 100 + 1 = 6. The loop has run for a second or more by now, so the unsigned subtraction
  // cannot wrap.
  EXPECT_LE(f.requests.size(), static_cast<std::size_t>((elapsed - 500) / 100 + 1));
  for (auto& r : f.requests) EXPECT_EQ(r, std::make_pair(srUp, saLine));
  // Leaves 20 ms of slack below the 500 for the coarseness of the clock.
  EXPECT_GE(f.times[0] - start, 480u);
  // Six requests, for example, bring the top row from 100 to 94.
  EXPECT_EQ(top, 100 - static_cast<int>(f.requests.size()));  // one line each
  // Leaving the zone stops the timers.
  effect = DROPEFFECT_COPY;
  // In the 200 by 150 list this point is more than 10 pixels from each side, so no zone holds it.
  target->DragOver(MK_LBUTTON, f.Screen({50, 40}), &effect);
  EXPECT_FALSE(f.manager.AutoScrollTimerRunning());
  std::size_t count = f.requests.size();
  // Long enough for two more requests at 100 ms if a timer were still running.
  windriver::PumpFor(250);
  EXPECT_EQ(f.requests.size(), count);
  // Page Down held scrolls a page at each DragOver.
  auto* edit = new TEdit(&f.form);  // takes the key, so the list does not page by itself
  edit->SetParent(&f.form);
  edit->SetBounds(220, 10, 60, 20);
  edit->SetFocus();
  windriver::Pump();
  windriver::KeyDown(edit->Handle(), VK_NEXT);
  windriver::Pump();
  effect = DROPEFFECT_COPY;
  // The key must still be down here, as the request comes from this call; the release follows it.
  target->DragOver(MK_LBUTTON, f.Screen({50, 40}), &effect);
  windriver::KeyUp(edit->Handle(), VK_NEXT);
  windriver::Pump();
  // Exactly one more, although messages were pumped before and after: the one DragOver made it.
  ASSERT_EQ(f.requests.size(), count + 1);
  EXPECT_EQ(f.requests.back(), std::make_pair(srDown, saPage));
  EXPECT_GT(f.list->TopIndex(), top);
  // Ends the drag that DragEnter began, as no Drop follows.
  target->DragLeave();
  EXPECT_FALSE(f.manager.AutoScrollTimerRunning());
}

// One manager is set up and written, and its bytes are read into a fresh one. Values that were set
// must come back, values left alone must have their defaults, and without a control the manager
// must start nothing.
TEST(OLEDragManager, MainWindowConfigurationLoadsFromAFormStreamAndStaysIdle) {
  const char* names[] = {"HDrop",         "Shell IDList Array",     "Performed DropEffect",
                         "oledm_IStream", "oledm_Treeview_IStream", "oledm_Listview_IStream"};
  std::string bytes;
  {
    // Lives in its own block, so just the bytes are left when the second manager is read.
    TOLEDragManager m(nullptr);
    m.SetName("OLEDragManager1");
    for (const char* n : names) {
      EnableFormat(m.DragSourceManager()->Formats(), n);
      EnableFormat(m.DropTargetManager()->Formats(), n);
    }
    // Starts at 1, so "HDrop" stays the one enabled target format. The source formats all stay
    // enabled, which shows that the two collections are stored apart.
    for (int i = 1; i < 6; ++i) m.DropTargetManager()->Formats()->Items(i)->Enabled = false;
    m.DropTargetManager()->SetDropEffects({dpeCopy});
    m.DragSourceManager()->SetDragEffects({dgeCopy});
    // Differs from the default of 10, so the value found below must come from the stream.
    m.Mouse()->Right()->SetStartDragX(12);
    m.SetOptions({dmoDragImages, dmoAutoScroll});
    TMemoryStream s;
    {
      // The block ends the writer before the size of the stream is taken.
      TWriter w(s);
      w.WriteRootComponent(&m);
    }
    bytes.resize(static_cast<std::size_t>(s.Size()));
    s.SetPosition(0);
    s.Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  }
  TOLEDragManager m(nullptr);
  {
    TMemoryStream s;
    s.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    s.SetPosition(0);
    TReader r(s);
    // Fills the manager that already exists instead of making a new one.
    r.ReadRootComponent(&m);
  }
  EXPECT_EQ(m.Name(), "OLEDragManager1");
  ASSERT_EQ(m.DragSourceManager()->Formats()->Count(), 6);
  ASSERT_EQ(m.DropTargetManager()->Formats()->Count(), 6);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(m.DragSourceManager()->Formats()->Items(i)->Name(), names[i]);
    EXPECT_TRUE(m.DragSourceManager()->Formats()->Items(i)->Enabled);
    EXPECT_EQ(m.DropTargetManager()->Formats()->Items(i)->Enabled, i == 0);
  }
  // The test never sets this number; it comes from the name "HDrop".
  EXPECT_EQ(m.DragSourceManager()->Formats()->Items(0)->cfFormat, CF_HDROP);
  EXPECT_EQ(m.DropTargetManager()->DropEffects(), TDropEffects{dpeCopy});
  EXPECT_EQ(m.DragSourceManager()->DragEffects(), TDragEffects{dgeCopy});
  EXPECT_EQ(m.Mouse()->Right()->StartDragX(), 12);
  // This and the next three checks are of values never set above, so they show that the defaults
  // survive the reading.
  EXPECT_EQ(m.Mouse()->Left()->StartDragY(), 10);
  EXPECT_TRUE(m.Mouse()->Middle()->CanDrag());
  EXPECT_EQ(m.OLEDragType(), OLEdtAutomatic);
  EXPECT_EQ(m.ScrollBounds(), 10);
  // No control: nothing registered, no timers.
  EXPECT_EQ(m.DragDropControl(), nullptr);
  EXPECT_FALSE(m.RegisteredAsDropTarget());
  EXPECT_FALSE(m.AutoScrollTimerRunning());
}

// A manager placed on a form's control finds it again by name and attaches to it.
TEST(OLEDragManager, TheControlTravelsInAFormStream) {
  // Makes a form, a panel and a manager with the same names each time, so a stream written from
  // one form fits the other. The form owns the other two.
  auto make = [](std::unique_ptr<TForm>& form) {
    form = std::make_unique<TForm>(nullptr);
    form->SetName("DragForm");
    auto* panel = new TPanel(form.get());
    panel->SetName("Panel1");
    panel->SetParent(form.get());
    auto* manager = new TOLEDragManager(form.get());
    manager->SetName("OLEDragManager1");
    return std::pair{panel, manager};
  };
  std::unique_ptr<TForm> a, b;
  auto [panelA, managerA] = make(a);
  // Set on the first form alone; the second manager has no control until the stream is read.
  managerA->SetDragDropControl(panelA);
  TMemoryStream s;
  {
    TWriter w(s);
    w.WriteRootComponent(a.get());
  }
  s.SetPosition(0);
  auto [panelB, managerB] = make(b);
  {
    TReader r(s);
    r.ReadRootComponent(b.get());
  }
  // The link is found by name within the form being read, so it leads to this form's panel and not
  // to panelA.
  EXPECT_EQ(managerB->DragDropControl(), panelB);
  b->Show();
  windriver::Pump();
  // Checked after Show and Pump, when the panel has its window.
  EXPECT_TRUE(managerB->RegisteredAsDropTarget());
}

}  // namespace ole_drag_manager_test
