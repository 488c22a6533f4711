// The desktop's media players over MPRIS on the session bus, through a connection of our own.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/gui/MediaPlayers.h"
#include "platform/gui/internal/GdiInternal.h"
#include "platform/gui/internal/WindowInternal.h"

namespace {

const QString kPrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString kTrackList = QStringLiteral("org.mpris.MediaPlayer2.TrackList");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kConnectionName = QStringLiteral("tagvane-media-players");
// A player that has not answered by then is given up.
constexpr int kTimeoutMs = 2000;
constexpr auto kKeepAnswer = std::chrono::seconds(2);

struct State {
  std::optional<QDBusConnection> Bus;
  std::string Address;
  // Started by any change a player reports; its timeout forgets the answer and tells the
  // listener, once for a burst of changes.
  std::unique_ptr<QTimer> Changed;
  // Started by any name that comes to or leaves the bus; its timeout reads the players' names
  // and starts Changed when they differ from Players.
  std::unique_ptr<QTimer> Owners;
  QStringList Players;
  std::function<void()> Listener;
  bool Known = false;
  std::string KnownFor;
  bool KnownFound = false;
  TMediaPlayerInfo KnownPlayer;
  std::chrono::steady_clock::time_point KnownAt;
};

State& S() {
  // Lives as long as the process: the connection may still be asked when statics go.
  static auto* s = new State;
  return *s;
}

// The players' bus names, sorted; empty when the bus does not answer.
QStringList PlayerNames(QDBusConnection& Bus) {
  QStringList services;
  if (QDBusConnectionInterface* driver = Bus.interface()) {
    const QDBusReply<QStringList> names = driver->registeredServiceNames();
    if (names.isValid())
      for (const QString& n : names.value())
        if (n.startsWith(kPrefix)) services << n;
  }
  services.sort();
  return services;
}

// The connection to the session bus named by the environment, made again when that changes
// or the bus went; nullptr without one.
QDBusConnection* Bus() {
  State& s = S();
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) return nullptr;
  gdi::EnsureGuiApplication();
  if (!wnd::OnQtThread()) return nullptr;
  if (s.Bus && s.Bus->isConnected() && s.Address == address) return &*s.Bus;
  if (s.Bus) {
    s.Bus.reset();
    QDBusConnection::disconnectFromBus(kConnectionName);
  }
  s.Known = false;
  s.Address = address;
  s.Bus = QDBusConnection::connectToBus(QString::fromUtf8(address), kConnectionName);
  if (!s.Bus->isConnected()) return nullptr;
  if (!s.Changed) {
    s.Changed = std::make_unique<QTimer>();
    s.Changed->setSingleShot(true);
    s.Changed->setInterval(20);
    QObject::connect(s.Changed.get(), &QTimer::timeout, s.Changed.get(), [] {
      S().Known = false;
      if (S().Listener) S().Listener();
    });
  }
  if (!s.Owners) {
    s.Owners = std::make_unique<QTimer>();
    s.Owners->setSingleShot(true);
    s.Owners->setInterval(20);
    QObject::connect(s.Owners.get(), &QTimer::timeout, s.Owners.get(), [] {
      State& st = S();
      if (!st.Bus || !st.Bus->isConnected()) return;
      if (QStringList now = PlayerNames(*st.Bus); now != st.Players) {
        st.Players = std::move(now);
        st.Changed->start();
      }
    });
  }
  s.Players = PlayerNames(*s.Bus);
  // The bus driver's own NameOwnerChanged: a player that quits, or is killed, says nothing
  // itself. (A service watcher on the "org.mpris.MediaPlayer2.*" pattern is not told of
  // those names by every Qt 6 release.) Every name on the bus signals here, so the players'
  // names are read again and compared before anyone is told.
  s.Bus->connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), s.Owners.get(),
                 SLOT(start()));
  s.Bus->connect(QString(), kPath, kProperties, QStringLiteral("PropertiesChanged"), s.Changed.get(), SLOT(start()));
  return &*s.Bus;
}

QString Q(const std::string& Text) { return QString::fromStdString(Text); }

// The file name of a program's path, lower case, without an extension.
QString ProgramName(const std::string& Path) {
  QString name = Q(Path).section(QLatin1Char('/'), -1).toLower();
  if (const int dot = name.indexOf(QLatin1Char('.')); dot > 0) name.truncate(dot);
  return name;
}

