// The notification area of a desktop whose tray is an X11 system tray (the XEmbed kind):
// the tray owns the selection _NET_SYSTEM_TRAY_S<screen>; an icon is a small window of
// ours that the tray takes in when asked (SYSTEM_TRAY_REQUEST_DOCK). The window lives on
// a connection of its own, read when its socket has something (a QSocketNotifier), so none
// of its events pass through the toolkit's. A tray that starts announces itself with a
// MANAGER message on the root window; one that ends destroys the icon or hands it back to
// the root, and the icon reports itself lost.
#include <QGuiApplication>
#include <QImage>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/gui/internal/GdiInternal.h"
#include "platform/gui/internal/TrayInternal.h"
#include "platform/gui/internal/WindowInternal.h"

namespace {

xcb_atom_t XAtom(xcb_connection_t* C, const char* Name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(C, xcb_intern_atom(C, 0, static_cast<uint16_t>(std::strlen(Name)), Name), nullptr);
  const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(r);
  return a;
}

class XEmbedIcon;

// The tray icons' connection to the display, opened at the first dock and kept.
struct TrayConnection {
  xcb_connection_t* C = nullptr;
  xcb_screen_t* Screen = nullptr;
  int ScreenNumber = 0;
  xcb_atom_t Selection = XCB_ATOM_NONE;  // _NET_SYSTEM_TRAY_S<screen>
  xcb_atom_t Manager = XCB_ATOM_NONE;
  std::unique_ptr<QSocketNotifier> Reader;
  std::set<XEmbedIcon*> Icons;
  std::function<void()> TrayStarted;
  void Drain();
  xcb_window_t TrayOwner() const {
    xcb_get_selection_owner_reply_t* r =
        xcb_get_selection_owner_reply(C, xcb_get_selection_owner(C, Selection), nullptr);
    const xcb_window_t owner = r ? r->owner : static_cast<xcb_window_t>(XCB_NONE);
    std::free(r);
    return owner;
  }
};

TrayConnection* Connection() {
  static TrayConnection* conn = [] {
    auto* t = new TrayConnection;
    // Only where the toolkit's windows are X11 ones: elsewhere a DISPLAY may name a server
    // the program does not show on.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return t;
    t->C = xcb_connect(nullptr, &t->ScreenNumber);
    if (xcb_connection_has_error(t->C)) {
      xcb_disconnect(t->C);
      t->C = nullptr;
      return t;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(t->C));
    for (int i = 0; i < t->ScreenNumber && it.rem; ++i) xcb_screen_next(&it);
    t->Screen = it.rem ? it.data : nullptr;
    t->Selection = XAtom(t->C, ("_NET_SYSTEM_TRAY_S" + std::to_string(t->ScreenNumber)).c_str());
    t->Manager = XAtom(t->C, "MANAGER");
    // A tray that starts tells the root's structure listeners.
    if (t->Screen) {
      const uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
      xcb_change_window_attributes(t->C, t->Screen->root, XCB_CW_EVENT_MASK, mask);
      xcb_flush(t->C);
    }
    t->Reader = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(t->C), QSocketNotifier::Read);
    QObject::connect(t->Reader.get(), &QSocketNotifier::activated, [t] { t->Drain(); });
    return t;
  }();
  return conn->C && conn->Screen && conn->Selection != XCB_ATOM_NONE ? conn : nullptr;
}

class XEmbedIcon final : public wnd::TrayItem {
public:
  XEmbedIcon(TrayConnection* T, const TTrayIconRecord& Record) : FT(T), FC(T->C), FScreen(T->Screen), FRecord(Record) {
    FImage = gdi::IconPixels(Record.Icon);
    FT->Icons.insert(this);
  }
  ~XEmbedIcon() override {
    FT->Icons.erase(this);
    if (FGc) xcb_free_gc(FC, FGc);
    if (FWindow) {
      xcb_destroy_window(FC, FWindow);
      xcb_flush(FC);
    }
  }

