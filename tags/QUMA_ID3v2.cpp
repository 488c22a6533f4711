// Reading, writing and removing ID3v2 tags through the frame list, and the probes that skip a
// leading ID3v2 or trailing ID3v1 tag.
#include "tags/QUMA_ID3v2.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/rtl/Classes.h"
#include "tags/QUMA_ID3v2_Internal.h"
#include "tags/TagFiles.h"

using namespace tags::id3;
using tags::TagFile;

// ---- frame lists -------------------------------------------------------------------

TFrameItem_ID3v2& TFrameLib_ID3v2::Add() {
  FItems.push_back(std::make_unique<TFrameItem_ID3v2>());
  return *FItems.back();
}

TFrameItem_ID3v2& TFrameLib_ID3v2::Insert(int Index) {
  if (Index < 0 || Index > Count()) Index = Count();
  auto it = FItems.insert(FItems.begin() + Index, std::make_unique<TFrameItem_ID3v2>());
  return **it;
}

void TFrameLib_ID3v2::Delete(int Index) {
  if (Index >= 0 && Index < Count()) FItems.erase(FItems.begin() + Index);
}

// ---- the text-frame table ----------------------------------------------------------

namespace tags::id3 {

struct TextRow {
  const char* v23;
  const char* v24;
};

// Rows in table order: the frames that feed the text members.
constexpr std::array<TextRow, 22> kTextRows = {{
    {"TALB", "TALB"}, {"TPE1", "TPE1"}, {"TIT2", "TIT2"}, {"TRCK", "TRCK"}, {"TYER", "TDRC"}, {"TCON", "TCON"},
    {"TEXT", "TEXT"}, {"TENC", "TENC"}, {"TLAN", "TLAN"}, {"TCOP", "TCOP"}, {"TCOM", "TCOM"}, {"WXXX", "WXXX"},
    {"TOLY", "TOLY"}, {"TOPE", "TOPE"}, {"TOAL", "TOAL"}, {"TIT1", "TIT1"}, {"TIT3", "TIT3"}, {"TRDA", "----"},
    {"TPE2", "TPE2"}, {"TPE3", "TPE3"}, {"TPE4", "TPE4"}, {"TBPM", "TBPM"},
}};
constexpr int rowYear = 4, rowGenre = 5, rowLink = 11, rowBPM = 21;

const char* TextRowID(int row) { return kTextRows[row].v23; }

}  // namespace tags::id3

namespace {

// The members of rows 0–20 (row 21, BPM, is a number).
std::string TDID3v2::*const kSlotMembers[21] = {
    &TDID3v2::Album,        &TDID3v2::Artist,   &TDID3v2::Title,          &TDID3v2::Track,      &TDID3v2::Year,
    &TDID3v2::Genre,        &TDID3v2::Lyricist, &TDID3v2::EncodedBy,      &TDID3v2::Language,   &TDID3v2::Copyright,
    &TDID3v2::Composer,     &TDID3v2::Link,     &TDID3v2::OrigLyricist,   &TDID3v2::OrigArtist, &TDID3v2::OrigAlbum,
    &TDID3v2::ContentGroup, &TDID3v2::Subtitle, &TDID3v2::RecordingDates, &TDID3v2::Band,       &TDID3v2::Conductor,
    &TDID3v2::Remixer};

}  // namespace

// ---- reading -----------------------------------------------------------------------

namespace {

void AddRaw(TFrameLib_ID3v2& list, const RawFrame& frame, bool describeByID) {
  TFrameItem_ID3v2& item = list.Add();
  item.FrameID = frame.ID;
  item.FrameSize = static_cast<std::int32_t>(frame.Body.size());
  item.FrameFlags = frame.Flags;
  item.Data = frame.Body;
  if (describeByID) item.Description = frame.ID;
  if (!frame.Stored.empty()) {
    item.Compressed = frame.Stored;
    item.CompressedFrom = frame.Body;
  }
}

// The program edits the item with an empty description as index 0.
void PutProgramItemFirst(TFrameLib_ID3v2& list) {
  for (int i = 0; i < list.Count(); ++i) {
    if (!list[i].Description.empty()) continue;
    if (i == 0) return;
    TFrameItem_ID3v2 item = list[i];
    list.Delete(i);
    list.Insert(0) = std::move(item);
    return;
  }
  if (list.Count() > 0) list.Insert(0);
}

}  // namespace

