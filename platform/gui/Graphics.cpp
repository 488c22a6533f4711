// Colours by name and value, and the font, pen, brush, canvas and picture classes over the drawing
// layer's objects.
#include "platform/gui/Graphics.h"

#include <algorithm>
#include <cstring>

#include "platform/core/CodePages.h"
#include "platform/rtl/SysUtils.h"

// --- colours -----------------------------------------------------------------------

COLORREF ColorToRGB(TColor color) {
  // System colours have the top bit set and so are negative as a signed TColor; the low byte is
  // the index, so clBtnFace (0x8000000F) asks for index 15. Non-negative values pass through,
  // clNone and clDefault included.
  if (color < 0) return GetSysColor(color & 0xFF);
  return static_cast<COLORREF>(color);
}

namespace {

struct NamedColor {
  TColor value;
  const char* name;
};

// Searched from the top in both directions. clLtGray and clDkGray have the same values as clSilver
// and clGray and are not listed, so those values are written as clSilver and clGray.
const NamedColor kColors[] = {{clBlack, "clBlack"},
                              {clMaroon, "clMaroon"},
                              {clGreen, "clGreen"},
                              {clOlive, "clOlive"},
                              {clNavy, "clNavy"},
                              {clPurple, "clPurple"},
                              {clTeal, "clTeal"},
                              {clGray, "clGray"},
                              {clSilver, "clSilver"},
                              {clRed, "clRed"},
                              {clLime, "clLime"},
                              {clYellow, "clYellow"},
                              {clBlue, "clBlue"},
                              {clFuchsia, "clFuchsia"},
                              {clAqua, "clAqua"},
                              {clWhite, "clWhite"},
                              {clMoneyGreen, "clMoneyGreen"},
                              {clSkyBlue, "clSkyBlue"},
                              {clCream, "clCream"},
                              {clMedGray, "clMedGray"},
                              {clScrollBar, "clScrollBar"},
                              {clBackground, "clBackground"},
                              {clActiveCaption, "clActiveCaption"},
                              {clInactiveCaption, "clInactiveCaption"},
                              {clMenu, "clMenu"},
                              {clWindow, "clWindow"},
                              {clWindowFrame, "clWindowFrame"},
                              {clMenuText, "clMenuText"},
                              {clWindowText, "clWindowText"},
                              {clCaptionText, "clCaptionText"},
                              {clActiveBorder, "clActiveBorder"},
                              {clInactiveBorder, "clInactiveBorder"},
                              {clAppWorkSpace, "clAppWorkSpace"},
                              {clHighlight, "clHighlight"},
                              {clHighlightText, "clHighlightText"},
                              {clBtnFace, "clBtnFace"},
                              {clBtnShadow, "clBtnShadow"},
                              {clGrayText, "clGrayText"},
                              {clBtnText, "clBtnText"},
                              {clInactiveCaptionText, "clInactiveCaptionText"},
                              {clBtnHighlight, "clBtnHighlight"},
                              {cl3DDkShadow, "cl3DDkShadow"},
                              {cl3DLight, "cl3DLight"},
                              {clInfoText, "clInfoText"},
                              {clInfoBk, "clInfoBk"},
                              {clNone, "clNone"},
                              {clDefault, "clDefault"}};

// Ignores case one byte at a time. Lengths are compared first, so a mere prefix of a name does not
// match; the unsigned char casts keep bytes above 127 within what tolower accepts.
bool SameText(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

bool IdentToColor(const std::string& ident, TColor& color) {
  for (const auto& c : kColors)
    if (SameText(ident, c.name)) {
      color = c.value;
      return true;
    }
  return false;
}

// Leaves ident untouched when it returns false, as IdentToColor does with color.
bool ColorToIdent(TColor color, std::string& ident) {
  for (const auto& c : kColors)
    if (c.value == color) {
      ident = c.name;
      return true;
    }
  return false;
}

std::string ColorToString(TColor color) {
  std::string name;
  if (ColorToIdent(color, name)) return name;
  char buf[16];
  // The value is printed as unsigned, so an unnamed negative colour such as 0x80000020 becomes
  // "$80000020", which StringToColor turns back into the same bits.
  std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(color));
  return buf;
}

// Tries the names first, then a number: hexadecimal after "$", decimal otherwise. A lone "$" and
// an empty string both end up empty here and raise EConvertError.
TColor StringToColor(const std::string& s) {
  TColor c;
  if (IdentToColor(s, c)) return c;
  std::string t = s;
  bool hex = !t.empty() && t[0] == '$';
  if (hex) t = t.substr(1);
  if (t.empty()) throw EConvertError("'" + s + "' is not a valid integer value");
  char* end = nullptr;
  long long v = std::strtoll(t.c_str(), &end, hex ? 16 : 10);
  // *end catches trailing characters. The range takes in both signed and unsigned 32-bit values,
  // because ColorToString writes system colours as numbers above INT32_MAX; strtoll saturates on
  // overflow, so overlong digits fail here too.
  if (*end || v < INT32_MIN || v > static_cast<long long>(UINT32_MAX))
    throw EConvertError("'" + s + "' is not a valid integer value");
  // Going through uint32_t keeps the bit pattern: "$80000005" is read as 2147483653 and comes out
  // as the negative clWindow.
  return static_cast<TColor>(static_cast<uint32_t>(v));
}

// --- graphics objects ------------------------------------------------------------------

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

namespace {
// A static inside a function is built on first use, so fonts constructed during static
// initialisation already find a name. Fonts copy the name, so a later change does not touch
// existing ones.
std::string& DefaultFontNameSlot() {
  static std::string name = "MS Sans Serif";
  return name;
}
}  // namespace

std::string DefaultFontName() { return DefaultFontNameSlot(); }
void SetDefaultFontName(const std::string& Name) { DefaultFontNameSlot() = Name; }

TFont::TFont() {
  FLogFont.lfHeight = -11;  // 8 points at 96 DPI
  SetName(DefaultFontNameSlot());
}

TFont::~TFont() {
  if (FHandle) DeleteObject(FHandle);
}

// Drops the cached handle so that the next Handle() builds one from the current fields. Listeners
// are told last, when the old handle is already gone; a canvas then knows it must select the font
// again.
void TFont::Modify() {
  if (FHandle) DeleteObject(FHandle);
  FHandle = nullptr;
  Changed();
}

// Copies the description but neither the handle nor OnChange: two fonts sharing one HFONT would
// both delete it, and a canvas must keep its own listener. Other source types go to the base
// class.
void TFont::Assign(const TPersistent* Source) {
  if (auto* f = dynamic_cast<const TFont*>(Source)) {
    FLogFont = f->FLogFont;
    FColor = f->FColor;
    PixelsPerInch = f->PixelsPerInch;
    Modify();
    return;
  }
  TGraphicsObject::Assign(Source);
}

HFONT TFont::Handle() {
  if (!FHandle) FHandle = CreateFontIndirectW(&FLogFont);
  return FHandle;
}

void TFont::SetHandle(HFONT Value) {
  LOGFONTW lf;
  // GetObjectW returns the number of bytes it stored, so a handle that is not a font leaves this
  // object unchanged.
  if (GetObjectW(Value, sizeof lf, &lf) != sizeof lf) return;
  FLogFont = lf;
  Modify();
}

void TFont::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  // The colour is not part of an HFONT, so the handle stays; the canvas applies the colour with
  // SetTextColor when it reselects the font.
  Changed();
}

