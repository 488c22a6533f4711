// Cover pictures between files and tag payloads: the picture frame body, its kind from data or MIME
// type, and temporary copies.
#include "tags/QUMA_ART.h"

#include <array>
#include <cstring>

#include "platform/core/Process.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "tags/QUMA_ID3v2_Internal.h"
#include "tags/Unicode.h"

namespace {

// Picture files the program offers: extension, with its dot, MIME type, description.
struct TImgFormat {
  const char* Ext;
  const char* DotExt;
  const char* MIME;
  const char* Descr;
};
constexpr std::array<TImgFormat, 5> kImgFormats = {{
    {"/:?", "/:?", "Unknown image", "Unknown image"},
    {"jpg", ".jpg", "image/jpeg", "Jpeg Image"},
    {"jpeg", ".jpeg", "image/jpeg", "Jpeg Image"},
    {"png", ".png", "image/png", "PNG Image"},
    {"bmp", ".bmp", "image/bmp", "Bitmap Image"},
}};

// A picture kind: the MIME subtype written and the extension of its file.
struct TPictureKind {
  const char* Subtype;
  const char* Extension;
};
constexpr TPictureKind kJPEG{"jpeg", ".jpg"}, kPNG{"png", ".png"}, kGIF{"gif", ".gif"}, kBMP{"bmp", ".bmp"};

// The kind the data's first bytes show, or null.
const TPictureKind* KindOfData(std::string_view data) {
  auto starts = [&](std::string_view magic) { return data.substr(0, magic.size()) == magic; };
  if (starts("\xFF\xD8\xFF")) return &kJPEG;
  if (starts("\x89PNG\r\n\x1A\n")) return &kPNG;
  if (starts("GIF87a") || starts("GIF89a")) return &kGIF;
  if (starts("BM")) return &kBMP;
  return nullptr;
}

// The kind a MIME type names: "image/<subtype>", or a bare format name as some taggers
// write it. Null for anything else.
const TPictureKind* KindOfMIME(std::string_view mime) {
  std::string type = LowerCase(mime);
  if (type.rfind("image/", 0) == 0) type.erase(0, 6);
  for (const char* jpeg : {"jpeg", "jpg", "pjpeg"})
    if (type == jpeg) return &kJPEG;
  if (type == "png" || type == "x-png") return &kPNG;
  if (type == "gif") return &kGIF;
  if (type == "bmp" || type == "x-bmp" || type == "x-ms-bmp") return &kBMP;
  return nullptr;
}

}  // namespace

void TImgArt::Clear() {
  Payload.clear();
  Extension.clear();
  PictureType = 3;
}

std::string TImgArt::BuildFromFile(const std::string& FileName) {
  std::string data;
  {
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    data.resize(static_cast<std::size_t>(file.Size()));
    file.ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
  }
  const TPictureKind* kind = KindOfData(data);
  if (!kind) {
    // Not recognised by its bytes: by the first letter of the extension, JPEG by default.
    std::string ext = LowerCase(ExtractFileExt(FileName));
    char letter = ext.size() > 1 ? ext[1] : '\0';
    kind = letter == 'b' ? &kBMP : letter == 'p' ? &kPNG : letter == 'g' ? &kGIF : &kJPEG;
  }
  Extension = kind->Extension;
  Payload.assign(1, '\0');
  Payload += std::string("image/") + kind->Subtype;
  Payload.push_back('\0');
  Payload.push_back(static_cast<char>(PictureType));
  Payload.push_back('\0');  // empty description
  Payload += data;
  return Payload;
}

std::string TImgArt::BuildFromFile(const std::u16string& FileName) { return BuildFromFile(WideToUTF8(FileName)); }

std::string TImgArt::ParsePayload() {
  std::string_view body = Payload;
  if (body.empty()) return {};
  int encoding = static_cast<unsigned char>(body[0]);
  if (encoding > tags::id3::encUTF8) return {};
  std::size_t mimeEnd = body.find('\0', 1);
  if (mimeEnd == std::string_view::npos) return {};
  std::string_view mime = body.substr(1, mimeEnd - 1);
  const TPictureKind* kind = KindOfMIME(mime);
  // A picture by its type, or with no type at all; a link ("-->") or another kind of
  // data is no picture.
  if (!kind && !mime.empty() && LowerCase(mime).rfind("image/", 0) != 0) return {};
  std::size_t description = mimeEnd + 2;  // after the picture type byte
  if (description > body.size()) return {};
  std::size_t end = tags::id3::FindTerminator(encoding, body, description);
  if (end == std::string_view::npos) return {};
  std::string data(body.substr(end + tags::id3::TerminatorWidth(encoding)));
  if (data.empty()) return {};
  if (!kind) kind = KindOfData(data);
  if (kind) Extension = kind->Extension;
  return data;
}

std::string TImgArt::SaveToFile(const std::string& Base) {
  std::string data = ParsePayload();
  if (data.empty()) return {};
  std::string name = Base + Extension;
  TFileStream file(name, fmCreate);
  file.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
  return name;
}

std::string TImgArt::ExtractToTemp() { return SaveToFile(ProgramDataFolder() + "tmp_image"); }

bool TImgArt::IsImageFile(const std::u16string& FileName) {
  std::string ext = AnsiLowerCase(ExtractFileExt(WideToUTF8(WideTrim(FileName))));
  if (ext.empty()) return false;
  for (const TImgFormat& format : kImgFormats)
    if (ext == format.DotExt) return true;
  return false;
}
