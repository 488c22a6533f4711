// The program block's steps that are not windows: the display check, the start-up and
// shut-down routines the libraries ask for, and the schema scripts in the program folder.
// Run by main on the thread that runs the windows.
#pragma once

#include <string>

// The schema scripts the track-list database is made from.
inline constexpr const char* SCHEMA_SCRIPTS[2] = {"track_cfg.sql", "qor_database.sql"};

// Empty when the program can open its windows; otherwise the text that says why not. The
// window layer is left to X11 (or XWayland) unless the user chose a platform: it puts
// windows and pop-ups at screen positions, which a native Wayland client cannot do.
// Sets QT_QPA_PLATFORM=xcb when it is unset.
std::string CheckDisplay();
// The libraries' start-up routines, in one place: version flags, the link cursor, the
// folder dialog's icons, the advanced panel's glyphs, the table engine's windows.
void StartLibraries();
// Their ends, for the routines that have one.
void StopLibraries();
// Copies each schema script that the program folder lacks from the executable's folder,
// for a scratch program folder (SetProgramDataFolder), where ProgramFile then looks.
// Returns the scripts copied. The program reads its scripts where they ship.
int CopyMissingSchemaScripts();
