// Drives windows the way a user does, through the window system: mouse moves, clicks,
// drags, the wheel and typing go to a shown top-level window's surface as window-system
// events and come back as the thread's messages. Used by tests (on the offscreen
// platform) and by the screenshot check under a virtual X display. On the thread that
// runs the windows; the steps need a shown window (they do not check), and the captures
// answer false or null when they cannot be made.
#pragma once

#include <map>
#include <string>

#include "platform/gui/WinUser.h"

namespace windriver {

enum class Button { Left, Right, Middle };

// Points are client coordinates of `hwnd`, which must lie in a shown top-level window.
// Modifiers are MK_SHIFT / MK_CONTROL (and MK_ALT below for keys).
inline constexpr UINT MK_ALT = 0x1000;
void MouseMove(HWND hwnd, POINT pt, UINT modifiers = 0);
void MouseDown(HWND hwnd, POINT pt, Button button = Button::Left, UINT modifiers = 0);
void MouseUp(HWND hwnd, POINT pt, Button button = Button::Left, UINT modifiers = 0);
void Click(HWND hwnd, POINT pt, Button button = Button::Left, UINT modifiers = 0);
void DoubleClick(HWND hwnd, POINT pt);
// Press at `from`, move in `steps` steps, release at `to`.
void Drag(HWND hwnd, POINT from, POINT to, int steps = 4, Button button = Button::Left);
void Wheel(HWND hwnd, POINT pt, int delta);
// The pointer leaves the top-level window.
void Leave(HWND hwnd);
// A key by virtual-key code, with its text when it types one.
void KeyDown(HWND hwnd, UINT vk, UINT modifiers = 0, const std::u16string& text = {});
void KeyUp(HWND hwnd, UINT vk, UINT modifiers = 0);
void PressKey(HWND hwnd, UINT vk, UINT modifiers = 0);
// Types text: keys of the US layout where there is one, otherwise the characters themselves.
void Type(HWND hwnd, const std::u16string& text);

// An input method commits text to the focused window (as a user picking a candidate).
void ImeCommit(HWND hwnd, const std::u16string& text);

// Another program puts these MIME types and bytes on the desktop's clipboard.
void SetDesktopClipboard(const std::map<std::string, std::string>& data);

// Another program drags MIME data over `hwnd` at client point `pt`, allowing `actions`
// (1 copy, 2 move, 4 link), with the left button held and the given modifiers. Answers
// the action the window accepted (0 for none); a Leave answers 0.
enum class DragStep { Enter, Move, Leave, Drop };
unsigned DesktopDrag(HWND hwnd, POINT pt, DragStep step, const std::map<std::string, std::string>& data,
                     unsigned actions = 7, UINT modifiers = 0);

// Whether ClipCursor holds the cursor in a rectangle now (GetClipCursor cannot tell a
// rectangle covering the whole screen from none).
bool CursorConfined();

// Retrieves, translates and dispatches the thread's messages until none is left
// (WM_QUIT stays in the queue).
void Pump();
// Pumps for a while (timers, for instance).
void PumpFor(DWORD milliseconds);
// Runs a shell command on another thread while this one keeps answering the window system
// (a desktop tool talking to our clipboard needs both), for at most ten seconds of pumping.
// True when it exited with status 0; its standard output goes to `output` when given.
bool RunPumping(const std::string& command, std::string* output = nullptr);

// Paints what is pending and copies the window (frame included) into a new 32-bit
// bitmap that the caller deletes.
HBITMAP Capture(HWND hwnd);
// The whole screen as the window system shows it; without a display (the offscreen
// platform) our shown windows over the desktop colour with what the screen DC's writes
// left on them, as GetDC(nullptr) reads it at this moment.
bool SaveScreenPng(const std::string& path);

}  // namespace windriver
