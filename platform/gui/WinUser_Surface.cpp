// The window-system side of top-level windows: a Qt raster window per shown top-level
// window that shows its picture and hands mouse and keyboard events to the thread's
// queue, and the thread's wait for input inside the Qt event loop.
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QCursor>
#include <QDropEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMimeData>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QRasterWindow>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <chrono>
#include <cstdint>
#include <vector>
#include <cmath>

#include "platform/core/Threads.h"
#include "platform/gui/DesktopTransfer.h"
#include "platform/gui/internal/GdiInternal.h"
#include "platform/gui/internal/WindowInternal.h"

namespace wnd {

namespace {

// Connects Win32-style top-level windows to Qt. SyncSurface creates a Surface when a window is
// first shown and afterwards carries the window's position, visibility, icon, title and mask over
// to it; in the other direction, Surface turns Qt events into RawInput records, posted commands or
// direct changes to the window. The syncing flag keeps the first direction from echoing back
// through the second. WaitForInput puts a thread to sleep in the Qt event loop or on a condition
// variable, and Wake ends either kind of sleep. A surface is created only on the Qt application's
// thread, which OnQtThread tests.
UINT VirtualKey(int key, Qt::KeyboardModifiers mods) {
  bool keypad = mods & Qt::KeypadModifier;
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    // The keypad modifier separates the two sets of digits: Key_5 becomes VK_NUMPAD0 + 5 with it
    // and '5' without it.
    return keypad ? static_cast<UINT>(VK_NUMPAD0 + (key - Qt::Key_0)) : static_cast<UINT>('0' + (key - Qt::Key_0));
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<UINT>(VK_F1 + (key - Qt::Key_F1));
  switch (key) {
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return VK_MENU;
    case Qt::Key_Meta: return VK_LWIN;
    case Qt::Key_Menu: return VK_APPS;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_NumLock: return VK_NUMLOCK;
    case Qt::Key_ScrollLock: return VK_SCROLL;
    case Qt::Key_Space: return VK_SPACE;
    // Qt reports the character produced, while a virtual key names the physical key. Shifted
    // symbols are therefore mapped back to their key on a US layout, as '*' to '8' here and '(' to
    // '9' below.
    case Qt::Key_Asterisk: return keypad ? VK_MULTIPLY : '8';
    case Qt::Key_Plus: return keypad ? VK_ADD : VK_OEM_PLUS;
    case Qt::Key_Minus: return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    case Qt::Key_Period: return keypad ? VK_DECIMAL : VK_OEM_PERIOD;
    case Qt::Key_Slash: return keypad ? VK_DIVIDE : VK_OEM_2;
    case Qt::Key_Semicolon:
    case Qt::Key_Colon: return VK_OEM_1;
    case Qt::Key_Equal: return VK_OEM_PLUS;
    case Qt::Key_Comma:
    case Qt::Key_Less: return VK_OEM_COMMA;
    case Qt::Key_Greater: return VK_OEM_PERIOD;
    case Qt::Key_Question: return VK_OEM_2;
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde: return VK_OEM_3;
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft: return VK_OEM_4;
    case Qt::Key_Backslash:
    case Qt::Key_Bar: return VK_OEM_5;
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight: return VK_OEM_6;
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl: return VK_OEM_7;
    case Qt::Key_Underscore: return VK_OEM_MINUS;
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    // Zero means no matching virtual key; Key then falls back to VK_PACKET if the event carries
    // text.
    default: return 0;
  }
}

// Tells which virtual keys are reported with the extended-key flag. It sees only the virtual key,
// so keypad Enter, which maps to VK_RETURN like the main one, counts as not extended.
bool Extended(UINT vk) {
  switch (vk) {
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_DIVIDE:
    case VK_APPS:
    case VK_LWIN: return true;
    default: return false;
  }
}

// Builds the MK_ mask from the buttons and modifiers held at the time of the event. Mouse, wheel
// and drag events share it, so they report held keys alike.
WPARAM KeyFlags(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
  WPARAM k = 0;
  if (b & Qt::LeftButton) k |= MK_LBUTTON;
  if (b & Qt::RightButton) k |= MK_RBUTTON;
  if (b & Qt::MiddleButton) k |= MK_MBUTTON;
  if (m & Qt::ShiftModifier) k |= MK_SHIFT;
  if (m & Qt::ControlModifier) k |= MK_CONTROL;
  return k;
}

// Zero stands for a button that is not passed on; Mouse drops presses and releases that carry it.
int ButtonNumber(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 3;
    default: return 0;
  }
}

// Maps the id of a stock cursor to Qt's shape; an id without a case here gets the arrow.
Qt::CursorShape Shape(HCURSOR c) {
  switch (StockCursorId(c)) {
    case 32513: return Qt::IBeamCursor;
    case 32514: return Qt::WaitCursor;
    case 32515: return Qt::CrossCursor;
    case 32516: return Qt::UpArrowCursor;
    case 32642: return Qt::SizeFDiagCursor;
    case 32643: return Qt::SizeBDiagCursor;
    case 32644: return Qt::SizeHorCursor;
    case 32645: return Qt::SizeVerCursor;
    case 32646: return Qt::SizeAllCursor;
    case 32648: return Qt::ForbiddenCursor;
    case 32649: return Qt::PointingHandCursor;
    case 32650: return Qt::BusyCursor;
    case 32651: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
  }
}

bool IsOffscreenPlatform() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

}  // namespace

