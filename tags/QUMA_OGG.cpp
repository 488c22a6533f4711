// Vorbis comments of Ogg and FLAC files through the companion library: the field table, loading,
// saving and removing, and FLAC pictures.
#include "tags/QUMA_OGG.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <variant>
#include <vector>

#include "platform/companion/InterfaceOGG.h"
#include "platform/core/ScopeGuard.h"
#include "tags/QUMA_ID3v2_Internal.h"
#include "tags/TagFields.h"
#include "tags/Unicode.h"

namespace {

// The known comments, in the order they are written: the tag fields that have a member
// here.
const std::vector<const TTagFieldInfo*>& Known() { return VorbisWriteOrder(); }

// `OggMember` is a variant of member pointers, so one table row can name a wide or a narrow text.
// This gives the address of the wide one in `file`, or null when the row holds another
// alternative; callers use that null to turn to NarrowMember.
std::u16string* WideMember(TOGGFile& file, const TTagFieldInfo& row) {
  auto* m = std::get_if<std::u16string TOGGFile::*>(&row.OggMember);
  return m ? &(file.**m) : nullptr;
}

// Counterpart of WideMember. Clear, LoadTag and SaveTag dereference the result unchecked once
// WideMember gave null, so each row of the write order must name either a wide or a narrow member.
std::string* NarrowMember(TOGGFile& file, const TTagFieldInfo& row) {
  auto* m = std::get_if<std::string TOGGFile::*>(&row.OggMember);
  return m ? &(file.**m) : nullptr;
}

// Comment names are ASCII by definition; anything else is left as it is.
std::string UpperName(std::string_view name) {
  std::string out(name);
  // Only a to z are shifted, independent of the locale, so the bytes of a UTF-8 sequence pass
  // through unchanged.
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace

// The size test comes first, so names of different length are told apart without building two
// upper-case copies. Stands outside the unnamed namespace because the header declares it.
bool SameCommentName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && UpperName(a) == UpperName(b);
}

namespace {

// The comparison is exact, so the caller has to pass the name through UpperName first. The result
// indexes Known() and also the `taken` flags of LoadTag; -1 means the table has no such name.
int FieldIndex(const std::string& upperName) {
  const auto& known = Known();
  for (std::size_t i = 0; i < known.size(); ++i)
    if (upperName == known[i]->Vorbis) return static_cast<int>(i);
  return -1;
}

// The companion's calls for one container: the Vorbis comment calls are the same in
// shape for both.
struct CommentCalls {
  // The two tables below fill this struct by position, so a call added or moved here has to be
  // added or moved in both. A read runs BeginRead, Header and Tags, EndRead; a write runs
  // BeginWrite, any number of Add, then EndWrite.
  bool (*BeginRead)(const char*);
  const TOGGHeaderInfo* (*Header)();
  const TOGGTagsInfo* (*Tags)();
  void (*EndRead)();
  void (*BeginWrite)();
  void (*Add)(const char*, const char*);
  bool (*EndWrite)(const char*);
};

constexpr CommentCalls kOggCalls{OGG_BeginReadTags,  OGG_GetHeaderInfo, OGG_GetTagsInfo, OGG_EndReadTags,
                                 OGG_BeginWriteTags, OGG_AddTag,        OGG_EndWriteTags};
constexpr CommentCalls kFlacCalls{FLAC_BeginReadTags,  FLAC_GetHeaderInfo, FLAC_GetTagsInfo, FLAC_EndReadTags,
                                  FLAC_BeginWriteTags, FLAC_AddTag,        FLAC_EndWriteTags};

// Both tables are constants with static lifetime, so callers may hold the reference, as the scope
// guard in LoadTag does.
const CommentCalls& CallsFor(TVorbisContainer container) {
  return container == TVorbisContainer::Flac ? kFlacCalls : kOggCalls;
}

// Base64 without line breaks; false at any other character or a broken end.
bool DecodeBase64(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;
  std::size_t pad = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') {
      ++pad;
      continue;
    } else return false;
    if (pad) return false;  // data after the padding
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      // The casts keep the low 8 bits, so each shift only has to bring the wanted byte to the
      // bottom.
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8);
      out += static_cast<char>(bits);
      bits = 0;
      count = 0;
    }
  }
  // A single left-over digit carries 6 bits, too few for a byte, so such a text is refused.
  if (count == 1 || pad > 2) return false;
  // Two digits hold 12 bits: one byte and 4 filler bits. "TQ" is 19 and 16, so 19 * 64 + 16 =
  // 1232, and 1232 >> 4 = 77 = 0x4D.
  if (count == 2) out += static_cast<char>(bits >> 4);
  // Three digits hold 18 bits: two bytes and 2 filler bits, hence the shifts by 10 and 2.
  if (count == 3) {
    out += static_cast<char>(bits >> 10);
    out += static_cast<char>(bits >> 2);
  }
  return true;
}