QVariantMap AllProperties(QDBusConnection& Bus, const QString& Service, const QString& Interface) {
  QDBusMessage call = QDBusMessage::createMethodCall(Service, kPath, kProperties, QStringLiteral("GetAll"));
  call << Interface;
  const QDBusMessage reply = Bus.call(call, QDBus::Block, kTimeoutMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  return qdbus_cast<QVariantMap>(reply.arguments().first());
}

std::optional<TMediaPlayerInfo> Describe(QDBusConnection& Bus, const QString& Service) {
  const QVariantMap root = AllProperties(Bus, Service, kRoot);
  const QVariantMap player = AllProperties(Bus, Service, kPlayer);
  if (root.isEmpty() && player.isEmpty()) return std::nullopt;  // gone, or not answering
  TMediaPlayerInfo p;
  p.Service = Service.toStdString();
  p.Identity = root.value(QStringLiteral("Identity")).toString().toStdString();
  p.DesktopEntry = root.value(QStringLiteral("DesktopEntry")).toString().toStdString();
  p.CanQuit = root.value(QStringLiteral("CanQuit")).toBool();
  p.HasTrackList = root.value(QStringLiteral("HasTrackList")).toBool();
  p.PlaybackStatus = player.value(QStringLiteral("PlaybackStatus")).toString().toStdString();
  p.CanControl = player.value(QStringLiteral("CanControl")).toBool();
  p.CanPlay = player.value(QStringLiteral("CanPlay")).toBool();
  p.CanPause = player.value(QStringLiteral("CanPause")).toBool();
  p.CanGoNext = player.value(QStringLiteral("CanGoNext")).toBool();
  p.CanGoPrevious = player.value(QStringLiteral("CanGoPrevious")).toBool();
  return p;
}

bool Names(const TMediaPlayerInfo& P, const QString& Wanted) {
  if (Wanted.isEmpty()) return false;
  // "org.mpris.MediaPlayer2.vlc.instance42" names "vlc".
  const QString bus = Q(P.Service).mid(kPrefix.size()).section(QLatin1Char('.'), 0, 0).toLower();
  return bus == Wanted || Q(P.DesktopEntry).toLower().section(QLatin1Char('.'), -1) == Wanted ||
      Q(P.Identity).toLower() == Wanted;
}

bool Call(const std::string& Service, const QString& Interface, const QString& Method, const QVariantList& Args,
          std::string* Error) {
  QDBusConnection* bus = Bus();
  if (!bus) {
    if (Error) *Error = "no session bus";
    return false;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(Q(Service), kPath, Interface, Method);
  call.setArguments(Args);
  const QDBusMessage reply = bus->call(call, QDBus::Block, kTimeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage) return true;
  if (Error) {
    *Error = reply.errorName().toStdString();
    if (!reply.errorMessage().isEmpty()) *Error += ": " + reply.errorMessage().toStdString();
  }
  return false;
}

}  // namespace

bool FindMediaPlayer(const std::string& Preferred, TMediaPlayerInfo& Player) {
  State& s = S();
  QDBusConnection* bus = Bus();
  if (!bus) return false;
  const auto now = std::chrono::steady_clock::now();
  if (s.Known && s.KnownFor == Preferred && now - s.KnownAt < kKeepAnswer) {
    if (s.KnownFound) Player = s.KnownPlayer;
    return s.KnownFound;
  }
  const QStringList services = PlayerNames(*bus);
  const QString wanted = ProgramName(Preferred);
  std::optional<TMediaPlayerInfo> first, named;
  for (const QString& service : services) {
    std::optional<TMediaPlayerInfo> p = Describe(*bus, service);
    if (!p) continue;
    if (Names(*p, wanted)) {
      named = std::move(p);
      break;
    }
    if (!first) first = std::move(p);
  }
  s.Known = true;
  s.KnownFor = Preferred;
  s.KnownAt = now;
  s.KnownFound = named || first;
  if (s.KnownFound) s.KnownPlayer = named ? *named : *first;
  if (s.KnownFound) Player = s.KnownPlayer;
  return s.KnownFound;
}

bool MediaPlayerCommand(const std::string& Service, const std::string& Method, std::string* Error) {
  const bool whole = Method == "Quit" || Method == "Raise";
  const bool ok = Call(Service, whole ? kRoot : kPlayer, Q(Method), {}, Error);
  S().Known = false;  // its state is read again
  return ok;
}

bool MediaPlayerOpenUri(const std::string& Service, const std::string& Uri, std::string* Error) {
  const bool ok = Call(Service, kPlayer, QStringLiteral("OpenUri"), {Q(Uri)}, Error);
  S().Known = false;
  return ok;
}

bool MediaPlayerAddTrack(const std::string& Service, const std::string& Uri, std::string* Error) {
  const QVariantList args{
      Q(Uri), QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"))), false};
  return Call(Service, kTrackList, QStringLiteral("AddTrack"), args, Error);
}

std::string FileUri(const std::string& Path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : Path) {
    if ((c < 0x80 && std::isalnum(c)) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~')
      out += static_cast<char>(c);
    else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

void SetMediaPlayersListener(std::function<void()> Listener) {
  S().Listener = std::move(Listener);
  if (S().Listener) Bus();  // the signals start coming
}

bool MediaPlayerUnknownMethod(const std::string& Error) {
  return Error.rfind("org.freedesktop.DBus.Error.UnknownMethod", 0) == 0;
}

bool MediaPlayerGone(const std::string& Service, const std::string& Error) {
  if (Error.find(".ServiceUnknown") != std::string::npos || Error.find(".NameHasNoOwner") != std::string::npos ||
      Error.find("disconnected") != std::string::npos)
    return true;
  QDBusConnection* bus = Bus();
  if (!bus || !bus->interface()) return true;
  const QDBusReply<bool> has = bus->interface()->isServiceRegistered(Q(Service));
  return has.isValid() && !has.value();
}