  // Makes the window and asks the tray to take it; false when no tray owns the selection.
  bool Dock() {
    const xcb_window_t owner = FT->TrayOwner();
    if (owner == XCB_NONE) return false;

    FWindow = xcb_generate_id(FC);
    // The size panels give their icons; the picture is scaled to what the tray makes it.
    const int side = 22;
    FWidth = FHeight = side;
    const uint32_t values[] = {kBackground,
                               XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                   XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(FC, XCB_COPY_FROM_PARENT, FWindow, FScreen->root, 0, 0, static_cast<uint16_t>(side),
                      static_cast<uint16_t>(side), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, FScreen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    // A name and a class the desktop (and a check) can find the icon by.
    const std::string title = Title();
    xcb_change_property(FC, XCB_PROP_MODE_REPLACE, FWindow, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.data());
    static const char kClass[] = "tagvane-tray\0Tagvane-tray";
    xcb_change_property(FC, XCB_PROP_MODE_REPLACE, FWindow, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kClass,
                        kClass);
    // The size the tray reads to make room (minimum and base size of the normal hints).
    uint32_t hints[18] = {};
    hints[0] = (1u << 4) | (1u << 8);
    hints[5] = hints[15] = static_cast<uint32_t>(side);
    hints[6] = hints[16] = static_cast<uint32_t>(side);
    xcb_change_property(FC, XCB_PROP_MODE_REPLACE, FWindow, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18,
                        hints);
    // Protocol version 0, mapped once embedded.
    const xcb_atom_t info = XAtom(FC, "_XEMBED_INFO");
    const uint32_t infoValue[] = {0, 1};
    xcb_change_property(FC, XCB_PROP_MODE_REPLACE, FWindow, info, info, 32, 2, infoValue);

    xcb_client_message_event_t ev{};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = owner;
    ev.type = XAtom(FC, "_NET_SYSTEM_TRAY_OPCODE");
    ev.data.data32[0] = XCB_CURRENT_TIME;
    ev.data.data32[1] = 0;  // SYSTEM_TRAY_REQUEST_DOCK
    ev.data.data32[2] = FWindow;
    xcb_send_event(FC, 0, owner, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ev));
    xcb_flush(FC);
    FT->Drain();
    return true;
  }

  void Modify(const TTrayIconRecord& Record) override {
    if (Record.Flags & TrayMessageValid) FRecord.CallbackMessage = Record.CallbackMessage;
    FRecord.Flags |= Record.Flags;
    if (Record.Flags & TrayTipValid) FRecord.Tip = Record.Tip;
    if (Record.Flags & TrayIconValid) {
      FRecord.Icon = Record.Icon;
      FImage = gdi::IconPixels(Record.Icon);
      Paint();
    }
  }

  // True when the event was the icon's.
  bool Handle(xcb_generic_event_t* e) {
    if (!FWindow) return false;
    switch (e->response_type & 0x7f) {
      case XCB_EXPOSE:
        if (reinterpret_cast<xcb_expose_event_t*>(e)->window != FWindow) return false;
        Paint();
        return true;
      case XCB_CONFIGURE_NOTIFY: {
        auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(e);
        if (c->window != FWindow) return false;
        FWidth = c->width;
        FHeight = c->height;
        Paint();
        return true;
      }
      case XCB_REPARENT_NOTIFY: {
        // The tray went away and gave the window back to the root: no stray square on the
        // screen, and the icon is no longer shown.
        auto* p = reinterpret_cast<xcb_reparent_notify_event_t*>(e);
        if (p->window != FWindow) return false;
        if (p->parent == FScreen->root) {
          if (FEmbedded) {
            xcb_unmap_window(FC, FWindow);
            xcb_flush(FC);
            FLost = true;
          }
        } else {
          FEmbedded = true;
        }
        return true;
      }
      case XCB_DESTROY_NOTIFY:
        // Destroyed with the tray that held it.
        if (reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window != FWindow) return false;
        FWindow = 0;
        if (FGc) xcb_free_gc(FC, FGc);
        FGc = 0;
        FLost = true;
        return true;
      case XCB_BUTTON_PRESS:
      case XCB_BUTTON_RELEASE: {
        auto* b = reinterpret_cast<xcb_button_press_event_t*>(e);
        if (b->event != FWindow) return false;
        Button(b->detail, (e->response_type & 0x7f) == XCB_BUTTON_PRESS, POINT{b->root_x, b->root_y});
        return true;
      }
      default: return false;
    }
  }

  bool Lost() const { return FLost; }

private:
  static constexpr uint32_t kBackground = 0xD4D0C8;  // the panel grey the icon's edges blend into

  std::string Title() const {
    const std::string tip = FRecord.Tip.substr(0, FRecord.Tip.find('|'));
    return tip.empty() ? std::string("Norlith Tagvane") : tip;
  }

  // Buttons 1-3 as the icon's callback messages; the wheel is ignored.
  void Button(int Which, bool Down, POINT At) {
    if (!(FRecord.Flags & TrayMessageValid) || !FRecord.CallbackMessage || Which < 1 || Which > 3) return;
    UINT message = 0;
    if (Which == 1) {
      if (Down) {
        const std::uint64_t now = wnd::NowMs();
        const bool second = FLastDown && now - FLastDown <= GetDoubleClickTime();
        FLastDown = second ? 0 : now;
        message = second ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN;
      } else {
        message = WM_LBUTTONUP;
      }
    } else if (Which == 2) {
      message = Down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    } else {
      message = Down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    }
    // The cursor where the click was: the icon's owner reads it.
    wnd::SetCursorPosNow(At);
    PostMessageA(FRecord.Window, FRecord.CallbackMessage, FRecord.Id, static_cast<LPARAM>(message));
  }

  // The icon scaled to the window, over the background, as 32-bit pixels of a 24-bit visual.
  void Paint() {
    if (!FWindow || FWidth <= 0 || FHeight <= 0) return;
    const int w = std::min(FWidth, 256), h = std::min(FHeight, 256);
    QImage canvas(w, h, QImage::Format_RGB32);
    canvas.fill(QColor::fromRgb(kBackground));
    if (!FImage.isNull()) {
      const QImage icon = FImage.scaled(w, h, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
      const int x0 = (w - icon.width()) / 2, y0 = (h - icon.height()) / 2;
      for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) {
          const QRgb s = icon.pixel(x, y);
          const QRgb d = canvas.pixel(x0 + x, y0 + y);
          const int a = qAlpha(s);
          canvas.setPixel(x0 + x, y0 + y,
                          qRgb(qRed(s) + qRed(d) * (255 - a) / 255, qGreen(s) + qGreen(d) * (255 - a) / 255,
                               qBlue(s) + qBlue(d) * (255 - a) / 255));
        }
    }
    if (FScreen->root_depth != 24 && FScreen->root_depth != 32) return;
    if (!FGc) {
      FGc = xcb_generate_id(FC);
      xcb_create_gc(FC, FGc, FWindow, 0, nullptr);
    }
    xcb_put_image(FC, XCB_IMAGE_FORMAT_Z_PIXMAP, FWindow, FGc, static_cast<uint16_t>(w), static_cast<uint16_t>(h), 0, 0,
                  0, FScreen->root_depth, static_cast<uint32_t>(canvas.sizeInBytes()), canvas.constBits());
    xcb_flush(FC);
  }

  TrayConnection* FT;
  xcb_connection_t* FC;
  xcb_screen_t* FScreen;
  TTrayIconRecord FRecord;
  QImage FImage;
  xcb_window_t FWindow = 0;
  xcb_gcontext_t FGc = 0;
  int FWidth = 0, FHeight = 0;
  std::uint64_t FLastDown = 0;
  bool FEmbedded = false;  // taken in by a tray at least once
  bool FLost = false;
};

void TrayConnection::Drain() {
  bool started = false;
  while (xcb_generic_event_t* e = xcb_poll_for_event(C)) {
    if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
      auto* m = reinterpret_cast<xcb_client_message_event_t*>(e);
      if (m->window == Screen->root && m->type == Manager && m->format == 32 && m->data.data32[1] == Selection)
        started = true;
    }
    for (XEmbedIcon* icon : std::set<XEmbedIcon*>(Icons))
      if (icon->Handle(e)) break;
    std::free(e);
  }
  // Told after the events are read, outside the icons' own calls: the owner may drop them.
  for (XEmbedIcon* icon : std::set<XEmbedIcon*>(Icons))
    if (Icons.count(icon) && icon->Lost() && icon->OnLost) icon->OnLost(icon);
  if (started && TrayStarted) TrayStarted();
}

}  // namespace

namespace wnd {

TrayItem::~TrayItem() = default;

std::unique_ptr<TrayItem> DockInSystemTray(const TTrayIconRecord& Record) {
  TrayConnection* t = Connection();
  if (!t) return nullptr;
  auto icon = std::make_unique<XEmbedIcon>(t, Record);
  if (!icon->Dock()) return nullptr;
  return icon;
}

bool SystemTrayRunning() {
  TrayConnection* t = Connection();
  return t && t->TrayOwner() != XCB_NONE;
}

void WatchSystemTrayStarts(std::function<void()> Started) {
  if (TrayConnection* t = Connection()) t->TrayStarted = std::move(Started);
}

}  // namespace wnd
