// Drag and drop: the registry of drop targets, the modal DoDragDrop loop and drags to and from
// other programs of the desktop.
#include "platform/ole/DragDrop.h"

#include "platform/core/Threads.h"
#include "platform/gui/DesktopTransfer.h"
#include "platform/ole/DesktopFormats.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include <mutex>

namespace {

struct DropRegistry {
  std::mutex Lock;
  std::map<HWND, IDropTarget*> Targets;  // one reference each
  std::map<DWORD, std::pair<HHOOK, int>> Hooks;  // per thread: the hook and its windows
};

DropRegistry& Drops() {
  static auto* r = new DropRegistry;
  return *r;
}

void DropHookRelease(DropRegistry& r, HWND hwnd, IDropTarget** out);

// Sees each window's last message, so a registration ends with its window.
LRESULT DropWatchProc(int code, WPARAM wParam, LPARAM lParam) {
  DropRegistry& r = Drops();
  IDropTarget* gone = nullptr;
  HHOOK hook = nullptr;
  if (code == HC_ACTION) {
    const auto* c = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (c->message == WM_NCDESTROY) DropHookRelease(r, c->hwnd, &gone);
  }
  {
    std::lock_guard lock(r.Lock);
    auto it = r.Hooks.find(GetCurrentThreadId());
    if (it != r.Hooks.end()) hook = it->second.first;
  }
  if (gone) gone->Release();
  return CallNextHookEx(hook, code, wParam, lParam);
}

// Takes a window's target out of the registry; the caller releases it.
void DropHookRelease(DropRegistry& r, HWND hwnd, IDropTarget** out) {
  HHOOK unhook = nullptr;
  {
    std::lock_guard lock(r.Lock);
    auto it = r.Targets.find(hwnd);
    if (it == r.Targets.end()) return;
    *out = it->second;
    r.Targets.erase(it);
    auto h = r.Hooks.find(GetWindowThreadProcessId(hwnd, nullptr));
    if (h != r.Hooks.end() && --h->second.second == 0) {
      unhook = h->second.first;
      r.Hooks.erase(h);
    }
  }
  if (unhook) UnhookWindowsHookEx(unhook);
}

IDropTarget* TargetOf(HWND hwnd, HWND* owner) {
  DropRegistry& r = Drops();
  std::lock_guard lock(r.Lock);
  for (HWND w = hwnd; w; w = GetParent(w)) {
    auto it = r.Targets.find(w);
    if (it != r.Targets.end()) {
      *owner = w;
      it->second->AddRef();
      return it->second;
    }
    if (!(GetWindowLongA(w, GWL_STYLE) & WS_CHILD)) break;
  }
  *owner = nullptr;
  return nullptr;
}

// One drag from another program at a time, on the window system's thread.
struct DesktopDragState {
  ComPtr<IDataObject> Data;
  ComPtr<IDropTarget> Target;
  HWND TargetWindow = nullptr;
};

DesktopDragState& IncomingDragState() {
  static auto* s = new DesktopDragState;
  return *s;
}

// The data object of our own drag while it goes on over other programs: when it comes
// back over our windows, their targets get it rather than its MIME copy.
IDataObject*& OutgoingData() {
  static IDataObject* data = nullptr;
  return data;
}

// One drag cursor, 32 x 32 with its hot spot at the arrow's tip: the arrow, and below it
// a box holding Symbol (9 rows of 9; "X" black, "." white), or no box at all.
HCURSOR MakeDragCursor(const char* const* Symbol) {
  static const char* const arrow[] = {
      "X",         "XX",        "X.X",        "X..X",        "X...X",     "X....X",   "X.....X",
      "X......X",  "X.......X", "X........X", "X.....XXXXX", "X..X..X",   "X.X X..X", "XX  X..X",
      "X    X..X", "     X..X", "      X..X", "      X..X",  "       XX",
  };
  constexpr int size = 32, stride = size / 8;
  std::uint8_t andPlane[size * stride], xorPlane[size * stride];
  std::memset(andPlane, 0xFF, sizeof andPlane);  // transparent where nothing is drawn
  std::memset(xorPlane, 0, sizeof xorPlane);
  auto put = [&](int x, int y, char c) {
    if (c != 'X' && c != '.') return;
    const std::uint8_t bit = static_cast<std::uint8_t>(0x80 >> (x % 8));
    andPlane[y * stride + x / 8] &= static_cast<std::uint8_t>(~bit);
    if (c == '.') xorPlane[y * stride + x / 8] |= bit;
  };
  for (int y = 0; y < static_cast<int>(sizeof arrow / sizeof *arrow); ++y)
    for (int x = 0; arrow[y][x]; ++x) put(x, y, arrow[y][x]);
  if (Symbol) {
    constexpr int left = 13, top = 19, side = 11;  // the box, its border included
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const bool border = x == 0 || y == 0 || x == side - 1 || y == side - 1;
        put(left + x, top + y, border ? 'X' : Symbol[y - 1][x - 1] == 'X' ? 'X' : '.');
      }
  }
  return CreateCursor(nullptr, 0, 0, size, size, andPlane, xorPlane);
}

