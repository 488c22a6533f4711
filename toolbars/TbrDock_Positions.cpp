// The position store: which dock, row and place, floating or not, where the frame is,
// visible or not, and each window's own values, one section per window.
#include <algorithm>
#include <vector>

#include "platform/core/ScopeGuard.h"
#include "platform/rtl/Registry.h"
#include "platform/rtl/SysUtils.h"
#include "toolbars/TbrDock.h"

namespace {

// A section whose Rev differs is skipped as a whole on loading, so changing this number makes
// positions stored under the old one be ignored.
constexpr int kPositionsRev = 2000;
// Bounds for values read back, so that a damaged or hand-edited key cannot push the
// arrangement's sums out of range.
constexpr int kMaxStoredRow = 999, kMinStoredPos = -8, kMaxStoredPos = 32767;

// The name is the section key for both loading and saving, so windows without one could not be
// told apart in the store.
void RequireName(const TTbrCustomDockableWindow* Window) {
  if (Window->Name().empty())
    throw Exception("Cannot save dockable window's position because Name property is not set");
}

void RestoreWindowPosition(TTbrCustomDockableWindow* W, TTbrDock* Dock, TComponent* Owner,
                           const TTbrPositionReader& Reader) {
  const std::string& s = W->Name();
  // Row, place and the window's own values are set before the window changes parent, so the dock
  // arranges it with them already in force. The clamps cut a stored row of 5000 to 999 and raise a
  // stored place of -50 to -8.
  W->SetDockRow(std::clamp(Reader.ReadInteger(s, "DockRow", W->DockRow()), 0, kMaxStoredRow));
  W->SetDockPos(std::clamp(Reader.ReadInteger(s, "DockPos", W->DockPos()), kMinStoredPos, kMaxStoredPos));
  POINT p{Reader.ReadInteger(s, "FloatLeft", 0), Reader.ReadInteger(s, "FloatTop", 0)};
  W->LoadPositionData(Reader);
  W->SetFloatingPosition(p);
  if (Dock) {
    W->SetParent(Dock);
  } else {
    W->SetFloating(true);
    // A position stored on a different screen layout may lie outside the present one.
    W->KeepOnScreen(true);
    // Just the floating branch reads LastDock: for a docked window with UseLastDock, SetParent has
    // already made the new dock the last one.
    if (W->UseLastDock()) {
      std::string last = Reader.ReadString(s, "LastDock", "");
      if (!last.empty())
        if (TTbrDock* d = FindDockByName(Owner, last)) W->SetLastDock(d);
    }
  }
  W->Arrange();
  W->FinishLoadingPositionData(Reader);
}

}  // namespace

TTbrDock* FindDockByName(TComponent* Owner, const std::string& Name) {
  // Looks through Owner's direct components only; the first exact match wins, and null is returned
  // for an unknown name.
  for (int i = 0; i < Owner->ComponentCount(); ++i)
    if (auto* d = dynamic_cast<TTbrDock*>(Owner->Components(i)); d && d->Name() == Name) return d;
  return nullptr;
}

void LoadDockablePositions(TComponent* Owner, const TTbrPositionReadIntProc& ReadInteger,
                           const TTbrPositionReadStringProc& ReadString, void* Store) {
  TTbrPositionReader reader{ReadInteger, ReadString, Store};
  std::vector<TTbrDock*> held;
  // The docks arrange once each, last first, whatever happens below.
  const auto release = core::OnScopeExit([&] {
    for (auto it = held.rbegin(); it != held.rend(); ++it) (*it)->EndArrangeUpdate();
  });
  for (int i = 0; i < Owner->ComponentCount(); ++i)
    if (auto* d = dynamic_cast<TTbrDock*>(Owner->Components(i))) {
      // The docks are held before the first window moves, so the row, place and parent changes
      // below do not arrange them one by one; the guard releases them even if RequireName throws
      // half-way.
      d->BeginArrangeUpdate();
      held.push_back(d);
    }
  for (int i = 0; i < Owner->ComponentCount(); ++i) {
    auto* w = dynamic_cast<TTbrCustomDockableWindow*>(Owner->Components(i));
    if (!w) continue;
    RequireName(w);
    const std::string& s = w->Name();
    // A missing section reads as 0, fails the test and leaves the window as it is.
    if (ReadInteger(s, "Rev", 0) != kPositionsRev) continue;
    // Visibility is restored even when DockedTo turns out empty or names no usable dock; the
    // window then keeps its present place.
    w->SetVisible(ReadInteger(s, "Visible", w->Visible() ? 1 : 0) != 0);
    std::string dockedTo = ReadString(s, "DockedTo", "");
    if (dockedTo.empty()) continue;
    if (dockedTo == "+") {
      RestoreWindowPosition(w, nullptr, Owner, reader);
    } else if (TTbrDock* d = FindDockByName(Owner, dockedTo); d && d->AllowDrag()) {
      RestoreWindowPosition(w, d, Owner, reader);
    }
  }
}

void SaveDockablePositions(TComponent* Owner, const TTbrPositionWriteIntProc& WriteInteger,
                           const TTbrPositionWriteStringProc& WriteString, void* Store) {
  TTbrPositionWriter writer{WriteInteger, WriteString, Store};
  for (int i = 0; i < Owner->ComponentCount(); ++i) {
    auto* w = dynamic_cast<TTbrCustomDockableWindow*>(Owner->Components(i));
    if (!w) continue;
    RequireName(w);
    std::string dockedTo;
    if (w->Floating()) {
      dockedTo = "+";
    } else if (!w->Docked()) {
      // A window placed straight on a form gets no section written at all.
      continue;
    } else if (w->CurrentDock()->AllowDrag()) {
      // For a dock that does not allow dragging this is skipped and DockedTo is stored empty,
      // which loading takes to mean: restore Visible, leave the place alone.
      dockedTo = w->CurrentDock()->Name();
      if (dockedTo.empty())
        throw Exception("Cannot save dockable window's position because DockedTo's Name property not set");
    }
    const std::string& s = w->Name();
    WriteInteger(s, "Rev", kPositionsRev);
    WriteInteger(s, "Visible", w->Visible() ? 1 : 0);
    WriteString(s, "DockedTo", dockedTo);
    WriteString(s, "LastDock", w->LastDock() ? w->LastDock()->Name() : std::string());
    WriteInteger(s, "DockRow", w->DockRow());
    WriteInteger(s, "DockPos", w->DockPos());
    WriteInteger(s, "FloatLeft", w->FloatingPosition.x);
    WriteInteger(s, "FloatTop", w->FloatingPosition.y);
    w->SavePositionData(writer);
  }
}

void LoadToolbarPositions(TComponent* Owner, HKEY RootKey, const std::string& KeyPath) {
  TRegIniFile ini;
  ini.SetRootKey(RootKey);
  ini.OpenKey(KeyPath, true);
  LoadDockablePositions(
      Owner, [&](const std::string& S, const std::string& I, int D) { return ini.ReadInteger(S, I, D); },
      [&](const std::string& S, const std::string& I, const std::string& D) { return ini.ReadString(S, I, D); }, &ini);
}

void SaveToolbarPositions(TComponent* Owner, HKEY RootKey, const std::string& KeyPath) {
  TRegIniFile ini;
  ini.SetRootKey(RootKey);
  ini.OpenKey(KeyPath, true);
  SaveDockablePositions(
      Owner, [&](const std::string& S, const std::string& I, int V) { ini.WriteInteger(S, I, V); },
      [&](const std::string& S, const std::string& I, const std::string& V) { ini.WriteString(S, I, V); }, &ini);
}
