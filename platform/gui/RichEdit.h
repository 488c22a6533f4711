// The rich-edit window classes "RichEdit20W" and "RichEdit20A": their styles, messages,
// notifications and records. A document of paragraphs, each ended by a CR, with runs of
// character format and one paragraph format per paragraph. Positions count UTF-16 units
// of that text (one unit per paragraph break). "RichEdit20A" takes and gives 8-bit text
// in UTF-8, the platform's 8-bit page; both classes take the W records below.
// The classes are registered the first time a window of one of them is made, or by
// LoadRichEditLibrary. A window is used on the thread that made it.
#pragma once

#include <string>

#include "platform/gui/WinGdi.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/WinUser_Controls.h"

// The leading fields of every WM_NOTIFY record.
struct NMHDR {
  HWND hwndFrom = nullptr;
  UINT_PTR idFrom = 0;
  UINT code = 0;
};

inline constexpr DWORD ES_SAVESEL = 0x8000, ES_SUNKEN = 0x4000, ES_DISABLENOSCROLL = 0x2000,
                       ES_SELECTIONBAR = 0x01000000, ES_NOOLEDRAGDROP = 0x8;
// EM_SETOPTIONS: how the bits combine, and the bit of automatic word selection.
inline constexpr WPARAM ECOOP_SET = 1, ECOOP_OR = 2, ECOOP_AND = 3, ECOOP_XOR = 4;
inline constexpr DWORD ECO_AUTOWORDSELECTION = 0x1, ECO_SELECTIONBAR = 0x01000000;

inline constexpr UINT EM_CANPASTE = WM_USER + 50, EM_DISPLAYBAND = WM_USER + 51, EM_EXGETSEL = WM_USER + 52,
                      EM_EXLIMITTEXT = WM_USER + 53, EM_EXLINEFROMCHAR = WM_USER + 54, EM_EXSETSEL = WM_USER + 55,
                      EM_FINDTEXT = WM_USER + 56, EM_FORMATRANGE = WM_USER + 57, EM_GETCHARFORMAT = WM_USER + 58,
                      EM_GETEVENTMASK = WM_USER + 59, EM_GETOLEINTERFACE = WM_USER + 60,
                      EM_GETPARAFORMAT = WM_USER + 61, EM_GETSELTEXT = WM_USER + 62, EM_HIDESELECTION = WM_USER + 63,
                      EM_PASTESPECIAL = WM_USER + 64, EM_REQUESTRESIZE = WM_USER + 65, EM_SELECTIONTYPE = WM_USER + 66,
                      EM_SETBKGNDCOLOR = WM_USER + 67, EM_SETCHARFORMAT = WM_USER + 68, EM_SETEVENTMASK = WM_USER + 69,
                      EM_SETOLECALLBACK = WM_USER + 70, EM_SETPARAFORMAT = WM_USER + 71,
                      EM_SETTARGETDEVICE = WM_USER + 72, EM_STREAMIN = WM_USER + 73, EM_STREAMOUT = WM_USER + 74,
                      EM_GETTEXTRANGE = WM_USER + 75, EM_SETOPTIONS = WM_USER + 77, EM_GETOPTIONS = WM_USER + 78,
                      EM_SETUNDOLIMIT = WM_USER + 82, EM_REDO = WM_USER + 84, EM_CANREDO = WM_USER + 85,
                      EM_SETTEXTMODE = WM_USER + 89, EM_GETTEXTMODE = WM_USER + 90, EM_AUTOURLDETECT = WM_USER + 91,
                      EM_GETAUTOURLDETECT = WM_USER + 92, EM_GETTEXTLENGTHEX = WM_USER + 95,
                      EM_SETTEXTEX = WM_USER + 97, EM_SETLANGOPTIONS = WM_USER + 120, EM_GETLANGOPTIONS = WM_USER + 121,
                      EM_SETEDITSTYLE = WM_USER + 204, EM_GETEDITSTYLE = WM_USER + 205;

inline constexpr UINT EN_MSGFILTER = 0x700, EN_REQUESTRESIZE = 0x701, EN_SELCHANGE = 0x702, EN_PROTECTED = 0x704,
                      EN_SAVECLIPBOARD = 0x708, EN_LINK = 0x70B;