unsigned OneAction(DWORD effect, unsigned allowed) {
  effect &= allowed;
  if (effect & DROPEFFECT_MOVE) return DROPEFFECT_MOVE;
  if (effect & DROPEFFECT_COPY) return DROPEFFECT_COPY;
  if (effect & DROPEFFECT_LINK) return DROPEFFECT_LINK;
  return 0;
}

unsigned HandleDesktopDrag(const desktop::IncomingDrag& d) {
  DesktopDragState& s = IncomingDragState();
  auto leave = [&] {
    if (s.Target) s.Target->DragLeave();
    s.Target.Reset();
    s.TargetWindow = nullptr;
  };
  if (d.Stage == desktop::DragStage::Leave) {
    leave();
    s.Data.Reset();
    return 0;
  }
  if (d.Stage == desktop::DragStage::Enter || !s.Data) {
    if (IDataObject* ours = OutgoingData()) s.Data = ComPtr<IDataObject>(ours);
    else s.Data = ComPtr<IDataObject>::Adopt(CreateBlockDataObject(FormatsFromDesktop(d.Types, d.Read)));
  }
  POINT screen{static_cast<LONG>(d.X), static_cast<LONG>(d.Y)};
  POINTL pt{screen.x, screen.y};
  DWORD keys = d.Keys | (GetKeyState(VK_MENU) < 0 ? MK_ALT : 0);
  HWND owner = nullptr;
  ComPtr<IDropTarget> under = ComPtr<IDropTarget>::Adopt(TargetOf(WindowFromPoint(screen), &owner));
  DWORD effect = d.Actions;
  if (owner != s.TargetWindow || d.Stage == desktop::DragStage::Enter) {
    leave();
    s.Target = under;
    s.TargetWindow = owner;
    if (s.Target && FAILED(s.Target->DragEnter(s.Data.Get(), keys, pt, &effect))) effect = DROPEFFECT_NONE;
  } else if (s.Target) {
    // A drop hears where it happens first, as in our own drags.
    if (FAILED(s.Target->DragOver(keys, pt, &effect))) effect = DROPEFFECT_NONE;
  }
  if (!s.Target) effect = DROPEFFECT_NONE;
  if (d.Stage != desktop::DragStage::Drop) return OneAction(effect, d.Actions);

  unsigned result = 0;
  if (s.Target) {
    if (OneAction(effect, d.Actions)) {
      effect = d.Actions;
      if (FAILED(s.Target->Drop(s.Data.Get(), keys, pt, &effect))) effect = DROPEFFECT_NONE;
      result = OneAction(effect, d.Actions);
    } else {
      s.Target->DragLeave();
    }
  }
  s.Target.Reset();
  s.TargetWindow = nullptr;
  s.Data.Reset();
  return result;
}

