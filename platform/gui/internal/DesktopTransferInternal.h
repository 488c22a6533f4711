// The offers of ours the desktop reads on demand (drags and the clipboard). Only
// platform/gui sources include it.
#pragma once

#include <QMimeData>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

// The offered types, each rendered when a program (or this one) reads it, on the window
// system's thread. A request after Finish gets nothing: the renderer's objects are gone.
// Owned by Qt (the drag or the clipboard it is handed to); made and finished on the Qt
// thread.
class OnDemandMimeData final : public QMimeData {
public:
  // The renderer gives a type's bytes, or nullopt when it has none (any more).
  using Renderer = std::function<std::optional<std::string>(const std::string&)>;
  OnDemandMimeData(std::vector<std::string> types, Renderer render);
  // Drops the renderer: later reads answer nothing.
  void Finish() { Render = nullptr; }
  // Renders every type once more and keeps the bytes, then drops the renderer: a program
  // that reads the data only after the drop (as file managers do) still gets it.
  void FinishKeepingData();
  // The offered types, as given (also after Finish).
  QStringList formats() const override;
  bool hasFormat(const QString& type) const override;

protected:
  QVariant retrieveData(const QString& type, QMetaType) const override;

private:
  std::vector<std::string> Types;
  Renderer Render;
  std::map<std::string, QByteArray> Kept;
};

}  // namespace desktop