inline constexpr DWORD ENM_NONE = 0, ENM_CHANGE = 0x1, ENM_UPDATE = 0x2, ENM_SCROLL = 0x4, ENM_KEYEVENTS = 0x10000,
                       ENM_MOUSEEVENTS = 0x20000, ENM_REQUESTRESIZE = 0x40000, ENM_SELCHANGE = 0x80000,
                       ENM_PROTECTED = 0x200000, ENM_LINK = 0x4000000;

// Character format: mask bits, effects (the low effect bits share the mask's values).
inline constexpr DWORD CFM_BOLD = 0x1, CFM_ITALIC = 0x2, CFM_UNDERLINE = 0x4, CFM_STRIKEOUT = 0x8, CFM_PROTECTED = 0x10,
                       CFM_LINK = 0x20, CFM_WEIGHT = 0x400000, CFM_BACKCOLOR = 0x04000000, CFM_CHARSET = 0x08000000,
                       CFM_OFFSET = 0x10000000, CFM_FACE = 0x20000000, CFM_COLOR = 0x40000000, CFM_SIZE = 0x80000000,
                       CFM_EFFECTS =
                           CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_STRIKEOUT | CFM_PROTECTED | CFM_LINK,
                       CFM_ALL = CFM_EFFECTS | CFM_SIZE | CFM_FACE | CFM_OFFSET | CFM_CHARSET;
inline constexpr DWORD CFE_BOLD = 0x1, CFE_ITALIC = 0x2, CFE_UNDERLINE = 0x4, CFE_STRIKEOUT = 0x8, CFE_PROTECTED = 0x10,
                       CFE_LINK = 0x20, CFE_AUTOCOLOR = 0x40000000;
inline constexpr WPARAM SCF_DEFAULT = 0x0, SCF_SELECTION = 0x1, SCF_WORD = 0x2, SCF_ALL = 0x4;

struct CHARFORMAT2W {
  UINT cbSize = sizeof(CHARFORMAT2W);
  DWORD dwMask = 0;
  DWORD dwEffects = 0;
  LONG yHeight = 0;  // twips
  LONG yOffset = 0;
  COLORREF crTextColor = 0;
  BYTE bCharSet = 0;
  BYTE bPitchAndFamily = 0;
  WCHAR szFaceName[LF_FACESIZE] = {};
  WORD wWeight = 0;
  SHORT sSpacing = 0;
  COLORREF crBackColor = 0;
  DWORD lcid = 0;
  DWORD dwReserved = 0;
  SHORT sStyle = 0;
  WORD wKerning = 0;
  BYTE bUnderlineType = 0;
  BYTE bAnimation = 0;
  BYTE bRevAuthor = 0;
  BYTE bReserved1 = 0;
};
using CHARFORMAT2 = CHARFORMAT2W;

// Paragraph format.
inline constexpr DWORD PFM_STARTINDENT = 0x1, PFM_RIGHTINDENT = 0x2, PFM_OFFSET = 0x4, PFM_ALIGNMENT = 0x8,
                       PFM_TABSTOPS = 0x10, PFM_NUMBERING = 0x20, PFM_OFFSETINDENT = 0x80000000,
                       PFM_ALL = PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET | PFM_ALIGNMENT | PFM_TABSTOPS |
    PFM_NUMBERING | PFM_OFFSETINDENT;
inline constexpr WORD PFA_LEFT = 1, PFA_RIGHT = 2, PFA_CENTER = 3, PFA_JUSTIFY = 4;
inline constexpr WORD PFN_BULLET = 1;
inline constexpr int MAX_TAB_STOPS = 32;

struct PARAFORMAT2 {
  UINT cbSize = sizeof(PARAFORMAT2);
  DWORD dwMask = 0;
  WORD wNumbering = 0;
  WORD wEffects = 0;
  LONG dxStartIndent = 0;  // twips, as every measure here
  LONG dxRightIndent = 0;
  LONG dxOffset = 0;
  WORD wAlignment = 0;
  SHORT cTabCount = 0;
  LONG rgxTabs[MAX_TAB_STOPS] = {};
  LONG dySpaceBefore = 0;
  LONG dySpaceAfter = 0;
  LONG dyLineSpacing = 0;
  SHORT sStyle = 0;
  BYTE bLineSpacingRule = 0;
  BYTE bOutlineLevel = 0;
  WORD wShadingWeight = 0;
  WORD wShadingStyle = 0;
  WORD wNumberingStart = 0;
  WORD wNumberingStyle = 0;
  WORD wNumberingTab = 0;
  WORD wBorderSpace = 0;
  WORD wBorderWidth = 0;
  WORD wBorders = 0;
};

