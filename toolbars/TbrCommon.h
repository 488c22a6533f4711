// Small routines the toolbar library shares: integer and text measuring helpers, message
// draining, WM_PRINT support for windows that paint their own frame, monitor queries, the
// menu delay, mouse-leave requests, rotated text and the sound-scheme test. UI thread.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "platform/gui/Controls.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/Classes.h"

// True when the thread has an active window.
bool ActiveWindowExists();

// Sorts a pointer list by Compare (negative, zero, positive), Data passed through.
using TTbrListSortExProc = std::function<int(void* Item1, void* Item2, void* Data)>;
void SortList(TList* List, const TTbrListSortExProc& Compare, void* Data);

// Paints a window's frame into DC (the window's top-left at the DC's origin).
using TTbrPaintNonClientProc = std::function<void(HWND Wnd, HDC DC, void* Data)>;
// Answers WM_PRINT (WParam: the DC, LParam: PRF_ flags) for a window that paints its own
// frame through PaintNonClient: frame, background, client, children and owned pop-ups as
// the flags ask. Message.Result is 1.
void HandlePrint(HWND Wnd, TMessage& Message, const TTbrPaintNonClientProc& PaintNonClient, void* Data);
// Answers WM_PRINTCLIENT: the control's paint handler runs on the given DC.
void HandlePrintClient(TWinControl* Control, TMessage& Message);

// X div Y, moved one away from zero when there is a remainder. Y must not be 0.
int DivRoundAway(int X, int Y);
// The height (tmHeight) of the DC's font.
int TextHeightOf(HDC DC);
// The width of Text in the DC's font; with StripPrefix every single "&" is left out and
// "&&" counts as one "&". The text is UTF-8, in which "&" never sits inside a character.
int TextWidthOf(HDC DC, const std::string& Text, bool StripPrefix);
// Text without its single "&" prefixes ("&&" becomes "&").
std::string StripAccelChars(const std::string& Text);

// Dispatches every WM_PAINT waiting for the thread. A WM_QUIT met is posted again.
void DispatchPendingPaints();
// Removes every waiting message in First..Last. A WM_QUIT met is posted again and stops.
void DrainMessages(UINT First, UINT Last);
// For a WM_NCPAINT region (not 0 or 1): clips DC to it, in window coordinates.
void ClipToNonClientRegion(HWND Wnd, HDC DC, HRGN Rgn);
// Answers WM_NCPAINT: Paint draws the frame into the window DC clipped to Rgn.
void PaintNonClientArea(HWND Wnd, HRGN Rgn, const TTbrPaintNonClientProc& Paint);

// Makes List on first use and adds Item when absent: true when added.
bool ListAddOnce(TList*& List, void* Item);
// Removes Item; frees List (and sets it null) when it becomes empty.
void ListRemoveAndFree(TList*& List, void* Item);

// The delay before a submenu opens, in milliseconds: the system's answer, or when that
// query fails the "MenuShowDelay" value of the user's desktop settings (read once).
int MenuDelay();
// True when keyboard cues (accelerator underlines) are shown.
bool KeyboardCuesShown();
// Two events are the same handler: both empty, or the same plain function.
bool SameMethod(const TNotifyEvent& A, const TNotifyEvent& B);

// The primary monitor's work area (WorkArea) or whole screen.
void PrimaryMonitorRect(bool WorkArea, RECT& R);
// More than one monitor is attached.
bool MultipleMonitors();
// The monitor nearest to R (or P): its work area or its whole rectangle.
void MonitorRectOfRect(const RECT& R, bool WorkArea, RECT& Result);
void MonitorRectOfPoint(POINT P, bool WorkArea, RECT& Result);

// Binds the mouse-leave request (counted); RequestMouseLeave is false when none is bound.
void BindTrackMouseEvent();
void UnbindTrackMouseEvent();
bool RequestMouseLeave(HWND Wnd, DWORD Flags);

// The DC's font turned to run top to bottom; the caller deletes it. Null when the font
// cannot be read.
HFONT CreateVerticalFont(HDC DC);
// Text drawn top to bottom, centred in R, with the accelerator underlined unless Format
// has DT_HIDEPREFIX.
void DrawRotatedText(HDC DC, const std::string& Text, const RECT& R, UINT Format);

// Whether the user's sound scheme has a sound for the event ("MenuPopup", "MenuCommand").
bool SoundAssigned(const std::string& EventName);
// The smaller of A and B.
int MinInt(int A, int B);

// The shared menu font of the toolbar library, from the system's menu font; made on first
// use and owned by the library for the program's life.
TFont* ToolbarFont();
// Reads the system's menu font into the shared font again (after a settings change);
// the font keeps its old face when the system cannot say.
void ReloadMenuFont();

namespace tbrtest {
// Replaces the system's menu-delay query (a function that fails stands for a system
// without it) and forgets the value read from the settings; null restores the system's.
using TMenuDelayQuery = std::function<BOOL(DWORD& Delay)>;
void SetMenuDelayQuery(TMenuDelayQuery Query);
}  // namespace tbrtest