void TFont::SetHeight(int Value) {
  if (FLogFont.lfHeight == Value) return;
  FLogFont.lfHeight = Value;
  Modify();
}

// The minus sign follows the LOGFONT rule that a negative height is the character height and a
// positive one the cell height. At 96 pixels per inch, size 8 gives 10.67, rounded to height -11,
// and -11 gives 8.25, read back as 8. A positive height reads as a negative size.
int TFont::Size() const { return -MulDiv(FLogFont.lfHeight, 72, PixelsPerInch); }
void TFont::SetSize(int Value) { SetHeight(-MulDiv(Value, PixelsPerInch, 72)); }

std::string TFont::Name() const { return WideToAnsi(std::u16string_view(FLogFont.lfFaceName)); }

void TFont::SetName(const std::string& Value) {
  std::u16string w = AnsiToWide(Value);
  // One element of lfFaceName is kept for the terminator, so longer names are cut. Clearing the
  // whole array below supplies that terminator and removes the tail of a longer earlier name.
  w.resize(std::min<size_t>(w.size(), LF_FACESIZE - 1));
  std::fill(std::begin(FLogFont.lfFaceName), std::end(FLogFont.lfFaceName), 0);
  std::copy(w.begin(), w.end(), FLogFont.lfFaceName);
  Modify();
}

