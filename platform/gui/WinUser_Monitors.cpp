// Monitors, the screen metrics and the work area, as the window system's screens give them.
#include <QGuiApplication>
#include <QObject>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/core/Errors.h"
#include "platform/gui/internal/GdiInternal.h"
#include "platform/gui/internal/WindowInternal.h"

namespace wnd {

namespace {

// The screens as last read; refreshed on the Qt thread whenever a screen comes, goes or
// changes its geometry, read by any thread.
struct MonitorTable {
  std::mutex lock;
  std::vector<MonitorArea> areas;
  bool valid = false;
  bool watching = false;
};
MonitorTable& Table() {
  // Lives for the whole process: threads may ask while the program ends.
  static auto* t = new MonitorTable;
  return *t;
}

RECT RectOf(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

std::vector<MonitorArea> ReadScreens() {
  std::vector<MonitorArea> out;
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return out;
  QScreen* primary = QGuiApplication::primaryScreen();
  for (QScreen* s : QGuiApplication::screens()) {
    MonitorArea m;
    m.rect = RectOf(s->geometry());
    m.work = RectOf(s->availableGeometry());
    if (m.work.right <= m.work.left || m.work.bottom <= m.work.top) m.work = m.rect;
    m.primary = s == primary;
    m.dpi = std::max(1, static_cast<int>(std::lround(s->logicalDotsPerInch())));
    if (m.rect.right <= m.rect.left || m.rect.bottom <= m.rect.top) continue;
    if (m.primary) out.insert(out.begin(), m);
    else out.push_back(m);
  }
  if (!out.empty()) out.front().primary = true;
  return out;
}

void Refresh() {
  auto areas = ReadScreens();
  auto& t = Table();
  std::lock_guard guard(t.lock);
  t.areas = std::move(areas);
  t.valid = true;
}

void WatchScreen(QScreen* s) {
  QObject::connect(s, &QScreen::geometryChanged, [] { Refresh(); });
  QObject::connect(s, &QScreen::availableGeometryChanged, [] { Refresh(); });
  QObject::connect(s, &QScreen::logicalDotsPerInchChanged, [] { Refresh(); });
}

// On the Qt thread: reads the screens and follows their changes from now on.
void Watch() {
  auto& t = Table();
  {
    std::lock_guard guard(t.lock);
    if (t.watching) return;
    t.watching = true;
  }
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  for (QScreen* s : QGuiApplication::screens()) WatchScreen(s);
  QObject::connect(app, &QGuiApplication::screenAdded, [](QScreen* s) {
    WatchScreen(s);
    Refresh();
  });
  QObject::connect(app, &QGuiApplication::screenRemoved, [] { Refresh(); });
  QObject::connect(app, &QGuiApplication::primaryScreenChanged, [] { Refresh(); });
  Refresh();
}

long Distance(const RECT& a, const RECT& b) {
  long dx = std::max<long>({0, b.left - a.right, a.left - b.right});
  long dy = std::max<long>({0, b.top - a.bottom, a.top - b.bottom});
  return dx * dx + dy * dy;
}

long Overlap(const RECT& a, const RECT& b) {
  long w = std::min(a.right, b.right) - std::max(a.left, b.left);
  long h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

std::vector<MonitorArea> MonitorAreas() {
  gdi::EnsureGuiApplication();
  if (OnQtThread()) Watch();
  auto& t = Table();
  {
    std::lock_guard guard(t.lock);
    if (t.valid && !t.areas.empty()) return t.areas;
  }
  // Another thread before the Qt thread asked: the screens as they are now.
  auto areas = ReadScreens();
  if (areas.empty()) {
    // No screen at all (a window system that reports none): one nominal monitor, so that
    // placement still has somewhere to put windows.
    MonitorArea m;
    m.rect = m.work = RECT{0, 0, 1024, 768};
    m.primary = true;
    areas.push_back(m);
  }
  return areas;
}

int MonitorIndexOfRect(const RECT& r, bool nearest) {
  auto areas = MonitorAreas();
  int best = -1;
  long bestOverlap = 0;
  for (size_t i = 0; i < areas.size(); ++i) {
    long o = Overlap(r, areas[i].rect);
    if (o > bestOverlap) bestOverlap = o, best = static_cast<int>(i);
  }
  if (best >= 0 || !nearest) return best;
  long bestDistance = LONG_MAX;
  for (size_t i = 0; i < areas.size(); ++i) {
    long d = Distance(r, areas[i].rect);
    if (d < bestDistance) bestDistance = d, best = static_cast<int>(i);
  }
  return best;
}

MonitorArea MonitorOfRect(const RECT& r) {
  auto areas = MonitorAreas();
  int i = MonitorIndexOfRect(r, true);
  return areas[static_cast<size_t>(std::max(i, 0))];
}

RECT FitRectInto(const RECT& r, const RECT& area) {
  int w = std::min<int>(r.right - r.left, area.right - area.left);
  int h = std::min<int>(r.bottom - r.top, area.bottom - area.top);
  int x = std::clamp<int>(r.left, area.left, area.right - w);
  int y = std::clamp<int>(r.top, area.top, area.bottom - h);
  return RECT{x, y, x + w, y + h};
}

}  // namespace wnd

using namespace wnd;

namespace {

// Handles are the monitor's place in the table plus a base, so that 0 is never one.
constexpr std::uintptr_t kMonitorBase = 0x10001;

HMONITOR HandleOf(int index) {
  return index < 0 ? nullptr : reinterpret_cast<HMONITOR>(kMonitorBase + static_cast<std::uintptr_t>(index));
}

HMONITOR Fallback(DWORD flags, const RECT& r) {
  if (flags == MONITOR_DEFAULTTONULL) return nullptr;
  if (flags == MONITOR_DEFAULTTOPRIMARY) return HandleOf(0);
  return HandleOf(MonitorIndexOfRect(r, true));
}

}  // namespace

HMONITOR MonitorFromRect(const RECT* rc, DWORD flags) {
  if (!rc) return flags == MONITOR_DEFAULTTONULL ? nullptr : HandleOf(0);
  // An empty rectangle is judged by its corner.
  RECT r = *rc;
  if (r.right <= r.left) r.right = r.left + 1;
  if (r.bottom <= r.top) r.bottom = r.top + 1;
  int i = MonitorIndexOfRect(r, false);
  return i >= 0 ? HandleOf(i) : Fallback(flags, r);
}

HMONITOR MonitorFromPoint(POINT pt, DWORD flags) {
  RECT r{pt.x, pt.y, pt.x + 1, pt.y + 1};
  return MonitorFromRect(&r, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : HandleOf(0);
  if (IsIconic(hwnd)) {
    WINDOWPLACEMENT wp;
    if (GetWindowPlacement(hwnd, &wp)) r = wp.rcNormalPosition;
  }
  return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
  auto index = reinterpret_cast<std::uintptr_t>(monitor);
  auto areas = MonitorAreas();
  if (!info || info->cbSize < sizeof(MONITORINFO) || index < kMonitorBase || index - kMonitorBase >= areas.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const MonitorArea& m = areas[index - kMonitorBase];
  info->rcMonitor = m.rect;
  info->rcWork = m.work;
  info->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
  return TRUE;
}
