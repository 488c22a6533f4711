// Window classes, the handle table, creation and destruction, window data and the
// window tree.
#include <QString>

#include <algorithm>
#include <array>
#include <cstring>
#include <atomic>
#include <unordered_map>
#include <utility>

#include "platform/core/Errors.h"
#include "platform/core/Threads.h"
#include "platform/gui/internal/WindowInternal.h"
#include "platform/gui/WinUser_Controls.h"

namespace wnd {

namespace {

constexpr DWORD kErrorInvalidWindowHandle = 1400;
constexpr DWORD kErrorClassAlreadyExists = 1410;
constexpr DWORD kErrorClassDoesNotExist = 1411;
constexpr DWORD kErrorClassHasWindows = 1412;
constexpr DWORD kErrorCannotFindClass = 1407;
constexpr DWORD kErrorTlwWithChild = 1406;

// The state behind the window API, guarded by TableLock(). The windows map owns each Window
// through a shared_ptr, while parent and children links are raw pointers, so a window must be
// unlinked from the tree before its last reference goes. The desktop and the message root are
// plain members, not map entries, which is why Ref() cannot return them.
struct Tables {
  std::unordered_map<HWND, std::shared_ptr<Window>> windows;
  std::vector<std::shared_ptr<Class>> classes;
  std::uintptr_t nextHandle = 0x10000;
  ATOM nextAtom = 0xC000;
  // Tells whether a procedure expects wide or narrow text. The latest note for a procedure
  // replaces the earlier one.
  std::unordered_map<WNDPROC, bool> procKinds;
  Window desktop;
  Window messageRoot;
};

Tables& T() {
  // Lives for the whole process: windows may be looked up while threads end.
  static auto* t = [] {
    auto* t = new Tables;
    // The two roots take fixed handles below 0x10100, where the counter starts, so no created
    // window can collide with them.
    t->desktop.handle = reinterpret_cast<HWND>(std::uintptr_t{0x10010});
    t->desktop.style = WS_VISIBLE | WS_CLIPCHILDREN | WS_POPUP;
    t->desktop.rect = t->desktop.client = RECT{0, 0, 1, 1};  // asked for, it answers the primary monitor
    t->messageRoot.handle = reinterpret_cast<HWND>(std::uintptr_t{0x10020});
    t->messageRoot.style = WS_POPUP;  // never visible: message-only windows are never shown
    t->nextHandle = 0x10100;
    return t;
  }();
  return *t;
}

// The caller must hold TableLock(). A nonzero atom decides alone and the name is then ignored;
// otherwise names are compared with ASCII case folded, so "Button" finds "BUTTON". An empty key
// finds nothing, because Register() refuses empty names.
std::shared_ptr<Class> FindClassLocked(std::u16string_view name, ATOM atom) {
  auto& t = T();
  if (atom) {
    for (auto& c : t.classes)
      if (c->atom == atom) return c;
    return nullptr;
  }
  std::u16string up = Upper16(name);
  for (auto& c : t.classes)
    if (Upper16(c->name) == up) return c;
  return nullptr;
}

// A class name argument: text or an atom in the low word.
struct ClassKey {
  std::u16string name;
  ATOM atom = 0;
};
// A null name gives an empty key, which FindClass() cannot find but ClassMatches() takes as "any
// class". A pointer whose value fits in 16 bits is an atom: the value 0xC001 gives atom 0xC001 and
// no text, and is not dereferenced.
ClassKey KeyW(const WCHAR* name) {
  if (!name) return {};
  if (IS_INTRESOURCE(name)) return {{}, static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name))};
  return {std::u16string(name), 0};
}
ClassKey KeyA(const char* name) {
  if (!name) return {};
  if (IS_INTRESOURCE(name)) return {{}, static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name))};
  return {FromUtf8(name), 0};
}

// Looks in the table, then gives the standard classes a chance to register, then looks again. The
// lock is dropped in between because Register() takes the same non-recursive mutex. An atom key
// has no name and so stops after the first lookup.
std::shared_ptr<Class> FindClass(const ClassKey& k) {
  {
    std::lock_guard lock(TableLock());
    if (auto c = FindClassLocked(k.name, k.atom)) return c;
  }
  // The standard control classes register themselves when first asked for.
  if (k.name.empty() || !RegisterStandardClass(k.name)) return nullptr;
  std::lock_guard lock(TableLock());
  return FindClassLocked(k.name, k.atom);
}

// Adds a class and returns its atom, or 0 with the last error set. The check for a duplicate and
// the insertion happen under one lock, so two threads cannot both register the same name. The
// instance is stored but is not part of the key: a name is unique in the whole process, ignoring
// ASCII case.
ATOM Register(const WNDCLASSEXW& wc, bool unicode, std::u16string name, std::u16string menu) {
  if (!wc.lpfnWndProc || name.empty() || wc.cbClsExtra < 0 || wc.cbWndExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(TableLock());
  auto& t = T();
  if (FindClassLocked(name, 0)) {
    SetLastError(kErrorClassAlreadyExists);
    return 0;
  }
  auto c = std::make_shared<Class>();
  c->name = std::move(name);
  c->atom = t.nextAtom++;
  c->style = wc.style;
  c->proc = wc.lpfnWndProc;
  c->unicode = unicode;
  c->clsExtraSize = wc.cbClsExtra;
  // Class extra bytes start as zero and are shared by all windows of the class.
  c->clsExtra.assign(static_cast<size_t>(wc.cbClsExtra), 0);
  c->wndExtra = wc.cbWndExtra;
  c->instance = wc.hInstance;
  c->icon = wc.hIcon;
  c->iconSm = wc.hIconSm;
  c->cursor = wc.hCursor;
  c->background = wc.hbrBackground;
  c->menuName = std::move(menu);
  t.classes.push_back(c);
  // Remembered so that SetLong() can later tell this procedure's character kind even when it is
  // installed through the other API flavour.
  t.procKinds[wc.lpfnWndProc] = unicode;
  return c->atom;
}

// Searches the table directly rather than through FindClass(), so a standard class is not
// registered just to be removed.
BOOL Unregister(const ClassKey& k) {
  std::lock_guard lock(TableLock());
  auto& t = T();
  auto c = FindClassLocked(k.name, k.atom);
  if (!c) {
    SetLastError(kErrorClassDoesNotExist);
    return FALSE;
  }
  // The count is raised in EnterWindow() and lowered in Free() or AbandonCreate(). A missed
  // decrement would keep the class registered for good.
  if (c->windows > 0) {
    SetLastError(kErrorClassHasWindows);
    return FALSE;
  }
  t.classes.erase(std::find(t.classes.begin(), t.classes.end(), c));
  return TRUE;
}

// Serves both the narrow and the wide structure. The class name handed back is the caller's own
// pointer, so it lives only as long as the caller's argument, and the menu name is reported as
// null even if one was registered.
template <class WC, class Ch>
void FillClassInfo(const Class& c, WC* wc, const Ch* nameArg) {
  wc->style = c.style;
  wc->lpfnWndProc = c.proc;
  wc->cbClsExtra = c.clsExtraSize;
  wc->cbWndExtra = c.wndExtra;
  wc->hInstance = c.instance;
  wc->hIcon = c.icon;
  wc->hCursor = c.cursor;
  wc->hbrBackground = c.background;
  wc->lpszMenuName = nullptr;
  wc->lpszClassName = nameArg;
}

// Where a new window goes among its siblings: below the topmost ones unless it is one.
void LinkChild(Window* parent, Window* w, bool atTop) {
  auto& ch = parent->children;
  if (parent->IsDesktop() && !(w->exStyle & WS_EX_TOPMOST)) {
    // The front of the list is the top of the stacking order. With desktop children [T1, T2, A,
    // B], T1 and T2 being topmost, an ordinary window placed at the top goes between T2 and A, and
    // one placed at the bottom goes after B.
    auto it = std::find_if(ch.begin(), ch.end(), [](Window* s) { return !(s->exStyle & WS_EX_TOPMOST); });
    ch.insert(atTop ? it : ch.end(), w);
    return;
  }
  ch.insert(atTop ? ch.begin() : ch.end(), w);
}

// Call with TableLock() held. It only takes w out of its parent's list; w->parent keeps its old
// value, so a caller that goes on using the window must set it.
void Unlink(Window* w) {
  if (!w->parent) return;
  auto& ch = w->parent->children;
  ch.erase(std::remove(ch.begin(), ch.end(), w), ch.end());
}

// Cascades new windows in steps of 26 pixels: the first gets (26, 26), the tenth (260, 260), and
// the eleventh starts again at (26, 26). The counter is atomic because several threads may create
// windows at once.
POINT DefaultPosition() {
  static std::atomic<int> n{0};
  int k = n++ % 10;
  return POINT{26 + 26 * k, 26 + 26 * k};
}

void NotifyParents(Window* w, UINT event) {
  // The parent and its ancestors learn of a child's creation and destruction, up to
  // the first one that is not itself a notifying child.
  Window* c = w;
  while (c->Child() && !(c->exStyle & WS_EX_NOPARENTNOTIFY)) {
    Window* p = c->parent;
    // Holds the parent during the send, since its procedure may destroy it. Ref() gives null for
    // the desktop and the message root, which ends the climb there.
    auto keep = Ref(p->handle);
    if (!keep) break;
    // Every ancestor is told about the original window w, not about the link c reached so far; the
    // event is in the low word and the id of w in the high word.
    Send(p->handle, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<WORD>(event), static_cast<WORD>(w->id)),
         reinterpret_cast<LPARAM>(w->handle));
    c = p;
  }
}