TFontStyles TFont::Style() const {
  TFontStyles s = 0;
  // Weights from FW_BOLD upwards read as bold and lighter ones as not bold, so the exact weight is
  // not visible through Style.
  if (FLogFont.lfWeight >= FW_BOLD) s |= FontStyle(fsBold);
  if (FLogFont.lfItalic) s |= FontStyle(fsItalic);
  if (FLogFont.lfUnderline) s |= FontStyle(fsUnderline);
  if (FLogFont.lfStrikeOut) s |= FontStyle(fsStrikeOut);
  return s;
}

void TFont::SetStyle(TFontStyles Value) {
  // Setting the same style again keeps an unusual weight, such as 800. A change of any style bit,
  // even just italic, reduces the weight to FW_BOLD or FW_NORMAL.
  if (Value == Style()) return;
  FLogFont.lfWeight = (Value & FontStyle(fsBold)) ? FW_BOLD : FW_NORMAL;
  FLogFont.lfItalic = (Value & FontStyle(fsItalic)) ? 1 : 0;
  FLogFont.lfUnderline = (Value & FontStyle(fsUnderline)) ? 1 : 0;
  FLogFont.lfStrikeOut = (Value & FontStyle(fsStrikeOut)) ? 1 : 0;
  Modify();
}

void TFont::SetCharset(BYTE Value) {
  if (FLogFont.lfCharSet == Value) return;
  FLogFont.lfCharSet = Value;
  Modify();
}

TFontPitch TFont::Pitch() const {
  switch (FLogFont.lfPitchAndFamily & 3) {
    case FIXED_PITCH: return fpFixed;
    case VARIABLE_PITCH: return fpVariable;
    default: return fpDefault;
  }
}

void TFont::SetPitch(TFontPitch Value) {
  BYTE bits = Value == fpFixed ? FIXED_PITCH : Value == fpVariable ? VARIABLE_PITCH : DEFAULT_PITCH;
  // The pitch takes the low two bits; the font family in the upper bits must survive.
  FLogFont.lfPitchAndFamily = static_cast<BYTE>((FLogFont.lfPitchAndFamily & ~3) | bits);
  Modify();
}

void TFont::SetOrientation(int Value) {
  // GDI's default graphics mode expects escapement and orientation to be equal, so both take the
  // value, in tenths of a degree: 900 makes the text run upwards.
  FLogFont.lfEscapement = FLogFont.lfOrientation = Value;
  Modify();
}

TPen::~TPen() {
  if (FHandle) DeleteObject(FHandle);
}

void TPen::Modify() {
  if (FHandle) DeleteObject(FHandle);
  FHandle = nullptr;
  Changed();
}

void TPen::Assign(const TPersistent* Source) {
  if (auto* p = dynamic_cast<const TPen*>(Source)) {
    FColor = p->FColor, FWidth = p->FWidth, FStyle = p->FStyle, FMode = p->FMode;
    Modify();
    return;
  }
  TGraphicsObject::Assign(Source);
}

HPEN TPen::Handle() {
  // Indexed by TPenStyle, so the order must match that enum; psClear maps to PS_NULL.
  static const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
  if (!FHandle) FHandle = CreatePen(styles[FStyle], FWidth, ColorToRGB(FColor));
  return FHandle;
}

void TPen::SetColor(TColor Value) {
  if (FColor != Value) FColor = Value, Modify();
}
void TPen::SetWidth(int Value) {
  // A negative width is ignored without an error. Zero is accepted and gives GDI's one-pixel pen.
  if (FWidth != Value && Value >= 0) FWidth = Value, Modify();
}
void TPen::SetStyle(TPenStyle Value) {
  if (FStyle != Value) FStyle = Value, Modify();
}
void TPen::SetMode(TPenMode Value) {
  // The mode is not part of the HPEN, so the handle is kept and just the listener is told; the
  // canvas then applies the mode with SetROP2.
  if (FMode != Value) FMode = Value, Changed();
}

TBrush::~TBrush() {
  if (FHandle) DeleteObject(FHandle);
}

