// The OLE drag manager on real windows: drag thresholds and start modifiers, a whole drag
// between two controls (formats filled and dropped through modules, effects chosen from the
// keys, an optimized move reported back to the source), scroll zones with their 500/100 ms
// timing and key scrolling, and the main window's idle configuration read from a form stream.
#include <gtest/gtest.h>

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

template <class I>
I* Query(IUnknown* unknown) {
  void* p = nullptr;
  return unknown && SUCCEEDED(unknown->QueryInterface(I::Iid, &p)) ? static_cast<I*>(p) : nullptr;
}

void EnableFormat(TFormatsCollection* formats, const char* name) {
  auto* item = formats->Add();
  item->SetName(name);
}

struct DragForm {
  DragForm() {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(40, 40, 420, 220);
    for (int i = 0; i < 2; ++i) {
      panels[i] = new TPanel(form.get());
      panels[i]->SetParent(form.get());
      panels[i]->SetBounds(10 + 200 * i, 10, 180, 150);
      managers[i] = std::make_unique<TOLEDragManager>(nullptr);
      managers[i]->SetDragDropControl(panels[i]);
    }
    form->Show();
    windriver::Pump();
  }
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
  m.OnSourceDragAllow = [&](TObject*, TDragMouseButton b, POINT p, bool& allow) {
    EXPECT_TRUE(allow);
    asked.push_back({b, p});
  };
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
    m.Mouse()->Left()->SetDragStartModifer(c.ctrlNeeded ? TDragStartModifiers{dsmControl} : TDragStartModifiers{});
    windriver::MouseDown(f.h(0), {20, 20}, c.button);
    windriver::Pump();
    windriver::MouseMove(f.h(0), c.to, c.keys | (c.button == windriver::Button::Left ? MK_LBUTTON : MK_RBUTTON));
    windriver::MouseMove(f.h(0), {c.to.x + 30, c.to.y + 30},
                         c.keys | (c.button == windriver::Button::Left ? MK_LBUTTON : MK_RBUTTON));
    windriver::Pump();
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
  EXPECT_EQ(KeyStateToDragKeyStates(MK_CONTROL | MK_ALT | MK_RBUTTON), 1 | 4 | 8 | 64);
  EXPECT_EQ(InternalToDropEffect(DropEffectToInternal(DROPEFFECT_SCROLL | DROPEFFECT_LINK)),
            DROPEFFECT_SCROLL | DROPEFFECT_LINK);
}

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
  source.DragSourceManager()->SetDragEffects({dgeCopy, dgeMove});
  EnableFormat(source.DragSourceManager()->Formats(), "HDrop");
  source.OnSourceFormatGetData = [](TObject*, IUnknown* module, bool& result) {
    if (IHDropModule* drop = Query<IHDropModule>(module)) {
      TStringList files;
      files.Add("/music/\xD0\xBC\xD0\xB8\xD1\x80.mp3");
      drop->SetFileList(files);
      drop->Release();
      result = true;
    }
  };
  source.OnSourceDragEnd = [&log](TObject*, IDataObject*, TDragMouseButton, TDropEffectResult r, bool optimized) {
    log.result = r;
    log.optimized = optimized;
    ++log.ends;
  };
  target.DropTargetManager()->SetDropEffects({dpeCopy, dpeMove});
  EnableFormat(target.DropTargetManager()->Formats(), "HDrop");
  target.OnTargetFormatDrop = [&log, optimizeMove](TObject*, IUnknown* module, TDragKeyStates, POINT, TDropEffects&,
                                                   bool& handled, bool& optimized) {
    if (IHDropModule* drop = Query<IHDropModule>(module)) {
      for (int i = 0; i < drop->FileCount(); ++i) log.dropped.push_back(drop->FileName(i));
      drop->Release();
    }
    handled = true;
    optimized = optimizeMove;
  };
}

