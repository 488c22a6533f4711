// Window-system events for tests and checks, posted to a top-level window's surface so
// that they take the same way in as a user's.
#include "platform/gui/WindowDriver.h"

#include <QCoreApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWheelEvent>

#include <atomic>
#include <cstdio>
#include <thread>

#include "platform/core/Threads.h"
#include "platform/gui/internal/GdiInternal.h"
#include "platform/gui/internal/WindowInternal.h"

using namespace wnd;

namespace windriver {

namespace {

// Buttons held down between calls, one set for all windows. MouseDown and MouseUp change it before
// they post, so a press event already lists its own button and a release no longer does, as Qt has
// it; moves and wheel turns just read it. A MouseDown without its MouseUp leaves the button held
// for every later call.
Qt::MouseButtons gButtons;

// Where an event goes and at which point. A null surface means no top-level window was found, and
// callers then do nothing.
struct Target {
  QObject* surface = nullptr;
  QPointF local;
  QPointF global;
};

// Goes from client to surface coordinates by way of the screen, since `hwnd` may be a child while
// events enter at the top-level window. With the client origin at (110,130) and the top-level
// window at (100,100), point (5,5) becomes local (15,35) and global (115,135).
Target Locate(HWND hwnd, POINT pt) {
  Target t;
  Window* w = Get(hwnd);
  Window* top = TopOf(w);
  if (!top) return t;
  t.surface = SurfaceObject(top);
  POINT c = ClientOrigin(w), o = WindowOrigin(top);
  t.local = QPointF(c.x + pt.x - o.x, c.y + pt.y - o.y);
  t.global = QPointF(c.x + pt.x, c.y + pt.y);
  return t;
}

Qt::KeyboardModifiers Mods(UINT m) {
  Qt::KeyboardModifiers k;
  if (m & MK_SHIFT) k |= Qt::ShiftModifier;
  if (m & MK_CONTROL) k |= Qt::ControlModifier;
  if (m & MK_ALT) k |= Qt::AltModifier;
  return k;
}

Qt::MouseButton QtButton(Button b) {
  return b == Button::Left ? Qt::LeftButton : b == Button::Right ? Qt::RightButton : Qt::MiddleButton;
}

// Posted, not sent: nothing reacts until the thread handles its events, so a test pumps before it
// looks at the result. The event queue owns and deletes the event. The held buttons are those at
// the moment of posting.
void PostMouse(HWND hwnd, POINT pt, QEvent::Type type, Qt::MouseButton button, UINT modifiers) {
  Target t = Locate(hwnd, pt);
  if (!t.surface) return;
  QCoreApplication::postEvent(t.surface,
                              new QMouseEvent(type, t.local, t.local, t.global, button, gButtons, Mods(modifiers)));
}

// Letter and digit codes equal their ASCII characters, so those ranges map by offset. Punctuation
// maps to the unshifted US character even with Shift down: a typed ':' arrives as Key_Semicolon
// with the Shift modifier and the text ":". A code with no entry gives 0.
int QtKeyOf(UINT vk) {
  if (vk >= 'A' && vk <= 'Z') return Qt::Key_A + static_cast<int>(vk - 'A');
  if (vk >= '0' && vk <= '9') return Qt::Key_0 + static_cast<int>(vk - '0');
  if (vk >= VK_F1 && vk <= VK_F12) return Qt::Key_F1 + static_cast<int>(vk - VK_F1);
  switch (vk) {
    case VK_ESCAPE: return Qt::Key_Escape;
    case VK_TAB: return Qt::Key_Tab;
    case VK_BACK: return Qt::Key_Backspace;
    case VK_RETURN: return Qt::Key_Return;
    case VK_INSERT: return Qt::Key_Insert;
    case VK_DELETE: return Qt::Key_Delete;
    case VK_HOME: return Qt::Key_Home;
    case VK_END: return Qt::Key_End;
    case VK_LEFT: return Qt::Key_Left;
    case VK_UP: return Qt::Key_Up;
    case VK_RIGHT: return Qt::Key_Right;
    case VK_DOWN: return Qt::Key_Down;
    case VK_PRIOR: return Qt::Key_PageUp;
    case VK_NEXT: return Qt::Key_PageDown;
    case VK_SHIFT: return Qt::Key_Shift;
    case VK_CONTROL: return Qt::Key_Control;
    case VK_MENU: return Qt::Key_Alt;
    case VK_SPACE: return Qt::Key_Space;
    case VK_APPS: return Qt::Key_Menu;
    case VK_OEM_1: return Qt::Key_Semicolon;
    case VK_OEM_PLUS: return Qt::Key_Equal;
    case VK_OEM_COMMA: return Qt::Key_Comma;
    case VK_OEM_MINUS: return Qt::Key_Minus;
    case VK_OEM_PERIOD: return Qt::Key_Period;
    case VK_OEM_2: return Qt::Key_Slash;
    case VK_OEM_3: return Qt::Key_QuoteLeft;
    case VK_OEM_4: return Qt::Key_BracketLeft;
    case VK_OEM_5: return Qt::Key_Backslash;
    case VK_OEM_6: return Qt::Key_BracketRight;
    case VK_OEM_7: return Qt::Key_Apostrophe;
    case VK_MULTIPLY: return Qt::Key_Asterisk;
    case VK_ADD: return Qt::Key_Plus;
    case VK_SUBTRACT: return Qt::Key_Minus;
    case VK_DIVIDE: return Qt::Key_Slash;
    default: return 0;
  }
}

// Keys of the numeric pad carry the keypad flag.
bool IsPadKey(UINT vk) { return vk == VK_MULTIPLY || vk == VK_ADD || vk == VK_SUBTRACT || vk == VK_DIVIDE; }

// The point (0,0) serves only to find the surface. The event carries no trace of `hwnd`, so which
// child receives the key is settled after it reaches the top-level window.
void PostKey(HWND hwnd, bool down, int qtKey, UINT modifiers, const std::u16string& text, bool keypad = false) {
  Target t = Locate(hwnd, POINT{0, 0});
  if (!t.surface) return;
  QString s = QString::fromStdU16String(text);
  QCoreApplication::postEvent(t.surface,
                              new QKeyEvent(down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey,
                                            Mods(modifiers) | (keypad ? Qt::KeypadModifier : Qt::NoModifier), s));
}

// The US-layout key of a character and whether it needs Shift; 0 when there is none.
UINT KeyFor(char16_t c, bool* shift) {
  *shift = false;
  if (c >= u'a' && c <= u'z') return 'A' + (c - u'a');
  if (c >= u'A' && c <= u'Z') {
    *shift = true;
    return c;
  }
  if (c >= u'0' && c <= u'9') return c;
  // The position in the string is the digit that shares the key: '%' stands at index 5, so it
  // gives the key '5' with Shift.
  static const std::u16string shifted = u")!@#$%^&*(";
  if (auto i = shifted.find(c); i != std::u16string::npos) {
    *shift = true;
    return static_cast<UINT>('0' + i);
  }
  struct P {
    char16_t plain, shifted;
    UINT vk;
  };
  static const P punct[] = {{u';', u':', VK_OEM_1},     {u'=', u'+', VK_OEM_PLUS},   {u',', u'<', VK_OEM_COMMA},
                            {u'-', u'_', VK_OEM_MINUS}, {u'.', u'>', VK_OEM_PERIOD}, {u'/', u'?', VK_OEM_2},
                            {u'`', u'~', VK_OEM_3},     {u'[', u'{', VK_OEM_4},      {u'\\', u'|', VK_OEM_5},
                            {u']', u'}', VK_OEM_6},     {u'\'', u'"', VK_OEM_7}};
  for (auto& p : punct) {
    if (c == p.plain) return p.vk;
    if (c == p.shifted) {
      *shift = true;
      return p.vk;
    }
  }
  // Both line-end characters mean Enter. Any character not covered so far gives 0, which makes
  // Type send it as bare text.
  switch (c) {
    case u' ': return VK_SPACE;
    case u'\r':
    case u'\n': return VK_RETURN;
    case u'\t': return VK_TAB;
    case u'\b': return VK_BACK;
    default: return 0;
  }
}

}  // namespace

void MouseMove(HWND hwnd, POINT pt, UINT modifiers) { PostMouse(hwnd, pt, QEvent::MouseMove, Qt::NoButton, modifiers); }

void MouseDown(HWND hwnd, POINT pt, Button button, UINT modifiers) {
  gButtons |= QtButton(button);
  PostMouse(hwnd, pt, QEvent::MouseButtonPress, QtButton(button), modifiers);
}

void MouseUp(HWND hwnd, POINT pt, Button button, UINT modifiers) {
  gButtons &= ~QtButton(button);
  PostMouse(hwnd, pt, QEvent::MouseButtonRelease, QtButton(button), modifiers);
}

// The move comes first so that the pointer is already at the point when the button goes down.
void Click(HWND hwnd, POINT pt, Button button, UINT modifiers) {
  MouseMove(hwnd, pt, modifiers);
  MouseDown(hwnd, pt, button, modifiers);
  MouseUp(hwnd, pt, button, modifiers);
}

// Posts two complete clicks with no wait between them and no double-click event of its own;
// pairing them is left to the receiving side.
void DoubleClick(HWND hwnd, POINT pt) {
  Click(hwnd, pt);
  Click(hwnd, pt);
}

void Drag(HWND hwnd, POINT from, POINT to, int steps, Button button) {
  // At least one step, which also keeps the division below from dividing by zero.
  steps = std::max(steps, 1);
  MouseMove(hwnd, from);
  MouseDown(hwnd, from, button);
  for (int i = 1; i <= steps; ++i) {
    // Multiplying before dividing spreads the rounding and makes the last step land exactly on
    // `to`: from 0 to 10 in 4 steps gives 2, 5, 7, 10.
    POINT p{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps};
    MouseMove(hwnd, p);
  }
  MouseUp(hwnd, to, button);
}

// `delta` goes in as Qt's vertical angle delta, where 120 is one notch of a common wheel and a
// positive value turns away from the user. The pixel delta stays empty.
void Wheel(HWND hwnd, POINT pt, int delta) {
  Target t = Locate(hwnd, pt);
  if (!t.surface) return;
  QCoreApplication::postEvent(t.surface,
                              new QWheelEvent(t.local, t.global, QPoint(), QPoint(0, delta), gButtons, Qt::NoModifier,
                                              Qt::NoScrollPhase, false));
}

void Leave(HWND hwnd) {
  Target t = Locate(hwnd, POINT{0, 0});
  if (t.surface) QCoreApplication::postEvent(t.surface, new QEvent(QEvent::Leave));
}

void KeyDown(HWND hwnd, UINT vk, UINT modifiers, const std::u16string& text) {
  std::u16string t = text;
  // Without text from the caller, the text is worked out from the key and the given modifiers
  // alone; the real keyboard state plays no part.
  if (t.empty()) {
    BYTE state[256] = {};
    // The high bit of a state byte marks the key as down.
    if (modifiers & MK_SHIFT) state[VK_SHIFT] = 0x80;
    if (modifiers & MK_CONTROL) state[VK_CONTROL] = 0x80;
    if (modifiers & MK_ALT) state[VK_MENU] = 0x80;
    WCHAR buf[2];
    // Only a result of exactly one character becomes text; no character, a dead key or several
    // leave it empty. Delete is kept out, so it goes without text.
    if (vk != VK_DELETE && ToUnicode(vk, 0, state, buf, 2, 0) == 1) t.assign(1, buf[0]);
  }
  PostKey(hwnd, true, QtKeyOf(vk), modifiers, t, IsPadKey(vk));
}

void KeyUp(HWND hwnd, UINT vk, UINT modifiers) { PostKey(hwnd, false, QtKeyOf(vk), modifiers, {}, IsPadKey(vk)); }

// Posts the key alone: the modifiers travel as flags and get no key events of their own, whereas
// Type presses and releases Shift.
void PressKey(HWND hwnd, UINT vk, UINT modifiers) {
  KeyDown(hwnd, vk, modifiers);
  KeyUp(hwnd, vk, modifiers);
}

void Type(HWND hwnd, const std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    bool shift;
    // Surrogates have no key. `shift` is then left unset, which does no harm because the branch
    // below ends the round before it is read.
    UINT vk = (c >= 0xD800 && c < 0xE000) ? 0 : KeyFor(c, &shift);
    if (!vk) {
      std::u16string unit(1, c);
      // A high surrogate takes the next unit along, so a character outside the basic plane, such
      // as D83D DE00, arrives whole in one event.
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) unit.push_back(text[++i]);
      PostKey(hwnd, true, 0, 0, unit);
      PostKey(hwnd, false, 0, 0, unit);
      continue;
    }
    UINT mods = shift ? MK_SHIFT : 0;
    if (shift) PostKey(hwnd, true, Qt::Key_Shift, MK_SHIFT, {});
    // Enter yields a carriage return, so a line feed is sent as one.
    PostKey(hwnd, true, QtKeyOf(vk), mods, std::u16string(1, c == u'\n' ? u'\r' : c));
    PostKey(hwnd, false, QtKeyOf(vk), mods, {});
    if (shift) PostKey(hwnd, false, Qt::Key_Shift, 0, {});
  }
}

