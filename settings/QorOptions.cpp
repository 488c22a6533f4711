// The program's settings object.
#include "settings/QorOptions.h"

TQorOptions::TQorOptions(TComponent* /*AOwner*/) : THueOptions(nullptr) { IniSection.clear(); }

// Saved here, while the settings still exist, when AutoSave is on.
TQorOptions::~TQorOptions() { SaveOnDestroy(); }
