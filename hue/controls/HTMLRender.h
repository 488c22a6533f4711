// The HTML text renderer behind every HTML caption, hint, menu item and status panel:
// a small subset of HTML (b, i, u, strikeout, sub, sup, p, br, ul, li, img, a, hr, font,
// comments and a few entities) is parsed into a flat list of items, laid out in lines
// (optionally word-wrapped) and painted through an off-screen bitmap. All text is UTF-16.
//
// Threads: user-interface thread only. Measuring needs no window: the measuring canvas
// is a memory DC made when the renderer is.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Graphics.h"

class THueHTMLData;
class THueHTMLRender;

// Kinds of items. Kinds 1, 2, 3 and 6 start a line.
enum THueHTMLItemKind : BYTE {
  hikText = 0,
  hikSoftBreak = 1,  // a line wrapped by AutoWrap
  hikBreak = 2,  // "br", and around "hr" and after "/ul"
  hikParagraph = 3,  // "p", and the start of every text
  hikImage = 4,
  hikRule = 5,
  hikListItem = 6,
  hikListSpacer = 7
};

// Item flags.
inline constexpr DWORD hifLink = 1, hifSubscript = 2, hifSuperscript = 4;

// A picture for the "src" of an "img" tag. Image stays owned by whoever supplies it
// and must live until the painting that asked for it is over.
using THueHTMLImageNeededEvent = std::function<void(TObject* Sender, const std::u16string& Src, TBitmap*& Image)>;
// A link of an HTML text was clicked.
using THueHTMLLinkClickEvent = std::function<void(TObject* Sender, const std::u16string& HRef)>;

// One run of text with one format, a picture, a rule or a spacer.
class THueHTMLItem : public TObject {
public:
  explicit THueHTMLItem(THueHTMLData* Owner) : FOwner(Owner) {}
  std::string ClassName() const override { return "THueHTMLItem"; }

  // Copies the format (style, height, colours, link reference, font name, colour-override
  // count, indent and flags), not the kind, text or measures.
  void AssignFormat(const THueHTMLItem& Source);
  // Pixels of the item on the owner's measuring canvas; a text run's width is cached.
  virtual int GetWidth();
  virtual int GetHeight(int& Descent);
  bool IsLineStart() const {
    return ItemType == hikSoftBreak || ItemType == hikBreak || ItemType == hikParagraph || ItemType == hikListItem;
  }

  THueHTMLData* FOwner;
  BYTE ItemType = hikText;
  std::u16string Text;  // a picture's source name
  TFontStyles Style = 0;
  int FontHeight = -11;  // framework convention: negative character height, positive cell height
  TColor FontBgColor = clNone;
  TColor FontColor = clWindowText;
  std::u16string LinkRef;
  std::u16string FontName;
  int OverColor = 0;  // open font tags that set a colour
  int TWidth = -1;  // cached text width, -1 unknown
  int Width = 0;  // laid-out width; a picture's or rule's given width
  int Height = 0;  // laid-out height; a picture's given height; a line start's line height
  int Indent = 0;  // left indent of the line
  DWORD Flags = 0;  // hifLink, hifSubscript, hifSuperscript
};

// A line start: kinds 1, 2, 3 and 6.
class THueHTMLBreakItem : public THueHTMLItem {
public:
  using THueHTMLItem::THueHTMLItem;
  std::string ClassName() const override { return "THueHTMLBreakItem"; }
  int GetWidth() override;
  int GetHeight(int& Descent) override;

  int Align = 0;  // 0 left, 1 centre, 2 right
  int Descent = 0;
  int ListLevel = 0;
  int ListValue = 0;  // -1 for list items
};

// The result of one prepare. Owners set the defaults before preparing and read
// TextWidth and TextHeight after it.
class THueHTMLData : public TObject {
public:
  explicit THueHTMLData(THueHTMLRender* Render) : FRender(Render) {}
  std::string ClassName() const override { return "THueHTMLData"; }
  void ClearItems() { Items.clear(); }

  TColor LinkColor = clBlue;
  TFontStyles LinkStyle = FontStyle(fsUnderline);
  TColor DefaultColor = clWindowText;
  TFontStyles DefaultStyle = 0;
  int DefaultHeight = -11;
  BYTE Charset = 0;
  std::u16string DefaultFont = u"MS Sans Serif";
  TColor DefaultBgColor = clNone;
  std::vector<std::unique_ptr<THueHTMLItem>> Items;  // owned; always starts with a line start
  RECT Rect{};  // written by every paint
  int TextWidth = 0;
  int TextHeight = 0;
  THueHTMLRender* FRender;
};

// Not thread-safe; used by the control that owns it on the thread that runs the windows.
// Owns its data and every item in it; images handed over by OnImageNeeded stay the
// handler's.
class THueHTMLRender : public TObject {
public:
  THueHTMLRender();
  ~THueHTMLRender() override;
  THueHTMLRender(const THueHTMLRender&) = delete;
  THueHTMLRender& operator=(const THueHTMLRender&) = delete;
  std::string ClassName() const override { return "THueHTMLRender"; }

  // The renderer's own data (made and freed with it).
  THueHTMLData* Data() const { return FData.get(); }

  // PrepareToData on the renderer's own data.
  void PrepareText(const std::u16string& Text, int MaxWidth, bool AutoWrap);
  // Clears Data, parses Text (up to its first NUL) into it and lays it out; MaxWidth is
  // read only with AutoWrap. Malformed HTML raises nothing; any failure inside (an
  // exception of the image callback, for one) leaves Data without items and raises
  // Exception "Hue HTML engine error - the text is not valid HTML".
  void PrepareToData(const std::u16string& Text, int MaxWidth, THueHTMLData* Data, bool AutoWrap);
  // Paints the current data into R of Canvas, the text's point Origin at R's top-left.
  // BlendColor other than clNone shifts every text colour half-way (darker when its
  // luminance exceeds 128, else lighter).
  void DrawText(TCanvas* Canvas, POINT Origin, const RECT& R, TColor BlendColor);
  // True (and HRef its reference) when Point, painted with the same Origin and R, lies
  // on a link run.
  bool IsCursorOverLink(POINT Point, POINT Origin, const RECT& R, std::u16string& HRef);
  // The item under Point, null when none.
  THueHTMLItem* ItemAtPos(POINT Point, POINT Origin, const RECT& R);

  THueHTMLImageNeededEvent OnImageNeeded;

  // Selects the item's font into the measuring canvas (a link run takes LinkStyle).
  void SetMeasureFont(const THueHTMLItem& Item, int Height);
  TCanvas* MeasureCanvas() const { return FCanvas.get(); }

protected:
  // Image := null, then OnImageNeeded when assigned.
  virtual void TriggerImageNeeded(const std::u16string& Src, TBitmap*& Image);

private:
  friend class THueHTMLParser;
  void Layout(THueHTMLData& Data);

  std::unique_ptr<THueHTMLData> FData;
  THueHTMLData* FCurData = nullptr;
  std::unique_ptr<TBitmap> FBitmap;
  HDC FDC = nullptr;
  HGDIOBJ FOldBitmap = nullptr;
  std::unique_ptr<TCanvas> FCanvas;
};

// Height of a subscript or superscript run: two pixels less in magnitude.
int HueHTMLScriptHeight(int Height);