void Pump() {
  MSG m;
  // The bound ends the loop even when handlers keep posting new messages.
  for (int guard = 0; guard < 1000000; ++guard) {
    if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) break;
    if (m.message == WM_QUIT) {
      // PeekMessageW has removed the quit message, so it is posted again with its exit code for
      // the outer loop. Stopping here matters, as the next round would only fetch it again.
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    // Must come before dispatching: it turns key messages into character messages, which this same
    // loop then picks up.
    TranslateMessage(&m);
    DispatchMessageW(&m);
  }
}

bool RunPumping(const std::string& command, std::string* output) {
  std::string out;
  std::atomic<bool> done{false};
  bool ok = false;
  std::thread worker([&] {
    if (FILE* p = popen(command.c_str(), "r")) {
      char buf[256];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      // Zero means a normal exit with status 0. If the command could not be started, `ok` stays
      // false and the output empty.
      ok = pclose(p) == 0;
    }
    done = true;
  });
  // 400 rounds of 25 ms make the ten seconds. The limit is on pumping, not on the command: the
  // join still waits for its end, and only after it are `out` and `ok` read, so they need no lock.
  for (int i = 0; i < 400 && !done; ++i) PumpFor(25);
  worker.join();
  if (output) *output = out;
  return ok;
}

void PumpFor(DWORD milliseconds) {
  std::uint64_t end = GetTickCount64() + milliseconds;
  for (;;) {
    Pump();
    std::uint64_t now = GetTickCount64();
    if (now >= end) break;
    // Sleeps for the remaining time but wakes early on input, so messages are handled as they
    // come. `end - now` is above zero here because of the check before it. Even a wait of 0 pumps
    // once.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
  }
}