void TBrush::Modify() {
  if (FHandle) DeleteObject(FHandle);
  FHandle = nullptr;
  Changed();
}

void TBrush::Assign(const TPersistent* Source) {
  if (auto* b = dynamic_cast<const TBrush*>(Source)) {
    FColor = b->FColor, FStyle = b->FStyle, FBitmap = b->FBitmap;
    Modify();
    return;
  }
  TGraphicsObject::Assign(Source);
}

// A pattern bitmap with a handle takes precedence over the style. The clear brush is a stock
// object and is returned without being stored, so FHandle holds just brushes this object created
// and must delete. Hatch styles map by offset: bsHorizontal gives 0 (HS_HORIZONTAL) and
// bsDiagCross gives 5 (HS_DIAGCROSS), so the enum order matters.
HBRUSH TBrush::Handle() {
  if (FHandle) return FHandle;
  if (FBitmap && FBitmap->Handle()) FHandle = CreatePatternBrush(FBitmap->Handle());
  else if (FStyle == bsSolid) FHandle = CreateSolidBrush(ColorToRGB(FColor));
  else if (FStyle == bsClear) return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
  else FHandle = CreateHatchBrush(FStyle - bsHorizontal, ColorToRGB(FColor));
  return FHandle;
}

void TBrush::SetColor(TColor Value) {
  // A clear brush must go on even when the colour is equal, because setting a colour also makes it
  // solid.
  if (FColor == Value && FStyle != bsClear) return;
  FColor = Value;
  if (FStyle == bsClear) FStyle = bsSolid;
  Modify();
}
void TBrush::SetStyle(TBrushStyle Value) {
  if (FStyle != Value) FStyle = Value, Modify();
}
void TBrush::SetBitmap(TBitmap* Value) {
  // The pointer is kept and read again whenever Handle() has to build a brush, so the bitmap must
  // outlive its use here. Passing the same bitmap again still drops the cached brush, which makes
  // the next Handle() build the pattern anew.
  FBitmap = Value;
  Modify();
}

// --- canvas ------------------------------------------------------------------------------

TCanvas::TCanvas()
    : FFont(std::make_unique<TFont>()), FPen(std::make_unique<TPen>()), FBrush(std::make_unique<TBrush>()) {
  // A change clears just the matching bit; the object is selected again at the next Handle(). Each
  // object has a single OnChange slot, so replacing one of these handlers would leave the canvas
  // drawing with outdated objects.
  FFont->OnChange = [this](TObject*) { FState &= ~csFontValid; };
  FPen->OnChange = [this](TObject*) { FState &= ~csPenValid; };
  FBrush->OnChange = [this](TObject*) { FState &= ~csBrushValid; };
}

// Runs before the members are destroyed, so the canvas's font, pen and brush are out of the DC
// when their destructors delete the handles; GDI does not delete a pen or brush that is still
// selected.
TCanvas::~TCanvas() { SetHandle(nullptr); }

// Puts stock objects in place of the canvas's own and clears their bits, so the next RequiredState
// selects them again. The DC itself stays attached.
void TCanvas::DeselectHandles() {
  if (!FHandle) return;
  SelectObject(FHandle, GetStockObject(BLACK_PEN));
  SelectObject(FHandle, GetStockObject(HOLLOW_BRUSH));
  SelectObject(FHandle, GetStockObject(SYSTEM_FONT));
  FState &= ~(csFontValid | csPenValid | csBrushValid);
}

void TCanvas::SetHandle(HDC Value) {
  if (FHandle == Value) return;
  // Must come before FHandle changes: the old DC goes back to its owner without this canvas's
  // objects in it.
  DeselectHandles();
  FHandle = Value;
  // Only the handle bit is set, so a new DC gets its font, pen and brush on first use.
  FState = Value ? static_cast<unsigned>(csHandleValid) : 0u;
}

// Drawing methods fetch the DC through here, which is what brings pending font, pen and brush
// changes into it. The result is null when CreateHandle supplies nothing, as in the base class.
HDC TCanvas::Handle() {
  if (!FHandle) CreateHandle();
  RequiredState(csHandleValid | csFontValid | csPenValid | csBrushValid);
  return FHandle;
}

