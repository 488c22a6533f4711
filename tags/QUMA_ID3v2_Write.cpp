// Writing a version 2.3 tag: frames in the program's order, the in-place rule, the
// rebuild through a temporary copy, and version 2.4-only frames in 2.3 form.
#include <algorithm>
#include <cstring>
#include <set>

#include "platform/core/Errors.h"
#include "tags/QUMA_ID3v2.h"
#include "tags/QUMA_ID3v2_Internal.h"
#include "tags/TagFiles.h"

using namespace tags::id3;
using tags::IsReadOnlyFile;
using tags::ReplaceFileRange;
using tags::TagFile;

namespace {

constexpr std::int64_t kInPlaceLimit = 20000;
constexpr std::int32_t kRebuildSize = 20000;

std::string Terminator(int encoding) { return std::string(TerminatorWidth(encoding), '\0'); }

std::string TextBody(const std::string& text) {
  int encoding = ChooseEncoding({text});
  std::string body(1, static_cast<char>(encoding));
  body += EncodeString(encoding, text);
  return body;
}

// A URL is Latin-1 on disk; characters beyond it are percent-encoded as UTF-8.
std::string URLBytes(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    }
  }
  return out;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A text frame's values in 2.3 form: one value (several joined by "/") in encoding 0
// or 1. Returns false when the body needs no change.
bool NormaliseTextBody(std::string_view body, std::string& out) {
  if (body.empty()) return false;
  auto encoding = static_cast<unsigned char>(body[0]);
  if (encoding > encUTF8) return false;
  if (IsV23TextBody(body)) return false;
  out = TextBody(DecodeTextFrame(body));
  return true;
}

// TXXX / WXXX: a description and a value; COMM / USLT carry a language first.
bool NormaliseDescribedBody(const std::string& id, std::string_view body, std::string& out) {
  if (body.empty() || static_cast<unsigned char>(body[0]) < encUTF16BE || static_cast<unsigned char>(body[0]) > encUTF8)
    return false;
  int encoding = body[0];
  std::size_t head = (id == "COMM" || id == "USLT") ? 4 : 1;
  if (body.size() < head) return false;
  std::string_view rest = body.substr(head);
  std::size_t end = FindTerminator(encoding, rest);
  if (end == std::string_view::npos) return false;
  std::string description = DecodeString(encoding, rest.substr(0, end));
  rest.remove_prefix(end + TerminatorWidth(encoding));
  if (id == "WXXX") {
    int e = ChooseEncoding({description});
    out = std::string(1, static_cast<char>(e)) + EncodeString(e, description) + Terminator(e) + std::string(rest);
    return true;
  }
  std::vector<std::string> values = DecodeStrings(encoding, rest);
  std::string value;
  for (std::size_t i = 0; i < values.size(); ++i) value += (i ? "/" : "") + values[i];
  int e = ChooseEncoding({description, value});
  out = std::string(1, static_cast<char>(e)) + std::string(body.substr(1, head - 1)) + EncodeString(e, description) +
      Terminator(e) + EncodeString(e, value);
  return true;
}

// APIC: encoding, MIME type (Latin-1), picture type, description, data.
bool NormalisePictureBody(std::string_view body, std::string& out) {
  if (body.empty() || static_cast<unsigned char>(body[0]) < encUTF16BE || static_cast<unsigned char>(body[0]) > encUTF8)
    return false;
  int encoding = body[0];
  std::size_t mimeEnd = body.find('\0', 1);
  if (mimeEnd == std::string_view::npos || mimeEnd + 2 > body.size()) return false;
  std::string_view rest = body.substr(mimeEnd + 2);
  std::size_t end = FindTerminator(encoding, rest);
  if (end == std::string_view::npos) return false;
  std::string description = DecodeString(encoding, rest.substr(0, end));
  int e = ChooseEncoding({description});
  out = std::string(1, static_cast<char>(e)) + std::string(body.substr(1, mimeEnd + 1)) + EncodeString(e, description) +
      Terminator(e) + std::string(rest.substr(end + TerminatorWidth(encoding)));
  return true;
}

