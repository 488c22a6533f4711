// GIF pictures (87a and 89a) for the picture model: frames keep their compressed data as
// read and decode into a bitmap on first use; images and frames share their data by
// reference count, so assigning copies nothing until a frame is decoded.
//
// Every failure is an exception: EInvalidGraphicOperation with the program's own message,
// or EReadError "Stream read error" for data that end too soon.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Graphics.h"

// With it on (the program's setting), damaged image data load as far as they go.
extern bool LoadCorruptedGIF;

struct TGIFColorMap {
  std::int32_t Count = 0;
  std::uint8_t Entries[256][3] = {};  // red, green, blue
  TColor Color(int Index) const {
    return static_cast<TColor>(Entries[Index][0] | Entries[Index][1] << 8 | Entries[Index][2] << 16);
  }
};

// The part of an image that assignment shares.
struct TGIFData {
  std::vector<std::string> CommentLines;
  std::uint8_t AspectRatio = 0;
  std::uint8_t BitsPerPixel = 0;
  std::uint8_t ColorResolution = 0;
  TGIFColorMap GlobalColors;
};

// The part of a frame that assignment shares: the LZW code size byte and the data
// sub-blocks, terminator included, byte for byte as in the file.
struct TGIFItem {
  std::vector<std::uint8_t> ImageData;
  std::int32_t Width = 0, Height = 0;
  std::uint8_t DescriptorFlags = 0;
  std::uint8_t BitsPerPixel = 0;
  TGIFColorMap Colors;
};

enum TExtensionKind : std::uint8_t { ekGraphicControl, ekPlainText, ekApplication, ekComment };

// One extension block: its fixed part (from the block-size byte) and its sub-blocks.
class TExtension : public TPersistent {
public:
  std::string ClassName() const override { return "TExtension"; }
  void Assign(const TPersistent* Source) override;
  static int HeaderSize(TExtensionKind Kind);  // 6, 13, 12, 0
  static std::uint8_t Label(TExtensionKind Kind);  // 0xF9, 0x01, 0xFF, 0xFE

  TExtensionKind Kind = ekGraphicControl;
  std::uint8_t Header[14] = {};
  // The bytes of Header in use: the kind's size, or for plain-text and application
  // blocks whose size byte says otherwise, that byte and what it announces (at most 13).
  int HeaderLength = 6;
  std::vector<std::string> Lines;
};

class TGIFImage;

class TGIFFrame : public TPersistent {
public:
  explicit TGIFFrame(TGIFImage* Owner);
  ~TGIFFrame() override;
  TGIFFrame(const TGIFFrame&) = delete;
  TGIFFrame& operator=(const TGIFFrame&) = delete;
  std::string ClassName() const override { return "TGIFFrame"; }
  void Assign(const TPersistent* Source) override;
  void AssignTo(TPersistent* Dest) const override;

  // The decoded pixels (decoding on first use); never nil.
  TBitmap* Bitmap();
  bool HasBitmap() const { return CachedBitmap && !CachedBitmap->Empty(); }
  int Width();
  int Height();
  void Draw(TCanvas* ACanvas, const RECT& R, bool Transparent);
  // Back to a new empty frame; the bitmap is freed.
  void Reset();

  TGIFImage* OwnerImage;
  std::unique_ptr<TBitmap> CachedBitmap;
  std::shared_ptr<TGIFItem> Item;
  std::vector<std::unique_ptr<TExtension>> ExtensionList;
  std::int32_t Left = 0, Top = 0;
  bool IsInterlaced = false, IsCorrupted = false, IsGrayscale = false;
  TColor TransparentColor = clNone;
  std::uint16_t DelayMs = 0;
  std::uint8_t DisposalMethod = 0;
  bool HasLocalTable = false;

private:
  friend class TGIFImage;
  void Decode();
  TExtension* CommentExtension(bool Create);
};

class TGIFImage : public TGraphic {
public:
  TGIFImage();
  ~TGIFImage() override;
  TGIFImage(const TGIFImage&) = delete;
  TGIFImage& operator=(const TGIFImage&) = delete;
  std::string ClassName() const override { return "TGIFImage"; }

