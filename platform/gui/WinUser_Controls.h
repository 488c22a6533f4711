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

// EM_LIMITTEXT and EM_SETLIMITTEXT are the same number, so a switch can have a case for only one
// of them. The combo box uses EM_SETSEL with 0 and -1 to select the whole text.
inline constexpr UINT EM_GETSEL = 0xB0, EM_SETSEL = 0xB1, EM_GETRECT = 0xB2, EM_SETRECT = 0xB3, EM_SETRECTNP = 0xB4,
                      EM_SCROLL = 0xB5, EM_LINESCROLL = 0xB6, EM_SCROLLCARET = 0xB7, EM_GETMODIFY = 0xB8,
                      EM_SETMODIFY = 0xB9, EM_GETLINECOUNT = 0xBA, EM_LINEINDEX = 0xBB, EM_LINELENGTH = 0xC1,
                      EM_REPLACESEL = 0xC2, EM_GETLINE = 0xC4, EM_LIMITTEXT = 0xC5, EM_SETLIMITTEXT = 0xC5,
                      EM_CANUNDO = 0xC6, EM_UNDO = 0xC7, EM_LINEFROMCHAR = 0xC9, EM_SETTABSTOPS = 0xCB,
                      EM_SETPASSWORDCHAR = 0xCC, EM_EMPTYUNDOBUFFER = 0xCD, EM_GETFIRSTVISIBLELINE = 0xCE,
                      EM_SETREADONLY = 0xCF, EM_GETPASSWORDCHAR = 0xD2, EM_SETMARGINS = 0xD3, EM_GETMARGINS = 0xD4,
                      EM_GETLIMITTEXT = 0xD5, EM_POSFROMCHAR = 0xD6, EM_CHARFROMPOS = 0xD7;
// The two margin names are separate bits and can be joined: 0x3 means both sides in one message.
inline constexpr WPARAM EC_LEFTMARGIN = 0x1, EC_RIGHTMARGIN = 0x2, EC_USEFONTINFO = 0xFFFF;

// Travel in the high word of WM_COMMAND's wParam, with the edit's window in lParam. Inside a combo
// box the focus, update and change codes become CBN_ ones and the rest go no further.
inline constexpr WORD EN_SETFOCUS = 0x100, EN_KILLFOCUS = 0x200, EN_CHANGE = 0x300, EN_UPDATE = 0x400,
                      EN_ERRSPACE = 0x500, EN_MAXTEXT = 0x501, EN_HSCROLL = 0x601, EN_VSCROLL = 0x602;

// ---------------------------------------------------------------------------------
// Owner drawing (list boxes, combo boxes, buttons)

inline constexpr UINT ODT_MENU = 1, ODT_LISTBOX = 2, ODT_COMBOBOX = 3, ODT_BUTTON = 4, ODT_STATIC = 5;
inline constexpr UINT ODA_DRAWENTIRE = 0x1, ODA_SELECT = 0x2, ODA_FOCUS = 0x4;
// Bits to be joined. The field of a focused, closed drop-down list is drawn with 0x1000 | 0x1 |
// 0x10 = 0x1011, and a disabled one with 0x1004. Test single bits, not the whole value.
inline constexpr UINT ODS_SELECTED = 0x1, ODS_GRAYED = 0x2, ODS_DISABLED = 0x4, ODS_CHECKED = 0x8, ODS_FOCUS = 0x10,
                      ODS_DEFAULT = 0x20, ODS_HOTLIGHT = 0x40, ODS_COMBOBOXEDIT = 0x1000;

// Passed by pointer in the lParam of WM_DRAWITEM. PaintCombo builds it on the stack, so a parent
// must not keep the pointer after answering.
struct DRAWITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  // 0xFFFFFFFF when a combo box's field is drawn with nothing selected.
  UINT itemID = 0;
  UINT itemAction = 0;
  UINT itemState = 0;
  // For a combo box this is the combo box itself, even when a row of its list is drawn:
  // ComboChildMessage replaces the list's handle.
  HWND hwndItem = nullptr;
  // Lent for the length of the message; the parent draws into it but does not release it.
  HDC hDC = nullptr;
  // In a combo box's field it lies one pixel inside the edges and stops short of the button, so
  // the parent cannot draw over either by keeping to it.
  RECT rcItem{};
  // The value stored with the item, or 0 when a combo box's field has no current item.
  ULONG_PTR itemData = 0;
};