// The people list of TIPL/TMCL as IPLS pairs.
std::vector<std::string> PeopleList(std::string_view body) {
  if (body.empty() || static_cast<unsigned char>(body[0]) > encUTF8) return {};
  return DecodeStrings(body[0], body.substr(1));
}

// The second flag byte's compression bit, in the flags BuildFrame takes.
constexpr std::uint16_t kCompressedFlag = 0x8000;

// A frame read compressed whose data nobody changed goes back compressed, with the bytes
// it came with: decompressed it could grow a small file by megabytes.
bool KeepsCompressed(const TFrameItem_ID3v2& item) {
  return !item.Compressed.empty() && item.Data == item.CompressedFrom;
}

class FrameWriter {
public:
  explicit FrameWriter(TDID3v2& tag) : tag_(tag) {}

  std::string Build() {
    WriteTextMembers();
    WriteDescribed(tag_.Comments, "COMM");
    WriteDescribed(tag_.Lyrics, "USLT");
    for (int i = 0; i < tag_.Pictures.Count(); ++i) {
      const TFrameItem_ID3v2& item = tag_.Pictures[i];
      if (item.Data.empty()) continue;
      std::string body;
      if (!NormalisePictureBody(item.Data, body)) body = item.Data;
      WriteKept("APIC", item, body, item.FrameFlags & 0xE0);
    }
    WriteOtherFrames();
    return out_;
  }

  // A version 2.4 tag: every frame whose member or item nobody changed goes back as it
  // came, in the order read; a changed value takes the place of its first frame.
  std::string Build24() {
    const std::vector<TextSlot>& slots = TextSlots();
    std::vector<bool> slotDone(slots.size()), slotRead(slots.size());
    std::set<const TFrameItem_ID3v2*> itemDone;
    for (const TID3v2FrameKept& kept : tag_.FramesKept) {
      if (kept.Slot >= 0) {
        const auto slot = static_cast<std::size_t>(kept.Slot);
        slotRead[slot] = true;
        if (SlotText(tag_, slots[slot]) == kept.Text) out_ += kept.Bytes;
        else if (!slotDone[slot]) Slot24(slots[slot]);
        slotDone[slot] = true;
        continue;
      }
      const TFrameLib_ID3v2* list = ListOf(kept.Item);
      if (!list || itemDone.count(kept.Item)) continue;  // removed, or written already
      const TFrameItem_ID3v2& item = *kept.Item;
      if (item.FrameID == kept.FrameID && item.Data == kept.Data && item.Description == kept.Description &&
          item.Language == kept.Language)
        out_ += kept.Bytes;
      else Item24(*list, item);
      itemDone.insert(kept.Item);
    }
    for (std::size_t slot = 0; slot < slots.size(); ++slot)
      if (!slotRead[slot]) Slot24(slots[slot]);
    for (const TFrameLib_ID3v2* list : {&tag_.Comments, &tag_.Lyrics, &tag_.Pictures, &tag_.OtherFrames})
      for (int i = 0; i < list->Count(); ++i)
        if (!itemDone.count(&(*list)[i])) Item24(*list, (*list)[i]);
    return out_;
  }

private:
  const TFrameLib_ID3v2* ListOf(const TFrameItem_ID3v2* item) const {
    for (const TFrameLib_ID3v2* list : {&tag_.Comments, &tag_.Lyrics, &tag_.Pictures, &tag_.OtherFrames})
      for (int i = 0; i < list->Count(); ++i)
        if (&(*list)[i] == item) return list;
    return nullptr;
  }

  // A member's new value as a 2.4 frame; none for an empty one.
  void Slot24(const TextSlot& slot) {
    switch (slot.Kind) {
      case SlotKind::BPM:
        if (tag_.BPM != 0) out_ += BuildFrame24(slot.V24, 0, TextBody(std::to_string(tag_.BPM)));
        break;
      case SlotKind::Link:
        if (!tag_.Link.empty()) out_ += BuildFrame24(slot.V24, 0, std::string("\0\0", 2) + URLBytes(tag_.Link));
        break;
      default:
        if (!(tag_.*slot.Member).empty()) out_ += BuildFrame24(slot.V24, 0, TextBody(tag_.*slot.Member));
    }
  }