// The Qt window behind one top-level window. It holds the window's handle, not a pointer, and
// looks it up again for each event, because Qt can still deliver events when the window is gone.
class Surface : public QRasterWindow {
public:
  explicit Surface(HWND h) : FWindow(h) {}
  // True while SyncSurface changes the Qt window. External and the window state handler ignore
  // events in that time, which would otherwise be taken for actions of the user or the window
  // manager.
  bool syncing = false;
  HICON shownIcon = nullptr;  // the icon the desktop was last given

protected:
  void paintEvent(QPaintEvent*) override {
    wnd::Window* w = Get(FWindow);
    if (!w || !w->backing) return;
    gdi::Bitmap* b = gdi::GetBitmap(w->backing);
    if (!b) return;
    QPainter p(this);
    QRect at = ScreenRect(w);
    if (w->hasRegion || (w->exStyle & WS_EX_LAYERED)) {
      QImage img = LayerImage(w);
      ApplyScreenOverlay(img, at);
      // Source mode replaces the destination pixels together with their alpha; blending would let
      // earlier contents show through the transparent parts.
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(0, 0, img);
      return;
    }
    // QImage shares its pixels until one copy is written to, so an overlay drawn into img does not
    // end up in the window's stored picture.
    QImage img = b->image;
    ApplyScreenOverlay(img, at);
    p.drawImage(0, 0, img);
  }

