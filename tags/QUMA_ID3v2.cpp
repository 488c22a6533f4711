// Reading, writing and removing ID3v2 tags through the frame list, and the probes that skip a
// leading ID3v2 or trailing ID3v1 tag.
#include "tags/QUMA_ID3v2.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"
#include "tags/QUMA_ID3v2_Internal.h"
#include "tags/TagFields.h"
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

void TFrameLib_ID3v2::Move(int From, int To) {
  if (From < 0 || From >= Count() || To < 0 || To >= Count() || From == To) return;
  auto item = std::move(FItems[static_cast<std::size_t>(From)]);
  FItems.erase(FItems.begin() + From);
  FItems.insert(FItems.begin() + To, std::move(item));
}

// ---- the text members --------------------------------------------------------------

namespace {

// TDID3v2's members in written order, each with the field whose frames it holds; the
// frame names themselves live in the tag field table alone.
struct SlotMember {
  int Field;  // a TTagField, or -1 for a frame of the member's own
  const char* OwnID;
  std::string TDID3v2::*Member;
  SlotKind Kind;
};
constexpr SlotMember kSlotMembers[] = {
    {tfAlbum, nullptr, &TDID3v2::Album, SlotKind::Text},
    {tfArtist, nullptr, &TDID3v2::Artist, SlotKind::Text},
    {tfTitle, nullptr, &TDID3v2::Title, SlotKind::Text},
    {tfTrack, nullptr, &TDID3v2::Track, SlotKind::Text},
    {tfYear, nullptr, &TDID3v2::Year, SlotKind::Year},
    {tfGenre, nullptr, &TDID3v2::Genre, SlotKind::Genre},
    {tfLyricist, nullptr, &TDID3v2::Lyricist, SlotKind::Text},
    {-1, "TENC", &TDID3v2::EncodedBy, SlotKind::Text},
    {tfLanguage, nullptr, &TDID3v2::Language, SlotKind::Text},
    {tfCopyright, nullptr, &TDID3v2::Copyright, SlotKind::Text},
    {tfComposer, nullptr, &TDID3v2::Composer, SlotKind::Text},
    {tfLink, nullptr, &TDID3v2::Link, SlotKind::Link},
    {tfOrLyricist, nullptr, &TDID3v2::OrigLyricist, SlotKind::Text},
    {tfOrArtist, nullptr, &TDID3v2::OrigArtist, SlotKind::Text},
    {tfOrAlbum, nullptr, &TDID3v2::OrigAlbum, SlotKind::Text},
    {tfCatDescr, nullptr, &TDID3v2::ContentGroup, SlotKind::Text},
    {tfSubtitle, nullptr, &TDID3v2::Subtitle, SlotKind::Text},
    {tfRecDate, nullptr, &TDID3v2::RecordingDates, SlotKind::Text},
    {tfBand, nullptr, &TDID3v2::Band, SlotKind::Text},
    {tfConductor, nullptr, &TDID3v2::Conductor, SlotKind::Text},
    {tfRemixed, nullptr, &TDID3v2::Remixer, SlotKind::Text},
    {tfBPM, nullptr, nullptr, SlotKind::BPM},
};

// The 2.3 and 2.4 names of a field's frame: its ID3v2 column, "2.3" or "2.3/2.4".
std::pair<std::string_view, std::string_view> FieldFrameIDs(const TTagFieldInfo& row) {
  if (!row.ID3v2) return {};
  const std::string_view ids = row.ID3v2;
  const std::size_t slash = ids.find('/');
  if (slash == std::string_view::npos) return {ids, ids};
  return {ids.substr(0, slash), ids.substr(slash + 1)};
}

// 2.4 names of fields no slot holds, with the 2.3 name each is filed under.
const std::vector<std::pair<std::string_view, std::string_view>>& FiledNames() {
  static const std::vector<std::pair<std::string_view, std::string_view>> names = [] {
    std::vector<std::pair<std::string_view, std::string_view>> out;
    for (const TTagFieldInfo& row : TagFields()) {
      const auto [v23, v24] = FieldFrameIDs(row);
      const bool held = std::any_of(TextSlots().begin(), TextSlots().end(),
                                    [&, v23 = v23](const TextSlot& slot) { return slot.V23 == v23; });
      if (!held && v23 != v24) out.emplace_back(v24, v23);
    }
    return out;
  }();
  return names;
}

}  // namespace

