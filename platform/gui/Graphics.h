// The framework's drawing classes over the drawing layer: colours, fonts, pens,
// brushes, the canvas, and pictures (bitmaps, icons, PNG and JPEG images).
//
// A drawing object belongs to one thread at a time (the drawing layer's handle table is
// locked, the objects over it are not). A canvas owns the font, pen and brush it selects
// and only borrows a handle given to it with SetHandle. Pictures raise EInvalidGraphic
// for data they cannot read (never reading past it) and for an unknown file extension;
// stream and file errors pass through as the stream raises them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/WinUser.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"

// ---------------------------------------------------------------------------------
// Colours: 0x00BBGGRR, or 0x80000000 + a system colour index.

using TColor = std::int32_t;

inline constexpr TColor clScrollBar = static_cast<TColor>(0x80000000u), clBackground = static_cast<TColor>(0x80000001u),
                        clActiveCaption = static_cast<TColor>(0x80000002u),
                        clInactiveCaption = static_cast<TColor>(0x80000003u), clMenu = static_cast<TColor>(0x80000004u),
                        clWindow = static_cast<TColor>(0x80000005u), clWindowFrame = static_cast<TColor>(0x80000006u),
                        clMenuText = static_cast<TColor>(0x80000007u), clWindowText = static_cast<TColor>(0x80000008u),
                        clCaptionText = static_cast<TColor>(0x80000009u),
                        clActiveBorder = static_cast<TColor>(0x8000000Au),
                        clInactiveBorder = static_cast<TColor>(0x8000000Bu),
                        clAppWorkSpace = static_cast<TColor>(0x8000000Cu),
                        clHighlight = static_cast<TColor>(0x8000000Du),
                        clHighlightText = static_cast<TColor>(0x8000000Eu),
                        clBtnFace = static_cast<TColor>(0x8000000Fu), clBtnShadow = static_cast<TColor>(0x80000010u),
                        clGrayText = static_cast<TColor>(0x80000011u), clBtnText = static_cast<TColor>(0x80000012u),
                        clInactiveCaptionText = static_cast<TColor>(0x80000013u),
                        clBtnHighlight = static_cast<TColor>(0x80000014u),
                        cl3DDkShadow = static_cast<TColor>(0x80000015u), cl3DLight = static_cast<TColor>(0x80000016u),
                        clInfoText = static_cast<TColor>(0x80000017u), clInfoBk = static_cast<TColor>(0x80000018u);
inline constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
                        clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
                        clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
                        clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clLtGray = 0xC0C0C0,
                        clDkGray = 0x808080, clWhite = 0xFFFFFF, clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6,
                        clCream = 0xF0FBFF, clMedGray = 0xA4A0A0, clNone = 0x1FFFFFFF, clDefault = 0x20000000;

// A system colour resolved through GetSysColor; other values unchanged.
COLORREF ColorToRGB(TColor color);
// "clRed" ↔ colour; false / empty when not a named colour.
bool IdentToColor(const std::string& ident, TColor& color);
bool ColorToIdent(TColor color, std::string& ident);
std::string ColorToString(TColor color);  // a name, else "$00BBGGRR"
TColor StringToColor(const std::string& s);  // raises EConvertError for bad text

// ---------------------------------------------------------------------------------

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = std::uint8_t;  // bit i = TFontStyle i
constexpr TFontStyles FontStyle(TFontStyle s) { return static_cast<TFontStyles>(1u << s); }
enum TFontPitch { fpDefault, fpVariable, fpFixed };
ENUM_TYPEINFO(TFontStyle, fsBold, fsItalic, fsUnderline, fsStrikeOut)
ENUM_TYPEINFO(TFontPitch, fpDefault, fpVariable, fpFixed)
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode {
  pmBlack,
  pmWhite,
  pmNop,
  pmNot,
  pmCopy,
  pmNotCopy,
  pmMergePenNot,
  pmMaskPenNot,
  pmMergeNotPen,
  pmMaskNotPen,
  pmMerge,
  pmNotMerge,
  pmMask,
  pmNotMask,
  pmXor,
  pmNotXor
};
enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross };

class TBitmap;

// Base of fonts, pens and brushes: one GDI handle made on demand, and a change event.
class TGraphicsObject : public TPersistent {
public:
  TNotifyEvent OnChange;

protected:
  void Changed();
};

// The face name a new font takes: "MS Sans Serif" until the program sets its own for
// every font made afterwards.
std::string DefaultFontName();
void SetDefaultFontName(const std::string& Name);

class TFont : public TGraphicsObject {
public:
  TFont();
  ~TFont() override;
  std::string ClassName() const override { return "TFont"; }
  void Assign(const TPersistent* Source) override;

  HFONT Handle();
  void SetHandle(HFONT Value);  // takes the handle's logical font; the handle stays the caller's
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  int Height() const { return FLogFont.lfHeight; }
  void SetHeight(int Value);
  int Size() const;  // points at PixelsPerInch
  void SetSize(int Value);
  std::string Name() const;
  void SetName(const std::string& Value);
  TFontStyles Style() const;
  void SetStyle(TFontStyles Value);
  BYTE Charset() const { return FLogFont.lfCharSet; }
  void SetCharset(BYTE Value);
  TFontPitch Pitch() const;
  void SetPitch(TFontPitch Value);
  int Orientation() const { return FLogFont.lfEscapement; }
  void SetOrientation(int Value);
  int PixelsPerInch = 96;

  // In form streams a font is "Font.Charset", "Font.Color", "Font.Height", "Font.Name",
  // "Font.Pitch" (only when not fpDefault) and "Font.Style" (a set, written even when
  // empty). Size is Height in points, so it is not written twice. Orientation is not
  // kept in streams.
  PUBLISHED(TFont, TGraphicsObject, PUBLISHED_PROPERTY(Charset, Charset, SetCharset),
            PUBLISHED_PROPERTY(Color, Color, SetColor), PUBLISHED_PROPERTY(Height, Height, SetHeight),
            PUBLISHED_PROPERTY(Name, Name, SetName), DefaultPitch(PUBLISHED_PROPERTY(Pitch, Pitch, SetPitch)),
            NotStored(PUBLISHED_PROPERTY(Size, Size, SetSize)), PUBLISHED_PROPERTY(Style, StyleSet, SetStyleSet))

private:
  // Style as the set type form streams write.
  TSet<TFontStyle> StyleSet() const { return TSet<TFontStyle>::FromBits(Style()); }
  void SetStyleSet(TSet<TFontStyle> Value) { SetStyle(static_cast<TFontStyles>(Value.Bits())); }
  static TPropInfo DefaultPitch(TPropInfo P) {
    P.HasDefault = true;
    P.Default = fpDefault;
    return P;
  }
  static TPropInfo NotStored(TPropInfo P) {
    P.Stored = false;
    return P;
  }
  void Modify();
  LOGFONTW FLogFont;
  TColor FColor = clWindowText;
  HFONT FHandle = nullptr;
};

class TPen : public TGraphicsObject {
public:
  TPen() = default;
  ~TPen() override;
  std::string ClassName() const override { return "TPen"; }
  void Assign(const TPersistent* Source) override;
  HPEN Handle();
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  int Width() const { return FWidth; }
  void SetWidth(int Value);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle Value);
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode Value);

private:
  void Modify();
  TColor FColor = clBlack;
  int FWidth = 1;
  TPenStyle FStyle = psSolid;
  TPenMode FMode = pmCopy;
  HPEN FHandle = nullptr;
};

class TBrush : public TGraphicsObject {
public:
  TBrush() = default;
  ~TBrush() override;
  std::string ClassName() const override { return "TBrush"; }
  void Assign(const TPersistent* Source) override;
  HBRUSH Handle();
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);  // also makes a clear brush solid
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle Value);
  TBitmap* Bitmap() const { return FBitmap; }
  void SetBitmap(TBitmap* Value);  // pattern; not owned

