#include "platform/gui/DesktopTransfer.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "platform/gui/internal/WindowInternal.h"

namespace desktop {

bool ClipboardReachable() {
  return QGuiApplication::instance() && wnd::OnQtThread() && QGuiApplication::clipboard();
}

std::vector<std::string> ClipboardTypes() {
  std::vector<std::string> out;
  if (!ClipboardReachable()) return out;
  const QMimeData* m = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  if (!m) return out;
  for (const QString& f : m->formats()) out.push_back(f.toStdString());
  return out;
}

std::optional<std::string> ClipboardData(const std::string& mime) {
  if (!ClipboardReachable()) return std::nullopt;
  const QMimeData* m = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  QString type = QString::fromStdString(mime);
  if (!m || !m->hasFormat(type)) return std::nullopt;
  QByteArray b = m->data(type);
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

namespace {
std::function<unsigned(const IncomingDrag&)>& TheDropHandler() {
  static auto* h = new std::function<unsigned(const IncomingDrag&)>;
  return *h;
}
}  // namespace

void SetDropHandler(std::function<unsigned(const IncomingDrag&)> handler) {
  TheDropHandler() = std::move(handler);
}

unsigned DeliverDrag(const IncomingDrag& drag) {
  auto& h = TheDropHandler();
  return h ? h(drag) : 0;
}

}  // namespace desktop