DWORD DragKeyState() {
  DWORD keys = 0;
  if (GetKeyState(VK_LBUTTON) < 0) keys |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) keys |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) < 0) keys |= MK_MBUTTON;
  if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
  if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
  if (GetKeyState(VK_MENU) < 0) keys |= MK_ALT;
  return keys;
}

// One drag: the target under the pointer and what it last answered.
class DragTracker {
public:
  DragTracker(IDataObject* data, IDropSource* source, DWORD ok) : Data(data), Source(source), Ok(ok) {}
  ~DragTracker() { LeaveTarget(); }

  // Follows the pointer to the target under it and asks it for an effect.
  void Move(POINT screen, DWORD keys) {
    Pt = {screen.x, screen.y};
    Keys = keys;
    HWND owner = nullptr;
    IDropTarget* t = TargetOf(WindowFromPoint(screen), &owner);
    if (owner != TargetWindow) {
      LeaveTarget();
      TargetWindow = owner;
      Target = t;
      t = nullptr;
      if (Target) {
        Effect = Ok;
        if (FAILED(Target->DragEnter(Data, Keys, Pt, &Effect))) Effect = DROPEFFECT_NONE;
        Effect = Mask(Effect);
      } else {
        Effect = DROPEFFECT_NONE;
      }
    } else if (Target) {
      Effect = Ok;
      if (FAILED(Target->DragOver(Keys, Pt, &Effect))) Effect = DROPEFFECT_NONE;
      Effect = Mask(Effect);
    }
    if (t) t->Release();
    Feedback();
  }

  // The source's answer to a change of keys or buttons.
  HRESULT Ask(bool escape, DWORD keys) {
    Keys = keys;
    return Source->QueryContinueDrag(escape ? TRUE : FALSE, keys);
  }

  DWORD Drop() {
    if (!Target) return DROPEFFECT_NONE;
    IDropTarget* t = std::exchange(Target, nullptr);
    TargetWindow = nullptr;
    DWORD effect = DROPEFFECT_NONE;
    if (Effect & ~DROPEFFECT_SCROLL) {
      effect = Ok;
      if (FAILED(t->Drop(Data, Keys, Pt, &effect))) effect = DROPEFFECT_NONE;
      effect = Mask(effect) & ~DROPEFFECT_SCROLL;
    } else {
      t->DragLeave();
    }
    t->Release();
    return effect;
  }

  void LeaveTarget() {
    if (IDropTarget* t = std::exchange(Target, nullptr)) {
      t->DragLeave();
      t->Release();
    }
    TargetWindow = nullptr;
  }

private:
  // Only copy, move and link of the source's mask are effects (a source may set other
  // bits, such as 8 for scrolling, which no target may answer with).
  DWORD Mask(DWORD e) const {
    return e & ((Ok & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK)) | DROPEFFECT_SCROLL);
  }
  void Feedback() {
    if (Source->GiveFeedback(Effect) == DRAGDROP_S_USEDEFAULTCURSORS) SetCursor(DragEffectCursor(Effect));
  }

  IDataObject* Data;
  IDropSource* Source;
  DWORD Ok;
  IDropTarget* Target = nullptr;
  HWND TargetWindow = nullptr;
  DWORD Effect = DROPEFFECT_NONE;
  DWORD Keys = 0;
  POINTL Pt;
};