// Sends WM_DESTROY to the parent first and then down the tree, with all windows still in the
// table. The reference keeps w readable even if its procedure removes it.
void SendDestroy(Window* w) {
  auto keep = Ref(w->handle);
  Send(w->handle, WM_DESTROY, 0, 0);
  // Children are listed after the parent's WM_DESTROY, so those its handler already destroyed are
  // left out. The list holds handles, looked up again before use, because a handler may destroy a
  // sibling too.
  std::vector<HWND> kids;
  for (Window* c : w->children) kids.push_back(c->handle);
  for (HWND k : kids)
    if (Window* c = Get(k)) SendDestroy(c);
}

// Tears down a window and its subtree, children first, so WM_NCDESTROY reaches the innermost
// windows before their parents, the reverse of SendDestroy(). It must run on the window's own
// thread, because the queue it clears is that of the calling thread.
void Free(Window* w) {
  std::vector<HWND> kids;
  for (Window* c : w->children) kids.push_back(c->handle);
  for (HWND k : kids)
    if (Window* c = Get(k)) Free(c);
  // Keeps the object alive after the table entry is erased below. Declared before the final lock,
  // it is released after it, so a last reference held here does not run the destructor under
  // TableLock(). A window no longer in the table is not freed again.
  auto keep = Ref(w->handle);
  if (!keep) return;
  // Sent while the handle still resolves, so the procedure can still read its window data. The
  // resources go only afterwards.
  Send(w->handle, WM_NCDESTROY, 0, 0);
  ReleaseWindowDCs(w);
  CaretWindowGone(w->handle);
  LayeredWindowGone(w);
  KillWindowTimers(w->handle);
  DropWindowMessages(w->handle);
  ThreadQueue& q = MyQueue();
  // Any queue field still naming this handle would send later input or focus changes to a dead
  // window.
  if (q.focus == w->handle) q.focus = nullptr;
  if (q.capture == w->handle) q.capture = nullptr;
  if (q.active == w->handle) q.active = nullptr;
  if (q.trackWindow == w->handle) q.trackWindow = nullptr;
  if (q.lastMouseWindow == w->handle) q.lastMouseWindow = nullptr;
  w->surface.reset();
  if (w->backing) DeleteObject(w->backing);
  w->backing = nullptr;
  // From here IsWindow() denies the window, although the table entry remains until the end of the
  // function.
  w->destroyed = true;
  // Pop-ups this window owned outlive it only as unowned windows.
  for (auto& o : ThreadTopLevels(w->thread))
    if (o->owner == w->handle) o->owner = nullptr;
  // Taken only now because ThreadTopLevels() above takes the same mutex and would deadlock.
  std::lock_guard lock(TableLock());
  Unlink(w);
  // Children still listed at this point, such as ones added by a WM_NCDESTROY handler, lose their
  // link so that they do not point at freed memory.
  for (Window* c : w->children) c->parent = nullptr;
  w->children.clear();
  if (w->cls) --w->cls->windows;
  T().windows.erase(w->handle);
}

// The arguments of both CreateWindowEx flavours in one form: class and title are converted for
// lookups, while the raw pointers are kept because the window procedure must see exactly what the
// caller passed.
struct CreateArgs {
  DWORD exStyle;
  ClassKey cls;
  std::u16string name;
  const void* rawName;  // the caller's own pointer, passed on in CREATESTRUCT
  const void* rawClass;
  DWORD style;
  int x, y, cx, cy;
  HWND parent;
  HMENU menu;
  HINSTANCE instance;
  void* param;
  bool unicode;
};

// Where a new window goes: under the message root, under its parent (a child), or on
// the desktop with the top-level window of a.parent as its owner. False, with the last
// error set, for a parent handle that names no window.
bool PlaceInTree(const CreateArgs& a, DWORD style, Window*& parent, HWND& owner) {
  parent = nullptr;
  owner = nullptr;
  // Tested before WS_CHILD, so a window with the child style and HWND_MESSAGE as parent also goes
  // under the message root.
  if (a.parent == HWND_MESSAGE) {
    parent = MessageRoot();
  } else if (style & WS_CHILD) {
    parent = Get(a.parent);
    if (!parent) {
      // A handle that resolves to nothing and a child without any parent are reported as different
      // errors.
      SetLastError(a.parent ? kErrorInvalidWindowHandle : kErrorTlwWithChild);
      return false;
    }
  } else {
    parent = Desktop();
    if (a.parent) {
      Window* o = Get(a.parent);
      if (!o) {
        SetLastError(kErrorInvalidWindowHandle);
        return false;
      }
      // An owner is stored as a top-level window: naming a button inside a dialog makes the dialog
      // the owner. The desktop has no top-level window, so naming it leaves the new window
      // unowned.
      owner = TopOf(o) ? TopOf(o)->handle : nullptr;
    }
  }
  return true;
}

