// The picture of a document: our model serialised (every element carrying its index in
// TWebDocument::Elements), laid out by litehtml from the user-agent style sheet
// (res/ua.css) and the page's own sheets, and painted with our GDI: fonts by
// CreateFontIndirectW at 96 DPI (16 px Times New Roman by default), text by ExtTextOutW,
// pictures decoded by TJPEGImage, TPngImage and TBitmap (other formats draw as an empty
// box of their size). Form controls draw the model's current state at every paint
// (WebControls), so a value set through the model shows at the next paint.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "platform/gui/WinUser.h"

#include "platform/gui/WinGdi.h"
#include "platform/web/WebDocument.h"

namespace web {

// Seconds of processor time a layout may take before it is given up (the laying thread's own,
// so a machine busy with other work does not refuse a page it would lay out idle).
constexpr int kLayoutSeconds = 10;

class TWebPage {
public:
  // A page of the document; nothing is laid out until Layout.
  explicit TWebPage(std::shared_ptr<TWebDocument> Doc);
  ~TWebPage();
  TWebPage(const TWebPage&) = delete;
  TWebPage& operator=(const TWebPage&) = delete;

  const std::shared_ptr<TWebDocument>& Document() const { return FDoc; }

  // Seconds a layout started from now on may take (kLayoutSeconds unless set): a test gives
  // its page none, so the deadline is reached without a page slow enough for every machine.
  int LayoutSeconds = kLayoutSeconds;

  // Lays the page out for a viewport of that size (the width wraps the text); again after
  // the document's tree or a control's size changed. Runs on the calling thread.
  void Layout(int ViewWidth, int ViewHeight);
  // Forgets the layout, so the next Layout reads the document's style sheets and pictures
  // again (some arrived since).
  void Reload();

  // Lays the page out afresh (style sheets and pictures as they are now) on a worker
  // thread, replacing a layout already under way; Message is posted to Notify when it is
  // done. The page keeps drawing and hit-testing its previous layout until TakeLayout.
  // A layout past LayoutSeconds is given up for a short page that says so.
  void StartLayout(int ViewWidth, int ViewHeight, HWND Notify, UINT Message);
  // Makes a finished layout the page's; false when none is finished (a notification of a
  // layout replaced or cancelled since).
  bool TakeLayout();
  // Drops the layout under way, if any; the previous one stays.
  void CancelLayout();
  bool LayingOut() const { return FJob != nullptr; }
  // Why the layout shown was given up for a short page saying so ("page too complex: …"),
  // "" when the page itself was laid out.
  const std::string& LayoutRefusal() const;
  // The laid-out page's size (at least the viewport's).
  int Width() const;
  int Height() const;

  // Paints the page's part at (ScrollX, ScrollY) onto Dc's origin, inside Clip (device
  // coordinates). The page's background is the root's, else white.
  void Draw(HDC Dc, int ScrollX, int ScrollY, const RECT& Clip);

  // The model's element whose box is innermost at a page point (null over nothing).
  TWebNode* ElementAt(int X, int Y) const;
  // The border box of an element on the page (empty when it has no box).
  RECT BoxOf(const TWebNode* Element) const;
  // The page position of an element with that id or name attribute (for a fragment);
  // false when none.
  bool AnchorPosition(const std::string& Name, int& Y) const;

  // The element the view gives the focus rectangle (and a text input's caret) to.
  TWebNode* Focused = nullptr;
  // Its caret and the other end of its selection (UTF-16 positions in its value).
  int Caret = 0, SelectionAnchor = 0;
  // Each list box's first shown option and its active option (the view's state).
  std::map<const TWebNode*, int> ListTop, ListActive;
  // The option row of a list box at a page point (counted from its first shown option),
  // or -1 outside its rows.
  int ListRowAt(const TWebNode* Select, int X, int Y) const;
  // The caret position (UTF-16, in the value) of a text control nearest a page point, its
  // text slid as drawn for Caret; -1 when the element has no such box.
  int CaretAt(const TWebNode* Control, int X, int Y, int Caret) const;

private:
  struct TImpl;
  struct TJob;
  std::shared_ptr<TWebDocument> FDoc;
  std::unique_ptr<TImpl> FImpl;
  std::shared_ptr<TJob> FJob;  // the layout under way on its worker
};

// What litehtml may keep of a layout, by our measure of what it makes (elements, text runs,
// style selectors and their matches, table grids), before it is given up.
constexpr std::size_t kLayoutMemoryBytes = std::size_t(160) << 20;

// The markup litehtml is given: the document's tree with a "data-tvn" index on every
// element; controls' content is left out (they draw their state themselves) and button-like
// inputs become BUTTONs holding their label, so they size to it. Within bounds: tables
// nested more than 6 deep become plain blocks, and past 30,000 elements or 200,000 text runs
// the rest is left out (either ends the markup with a note that says so); the attributes
// that size a table's grid are clamped as browsers clamp them, and the style rules past
// 20,000 selectors are left out.
std::string PageMarkup(const TWebDocument& Doc);

}  // namespace web