// The rest of a drag whose pointer left all of our windows with a button held, run by the
// window system over other programs: the data object's global-memory formats are offered
// as MIME types, each rendered from the object when a program asks for it. Answers the
// effect the program took (none for a cancel).
DWORD DragOverDesktop(IDataObject* data, DWORD ok) {
  std::vector<UINT> formats;
  ComPtr<IEnumFORMATETC> e;
  if (SUCCEEDED(data->EnumFormatEtc(DATADIR_GET, e.Put())) && e) {
    FORMATETC f;
    ULONG got = 0;
    while (e->Next(1, &f, &got) == S_OK && got == 1)
      if (f.tymed & TYMED_HGLOBAL) formats.push_back(f.cfFormat);
  }
  const std::map<std::string, std::vector<UINT>> types = DesktopTypesOf(formats);
  desktop::OutgoingDrag drag;
  for (const auto& [type, from] : types) drag.Types.push_back(type);
  drag.Actions = ok & (DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
  drag.Render = [&](const std::string& type) -> std::optional<std::string> {
    auto it = types.find(type);
    if (it == types.end()) return std::nullopt;
    std::map<UINT, std::string> blocks;
    for (UINT format : it->second) {
      FORMATETC f;
      f.cfFormat = static_cast<CLIPFORMAT>(format);
      STGMEDIUM m;
      if (FAILED(data->GetData(&f, &m))) continue;
      if (m.tymed == TYMED_HGLOBAL && m.hGlobal) {
        if (const void* p = GlobalLock(m.hGlobal))
          blocks[format].assign(static_cast<const char*>(p), GlobalSize(m.hGlobal));
        GlobalUnlock(m.hGlobal);
      }
      ReleaseStgMedium(&m);
    }
    auto offer = DesktopOfferOf(blocks);
    auto bytes = offer.find(type);
    if (bytes == offer.end()) return std::nullopt;
    return std::move(bytes->second);
  };
  IDataObject* outer = std::exchange(OutgoingData(), data);
  const DWORD taken = desktop::RunDesktopDrag(drag) & drag.Actions;
  OutgoingData() = outer;
  return taken;
}

bool IsMouseMessage(UINT m) {
  return (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || (m >= WM_NCMOUSEMOVE && m <= 0x00AD);
}
bool IsKeyMessage(UINT m) { return m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP; }

}  // namespace

HCURSOR DragEffectCursor(DWORD effect) {
  static const char* const copy[] = {".........", "....X....", "....X....", "....X....", ".XXXXXXX.",
                                     "....X....", "....X....", "....X....", "........."};
  static const char* const move[] = {".........", ".........", ".........", ".........", ".........",
                                     ".........", ".........", ".........", "........."};
  static const char* const link[] = {".........", "....XXXX.", ".....XXX.", "....X.XX.", "...X...X.",
                                     "..X......", "..X......", "..XX.....", "........."};
  struct Cursors {
    HCURSOR Copy = MakeDragCursor(copy), Move = MakeDragCursor(move), Link = MakeDragCursor(link);
  };
  static const Cursors* cursors = new Cursors;
  switch (OneAction(effect, DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK)) {
    case DROPEFFECT_MOVE: return cursors->Move;
    case DROPEFFECT_COPY: return cursors->Copy;
    case DROPEFFECT_LINK: return cursors->Link;
    default: return LoadCursorA(nullptr, IDC_NO);
  }
}

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target) {
  ConnectDesktopClipboard();
  static std::once_flag desktopDrops;
  std::call_once(desktopDrops, [] { desktop::SetDropHandler(HandleDesktopDrag); });
  if (!IsWindow(hwnd)) return DRAGDROP_E_INVALIDHWND;
  if (!target) return E_INVALIDARG;
  DropRegistry& r = Drops();
  DWORD thread = GetWindowThreadProcessId(hwnd, nullptr);
  bool needHook = false;
  {
    std::lock_guard lock(r.Lock);
    if (r.Targets.count(hwnd)) return DRAGDROP_E_ALREADYREGISTERED;
    target->AddRef();
    r.Targets[hwnd] = target;
    auto& h = r.Hooks[thread];
    needHook = h.second++ == 0;
  }
  if (needHook) {
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, DropWatchProc, nullptr, thread);
    std::lock_guard lock(r.Lock);
    auto it = r.Hooks.find(thread);
    if (it != r.Hooks.end()) it->second.first = hook;
  }
  return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
  IDropTarget* gone = nullptr;
  DropHookRelease(Drops(), hwnd, &gone);
  if (!gone) return DRAGDROP_E_NOTREGISTERED;
  gone->Release();
  return S_OK;
}

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect) {
  if (effect) *effect = DROPEFFECT_NONE;
  if (!data || !source || !effect) return E_INVALIDARG;
  ComPtr<IDataObject> keepData(data);
  ComPtr<IDropSource> keepSource(source);

  // The pointer is captured for the loop; a capture the caller held comes back after.
  HWND hadCapture = GetCapture();
  POINT pt;
  GetCursorPos(&pt);
  HWND holder = hadCapture ? hadCapture : WindowFromPoint(pt);
  if (!holder) holder = GetActiveWindow();
  if (holder && !hadCapture) SetCapture(holder);

  DragTracker tracker(data, source, okEffects);
  DWORD keys = DragKeyState();
  HRESULT answer = tracker.Ask(false, keys);
  if (answer == S_OK || answer == DRAGDROP_S_DROP) tracker.Move(pt, keys);

  bool overDesktop = false;
  DWORD desktopEffect = DROPEFFECT_NONE;
  while (answer == S_OK) {
    MSG msg;
    BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // A quit request ends the drag and stays for the caller's loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      answer = DRAGDROP_S_CANCEL;
      break;
    }
    if (IsMouseMessage(msg.message)) {
      // Client-area mouse messages carry the keys as they were when the event happened.
      DWORD now = msg.message >= WM_MOUSEMOVE && msg.message <= WM_MBUTTONDBLCLK
          ? (static_cast<DWORD>(msg.wParam) & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL)) |
              (GetKeyState(VK_MENU) < 0 ? MK_ALT : 0)
          : DragKeyState();
      DWORD pos = GetMessagePos();
      POINT screen{static_cast<SHORT>(LOWORD(pos)), static_cast<SHORT>(HIWORD(pos))};
      if ((now & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) != (keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))) {
        keys = now;
        answer = tracker.Ask(false, keys);
        if (answer != S_OK) {
          // The target hears where the button came up before it gets the drop.
          if (answer == DRAGDROP_S_DROP) tracker.Move(screen, keys);
          break;
        }
      }
      keys = now;
      if (msg.message == WM_MOUSEWHEEL || msg.message == WM_MOUSEHWHEEL) continue;
      if ((keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) && !WindowFromPoint(screen) &&
          desktop::DesktopDragsAvailable()) {
        // Out of all our windows: other programs' turn. Our targets hear a leave, and
        // the drag ends as the window system's drag ends.
        tracker.LeaveTarget();
        desktopEffect = DragOverDesktop(data, okEffects);
        answer = desktopEffect ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
        overDesktop = true;
        break;
      }
      tracker.Move(screen, keys);
    } else if (IsKeyMessage(msg.message)) {
      DWORD now = DragKeyState();
      bool escape = (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && msg.wParam == VK_ESCAPE;
      if (escape || now != keys) {
        keys = now;
        answer = tracker.Ask(escape, keys);
        if (answer != S_OK) break;
        POINT cur;
        GetCursorPos(&cur);
        tracker.Move(cur, keys);
      }
    } else {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }

  HRESULT result;
  if (overDesktop) {
    *effect = desktopEffect;
    result = answer;
  } else if (answer == DRAGDROP_S_DROP) {
    *effect = tracker.Drop();
    result = DRAGDROP_S_DROP;
  } else {
    tracker.LeaveTarget();
    result = FAILED(answer) ? answer : DRAGDROP_S_CANCEL;
  }
  if (holder && !hadCapture && GetCapture() == holder) ReleaseCapture();
  return result;
}