// The styles an overlapped or framed window always has, and CW_USEDEFAULT positions and
// sizes made real (an overlapped window gets the next default place and three quarters
// of the screen; anything else 0).
void ApplyDefaultFrame(bool topLevel, DWORD& style, DWORD& exStyle, int& x, int& y, int& cx, int& cy) {
  if (topLevel && !(style & WS_POPUP)) style |= WS_CAPTION | WS_CLIPSIBLINGS;  // overlapped windows
  if ((style & WS_DLGFRAME) || (style & WS_THICKFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) exStyle |= WS_EX_WINDOWEDGE;
  if (topLevel && !(style & WS_POPUP)) {
    const RECT work = MonitorAreas().front().work;
    // When x asks for the default, the caller's y is ignored too; in the same way a default cx
    // replaces cy.
    if (x == CW_USEDEFAULT) {
      POINT p = DefaultPosition();
      x = work.left + p.x, y = work.top + p.y;
    }
    // The right and bottom edges land at three quarters of the work area, so the offset reduces
    // the size. For a work area of 1920 by 1040 at the origin and a position of (26, 26), cx is
    // 1440 - 26 = 1414 and cy is 780 - 26 = 754.
    if (cx == CW_USEDEFAULT)
      cx = work.left + (work.right - work.left) * 3 / 4 - x, cy = work.top + (work.bottom - work.top) * 3 / 4 - y;
  }
  // Reached with defaults only by pop-ups and by windows that are not top-level; the marker value
  // must not get into the rectangle arithmetic.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (cx == CW_USEDEFAULT) cx = cy = 0;
  // A window placed far to the right can get a negative default: x = 1800 in the 1920 wide area
  // gives 1440 - 1800 = -360, which becomes 0.
  cx = std::max(cx, 0), cy = std::max(cy, 0);
}

// The window's record, given its handle, entered in the table and linked under Parent.
// Not yet created: the creation messages follow.
std::shared_ptr<Window> EnterWindow(const std::shared_ptr<Class>& cls, const CreateArgs& a, DWORD style, DWORD exStyle,
                                    Window* parent, HWND owner, const RECT& r) {
  auto w = std::make_shared<Window>();
  w->cls = cls;
  // The creating thread becomes the owner; DestroyWindow() refuses calls from any other.
  w->thread = GetCurrentThreadId();
  // The procedure is copied from the class, so a later change to the class procedure affects only
  // windows created after it.
  w->proc = cls->proc;
  w->unicode = cls->unicode;
  // These bits are held back so the window is not visible during the creation messages.
  // SendCreateMessages() still has the requested style and turns the bits into a show command at
  // the end.
  w->style = style & ~(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE);
  w->exStyle = exStyle;
  w->owner = owner;
  w->instance = a.instance;
  // For a child window the menu argument carries its control id; other windows get id 0.
  w->id = (style & WS_CHILD) ? static_cast<LONG_PTR>(reinterpret_cast<std::intptr_t>(a.menu)) : 0;
  w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
  // The client area equals the whole window until the answer to WM_NCCALCSIZE replaces it.
  w->rect = w->client = w->normalRect = r;
  {
    // Handle, table entry, class count and tree link are set under one lock, so no other thread
    // finds a window that is in the table but not in the tree, or the other way round.
    std::lock_guard lock(TableLock());
    auto& t = T();
    w->handle = reinterpret_cast<HWND>(t.nextHandle);
    // Handles only count upward (0x10100, 0x10104, and so on) and are not given out again after
    // destruction, so a stale handle fails to resolve instead of naming a newer window.
    t.nextHandle += 4;
    t.windows[w->handle] = w;
    ++cls->windows;
    w->parent = parent;
    LinkChild(parent, w.get(), true);
  }
  MyQueue();  // the thread gets its queue with its first window
  return w;
}

// A creation refused before WM_NCCREATE took the window silently out of the table; one
// refused by WM_NCCREATE is freed as any window (WM_NCDESTROY included).
HWND AbandonCreate(HWND h, bool sendNcDestroy) {
  // Looked up again because the hook or the procedure that refused may already have destroyed the
  // window; then nothing is left to undo. The result is null in all cases, so callers return it
  // directly.
  if (Window* ww = Get(h)) {
    if (sendNcDestroy) Free(ww);
    else {
      ww->created = false;
      std::lock_guard lock(TableLock());
      Unlink(ww);
      // Balances the increment in EnterWindow(), just as Free() does on the other path.
      --ww->cls->windows;
      T().windows.erase(h);
    }
  }
  return nullptr;
}

// WM_GETMINMAXINFO for top-level and sizable windows: the size is held to the tracking
// limits the window answers. False when the window went away meanwhile.
bool ApplyMinMaxInfo(Window* w, HWND h, CREATESTRUCTW& cs, int x, int y, int& cx, int& cy, bool unicode) {
  MINMAXINFO mmi;
  FillMinMax(w, &mmi);
  Send(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi), unicode);
  // The caller's shared_ptr keeps w readable, but a handle that no longer resolves means creation
  // must stop.
  if (!Get(h)) return false;
  // std::clamp needs its low bound not to exceed its high bound. Taking the smaller of the two as
  // the low bound ensures this and lets the maximum win: a minimum of 136 with a maximum of 100
  // gives 100.
  cx = std::clamp<int>(cx, std::min(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x), mmi.ptMaxTrackSize.x);
  cy = std::clamp<int>(cy, std::min(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y), mmi.ptMaxTrackSize.y);
  // Keeps the structure in step, so WM_NCCREATE and WM_CREATE report the limited size.
  if (cx > 0 || cy > 0) cs.cx = cx, cs.cy = cy;
  w->rect = w->client = w->normalRect = RECT{x, y, x + cx, y + cy};
  return true;
}

// WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE and the parents' notice, then
// the first show. A window procedure may destroy the window at any step: the handle,
// or nullptr when the window did not survive.
HWND SendCreateMessages(Window* w, HWND h, CREATESTRUCTW& cs, DWORD style, bool topLevel, bool unicode) {
  // The pointer w stays valid throughout because Create() holds a reference, so after each message
  // it is the handle that is tested, to learn whether the window survived.
  if (!Send(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs), unicode)) return AbandonCreate(h, true);
  if (!Get(h)) return nullptr;
  // Set only once WM_NCCREATE has been accepted, and before the later messages, whose handlers may
  // already use the window.
  w->created = true;
  RECT rc = w->rect;
  // With FALSE as wParam the message carries a single RECT: the window rectangle goes in and the
  // client rectangle comes back in the same variable.
  Send(h, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&rc), unicode);
  if (!Get(h)) return nullptr;
  w->client = rc;
  // Unlike a refused WM_NCCREATE, a -1 here goes through DestroyWindow(), so the procedure also
  // receives WM_DESTROY. The lookup first covers a handler that destroyed the window itself and
  // then returned -1.
  if (Send(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs), unicode) == -1) {
    if (Get(h)) DestroyWindow(h);
    return nullptr;
  }
  if (!Get(h)) return nullptr;
  Send(h, WM_SIZE, SIZE_RESTORED,
       MAKELPARAM(static_cast<WORD>(w->client.right - w->client.left),
                  static_cast<WORD>(w->client.bottom - w->client.top)));
  if (!Get(h)) return nullptr;
  Send(h, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(w->client.left), static_cast<WORD>(w->client.top)));
  if (!Get(h)) return nullptr;
  NotifyParents(w, WM_CREATE);
  if (!Get(h)) return nullptr;
  if (style & WS_VISIBLE) {
    // Maximize wins if both bits are set. Windows that are not top-level ignore both and are shown
    // without taking the activation.
    int cmd = (style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : (style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : SW_SHOW;
    if (!topLevel) cmd = SW_SHOWNOACTIVATE;
    ShowWindow(h, cmd);
  }
  return Get(h) ? h : nullptr;
}

// Runs a creation from class lookup to first show: find the place in the tree, settle styles and
// size, enter the record, ask the hook, apply the size limits, then send the messages. Failures
// before EnterWindow() leave nothing behind; after it the window is in the table and each failing
// path has to take it out.
HWND Create(const CreateArgs& a) {
  auto cls = FindClass(a.cls);
  if (!cls) {
    SetLastError(kErrorCannotFindClass);
    return nullptr;
  }
  DWORD style = a.style;
  DWORD exStyle = a.exStyle;
  Window* parent = nullptr;
  HWND owner = nullptr;
  if (!PlaceInTree(a, style, parent, owner)) return nullptr;
  bool topLevel = parent == Desktop();
  int x = a.x, y = a.y, cx = a.cx, cy = a.cy;
  ApplyDefaultFrame(topLevel, style, exStyle, x, y, cx, cy);

  // This reference keeps the record alive until Create() returns, even if a hook or a handler
  // destroys the window on the way.
  std::shared_ptr<Window> w = EnterWindow(cls, a, style, exStyle, parent, owner, RECT{x, y, x + cx, y + cy});
  HWND h = w->handle;

  CREATESTRUCTW cs;
  cs.lpCreateParams = a.param;
  cs.hInstance = a.instance;
  cs.hMenu = a.menu;
  // HWND_MESSAGE only selects the message root and names no real window, so the procedure is shown
  // a null parent.
  cs.hwndParent = a.parent == HWND_MESSAGE ? nullptr : a.parent;
  cs.x = x, cs.y = y, cs.cx = cx, cs.cy = cy;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = static_cast<const WCHAR*>(a.rawName);
  cs.lpszClass = static_cast<const WCHAR*>(a.rawClass);
  cs.dwExStyle = exStyle;
  // The structure is handed over in the caller's character size; the two layouts match.
  static_assert(sizeof(CREATESTRUCTA) == sizeof(CREATESTRUCTW));

  // The hook runs when the window already has a handle but has received no message from here. A
  // nonzero answer vetoes the creation, and the window leaves without WM_NCDESTROY.
  if (HasHook(WH_CBT)) {
    CBT_CREATEWNDW cbt{&cs, HWND_TOP};
    if (CallHooks(WH_CBT, HCBT_CREATEWND, reinterpret_cast<WPARAM>(h), reinterpret_cast<LPARAM>(&cbt)))
      return AbandonCreate(h, false);
  }
  if ((topLevel || (style & WS_THICKFRAME)) && !ApplyMinMaxInfo(w.get(), h, cs, x, y, cx, cy, a.unicode))
    return nullptr;
  return SendCreateMessages(w.get(), h, cs, style, topLevel, a.unicode);
}

// --- window procedure thunks ---------------------------------------------------------

constexpr size_t kThunks = 4096;

// One entry of the thunk pool: the callable that the ThunkProc with the same index forwards to.
struct ThunkSlot {
  WindowProcFunction fn;
  bool used = false;
};

// Allocated once and never deleted, so a window procedure that runs while statics are being
// destroyed still finds its slot.
std::array<ThunkSlot, kThunks>& Slots() {
  static auto* s = new std::array<ThunkSlot, kThunks>;
  return *s;
}
std::mutex& SlotLock() {
  static std::mutex m;
  return m;
}

template <size_t I>
LRESULT ThunkProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  return Slots()[I].fn(h, msg, wParam, lParam);
}

template <size_t... I>
constexpr std::array<WNDPROC, sizeof...(I)> MakeThunkTable(std::index_sequence<I...>) {
  return {&ThunkProc<I>...};
}
// Entry i is the address of ThunkProc<i>, so one position serves for this table and for Slots().
// Creating and destroying thunks both depend on that match.
constexpr auto kThunkTable = MakeThunkTable(std::make_index_sequence<kThunks>());

}  // namespace

// Guards everything in Tables. The mutex is not recursive: while holding it, do not call Get(),
// Ref(), ThreadTopLevels() or anything that sends a message or runs a callback, since those may
// lock it again.
std::mutex& TableLock() {
  static std::mutex m;
  return m;
}

// Returns an owning reference for code that goes on using a window across a message. The desktop
// and the message root give null, as does an unknown handle.
std::shared_ptr<Window> Ref(HWND h) {
  if (!h) return nullptr;
  std::lock_guard lock(TableLock());
  auto& t = T();
  if (h == t.desktop.handle || h == t.messageRoot.handle) return nullptr;
  auto it = t.windows.find(h);
  return it == t.windows.end() ? nullptr : it->second;
}

// Returns a borrowed pointer that is good only while the table or a Ref() holds the window, so
// look it up again after sending a message. It resolves the desktop but not the message root,
// whose callers use MessageRoot() instead.
Window* Get(HWND h) {
  if (!h) return nullptr;
  std::lock_guard lock(TableLock());
  auto& t = T();
  if (h == t.desktop.handle) return &t.desktop;
  auto it = t.windows.find(h);
  return it == t.windows.end() ? nullptr : it->second.get();
}

Window* Desktop() { return &T().desktop; }
Window* MessageRoot() { return &T().messageRoot; }

// Climbs to the window directly below the desktop or the message root. A top-level window gives
// itself; null and the two roots give null.
Window* TopOf(Window* w) {
  if (!w || w->IsDesktop() || w == MessageRoot()) return nullptr;
  while (w->parent && !w->parent->IsDesktop() && w->parent != MessageRoot()) w = w->parent;
  return w;
}

// Strict: a window is not its own descendant, so SetParent() tests for equality separately.
bool IsDescendant(Window* ancestor, Window* w) {
  for (Window* c = w ? w->parent : nullptr; c; c = c->parent)
    if (c == ancestor) return true;
  return false;
}

// True only if w and all its ancestors have WS_VISIBLE and the chain ends at the desktop. A chain
// that ends in a null parent or at the message root counts as hidden; the desktop itself counts as
// visible.
bool Visible(Window* w) {
  if (!w) return false;
  for (; w && !w->IsDesktop(); w = w->parent) {
    if (!(w->style & WS_VISIBLE) || w == MessageRoot()) return false;
  }
  return w != nullptr;
}