std::string tags::id3::SlotText(const TDID3v2& tag, const TextSlot& slot) {
  if (slot.Kind == SlotKind::BPM) return std::to_string(tag.BPM);
  if (slot.Kind == SlotKind::Link) return tag.Link;
  return tag.*slot.Member;
}

std::string_view tags::id3::V24FrameID(std::string_view id) {
  for (const auto& [name24, name23] : FiledNames())
    if (id == name23) return name24;
  return id;
}

const std::vector<TextSlot>& tags::id3::TextSlots() {
  static const std::vector<TextSlot> slots = [] {
    std::vector<TextSlot> out;
    for (const SlotMember& m : kSlotMembers) {
      TextSlot slot{m.OwnID ? m.OwnID : "", m.OwnID ? m.OwnID : "", m.Member, m.Kind};
      if (m.Field >= 0) std::tie(slot.V23, slot.V24) = FieldFrameIDs(TagFieldInfo(static_cast<TTagField>(m.Field)));
      out.push_back(slot);
    }
    return out;
  }();
  return slots;
}

std::string_view tags::id3::FiledFrameID(std::string_view id, bool v24) {
  if (v24)
    for (const auto& [name24, name23] : FiledNames())
      if (id == name24) return name23;
  return id;
}

// ---- reading -----------------------------------------------------------------------

