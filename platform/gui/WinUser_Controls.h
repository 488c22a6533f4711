// The system's standard window classes: "EDIT", "LISTBOX", "COMBOBOX", "BUTTON" and
// "STATIC", with their styles, messages and notifications. They are registered the
// first time a window of one of them is made (or its class is asked for), draw the
// classic look with our GDI and keep their text in UTF-16: positions, selections and
// lengths count UTF-16 units, and a surrogate pair is stepped over, deleted and
// selected as one character.
#pragma once

#include "platform/gui/WinUser.h"

// ---------------------------------------------------------------------------------
// EDIT

inline constexpr DWORD ES_LEFT = 0x0, ES_CENTER = 0x1, ES_RIGHT = 0x2, ES_MULTILINE = 0x4, ES_UPPERCASE = 0x8,
                       ES_LOWERCASE = 0x10, ES_PASSWORD = 0x20, ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80,
                       ES_NOHIDESEL = 0x100, ES_OEMCONVERT = 0x400, ES_READONLY = 0x800, ES_WANTRETURN = 0x1000,
                       ES_NUMBER = 0x2000;

inline constexpr UINT EM_GETSEL = 0xB0, EM_SETSEL = 0xB1, EM_GETRECT = 0xB2, EM_SETRECT = 0xB3, EM_SETRECTNP = 0xB4,
                      EM_SCROLL = 0xB5, EM_LINESCROLL = 0xB6, EM_SCROLLCARET = 0xB7, EM_GETMODIFY = 0xB8,
                      EM_SETMODIFY = 0xB9, EM_GETLINECOUNT = 0xBA, EM_LINEINDEX = 0xBB, EM_LINELENGTH = 0xC1,
                      EM_REPLACESEL = 0xC2, EM_GETLINE = 0xC4, EM_LIMITTEXT = 0xC5, EM_SETLIMITTEXT = 0xC5,
                      EM_CANUNDO = 0xC6, EM_UNDO = 0xC7, EM_LINEFROMCHAR = 0xC9, EM_SETTABSTOPS = 0xCB,
                      EM_SETPASSWORDCHAR = 0xCC, EM_EMPTYUNDOBUFFER = 0xCD, EM_GETFIRSTVISIBLELINE = 0xCE,
                      EM_SETREADONLY = 0xCF, EM_GETPASSWORDCHAR = 0xD2, EM_SETMARGINS = 0xD3,
                      EM_GETMARGINS = 0xD4, EM_GETLIMITTEXT = 0xD5, EM_POSFROMCHAR = 0xD6, EM_CHARFROMPOS = 0xD7;
inline constexpr WPARAM EC_LEFTMARGIN = 0x1, EC_RIGHTMARGIN = 0x2, EC_USEFONTINFO = 0xFFFF;

inline constexpr WORD EN_SETFOCUS = 0x100, EN_KILLFOCUS = 0x200, EN_CHANGE = 0x300, EN_UPDATE = 0x400,
                      EN_ERRSPACE = 0x500, EN_MAXTEXT = 0x501, EN_HSCROLL = 0x601, EN_VSCROLL = 0x602;

// ---------------------------------------------------------------------------------
// Registration

// Registers the standard class of that name (case ignored) when it is one and not yet
// registered: true when it is registered now.
bool RegisterStandardClass(const std::u16string& Name);