  // A list item's new value as a 2.4 frame; none for an empty one.
  void Item24(const TFrameLib_ID3v2& list, const TFrameItem_ID3v2& item) {
    if (item.Data.empty()) return;
    if (&list == &tag_.Comments || &list == &tag_.Lyrics) {
      const std::string language = item.Language.size() == 3 ? item.Language : "eng";
      const int e = ChooseEncoding({item.Description, item.Data});
      out_ += BuildFrame24(&list == &tag_.Comments ? "COMM" : "USLT", 0,
                           std::string(1, static_cast<char>(e)) + language + EncodeString(e, item.Description) +
                               Terminator(e) + EncodeString(e, item.Data));
    } else if (&list == &tag_.Pictures) {
      out_ += BuildFrame24("APIC", 0, item.Data);
    } else if (item.FrameID.size() == 4 && !(item.FrameFlags & 0xFF00)) {
      out_ += BuildFrame24(V24FrameID(item.FrameID), 0, item.Data);
    }
  }

  bool OtherHas(const char* id) const {
    for (int i = 0; i < tag_.OtherFrames.Count(); ++i)
      if (tag_.OtherFrames[i].FrameID == id && !tag_.OtherFrames[i].Data.empty()) return true;
    return false;
  }

  // The frame as the file held it when its text is the one to write: a frame nobody
  // changed keeps its bytes and encoding. Null when there is none.
  const TID3v2FrameAsRead* AsRead(std::string_view id, const std::string& text, const std::string* language = nullptr,
                                  const std::string* description = nullptr) const {
    for (const TID3v2FrameAsRead& read : tag_.FramesAsRead)
      if (read.FrameID == id && read.Text == text && (!language || read.Language == *language) &&
          (!description || read.Description == *description))
        return &read;
    return nullptr;
  }

  // A frame of the lists with the body to write: as it came when it came compressed, is
  // unchanged and needs no change for version 2.3.
  void WriteKept(std::string_view id, const TFrameItem_ID3v2& item, const std::string& body) {
    WriteKept(id, item, body, item.FrameFlags);
  }
  void WriteKept(std::string_view id, const TFrameItem_ID3v2& item, const std::string& body, std::uint16_t flags) {
    if (body == item.Data && KeepsCompressed(item)) out_ += BuildFrame(id, flags | kCompressedFlag, item.Compressed);
    else out_ += BuildFrame(id, flags, body);
  }

  // A text the file held in several frames of the identifier goes back as those frames, a
  // compressed one as it came.
  void Text(const std::string& id, const std::string& text) {
    bool kept = false;
    for (const TID3v2FrameAsRead& read : tag_.FramesAsRead) {
      if (read.FrameID != id || read.Text != text || !read.Language.empty() || !read.Description.empty()) continue;
      if (!read.Compressed.empty()) out_ += BuildFrame(id, kCompressedFlag, read.Compressed);
      else out_ += BuildFrame(id, 0, read.Body);
      kept = true;
    }
    if (!kept) out_ += BuildFrame(id, 0, TextBody(text));
    written_.insert(id);
  }

  void WriteTextMembers() {
    for (const TextSlot& slot : TextSlots()) {
      switch (slot.Kind) {
        case SlotKind::BPM:
          if (tag_.BPM != 0) Text(std::string(slot.V23), std::to_string(tag_.BPM));  // no "0" frame for no BPM
          break;
        case SlotKind::Link:
          if (!tag_.Link.empty()) out_ += BuildFrame(slot.V23, 0, std::string("\0\0", 2) + URLBytes(tag_.Link));
          break;
        case SlotKind::Year:
          if (!tag_.Year.empty()) WriteYear(tag_.Year);
          break;
        default:
          if (!(tag_.*slot.Member).empty()) Text(std::string(slot.V23), tag_.*slot.Member);
      }
    }
  }