std::string EncodeBase64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t bits = 0;
    // Missing bytes of the last group count as zero, so the shifts below are the same for full and
    // short groups. The cast to unsigned char keeps bytes from 0x80 up from being sign-extended
    // over their neighbours.
    for (std::size_t k = 0; k < 3; ++k) bits = (bits << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
    // `n` bytes need n + 1 digits, and the rest of the four places is padding. For the one byte
    // 0x4D, `bits` is 0x4D0000, the digits are 19 and 16, and the result is "TQ==".
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? kDigits[(bits >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return out;
}

void PutPictureBigEndian32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// Does no bounds check: the caller must know that four bytes follow `at`.
std::uint32_t PictureBigEndian32(std::string_view bytes, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

}  // namespace

// Reads the fields in the order OggPictureToComment writes them. `Picture` is assigned only after
// the whole block was read, so a refused value leaves it as it was. A block without image data is
// refused, and bytes after the data are ignored.
bool OggPictureFromComment(std::string_view Value, TFLACPicture& Picture) {
  std::string block;
  if (!DecodeBase64(Value, block)) return false;
  std::size_t at = 0;
  // Every length is checked against what is left, so a short or lying block is refused.
  auto number = [&](std::uint32_t& out) {
    // `at` never passes the end of the block, so the subtraction cannot wrap, whereas adding a
    // length taken from the file to `at` could.
    if (block.size() - at < 4) return false;
    out = PictureBigEndian32(block, at);
    at += 4;
    return true;
  };
  auto bytes = [&](std::string& out) {
    std::uint32_t length;
    if (!number(length) || block.size() - at < length) return false;
    out.assign(block, at, length);
    at += length;
    return true;
  };
  TFLACPicture p;
  std::uint32_t type, width, height, depth, colors;
  // The order of the calls is the layout of the block, and the short circuit stops at the first
  // field that does not fit, before the unset numbers could be used.
  if (!number(type) || !bytes(p.MIMEType) || !bytes(p.Description) || !number(width) || !number(height) ||
      !number(depth) || !number(colors) || !bytes(p.Data) || p.Data.empty())
    return false;
  // Only the low byte is kept, the range an ID3v2 picture frame has room for; FLACPictureToPayload
  // masks the type the same way.
  p.Type = static_cast<std::int32_t>(type & 0xFF);
  p.Width = static_cast<std::int32_t>(width);
  p.Height = static_cast<std::int32_t>(height);
  p.ColorDepth = static_cast<std::int32_t>(depth);
  p.Colors = static_cast<std::int32_t>(colors);
  Picture = std::move(p);
  return true;
}

// Texts and data each go out as a 32-bit byte count followed by the bytes, without a terminator. A
// picture with empty `Data` still gives a value, but one that OggPictureFromComment refuses.
std::string OggPictureToComment(const TFLACPicture& Picture) {
  std::string block;
  PutPictureBigEndian32(block, static_cast<std::uint32_t>(Picture.Type));
  for (const std::string* text : {&Picture.MIMEType, &Picture.Description}) {
    PutPictureBigEndian32(block, static_cast<std::uint32_t>(text->size()));
    block += *text;
  }
  for (std::int32_t n : {Picture.Width, Picture.Height, Picture.ColorDepth, Picture.Colors})
    PutPictureBigEndian32(block, static_cast<std::uint32_t>(n));
  PutPictureBigEndian32(block, static_cast<std::uint32_t>(Picture.Data.size()));
  block += Picture.Data;
  return EncodeBase64(block);
}

// Keeps the first readable picture and replaces it only by a front cover. With types 4, 6 and 3
// the result is index 2; with 4 and 6 it is index 0. Comments that do not decode are passed over,
// and `Picture` is untouched when the result is -1.
int OggShownPicture(const TFramesLib_OGG& Comments, TFLACPicture& Picture) {
  int shown = -1;
  for (int i = 0; i < Comments.Count(); ++i) {
    const TFrameItemOGG& item = Comments[i];
    TFLACPicture picture;
    if (item.NoSeparator || !SameCommentName(item.Name, "METADATA_BLOCK_PICTURE") ||
        !OggPictureFromComment(item.Value, picture))
      continue;
    // `shown` has to be tested first: until something is found, `Picture` is still the caller's,
    // and a default one already has type 3.
    if (shown < 0 || (Picture.Type != 3 && picture.Type == 3)) {
      Picture = std::move(picture);
      shown = i;
    }
    if (Picture.Type == 3) break;
  }
  return shown;
}

// Lays out the encoding byte, the MIME type with a zero, the type byte, the description with its
// terminator, then the image. Width, height, colour depth and colour count have no place here, so
// a trip through the payload loses them.
std::string FLACPictureToPayload(const TFLACPicture& Picture) {
  if (Picture.Data.empty()) return {};
  namespace id3 = tags::id3;
  const int encoding = id3::ChooseEncoding({Picture.Description});
  std::string out(1, static_cast<char>(encoding));
  out += Picture.MIMEType;
  out += '\0';
  out += static_cast<char>(Picture.Type & 0xFF);
  out += id3::EncodeString(encoding, Picture.Description);
  // The terminator must have the width of the chosen encoding, since FLACPictureFromPayload looks
  // for it by that encoding to find where the image starts.
  out.append(id3::TerminatorWidth(encoding), '\0');
  out += Picture.Data;
  return out;
}

// Walks the layout of FLACPictureToPayload by offsets. With "image/png" the text fills bytes 1 to
// 9, its zero is at 10, the type at 11 and the description starts at 12. `Picture` is changed only
// after every check has passed.
bool FLACPictureFromPayload(std::string_view Payload, TFLACPicture& Picture) {
  namespace id3 = tags::id3;
  if (Payload.empty()) return false;
  // Read as unsigned, so that a byte such as 0xFF becomes 255 and fails the range check instead of
  // passing it as -1.
  const int encoding = static_cast<unsigned char>(Payload[0]);
  if (encoding > id3::encUTF8) return false;
  const std::size_t mimeEnd = Payload.find('\0', 1);
  // The type byte at mimeEnd + 1 must exist before it is read.
  if (mimeEnd == std::string_view::npos || mimeEnd + 2 > Payload.size()) return false;
  const std::size_t description = mimeEnd + 2;
  const std::size_t end = id3::FindTerminator(encoding, Payload, description);
  if (end == std::string_view::npos) return false;
  const std::size_t data = end + id3::TerminatorWidth(encoding);
  // Nothing after the description means no image, which counts as no picture.
  if (data >= Payload.size()) return false;
  // Starts from a fresh value so that dimensions of an earlier picture do not survive; the payload
  // has none to replace them.
  Picture = TFLACPicture{};
  Picture.MIMEType = std::string(Payload.substr(1, mimeEnd - 1));
  Picture.Type = static_cast<unsigned char>(Payload[mimeEnd + 1]);
  Picture.Description = id3::DecodeString(encoding, Payload.substr(description, end - description));
  Picture.Data = std::string(Payload.substr(data));
  return true;
}

TFrameItemOGG& TFramesLib_OGG::Add() {
  // Each frame has its own allocation, so growth of the vector moves only the pointers and
  // references handed out earlier stay good.
  FItems.push_back(std::make_unique<TFrameItemOGG>());
  return *FItems.back();
}

void TFramesLib_OGG::Delete(int Index) {
  // Called only for its range check, as erase has none. A negative index becomes a huge unsigned
  // one and throws too.
  FItems.at(static_cast<std::size_t>(Index));
  FItems.erase(FItems.begin() + Index);
}

void TOGGFile::Clear() {
  // Goes by the table, so a field given a row and a member there is cleared, loaded and saved
  // without a change here.
  for (const TTagFieldInfo* row : Known()) {
    if (std::u16string* wide = WideMember(*this, *row)) wide->clear();
    else NarrowMember(*this, *row)->clear();
  }
  OtherComments.Clear();
  NamesAsRead.clear();
  Pictures.clear();
  Valid = false;
  HasTags = false;
  LyricsExist = false;
}

bool TOGGFile::LoadTag(const std::string& FileName) {
  Clear();
  try {
    // Ends the companion's read however the reading ends.
    const CommentCalls& calls = CallsFor(FContainer);
    // Set up before BeginRead, so EndRead runs on the early return and on an exception as well.
    // Texts and pictures are copied into members before that happens.
    auto session = core::OnScopeExit([&calls] { calls.EndRead(); });
    calls.BeginRead(FileName.c_str());
    const TOGGHeaderInfo* header = calls.Header();
    const TOGGTagsInfo* tags = calls.Tags();
    // The members were already cleared, so a refused file leaves empty texts and `Valid` false,
    // never the tags of the file before.
    if (header->Status != 1) return false;

    Valid = true;
    SampleRate = header->SampleRate;
    // Rounds to the nearest thousand: 127500 bit/s becomes 128.
    BitRate = static_cast<std::int32_t>(std::lround(header->BitRate / 1000.0));
    FileSize = static_cast<std::int32_t>(std::lround(header->FileSize / 1024.0));
    Duration = header->Duration;
    Vendor = tags->Vendor ? tags->Vendor : "";
    ChannelMode = header->Channels == 1 ? "Mono" : header->Channels == 2 ? "Stereo" : std::to_string(header->Channels);

    // Marks the fields already filled. An empty member would not tell: after "ARTIST=" a second
    // "ARTIST=X" goes to `OtherComments`, because the first one took the field.
    std::vector<bool> taken(Known().size());
    const char* entry = tags->Tags;
    for (int i = 0; entry && i < tags->Count; ++i) {
      const std::string_view text(entry);
      // The entries lie one after another, each ended by a zero, so the next begins one past the
      // text.
      entry += text.size() + 1;
      HasTags = true;
      const std::size_t eq = text.find('=');
      if (eq == std::string_view::npos) {
        TFrameItemOGG& item = OtherComments.Add();
        item.Name = text;
        item.NoSeparator = true;
        continue;
      }
      // Names compare without case; each keeps the spelling it was read with.
      const std::string name(text.substr(0, eq));
      // Only the first '=' separates; later ones belong to the value.
      const std::string_view value = text.substr(eq + 1);
      const int index = FieldIndex(UpperName(name));
      if (index >= 0 && !taken[static_cast<std::size_t>(index)]) {
        const TTagFieldInfo& row = *Known()[static_cast<std::size_t>(index)];
        if (row.Field == tfLyrics) {
          // Leaves the field untaken, so a later lyrics comment with text can still fill the
          // member. The empty one is not kept anywhere.
          if (value.empty()) continue;
          Lyrics = WideTrim(UTF8ToWide(value));
          LyricsExist = !Lyrics.empty();
        } else if (std::u16string* wide = WideMember(*this, row)) {
          *wide = UTF8ToWide(value);
        } else {
          *NarrowMember(*this, row) = value;
        }
        taken[static_cast<std::size_t>(index)] = true;
        // Stored as table name and read spelling, only when they differ; SaveTag looks the
        // spelling up by the table name.
        if (name != row.Vorbis) NamesAsRead.emplace_back(row.Vorbis, name);
        continue;
      }
      // A repeated known name, or one this class has no member for.
      TFrameItemOGG& item = OtherComments.Add();
      item.Name = name;
      item.Value = value;
    }
    if (FContainer == TVorbisContainer::Flac) {
      for (std::int32_t i = 0; i < FLAC_GetPictureCount(); ++i) {
        const TFLACPictureInfo* p = FLAC_GetPicture(i);
        if (!p) break;
        TFLACPicture& picture = Pictures.emplace_back();
        picture.Type = p->Type;
        picture.MIMEType = p->MIMEType ? p->MIMEType : "";
        picture.Description = p->Description ? p->Description : "";
        picture.Width = p->Width;
        picture.Height = p->Height;
        picture.ColorDepth = p->ColorDepth;
        picture.Colors = p->Colors;
        // Copied by length, as image data may contain zero bytes.
        if (p->Data) picture.Data.assign(p->Data, p->Length);
      }
    }
    return true;
  } catch (...) {
    // The tag classes report failure by result; nothing the companion raises may escape.
    return false;
  }
}

// Hands the companion the complete new set; the file is written by EndWrite alone. Known fields go
// first in table order, then the other comments, so on the next load the member's value is again
// the first of its name.
bool TOGGFile::SaveTag(const std::string& FileName) {
  const CommentCalls& calls = CallsFor(FContainer);
  try {
    calls.BeginWrite();
    for (const TTagFieldInfo* row : Known()) {
      const std::u16string* wide = WideMember(*this, *row);
      const std::string value = wide ? WideToUTF8(*wide) : *NarrowMember(*this, *row);
      // An empty member writes nothing, so clearing a member is how its comment is removed from
      // the file.
      if (value.empty()) continue;
      // The name as the file spelled it ("encoder", "Artist"), else the table's.
      const char* name = row->Vorbis;
      for (const auto& [upper, spelled] : NamesAsRead)
        if (upper == row->Vorbis) name = spelled.c_str();
      calls.Add(name, value.c_str());
    }
    for (int i = 0; i < OtherComments.Count(); ++i) {
      const TFrameItemOGG& item = OtherComments[i];
      if (item.NoSeparator) {
        // The null value marks an entry without '=', as opposed to a name with an empty value.
        if (!item.Name.empty()) calls.Add(item.Name.c_str(), nullptr);
      } else if (!item.Value.empty()) {
        calls.Add(item.Name.c_str(), item.Value.c_str());
      }
    }
    if (FContainer == TVorbisContainer::Flac) {
      for (const TFLACPicture& p : Pictures) {
        if (p.Data.empty()) continue;
        TFLACPictureInfo info;
        info.Type = p.Type;
        info.MIMEType = p.MIMEType.c_str();
        info.Description = p.Description.c_str();
        info.Width = p.Width;
        info.Height = p.Height;
        info.ColorDepth = p.ColorDepth;
        info.Colors = p.Colors;
        // The pointers lend the storage of `Pictures`, which stays unchanged until EndWrite has
        // returned.
        info.Data = p.Data.data();
        info.Length = static_cast<std::uint32_t>(p.Data.size());
        FLAC_AddPicture(info);
      }
    }
    return calls.EndWrite(FileName.c_str());
  } catch (...) {
    // The tag classes report failure by result; nothing the companion raises may escape.
    calls.BeginWrite();  // drop a half-collected set
    return false;
  }
}

void TOGGFile::RemoveRepeats(std::string_view Name) {
  // Runs backwards because Delete moves the later frames down; going up would skip the one after
  // each deletion. `Name` must not view the text of one of these frames, since deleting the frame
  // frees it.
  for (int i = OtherComments.Count() - 1; i >= 0; --i) {
    const TFrameItemOGG& item = OtherComments[i];
    if (!item.NoSeparator && SameCommentName(item.Name, Name)) OtherComments.Delete(i);
  }
}

// Beginning and ending a write with nothing added gives the empty set. The members of this object
// are not touched, so a later SaveTag would write them again.
bool TOGGFile::RemoveTag(const std::string& FileName) {
  const CommentCalls& calls = CallsFor(FContainer);
  calls.BeginWrite();
  return calls.EndWrite(FileName.c_str());
}

// The wide overloads only convert the name to UTF-8, the form the companion takes; the work is
// done in the narrow ones.
bool TOGGFile::LoadTag(const std::u16string& FileName) { return LoadTag(WideToUTF8(FileName)); }
bool TOGGFile::SaveTag(const std::u16string& FileName) { return SaveTag(WideToUTF8(FileName)); }
bool TOGGFile::RemoveTag(const std::u16string& FileName) { return RemoveTag(WideToUTF8(FileName)); }
