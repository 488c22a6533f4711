// The compact-and-repair dialog's table component, in a header free of both the engine's
// and the window layer's names (their colour and compression constants clash).
#pragma once

#include <string>

class TComponent;
class TQorTable;

// The table component, owned by Owner, that gives the engine's version text.
TQorTable* MakeVersionTable(TComponent* Owner);
std::string VersionTextOf(TQorTable* Table);