// Goes both ways: the control fills in which item is meant, and the parent writes the size into
// the same record before it returns.
struct MEASUREITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  UINT itemWidth = 0;
  // The parent's answer, in pixels; it stays 0 if nobody sets it.
  UINT itemHeight = 0;
  ULONG_PTR itemData = 0;
};

// The list or combo box whose WM_MEASUREITEM is being sent (null otherwise): the record
// names no window, and a control the framework made has no identifier to find it by.
HWND MeasureItemSender();

// Tells the parent that an item is going, its chance to free what it attached to it. For a combo
// box's list, the type, identifier and window are changed to the combo box's on the way.
struct DELETEITEMSTRUCT {
  UINT CtlType = 0;
  UINT CtlID = 0;
  UINT itemID = 0;
  HWND hwndItem = nullptr;
  ULONG_PTR itemData = 0;
};

// ---------------------------------------------------------------------------------
// LISTBOX

inline constexpr DWORD LBS_NOTIFY = 0x1, LBS_SORT = 0x2, LBS_NOREDRAW = 0x4, LBS_MULTIPLESEL = 0x8,
                       LBS_OWNERDRAWFIXED = 0x10, LBS_OWNERDRAWVARIABLE = 0x20, LBS_HASSTRINGS = 0x40,
                       LBS_USETABSTOPS = 0x80, LBS_NOINTEGRALHEIGHT = 0x100, LBS_MULTICOLUMN = 0x200,
                       LBS_WANTKEYBOARDINPUT = 0x400, LBS_EXTENDEDSEL = 0x800, LBS_DISABLENOSCROLL = 0x1000,
                       LBS_NODATA = 0x2000, LBS_NOSEL = 0x4000, LBS_COMBOBOX = 0x8000;

// These do not run parallel to the CB_ numbers: adding a string is 0x180 here and 0x143 there,
// inserting one 0x181 and 0x14A. No fixed offset turns one into the other, so ComboListMessage
// maps them by name.
inline constexpr UINT LB_ADDSTRING = 0x180, LB_INSERTSTRING = 0x181, LB_DELETESTRING = 0x182, LB_SELITEMRANGEEX = 0x183,
                      LB_RESETCONTENT = 0x184, LB_SETSEL = 0x185, LB_SETCURSEL = 0x186, LB_GETSEL = 0x187,
                      LB_GETCURSEL = 0x188, LB_GETTEXT = 0x189, LB_GETTEXTLEN = 0x18A, LB_GETCOUNT = 0x18B,
                      LB_SELECTSTRING = 0x18C, LB_GETTOPINDEX = 0x18E, LB_FINDSTRING = 0x18F, LB_GETSELCOUNT = 0x190,
                      LB_GETSELITEMS = 0x191, LB_SETTABSTOPS = 0x192, LB_GETHORIZONTALEXTENT = 0x193,
                      LB_SETHORIZONTALEXTENT = 0x194, LB_SETCOLUMNWIDTH = 0x195, LB_SETTOPINDEX = 0x197,
                      LB_GETITEMRECT = 0x198, LB_GETITEMDATA = 0x199, LB_SETITEMDATA = 0x19A, LB_SELITEMRANGE = 0x19B,
                      LB_SETANCHORINDEX = 0x19C, LB_GETANCHORINDEX = 0x19D, LB_SETCARETINDEX = 0x19E,
                      LB_GETCARETINDEX = 0x19F, LB_SETITEMHEIGHT = 0x1A0, LB_GETITEMHEIGHT = 0x1A1,
                      LB_FINDSTRINGEXACT = 0x1A2, LB_INITSTORAGE = 0x1A8, LB_ITEMFROMPOINT = 0x1A9;