// Returns owning references in stacking order, top first, so callers can destroy windows while
// walking the result. Message-only windows are not included, since they are not children of the
// desktop.
std::vector<std::shared_ptr<Window>> ThreadTopLevels(DWORD thread) {
  std::lock_guard lock(TableLock());
  std::vector<std::shared_ptr<Window>> out;
  auto& t = T();
  for (Window* c : t.desktop.children)
    if (c->thread == thread) out.push_back(t.windows[c->handle]);
  return out;
}

// Collects the handles under the lock and calls fn without it, so fn may create, destroy or look
// up windows. Parents come before their children, and windows destroyed since the snapshot are
// skipped.
void ForEachWindow(const std::function<void(Window*)>& fn) {
  std::vector<HWND> all;
  {
    std::lock_guard lock(TableLock());
    std::function<void(Window*)> walk = [&](Window* w) {
      for (Window* c : w->children) {
        all.push_back(c->handle);
        walk(c);
      }
    };
    walk(&T().desktop);
  }
  for (HWND h : all)
    if (auto w = Ref(h)) fn(w.get());
}

// Drops the table's reference and nothing more; the tree links and the class's window count are
// left as they are.
void ForgetWindow(HWND h) {
  std::lock_guard lock(TableLock());
  T().windows.erase(h);
}

void NoteProcKind(WNDPROC proc, bool unicode) {
  if (!proc) return;
  std::lock_guard lock(TableLock());
  T().procKinds[proc] = unicode;
}

// A procedure that was never noted gets the caller's fallback.
bool ProcIsUnicode(WNDPROC proc, bool fallback) {
  std::lock_guard lock(TableLock());
  auto& k = T().procKinds;
  auto it = k.find(proc);
  return it == k.end() ? fallback : it->second;
}

// Null and empty text give the same result, so a caller that must tell them apart tests the
// pointer itself, as FindWindowA() does.
std::u16string FromUtf8(const char* s, int n) {
  if (!s) return {};
  return QString::fromUtf8(s, n).toStdU16String();
}
std::string ToUtf8(std::u16string_view s) {
  return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())).toUtf8().toStdString();
}
// Only a to z change, independent of the locale; bytes of multi-byte UTF-8 characters pass through
// untouched. SetPropA() and its companions build their keys with it.
std::string Upper(std::string_view s) {
  std::string r(s);
  for (auto& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}
std::u16string Upper16(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return r;
}

}  // namespace wnd

using namespace wnd;

namespace {

// The null test is needed because constructing a string from a null pointer is undefined.
std::u16string ToU16(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(); }

// A window of the calling thread, or null with the error set.
Window* Own(HWND h) {
  // The thread is not compared here: any window in the table passes, whichever thread created it.
  // The desktop is refused, and the message root fails too because Get() does not resolve it.
  Window* w = Get(h);
  if (!w || w->IsDesktop()) {
    SetLastError(1400);
    return nullptr;
  }
  return w;
}

// Negative indices name fixed fields; from 0 up, the index is a byte offset into the window's
// extra bytes. A result of 0 can be a real value or a failure, and only the last error tells them
// apart.
LONG_PTR GetLong(HWND h, int index, bool unicode) {
  Window* w = Own(h);
  if (!w) return 0;
  switch (index) {
    // Both flavours return the stored procedure as it is; no converting wrapper is put around it.
    case GWL_WNDPROC: (void)unicode; return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->Child() ? w->parent->handle : w->owner);
    case GWL_ID: return w->id;
    case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
    case GWL_USERDATA: return w->userData;
    default:
      // Reads a full LONG_PTR if it fits, otherwise a LONG. With 12 extra bytes and 8-byte
      // pointers, index 8 fails the first test (16 > 12) and passes the second (12 <= 12), so the
      // last four bytes are read. memcpy is used because the offset need not be aligned.
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR v;
        std::memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
      }
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= w->extra.size()) {
        LONG v;
        std::memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
      }
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

// Stores a value and returns the previous one, with the same index rules as GetLong().
LONG_PTR SetLong(HWND h, int index, LONG_PTR value, bool unicode) {
  Window* w = Own(h);
  if (!w) return 0;
  switch (index) {
    case GWL_WNDPROC: {
      LONG_PTR old = reinterpret_cast<LONG_PTR>(w->proc);
      auto proc = reinterpret_cast<WNDPROC>(value);
      w->proc = proc;
      // A kind already on record beats the flavour of this call. Putting back a wide procedure
      // through the narrow function therefore keeps the window wide; the flavour decides only for
      // unknown procedures.
      w->unicode = ProcIsUnicode(proc, unicode);
      NoteProcKind(proc, w->unicode);
      return old;
    }
    case GWL_HINSTANCE: {
      LONG_PTR old = reinterpret_cast<LONG_PTR>(w->instance);
      w->instance = reinterpret_cast<HINSTANCE>(value);
      return old;
    }
    case GWL_HWNDPARENT: {
      // Sets the owner of a top-level window.
      LONG_PTR old = reinterpret_cast<LONG_PTR>(w->owner);
      // For a window that is not top-level nothing changes; moving a child to another parent is
      // the job of SetParent().
      if (w->TopLevel()) {
        Window* o = Get(reinterpret_cast<HWND>(value));
        w->owner = o ? TopOf(o)->handle : nullptr;
      }
      return old;
    }
    // The swap leaves the old value in the parameter, which is then returned.
    case GWL_ID: std::swap(w->id, value); return value;
    case GWL_USERDATA: std::swap(w->userData, value); return value;
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      DWORD& field = index == GWL_STYLE ? w->style : w->exStyle;
      STYLESTRUCT ss{field, static_cast<DWORD>(value)};
      HWND hh = w->handle;
      // The procedure may edit ss.styleNew, and that edited value is what gets stored below.
      Send(hh, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
      // The field is a reference into the window, so it must not be touched if the handler
      // destroyed the window.
      if (!Get(hh)) return 0;
      DWORD old = field;
      field = ss.styleNew;
      Send(hh, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
      return static_cast<LONG_PTR>(old);
    }
    default:
      // Writes with the same width choice as GetLong(), so the last four bytes of a 12-byte area
      // get the value cut to a LONG and the write stays inside the buffer.
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR old;
        std::memcpy(&old, w->extra.data() + index, sizeof old);
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        return old;
      }
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG) <= w->extra.size()) {
        LONG old;
        auto v = static_cast<LONG>(value);
        std::memcpy(&old, w->extra.data() + index, sizeof old);
        std::memcpy(w->extra.data() + index, &v, sizeof v);
        return old;
      }
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
  }
}

// The atom decides if there is one, then the name with ASCII case folded. An empty key matches
// every window.
bool ClassMatches(Window* w, const ClassKey& k) {
  if (k.atom) return w->cls && w->cls->atom == k.atom;
  if (k.name.empty()) return true;
  return w->cls && Upper16(w->cls->name) == Upper16(k.name);
}