// Press in panel 0, then queue the moves into panel 1 and the release before the drag runs.
void RunDrag(DragForm& f, UINT keys) {
  windriver::MouseDown(f.h(0), {20, 20});
  windriver::Pump();
  windriver::MouseMove(f.h(0), {40, 40}, MK_LBUTTON | keys);
  windriver::MouseMove(f.h(1), {60, 60}, MK_LBUTTON | keys);
  windriver::MouseMove(f.h(1), {70, 70}, MK_LBUTTON | keys);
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
    hot = POINT{4, 5};
  };
  POINT imageAt{}, hotSpot{};
  bool imageShown = false;
  f.managers[1]->OnTargetOver = [&](TObject*, TDragKeyStates, POINT, TDropEffects&) {
    imageShown = ImageList_GetDragImage(&imageAt, &hotSpot) != nullptr;
  };
  RunDrag(f, 0);
  EXPECT_TRUE(imageShown);
  POINT last = f.panels[1]->ClientToScreen(POINT{70, 70});
  EXPECT_EQ(imageAt.x, last.x);
  EXPECT_EQ(imageAt.y, last.y);
  EXPECT_EQ(hotSpot.x, 4);
  EXPECT_EQ(hotSpot.y, 5);
  EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);  // ended with the drag
  f.managers[0]->OnGetDragImage = nullptr;
  f.managers[1]->OnTargetOver = nullptr;
  EXPECT_EQ(log.ends, 1);
  EXPECT_EQ(log.dropped, std::vector<std::u16string>{u"/music/\u043C\u0438\u0440.mp3"});
  EXPECT_EQ(log.result, derMove);
  EXPECT_FALSE(log.optimized);
  EXPECT_FALSE(f.managers[0]->DragSourceManager()->Dragging());
  log = DragLog{};
  RunDrag(f, MK_CONTROL);
  EXPECT_EQ(log.result, derCopy);
  // A target that takes copies only answers copy to a plain drag.
  f.managers[1]->DropTargetManager()->SetDropEffects({dpeCopy});
  log = DragLog{};
  RunDrag(f, 0);
  EXPECT_EQ(log.result, derCopy);
  EXPECT_EQ(log.dropped.size(), 1u);
}

TEST(OLEDragManager, AnOptimizedMoveAnswersNoneAndMarksTheMove) {
  DragForm f;
  DragLog log;
  ConnectFileDrag(f, log, true);
  // The source's data object holds the "Performed DropEffect" the target wrote.
  DWORD performed = 99;
  f.managers[0]->OnSourceDragEnd = [&](TObject*, IDataObject* data, TDragMouseButton, TDropEffectResult r, bool o) {
    log.result = r;
    log.optimized = o;
    FORMATETC fmt{static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Performed DropEffect")), nullptr, DVASPECT_CONTENT,
                  -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    if (data->GetData(&fmt, &m) == S_OK) {
      performed = *static_cast<DWORD*>(GlobalLock(m.hGlobal));
      GlobalUnlock(m.hGlobal);
      ReleaseStgMedium(&m);
    }
  };
  RunDrag(f, 0);
  EXPECT_EQ(log.dropped.size(), 1u);
  EXPECT_EQ(log.result, derNone);
  EXPECT_TRUE(log.optimized);
  EXPECT_EQ(performed, DROPEFFECT_MOVE);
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
    list->SetTopIndex(100);
    manager.OnScrollRequest = [this](TObject*, TScrollRequest r, TScrollAmount a) {
      requests.push_back({r, a});
      times.push_back(GetTickCount());
    };
  }
  ~ScrollForm() { manager.SetDragDropControl(nullptr); }
  POINTL Screen(POINT client) {
    POINT p = list->ClientToScreen(client);
    return POINTL{p.x, p.y};
  }
  TForm form{nullptr};
  TListBox* list;
  TOLEDragManager manager{nullptr};
  std::vector<std::pair<TScrollRequest, TScrollAmount>> requests;
  std::vector<DWORD> times;
};

