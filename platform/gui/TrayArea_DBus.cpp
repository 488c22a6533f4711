// The notification area of a freedesktop session: each icon is a StatusNotifierItem on
// the session bus, with a connection and a bus name of its own, registered with the
// session's org.kde.StatusNotifierWatcher (and again whenever a watcher starts anew). The
// windows hear of a watcher that ends or starts, and of an X11 tray that starts or ends.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QDBusVirtualObject>
#include <QGuiApplication>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/internal/GdiInternal.h"
#include "platform/gui/internal/TrayInternal.h"
#include "platform/gui/internal/WindowInternal.h"

namespace {

const QString kWatcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// One picture of an icon: width, height and ARGB32 pixels in network byte order.
struct SniPixmap {
  int Width = 0;
  int Height = 0;
  QByteArray Argb;
};
using SniPixmaps = QList<SniPixmap>;

// A tooltip: icon name, its pictures, title and text.
struct SniToolTip {
  QString IconName;
  SniPixmaps Pixmaps;
  QString Title;
  QString Text;
};

QDBusArgument& operator<<(QDBusArgument& a, const SniPixmap& p) {
  a.beginStructure();
  a << p.Width << p.Height << p.Argb;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, SniPixmap& p) {
  a.beginStructure();
  a >> p.Width >> p.Height >> p.Argb;
  a.endStructure();
  return a;
}
QDBusArgument& operator<<(QDBusArgument& a, const SniToolTip& t) {
  a.beginStructure();
  a << t.IconName << t.Pixmaps << t.Title << t.Text;
  a.endStructure();
  return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, SniToolTip& t) {
  a.beginStructure();
  a >> t.IconName >> t.Pixmaps >> t.Title >> t.Text;
  a.endStructure();
  return a;
}

}  // namespace

Q_DECLARE_METATYPE(SniPixmap)
Q_DECLARE_METATYPE(SniToolTip)

namespace {

void RegisterSniTypes() {
  static const bool done = [] {
    qDBusRegisterMetaType<SniPixmap>();
    qDBusRegisterMetaType<SniPixmaps>();
    qDBusRegisterMetaType<SniToolTip>();
    return true;
  }();
  (void)done;
}

// The icon's pixels as the desktop wants them; an icon without an alpha channel takes its
// transparency from the mask. Empty for no icon.
SniPixmaps PixmapsOf(HICON Icon) {
  const QImage image = gdi::IconPixels(Icon);
  SniPixmaps out;
  if (image.isNull()) return out;
  SniPixmap p;
  p.Width = image.width();
  p.Height = image.height();
  p.Argb.reserve(p.Width * p.Height * 4);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      p.Argb.append(static_cast<char>(qAlpha(c)));
      p.Argb.append(static_cast<char>(qRed(c)));
      p.Argb.append(static_cast<char>(qGreen(c)));
      p.Argb.append(static_cast<char>(qBlue(c)));
    }
  out.push_back(p);
  return out;
}

QString ApplicationTitle() { return QString::fromStdString(Application ? Application->Title : std::string()); }