  // A 2.4 timestamp "yyyy-MM-ddTHH:mm:ss" becomes TYER, TDAT (ddMM) and TIME (HHmm).
  void WriteYear(const std::string& year) {
    if (year.size() >= 4 && AllDigits(std::string_view(year).substr(0, 4)) && (year.size() == 4 || year[4] == '-')) {
      Text("TYER", year.substr(0, 4));
      if (year.size() >= 10 && year[7] == '-' && AllDigits(year.substr(5, 2)) && AllDigits(year.substr(8, 2)) &&
          !OtherHas("TDAT"))
        Text("TDAT", year.substr(8, 2) + year.substr(5, 2));
      if (year.size() >= 16 && year[10] == 'T' && year[13] == ':' && AllDigits(year.substr(11, 2)) &&
          AllDigits(year.substr(14, 2)) && !OtherHas("TIME"))
        Text("TIME", year.substr(11, 2) + year.substr(14, 2));
      return;
    }
    Text("TYER", year);
  }

  void WriteDescribed(const TFrameLib_ID3v2& list, const char* id) {
    std::set<std::pair<std::string, std::string>> seen;
    for (int i = 0; i < list.Count(); ++i) {
      const TFrameItem_ID3v2& item = list[i];
      if (item.Data.empty()) continue;
      std::string language = item.Language.size() == 3 ? item.Language : "eng";
      // One frame per language and description: the first (the program's) wins.
      if (!seen.insert({language, item.Description}).second) continue;
      if (const TID3v2FrameAsRead* read = AsRead(id, item.Data, &item.Language, &item.Description)) {
        if (!read->Compressed.empty())
          out_ += BuildFrame(id, (item.FrameFlags & 0xE0) | kCompressedFlag, read->Compressed);
        else out_ += BuildFrame(id, item.FrameFlags & 0xE0, read->Body);
        continue;
      }
      int e = ChooseEncoding({item.Description, item.Data});
      std::string body = std::string(1, static_cast<char>(e)) + language + EncodeString(e, item.Description) +
          Terminator(e) + EncodeString(e, item.Data);
      out_ += BuildFrame(id, item.FrameFlags & 0xE0, body);
    }
  }

  void WriteOtherFrames() {
    std::vector<std::string> people;
    bool havePeople = false;
    for (int i = 0; i < tag_.OtherFrames.Count(); ++i) {
      const TFrameItem_ID3v2& item = tag_.OtherFrames[i];
      const std::string& id = item.FrameID;
      if (item.Data.empty() || id.size() != 4) continue;
      // A frame the members were just written to would be a duplicate.
      if (written_.count(id)) continue;
      if (item.FrameFlags & 0xFF00) {  // kept encoded, exactly as read
        out_ += BuildFrame(id, item.FrameFlags, item.Data);
        continue;
      }
      std::string body;
      if (id == "TDRC") {
        if (tag_.Year.empty() && !written_.count("TYER")) WriteYear(DecodeTextFrame(item.Data));
        continue;
      }
      if (id == "TDOR") {
        std::string when = DecodeTextFrame(item.Data);
        if (!OtherHas("TORY") && when.size() >= 4 && AllDigits(when.substr(0, 4))) Text("TORY", when.substr(0, 4));
        continue;
      }
      if (id == "TIPL" || id == "TMCL" || id == "IPLS") {
        std::vector<std::string> list = PeopleList(item.Data);
        people.insert(people.end(), list.begin(), list.end());
        havePeople = true;
        continue;
      }
      const bool normalised = (id[0] == 'T' && id != "TXXX" && NormaliseTextBody(item.Data, body)) ||
          ((id == "TXXX" || id == "WXXX" || id == "COMM" || id == "USLT") &&
           NormaliseDescribedBody(id, item.Data, body)) ||
          (id == "APIC" && NormalisePictureBody(item.Data, body));
      if (!normalised) body = item.Data;
      WriteKept(id, item, body);
    }
    if (havePeople) {
      if (people.size() % 2) people.emplace_back();
      std::string joined;
      for (const std::string& s : people) joined += s;
      int e = ChooseEncoding({joined});
      std::string body(1, static_cast<char>(e));
      for (const std::string& s : people) body += EncodeString(e, s) + Terminator(e);
      out_ += BuildFrame("IPLS", 0, body);
    }
  }