// Equal to the CB_ values, which lets a combo box return its list's results as they are. Keep the
// two sets the same.
inline constexpr LRESULT LB_OKAY = 0, LB_ERR = -1, LB_ERRSPACE = -2;

// Some numbers mean something else as CBN_ codes: 4 is LBN_SETFOCUS here but CBN_KILLFOCUS there.
// A list's code must therefore be translated, not passed straight to the combo box's parent.
inline constexpr WORD LBN_ERRSPACE = 0xFFFE, LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SELCANCEL = 3, LBN_SETFOCUS = 4,
                      LBN_KILLFOCUS = 5;

// ---------------------------------------------------------------------------------
// COMBOBOX

inline constexpr DWORD CBS_SIMPLE = 0x1, CBS_DROPDOWN = 0x2, CBS_DROPDOWNLIST = 0x3, CBS_OWNERDRAWFIXED = 0x10,
                       CBS_OWNERDRAWVARIABLE = 0x20, CBS_AUTOHSCROLL = 0x40, CBS_OEMCONVERT = 0x80, CBS_SORT = 0x100,
                       CBS_HASSTRINGS = 0x200, CBS_NOINTEGRALHEIGHT = 0x400, CBS_DISABLENOSCROLL = 0x800,
                       CBS_UPPERCASE = 0x2000, CBS_LOWERCASE = 0x4000;

// For the two item height messages an index of -1 stands for the field instead of an item.
inline constexpr UINT CB_GETEDITSEL = 0x140, CB_LIMITTEXT = 0x141, CB_SETEDITSEL = 0x142, CB_ADDSTRING = 0x143,
                      CB_DELETESTRING = 0x144, CB_GETCOUNT = 0x146, CB_GETCURSEL = 0x147, CB_GETLBTEXT = 0x148,
                      CB_GETLBTEXTLEN = 0x149, CB_INSERTSTRING = 0x14A, CB_RESETCONTENT = 0x14B, CB_FINDSTRING = 0x14C,
                      CB_SELECTSTRING = 0x14D, CB_SETCURSEL = 0x14E, CB_SHOWDROPDOWN = 0x14F, CB_GETITEMDATA = 0x150,
                      CB_SETITEMDATA = 0x151, CB_GETDROPPEDCONTROLRECT = 0x152, CB_SETITEMHEIGHT = 0x153,
                      CB_GETITEMHEIGHT = 0x154, CB_SETEXTENDEDUI = 0x155, CB_GETEXTENDEDUI = 0x156,
                      CB_GETDROPPEDSTATE = 0x157, CB_FINDSTRINGEXACT = 0x158, CB_GETTOPINDEX = 0x15B,
                      CB_SETTOPINDEX = 0x15C, CB_GETDROPPEDWIDTH = 0x15F, CB_SETDROPPEDWIDTH = 0x160;
// CB_ERR is also the answer to the edit field messages when the combo box has no edit.
inline constexpr LRESULT CB_OKAY = 0, CB_ERR = -1, CB_ERRSPACE = -2;

// When a list closes, CBN_SELENDOK or CBN_SELENDCANCEL comes first, then CBN_CLOSEUP, and after an
// accepted change CBN_SELCHANGE last.
inline constexpr WORD CBN_ERRSPACE = 0xFFFF, CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4,
                      CBN_EDITCHANGE = 5, CBN_EDITUPDATE = 6, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8, CBN_SELENDOK = 9,
                      CBN_SELENDCANCEL = 10;

// Filled by the combo box's own window procedure when GetComboBoxInfo asks; cbSize is left as it
// was. Both rectangles are in the combo box's client coordinates.
struct COMBOBOXINFO {
  DWORD cbSize = sizeof(COMBOBOXINFO);
  // The text area: {1, 1, 132, 20} for a client area of 150 by 21 whose button is 17 wide.
  RECT rcItem{};
  // Empty, at the right edge, for a simple combo box, which has no button.
  RECT rcButton{};
  DWORD stateButton = 0;
  HWND hwndCombo = nullptr;
  HWND hwndItem = nullptr;  // the edit; null for a drop-down list
  // A child of a simple combo box, otherwise a pop-up window that exists even while hidden.
  HWND hwndList = nullptr;
};
// The parts of a combo box; FALSE when the window is not one.
BOOL GetComboBoxInfo(HWND hwndCombo, COMBOBOXINFO* info);

