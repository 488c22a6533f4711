// Drags inside the program, driven through the window system's input.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/DesktopTransfer.h"
#include "platform/gui/WindowDriver.h"
#include "platform/ole/DesktopFormats.h"
#include "platform/ole/DragDrop.h"
#include "platform/ole/DropFiles.h"
#include "tests/platform/gui/Golden.h"
#include "tests/platform/ole/ReadNotingData.h"

namespace {

// Runs whole drags by queueing mouse and key input first and then letting the drag loop consume
// it. The main source and target note their calls in one shared log, in order: "ask:L" is the
// source being asked with the left button down, and "B:over:LC:1" is target B, the call, the keys
// and the effect it answered. The log is static, so it is cleared before a drag whose entries are
// compared. Later tests bring drags in from other programs, send drags out to them, and check
// which types a drag offers.
std::vector<std::string>& DragLog() {
  static std::vector<std::string> log;
  return log;
}

// The letters come in a fixed order, so left button with Ctrl is "LC" however the keys went down,
// and "-" stands for nothing held.
std::string Keys(DWORD k) {
  std::string s;
  if (k & MK_LBUTTON) s += "L";
  if (k & MK_RBUTTON) s += "R";
  if (k & MK_SHIFT) s += "S";
  if (k & MK_CONTROL) s += "C";
  return s.empty() ? "-" : s;
}

CLIPFORMAT DragTestFormat() { return static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Drag Test Rows")); }
// Holds a zero byte and a byte above 127, so a copy that treated it as text would be cut short or
// changed. The length 5 has to be given for the same reason.
const std::string kPayload("r\0w\xffs", 5);

// Offers one format in global memory. GetData makes a new block for each successful call, and the
// receiver has to release it.
class DragTestData final : public ComObject<IDataObject> {
public:
  // Counts living objects. The fixture's TearDown expects zero, which catches a reference that the
  // drag code did not give back.
  static inline int Live = 0;
  DragTestData() { ++Live; }
  ~DragTestData() override { --Live; }
  HRESULT GetData(FORMATETC* f, STGMEDIUM* m) override {
    if (QueryGetData(f) != S_OK) return DV_E_FORMATETC;
    m->tymed = TYMED_HGLOBAL;
    m->hGlobal = GlobalAlloc(GMEM_MOVEABLE, kPayload.size());
    std::memcpy(GlobalLock(m->hGlobal), kPayload.data(), kPayload.size());
    GlobalUnlock(m->hGlobal);
    // With no release object named, ReleaseStgMedium frees the global block itself.
    m->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* f) override {
    // The tymed field is a mask of acceptable media, so the test is for the one bit and not for
    // equality.
    return f->cfFormat == DragTestFormat() && (f->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return DATA_S_SAMEFORMATETC; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** e) override {
    FORMATETC f;
    f.cfFormat = DragTestFormat();
    return SHCreateStdEnumFmtEtc(1, &f, e);
  }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

// The usual source: Escape or both buttons cancel, no button drops.
class DragTestSource final : public ComObject<IDropSource> {
public:
  // S_OK keeps the drag going; the other two answers end it.
  HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
    DragLog().push_back("ask:" + std::string(escape ? "esc:" : "") + Keys(keys));
    // Comes before the drop test, so Escape cancels even when no button is held any more.
    if (escape || ((keys & MK_LBUTTON) && (keys & MK_RBUTTON))) return DRAGDROP_S_CANCEL;
    if (!(keys & (MK_LBUTTON | MK_RBUTTON))) return DRAGDROP_S_DROP;
    return S_OK;
  }
  // Leaves the cursor to the drag loop, which picks one for the effect.
  HRESULT GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
};

// A target that copies with Ctrl and moves otherwise, and keeps what was dropped.
class DragTestTarget final : public ComObject<IDropTarget> {
public:
  // Like the data's counter: TearDown uses it to see that destroying the windows also dropped the
  // registrations' references.
  static inline int Live = 0;
  explicit DragTestTarget(std::string name) : Name(std::move(name)) { ++Live; }
  ~DragTestTarget() override { --Live; }
  std::string Dropped;
  IDataObject* DroppedFrom = nullptr;  // compared only, never used

  HRESULT DragEnter(IDataObject* data, DWORD keys, POINTL, DWORD* effect) override {
    FORMATETC f;
    f.cfFormat = DragTestFormat();
    // Decided once here and remembered, because DragOver is not given the data object.
    Accept = data->QueryGetData(&f) == S_OK;
    return Answer("enter", keys, effect);
  }
  HRESULT DragOver(DWORD keys, POINTL, DWORD* effect) override { return Answer("over", keys, effect); }
  HRESULT DragLeave() override {
    DragLog().push_back(Name + ":leave");
    return S_OK;
  }
  HRESULT Drop(IDataObject* data, DWORD keys, POINTL, DWORD* effect) override {
    DroppedFrom = data;
    FORMATETC f;
    f.cfFormat = DragTestFormat();
    STGMEDIUM m;
    if (SUCCEEDED(data->GetData(&f, &m))) {
      // The length comes from GlobalSize and not from a terminator, as the payload has a zero
      // inside. The copy is made before the medium is released.
      Dropped.assign(static_cast<const char*>(GlobalLock(m.hGlobal)), GlobalSize(m.hGlobal));
      GlobalUnlock(m.hGlobal);
      ReleaseStgMedium(&m);
    }
    return Answer("drop", keys, effect);
  }

private:
  HRESULT Answer(const std::string& what, DWORD keys, DWORD* effect) {
    // The wish is then masked with what the source allows. With copy and move allowed (3), Ctrl
    // gives 3 & 1 = 1; with move alone, Ctrl gives 2 & 1 = 0, no drop.
    DWORD want = !Accept ? DROPEFFECT_NONE : (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    *effect &= want;
    DragLog().push_back(Name + ":" + what + ":" + Keys(keys) + ":" + std::to_string(*effect));
    return S_OK;
  }
  std::string Name;
  bool Accept = false;
};

HWND MakeDragWindow(const char* title, DWORD style, int x, int y, int w, int h, HWND parent) {
  static bool registered = false;
  // Registering the same class name twice would fail, so it happens on the first window only.
  if (!registered) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "DragTestWnd";
    RegisterClassA(&wc);
    registered = true;
  }
  return CreateWindowExA(0, "DragTestWnd", title, style, x, y, w, h, parent, nullptr, nullptr, nullptr);
}

class DragDrop : public ::testing::Test {
protected:
  void SetUp() override {
    // On screen A spans x from 50 to 250 and B from 400 to 600, leaving a gap that belongs to
    // neither. Inner covers x 100 to 160 and y 80 to 120 inside A.
    A = MakeDragWindow("A", WS_POPUP | WS_VISIBLE, 50, 50, 200, 150, nullptr);
    B = MakeDragWindow("B", WS_POPUP | WS_VISIBLE, 400, 50, 200, 150, nullptr);
    Inner = MakeDragWindow("inner", WS_CHILD | WS_VISIBLE, 100, 80, 60, 40, A);
    // The test keeps the reference that new gives, so it can read what was dropped after a drag.
    // Registration holds another one.
    TA = new DragTestTarget("A");
    TB = new DragTestTarget("B");
    ASSERT_EQ(RegisterDragDrop(A, TA), S_OK);
    ASSERT_EQ(RegisterDragDrop(B, TB), S_OK);
    windriver::Pump();
    // The log is emptied after the windows have settled, so a test starts from a blank one.
    DragLog().clear();
  }
  void TearDown() override {
    // The order matters: the test's references go first, then the windows with their
    // registrations. Only after both can the counters below be zero.
    TA->Release();
    TB->Release();
    DestroyWindow(A);
    DestroyWindow(B);
    windriver::Pump();
    EXPECT_EQ(DragTestTarget::Live, 0);  // registrations ended with the windows
    EXPECT_EQ(DragTestData::Live, 0);
  }
  // Runs a drag over input queued beforehand.
  HRESULT Run(DWORD ok, DWORD* effect) {
    // Adopt takes over the first reference instead of adding one, so data and source die when Run
    // returns, unless someone still holds them.
    auto data = ComPtr<IDataObject>::Adopt(new DragTestData);
    auto source = ComPtr<IDropSource>::Adopt(new DragTestSource);
    return DoDragDrop(data.Get(), source.Get(), ok, effect);
  }
  HWND A{}, B{}, Inner{};
  DragTestTarget* TA{};
  DragTestTarget* TB{};
};

}  // namespace

TEST_F(DragDrop, BetweenTwoWindowsTheTargetsHearInOrderAndGetTheData) {
  // The press is pumped before the drag, so the button already counts as down when DoDragDrop
  // starts. The rest stays queued for its loop.
  windriver::MouseDown(A, {10, 10});
  windriver::Pump();
  windriver::MouseMove(A, {20, 20}, 0);
  windriver::MouseMove(B, {30, 30}, 0);
  windriver::MouseMove(B, {40, 40}, MK_CONTROL);
  windriver::MouseUp(B, {40, 40}, windriver::Button::Left, MK_CONTROL);
  // A value that is no valid answer, so the check below shows that the drag wrote its own.
  DWORD effect = 99;
  EXPECT_EQ(Run(DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  EXPECT_EQ(TB->Dropped, kPayload);
  EXPECT_EQ(TA->Dropped, "");
  // The first enter comes from the press point and the first over from the move to (20, 20). A
  // hears its leave before B hears its enter. Pressing Ctrl brings a new over but no question to
  // the source; letting go of the button does, and an over comes before the drop.
  EXPECT_EQ(DragLog(),
            (std::vector<std::string>{"ask:L", "A:enter:L:2", "A:over:L:2", "A:leave", "B:enter:L:2", "B:over:LC:1",
                                      "ask:C", "B:over:C:1", "B:drop:C:1"}));
}

TEST_F(DragDrop, InsideOneWindowAChildPassesTheDragToItsRegisteredParent) {
  windriver::MouseDown(A, {10, 10});
  windriver::Pump();
  // The point lies inside Inner, which has no target of its own, so the search goes up to A.
  windriver::MouseMove(A, {110, 90}, MK_SHIFT);  // over the child
  windriver::MouseUp(A, {110, 90}, windriver::Button::Left, MK_SHIFT);
  DWORD effect = 0;
  EXPECT_EQ(Run(DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DROPEFFECT_MOVE);
  EXPECT_EQ(TA->Dropped, kPayload);
  // Moving onto the child gives an over and no leave and enter, as the target stays the same.
  // Shift is seen by the over that follows it, and the effect remains a move.
  EXPECT_EQ(DragLog(),
            (std::vector<std::string>{"ask:L", "A:enter:L:2", "A:over:LS:2", "ask:S", "A:over:S:2", "A:drop:S:2"}));
}

TEST_F(DragDrop, EscapeAndTheSecondButtonCancel) {
  windriver::MouseDown(A, {10, 10});
  windriver::Pump();
  windriver::MouseMove(B, {30, 30});
  windriver::KeyDown(B, VK_ESCAPE);
  // Starts non-zero so that the cancel has to reset it to none.
  DWORD effect = 7;
  EXPECT_EQ(Run(DROPEFFECT_MOVE, &effect), DRAGDROP_S_CANCEL);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  EXPECT_EQ(DragLog().back(), "B:leave");
  // The source is asked first, and its answer makes the target hear a leave. Hence the question is
  // the entry before the last.
  EXPECT_EQ(DragLog()[DragLog().size() - 2], "ask:esc:L");
  // Input that the cancelled drag left undone: key and button are released and pumped, or the
  // second half would start with the button still held.
  windriver::KeyUp(B, VK_ESCAPE);
  windriver::MouseUp(B, {30, 30});
  windriver::Pump();

  DragLog().clear();
  windriver::MouseDown(A, {10, 10});
  windriver::Pump();
  windriver::MouseMove(B, {30, 30});
  // The left button is still down, so the source sees both at once and cancels.
  windriver::MouseDown(B, {30, 30}, windriver::Button::Right);
  EXPECT_EQ(Run(DROPEFFECT_MOVE, &effect), DRAGDROP_S_CANCEL);
  EXPECT_EQ(DragLog().back(), "B:leave");
  EXPECT_EQ(DragLog()[DragLog().size() - 2], "ask:LR");
  EXPECT_EQ(TB->Dropped, "");
  // Both buttons are let go, so that the held state does not reach the next test.
  windriver::MouseUp(B, {30, 30}, windriver::Button::Right);
  windriver::MouseUp(B, {30, 30});
  windriver::Pump();
}

TEST_F(DragDrop, ADragStartedWithNoButtonDownDropsAtOnce) {
  // Only places the pointer; no button goes down.
  windriver::MouseMove(B, {50, 60});
  windriver::Pump();
  DWORD effect = 0;
  EXPECT_EQ(Run(DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DROPEFFECT_MOVE);
  EXPECT_EQ(TB->Dropped, kPayload);
  // The first question already answers drop, yet the target still gets an enter, so it can decide
  // about the data before the drop. There is no over in between.
  EXPECT_EQ(DragLog(), (std::vector<std::string>{"ask:-", "B:enter:-:2", "B:drop:-:2"}));
}

TEST_F(DragDrop, RegistrationRules) {
  // A window takes one target; the refused call leaves TA in place.
  EXPECT_EQ(RegisterDragDrop(A, TB), DRAGDROP_E_ALREADYREGISTERED);
  EXPECT_EQ(RegisterDragDrop(nullptr, TB), DRAGDROP_E_INVALIDHWND);
  EXPECT_EQ(RegisterDragDrop(Inner, nullptr), E_INVALIDARG);
  EXPECT_EQ(RevokeDragDrop(Inner), DRAGDROP_E_NOTREGISTERED);
  EXPECT_EQ(RevokeDragDrop(B), S_OK);
  EXPECT_EQ(RevokeDragDrop(B), DRAGDROP_E_NOTREGISTERED);
  // A revoked window can be registered again, which also gives TearDown its usual state.
  EXPECT_EQ(RegisterDragDrop(B, TB), S_OK);
  // A child's registration ends when its parent destroys it.
  auto* t = new DragTestTarget("inner");
  ASSERT_EQ(RegisterDragDrop(Inner, t), S_OK);
  // From here on only the registration keeps the target alive, so its end shows in the counter.
  t->Release();
  DestroyWindow(Inner);
  // TA and TB remain, and the target of the destroyed child is gone.
  EXPECT_EQ(DragTestTarget::Live, 2);
}

namespace {

// Reads what another program drops: file names and text.
class DesktopDropTarget final : public ComObject<IDropTarget> {
public:
  std::vector<std::u16string> Files;
  std::u16string Wide;
  std::string Narrow;
  // A log of its own, so these tests do not depend on the shared one.
  std::vector<std::string> Calls;

  // The data is not looked at here: this target answers by keys and allowed effects alone,
  // whatever is offered.
  HRESULT DragEnter(IDataObject*, DWORD keys, POINTL, DWORD* effect) override { return Answer("enter", keys, effect); }
  HRESULT DragOver(DWORD keys, POINTL, DWORD* effect) override { return Answer("over", keys, effect); }
  HRESULT DragLeave() override {
    Calls.push_back("leave");
    return S_OK;
  }
  // Tries three formats one after the other. A format that is not offered makes GetData fail, and
  // its field simply stays as it was.
  HRESULT Drop(IDataObject* data, DWORD keys, POINTL, DWORD* effect) override {
    FORMATETC f;
    STGMEDIUM m;
    f.cfFormat = CF_HDROP;
    if (SUCCEEDED(data->GetData(&f, &m))) {
      // The index 0xFFFFFFFF asks for the number of files instead of a name.
      UINT n = DragQueryFileW(m.hGlobal, 0xFFFFFFFF, nullptr, 0);
      for (UINT i = 0; i < n; ++i) {
        // The first call returns the length without the terminator. The second is told size + 1,
        // since the terminator lands on the string's own closing zero.
        std::u16string name(DragQueryFileW(m.hGlobal, i, nullptr, 0), u'\0');
        DragQueryFileW(m.hGlobal, i, name.data(), static_cast<UINT>(name.size() + 1));
        Files.push_back(name);
      }
      ReleaseStgMedium(&m);
    }
    f.cfFormat = CF_UNICODETEXT;
    if (SUCCEEDED(data->GetData(&f, &m))) {
      // Assigned from a pointer, so the text ends at its terminator even if the block is larger.
      Wide = static_cast<const char16_t*>(GlobalLock(m.hGlobal));
      GlobalUnlock(m.hGlobal);
      ReleaseStgMedium(&m);
    }
    f.cfFormat = CF_TEXT;
    if (SUCCEEDED(data->GetData(&f, &m))) {
      Narrow = static_cast<const char*>(GlobalLock(m.hGlobal));
      GlobalUnlock(m.hGlobal);
      ReleaseStgMedium(&m);
    }
    return Answer("drop", keys, effect);
  }

private:
  HRESULT Answer(const char* what, DWORD keys, DWORD* effect) {
    *effect &= (keys & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
    // Notes the effect after masking, so the log shows what the source's side was told.
    Calls.push_back(std::string(what) + ":" + std::to_string(*effect));
    return S_OK;
  }
};

}  // namespace

TEST(DesktopDrops, FilesAndTextFromAnotherProgramReachTheTargetUnderThePointer) {
  HWND w = MakeDragWindow("W", WS_POPUP | WS_VISIBLE, 700, 300, 200, 150, nullptr);
  // Without a target of its own, so a drag entering over it must be handed to the parent's.
  HWND child = MakeDragWindow("c", WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, w);
  auto target = ComPtr<DesktopDropTarget>::Adopt(new DesktopDropTarget);
  ASSERT_EQ(RegisterDragDrop(w, target.Get()), S_OK);
  windriver::Pump();

  const std::vector<std::u16string> paths = {u"/home/u/Музыка/Дождь.mp3", u"/srv/音楽/雨 1.flac"};
  std::string uris;
  for (const auto& p : paths) uris += FileUrlOfPath(p) + "\r\n";
  std::map<std::string, std::string> offer = {{"text/uri-list", uris}};
  using windriver::DragStep;
  // Returns the effect the target settled on: no Ctrl, so 2 for a move.
  EXPECT_EQ(windriver::DesktopDrag(child, {5, 5}, DragStep::Enter, offer), 2u);
  // The 7 is the mask of effects the other program allows (copy 1, move 2, link 4); with Ctrl the
  // target cuts it down to 1.
  EXPECT_EQ(windriver::DesktopDrag(w, {100, 100}, DragStep::Move, offer, 7, MK_CONTROL), 1u);
  EXPECT_EQ(windriver::DesktopDrag(w, {100, 100}, DragStep::Drop, offer, 7, MK_CONTROL), 1u);
  EXPECT_EQ(target->Files, paths);
  // The drop step sends an over of its own before the drop, which is why there are two of them.
  EXPECT_EQ(target->Calls, (std::vector<std::string>{"enter:2", "over:1", "over:1", "drop:1"}));

  // Plain text, and a program that only allows a copy: no move is offered to the target.
  target->Calls.clear();
  offer = {{"text/plain", "Grüße, мир"}};
  // The program allows 1 and the target wants 2, and 1 & 2 is 0.
  EXPECT_EQ(windriver::DesktopDrag(w, {100, 100}, DragStep::Enter, offer, 1), 0u);
  EXPECT_EQ(windriver::DesktopDrag(w, {100, 100}, DragStep::Drop, offer, 1), 0u);
  // With no effect agreed, the drop step ends in a leave, so the target never reads the data.
  EXPECT_EQ(target->Calls, (std::vector<std::string>{"enter:0", "over:0", "leave"}));
  // With copy and move allowed, the mask 3 leaves the target's 2 standing and the same text is
  // dropped.
  EXPECT_EQ(windriver::DesktopDrag(w, {100, 100}, DragStep::Enter, offer, 3), 2u);
  EXPECT_EQ(windriver::DesktopDrag(w, {100, 100}, DragStep::Drop, offer, 3), 2u);
  // The one text/plain entry is readable both as wide text and as narrow text.
  EXPECT_EQ(target->Wide, u"Grüße, мир");
  EXPECT_EQ(target->Narrow, "Grüße, мир");

  // Leaving the window tells the target.
  target->Calls.clear();
  windriver::DesktopDrag(w, {100, 100}, DragStep::Enter, offer);
  windriver::DesktopDrag(w, {100, 100}, DragStep::Leave, offer);
  EXPECT_EQ(target->Calls, (std::vector<std::string>{"enter:2", "leave"}));
  // Ends the registration; the test's own pointer gives up the last reference when it goes out of
  // scope.
  DestroyWindow(w);
}

// A list that runs its own drag from inside another's start, as the main file list does:
// the first drag ends with the button coming up, and the drag begun after it, with no
// button down any more, drops at once where the pointer is.
TEST_F(DragDrop, ADragBegunAfterAnotherEndedDropsWhereThePointerIs) {
  windriver::MouseDown(A, {10, 10});
  windriver::Pump();
  // Both queued steps are used up by the first drag, so nothing is waiting when the second begins.
  windriver::MouseMove(B, {30, 30});
  windriver::MouseUp(B, {30, 30});
  DWORD first = 0, second = 0;
  EXPECT_EQ(Run(DROPEFFECT_COPY | DROPEFFECT_MOVE, &first), DRAGDROP_S_DROP);
  DragLog().clear();
  // Emptied so that the payload found afterwards can only come from the second drag.
  TB->Dropped.clear();
  EXPECT_EQ(Run(DROPEFFECT_MOVE, &second), DRAGDROP_S_DROP);
  EXPECT_EQ(first, DROPEFFECT_MOVE);
  EXPECT_EQ(second, DROPEFFECT_MOVE);
  EXPECT_EQ(TB->Dropped, kPayload);
  EXPECT_EQ(DragLog(), (std::vector<std::string>{"ask:-", "B:enter:-:2", "B:drop:-:2"}));
}

namespace {

// Answers by the keys: Ctrl copies, Ctrl+Shift links, Shift refuses, none moves (and
// asks for scrolling, which changes no cursor).
class EffectByKeysTarget final : public ComObject<IDropTarget> {
public:
  HRESULT DragEnter(IDataObject*, DWORD keys, POINTL, DWORD* effect) override { return Answer(keys, effect); }
  HRESULT DragOver(DWORD keys, POINTL, DWORD* effect) override { return Answer(keys, effect); }
  HRESULT DragLeave() override { return S_OK; }
  HRESULT Drop(IDataObject*, DWORD keys, POINTL, DWORD* effect) override { return Answer(keys, effect); }

private:
  // Both keys together are tested first, or Ctrl alone would catch them. The scroll flag is added
  // after the mask, so it appears although the source did not allow it: an allowed 7 with no keys
  // gives move plus scroll.
  static HRESULT Answer(DWORD keys, DWORD* effect) {
    const bool ctrl = keys & MK_CONTROL, shift = keys & MK_SHIFT;
    const DWORD want = ctrl && shift ? DROPEFFECT_LINK
        : ctrl                       ? DROPEFFECT_COPY
        : shift                      ? DROPEFFECT_NONE
                                     : DROPEFFECT_MOVE;
    *effect = (*effect & want) | (want == DROPEFFECT_MOVE ? DROPEFFECT_SCROLL : 0);
    return S_OK;
  }
};

// Asks for the default cursors and notes each effect with the cursor shown when it came.
class FeedbackSource final : public ComObject<IDropSource> {
public:
  std::vector<std::pair<DWORD, HCURSOR>> Seen;
  HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
    // Escape goes first, so it cancels even with the button held; otherwise the drag lasts as long
    // as the left button.
    return escape ? DRAGDROP_S_CANCEL : (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(DWORD effect) override {
    // The cursor is read before this call answers, so it is still the one set for the effect
    // before. The test relies on that shift by one.
    Seen.emplace_back(effect, GetCursor());
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
};

}  // namespace

TEST_F(DragDrop, DefaultCursorsShowTheTargetsEffect) {
  // The fixture's target has to go first, as a second registration on B would be refused.
  ASSERT_EQ(RevokeDragDrop(B), S_OK);
  auto target = ComPtr<IDropTarget>::Adopt(new EffectByKeysTarget);
  ASSERT_EQ(RegisterDragDrop(B, target.Get()), S_OK);
  windriver::MouseDown(A, {10, 10});
  windriver::Pump();
  windriver::MouseMove(B, {30, 30});
  windriver::MouseMove(B, {31, 31}, MK_CONTROL);
  windriver::MouseMove(B, {32, 32}, MK_CONTROL | MK_SHIFT);
  windriver::MouseMove(B, {33, 33}, MK_SHIFT);
  windriver::MouseMove(B, {34, 34});
  // Ends the drag without a drop, so the list of effects is exactly the enter on A and the five
  // moves over B.
  windriver::KeyDown(B, VK_ESCAPE);
  const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  // Gives the first recorded cursor a known value.
  SetCursor(arrow);
  auto data = ComPtr<IDataObject>::Adopt(new DragTestData);
  // Kept as a FeedbackSource pointer so that its notes can be read once the drag is over.
  auto source = ComPtr<FeedbackSource>::Adopt(new FeedbackSource);
  DWORD effect = 0;
  const DWORD all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  EXPECT_EQ(DoDragDrop(data.Get(), source.Get(), all, &effect), DRAGDROP_S_CANCEL);
  windriver::KeyUp(B, VK_ESCAPE);
  windriver::MouseUp(B, {34, 34});
  windriver::Pump();

  const DWORD move = DROPEFFECT_MOVE | DROPEFFECT_SCROLL;
  std::vector<DWORD> effects;
  for (const auto& [e, cursor] : source->Seen) effects.push_back(e);
  // Over A (its target moves), then B by the keys.
  EXPECT_EQ(effects,
            (std::vector<DWORD>{DROPEFFECT_MOVE, move, DROPEFFECT_COPY, DROPEFFECT_LINK, DROPEFFECT_NONE, move}));
  // Each answer's cursor is on screen by the next one, and after the drag.
  HCURSOR expected = arrow;
  // Walks the notes in step: the first cursor must be the arrow, the second the one for the first
  // effect, and so on.
  for (const auto& [e, cursor] : source->Seen) {
    EXPECT_EQ(cursor, expected) << "before effect " << e;
    expected = DragEffectCursor(e);
  }
  // After the loop, expected belongs to the last effect, so the drag leaves its final cursor on
  // screen and does not bring back the arrow.
  EXPECT_EQ(GetCursor(), expected);

  EXPECT_EQ(DragEffectCursor(DROPEFFECT_NONE), LoadCursorA(nullptr, IDC_NO));
  // Scrolling on its own is not a drop effect, so it shows the same cursor as none.
  EXPECT_EQ(DragEffectCursor(DROPEFFECT_SCROLL), LoadCursorA(nullptr, IDC_NO));
  EXPECT_EQ(DragEffectCursor(move), DragEffectCursor(DROPEFFECT_MOVE));
  // With several effects set, move comes before copy, and copy before link.
  EXPECT_EQ(DragEffectCursor(DROPEFFECT_COPY | DROPEFFECT_MOVE), DragEffectCursor(DROPEFFECT_MOVE));
  EXPECT_EQ(DragEffectCursor(DROPEFFECT_COPY | DROPEFFECT_LINK), DragEffectCursor(DROPEFFECT_COPY));
  const std::vector<HCURSOR> kinds = {DragEffectCursor(DROPEFFECT_COPY), DragEffectCursor(DROPEFFECT_MOVE),
                                      DragEffectCursor(DROPEFFECT_LINK), LoadCursorA(nullptr, IDC_NO), arrow};
  // Compares each pair once, 10 pairs for five cursors, so no two effects look alike.
  for (size_t i = 0; i < kinds.size(); ++i)
    for (size_t j = i + 1; j < kinds.size(); ++j) EXPECT_NE(kinds[i], kinds[j]) << i << " " << j;

  // The three cursors as drawn, hot spot at the arrow's tip.
  goldens::Canvas canvas(3 * 40, 40, RGB(0x80, 0x80, 0xC0));
  int x = 4;
  for (DWORD e : {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK}) {
    // GetIconInfo hands out bitmaps that the caller has to delete, as is done below.
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(DragEffectCursor(e), &info));
    EXPECT_EQ(info.xHotspot, 0u);
    EXPECT_EQ(info.yHotspot, 0u);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DrawIconEx(canvas.dc(), x, 4, DragEffectCursor(e), 32, 32, 0, nullptr, DI_NORMAL);
    x += 40;
  }
  EXPECT_TRUE(goldens::Matches(canvas.bitmap(), "ole_drag_cursors"));
}

namespace {

// Plays the other programs for the drags that leave our windows.
struct DesktopDragPlayer {
  // Installs a function that stands in for the drag outside the program, and its return value is
  // the action taken there. It is a process-wide setting, so the destructor removes it, and the
  // object must live until DoDragDrop has returned.
  explicit DesktopDragPlayer(std::function<unsigned(const desktop::OutgoingDrag&)> play) {
    desktop::SetDesktopDragRunner(std::move(play));
  }
  ~DesktopDragPlayer() { desktop::SetDesktopDragRunner(nullptr); }
};

}  // namespace

// With a button held past the last of our windows, the drag goes on over other
// programs: they see the MIME types, each rendered only when read, and the action the
// program took comes back as the effect.
TEST_F(DragDrop, LeavingOurWindowsTheDragGoesOnOverOtherPrograms) {
  const UINT unnamed = 0x0300;  // a number without a name stays inside the program
  // The text is two UTF-16 letters with the low byte first, 16 04 and 36 04, and a two-byte
  // terminator, 6 bytes in all.
  auto data = ComPtr<ReadNotingData>::Adopt(new ReadNotingData(
      {{CF_UNICODETEXT, std::string("\x16\x04\x36\x04\0\0", 6)}, {DragTestFormat(), kPayload}, {unnamed, "inside"}}));
  auto source = ComPtr<IDropSource>::Adopt(new DragTestSource);
  // The lambda below captures this by reference, so changing it later changes what the following
  // drags allow.
  DWORD allowed = DROPEFFECT_COPY | DROPEFFECT_MOVE;
  auto drag = [&](unsigned answer, std::function<void(const desktop::OutgoingDrag&)> play, DWORD* effect) {
    DragLog().clear();
    windriver::MouseDown(A, {10, 10});
    windriver::Pump();
    windriver::MouseMove(A, {20, 20});
    // Relative to A, so the screen position is x = 350, between A's right edge at 250 and B's left
    // edge at 400.
    windriver::MouseMove(A, {300, 10});  // between A and B: no window of ours
    DesktopDragPlayer player([&](const desktop::OutgoingDrag& d) {
      play(d);
      return answer;
    });
    const HRESULT hr = DoDragDrop(data.Get(), source.Get(), allowed, effect);
    // The drag finished elsewhere, so the release is sent here to leave no button held for the
    // next run.
    windriver::MouseUp(A, {300, 10});
    windriver::Pump();
    return hr;
  };

  DWORD effect = 0;
  std::vector<std::string> types;
  std::optional<std::string> text, rows, unknown;
  std::vector<UINT> readBefore;
  unsigned actions = 0;
  EXPECT_EQ(drag(
                2,
                [&](const desktop::OutgoingDrag& d) {
                  types = d.Types;
                  actions = d.Actions;
                  // Copied before the first Render, to show later that offering the types had read
                  // no data.
                  readBefore = data->Read;
                  text = d.Render("text/plain");
                  rows = d.Render("application/x-tagvane-Drag%20Test%20Rows");
                  unknown = d.Render("text/html");
                },
                &effect),
            DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DROPEFFECT_MOVE);
  // The private format travels under its percent-encoded name, and the unnamed number gives no
  // type.
  EXPECT_EQ(types, (std::vector<std::string>{"application/x-tagvane-Drag%20Test%20Rows", "text/plain"}));
  EXPECT_EQ(actions, DROPEFFECT_COPY | DROPEFFECT_MOVE);
  EXPECT_TRUE(readBefore.empty());  // nothing rendered before a program asked
  EXPECT_EQ(text, "Жж");
  EXPECT_EQ(rows, kPayload);
  // A type that was not offered gives no value, which differs from an empty one.
  EXPECT_EQ(unknown, std::nullopt);
  // Two reads in the order of the requests: each Render fetched its own format, and the unknown
  // type fetched none.
  EXPECT_EQ(data->Read, (std::vector<UINT>{CF_UNICODETEXT, DragTestFormat()}));
  // Our target heard the drag leave before the other programs had it.
  EXPECT_EQ(DragLog(), (std::vector<std::string>{"ask:L", "A:enter:L:2", "A:over:L:2", "A:leave"}));

  // A cancel over the desktop (or a refusal) is no drop.
  EXPECT_EQ(drag(
                0, [](const desktop::OutgoingDrag&) {}, &effect),
            DRAGDROP_S_CANCEL);
  // The effect still held the move from the first run, so it must have been overwritten.
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  // An action the source did not allow is none either.
  EXPECT_EQ(drag(
                4, [](const desktop::OutgoingDrag&) {}, &effect),
            DRAGDROP_S_CANCEL);
  EXPECT_EQ(effect, DROPEFFECT_NONE);

  // Back over one of our windows, its target gets the drag's own data object: the
  // program offers no type at all here, yet the rows arrive.
  unsigned backOverB = 0;
  EXPECT_EQ(drag(
                2,
                [&](const desktop::OutgoingDrag&) {
                  using windriver::DragStep;
                  // Called from within the running drag, as when the pointer comes back to the
                  // program. The offer is empty, so data that arrives cannot have come from it.
                  windriver::DesktopDrag(B, {30, 30}, DragStep::Enter, {});
                  backOverB = windriver::DesktopDrag(B, {30, 30}, DragStep::Drop, {});
                },
                &effect),
            DRAGDROP_S_DROP);
  // B wants a move without Ctrl, and the source allows it.
  EXPECT_EQ(backOverB, DROPEFFECT_MOVE);
  EXPECT_EQ(TB->Dropped, kPayload);
  // The same object, not a copy built from desktop types. The pointers are compared and the
  // target's is not used.
  EXPECT_EQ(TB->DroppedFrom, data.Get());

  // The text source's mask may carry 8 for scrolling: other programs are offered only
  // copy and link, and a program answering 8 has dropped nothing.
  allowed = DROPEFFECT_COPY | DROPEFFECT_LINK | 8;
  EXPECT_EQ(drag(
                8, [&](const desktop::OutgoingDrag& d) { actions = d.Actions; }, &effect),
            DRAGDROP_S_CANCEL);
  // The mask 1 | 4 | 8 goes out as 1 | 4 = 5, without the scrolling bit.
  EXPECT_EQ(actions, static_cast<unsigned>(DROPEFFECT_COPY | DROPEFFECT_LINK));
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  // An answer of 4 | 8 loses the 8, and the remaining 4 is an allowed link, so this time it is a
  // drop.
  EXPECT_EQ(drag(
                DROPEFFECT_LINK | 8, [](const desktop::OutgoingDrag&) {}, &effect),
            DRAGDROP_S_DROP);
  EXPECT_EQ(effect, DROPEFFECT_LINK);
}

// The types a drag offers are those the formats travel as, each made from its own
// formats alone.
TEST(DesktopTypes, EachTypeComesFromItsOwnFormats) {
  const UINT html = RegisterClipboardFormatA("HTML Format");
  const UINT effect = RegisterClipboardFormatA("Preferred DropEffect");
  const UINT rows = RegisterClipboardFormatA("Drag Test Rows");
  HDROP drop = CreateDropFilesW({u"/home/u/Музыка/a.mp3"});
  // The bytes must be copied before DragFinish frees the block.
  std::string dropBytes(static_cast<const char*>(GlobalLock(drop)), GlobalSize(drop));
  GlobalUnlock(drop);
  DragFinish(drop);
  const DWORD move = DROPEFFECT_MOVE;
  // One block for each kind of format: those with a desktop type of their own, a named private
  // one, and a number without a name that should yield no type.
  const std::map<UINT, std::string> blocks = {
      {CF_TEXT, "plain\0"},  {html, HtmlToHtmlFormat("<p>x</p>")},
      {CF_HDROP, dropBytes}, {effect, std::string(reinterpret_cast<const char*>(&move), 4)},
      {rows, kPayload},      {0x0300, "inside"}};
  std::vector<UINT> formats;
  for (const auto& [f, bytes] : blocks) formats.push_back(f);
  const auto whole = DesktopOfferOf(blocks);
  const auto types = DesktopTypesOf(formats);
  std::vector<std::string> offered, typed;
  for (const auto& [t, bytes] : whole) offered.push_back(t);
  for (const auto& [t, from] : types) typed.push_back(t);
  // DesktopTypesOf sees only the format numbers and DesktopOfferOf the data, yet both must name
  // the same types, so a drag can announce them without rendering.
  EXPECT_EQ(typed, offered);
  for (const auto& [t, from] : types) {
    // Holds just the formats listed for this type. If the list lacked one that the conversion
    // needs, the result would differ from the one made with all blocks.
    std::map<UINT, std::string> part;
    for (UINT f : from) part[f] = blocks.at(f);
    EXPECT_EQ(DesktopOfferOf(part)[t], whole.at(t)) << t;
  }
  // Needs two formats: the files, and the drop effect that decides between "cut" and "copy" in its
  // first line.
  EXPECT_EQ(types.at("x-special/gnome-copied-files"), (std::vector<UINT>{CF_HDROP, effect}));
}