bool tags::id3::DecodeTagInto(TDID3v2& tag, std::string_view bytes) {
  ParsedTag parsed;
  ParseTag(bytes, parsed);
  // Every frame of a row, in the order read: a tag may repeat a text frame (2.3 allows
  // one, other writers add more), and each is kept.
  std::array<std::vector<const RawFrame*>, 22> rows;
  const bool v24 = parsed.Header.Version == 4;
  // The year of the other version's frame: many writers put the 2.4 recording time into
  // older tags, and a 2.3 TYER into 2.4 ones. It is the year when the tag's own is absent.
  std::vector<const RawFrame*> otherYear;
  for (const RawFrame& frame : parsed.Frames) {
    if (frame.Opaque) {
      AddRaw(tag.OtherFrames, frame, true);
      continue;
    }
    auto encoding = static_cast<unsigned char>(frame.Body[0]);
    if (encoding <= encUTF8 && frame.ID == (v24 ? "TYER" : "TDRC")) {
      otherYear.push_back(&frame);
      continue;
    }
    // A 2.4 tag may hold the 2.3 name of a row (TRDA beside TDRC's successors).
    int row = -1;
    for (int r = 0; r < 22 && row < 0; ++r)
      if (frame.ID == kTextRows[r].v23 || (v24 && frame.ID == kTextRows[r].v24)) row = r;
    if (row == rowYear && v24 && frame.ID == "TYER") row = -1;
    if (row >= 0 && encoding <= encUTF8) {
      DescribedText link;
      // Only the first link without a description is the program's; others are kept.
      if (row != rowLink ||
          (rows[row].empty() && DecodeDescribedText(frame.Body, false, link) && link.Description.empty())) {
        rows[row].push_back(&frame);
        continue;
      }
    }
    if (frame.ID == "COMM" || frame.ID == "USLT") {
      DescribedText text;
      if (DecodeDescribedText(frame.Body, true, text)) {
        TFrameItem_ID3v2& item = (frame.ID == "COMM" ? tag.Comments : tag.Lyrics).Add();
        item.FrameID = frame.ID;
        item.FrameSize = static_cast<std::int32_t>(frame.Body.size());
        item.FrameFlags = frame.Flags;
        item.Language = text.Language;
        item.Description = text.Description;
        item.Data = text.Text;
        // Version 2.3 takes a comment in encoding 0 or 1 as it is.
        if (static_cast<unsigned char>(frame.Body[0]) <= encUTF16)
          tag.FramesAsRead.push_back({frame.ID, text.Language, text.Description, text.Text, frame.Body, frame.Stored});
        continue;
      }
    }
    if (frame.ID == "APIC") {
      AddRaw(tag.Pictures, frame, false);
      continue;
    }
    AddRaw(tag.OtherFrames, frame, true);
  }

  // The first gives the year; beside a 2.3 TYER a TDRC says nothing a 2.3 save would
  // keep, and any other is kept as it came.
  const bool yearOwn = !rows[rowYear].empty();
  for (std::size_t i = 0; i < otherYear.size(); ++i) {
    if (!yearOwn && i == 0) rows[rowYear].push_back(otherYear[i]);
    else if (v24 || !yearOwn) AddRaw(tag.OtherFrames, *otherYear[i], true);
  }
  for (int row = 0; row < 22; ++row) {
    const std::vector<const RawFrame*>& frames = rows[row];
    if (frames.empty()) continue;
    std::string text;
    if (row == rowBPM) {
      tag.BPM = DecodeBPM(frames.front()->Body);
      text = std::to_string(tag.BPM);
    } else if (row == rowLink) {
      DescribedText link;
      if (DecodeDescribedText(frames.front()->Body, false, link)) tag.Link = link.Text;
      continue;
    } else {
      // Repeated frames show all their values, joined by "/" as the values of one 2.4
      // frame are.
      for (std::size_t i = 0; i < frames.size(); ++i)
        text += (i ? "/" : "") + (row == rowGenre ? DecodeGenre(frames[i]->Body) : DecodeTextFrame(frames[i]->Body));
      tag.*kSlotMembers[row] = text;
    }
    // Frames nobody changes are written back as they came, each of them.
    if (std::all_of(frames.begin(), frames.end(), [](const RawFrame* f) { return IsV23TextBody(f->Body); }))
      for (const RawFrame* frame : frames)
        tag.FramesAsRead.push_back({frame->ID, {}, {}, text, frame->Body, frame->Stored});
  }
  tag.LyricsExist = tag.Lyrics.Count() > 0;
  tag.CommentsExist = tag.Comments.Count() > 0;
  tag.OtherFramesExist = tag.OtherFrames.Count() > 0;
  tag.PicturesExist = tag.Pictures.Count() > 0;
  PutProgramItemFirst(tag.Comments);
  PutProgramItemFirst(tag.Lyrics);
  tag.Error = parsed.Error;
  return !parsed.Damaged;
}

