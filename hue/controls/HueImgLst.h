// The image list that keeps its pictures in a form as one binary property, "Bitmap":
// a run-length compressed .bmp strip of all images and one of all masks.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gui/ImgList.h"

// The run-length code of the stored strips, in units of 1 to 4 bytes.
namespace hueimglst {

// Plain functions on buffers the caller owns; any thread.

// Bytes per unit for a recorded BitsPerPixel: 1, 4 and 8 give 1; 15 and 16 give 2;
// 24 gives 3; 32 gives 4; anything else 0 (not decodable).
int UnitSizeOf(std::int32_t BitsPerPixel);

// Codes Data in units of Unit bytes. A final partial unit is written whole, padded
// with zero bytes.
std::vector<BYTE> EncodeRuns(const BYTE* Data, std::size_t Length, int Unit);

// Decodes runs until UncompressedSize bytes are produced, dropping what the last run
// makes past that. False when a run reaches past the compressed bytes or the data ends
// first; Out is then unspecified.
bool DecodeRuns(const BYTE* Data, std::size_t Length, int Unit, std::size_t UncompressedSize, std::vector<BYTE>& Out);

}  // namespace hueimglst

// The framework's image list with its own stored form. Form code -4 is written; -4,
// -3, -2, -1 and 0 (the older forms) are read.
// An image list of the thread that runs the windows (its bitmaps are GDI objects).
class THueImageList : public TImageList {
public:
  using TImageList::TImageList;
  std::string ClassName() const override { return "THueImageList"; }

  // "Left" and "Top" (the design position, signed 16-bit words of DesignInfo) and
  // "Bitmap" (only when the list holds images).
  void DefineProperties(TFiler* Filer) override;

  // Reads a "Bitmap" record into the list, replacing what it held. Any fault in the
  // data raises EReadError "Failed to load HueImageList" and leaves the list empty;
  // nothing is read outside the record.
  void ReadData(TStream& Stream);
  // Writes the "Bitmap" record. A failure shows "Failed to write HueImageList: " and
  // the reason in a message box, writes an empty record (form -4, count 0) and does
  // not raise.
  void WriteData(TStream& Stream);

protected:
  // The image strip (32-bit) and the mask strip (1-bit, white where transparent),
  // Count x Width by Height. May raise.
  virtual void BuildStrips(TBitmap& Images, TBitmap& Masks);

private:
  void ReadCompressed(TStream& Stream, std::int32_t Format);
  void AddStripCells(TBitmap& Image, TBitmap& Mask, int Count);
};