namespace {

TFrameItem_ID3v2& AddRaw(TFrameLib_ID3v2& list, const RawFrame& frame, bool describeByID, std::string_view id = {}) {
  TFrameItem_ID3v2& item = list.Add();
  item.FrameID = id.empty() ? std::string_view(frame.ID) : id;
  item.FrameSize = static_cast<std::int32_t>(frame.Body.size());
  item.FrameFlags = frame.Flags;
  item.Data = frame.Body;
  if (describeByID) item.Description = item.FrameID;
  if (!frame.Stored.empty()) {
    item.Compressed = frame.Stored;
    item.CompressedFrom = frame.Body;
  }
  return item;
}

// The program edits the item with an empty description as index 0.
void PutProgramItemFirst(TFrameLib_ID3v2& list) {
  for (int i = 0; i < list.Count(); ++i) {
    if (!list[i].Description.empty()) continue;
    if (i == 0) return;
    list.Move(i, 0);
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
  const std::vector<TextSlot>& slots = TextSlots();
  const int slotCount = static_cast<int>(slots.size());
  std::vector<std::vector<const RawFrame*>> rows(slots.size());
  const bool v24 = parsed.Header.Version == 4;
  // The year of the other version's frame: many writers put the 2.4 recording time into
  // older tags, and a 2.3 TYER into 2.4 ones. It is the year when the tag's own is absent.
  std::vector<const RawFrame*> otherYear;
  // What each frame fed: a member (its row) or a list item.
  struct Owner {
    int Row = -1;
    const TFrameItem_ID3v2* Item = nullptr;
  };
  std::vector<Owner> owners(parsed.Frames.size());
  auto ownerOf = [&](const RawFrame& frame) -> Owner& {
    return owners[static_cast<std::size_t>(&frame - parsed.Frames.data())];
  };
  for (const RawFrame& frame : parsed.Frames) {
    if (frame.Opaque) {
      ownerOf(frame).Item = &AddRaw(tag.OtherFrames, frame, true);
      continue;
    }
    auto encoding = static_cast<unsigned char>(frame.Body[0]);
    if (encoding <= encUTF8 && frame.ID == (v24 ? "TYER" : "TDRC")) {
      otherYear.push_back(&frame);
      continue;
    }
    // A 2.4 tag may hold the 2.3 name of a slot (TRDA beside TDRC's successors).
    int row = -1;
    for (int r = 0; r < slotCount && row < 0; ++r)
      if (frame.ID == slots[r].V23 || (v24 && frame.ID == slots[r].V24)) row = r;
    if (row >= 0 && slots[row].Kind == SlotKind::Year && v24 && frame.ID == "TYER") row = -1;
    if (row >= 0 && encoding <= encUTF8) {
      DescribedText link;
      // Only the first link without a description is the program's; others are kept.
      if (slots[row].Kind != SlotKind::Link ||
          (rows[row].empty() && DecodeDescribedText(frame.Body, false, link) && link.Description.empty())) {
        rows[row].push_back(&frame);
        ownerOf(frame).Row = row;
        continue;
      }
    }
    if (frame.ID == "COMM" || frame.ID == "USLT") {
      DescribedText text;
      if (DecodeDescribedText(frame.Body, true, text)) {
        TFrameItem_ID3v2& item = (frame.ID == "COMM" ? tag.Comments : tag.Lyrics).Add();
        ownerOf(frame).Item = &item;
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
      ownerOf(frame).Item = &AddRaw(tag.Pictures, frame, false);
      continue;
    }
    ownerOf(frame).Item = &AddRaw(tag.OtherFrames, frame, true, FiledFrameID(frame.ID, v24));
  }

  // The first gives the year; beside a 2.3 TYER a TDRC says nothing a 2.3 save would
  // keep, and any other is kept as it came.
  const auto yearSlot = static_cast<std::size_t>(
      std::find_if(slots.begin(), slots.end(), [](const TextSlot& slot) { return slot.Kind == SlotKind::Year; }) -
      slots.begin());
  const bool yearOwn = !rows[yearSlot].empty();
  for (std::size_t i = 0; i < otherYear.size(); ++i) {
    if (!yearOwn && i == 0) {
      rows[yearSlot].push_back(otherYear[i]);
      ownerOf(*otherYear[i]).Row = static_cast<int>(yearSlot);
    } else if (v24 || !yearOwn) {
      ownerOf(*otherYear[i]).Item = &AddRaw(tag.OtherFrames, *otherYear[i], true);
    }
  }
  for (int row = 0; row < slotCount; ++row) {
    const std::vector<const RawFrame*>& frames = rows[row];
    if (frames.empty()) continue;
    const SlotKind kind = slots[row].Kind;
    std::string text;
    if (kind == SlotKind::BPM) {
      tag.BPM = DecodeBPM(frames.front()->Body);
      text = std::to_string(tag.BPM);
    } else if (kind == SlotKind::Link) {
      DescribedText link;
      if (DecodeDescribedText(frames.front()->Body, false, link)) tag.Link = link.Text;
      continue;
    } else {
      // Repeated frames show all their values, joined by "/" as the values of one 2.4
      // frame are.
      for (std::size_t i = 0; i < frames.size(); ++i)
        text += (i ? "/" : "") +
            (kind == SlotKind::Genre ? DecodeGenre(frames[i]->Body) : DecodeTextFrame(frames[i]->Body));
      tag.*slots[row].Member = text;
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
  if (v24) {
    for (std::size_t i = 0; i < parsed.Frames.size(); ++i) {
      const Owner& owner = owners[i];
      if (owner.Row < 0 && !owner.Item) continue;
      TID3v2FrameKept kept;
      kept.Bytes = parsed.Frames[i].Disk;
      kept.Slot = owner.Row;
      kept.Item = owner.Item;
      if (owner.Row >= 0) {
        kept.Text = SlotText(tag, slots[static_cast<std::size_t>(owner.Row)]);
      } else {
        kept.FrameID = owner.Item->FrameID;
        kept.Data = owner.Item->Data;
        kept.Description = owner.Item->Description;
        kept.Language = owner.Item->Language;
      }
      tag.FramesKept.push_back(std::move(kept));
    }
  }
  tag.Error = parsed.Error;
  return !parsed.Damaged;
}

TDID3v2::TDID3v2() { Clear(); }

void TDID3v2::Clear() {
  for (const TextSlot& slot : TextSlots())
    if (slot.Member) (this->*slot.Member).clear();
  BPM = 0;
  Comments.Clear();
  Lyrics.Clear();
  Pictures.Clear();
  OtherFrames.Clear();
  FramesAsRead.clear();
  FramesKept.clear();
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

const TextSlot* SlotOf(std::string_view id) {
  for (const TextSlot& slot : TextSlots())
    if (id == slot.V23) return &slot;
  return nullptr;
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
  const TextSlot* slot = SlotOf(FrameID);
  if (slot && slot->Kind == SlotKind::BPM) return BPM != 0 ? std::to_string(BPM) : std::string();
  if (slot) return this->*slot->Member;
  if (!IsPlainTextID(FrameID)) return {};
  for (int i = 0; i < OtherFrames.Count(); ++i)
    if (IsDecodedText(OtherFrames[i], FrameID)) return DecodeTextFrame(OtherFrames[i].Data);
  return {};
}

void TDID3v2::SetText(std::string_view FrameID, const std::string& Text) {
  const TextSlot* slot = SlotOf(FrameID);
  if (slot && slot->Kind == SlotKind::BPM) {
    // As a cast of the number: a value beyond 16 bits keeps its low bits, as always.
    BPM = static_cast<std::uint16_t>(std::strtoll(Text.c_str(), nullptr, 10));
    return;
  }
  if (slot) {
    this->*slot->Member = Text;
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