private:
  void Modify();
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
  TBitmap* FBitmap = nullptr;
  HBRUSH FHandle = nullptr;
};

class TGraphic;

// A drawing surface: a device context with a font, a pen and a brush selected
// into it whenever it is drawn on.
class TCanvas : public TPersistent {
public:
  TCanvas();
  ~TCanvas() override;
  std::string ClassName() const override { return "TCanvas"; }

  HDC Handle();  // asks CreateHandle when there is none
  void SetHandle(HDC Value);  // the DC stays its owner's
  bool HandleAllocated() const { return FHandle != nullptr; }
  TFont* Font() { return FFont.get(); }
  TPen* Pen() { return FPen.get(); }
  TBrush* Brush() { return FBrush.get(); }
  void SetFont(const TFont* Value) { FFont->Assign(Value); }
  POINT PenPos();
  DWORD CopyMode = SRCCOPY;
  RECT ClipRect();

  void MoveTo(int X, int Y);
  void LineTo(int X, int Y);
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Rectangle(const RECT& R) { Rectangle(R.left, R.top, R.right, R.bottom); }
  void RoundRect(int X1, int Y1, int X2, int Y2, int X3, int Y3);
  void Ellipse(int X1, int Y1, int X2, int Y2);
  void Polygon(const std::vector<POINT>& Points);
  void Polyline(const std::vector<POINT>& Points);
  void FillRect(const RECT& R);
  void FrameRect(const RECT& R);
  // Width one-pixel rings drawn inward, TopColor on the left and top, BottomColor on the
  // right and bottom; Rect shrinks by Width on every side.
  void Frame3D(RECT& Rect, TColor TopColor, TColor BottomColor, int Width);
  void DrawFocusRect(const RECT& R);
  void CopyRect(const RECT& Dest, TCanvas* Canvas, const RECT& Source);
  // Source of Bitmap (stretched to Dest) with every pixel of Color replaced by the brush;
  // with a clear brush those pixels are left as they were on the canvas.
  void BrushCopy(const RECT& Dest, TBitmap* Bitmap, const RECT& Source, TColor Color);
  void Draw(int X, int Y, TGraphic* Graphic);
  void StretchDraw(const RECT& R, TGraphic* Graphic);
  void TextOut(int X, int Y, const std::string& Text);
  void TextRect(const RECT& R, int X, int Y, const std::string& Text);
  SIZE TextExtent(const std::string& Text);
  int TextWidth(const std::string& Text) { return TextExtent(Text).cx; }
  int TextHeight(const std::string& Text) { return TextExtent(Text).cy; }
  TColor Pixel(int X, int Y);
  void SetPixel(int X, int Y, TColor Value);
  void Refresh();  // reselects the stock objects, so handles can change

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

protected:
  virtual void CreateHandle() {}  // descendants (bitmap and control canvases) supply a DC here
  void Changing();
  void Changed();
  enum State : unsigned { csHandleValid = 1, csFontValid = 2, csPenValid = 4, csBrushValid = 8 };
  void RequiredState(unsigned Required);
  void DeselectHandles();

private:
  HDC FHandle = nullptr;
  unsigned FState = 0;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TBrush> FBrush;
};

// ---------------------------------------------------------------------------------
// Pictures

// Progress of a long load or save: starting at 0 %, running, ending at 100 % (or at 0 %
// with the failure's message while a failure propagates).
enum TProgressStage { psStarting, psRunning, psEnding };
using TGraphicProgressEvent = std::function<void(TObject* Sender, TProgressStage Stage, std::uint8_t PercentDone,
                                                 bool RedrawNow, const RECT& R, const std::string& Msg)>;

class TGraphic : public TPersistent {
public:
  TGraphicProgressEvent OnProgress;
  void Progress(TProgressStage Stage, std::uint8_t PercentDone, const std::string& Msg = {}) {
    if (OnProgress) OnProgress(this, Stage, PercentDone, false, RECT{}, Msg);
  }