  TDID3v2& tag_;
  std::string out_;
  std::set<std::string> written_;
};

}  // namespace

bool TDID3v2::WriteTag(const std::string& FileName, bool WithTag) {
  if (IsReadOnlyFile(FileName)) return false;
  TagFile file = TagFile::OpenForRead(FileName);
  if (!file.IsOpen()) return false;
  // A file too short to hold a header has nothing a tag could belong to.
  std::int64_t size = file.Size();
  if (size < 10) {
    SetLastError(ERROR_BAD_FORMAT);
    return false;
  }
  unsigned char head[10] = {};
  bool hasOld = size >= 10 && file.ReadAt(0, head, sizeof head) && std::memcmp(head, "ID3", 3) == 0;
  std::int64_t oldSize = 0;
  if (hasOld) {
    // An old tag that cannot be measured, or is damaged, is never written over: its
    // frames could not be carried across.
    TagHeader header;
    if (!ParseTagHeader(head, sizeof head, header) || header.TotalSize > size) {
      ParsedTag parsed;
      ParseTag(std::string_view(reinterpret_cast<const char*>(head), sizeof head), parsed);
      SetLastErrorDetail(ERROR_FILE_CORRUPT, header.TotalSize > size ? "ID3v2 tag larger than the file" : parsed.Error);
      return false;
    }
    oldSize = header.TotalSize;
    if (WithTag) {
      std::string old(header.TotalSize, '\0');
      if (!file.ReadAt(0, old.data(), old.size())) return false;
      ParsedTag parsed;
      ParseTag(old, parsed);
      if (parsed.Damaged) {
        SetLastErrorDetail(ERROR_FILE_CORRUPT, parsed.Error);
        return false;
      }
    }
  }
  file.Close();
  if (!WithTag) return hasOld && ReplaceFileRange(FileName, 0, oldSize, {}, size);

  // A 2.4 tag read from this very file stays a 2.4 tag, its frames as they came.
  const bool v24 = hasOld && head[3] == 4 && Version == 4 && !FramesKept.empty();
  std::string frames = v24 ? FrameWriter(*this).Build24() : FrameWriter(*this).Build();
  std::int64_t needed = 10 + static_cast<std::int64_t>(frames.size());
  bool inPlace = hasOld && oldSize >= needed && oldSize <= kInPlaceLimit;
  std::int64_t padding = inPlace ? oldSize - needed : std::max<std::int64_t>(0, kRebuildSize - needed);
  std::int64_t total = needed + padding;
  if (total - 10 >= (1 << 28)) {  // more than a tag can announce
    SetLastError(ERROR_FILE_TOO_LARGE);
    return false;
  }
  PaddingSize = static_cast<std::int32_t>(padding);

  std::string tag = "ID3";
  tag += v24 ? std::string("\x04\x00\x00", 3) : std::string("\x03\x00\x00", 3);
  PutSyncSafe32(tag, static_cast<std::uint32_t>(total - 10));
  tag += frames;
  tag.append(static_cast<std::size_t>(padding), '\0');

  if (!inPlace) return ReplaceFileRange(FileName, 0, oldSize, tag, size);
  TagFile update = TagFile::OpenForUpdate(FileName);
  if (!update.IsOpen() || update.Size() != size) return false;
  bool ok = update.WriteAt(0, tag.data(), tag.size()) && update.Flush();
  return update.Close() && ok;
}

bool TDID3v2::SaveTag(const std::string& FileName) { return WriteTag(FileName, true); }
bool TDID3v2::RemoveTag(const std::string& FileName) { return WriteTag(FileName, false); }