// Searches direct children only, from the top of the stacking order. The list is copied under the
// lock and tested after it, because Get() locks again.
HWND Find(Window* parent, HWND after, const ClassKey& k, const std::u16string* title) {
  std::vector<HWND> list;
  {
    std::lock_guard lock(TableLock());
    // With a start window, everything up to and including it is skipped. If it is not a child of
    // this parent, the list stays empty and the result is null.
    bool passed = after == nullptr;
    for (Window* c : parent->children) {
      if (!passed) {
        passed = c->handle == after;
        continue;
      }
      list.push_back(c->handle);
    }
  }
  for (HWND h : list) {
    Window* c = Get(h);
    // Titles are compared exactly, case included, against the stored text; no WM_GETTEXT is sent.
    // A null title accepts any.
    if (c && ClassMatches(c, k) && (!title || c->text == *title)) return h;
  }
  return nullptr;
}

// Works on a copied list without the lock, so the callback may destroy windows; those gone by
// their turn are skipped. FALSE means the callback stopped the walk.
BOOL Enum(std::vector<HWND> list, WNDENUMPROC proc, LPARAM lParam) {
  for (HWND h : list)
    if (IsWindow(h) && !proc(h, lParam)) return FALSE;
  return TRUE;
}

}  // namespace

// --- classes ---------------------------------------------------------------------------

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || !wc->lpszClassName) return 0;
  // A menu given as a resource number is stored as empty text, because its pointer value is not a
  // string.
  return Register(*wc, true, ToU16(wc->lpszClassName),
                  wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName) ? ToU16(wc->lpszMenuName) : std::u16string());
}
ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (!wc || !wc->lpszClassName) return 0;
  WNDCLASSEXW w;
  w.style = wc->style, w.lpfnWndProc = wc->lpfnWndProc, w.cbClsExtra = wc->cbClsExtra;
  w.cbWndExtra = wc->cbWndExtra, w.hInstance = wc->hInstance, w.hIcon = wc->hIcon, w.hCursor = wc->hCursor;
  w.hbrBackground = wc->hbrBackground, w.hIconSm = wc->hIconSm;
  // Register() takes both names as separate converted strings and does not read the name pointers
  // in the structure, so they are not copied over.
  return Register(
      w, false, FromUtf8(wc->lpszClassName),
      wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName) ? FromUtf8(wc->lpszMenuName) : std::u16string());
}
ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc) return 0;
  WNDCLASSEXW w;
  w.style = wc->style, w.lpfnWndProc = wc->lpfnWndProc, w.cbClsExtra = wc->cbClsExtra;
  w.cbWndExtra = wc->cbWndExtra, w.hInstance = wc->hInstance, w.hIcon = wc->hIcon, w.hCursor = wc->hCursor;
  w.hbrBackground = wc->hbrBackground, w.lpszMenuName = wc->lpszMenuName, w.lpszClassName = wc->lpszClassName;
  return RegisterClassExW(&w);
}
ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (!wc) return 0;
  WNDCLASSEXA w;
  w.style = wc->style, w.lpfnWndProc = wc->lpfnWndProc, w.cbClsExtra = wc->cbClsExtra;
  w.cbWndExtra = wc->cbWndExtra, w.hInstance = wc->hInstance, w.hIcon = wc->hIcon, w.hCursor = wc->hCursor;
  w.hbrBackground = wc->hbrBackground, w.lpszMenuName = wc->lpszMenuName, w.lpszClassName = wc->lpszClassName;
  return RegisterClassExA(&w);
}
// The instance is ignored because class names are shared by the whole process.
BOOL UnregisterClassA(const char* className, HINSTANCE) { return Unregister(KeyA(className)); }
BOOL UnregisterClassW(const WCHAR* className, HINSTANCE) { return Unregister(KeyW(className)); }

BOOL GetClassInfoA(HINSTANCE, const char* className, WNDCLASSA* wc) {
  // Asking about a standard control class registers it if needed, since the lookup goes through
  // FindClass().
  auto c = FindClass(KeyA(className));
  if (!c || !wc) {
    SetLastError(kErrorClassDoesNotExist);
    return FALSE;
  }
  FillClassInfo(*c, wc, className);
  return TRUE;
}
BOOL GetClassInfoW(HINSTANCE, const WCHAR* className, WNDCLASSW* wc) {
  auto c = FindClass(KeyW(className));
  if (!c || !wc) {
    SetLastError(kErrorClassDoesNotExist);
    return FALSE;
  }
  FillClassInfo(*c, wc, className);
  return TRUE;
}

int GetClassNameW(HWND hwnd, WCHAR* buffer, int size) {
  Window* w = Own(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  // One place is kept for the terminator: "Button" with a size of 5 gives "Butt" and returns 4.
  int n = std::min<int>(static_cast<int>(w->cls->name.size()), size - 1);
  std::copy_n(w->cls->name.begin(), n, buffer);
  buffer[n] = 0;
  return n;
}
int GetClassNameA(HWND hwnd, char* buffer, int size) {
  Window* w = Own(hwnd);
  if (!w || !buffer || size <= 0) return 0;
  std::string s = ToUtf8(w->cls->name);
  // The size counts bytes of UTF-8 here, not characters.
  int n = std::min<int>(static_cast<int>(s.size()), size - 1);
  std::copy_n(s.begin(), n, buffer);
  buffer[n] = 0;
  return n;
}

// Reads the class record shared by all its windows. Extra bytes are read only as a full LONG_PTR,
// without the narrower fallback of GetLong(), and a bad index gives 0 without setting an error.
ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
  Window* w = Own(hwnd);
  if (!w) return 0;
  Class& c = *w->cls;
  switch (index) {
    case GCL_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c.background);
    case GCL_HCURSOR: return reinterpret_cast<ULONG_PTR>(c.cursor);
    case GCL_HICON: return reinterpret_cast<ULONG_PTR>(c.icon);
    case GCL_HICONSM: return reinterpret_cast<ULONG_PTR>(c.iconSm);
    case GCL_HMODULE: return reinterpret_cast<ULONG_PTR>(c.instance);
    case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c.wndExtra);
    case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(c.clsExtraSize);
    case GCL_WNDPROC: return reinterpret_cast<ULONG_PTR>(c.proc);
    case GCL_STYLE: return c.style;
    case GCW_ATOM: return c.atom;
    default:
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= c.clsExtra.size()) {
        ULONG_PTR v;
        std::memcpy(&v, c.clsExtra.data() + index, sizeof v);
        return v;
      }
      return 0;
  }
}

ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  Window* w = Own(hwnd);
  if (!w) return 0;
  Class& c = *w->cls;
  // The old value is read before the switch overwrites the field.
  ULONG_PTR old = GetClassLongPtrA(hwnd, index);
  switch (index) {
    case GCL_HBRBACKGROUND: c.background = reinterpret_cast<HBRUSH>(value); break;
    case GCL_HCURSOR: c.cursor = reinterpret_cast<HCURSOR>(value); break;
    case GCL_HICON: c.icon = reinterpret_cast<HICON>(value); break;
    case GCL_HICONSM: c.iconSm = reinterpret_cast<HICON>(value); break;
    // Existing windows keep the procedure they copied at creation; only new ones get this.
    case GCL_WNDPROC: c.proc = reinterpret_cast<WNDPROC>(value); break;
    case GCL_STYLE: c.style = static_cast<UINT>(value); break;
    default:
      // Fields without a case above, such as the atom and the extra sizes, arrive here with
      // negative indices and are refused with 0. They describe storage and identity that must not
      // change after registration.
      if (index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= c.clsExtra.size())
        std::memcpy(c.clsExtra.data() + index, &value, sizeof value);
      else return 0;
  }
  return old;
}