  std::string ClassName() const override { return "TGraphic"; }
  virtual bool Empty() const = 0;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int Value) = 0;
  virtual void SetHeight(int Value) = 0;
  virtual void LoadFromStream(TStream& Stream) = 0;  // raises EInvalidGraphic on bad data
  virtual void SaveToStream(TStream& Stream) = 0;
  // Through a file stream: EFOpenError / EFCreateError when the file cannot be had.
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);
  bool Transparent() const { return FTransparent; }
  virtual void SetTransparent(bool Value) { FTransparent = Value; }
  // Paints the picture stretched over R.
  virtual void Draw(TCanvas* ACanvas, const RECT& R) = 0;
  // The clipboard, which the caller has open. Save gives the format, the global block (the
  // caller hands it to SetClipboardData) and a palette (none here); a graphic may set
  // further formats of its own meanwhile. Load reads the block of that format. The base
  // class knows no format: EInvalidGraphic "Unsupported clipboard format".
  virtual void SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette);
  virtual void LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette);
  TNotifyEvent OnChange;

protected:
  void Changed() {
    if (OnChange) OnChange(this);
  }
  bool FTransparent = false;
};

class EInvalidGraphic : public Exception {
public:
  using Exception::Exception;
};
// An operation a picture class does not support, or its own data errors.
class EInvalidGraphicOperation : public Exception {
public:
  using Exception::Exception;
};

// A resource asked for by name is not in the module: "Resource NAME not found".
class EResNotFound : public Exception {
public:
  using Exception::Exception;
};

enum TPixelFormat { pfDevice, pf1bit, pf24bit, pf32bit };

// A bitmap with its own canvas. Colour bitmaps are 32-bit DIB sections, top-down,
// so ScanLine rows are direct memory.
class TBitmap : public TGraphic {
public:
  TBitmap();
  ~TBitmap() override;
  std::string ClassName() const override { return "TBitmap"; }
  void Assign(const TPersistent* Source) override;

  bool Empty() const override { return !FHandle; }
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetWidth(int Value) override { SetSize(Value, FHeight); }
  void SetHeight(int Value) override { SetSize(FWidth, Value); }
  void SetSize(int AWidth, int AHeight);
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat Value);
  bool Monochrome() const { return FPixelFormat == pf1bit; }
  void SetMonochrome(bool Value) { SetPixelFormat(Value ? pf1bit : pf32bit); }
  // Owned by the bitmap; drawing on it draws into the bitmap.
  TCanvas* Canvas();
  HBITMAP Handle() { return FHandle; }
  void SetHandle(HBITMAP Value);  // takes ownership
  // The bitmap resource Name of the module; raises EResNotFound when there is none.
  void LoadFromResourceName(HINSTANCE Instance, const std::string& Name);
  HBITMAP ReleaseHandle();  // gives it up
  // Row's first byte (pf24bit and pf32bit); valid until the size or format changes.
  // EInvalidGraphic for a row outside the bitmap or an empty one.
  void* ScanLine(int Row);
  TColor TransparentColor();  // the bottom-left pixel unless set
  void SetTransparentColor(TColor Value) { FTransparentColor = Value; }
  void LoadFromStream(TStream& Stream) override;  // .bmp
  void SaveToStream(TStream& Stream) override;
  // CF_DIB: the .bmp without its file header.
  void SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) override;
  void LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) override;
  void Draw(TCanvas* ACanvas, const RECT& R) override;
  // A bitmap property of a form stream: binary "Data", a 32-bit byte count and the .bmp
  // (only when not empty). A count that disagrees with the bytes raises EReadError, bad
  // .bmp bytes EInvalidGraphic.
  void DefineProperties(TFiler* Filer) override;
  void ReadData(TStream& Stream);
  void WriteData(TStream& Stream);

private:
  class BitmapCanvas;
  void Rebuild(int w, int h, TPixelFormat f, bool keep);
  HBITMAP FHandle = nullptr;
  void* FBits = nullptr;
  int FWidth = 0, FHeight = 0;
  TPixelFormat FPixelFormat = pf32bit;
  TColor FTransparentColor = clDefault;
  std::unique_ptr<TCanvas> FCanvas;
};