struct CHARRANGE {
  LONG cpMin = 0;
  LONG cpMax = 0;
};

struct TEXTRANGEW {
  CHARRANGE chrg;
  WCHAR* lpstrText = nullptr;  // room for the range and a terminating 0
};

// Stream formats and flags.
inline constexpr WPARAM SF_TEXT = 0x1, SF_RTF = 0x2, SF_RTFNOOBJS = 0x3, SF_TEXTIZED = 0x4, SF_UNICODE = 0x10,
                        SFF_PLAINRTF = 0x4000, SFF_SELECTION = 0x8000;

// Called for each block: fills or takes up to cb bytes, sets *pcb to the count; a
// non-zero answer ends the stream with that error. Reading ends when *pcb is 0.
using EDITSTREAMCALLBACK = DWORD (*)(DWORD_PTR dwCookie, BYTE* pbBuff, LONG cb, LONG* pcb);
struct EDITSTREAM {
  DWORD_PTR dwCookie = 0;
  DWORD dwError = 0;
  EDITSTREAMCALLBACK pfnCallback = nullptr;
};

// Printing: rc and rcPage are twips on hdc; chrg the text still to format (cpMax -1: to
// the end). EM_FORMATRANGE answers the first position not on the page.
struct FORMATRANGE {
  HDC hdc = nullptr;
  HDC hdcTarget = nullptr;
  RECT rc{};
  RECT rcPage{};
  CHARRANGE chrg;
};

inline constexpr LRESULT SEL_EMPTY = 0x0, SEL_TEXT = 0x1, SEL_OBJECT = 0x2, SEL_MULTICHAR = 0x4, SEL_MULTIOBJECT = 0x8;

inline constexpr WPARAM TM_PLAINTEXT = 1, TM_RICHTEXT = 2, TM_SINGLELEVELUNDO = 4, TM_MULTILEVELUNDO = 8,
                        TM_SINGLECODEPAGE = 16, TM_MULTICODEPAGE = 32;

inline constexpr DWORD GTL_DEFAULT = 0, GTL_USECRLF = 1, GTL_PRECISE = 2, GTL_CLOSE = 4, GTL_NUMCHARS = 8,
                       GTL_NUMBYTES = 16;
struct GETTEXTLENGTHEX {
  DWORD flags = 0;
  UINT codepage = 1200;
};

inline constexpr DWORD ST_DEFAULT = 0, ST_KEEPUNDO = 1, ST_SELECTION = 2;
struct SETTEXTEX {
  DWORD flags = 0;
  UINT codepage = 0;  // 1200: lParam is UTF-16; else 8-bit in that page (0: the 8-bit page)
};

// Options kept and answered back (they change nothing here).
inline constexpr DWORD IMF_AUTOKEYBOARD = 0x1, IMF_AUTOFONT = 0x2, IMF_IMECANCELCOMPLETE = 0x4,
                       IMF_IMEALWAYSSENDNOTIFY = 0x8;
inline constexpr DWORD SES_USECTF = 0x10000, SES_CTFALLOWEMBED = 0x200000;

struct ENLINK {
  NMHDR nmhdr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  CHARRANGE chrg;
};

struct ENPROTECTED {
  NMHDR nmhdr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  CHARRANGE chrg;
};

struct REQRESIZE {
  NMHDR nmhdr;
  RECT rc{};
};

struct ENSAVECLIPBOARD {
  NMHDR nmhdr;
  LONG cObjectCount = 0;
  LONG cch = 0;
};

struct SELCHANGE {
  NMHDR nmhdr;
  CHARRANGE chrg;
  WORD seltyp = 0;
};

// The object character that stands for a kept picture or object group.
inline constexpr char16_t kRichObjectChar = 0xFFFC;

// "RICHED20.DLL" (any case) registers the rich-edit classes and answers a non-null
// module; any other name answers null. FreeLibrary of it does nothing.
HMODULE LoadRichEditLibrary(const std::u16string& Name);