  void mouseMoveEvent(QMouseEvent* e) override { Mouse(e, RawInput::MouseMove); }
  void mousePressEvent(QMouseEvent* e) override { Mouse(e, RawInput::MouseDown); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { Mouse(e, RawInput::MouseDown); }
  void mouseReleaseEvent(QMouseEvent* e) override { Mouse(e, RawInput::MouseUp); }

  void wheelEvent(QWheelEvent* e) override {
    auto r = std::make_unique<RawInput>();
    QPoint d = e->angleDelta();
    // One record carries one axis, and the vertical one wins: (120, 0) is posted as HWheel with
    // 120, but (30, -120) as Wheel with -120.
    bool horizontal = d.y() == 0 && d.x() != 0;
    r->kind = horizontal ? RawInput::HWheel : RawInput::Wheel;
    r->delta = horizontal ? d.x() : d.y();
    r->screen = ToScreen(e->position());
    r->keys = KeyFlags(e->buttons(), e->modifiers());
    PostRaw(FWindow, std::move(r));
  }

  void keyPressEvent(QKeyEvent* e) override { Key(e, true); }
  void keyReleaseEvent(QKeyEvent* e) override { Key(e, false); }

  bool event(QEvent* e) override {
    switch (e->type()) {
      case QEvent::Leave: {
        auto r = std::make_unique<RawInput>();
        r->kind = RawInput::Leave;
        // A leave event has no position of its own, so the last tracked one is used.
        r->screen = CursorPosNow();
        PostRaw(FWindow, std::move(r));
        break;
      }
      case QEvent::WindowActivate:
        // A window that never activates (a drop-down list), or was shown without
        // activation, stays so whatever the window system says; so does a disabled one
        // (the owner of a modal box), whose keys would otherwise go behind the box.
        if (wnd::Window* w = Get(FWindow); w && MyQueue().active != FWindow && (w->style & WS_VISIBLE) &&
            !(w->style & WS_DISABLED) && !(w->exStyle & WS_EX_NOACTIVATE) && !w->shownWithoutActivation)
          Activate(w, false);
        break;
      case QEvent::WindowDeactivate:
        // Only a real desktop has other programs to lose the activation to.
        if (!IsOffscreenPlatform() && !QGuiApplication::focusWindow() && MyQueue().active == FWindow)
          Activate(nullptr, false);
        break;
      case QEvent::InputMethod: {
        auto* ie = static_cast<QInputMethodEvent*>(e);
        // Only committed text is passed on, as a single record for the whole string; events that
        // just update the composition are accepted without posting anything.
        if (!ie->commitString().isEmpty()) {
          auto r = std::make_unique<RawInput>();
          r->kind = RawInput::ImeCommit;
          r->text = ie->commitString().toStdU16String();
          r->screen = CursorPosNow();
          PostRaw(FWindow, std::move(r));
        }
        e->accept();
        return true;
      }
      case QEvent::InputMethodQuery: {
        auto* qe = static_cast<QInputMethodQueryEvent*>(e);
        qe->setValue(Qt::ImEnabled, true);
        // Tells the input method where the caret is, so that it can place its candidate list
        // there.
        qe->setValue(Qt::ImCursorRectangle, QRectF(ImeCursorRect(FWindow)));
        qe->accept();
        return true;
      }
      case QEvent::DragEnter:
      case QEvent::DragMove:
      // The three event types all derive from QDropEvent, which makes the one cast valid.
      case QEvent::Drop: DesktopDrag(static_cast<QDropEvent*>(e)); return true;
      case QEvent::DragLeave: {
        // Leaving brings neither a position nor data, so only the stage is filled in.
        desktop::IncomingDrag d;
        d.Stage = desktop::DragStage::Leave;
        desktop::DeliverDrag(d);
        e->accept();
        return true;
      }
      case QEvent::WindowStateChange:
        // The window manager minimised or restored the window (a taskbar, a shortcut): the
        // same command as the caption's own box, so the window's state follows and a main
        // window that hides in the tray does so.
        if (wnd::Window* w = Get(FWindow); w && !syncing && isVisible()) {
          const bool minimized = windowState() & Qt::WindowMinimized;
          // Posts a command only when the two states differ, so a change the window already knows
          // about does not start another one.
          if (minimized != static_cast<bool>(w->style & WS_MINIMIZE))
            PostMessageA(FWindow, WM_SYSCOMMAND, minimized ? SC_MINIMIZE : SC_RESTORE, 0);
        }
        break;
      case QEvent::Close:
        // Ignoring the event stops Qt from closing the window by itself. The decision is left to
        // the window's own handling of SC_CLOSE, which may ask the user or refuse.
        e->ignore();
        PostMessageA(FWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
      default: break;
    }
    return QRasterWindow::event(e);
  }

  void moveEvent(QMoveEvent* e) override {
    QRasterWindow::moveEvent(e);
    External();
  }
  void resizeEvent(QResizeEvent* e) override {
    QRasterWindow::resizeEvent(e);
    External();
  }

private:
  // Adds the window's screen origin to a position in the surface. Rounding goes down rather than
  // towards zero, so that points just outside the left or top edge stay outside: with the origin
  // at 100, a local x of -0.5 gives 99, not 100. If the window is gone, the origin counts as (0,
  // 0).
  POINT ToScreen(QPointF local) {
    wnd::Window* w = Get(FWindow);
    POINT o = w ? WindowOrigin(w) : POINT{};
    return POINT{o.x + static_cast<LONG>(std::floor(local.x())), o.y + static_cast<LONG>(std::floor(local.y()))};
  }

  // A drag from another program: our own hit testing finds the target, through the
  // handler of the drag-and-drop layer.
  void DesktopDrag(QDropEvent* e) {
    desktop::IncomingDrag d;
    d.Stage = e->type() == QEvent::DragEnter ? desktop::DragStage::Enter
        : e->type() == QEvent::Drop          ? desktop::DragStage::Drop
                                             : desktop::DragStage::Over;
    POINT pt = ToScreen(e->position());
    d.X = pt.x;
    d.Y = pt.y;
    d.Keys = KeyFlags(e->buttons(), e->modifiers());
    Qt::DropActions a = e->possibleActions();
    // The allowed actions travel as bits: 1 for copy, 2 for move, 4 for link. The answer from
    // DeliverDrag is read with the same bits.
    d.Actions = (a & Qt::CopyAction ? 1u : 0u) | (a & Qt::MoveAction ? 2u : 0u) | (a & Qt::LinkAction ? 4u : 0u);
    const QMimeData* m = e->mimeData();
    if (m)
      for (const QString& f : m->formats()) d.Types.push_back(f.toStdString());
    // Data is fetched only when the target asks for a type. The lambda holds the event's own mime
    // data pointer, so Read must not be called after this event has been handled.
    d.Read = [m](const std::string& t) -> std::optional<std::string> {
      QString type = QString::fromStdString(t);
      if (!m || !m->hasFormat(type)) return std::nullopt;
      QByteArray b = m->data(type);
      return std::string(b.constData(), static_cast<size_t>(b.size()));
    };
    unsigned chosen = desktop::DeliverDrag(d);
    // Qt takes a single action, so if several bits come back, move wins over copy and copy over
    // link: an answer of 3 becomes a move.
    Qt::DropAction action = chosen & 2 ? Qt::MoveAction
        : chosen & 1                   ? Qt::CopyAction
        : chosen & 4                   ? Qt::LinkAction
                                       : Qt::IgnoreAction;
    if (action == Qt::IgnoreAction) {
      e->ignore();
      return;
    }
    e->setDropAction(action);
    e->accept();
  }

  // Builds the record for moves, presses and releases, with the position limited by the cursor
  // clip.
  void Mouse(QMouseEvent* e, RawInput::Kind kind) {
    auto r = std::make_unique<RawInput>();
    r->kind = kind;
    r->screen = ClipCursorPoint(ToScreen(e->position()));
    r->button = ButtonNumber(e->button());
    r->keys = KeyFlags(e->buttons(), e->modifiers());
    // A move has no button of its own and passes. The test stands before the position update, so
    // an event dropped here leaves the tracked cursor untouched.
    if (kind != RawInput::MouseMove && r->button == 0) return;
    // The tracked position is updated before posting, so that it is already current when the
    // record is handled.
    SetCursorPosNow(r->screen);
    PostRaw(FWindow, std::move(r));
  }

  // Turns a Qt key event into a record with both the virtual key and the text that Qt worked out
  // for it.
  void Key(QKeyEvent* e, bool down) {
    auto r = std::make_unique<RawInput>();
    r->kind = down ? RawInput::KeyDown : RawInput::KeyUp;
    UINT vk = VirtualKey(e->key(), e->modifiers());
    std::u16string text = e->text().toStdU16String();
    if (!vk && text.empty()) return;
    // Text without a virtual key still has to arrive: a key giving "é" has no case in VirtualKey
    // and goes out as VK_PACKET with its text.
    if (!vk) vk = VK_PACKET;
    r->vk = vk;
    r->scan = MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
    r->extended = Extended(vk);
    r->autoRepeat = e->isAutoRepeat();
    // Text goes with the press alone, so a release cannot enter the character a second time.
    r->text = down ? text : std::u16string();
    r->alt = e->modifiers() & Qt::AltModifier;
    r->ctrl = e->modifiers() & Qt::ControlModifier;
    r->shift = e->modifiers() & Qt::ShiftModifier;
    r->screen = CursorPosNow();
    PostRaw(FWindow, std::move(r));
  }

  // The window system moved or sized the window (a window manager, the user).
  void External() {
    wnd::Window* w = Get(FWindow);
    // A minimised or hidden window keeps its stored rectangle, since the geometry Qt reports then
    // is not one the window should take over.
    if (syncing || !w || (w->style & WS_MINIMIZE) || !isVisible()) return;
    QRect g = geometry();
    RECT r = w->rect;
    // If the rectangle already agrees, there is nothing to do. This also ends the round trip when
    // a late event confirms a move that SyncSurface asked for.
    if (g.x() == r.left && g.y() == r.top && g.width() == r.right - r.left && g.height() == r.bottom - r.top) return;
    // Takes over position and size only; stacking order and activation stay as they are.
    SetPos(w, nullptr, g.x(), g.y(), g.width(), g.height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }

  HWND FWindow;
};

// Deletes through the full type, which is defined in this file; code that only knows the name
// Surface can call this instead.
void DestroySurface(Surface* s) { delete s; }

// Gives the surface as a plain QObject, or null if the window has none. The window keeps
// ownership.
QObject* SurfaceObject(Window* top) { return top && top->surface ? top->surface.get() : nullptr; }

// Also false while no application object exists, so callers that test it do nothing before Qt has
// started.
bool OnQtThread() {
  QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// Handles the events that are pending and returns without waiting for more.
void ProcessQtEvents() {
  if (OnQtThread()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The thread may be asleep on the condition variable or inside the Qt event loop, so both are
// woken. The queue's generation has to change before this call: a waiter on the condition variable
// that finds it unchanged goes back to sleep.
void Wake(ThreadQueue& q) {
  q.cv.notify_all();
  if (q.qtThread) {
    if (QCoreApplication* app = QCoreApplication::instance())
      if (auto* d = QAbstractEventDispatcher::instance(app->thread())) d->wakeUp();
  }
}

// Sleeps until input may have come or the timeout has passed. The generation is the value the
// caller saw when it last looked at the queue; if it has moved since, the call returns at once and
// no input is slept through. No result tells why the wait ended, and the Qt branch can return
// early, so the caller must look at the queue again.
void WaitForInput(DWORD timeout, std::uint64_t generation) {
  ThreadQueue& q = MyQueue();
  if (OnQtThread()) {
    {
      core::MutexLock lock(q.m);
      // Set before the lock is released, so that from then on Wake also reaches the Qt dispatcher.
      q.qtThread = true;
      if (q.generation != generation) return;
    }
    // One timer per thread is created on first use and kept. Nothing is connected to it: its
    // expiry is itself an event, and that is enough to end the wait below.
    thread_local QTimer* timer = [] {
      auto* t = new QTimer;
      t->setSingleShot(true);
      return t;
    }();
    // QTimer takes a signed int, so longer waits are cut to the largest one: 0x90000000 becomes
    // 0x7FFFFFFF. An infinite wait starts no timer.
    if (timeout != INFINITE) timer->start(static_cast<int>(std::min<DWORD>(timeout, 0x7FFFFFFF)));
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // A timer left running would cut a later wait short.
    timer->stop();
    return;
  }
  core::MutexUniqueLock lock(q.m);
  // A fixed end point keeps the total wait within the timeout, however often the condition
  // variable wakes without new input. It is not used for an infinite wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  while (q.generation == generation) {
    if (timeout == INFINITE) q.cv.wait(lock);
    else if (q.cv.wait_until(lock, deadline) == std::cv_status::timeout) break;
  }
}

namespace {

// The program's own icon: its "MAINICON" resource, when it has one.
HICON ProgramIcon() {
  // Loaded once, on the first call; a failed load is remembered as well. The icon is shared, so
  // nobody may destroy it.
  static const HICON icon =
      static_cast<HICON>(LoadImageA(HInstance(), "MAINICON", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  return icon;
}

// The icon a top-level window shows on the desktop: its own (WM_SETICON), else its owner's,
// else the program's, so that every window of the program carries one.
HICON DesktopIconOf(Window* top) {
  for (Window* w = top; w; w = Get(w->owner)) {
    if (w->iconBig) return w->iconBig;
    if (w->iconSmall) return w->iconSmall;
    // Ends the walk at a window without an owner, or one that names itself as owner, which would
    // loop forever.
    if (!w->owner || w->owner == w->handle) break;
  }
  return ProgramIcon();
}

// The surface the desktop keeps this window above (WM_TRANSIENT_FOR): its owner's, when
// the owner has one. A window owned by one without a surface (the application's hidden
// window owns every form and message box) and shown while the thread's active window is
// disabled is modal to that window (a modal form and a message box disable the others before
// they show): the desktop must not let a click on it hide the dialog behind it.
QWindow* DesktopOwnerSurface(Window* top) {
  if (Window* o = Get(top->owner); o && o->surface) return o->surface.get();
  Window* active = TopOf(Get(MyQueue().active));
  // Visible yet disabled is the mark of a window blocked by a modal one.
  if (active && active != top && active->surface && (active->style & WS_VISIBLE) && (active->style & WS_DISABLED))
    return active->surface.get();
  return nullptr;
}

}  // namespace

// Brings the Qt window in line with the window's current state, creating it if needed. It does
// nothing for child windows or for windows of another thread. Most settings are compared first, so
// repeated calls leave an unchanged Qt window largely alone.
void SyncSurface(Window* top) {
  if (!top || !top->TopLevel() || top->thread != GetCurrentThreadId()) return;
  bool shown = (top->style & WS_VISIBLE) != 0;
  if (!top->surface) {
    // A window that has never been shown needs no surface.
    if (!shown) return;
    // Must come before the thread test, which fails as long as there is no application object.
    gdi::EnsureGuiApplication();
    if (!OnQtThread()) return;
    auto* s = new Surface(top->handle);
    // Frameless, because the surface covers the window's whole rectangle and shows its finished
    // picture; a desktop frame would come on top of that.
    Qt::WindowFlags f = Qt::Window | Qt::FramelessWindowHint;
    if (top->exStyle & WS_EX_TOOLWINDOW) f |= Qt::Tool;
    if (top->exStyle & WS_EX_TOPMOST) f |= Qt::WindowStaysOnTopHint;
    if (top->exStyle & WS_EX_NOACTIVATE) f |= Qt::WindowDoesNotAcceptFocus;
    s->setFlags(f);
    if (top->exStyle & WS_EX_LAYERED) {
      QSurfaceFormat fmt = s->format();
      // Per-pixel transparency needs an alpha channel, and the format has to be set before the
      // native window is created.
      fmt.setAlphaBufferSize(8);
      s->setFormat(fmt);
    }
    top->surface.reset(s);
  }
  Surface* s = top->surface.get();
  s->syncing = true;
  bool wantTop = (top->exStyle & WS_EX_TOPMOST) != 0;
  if (wantTop != static_cast<bool>(s->flags() & Qt::WindowStaysOnTopHint))
    s->setFlag(Qt::WindowStaysOnTopHint, wantTop);
  // Settled before the window is mapped: the desktop reads WM_TRANSIENT_FOR then. Qt writes
  // that property only for dialog-type windows, so a captioned window kept above another is
  // one; pop-ups (menus, lists) keep their plain type.
  if (shown && !s->isVisible()) {
    QWindow* parent = DesktopOwnerSurface(top);
    // WS_CAPTION consists of two bits, so the comparison asks for both; a window with just a
    // border is not taken for a captioned one.
    const bool dialog = parent && (top->style & WS_CAPTION) == WS_CAPTION && !(top->exStyle & WS_EX_TOOLWINDOW);
    if (dialog != (s->type() == Qt::Dialog))
      s->setFlags((s->flags() & ~Qt::WindowType_Mask) | (dialog ? Qt::Dialog : Qt::Window));
    if (s->transientParent() != parent) s->setTransientParent(parent);
  }
  if (HICON icon = DesktopIconOf(top); icon != s->shownIcon) {
    // The handle is remembered so that the pixels are converted again only when the icon changes.
    s->shownIcon = icon;
    const QImage picture = gdi::IconPixels(icon);
    s->setIcon(picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture)));
  }
  // The desktop's name for the window (task lists, window searches) is its caption.
  if (const QString title = QString::fromStdU16String(top->text); s->title() != title) s->setTitle(title);
  if (top->style & WS_MINIMIZE) {
    if (shown) s->showMinimized();
  } else {
    // An empty rectangle still gives a 1 by 1 window: left 10 and right 10 make a width of 1. The
    // geometry is left alone while the window is minimised, so the restored position is not
    // disturbed.
    QRect g(top->rect.left, top->rect.top, std::max<int>(top->rect.right - top->rect.left, 1),
            std::max<int>(top->rect.bottom - top->rect.top, 1));
    if (s->geometry() != g) s->setGeometry(g);
    // Shows the window when it is hidden or still minimised on the desktop; one already in its
    // normal state is not shown again.
    if (shown && (!s->isVisible() || s->windowState() == Qt::WindowMinimized)) s->showNormal();
  }
  if (!shown && s->isVisible()) s->hide();
  if (top->hasRegion) s->setMask(top->region);
  else if (!s->mask().isEmpty()) s->setMask(QRegion());
  s->syncing = false;
  s->update();
}

// Asks for a repaint after the window's picture has changed. Qt merges several requests into one
// paint event.
void SurfaceChanged(Window* top) {
  if (top && top->surface && OnQtThread()) top->surface->update();
}

void ActivateSurface(Window* top) {
  if (!top || !top->surface || !OnQtThread()) return;
  // Skips the request when the surface already has the focus or is not on screen.
  if (top->surface->isVisible() && QGuiApplication::focusWindow() != top->surface.get())
    top->surface->requestActivate();
}

void SurfaceCapture(Window* top, bool on) {
  // The offscreen platform has no pointer to hold; our own capture is all there is.
  if (top && top->surface && OnQtThread() && top->surface->isVisible() && !IsOffscreenPlatform())
    top->surface->setMouseGrabEnabled(on);
}

void SurfaceCursor(HCURSOR cursor) {
  if (!OnQtThread()) return;
  ThreadQueue& q = MyQueue();
  // While the mouse is captured, the capturing window decides where the cursor goes; otherwise it
  // is the window the mouse was last over. The cursor is set on the surface of its top-level
  // window, as child windows have none.
  Window* w = Get(q.capture ? q.capture : q.lastMouseWindow);
  Window* top = TopOf(w);
  if (!top || !top->surface) return;
  if (CursorHidden()) {
    top->surface->setCursor(QCursor(Qt::BlankCursor));
    return;
  }
  ICONINFO info;
  // GetIconInfo creates new bitmaps for the mask and the colours, which have to be deleted below
  // on each call.
  if (cursor && !StockCursorId(cursor) && GetIconInfo(cursor, &info)) {
    // A cursor of our own: its picture, with the mask's white pixels clear.
    gdi::Bitmap* mask = gdi::GetBitmap(info.hbmMask);
    gdi::Bitmap* color = gdi::GetBitmap(info.hbmColor);
    // Without a colour bitmap, the mask holds two pictures one above the other, so the cursor is
    // half as high: a 32 by 64 mask gives a 32 by 32 cursor, and the colour of row 3 is read from
    // row 35.
    int w = mask ? mask->width : 0, h = mask ? (color ? mask->height : mask->height / 2) : 0;
    QImage img(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        bool clear = (mask->Get(x, y) & 0xFFFFFF) != 0;
        std::uint32_t px = color ? color->Get(x, y) : mask->Get(x, y + h);
        // The source pixel may carry no alpha, so it is made fully opaque; otherwise the cursor
        // could come out invisible.
        if (!clear) img.setPixel(x, y, px | 0xFF000000u);
        else if (!color && (px & 0xFFFFFF)) img.setPixel(x, y, 0xFF000000u);  // inverted: shown black
      }
    DeleteObject(info.hbmMask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    top->surface->setCursor(
        QCursor(QPixmap::fromImage(img), static_cast<int>(info.xHotspot), static_cast<int>(info.yHotspot)));
    return;
  }
  top->surface->setCursor(QCursor(Shape(cursor)));
}

}  // namespace wnd