HBITMAP Capture(HWND hwnd) {
  // Lets pending paint messages run first, so the picture shows the current state.
  Pump();
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return nullptr;
  HBITMAP bm = CreateBitmap(std::max<int>(r.right - r.left, 1), std::max<int>(r.bottom - r.top, 1), 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  PrintWindow(hwnd, dc, 0);
  // The bitmap must be out of the DC before it is handed over, since one still selected cannot be
  // deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  return bm;
}

bool SaveScreenPng(const std::string& path) {
  gdi::EnsureGuiApplication();
  QScreen* s = QGuiApplication::primaryScreen();
  if (!s) return false;
  if (QGuiApplication::platformName() != QLatin1String("offscreen"))
    return s->grabWindow(0).save(QString::fromStdString(path), "PNG");
  // The offscreen platform's grab leaves the pixels no window covers unwritten (whatever
  // the heap held) and shows a window's new drawing only once its update timer has run;
  // the screen as the screen DC reads it is complete and current.
  const QRect area(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  QImage picture(area.size(), QImage::Format_RGB32);
  ComposeScreenInto(picture, area);
  return picture.save(QString::fromStdString(path), "PNG");
}

// Carries just the committed text, with no key events and no composition before it.
void ImeCommit(HWND hwnd, const std::u16string& text) {
  Target t = Locate(hwnd, POINT{0, 0});
  if (!t.surface) return;
  auto* e = new QInputMethodEvent();
  e->setCommitString(QString::fromStdU16String(text));
  QCoreApplication::postEvent(t.surface, e);
}

void SetDesktopClipboard(const std::map<std::string, std::string>& data) {
  gdi::EnsureGuiApplication();
  // On the heap because the clipboard takes ownership; DesktopDrag can keep its data on the stack.
  auto* mime = new QMimeData;
  for (const auto& [type, bytes] : data)
    mime->setData(QString::fromStdString(type), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  QGuiApplication::clipboard()->setMimeData(mime, QClipboard::Clipboard);
}

unsigned DesktopDrag(HWND hwnd, POINT pt, DragStep step, const std::map<std::string, std::string>& data,
                     unsigned actions, UINT modifiers) {
  // Unlike the other input calls, this one sends its events directly, because the answer has to be
  // read from the event once the window has handled it. Nothing is kept between calls: each step
  // brings its own data and actions, and the caller sees to the order of Enter, Move and Drop.
  Target t = Locate(hwnd, pt);
  if (!t.surface) return 0;
  if (step == DragStep::Leave) {
    QDragLeaveEvent e;
    QCoreApplication::sendEvent(t.surface, &e);
    return 0;
  }
  QMimeData mime;
  for (const auto& [type, bytes] : data)
    mime.setData(QString::fromStdString(type), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  Qt::DropActions allowed;
  // The bits combine: 5 allows copy and link, the default 7 all three.
  if (actions & 1) allowed |= Qt::CopyAction;
  if (actions & 2) allowed |= Qt::MoveAction;
  if (actions & 4) allowed |= Qt::LinkAction;
  auto answer = [](QDropEvent& e) -> unsigned {
    if (!e.isAccepted()) return 0;
    switch (e.dropAction()) {
      case Qt::CopyAction: return 1;
      case Qt::MoveAction: return 2;
      case Qt::LinkAction: return 4;
      default: return 0;
    }
  };
  if (step == DragStep::Drop) {
    QDropEvent e(t.local, allowed, &mime, Qt::LeftButton, Mods(modifiers));
    // Cleared beforehand, so a nonzero answer means that a handler accepted the event.
    e.setAccepted(false);
    QCoreApplication::sendEvent(t.surface, &e);
    return answer(e);
  }
  if (step == DragStep::Enter) {
    QDragEnterEvent e(t.local.toPoint(), allowed, &mime, Qt::LeftButton, Mods(modifiers));
    e.setAccepted(false);
    QCoreApplication::sendEvent(t.surface, &e);
    return answer(e);
  }
  QDragMoveEvent e(t.local.toPoint(), allowed, &mime, Qt::LeftButton, Mods(modifiers));
  e.setAccepted(false);
  QCoreApplication::sendEvent(t.surface, &e);
  return answer(e);
}

}  // namespace windriver
