// The engine's tag-field chooser answered by a test: counts its calls, confirms or cancels,
// and ticks exactly the fields in Check.
#pragma once

#include <vector>

#include "engine/EngineDialogs.h"

namespace testsupport {

struct FieldChooser : TEngineDialogs {
  int Calls = 0;
  bool Confirm = true;
  std::vector<int> Check;
  bool TagFields(TTagFieldsModel& Model) override {
    ++Calls;
    if (!Confirm) return false;
    Model.Checked.Clear();
    for (int f : Check) Model.Checked[f] = true;
    return true;
  }
};

}  // namespace testsupport
