// The compact-and-repair dialog's table component, made where the engine's names may be
// seen (they clash with the window layer's).
#include "album/formRepairCompact_Engine.h"

#include "db/engine/QorTable.h"

TQorTable* MakeVersionTable(TComponent* Owner) {
  auto* t = new TQorTable(Owner);
  t->SetName("ET");
  return t;
}

std::string VersionTextOf(TQorTable* Table) { return Table->GetCurrentVersion(); }
