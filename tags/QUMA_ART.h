// Cover pictures: between picture files and the payload the tags carry, the body of an
// ID3v2 picture frame (text encoding, MIME type, picture type, description, data).
#pragma once

#include <cstdint>
#include <string>

// A value holder: no file stays open between calls, and an object belongs to one thread
// at a time. File errors raise (an EStreamError: EFOpenError, EFCreateError, EReadError,
// EWriteError); malformed payloads never do.
class TImgArt {
public:
  TImgArt() { Clear(); }

  // Payload and Extension empty, PictureType 3 (front cover).
  void Clear();
  // Builds Payload from a picture file (its bytes after an empty description) and
  // returns it; the MIME type follows the file's content, else its extension. A file
  // that cannot be read raises EFOpenError.
  std::string BuildFromFile(const std::string& FileName);
  std::string BuildFromFile(const std::u16string& FileName);
  // The picture data inside Payload, or "" when Payload is no picture; sets Extension
  // from the MIME type (or the data, when the type says nothing).
  std::string ParsePayload();
  // Writes the picture data to Base + Extension and returns that name; "" when there
  // is no picture data. File errors raise.
  std::string SaveToFile(const std::string& Base);
  // SaveToFile with "tmp_image" in the program's data folder.
  std::string ExtractToTemp();
  // The name's extension is ".jpg", ".jpeg", ".png" or ".bmp", in any case.
  static bool IsImageFile(const std::u16string& FileName);

  std::string Payload;
  std::string Extension;
  std::uint8_t PictureType = 3;
};