// The control identifier of a combo box's edit and list.
inline constexpr int kComboEditId = 1001, kComboListId = 1000;

// ---------------------------------------------------------------------------------
// BUTTON

inline constexpr DWORD BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_CHECKBOX = 0x2, BS_AUTOCHECKBOX = 0x3,
                       BS_RADIOBUTTON = 0x4, BS_3STATE = 0x5, BS_AUTO3STATE = 0x6, BS_GROUPBOX = 0x7,
                       BS_USERBUTTON = 0x8, BS_AUTORADIOBUTTON = 0x9, BS_PUSHBOX = 0xA, BS_OWNERDRAW = 0xB,
                       BS_TYPEMASK = 0xF, BS_LEFTTEXT = 0x20, BS_LEFT = 0x100, BS_RIGHT = 0x200, BS_CENTER = 0x300,
                       BS_TOP = 0x400, BS_BOTTOM = 0x800, BS_VCENTER = 0xC00, BS_PUSHLIKE = 0x1000,
                       BS_MULTILINE = 0x2000, BS_NOTIFY = 0x4000, BS_FLAT = 0x8000;

inline constexpr UINT BM_GETCHECK = 0xF0, BM_SETCHECK = 0xF1, BM_GETSTATE = 0xF2, BM_SETSTATE = 0xF3,
                      BM_SETSTYLE = 0xF4, BM_CLICK = 0xF5, BM_GETIMAGE = 0xF6, BM_SETIMAGE = 0xF7;
inline constexpr WPARAM BST_UNCHECKED = 0x0, BST_CHECKED = 0x1, BST_INDETERMINATE = 0x2;
// These lie above the check values, so one number can carry both: checked, pushed and focused is
// 0x1 | 0x4 | 0x8 = 0xD.
inline constexpr LRESULT BST_PUSHED = 0x4, BST_FOCUS = 0x8;

// BN_CLICKED is 0, so the wParam of a click is the bare identifier, just as from a menu; only
// lParam, the button's window, tells them apart.
inline constexpr WORD BN_CLICKED = 0, BN_PAINT = 1, BN_HILITE = 2, BN_UNHILITE = 3, BN_DISABLE = 4,
                      BN_DOUBLECLICKED = 5, BN_SETFOCUS = 6, BN_KILLFOCUS = 7;

// ---------------------------------------------------------------------------------
// STATIC

inline constexpr DWORD SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_ICON = 0x3, SS_BLACKRECT = 0x4,
                       SS_GRAYRECT = 0x5, SS_WHITERECT = 0x6, SS_BLACKFRAME = 0x7, SS_GRAYFRAME = 0x8,
                       SS_WHITEFRAME = 0x9, SS_SIMPLE = 0xB, SS_LEFTNOWORDWRAP = 0xC, SS_OWNERDRAW = 0xD,
                       SS_BITMAP = 0xE, SS_ETCHEDHORZ = 0x10, SS_ETCHEDVERT = 0x11, SS_ETCHEDFRAME = 0x12,
                       SS_TYPEMASK = 0x1F, SS_NOPREFIX = 0x80, SS_NOTIFY = 0x100, SS_CENTERIMAGE = 0x200,
                       SS_SUNKEN = 0x1000, SS_ENDELLIPSIS = 0x4000, SS_PATHELLIPSIS = 0x8000, SS_WORDELLIPSIS = 0xC000;
inline constexpr UINT STM_SETICON = 0x170, STM_GETICON = 0x171, STM_SETIMAGE = 0x172, STM_GETIMAGE = 0x173;
inline constexpr WORD STN_CLICKED = 0, STN_DBLCLK = 1;

// ---------------------------------------------------------------------------------
// Registration

// Registers the standard class of that name (case ignored) when it is one and not yet
// registered: true when it is registered now.
bool RegisterStandardClass(const std::u16string& Name);