TDID3v2::TDID3v2() { Clear(); }

void TDID3v2::Clear() {
  for (auto member : kSlotMembers) (this->*member).clear();
  BPM = 0;
  Comments.Clear();
  Lyrics.Clear();
  Pictures.Clear();
  OtherFrames.Clear();
  FramesAsRead.clear();
  Error.clear();
  Exists = CommentsExist = PicturesExist = LyricsExist = OtherFramesExist = false;
  FileName.clear();
  PaddingSize = 20000;
  TagSize = 0;
  Version = 0;
}

bool TDID3v2::LoadTag(const std::string& FileName) {
  Clear();
  this->FileName = FileName;
  TagFile file = TagFile::OpenForRead(FileName);
  if (!file.IsOpen()) return false;
  std::int64_t size = file.Size();
  if (size < 10) return false;
  // One read takes the header and, for most tags (those without large pictures), the
  // whole tag; a larger tag gets one more read for the rest.
  constexpr std::int64_t kFirstRead = 4096;
  std::string bytes(static_cast<std::size_t>(std::min(size, kFirstRead)), '\0');
  if (!file.ReadAt(0, bytes.data(), bytes.size())) return false;
  const auto* head = reinterpret_cast<const unsigned char*>(bytes.data());
  if (std::memcmp(head, "ID3", 3) != 0) return true;
  TagHeader header;
  // A header that is not one, or announces more than the file holds, is damage.
  if (!ParseTagHeader(head, 10, header)) {
    ParsedTag parsed;
    ParseTag(std::string_view(bytes).substr(0, 10), parsed);
    Error = parsed.Error;
    return false;
  }
  if (header.TotalSize > size) {
    Error = "ID3v2 tag larger than the file";
    return false;
  }
  Exists = true;
  Version = header.Version;
  TagSize = static_cast<std::int32_t>(header.TotalSize);
  if (Version < 2 || Version > 4) return true;
  const std::size_t have = bytes.size();
  const std::size_t total = static_cast<std::size_t>(header.TotalSize);
  bytes.resize(total);
  if (total > have && !file.ReadAt(static_cast<std::int64_t>(have), bytes.data() + have, total - have)) return false;
  return DecodeTagInto(*this, bytes);
}

// ---- list access -------------------------------------------------------------------

namespace {

std::string GetItem(const TFrameLib_ID3v2& list, int index) {
  return index >= 0 && index < list.Count() ? list[index].Data : std::string();
}

int SetItem(TFrameLib_ID3v2& list, const char* id, const std::string& data, int index) {
  if (index >= 0 && index < list.Count()) {
    list[index].Data = data;
    return index;
  }
  TFrameItem_ID3v2& item = list.Add();
  item.FrameID = id;
  if (std::strcmp(id, "APIC") != 0) item.Language = "eng";
  item.Data = data;
  return list.Count() - 1;
}

}  // namespace

std::string TDID3v2::GetComment(int Index) const { return GetItem(Comments, Index); }
std::string TDID3v2::GetLyrics(int Index) const { return GetItem(Lyrics, Index); }
std::string TDID3v2::GetPicture(int Index) const { return GetItem(Pictures, Index); }
int TDID3v2::SetComment(const std::string& Text, int Index) { return SetItem(Comments, "COMM", Text, Index); }
int TDID3v2::SetLyrics(const std::string& Text, int Index) { return SetItem(Lyrics, "USLT", Text, Index); }
int TDID3v2::SetPicture(const std::string& Data, int Index) { return SetItem(Pictures, "APIC", Data, Index); }

// ---- text by frame identifier ------------------------------------------------------

namespace {

int TextRowOf(std::string_view id) {
  for (int r = 0; r < static_cast<int>(kTextRows.size()); ++r)
    if (id == kTextRows[r].v23) return r;
  return -1;
}

// Text frames beside the members are reached among the other frames; TXXX and the URL
// frames carry more than one text and are left to whoever knows their layout.
bool IsPlainTextID(std::string_view id) { return id.size() == 4 && id[0] == 'T' && id != "TXXX"; }

// A frame the reader could decode: one kept encrypted or grouped has no text to offer.
bool IsDecodedText(const TFrameItem_ID3v2& item, std::string_view id) {
  return item.FrameID == id && (item.FrameFlags & 0xFF00) == 0 && !item.Data.empty() &&
      static_cast<unsigned char>(item.Data[0]) <= encUTF8;
}

}  // namespace