// One icon on the bus. Lives on the window system's thread, where its calls arrive.
class SniItem final : public QDBusVirtualObject, public wnd::TrayItem {
public:
  SniItem(const TTrayIconRecord& Record, QString ConnectionName, QString Service)
      : FRecord(Record), FConnectionName(std::move(ConnectionName)), FService(std::move(Service)),
        FBus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, FConnectionName)) {
    FPixmaps = PixmapsOf(FRecord.Icon);
    FTitle = ApplicationTitle();
  }
  ~SniItem() override {
    FWatcher.reset();
    if (FBus.isConnected()) {
      FBus.unregisterObject(kItemPath);
      FBus.unregisterService(FService);
    }
    QDBusConnection::disconnectFromBus(FConnectionName);
  }

  // Takes its name and path and registers with the watcher; false when any step fails.
  bool Start() {
    if (!FBus.isConnected() || !FBus.interface() || !FBus.interface()->isServiceRegistered(kWatcherName)) return false;
    if (!FBus.registerService(FService) || !FBus.registerVirtualObject(kItemPath, this)) return false;
    if (!RegisterWithWatcher()) return false;
    // A watcher that starts anew (the desktop's panel restarted) learns of the item again.
    FWatcher = std::make_unique<QDBusServiceWatcher>(kWatcherName, FBus, QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(FWatcher.get(), &QDBusServiceWatcher::serviceRegistered, this, [this] { RegisterWithWatcher(); });
    return true;
  }

  // A modify carries the parts its flags name; the desktop hears of what changed.
  void Modify(const TTrayIconRecord& Record) override {
    if (Record.Flags & TrayMessageValid) FRecord.CallbackMessage = Record.CallbackMessage;
    FRecord.Flags |= Record.Flags;
    if (Record.Flags & TrayIconValid) {
      FRecord.Icon = Record.Icon;
      SniPixmaps now = PixmapsOf(Record.Icon);
      const bool same = now.size() == FPixmaps.size() &&
          std::equal(now.begin(), now.end(), FPixmaps.begin(), [](const SniPixmap& a, const SniPixmap& b) {
                          return a.Width == b.Width && a.Height == b.Height && a.Argb == b.Argb;
                        });
      if (!same) {
        FPixmaps = std::move(now);
        Signal("NewIcon");
      }
    }
    if ((Record.Flags & TrayTipValid) && Record.Tip != FRecord.Tip) {
      FRecord.Tip = Record.Tip;
      Signal("NewToolTip");
    }
    if (const QString title = ApplicationTitle(); title != FTitle) {
      FTitle = title;
      Signal("NewTitle");
    }
  }

  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.kde.StatusNotifierItem\">"
        "<property name=\"Category\" type=\"s\" access=\"read\"/>"
        "<property name=\"Id\" type=\"s\" access=\"read\"/>"
        "<property name=\"Title\" type=\"s\" access=\"read\"/>"
        "<property name=\"Status\" type=\"s\" access=\"read\"/>"
        "<property name=\"WindowId\" type=\"i\" access=\"read\"/>"
        "<property name=\"IconName\" type=\"s\" access=\"read\"/>"
        "<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
        "<property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>"
        "<property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
        "<property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>"
        "<property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
        "<property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>"
        "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>"
        "<property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>"
        "<property name=\"Menu\" type=\"o\" access=\"read\"/>"
        "<property name=\"IconThemePath\" type=\"s\" access=\"read\"/>"
        "<method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
        "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
        "<method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
        "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
        "<method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
        "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
        "<method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
        "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>"
        "<signal name=\"NewTitle\"/><signal name=\"NewIcon\"/><signal name=\"NewAttentionIcon\"/>"
        "<signal name=\"NewOverlayIcon\"/><signal name=\"NewToolTip\"/>"
        "<signal name=\"NewStatus\"><arg name=\"status\" type=\"s\"/></signal>"
        "</interface>");
  }

  bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Bus) override {
    const QString member = Message.member();
    const QList<QVariant> args = Message.arguments();
    if (Message.interface() == kPropertiesInterface) {
      if (member == QLatin1String("Get") && args.size() == 2) {
        const QVariantMap all = Properties();
        auto it = all.find(args[1].toString());
        if (args[0].toString() != kItemInterface || it == all.end())
          Bus.send(Message.createErrorReply(QDBusError::UnknownProperty, args[1].toString()));
        else Bus.send(Message.createReply(QVariant::fromValue(QDBusVariant(*it))));
        return true;
      }
      if (member == QLatin1String("GetAll") && args.size() == 1) {
        Bus.send(Message.createReply(args[0].toString() == kItemInterface ? Properties() : QVariantMap()));
        return true;
      }
      Bus.send(Message.createErrorReply(QDBusError::PropertyReadOnly, member));
      return true;
    }
    if (!Message.interface().isEmpty() && Message.interface() != kItemInterface) return false;
    const bool point = args.size() == 2 && args[0].canConvert<int>() && args[1].canConvert<int>();
    if (member == QLatin1String("Scroll") || member == QLatin1String("ProvideXdgActivationToken")) {
      Bus.send(Message.createReply());
      return true;
    }
    if (!point ||
        (member != QLatin1String("Activate") && member != QLatin1String("SecondaryActivate") &&
         member != QLatin1String("ContextMenu")))
      return false;
    // Answered first: the program's reaction (a popup menu, say) may run a loop of its own.
    Bus.send(Message.createReply());
    const POINT at{args[0].toInt(), args[1].toInt()};
    if (member == QLatin1String("Activate")) {
      const std::uint64_t now = wnd::NowMs();
      const bool second = FLastActivate && now - FLastActivate <= GetDoubleClickTime();
      FLastActivate = second ? 0 : now;
      Click(at, second ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, WM_LBUTTONUP);
    } else if (member == QLatin1String("SecondaryActivate")) {
      Click(at, WM_MBUTTONDOWN, WM_MBUTTONUP);
    } else {
      Click(at, WM_RBUTTONDOWN, WM_RBUTTONUP);
    }
    return true;
  }

