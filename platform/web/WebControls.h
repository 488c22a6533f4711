// The page's form controls as litehtml elements (internal to WebPaint): INPUT (text,
// password, checkbox, radio), SELECT and TEXTAREA. Their boxes come from the user-agent
// style sheet; each draws the model's current state (value, checkedness, the selected
// option) at every paint, found through the element's "data-tvn" index. BUTTON and the
// button-like inputs are plain BUTTON elements holding their label (see PageMarkup).
#pragma once

#include <litehtml.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

#include "platform/gui/WinGdi.h"

namespace web {

class TWebNode;

// litehtml keeps boxes in int and a page may place them anywhere in its range: what is
// added to their edges is added wide and clamped.
inline int ClampToInt(long long V) {
  return static_cast<int>(std::clamp<long long>(V, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
// How far from the page's origin (in pixels) a control is drawn and pointed into.
constexpr long long kMaxControlReach = 1LL << 28;
inline RECT EdgesOf(const litehtml::position& P) {
  return RECT{P.x, P.y, ClampToInt(static_cast<long long>(P.x) + P.width),
              ClampToInt(static_cast<long long>(P.y) + P.height)};
}

// A font litehtml holds by handle.
struct TPageFont {
  HFONT Font = nullptr;
  LOGFONTW Made{};  // what Font was made from
  unsigned Decoration = 0;  // litehtml's font_decoration bits
  int Ascent = 0;
  int Height = 0;
};

// What a control asks of its page while drawing.
struct IControlSite {
  virtual ~IControlSite() = default;
  virtual TWebNode* NodeOf(const litehtml::element& Element) const = 0;
  virtual bool HasFocus(const TWebNode* Node) const = 0;
  // The focused text control's caret and the other end of its selection (UTF-16
  // positions in its value).
  virtual void SelectionOf(int& Caret, int& Anchor) const = 0;
  // The first option a list box shows, and its active option (-1: none).
  virtual int ListTopOf(const TWebNode* Select) const = 0;
  virtual int ListActiveOf(const TWebNode* Select) const = 0;
  // Applies the current litehtml clip to the DC for one drawing operation.
  virtual int BeginClip(HDC Dc) = 0;
  virtual void EndClip(HDC Dc, int Saved) = 0;
  // The layout's budget, watching a control's element as it watches the page's others: a
  // selector tried on it, a style property of it looked up by Look (the answer, or null
  // where var() substitution passed its bound).
  virtual void SelectorTried() = 0;
  virtual const char* StyleLookup(const litehtml::element& Element, const char* Name,
                                  const std::function<const char*()>& Look) = 0;
};

// Our element for a control tag, or null for the tags litehtml draws itself.
std::shared_ptr<litehtml::element> CreateControlElement(const char* Tag, const litehtml::string_map& Attributes,
                                                        const std::shared_ptr<litehtml::document>& Doc,
                                                        IControlSite* Site);

// The rows a SELECT shows as a list box (its size, 4 for a multiple one without), or 0
// for a drop-down one.
int ListBoxRows(const TWebNode& Select);

// The caret position (UTF-16, in the value) nearest a page point over a text control whose
// content box is Content, its text slid as drawn for the current Caret; -1 when Element is
// none of ours.
int ControlCaretAt(litehtml::element& Element, const TWebNode& Node, const RECT& Content, int Caret, int X, int Y);

// The text a control shows (a password's dots, a select's chosen option), UTF-8.
std::string ControlCaption(const TWebNode& Node);

}  // namespace web
