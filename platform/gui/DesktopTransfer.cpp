// The desktop's clipboard and drags as MIME data: the only place the window layer's transfer types
// meet the Qt-free layers above.
#include "platform/gui/DesktopTransfer.h"

#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include "platform/gui/internal/DesktopTransferInternal.h"
#include "platform/gui/internal/WindowInternal.h"

namespace desktop {

OnDemandMimeData::OnDemandMimeData(std::vector<std::string> types, Renderer render)
    : Types(std::move(types)), Render(std::move(render)) {}

QStringList OnDemandMimeData::formats() const {
  QStringList out;
  for (const auto& t : Types) out << QString::fromStdString(t);
  return out;
}

bool OnDemandMimeData::hasFormat(const QString& type) const { return formats().contains(type); }

QVariant OnDemandMimeData::retrieveData(const QString& type, QMetaType) const {
  if (!hasFormat(type)) return {};
  if (!Render) {
    auto kept = Kept.find(type.toStdString());
    return kept == Kept.end() ? QVariant() : QVariant(kept->second);
  }
  auto bytes = Render(type.toStdString());
  if (!bytes) return {};
  return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

void OnDemandMimeData::FinishKeepingData() {
  if (Render)
    for (const auto& t : Types)
      if (auto bytes = Render(t)) Kept[t] = QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
  Render = nullptr;
}

bool ClipboardReachable() { return QGuiApplication::instance() && wnd::OnQtThread() && QGuiApplication::clipboard(); }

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

void SetDropHandler(std::function<unsigned(const IncomingDrag&)> handler) { TheDropHandler() = std::move(handler); }

unsigned DeliverDrag(const IncomingDrag& drag) {
  auto& h = TheDropHandler();
  return h ? h(drag) : 0;
}

namespace {

std::function<unsigned(const OutgoingDrag&)>& TheDragRunner() {
  static auto* r = new std::function<unsigned(const OutgoingDrag&)>;
  return *r;
}

bool PlatformHasDrags() {
  if (!QGuiApplication::instance() || !wnd::OnQtThread()) return false;
  const QString name = QGuiApplication::platformName();
  return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

}  // namespace

bool DesktopDragsAvailable() { return TheDragRunner() || PlatformHasDrags(); }

unsigned RunDesktopDrag(const OutgoingDrag& drag) {
  if (auto& runner = TheDragRunner()) return runner(drag);
  if (!PlatformHasDrags()) return 0;
  Qt::DropActions allowed;
  if (drag.Actions & 1) allowed |= Qt::CopyAction;
  if (drag.Actions & 2) allowed |= Qt::MoveAction;
  if (drag.Actions & 4) allowed |= Qt::LinkAction;
  // The drag owns its data; the window system's loop runs inside exec.
  QPointer<QDrag> d = new QDrag(QGuiApplication::instance());
  QPointer<OnDemandMimeData> mime = new OnDemandMimeData(drag.Types, drag.Render);
  d->setMimeData(mime);
  const Qt::DropAction done = d->exec(allowed, (drag.Actions & 2) ? Qt::MoveAction : Qt::CopyAction);
  // The drop may be read after exec has returned (the target asks for the data once it
  // has the drop), while our renderer's objects last only until this call returns. The
  // window system's drag deletes the drag object, with its data, when it is done with it.
  if (mime) {
    if (done == Qt::IgnoreAction) mime->Finish();
    else mime->FinishKeepingData();
  }
  if (done == Qt::IgnoreAction && d) d->deleteLater();
  switch (done) {
    case Qt::CopyAction: return 1;
    case Qt::MoveAction:
    case Qt::TargetMoveAction: return 2;
    case Qt::LinkAction: return 4;
    default: return 0;
  }
}

void SetDesktopDragRunner(std::function<unsigned(const OutgoingDrag&)> runner) { TheDragRunner() = std::move(runner); }

}  // namespace desktop
