// Animated cursor files (RIFF "ACON"): frames, each showing an icon, handed on to an
// icon (the first frame), a bitmap (every frame side by side), an icon list or a GIF.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Graphics.h"

// The "anih" chunk: nine 32-bit little-endian fields in file order.
struct TAniHeader {
  std::uint32_t HeaderSize = 0, FrameCount = 0, StepCount = 0, Width = 0, Height = 0, BitCount = 0, Planes = 0,
                DisplayRate = 0, Flags = 0;  // Flags bit 0: frames are icon resources
};
static_assert(sizeof(TAniHeader) == 36);

class TIconFrame : public TPersistent {
public:
  TIconFrame(std::int32_t SequenceIndex, std::int32_t DisplayRate)
      : DisplayRate(DisplayRate), SequenceIndex(SequenceIndex) {}
  std::string ClassName() const override { return "TIconFrame"; }
  // Another frame: a copy of its icon (a new icon object) and its fields.
  void Assign(const TPersistent* Source) override;

  std::shared_ptr<TIcon> FrameIcon;  // frames showing the same resource share it
  bool FromIconResource = false;
  char ChunkTag[4] = {};
  std::uint32_t ChunkSize = 0;
  POINT CursorHotspot{};
  std::int32_t DisplayRate;  // jiffies (1/60 s)
  std::int32_t SequenceIndex;  // the icon number shown; -1 for an icon no step names
};

class TAnimatedCursorImage : public TPersistent {
public:
  TAnimatedCursorImage() = default;
  TAnimatedCursorImage(const TAnimatedCursorImage&) = delete;
  TAnimatedCursorImage& operator=(const TAnimatedCursorImage&) = delete;
  std::string ClassName() const override { return "TAnimatedCursorImage"; }
  void Assign(const TPersistent* Source) override;
  void AssignTo(TPersistent* Dest) const override;

  void ClearFrames();
  // The rest of the stream. EReadError "Stream read error" for anything that is not an
  // animated cursor of icon frames; frames read before a failure stay.
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const std::string& FileName);
  // Not written by this program: the not-implemented box, then a silent abort.
  void SaveToStream(TStream& Stream);
  // The bitmap reloaded from its reduction to Colors colours (nothing for Colors <= 0).
  static void ReduceBitmapColors(TBitmap* Bitmap, int Colors);

  int FrameCount() const { return static_cast<int>(IconFrames.size()); }
  TIconFrame* Frame(int Index) const { return IconFrames[static_cast<size_t>(Index)].get(); }

  TAniHeader AniHeader;
  std::string InfoName, InfoArtist;  // the file's bytes, at most 255
  std::vector<std::unique_ptr<TIconFrame>> IconFrames;
  std::uint16_t MaxColors = 0;

private:
  void Parse(const std::vector<std::uint8_t>& Bytes);
  std::shared_ptr<TIcon> ReadIconResource(const std::uint8_t* P, std::uint32_t N, bool& FromIcon, POINT& Hotspot);
};

// The private clipboard format of icons ("Tagvane Icon"), registered once and bound to
// TIcon in the picture registry (the program calls it at start).
UINT IconClipboardFormat();