void TCanvas::RequiredState(unsigned Required) {
  if (!FHandle) CreateHandle();
  // Without a DC nothing is marked valid, so the selection is still pending when one arrives.
  if (!FHandle) return;
  // Just the parts both asked for and out of date are selected; repeated calls with nothing
  // changed cost no GDI calls.
  unsigned need = Required & ~FState;
  if (need & csFontValid) {
    SelectObject(FHandle, FFont->Handle());
    SetTextColor(FHandle, ColorToRGB(FFont->Color()));
  }
  if (need & csPenValid) {
    // Indexed by TPenMode; the order must match that enum.
    static const int rops[] = {R2_BLACK,       R2_WHITE,      R2_NOP,         R2_NOT,
                               R2_COPYPEN,     R2_NOTCOPYPEN, R2_MERGEPENNOT, R2_MASKPENNOT,
                               R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,    R2_NOTMERGEPEN,
                               R2_MASKPEN,     R2_NOTMASKPEN, R2_XORPEN,      R2_NOTXORPEN};
    SelectObject(FHandle, FPen->Handle());
    SetROP2(FHandle, rops[FPen->Mode()]);
  }
  if (need & csBrushValid) {
    SelectObject(FHandle, FBrush->Handle());
    SetBkColor(FHandle, ColorToRGB(FBrush->Color()));
    // A solid brush also fills the background behind text and the gaps in dashed lines and
    // hatches; other styles leave what is underneath.
    SetBkMode(FHandle, FBrush->Style() == bsSolid ? OPAQUE : TRANSPARENT);
  }
  FState |= need;
}

void TCanvas::Refresh() { DeselectHandles(); }

void TCanvas::Changing() {
  if (OnChanging) OnChanging(this);
}
void TCanvas::Changed() {
  if (OnChange) OnChange(this);
}

POINT TCanvas::PenPos() {
  POINT p{};
  GetCurrentPositionEx(Handle(), &p);
  return p;
}

RECT TCanvas::ClipRect() {
  RECT r{};
  GetClipBox(Handle(), &r);
  return r;
}

// Moves the position without drawing, so the change events are not raised.
void TCanvas::MoveTo(int X, int Y) { ::MoveToEx(Handle(), X, Y, nullptr); }

void TCanvas::LineTo(int X, int Y) {
  // The drawing methods share this order: OnChanging runs before Handle(), so font, pen or brush
  // changes made in that handler already apply to this drawing, and OnChange follows it.
  Changing();
  ::LineTo(Handle(), X, Y);
  Changed();
}

void TCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  Changing();
  ::Rectangle(Handle(), X1, Y1, X2, Y2);
  Changed();
}

void TCanvas::RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3) {
  Changing();
  ::RoundRect(Handle(), X1, Y1, X2, Y2, X3, Y3);
  Changed();
}

void TCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  Changing();
  ::Ellipse(Handle(), X1, Y1, X2, Y2);
  Changed();
}

void TCanvas::Polygon(const std::vector<POINT>& Points) {
  Changing();
  ::Polygon(Handle(), Points.data(), static_cast<int>(Points.size()));
  Changed();
}

void TCanvas::Polyline(const std::vector<POINT>& Points) {
  Changing();
  ::Polyline(Handle(), Points.data(), static_cast<int>(Points.size()));
  Changed();
}

void TCanvas::FillRect(const RECT& R) {
  Changing();
  HDC dc = Handle();
  ::FillRect(dc, &R, FBrush->Handle());
  Changed();
}

void TCanvas::FrameRect(const RECT& R) {
  Changing();
  HDC dc = Handle();
  ::FrameRect(dc, &R, FBrush->Handle());
  Changed();
}

