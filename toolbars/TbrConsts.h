// Messages of the toolbar library.
#pragma once

// Message texts for the toolbar library's errors; the dock raises its two as EInvalidOperation,
// and the last text needs a control name formatted into its %s before it is shown.
inline constexpr const char* STBItemIndexOutOfRange = "Toolbar item index out of range";
inline constexpr const char* STBItemAlreadyInserted = "Toolbar item already inserted";
// The dock's messages.
inline constexpr const char* STBDockParentNotAllowed =
    "A TTbrDock control cannot be placed inside a tool window or another TTbrDock";
inline constexpr const char* STBDockCannotChangePosition =
    "Cannot change Position of a TTbrDock if it already contains controls";
inline constexpr const char* STBNoParentWindow = "Control '%s' has no parent window";