// --- creation and destruction -------------------------------------------------------

HWND CreateWindowExW(DWORD exStyle, const WCHAR* className, const WCHAR* windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  CreateArgs a{exStyle,
               KeyW(className),
               ToU16(windowName),
               windowName,
               className,
               style,
               x,
               y,
               width,
               height,
               parent,
               menu,
               instance,
               param,
               true};
  return Create(a);
}
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  // The title and class go in twice, converted for internal use and raw for CREATESTRUCT. The
  // final false makes the creation messages go out as narrow ones.
  CreateArgs a{exStyle,
               KeyA(className),
               FromUtf8(windowName),
               windowName,
               className,
               style,
               x,
               y,
               width,
               height,
               parent,
               menu,
               instance,
               param,
               false};
  return Create(a);
}

BOOL DestroyWindow(HWND hwnd) {
  // Holds the window through all the handlers below; without it w would dangle as soon as Free()
  // erased the table entry.
  auto keep = Ref(hwnd);
  Window* w = keep.get();
  if (!w) {
    SetLastError(1400);
    return FALSE;
  }
  if (w->thread != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A handler that calls DestroyWindow() on a window already on its way out gets FALSE instead of
  // starting a second teardown.
  if (w->destroying) return FALSE;
  // The hook may veto, so it is asked before any state changes.
  if (HasHook(WH_CBT) && CallHooks(WH_CBT, HCBT_DESTROYWND, reinterpret_cast<WPARAM>(hwnd), 0)) return FALSE;
  w->destroying = true;
  // What this window (or a child of it) delayed on the clipboard is rendered while it can.
  ClipboardOwnerGoing(hwnd);
  NotifyParents(w, WM_DESTROY);
  if (w->TopLevel()) {
    // Owned pop-ups go first.
    for (auto& o : ThreadTopLevels(w->thread))
      if (o->owner == hwnd && !o->destroying) DestroyWindow(o->handle);
  }
  // Hidden while the window is still whole and linked, before its procedure sees WM_DESTROY.
  if (w->style & WS_VISIBLE) {
    UINT f = SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE;
    SetPos(w, nullptr, 0, 0, 0, 0, f);
  }
  FocusLost(w);
  // The whole subtree hears WM_DESTROY before any window in it is freed, so a handler can still
  // reach its children.
  SendDestroy(w);
  Free(w);
  return TRUE;
}

BOOL IsWindow(HWND hwnd) {
  Window* w = Get(hwnd);
  return w && !w->destroyed ? TRUE : FALSE;
}
BOOL IsWindowUnicode(HWND hwnd) {
  Window* w = Own(hwnd);
  return w && w->unicode;
}

// --- thunks ---------------------------------------------------------------------------

WNDPROC CreateWindowProcThunk(WindowProcFunction function, bool unicode) {
  // Takes the first free slot for the callable and returns the matching plain function. An empty
  // callable or a full pool of 4096 gives null, which callers must check.
  if (!function) return nullptr;
  std::lock_guard lock(SlotLock());
  auto& table = Slots();
  for (size_t i = 0; i < kThunks; ++i) {
    if (table[i].used) continue;
    table[i].used = true;
    table[i].fn = std::move(function);
    // Replaces whatever kind was noted when the slot served an earlier callable. This takes
    // TableLock() inside SlotLock(), so code must not take the two in the opposite order.
    NoteProcKind(kThunkTable[i], unicode);
    return kThunkTable[i];
  }
  return nullptr;
}

// Frees the slot for reuse; a procedure that is not from the pool is ignored. Windows must have
// stopped using it first, because calling an empty std::function throws and a reused slot would
// run another callable.
void DestroyWindowProcThunk(WNDPROC proc) {
  std::lock_guard lock(SlotLock());
  auto it = std::find(kThunkTable.begin(), kThunkTable.end(), proc);
  if (it == kThunkTable.end()) return;
  auto& slot = Slots()[static_cast<size_t>(it - kThunkTable.begin())];
  slot.used = false;
  slot.fn = nullptr;
}

// --- window data ------------------------------------------------------------------------

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) { return GetLong(hwnd, index, false); }
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) { return GetLong(hwnd, index, true); }
// The flavour matters only for GWL_WNDPROC, as the fallback kind of an unknown procedure.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) { return SetLong(hwnd, index, value, false); }
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) { return SetLong(hwnd, index, value, true); }

BOOL SetPropA(HWND hwnd, const char* name, void* data) {
  Window* w = Own(hwnd);
  if (!w || !name) return FALSE;
  // Text names are folded to upper case, so "Foo" and "FOO" are one property, and an atom such as
  // 5 becomes the key "#5". The pointer is stored as given and replaces any earlier one.
  w->props[IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name)) : Upper(name)] = data;
  return TRUE;
}
void* GetPropA(HWND hwnd, const char* name) {
  Window* w = Get(hwnd);
  if (!w || !name) return nullptr;
  auto it =
      w->props.find(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name)) : Upper(name));
  return it == w->props.end() ? nullptr : it->second;
}
// Returns the stored pointer without freeing what it points to; that stays with the caller.
void* RemovePropA(HWND hwnd, const char* name) {
  Window* w = Get(hwnd);
  if (!w || !name) return nullptr;
  auto key = IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name)) : Upper(name);
  auto it = w->props.find(key);
  if (it == w->props.end()) return nullptr;
  void* v = it->second;
  w->props.erase(it);
  return v;
}

BOOL SetWindowTextW(HWND hwnd, const WCHAR* text) {
  if (!Own(hwnd)) return FALSE;
  // Goes through the window procedure, so a control can handle its own text. Null is passed on as
  // an empty string.
  return Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u""), true) ? TRUE : FALSE;
}
BOOL SetWindowTextA(HWND hwnd, const char* text) {
  if (!Own(hwnd)) return FALSE;
  return Send(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""), false) ? TRUE : FALSE;
}
int GetWindowTextW(HWND hwnd, WCHAR* buffer, int size) {
  if (!buffer || size <= 0 || !Own(hwnd)) return 0;
  // Leaves a valid empty string if the procedure does not write to the buffer.
  buffer[0] = 0;
  return static_cast<int>(Send(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer), true));
}
int GetWindowTextA(HWND hwnd, char* buffer, int size) {
  if (!buffer || size <= 0 || !Own(hwnd)) return 0;
  buffer[0] = 0;
  return static_cast<int>(Send(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer), false));
}
int GetWindowTextLengthW(HWND hwnd) {
  if (!Own(hwnd)) return 0;
  return static_cast<int>(Send(hwnd, WM_GETTEXTLENGTH, 0, 0, true));
}
int GetWindowTextLengthA(HWND hwnd) {
  if (!Own(hwnd)) return 0;
  return static_cast<int>(Send(hwnd, WM_GETTEXTLENGTH, 0, 0, false));
}