void TCanvas::Frame3D(RECT& Rect, TColor TopColor, TColor BottomColor, int Width) {
  Changing();
  HDC dc = Handle();
  HPEN top = CreatePen(PS_SOLID, 1, ColorToRGB(TopColor));
  HPEN bottom = CreatePen(PS_SOLID, 1, ColorToRGB(BottomColor));
  // The pens are selected directly, past FPen, so the previous pen must be put back below: the
  // canvas still counts its own as selected, and these two must be out of the DC before they are
  // deleted.
  HGDIOBJ old = SelectObject(dc, top);
  // LineTo leaves out its end point. For Rect 0,0,10,10 the top pen draws from (0,9) up to (0,0)
  // and right to (8,0); the bottom pen draws (9,0) down to (9,9) and left to (0,9), so it owns
  // both shared corners. Rect then becomes 1,1,9,9. A Width of zero or less draws nothing.
  for (int i = 0; i < Width; ++i) {
    SelectObject(dc, top);
    MoveToEx(dc, Rect.left, Rect.bottom - 1, nullptr);
    ::LineTo(dc, Rect.left, Rect.top);
    ::LineTo(dc, Rect.right - 1, Rect.top);
    SelectObject(dc, bottom);
    MoveToEx(dc, Rect.right - 1, Rect.top, nullptr);
    ::LineTo(dc, Rect.right - 1, Rect.bottom - 1);
    ::LineTo(dc, Rect.left - 1, Rect.bottom - 1);
    InflateRect(&Rect, -1, -1);
  }
  SelectObject(dc, old);
  DeleteObject(top);
  DeleteObject(bottom);
  Changed();
}

void TCanvas::DrawFocusRect(const RECT& R) {
  Changing();
  ::DrawFocusRect(Handle(), &R);
  Changed();
}

void TCanvas::CopyRect(const RECT& Dest, TCanvas* Canvas, const RECT& Source) {
  if (!Canvas) return;
  Changing();
  // Stretches when the two sizes differ; CopyMode of this canvas, not of the source, is the raster
  // operation.
  StretchBlt(Handle(), Dest.left, Dest.top, Dest.right - Dest.left, Dest.bottom - Dest.top, Canvas->Handle(),
             Source.left, Source.top, Source.right - Source.left, Source.bottom - Source.top, CopyMode);
  Changed();
}

void TCanvas::Draw(int X, int Y, TGraphic* Graphic) {
  // A missing or empty graphic is skipped before the events, so listeners do not see a change.
  if (!Graphic || Graphic->Empty()) return;
  Changing();
  Graphic->Draw(this, RECT{X, Y, X + Graphic->Width(), Y + Graphic->Height()});
  Changed();
}

void TCanvas::StretchDraw(const RECT& R, TGraphic* Graphic) {
  if (!Graphic || Graphic->Empty()) return;
  Changing();
  Graphic->Draw(this, R);
  Changed();
}

void TCanvas::TextOut(int X, int Y, const std::string& Text) {
  Changing();
  HDC dc = Handle();
  ExtTextOutA(dc, X, Y, 0, nullptr, Text.data(), static_cast<UINT>(Text.size()), nullptr);
  // Leaves the pen position at the right end of the text, so that PenPos().x is where a following
  // piece of text would begin.
  MoveToEx(dc, X + TextWidth(Text), Y, nullptr);
  Changed();
}

void TCanvas::TextRect(const RECT& R, int X, int Y, const std::string& Text) {
  Changing();
  HDC dc = Handle();
  // ETO_OPAQUE fills the whole of R with the background colour, which RequiredState takes from the
  // brush; with a clear brush the text is drawn over what is there. Either way it is clipped to R.
  UINT options = ETO_CLIPPED | (FBrush->Style() != bsClear ? ETO_OPAQUE : 0);
  ExtTextOutA(dc, X, Y, options, &R, Text.data(), static_cast<UINT>(Text.size()), nullptr);
  Changed();
}

SIZE TCanvas::TextExtent(const std::string& Text) {
  // Zeroed first, so a failed measurement gives an empty size.
  SIZE s{};
  HDC dc = Handle();
  GetTextExtentPoint32A(dc, Text.data(), static_cast<int>(Text.size()), &s);
  return s;
}

// GetPixel returns CLR_INVALID for a point outside the clipping region, which arrives here as -1.
TColor TCanvas::Pixel(int X, int Y) { return static_cast<TColor>(GetPixel(Handle(), X, Y)); }

void TCanvas::SetPixel(int X, int Y, TColor Value) {
  Changing();
  ::SetPixel(Handle(), X, Y, ColorToRGB(Value));
  Changed();
}

// --- pictures ------------------------------------------------------------------------------

void TGraphic::LoadFromFile(const std::string& FileName) {
  // Other processes may read the file during the load but not write to it.
  TFileStream s(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(s);
}

void TGraphic::SaveToFile(const std::string& FileName) {
  TFileStream s(FileName, fmCreate);
  SaveToStream(s);
}