TEST(OLEDragManager, ScrollZonesAndTheirTiming) {
  const RECT client{0, 0, 100, 80};
  struct Zone {
    POINT p;
    int zones;
  } zones[] = {{{50, 5}, 1}, {{50, 10}, 0}, {{50, 75}, 2}, {{5, 40}, 4}, {{95, 75}, 8 | 2}, {{50, 0}, 0}, {{3, 3}, 5}};
  for (const Zone& z : zones) EXPECT_EQ(ScrollZones(client, 10, z.p), z.zones) << z.p.x << "," << z.p.y;

  ScrollForm f;
  IDropTarget* target = f.manager.DropTargetManager();
  DWORD effect = DROPEFFECT_COPY;
  ASSERT_EQ(target->DragEnter(nullptr, MK_LBUTTON, f.Screen({50, 5}), &effect), S_OK);
  DWORD start = GetTickCount();
  effect = DROPEFFECT_COPY;
  target->DragOver(MK_LBUTTON, f.Screen({50, 5}), &effect);
  EXPECT_EQ(f.manager.DropTargetManager()->ScrollZoneFlags(), 1);
  EXPECT_TRUE(f.manager.AutoScrollTimerRunning());
  windriver::PumpFor(400);
  if (GetTickCount() - start < 480) {
    EXPECT_TRUE(f.requests.empty());  // nothing before 500 ms
  }
  windriver::PumpFor(1000 - (GetTickCount() - start));
  DWORD elapsed = GetTickCount() - start;
  const int top = f.list->TopIndex();
  ASSERT_GE(f.requests.size(), 3u);
  EXPECT_LE(f.requests.size(), static_cast<std::size_t>((elapsed - 500) / 100 + 1));
  for (auto& r : f.requests) EXPECT_EQ(r, std::make_pair(srUp, saLine));
  EXPECT_GE(f.times[0] - start, 480u);
  EXPECT_EQ(top, 100 - static_cast<int>(f.requests.size()));  // one line each
  // Leaving the zone stops the timers.
  effect = DROPEFFECT_COPY;
  target->DragOver(MK_LBUTTON, f.Screen({50, 40}), &effect);
  EXPECT_FALSE(f.manager.AutoScrollTimerRunning());
  std::size_t count = f.requests.size();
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
  target->DragOver(MK_LBUTTON, f.Screen({50, 40}), &effect);
  windriver::KeyUp(edit->Handle(), VK_NEXT);
  windriver::Pump();
  ASSERT_EQ(f.requests.size(), count + 1);
  EXPECT_EQ(f.requests.back(), std::make_pair(srDown, saPage));
  EXPECT_GT(f.list->TopIndex(), top);
  target->DragLeave();
  EXPECT_FALSE(f.manager.AutoScrollTimerRunning());
}

TEST(OLEDragManager, MainWindowConfigurationLoadsFromAFormStreamAndStaysIdle) {
  const char* names[] = {"HDrop",         "Shell IDList Array",     "Performed DropEffect",
                         "oledm_IStream", "oledm_Treeview_IStream", "oledm_Listview_IStream"};
  std::string bytes;
  {
    TOLEDragManager m(nullptr);
    m.SetName("OLEDragManager1");
    for (const char* n : names) {
      EnableFormat(m.DragSourceManager()->Formats(), n);
      EnableFormat(m.DropTargetManager()->Formats(), n);
    }
    for (int i = 1; i < 6; ++i) m.DropTargetManager()->Formats()->Items(i)->Enabled = false;
    m.DropTargetManager()->SetDropEffects({dpeCopy});
    m.DragSourceManager()->SetDragEffects({dgeCopy});
    m.Mouse()->Right()->SetStartDragX(12);
    m.SetOptions({dmoDragImages, dmoAutoScroll});
    TMemoryStream s;
    {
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
  EXPECT_EQ(m.DragSourceManager()->Formats()->Items(0)->cfFormat, CF_HDROP);
  EXPECT_EQ(m.DropTargetManager()->DropEffects(), TDropEffects{dpeCopy});
  EXPECT_EQ(m.DragSourceManager()->DragEffects(), TDragEffects{dgeCopy});
  EXPECT_EQ(m.Mouse()->Right()->StartDragX(), 12);
  EXPECT_EQ(m.Mouse()->Left()->StartDragY(), 10);
  EXPECT_TRUE(m.Mouse()->Middle()->CanDrag());
  EXPECT_EQ(m.OLEDragType(), OLEdtAutomatic);
  EXPECT_EQ(m.ScrollBounds(), 10);
  // No control: nothing registered, no timers.
  EXPECT_EQ(m.DragDropControl(), nullptr);
  EXPECT_FALSE(m.RegisteredAsDropTarget());
  EXPECT_FALSE(m.AutoScrollTimerRunning());
}

}  // namespace ole_drag_manager_test
