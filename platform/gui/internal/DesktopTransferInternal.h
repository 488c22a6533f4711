// The offers of ours the desktop reads on demand (drags and the clipboard).
#pragma once

#include <QMimeData>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

// The offered types, each rendered when a program (or this one) reads it, on the window
// system's thread. A request after Finish gets nothing: the renderer's objects are gone.
class OnDemandMimeData final : public QMimeData {
public:
  using Renderer = std::function<std::optional<std::string>(const std::string&)>;
  OnDemandMimeData(std::vector<std::string> types, Renderer render);
  void Finish() { Render = nullptr; }
  QStringList formats() const override;
  bool hasFormat(const QString& type) const override;

protected:
  QVariant retrieveData(const QString& type, QMetaType) const override;

private:
  std::vector<std::string> Types;
  Renderer Render;
};

}  // namespace desktop