private:
  bool RegisterWithWatcher() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem");
    call << FService;
    // The watcher answers before it asks anything of the item, so no loop need run here.
    return FBus.call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
  }

  void Signal(const char* Name) { FBus.send(QDBusMessage::createSignal(kItemPath, kItemInterface, Name)); }

  // The cursor goes where the desktop says the click was: the icon's owner reads it.
  void Click(POINT At, UINT Down, UINT Up) {
    if (!(FRecord.Flags & TrayMessageValid) || !FRecord.CallbackMessage) return;
    wnd::SetCursorPosNow(At);
    PostMessageA(FRecord.Window, FRecord.CallbackMessage, FRecord.Id, static_cast<LPARAM>(Down));
    PostMessageA(FRecord.Window, FRecord.CallbackMessage, FRecord.Id, static_cast<LPARAM>(Up));
  }

  QVariantMap Properties() const {
    SniToolTip tip;
    tip.Title = QString::fromStdString(FRecord.Tip);
    return QVariantMap{
        {"Category", QStringLiteral("ApplicationStatus")},
        {"Id", QStringLiteral("tagvane-%1").arg(FRecord.Id)},
        {"Title", ApplicationTitle()},
        {"Status", QStringLiteral("Active")},
        {"WindowId", 0},
        {"IconName", QString()},
        {"IconPixmap", QVariant::fromValue(FPixmaps)},
        {"OverlayIconName", QString()},
        {"OverlayIconPixmap", QVariant::fromValue(SniPixmaps())},
        {"AttentionIconName", QString()},
        {"AttentionIconPixmap", QVariant::fromValue(SniPixmaps())},
        {"AttentionMovieName", QString()},
        {"ToolTip", QVariant::fromValue(tip)},
        {"ItemIsMenu", false},
        // No exported menu: a path with nothing behind it, so the host asks for ContextMenu.
        {"Menu", QVariant::fromValue(QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")))},
        // The pictures come as pixmaps; no theme folder of our own.
        {"IconThemePath", QString()},
    };
  }

  TTrayIconRecord FRecord;
  QString FConnectionName, FService;
  QDBusConnection FBus;
  SniPixmaps FPixmaps;
  QString FTitle;
  std::uint64_t FLastActivate = 0;
  std::unique_ptr<QDBusServiceWatcher> FWatcher;
};

class SessionTray final : public TTrayArea {
public:
  bool Request(DWORD Message, const TTrayIconRecord& Record) override {
    const auto key = std::make_pair(Record.Window, Record.Id);
    if (Message == 2) {
      if (wnd::OnQtThread()) FItems.erase(key);
      return true;
    }
    gdi::EnsureGuiApplication();
    if (!wnd::OnQtThread()) return false;
    Watch();
    auto it = FItems.find(key);
    if (Message == 1) {
      if (it == FItems.end()) return false;
      it->second->Modify(Record);
      return true;
    }
    if (Message != 0 || it != FItems.end()) return false;
    // Refused with no tray: one that starts later is announced, and the owner adds again.
    return Add(key, Record);
  }

  bool Present() override {
    gdi::EnsureGuiApplication();
    if (!wnd::OnQtThread()) return false;
    Watch();
    return WatcherRunning() || wnd::SystemTrayRunning();
  }

private:
  static bool WatcherRunning() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kWatcherName);
  }

  bool Add(std::pair<HWND, UINT> Key, const TTrayIconRecord& Record) {
    RegisterSniTypes();
    static std::atomic<unsigned> serial{0};
    const unsigned n = ++serial;
    auto item = std::make_unique<SniItem>(Record, QStringLiteral("tagvane-tray-%1").arg(n),
                                          QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(getpid()).arg(n));
    std::unique_ptr<wnd::TrayItem> shown;
    if (item->Start()) shown = std::move(item);
    // No StatusNotifier host: an X11 system tray, where the desktop has one.
    else shown = wnd::DockInSystemTray(Record);
    if (!shown) return false;
    // The X11 tray ended with the icon: gone, and the owner hears.
    shown->OnLost = [this, Key](wnd::TrayItem* Lost) {
      auto at = FItems.find(Key);
      if (at == FItems.end() || at->second.get() != Lost) return;
      FItems.erase(at);
      Announce();
    };
    FItems[Key] = std::move(shown);
    return true;
  }

  // Every top-level window hears that the trays changed (an owner adds its icon again).
  static void Announce() { PostMessageA(HWND_BROADCAST, TrayAreaChangedMessage(), 0, 0); }

  // From the first request on: a watcher that starts or ends, an X11 tray that starts. The
  // items on the bus outlive a watcher that ends and register with the next one; meanwhile
  // nothing shows them, which the owners hear.
  void Watch() {
    if (FWatching) return;
    FWatching = true;
    wnd::WatchSystemTrayStarts(&SessionTray::Announce);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    FTrayWatcher = std::make_unique<QDBusServiceWatcher>(
        kWatcherName, bus, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration);
    QObject::connect(FTrayWatcher.get(), &QDBusServiceWatcher::serviceRegistered, FTrayWatcher.get(),
                     [] { Announce(); });
    QObject::connect(FTrayWatcher.get(), &QDBusServiceWatcher::serviceUnregistered, FTrayWatcher.get(),
                     [] { Announce(); });
  }

  // Touched on the window system's thread only.
  std::map<std::pair<HWND, UINT>, std::unique_ptr<wnd::TrayItem>> FItems;
  std::unique_ptr<QDBusServiceWatcher> FTrayWatcher;
  bool FWatching = false;
};

}  // namespace

namespace wnd {

TTrayArea& DesktopTrayArea() {
  // Lives as long as the process: items may still be shown when statics go.
  static auto* tray = new SessionTray;
  return *tray;
}

}  // namespace wnd