// A CF_DIB block's bytes as a .bmp file (its file header put in front) and back; empty
// when the bytes are no DIB whose colour table and header fit in them.
std::string BmpFileOfDib(const std::string& Dib);
std::string DibOfBmpFile(const std::string& File);

class TIcon : public TGraphic {
public:
  ~TIcon() override;
  std::string ClassName() const override { return "TIcon"; }
  bool Empty() const override { return !FHandle; }
  int Width() const override;
  int Height() const override;
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  HICON Handle() const { return FHandle; }
  void SetHandle(HICON Value);  // takes ownership
  // Another icon: a copy of its image (an empty one empties this); else EConvertError.
  void Assign(const TPersistent* Source) override;
  // The rest of the stream as an .ico file (its first image); EInvalidGraphic when it is not one.
  void LoadFromStream(TStream& Stream) override;
  // An .ico file of one 32-bit image with its AND mask; nothing for an empty icon.
  void SaveToStream(TStream& Stream) override;
  // A private icon format (registered for TIcon by its owner): the block is an .ico file.
  void LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) override;
  void Draw(TCanvas* ACanvas, const RECT& R) override;

private:
  HICON FHandle = nullptr;
};

// Compressed pictures, decoded into a bitmap.
class TJPEGImage : public TGraphic {
public:
  std::string ClassName() const override { return "TJPEGImage"; }
  bool Empty() const override { return FBitmap.Empty(); }
  int Width() const override { return FBitmap.Width(); }
  int Height() const override { return FBitmap.Height(); }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
  void Draw(TCanvas* ACanvas, const RECT& R) override { FBitmap.Draw(ACanvas, R); }
  TBitmap* Bitmap() { return &FBitmap; }
  int CompressionQuality = 90;

private:
  TBitmap FBitmap;
};

class TPngImage : public TGraphic {
public:
  std::string ClassName() const override { return "TPngImage"; }
  bool Empty() const override { return FBitmap.Empty(); }
  int Width() const override { return FBitmap.Width(); }
  int Height() const override { return FBitmap.Height(); }
  void SetWidth(int) override {}
  void SetHeight(int) override {}
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
  void Draw(TCanvas* ACanvas, const RECT& R) override { FBitmap.Draw(ACanvas, R); }
  TBitmap* Bitmap() { return &FBitmap; }

private:
  TBitmap FBitmap;
};

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

// Holds one graphic of any registered format, chosen by the file extension.
class TPicture : public TPersistent {
public:
  std::string ClassName() const override { return "TPicture"; }
  TGraphic* Graphic() const { return FGraphic.get(); }
  void SetGraphic(std::unique_ptr<TGraphic> Value);
  TBitmap* Bitmap();  // replaces the graphic by a bitmap unless it is one
  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }
  // Raises EInvalidGraphic "Unknown picture file extension (.xyz)" for an unknown one.
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);
  // Extension without the dot, any case ("bmp", "jpg", "jpeg", "png" and "ico" are known).
  static void RegisterFileFormat(const std::string& Extension, const std::string& Description, TGraphicFactory Factory);
  // The factory registered for an extension (empty when none).
  static TGraphicFactory FileFormat(const std::string& Extension);
  // Clipboard formats and the graphic class each loads into (CF_DIB is a bitmap's).
  static void RegisterClipboardFormat(UINT Format, TGraphicFactory Factory);
  static bool SupportsClipboardFormat(UINT Format);
  // A new graphic of the format's class loaded from the block; EInvalidGraphic
  // "Unsupported clipboard format" for a format none is registered for.
  void LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette);
  // The graphic's own (nothing without a graphic: Format 0).
  void SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette);
  // The format a paste takes: the last registered one the clipboard holds, else 0.
  static UINT ClipboardFormatAvailable();
  TNotifyEvent OnChange;

private:
  std::unique_ptr<TGraphic> FGraphic;
};
