// Reading, writing and removing APEv2 tags: the footer, the known items and every other item kept
// for the rewrite.
#include "tags/QUMA_APE2.h"

#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/core/Errors.h"
#include "platform/core/Files.h"
#include "tags/TagFiles.h"
#include "tags/Unicode.h"

using tags::TagFile;

const std::array<const char*, APE2_FIELD_COUNT> APE2_KEYS = {
    "Artist", "Album",    "Title",     "Track",     "Year",     "Genre",       "Copyright", "Comment",     "Lyrics",
    "APIC",   "Subtitle", "Publisher", "Conductor", "Composer", "Language",    "File",      "Record Date", "Band",
    "BPM",    "Lyricist", "Remixed",   "Mood",      "CG Descr", "Debut Album", "Or Artist", "Or Lyricist"};

namespace {

constexpr std::size_t kFooterSize = 32;
constexpr std::int64_t kID3v1Size = 128;
constexpr std::uint32_t kWrittenVersion = 2000;
// Far above any real tag (cover pictures included); a larger size is taken as damage.
constexpr std::uint32_t kMaxTagSize = 1u << 28;
// Every item costs a record however small it is: a footer declaring a million of them
// made a load take seconds and a hundred MB. Real tags hold a few dozen.
constexpr std::uint32_t kMaxItems = 65536;
// Bits an item may carry: its type and the read-only mark.
constexpr std::uint32_t kItemFlagBits = 7;

std::uint32_t Get32(const unsigned char* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

void Put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

TAPE2Footer ParseFooter(const unsigned char* p) {
  TAPE2Footer f;
  std::memcpy(f.ID, p, 8);
  f.Version = Get32(p + 8);
  f.Size = Get32(p + 12);
  f.Fields = Get32(p + 16);
  f.Flags = Get32(p + 20);
  std::memcpy(f.Reserved, p + 24, 8);
  return f;
}

std::string FooterBytes(const TAPE2Footer& f) {
  std::string out(f.ID, 8);
  Put32(out, f.Version);
  Put32(out, f.Size);
  Put32(out, f.Fields);
  Put32(out, f.Flags);
  out.append(f.Reserved, 8);
  return out;
}

// Bytes up to the space (codes 0-32) off both ends.
std::string_view TrimBytes(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

bool IsBinary(std::uint32_t flags) { return ((flags >> 1) & 3) == 1; }

// Keys compare without regard to ASCII case: other writers spell "Title" as "TITLE".
bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

int KeyRow(std::string_view key) {
  for (int row = 0; row < APE2_FIELD_COUNT; ++row)
    if (SameKey(key, APE2_KEYS[row])) return row;
  return -1;
}

void AppendItem(std::string& out, std::uint32_t flags, std::string_view key, std::string_view value) {
  Put32(out, static_cast<std::uint32_t>(value.size()));
  Put32(out, flags);
  out.append(key);
  out.push_back('\0');
  out.append(value);
}

}  // namespace

bool TAPE2Footer::IsTag() const { return std::memcmp(ID, "APETAGEX", 8) == 0; }

TFrameItemApe2& TFramesLib_APE::Add() {
  FItems.push_back(std::make_unique<TFrameItemApe2>());
  return *FItems.back();
}

void TFramesLib_APE::Delete(int Index) {
  if (Index >= 0 && Index < Count()) FItems.erase(FItems.begin() + Index);
}

// Where the tag lies in the file, as far as the file lets it be known.
struct TDAPEv2::Extent {
  bool Found = false;  // a footer was found
  bool Sound = false;  // and its sizes fit the file
  std::int64_t Start = 0;  // first byte of the tag: its header, else its first item
  std::int64_t Items = 0;  // first item
  std::int64_t End = 0;  // byte after the footer (the ID3v1 tag or the end of file)
};

TDAPEv2::TDAPEv2() { Clear(); }

void TDAPEv2::Clear() {
  Exists = false;
  PictureExists = false;
  LyricsExist = false;
  OtherItems.Clear();
  Version = 0;
  for (auto& field : Fields) field.clear();
  for (auto& key : FieldKeys) key.clear();
  Picture.clear();
  ID3v1Exists = false;
  DataShift = 0;
  FileSize = 0;
  Error.clear();
}

bool TDAPEv2::FindTag(const std::string& name, Extent& extent, std::shared_ptr<core::FileBlocks>& file) {
  extent = Extent();
  Footer = TAPE2Footer();
  ID3v1Exists = false;
  DataShift = 0;
  // The tag sits at the end: one block read there holds the footer, an ID3v1 tag and,
  // for most tags, the items.
  file = tags::OpenReadBlocks(name);
  if (!file) return false;
  std::int64_t size = file->Size();
  FileSize = size;
  unsigned char bytes[kFooterSize];
  // A tag footer in the last 32 bytes means the tag ends the file: "TAG" 128 bytes from
  // the end is then part of the APE tag (its header or an item), not an ID3v1 tag.
  const bool tagEndsFile = size >= static_cast<std::int64_t>(kFooterSize) &&
      file->ReadExactly(size - kFooterSize, bytes, kFooterSize) && ParseFooter(bytes).IsTag();
  char id3v1[3];
  ID3v1Exists = !tagEndsFile && size >= kID3v1Size && file->ReadExactly(size - kID3v1Size, id3v1, 3) &&
      std::memcmp(id3v1, "TAG", 3) == 0;
  DataShift = ID3v1Exists ? static_cast<std::int32_t>(kID3v1Size) : 0;
  std::int64_t end = size - DataShift;
  extent.End = end;
  if (end < static_cast<std::int64_t>(kFooterSize)) return false;
  if (!tagEndsFile && !file->ReadExactly(end - kFooterSize, bytes, kFooterSize)) return false;
  Footer = ParseFooter(bytes);
  if (!Footer.IsTag()) return true;
  extent.Found = true;
  // A footer whose sizes do not fit is not trusted with the file's bytes.
  if (Footer.Size < kFooterSize || Footer.Size > end || Footer.Size > kMaxTagSize) return true;
  extent.Items = end - Footer.Size;
  extent.Start = extent.Items;
  if ((Footer.Flags & APE2_HAS_HEADER) && extent.Items >= static_cast<std::int64_t>(kFooterSize) &&
      file->ReadExactly(extent.Items - kFooterSize, bytes, kFooterSize)) {
    TAPE2Footer header = ParseFooter(bytes);
    // Only a real header goes with the tag; anything else there is audio.
    if (header.IsTag() && header.Size == Footer.Size) extent.Start -= kFooterSize;
  }
  extent.Sound = true;
  return true;
}

bool TDAPEv2::LoadTag(const std::string& Name) {
  Clear();
  FileName = UTF8ToWide(Name);
  Extent extent;
  std::shared_ptr<core::FileBlocks> file;
  if (!FindTag(Name, extent, file)) return false;
  if (!extent.Found) return true;
  if (!extent.Sound) return false;
  if (Footer.Fields > kMaxItems) {
    Error = "APEv2 tag has more than " + std::to_string(kMaxItems) + " items";
    return false;
  }
  Exists = true;
  Version = static_cast<std::int32_t>(Footer.Version);

  std::string area(static_cast<std::size_t>(Footer.Size - kFooterSize), '\0');
  if (!file->ReadExactly(extent.Items, area.data(), area.size())) return false;
  file.reset();

  bool sound = true;
  std::size_t pos = 0;
  for (std::uint32_t i = 0; i < Footer.Fields; ++i) {
    // Every length is checked against what is left of the tag.
    if (area.size() - pos < 8) {
      sound = false;
      break;
    }
    const auto* head = reinterpret_cast<const unsigned char*>(area.data() + pos);
    std::uint32_t valueSize = Get32(head);
    std::uint32_t flags = Get32(head + 4);
    std::size_t keyEnd = area.find('\0', pos + 8);
    if (keyEnd == std::string::npos || valueSize > area.size() - keyEnd - 1) {
      sound = false;
      break;
    }
    std::string_view key = TrimBytes(std::string_view(area).substr(pos + 8, keyEnd - pos - 8));
    std::string_view value = std::string_view(area).substr(keyEnd + 1, valueSize);
    pos = keyEnd + 1 + valueSize;
    if (valueSize == 0) continue;

    // The first item of a known key fills its row, whatever the key's case; a second
    // one of that key is kept with the other items.
    int row = KeyRow(key);
    if (row >= 0 && !FieldKeys[row].empty()) row = -1;
    if (row == apePicture) {
      Picture.assign(value);
      FieldKeys[row].assign(key);
    } else if (row >= 0 && !IsBinary(flags)) {
      Fields[row] = UTF8ToWide(TrimBytes(value));
      FieldKeys[row].assign(key);
    } else {
      // Unknown keys, and binary values under a text key, go back as they came.
      TFrameItemApe2& item = OtherItems.Add();
      item.Flags = flags;
      item.Key.assign(key);
      item.Value.assign(value);
    }
  }
  PictureExists = !Picture.empty();
  LyricsExist = !Fields[apeLyrics].empty();
  return sound;
}

bool TDAPEv2::ReplaceTag(const std::string& Name, bool withTag) {
  FileName = UTF8ToWide(Name);
  Extent extent;
  std::shared_ptr<core::FileBlocks> file;
  const bool found = FindTag(Name, extent, file);
  file.reset();  // the rewrite opens the file itself
  if (!found) return false;
  // The extent of a tag whose sizes do not fit the file is unknown: nothing is cut.
  if (extent.Found && !extent.Sound) return false;
  if (!extent.Found) extent.Start = extent.End;
  if (!withTag && !extent.Found) return true;

  std::string block;
  TAPE2Footer footer;
  if (withTag) {
    std::string items;
    std::uint32_t count = 0;
    for (int row = 0; row < APE2_FIELD_COUNT; ++row) {
      if (row == apePicture) {
        if (Picture.empty()) continue;
        AppendItem(items, APE2_ITEM_BINARY, KeyOf(row), Picture);
      } else {
        if (Fields[row].empty()) continue;
        AppendItem(items, APE2_ITEM_TEXT, KeyOf(row), WideToUTF8(Fields[row]));
      }
      ++count;
    }
    for (int i = 0; i < OtherItems.Count(); ++i) {
      const TFrameItemApe2& item = OtherItems[i];
      if (item.Value.empty() || item.Key.empty()) continue;
      // A binary value kept under a known key gives way to a value of that row; a second
      // text item of that key stays unless the row was given a new text (SetText).
      int row = KeyRow(item.Key);
      if (row >= 0 && (row == apePicture || IsBinary(item.Flags)) &&
          (row == apePicture ? !Picture.empty() : !Fields[row].empty()))
        continue;
      AppendItem(items, item.Flags & kItemFlagBits, item.Key, item.Value);
      ++count;
    }
    // A tag the reader would refuse is not written.
    if (items.size() > kMaxTagSize - kFooterSize || count > kMaxItems) {
      SetLastError(ERROR_FILE_TOO_LARGE);
      return false;
    }
    std::memcpy(footer.ID, "APETAGEX", 8);
    footer.Version = kWrittenVersion;
    footer.Size = static_cast<std::uint32_t>(items.size() + kFooterSize);
    footer.Fields = count;
    footer.Flags = APE2_HAS_HEADER | APE2_IS_HEADER;
    block = FooterBytes(footer) + items;
    footer.Flags = APE2_HAS_HEADER;
    block += FooterBytes(footer);
  }

  // A read-only file is made writable first, as a tag editor is asked to write it; a
  // failed rewrite gives it back its attributes.
  DWORD attributes = GetFileAttributesA(Name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  bool madeWritable = (attributes & FILE_ATTRIBUTE_READONLY) && SetFileAttributesA(Name.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (!tags::ReplaceFileRange(Name, extent.Start, extent.End - extent.Start, block, FileSize)) {
    const DWORD error = GetLastError();
    if (madeWritable) SetFileAttributesA(Name.c_str(), attributes);
    SetLastError(error);
    return false;
  }
  Footer = footer;
  FileSize += static_cast<std::int64_t>(block.size()) - (extent.End - extent.Start);
  return true;
}

std::u16string TDAPEv2::GetText(std::string_view Key) const {
  const int row = KeyRow(Key);
  if (row == apePicture) return {};
  if (row >= 0) return Fields[row];
  for (int i = 0; i < OtherItems.Count(); ++i)
    if (!IsBinary(OtherItems[i].Flags) && SameKey(OtherItems[i].Key, Key)) return UTF8ToWide(OtherItems[i].Value);
  return {};
}

void TDAPEv2::SetText(std::string_view Key, const std::u16string& Text) {
  const int row = KeyRow(Key);
  if (row == apePicture) return;
  if (row >= 0) {
    if (Fields[row] == Text) return;
    // A new text is the one value of its key: further items of that key, in any case,
    // would contradict it.
    for (int i = 0; i < OtherItems.Count();) {
      if (!IsBinary(OtherItems[i].Flags) && SameKey(OtherItems[i].Key, APE2_KEYS[row])) OtherItems.Delete(i);
      else ++i;
    }
    Fields[row] = Text;
    return;
  }
  if (Key.empty() || GetText(Key) == Text) return;
  // The first item takes the text; later ones of the same key would contradict it.
  bool placed = false;
  for (int i = 0; i < OtherItems.Count();) {
    TFrameItemApe2& item = OtherItems[i];
    if (IsBinary(item.Flags) || !SameKey(item.Key, Key)) {
      ++i;
    } else if (placed || Text.empty()) {
      OtherItems.Delete(i);
    } else {
      item.Value = WideToUTF8(Text);
      placed = true;
      ++i;
    }
  }
  if (!placed && !Text.empty()) {
    TFrameItemApe2& item = OtherItems.Add();
    item.Flags = APE2_ITEM_TEXT;
    item.Key = std::string(Key);
    item.Value = WideToUTF8(Text);
  }
}

const std::string& TDAPEv2::KeyOf(int Row) const {
  static const std::array<std::string, APE2_FIELD_COUNT> spelled = [] {
    std::array<std::string, APE2_FIELD_COUNT> keys;
    for (int row = 0; row < APE2_FIELD_COUNT; ++row) keys[row] = APE2_KEYS[row];
    return keys;
  }();
  return FieldKeys[Row].empty() ? spelled[Row] : FieldKeys[Row];
}

bool TDAPEv2::SaveTag(const std::string& Name) { return ReplaceTag(Name, true); }
bool TDAPEv2::RemoveTag(const std::string& Name) { return ReplaceTag(Name, false); }

bool TDAPEv2::LoadTag(const std::u16string& Name) { return LoadTag(WideToUTF8(Name)); }
bool TDAPEv2::SaveTag(const std::u16string& Name) { return SaveTag(WideToUTF8(Name)); }
bool TDAPEv2::RemoveTag(const std::u16string& Name) { return RemoveTag(WideToUTF8(Name)); }