std::string TDID3v2::GetText(std::string_view FrameID) const {
  const int row = TextRowOf(FrameID);
  if (row == rowBPM) return BPM != 0 ? std::to_string(BPM) : std::string();
  if (row >= 0) return this->*kSlotMembers[row];
  if (!IsPlainTextID(FrameID)) return {};
  for (int i = 0; i < OtherFrames.Count(); ++i)
    if (IsDecodedText(OtherFrames[i], FrameID)) return DecodeTextFrame(OtherFrames[i].Data);
  return {};
}

void TDID3v2::SetText(std::string_view FrameID, const std::string& Text) {
  const int row = TextRowOf(FrameID);
  if (row == rowBPM) {
    // As a cast of the number: a value beyond 16 bits keeps its low bits, as always.
    BPM = static_cast<std::uint16_t>(std::strtoll(Text.c_str(), nullptr, 10));
    return;
  }
  if (row >= 0) {
    this->*kSlotMembers[row] = Text;
    return;
  }
  if (!IsPlainTextID(FrameID) || GetText(FrameID) == Text) return;
  // The first frame takes the text; later ones of the same identifier would contradict it.
  bool placed = false;
  for (int i = 0; i < OtherFrames.Count();) {
    TFrameItem_ID3v2& item = OtherFrames[i];
    if (!IsDecodedText(item, FrameID)) {
      ++i;
      continue;
    }
    if (placed || Text.empty()) {
      OtherFrames.Delete(i);
      continue;
    }
    const int encoding = ChooseEncoding({Text});
    item.Data = std::string(1, static_cast<char>(encoding)) + EncodeString(encoding, Text);
    item.FrameSize = static_cast<std::int32_t>(item.Data.size());
    item.FrameFlags &= 0xE0;
    placed = true;
    ++i;
  }
  if (!placed && !Text.empty()) {
    const int encoding = ChooseEncoding({Text});
    TFrameItem_ID3v2& item = OtherFrames.Add();
    item.FrameID = std::string(FrameID);
    item.Description = item.FrameID;
    item.Data = std::string(1, static_cast<char>(encoding)) + EncodeString(encoding, Text);
    item.FrameSize = static_cast<std::int32_t>(item.Data.size());
  }
  OtherFramesExist = OtherFrames.Count() > 0;
}

// ---- probes ------------------------------------------------------------------------

std::int32_t ID3v2TagSize(const std::string& FileName) {
  TagFile file = TagFile::OpenForRead(FileName);
  if (!file.IsOpen()) return 0;
  std::int64_t size = file.Size();
  unsigned char bytes[10];
  if (size < 10 || !file.ReadAt(0, bytes, sizeof bytes)) return 0;
  TagHeader header;
  if (!ParseTagHeader(bytes, sizeof bytes, header)) return 0;
  if (header.TotalSize > size) return 0;
  return static_cast<std::int32_t>(header.TotalSize);
}

bool HasID3v1Tag(const std::string& FileName) {
  TagFile file = TagFile::OpenForRead(FileName);
  if (!file.IsOpen()) return false;
  std::int64_t size = file.Size();
  char bytes[3];
  if (size < 128 || !file.ReadAt(size - 128, bytes, sizeof bytes)) return false;
  return std::memcmp(bytes, "TAG", 3) == 0;
}

std::int32_t ID3v2TagSize(TStream& Stream) {
  const std::int64_t size = Stream.Size();
  unsigned char bytes[10];
  if (size < 10 || Stream.Seek(0, soFromBeginning) != 0 || Stream.Read(bytes, sizeof bytes) != sizeof bytes) return 0;
  TagHeader header;
  if (!ParseTagHeader(bytes, sizeof bytes, header) || header.TotalSize > size) return 0;
  return static_cast<std::int32_t>(header.TotalSize);
}

bool HasID3v1Tag(TStream& Stream) {
  const std::int64_t size = Stream.Size();
  char bytes[3];
  if (size < 128 || Stream.Seek(size - 128, soFromBeginning) != size - 128 ||
      Stream.Read(bytes, sizeof bytes) != sizeof bytes)
    return false;
  return std::memcmp(bytes, "TAG", 3) == 0;
}