HWND FindWindowW(const WCHAR* className, const WCHAR* windowName) {
  std::u16string t = ToU16(windowName);
  // A null window name accepts any title, while an empty one matches only windows without a title.
  return Find(Desktop(), nullptr, KeyW(className), windowName ? &t : nullptr);
}
HWND FindWindowA(const char* className, const char* windowName) {
  std::u16string t = FromUtf8(windowName);
  return Find(Desktop(), nullptr, KeyA(className), windowName ? &t : nullptr);
}
HWND FindWindowExA(HWND parent, HWND childAfter, const char* className, const char* windowName) {
  Window* p = parent ? Get(parent) : Desktop();
  // Get() does not resolve HWND_MESSAGE, so the message root has to be chosen explicitly.
  if (parent == HWND_MESSAGE) p = MessageRoot();
  if (!p) return nullptr;
  std::u16string t = FromUtf8(windowName);
  return Find(p, childAfter, KeyA(className), windowName ? &t : nullptr);
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId) {
  Window* w = Own(hwnd);
  if (!w) return 0;
  if (processId) *processId = GetCurrentProcessId();
  return w->thread;
}

// --- the tree -----------------------------------------------------------------------------

HWND GetDesktopWindow() { return Desktop()->handle; }

// A child gives its parent and a pop-up its owner. An overlapped window gives null even when it
// has an owner; GetWindow() with GW_OWNER reports that one.
HWND GetParent(HWND hwnd) {
  Window* w = Own(hwnd);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent && !w->parent->IsDesktop() ? w->parent->handle : nullptr;
  if (w->style & WS_POPUP) return w->owner;
  return nullptr;
}

HWND SetParent(HWND child, HWND newParent) {
  Window* w = Own(child);
  if (!w) return nullptr;
  Window* p = newParent ? Get(newParent) : Desktop();
  if (newParent == HWND_MESSAGE) p = MessageRoot();
  // Moving a window under itself or under one of its descendants would make a loop, and the walks
  // up and down the tree would not end.
  if (!p || p == w || IsDescendant(w, p)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Window* old = w->parent;
  HWND oldHandle = old && !old->IsDesktop() ? old->handle : GetDesktopWindow();
  if (old == p) return oldHandle;
  bool wasVisible = (w->style & WS_VISIBLE) != 0;
  // Hidden while still under the old parent and shown again under the new one at the end.
  if (wasVisible)
    SetPos(w, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE);
  // Keeps the position relative to the new parent's client area, as given.
  RECT r = w->rect, c = w->client;
  bool wasTop = w->TopLevel();
  {
    // Removal, new parent and insertion share one lock, so another thread walking the tree does
    // not find the window missing or linked twice.
    std::lock_guard lock(TableLock());
    Unlink(w);
    w->parent = p;
    LinkChild(p, w, true);
  }
  w->rect = r, w->client = c;
  // A window that was top-level and is now a child gives up the surface and backing it had of its
  // own.
  if (wasTop && !w->TopLevel()) {
    w->surface.reset();
    if (w->backing) DeleteObject(w->backing);
    w->backing = nullptr;
  }
  if (wasVisible) ShowWindow(child, SW_SHOWNA);
  return oldHandle;
}

HWND GetAncestor(HWND hwnd, UINT flags) {
  Window* w = Own(hwnd);
  if (!w) return nullptr;
  switch (flags) {
    // The parent in the tree, not the owner: a top-level window gives the desktop handle.
    case GA_PARENT: return w->parent ? w->parent->handle : nullptr;
    case GA_ROOT: {
      Window* t = TopOf(w);
      return t ? t->handle : nullptr;
    }
    case GA_ROOTOWNER: {
      Window* t = TopOf(w);
      // Goes from owner to owner: for a button in a dialog owned by a main window, TopOf() gives
      // the dialog and this loop the main window. An owner that no longer resolves ends the climb
      // at the last window found.
      while (t && t->owner) {
        Window* o = Get(t->owner);
        if (!o) break;
        t = o;
      }
      return t ? t->handle : nullptr;
    }
    default: return nullptr;
  }
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  // Looked up before the lock is taken, because Get() locks the same mutex.
  Window* w = Get(hwnd);
  if (!w) return nullptr;
  std::lock_guard lock(TableLock());
  // Finds the neighbour in stacking order: among [A, B, C], B with +1 gives C and with -1 gives A,
  // while C with +1 gives null.
  auto sib = [&](int d) -> HWND {
    if (!w->parent) return nullptr;
    auto& ch = w->parent->children;
    auto it = std::find(ch.begin(), ch.end(), w);
    if (it == ch.end()) return nullptr;
    if (d < 0) return it == ch.begin() ? nullptr : (*(it - 1))->handle;
    return it + 1 == ch.end() ? nullptr : (*(it + 1))->handle;
  };
  switch (cmd) {
    case GW_HWNDFIRST: return w->parent && !w->parent->children.empty() ? w->parent->children.front()->handle : nullptr;
    case GW_HWNDLAST: return w->parent && !w->parent->children.empty() ? w->parent->children.back()->handle : nullptr;
    case GW_HWNDNEXT: return sib(1);
    case GW_HWNDPREV: return sib(-1);
    case GW_OWNER: return w->owner;
    case GW_CHILD: return w->children.empty() ? nullptr : w->children.front()->handle;
    // Takes the topmost window owned by hwnd that is visible and enabled.
    case GW_ENABLEDPOPUP: {
      for (Window* c : T().desktop.children)
        if (c->owner == hwnd && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED)) return c->handle;
      return nullptr;
    }
    default: return nullptr;
  }
}

BOOL IsChild(HWND parent, HWND hwnd) {
  Window* p = Get(parent);
  Window* w = Get(hwnd);
  if (!p || !w) return FALSE;
  // Only through a chain of child windows.
  for (Window* c = w; c && c->Child(); c = c->parent)
    if (c->parent == p) return TRUE;
  return FALSE;
}

// Looks at direct children only; with duplicate ids the one highest in stacking order wins.
HWND GetDlgItem(HWND dialog, int id) {
  Window* d = Own(dialog);
  if (!d) return nullptr;
  std::lock_guard lock(TableLock());
  for (Window* c : d->children)
    if (c->id == id) return c->handle;
  return nullptr;
}
int GetDlgCtrlID(HWND hwnd) {
  Window* w = Own(hwnd);
  return w ? static_cast<int>(w->id) : 0;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  std::vector<HWND> list;
  {
    std::lock_guard lock(TableLock());
    for (Window* c : T().desktop.children) list.push_back(c->handle);
  }
  return Enum(std::move(list), proc, lParam);
}
// Lists the whole subtree, each parent before its children. A null parent starts at the desktop
// and so covers top-level windows and everything inside them.
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  Window* p = parent ? Own(parent) : Desktop();
  if (!p || !proc) return FALSE;
  std::vector<HWND> list;
  {
    std::lock_guard lock(TableLock());
    std::function<void(Window*)> walk = [&](Window* w) {
      for (Window* c : w->children) {
        list.push_back(c->handle);
        walk(c);
      }
    };
    walk(p);
  }
  return Enum(std::move(list), proc, lParam);
}
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) return FALSE;
  std::vector<HWND> list;
  for (auto& w : ThreadTopLevels(threadId)) list.push_back(w->handle);
  return Enum(std::move(list), proc, lParam);
}