  void Assign(const TPersistent* Source) override;
  void AssignTo(TPersistent* Dest) const override;
  bool Empty() const override;
  int Width() const override;
  int Height() const override;
  void SetWidth(int Value) override;  // always EInvalidGraphicOperation
  void SetHeight(int Value) override;
  void LoadFromStream(TStream& Stream) override;
  void SaveToStream(TStream& Stream) override;
  void Draw(TCanvas* ACanvas, const RECT& R) override;
  // A 32-bit little-endian length and that many bytes of GIF.
  void ReadData(TStream& Stream);
  void WriteData(TStream& Stream);
  // The clipboard, which the caller has open. Save: Format, Data and Palette receive the
  // first frame's bitmap as a device-independent bitmap (CF_DIB, a new global block the
  // caller hands to SetClipboardData); when every frame has compressed data, the "GIF
  // Image" format is set too (a 32-bit length, then the GIF). Load: the "GIF Image" data
  // when the clipboard holds it, else the bitmap of Format and Data.
  void SaveToClipboardFormat(UINT& Format, HANDLE& Data, HPALETTE& Palette) override;
  void LoadFromClipboardFormat(UINT Format, HANDLE Data, HPALETTE Palette) override;
  bool Equals(const TGraphic* Graphic) const;
  bool GetTransparent() const;
  HPALETTE GetPalette() const { return nullptr; }  // bitmaps here are true colour

  // Appends a frame made from Graphic and makes it active; its index.
  int AppendFrame(TGraphic* Graphic);
  void ClearImage();
  TBitmap* CurrentBitmap();
  void UpdateScreenSize();
  // Reading and writing, also with a length prefix (the streamed and clipboard forms).
  void LoadGIF(std::int64_t Size, TStream& Source, bool DecodeFirst);
  void SaveGIF(TStream& Target, bool WithLength);
  // Encodes every frame that has no compressed data yet and brings each frame's
  // graphic-control extension in line with its delay, transparency and disposal.
  void EncodeFrames();

  int FrameCount() const { return static_cast<int>(FrameList.size()); }
  TGIFFrame* Frame(int Index) { return FrameList[static_cast<size_t>(Index)].get(); }

  std::shared_ptr<TGIFData> Data;
  std::uint8_t FormatVersion = 0;  // 0 none, 1 "87a", 2 "89a"
  std::vector<std::unique_ptr<TGIFFrame>> FrameList;
  std::int32_t ActiveFrame = -1;
  std::uint16_t LogicalWidth = 0, LogicalHeight = 0;
  TColor BackColor = clNone;
  bool LoopEnabled = false;
  std::uint16_t LoopCount = 1;

private:
  friend class TGIFFrame;
  void Change() { Changed(); }
};

// The clipboard format name of GIF data and the picture registration ("gif",
// "CompuServe GIF Image"); the program calls it once at start.
inline constexpr const char* GIFClipboardFormatName = "GIF Image";
void RegisterGIFImage();
UINT GIFClipboardFormat();

// --- the compression, shared with the benchmark and the fuzz target -------------------

// Decodes one frame's ImageData into rows of palette indexes handed to Row(y, indexes)
// in display order of rows (y counts rows from the top, interlace resolved). BitsPerPixel
// masks the indexes. Returns false when the data was damaged but decoding went on as far
// as it could (LoadCorruptedGIF); raises for damage it cannot pass.
class TGIFRowSink {
public:
  virtual ~TGIFRowSink() = default;
  virtual void Row(int Y, const std::uint8_t* Indexes) = 0;
};
bool DecodeGIFData(const std::vector<std::uint8_t>& ImageData, int Width, int Height, int BitsPerPixel, bool Interlaced,
                   TGIFRowSink& Sink, TGraphic* ProgressOwner);
// LZW-encodes rows of palette indexes (top row first) at Depth 1, 4 or 8 bits, code size
// byte first and terminator last.
std::vector<std::uint8_t> EncodeGIFData(const std::uint8_t* Indexes, int Width, int Height, int Depth,
                                        TGraphic* ProgressOwner);
