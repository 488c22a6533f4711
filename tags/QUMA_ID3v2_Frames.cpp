// The frame layer of ID3v2: walking the frames of a tag of any version, undoing the
// encodings the program can undo, and bringing every frame to version 2.3 form.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <string>

#include "tags/QUMA_ID3v2_Internal.h"

namespace tags::id3 {

namespace {

bool ValidFrameID(std::string_view id) {
  return std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

struct V22Pair {
  const char* v22;
  const char* v23;
};

// 2.2 identifiers and their 2.3 successors: the frames 2.2 defines, and the ones later
// writers added to 2.2 tags (compilation flag, sort orders, grouping, movement) under the
// names other readers give them.
constexpr V22Pair kV22[] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"},
    {"GEO", "GEOB"}, {"GP1", "GRP1"}, {"IPL", "IPLS"}, {"LNK", "LINK"}, {"MCI", "MCDI"}, {"MLL", "MLLT"},
    {"MVI", "MVIN"}, {"MVN", "MVNM"}, {"PIC", "APIC"}, {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"},
    {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"},
    {"TCP", "TCMP"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"},
    {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"},
    {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"},
    {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"},
    {"TRK", "TRCK"}, {"TS2", "TSO2"}, {"TSA", "TSOA"}, {"TSC", "TSOC"}, {"TSI", "TSIZ"}, {"TSP", "TSOP"},
    {"TSS", "TSSE"}, {"TST", "TSOT"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"},
    {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"},
    {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"}};

// 2.3 leaves identifiers starting with "X" to experimental frames, which readers pass
// over; a 2.2 frame without a successor is kept there, under "X" + its identifier.
constexpr char kKeptPrefix = 'X';

// PIC names its image format in three letters; APIC wants a MIME type.
std::string PictureBodyFromV22(std::string_view body) {
  if (body.size() < 5) return {};
  std::string format(body.substr(1, 3));
  std::string lower = format;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  std::string mime = lower == "jpg" ? "image/jpeg" : lower == "-->" ? "-->" : "image/" + lower;
  std::string out(1, body[0]);
  out += mime;
  out.push_back('\0');
  out.append(body.substr(4));
  return out;
}

// LNK carries a three-letter frame identifier where LINK carries four; the linked
// frame is named as it is named on saving.
std::string LinkBodyFromV22(std::string_view body) {
  if (body.size() < 3 || !ValidFrameID(body.substr(0, 3))) return {};
  return FrameIDFromV22(body.substr(0, 3)) + std::string(body.substr(3));
}

}  // namespace

std::string FrameIDFromV22(std::string_view id) {
  for (const V22Pair& pair : kV22)
    if (id == pair.v22) return pair.v23;
  return kKeptPrefix + std::string(id);
}

std::string FrameIDToV22(std::string_view id) {
  for (const V22Pair& pair : kV22)
    if (id == pair.v23) return pair.v22;
  if (id.size() == 4 && id[0] == kKeptPrefix) return std::string(id.substr(1));
  return {};
}

std::string BuildFrame(std::string_view id, std::uint16_t flags, std::string_view body) {
  std::string out(id.substr(0, 4));
  PutBigEndian32(out, static_cast<std::uint32_t>(body.size()));
  out.push_back(static_cast<char>(flags & 0xFF));
  out.push_back(static_cast<char>(flags >> 8));
  out.append(body);
  return out;
}

std::string BuildFrame24(std::string_view id, std::uint16_t flags, std::string_view body) {
  std::string out(id.substr(0, 4));
  PutSyncSafe32(out, static_cast<std::uint32_t>(body.size()));
  out.push_back(static_cast<char>(flags & 0xFF));
  out.push_back(static_cast<char>(flags >> 8));
  out.append(body);
  return out;
}

namespace {

// Finds the frames of a tag whose header checked out: Body is the tag's body (undone from
// unsynchronisation before 2.4, kept in Store), Pos the first frame behind any extended
// header, FrameUnsync whether 2.4 frames are each unsynchronised. False for damage, named
// in Error.
bool LocateFrames(std::string_view Tag, const TagHeader& H, std::string& Store, std::string_view& Body,
                  std::size_t& Pos, bool& FrameUnsync, std::string& Error) {
  Body = Tag.substr(10, H.BodySize);
  // Before 2.4 the whole tag is unsynchronised; in 2.4 each frame is.
  FrameUnsync = false;
  if (H.Flags & 0x80) {
    if (H.Version < 4) {
      Store = Deunsynchronise(Body);
      Body = Store;
    } else {
      FrameUnsync = true;
    }
  }
  Pos = 0;
  if (H.Version >= 3 && (H.Flags & 0x40)) {
    // Extended header: skipped, its frames follow it.
    if (Body.size() < 4) {
      Error = "ID3v2 extended header larger than the tag";
      return false;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(Body.data());
    if (H.Version == 4 && ((p[0] | p[1] | p[2] | p[3]) & 0x80)) {
      Error = "ID3v2.4 extended header size not syncsafe";
      return false;
    }
    std::uint64_t extSize = H.Version == 3 ? 4ull + BigEndian32(p) : SyncSafe32(p);
    if (extSize < 6) {
      Error = "ID3v2 extended header smaller than its own fields";
      return false;
    }
    if (extSize > Body.size()) {
      Error = "ID3v2 extended header larger than the tag";
      return false;
    }
    Pos = static_cast<std::size_t>(extSize);
  }
  return true;
}

// A 2.2 frame in its 2.3 form. Every frame is kept: the body as it is, except where the
// successor's layout differs (PIC, LNK); a body that cannot take that layout is kept as
// it is in the experimental space, like a frame without a successor.
void FrameFromV22(std::string_view Id, std::string_view Data, RawFrame& Frame) {
  Frame.ID = FrameIDFromV22(Id);
  if (Frame.ID == "APIC") Frame.Body = PictureBodyFromV22(Data);
  else if (Frame.ID == "LINK") Frame.Body = LinkBodyFromV22(Data);
  else Frame.Body = std::string(Data);
  if (Frame.Body.empty()) {
    Frame.ID = kKeptPrefix + std::string(Id);
    Frame.Body = std::string(Data);
  }
}

// What decompressing one frame may still produce (the rest of the tag's allowance), and
// whether a frame was stopped by it rather than by its own size.
struct Allowance {
  std::size_t Left = kMaxDecompressedPerTag;
  bool Exceeded = false;
};

// Decompresses a frame whose own size field says `declared`: false when the stream is
// damaged, lies about its size, or would go past the tag's allowance (then Exceeded).
bool InflateFrame(std::string_view stream, std::size_t declared, Allowance& allowance, std::string& plain) {
  const bool capped = declared > allowance.Left;
  bool tooLarge = false;
  if (!ZlibInflate(stream, capped ? allowance.Left : declared, plain, &tooLarge)) {
    if (tooLarge && capped) allowance.Exceeded = true;
    return false;
  }
  allowance.Left -= plain.size();
  return true;
}

// A 2.3 frame: decompressed when it can be; encrypted, grouped or undecodable ones are kept
// as they are (Opaque). False when the frame cannot be kept at all.
bool FrameFromV23(std::string_view Data, std::uint8_t F1, std::uint8_t F2, Allowance& allowance, RawFrame& Frame) {
  const std::uint8_t status = F1 & 0xE0;
  const bool compressed = F2 & 0x80;
  const bool encrypted = F2 & 0x40;
  const bool grouped = F2 & 0x20;
  std::string plain;
  if (!encrypted && !grouped) {
    if (compressed) {
      if (Data.size() < 4) return false;
      std::uint32_t expected = BigEndian32(reinterpret_cast<const unsigned char*>(Data.data()));
      if (!InflateFrame(Data.substr(4), expected, allowance, plain)) {
        if (allowance.Exceeded) return false;
        Frame.Opaque = true;  // kept as it is
      } else {
        Frame.Stored = std::string(Data);
      }
    } else {
      plain = std::string(Data);
    }
  } else {
    Frame.Opaque = true;
  }
  if (Frame.Opaque) {
    Frame.Flags = static_cast<std::uint16_t>(status | ((F2 & 0xE0) << 8));
    Frame.Body = std::string(Data);
  } else {
    Frame.Flags = status;
    Frame.Body = std::move(plain);
  }
  return true;
}

// A 2.4 frame in its 2.3 form (this library writes 2.3). False when it cannot be kept.
bool FrameFromV24(std::string_view Data, std::uint8_t F1, std::uint8_t F2, bool TagUnsync, Allowance& allowance,
                  RawFrame& Frame) {
  // 2.4: status 0x40 0x20 0x10 are 2.3's 0x80 0x40 0x20; format flags: grouping
  // 0x40, compression 0x08, encryption 0x04, unsynchronisation 0x02, data length
  // indicator 0x01, and their extra bytes come in that order.
  const std::uint8_t status = static_cast<std::uint8_t>((F1 << 1) & 0xE0);
  const bool grouped = F2 & 0x40;
  const bool compressed = F2 & 0x08;
  const bool encrypted = F2 & 0x04;
  const bool unsync = (F2 & 0x02) || TagUnsync;
  const bool hasLength = F2 & 0x01;
  std::size_t extra = (grouped ? 1 : 0) + (encrypted ? 1 : 0) + (hasLength ? 4 : 0);
  if (Data.size() < extra) return false;
  std::size_t q = 0;
  char group = grouped ? Data[q++] : 0;
  char method = encrypted ? Data[q++] : 0;
  std::uint32_t length = 0;
  if (hasLength) {
    length = SyncSafe32(reinterpret_cast<const unsigned char*>(Data.data() + q));
    q += 4;
  }
  std::string rest = unsync ? Deunsynchronise(Data.substr(q)) : std::string(Data.substr(q));
  std::string plain;
  if (!encrypted && !grouped) {
    if (compressed) {
      if (!InflateFrame(rest, hasLength ? length : std::numeric_limits<std::size_t>::max(), allowance, plain)) {
        if (allowance.Exceeded || !hasLength) return false;  // cannot be kept in 2.3 form without its size
        Frame.Opaque = true;
      } else {
        PutBigEndian32(Frame.Stored, static_cast<std::uint32_t>(plain.size()));
        Frame.Stored += rest;
      }
    } else {
      plain = std::move(rest);
    }
  } else {
    Frame.Opaque = true;
    if (compressed && !hasLength) return false;
  }
  if (Frame.Opaque) {
    // 2.3 order of the extra bytes: decompressed size, encryption method, group.
    std::string kept;
    if (compressed) PutBigEndian32(kept, length);
    if (encrypted) kept.push_back(method);
    if (grouped) kept.push_back(group);
    kept += rest;
    Frame.Flags = static_cast<std::uint16_t>(
        status | ((compressed ? 0x80 : 0) | (encrypted ? 0x40 : 0) | (grouped ? 0x20 : 0)) << 8);
    Frame.Body = std::move(kept);
  } else {
    Frame.Flags = status;
    Frame.Body = std::move(plain);
  }
  return true;
}

}  // namespace

void ParseTag(std::string_view tag, ParsedTag& out) {
  out = ParsedTag();
  auto damaged = [&out](std::string why) {
    out.Damaged = true;
    out.Error = std::move(why);
  };
  const auto* bytes = reinterpret_cast<const unsigned char*>(tag.data());
  if (!ParseTagHeader(bytes, tag.size(), out.Header)) {
    damaged(tag.size() >= 10 && std::memcmp(bytes, "ID3", 3) == 0 && !(bytes[3] == 0xFF || bytes[4] == 0xFF)
                ? "ID3v2 tag size not syncsafe"
                : "ID3v2 header damaged");
    return;
  }
  if (tag.size() < out.Header.TotalSize) {
    damaged("ID3v2 tag larger than the file");
    return;
  }
  const TagHeader& h = out.Header;
  if (h.Version < 2 || h.Version > 4) return;  // a version we do not know: no frames
  if (h.Version == 2 && (h.Flags & 0x40)) {
    // Version 2.2 compression was never defined; such a tag cannot be read.
    damaged("ID3v2.2 tag marked compressed");
    return;
  }
  std::string bodyStore;
  std::string_view body;
  std::size_t pos;
  bool frameUnsync;
  std::string why;
  if (!LocateFrames(tag, h, bodyStore, body, pos, frameUnsync, why)) {
    damaged(std::move(why));
    return;
  }

  const std::size_t idLen = h.Version == 2 ? 3 : 4;
  const std::size_t headLen = h.Version == 2 ? 6 : 10;
  Allowance allowance;
  while (pos + headLen <= body.size()) {
    std::string_view id = body.substr(pos, idLen);
    if (id[0] == 0 || !ValidFrameID(id)) break;  // padding, or junk after the frames
    const auto* p = reinterpret_cast<const unsigned char*>(body.data() + pos + idLen);
    std::uint64_t size;
    std::uint8_t f1 = 0, f2 = 0;
    bool syncSafe = false;
    if (h.Version == 2) {
      size = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    } else {
      // Some writers put plain 32-bit sizes into 2.4 frames; a size byte with its top
      // bit set can only be one of those.
      syncSafe = h.Version == 4 && !((p[0] | p[1] | p[2] | p[3]) & 0x80);
      size = syncSafe ? SyncSafe32(p) : BigEndian32(p);
      f1 = p[4];
      f2 = p[5];
    }
    if (size == 0) {
      pos += headLen;
      continue;
    }
    if (pos + headLen + size > body.size()) {
      // A frame must lie wholly inside the tag.
      damaged(h.Version == 4 && !syncSafe ? "ID3v2.4 frame " + std::string(id) + " size not syncsafe"
                                          : "ID3v2 frame " + std::string(id) + " runs past the end of the tag");
      return;
    }
    std::string_view data = body.substr(pos + headLen, static_cast<std::size_t>(size));
    RawFrame frame;
    if (h.Version >= 3) {
      frame.Disk = std::string(body.substr(pos, headLen + static_cast<std::size_t>(size)));
      if (frameUnsync) frame.Disk[9] = static_cast<char>(frame.Disk[9] | 0x02);
    }
    pos += headLen + static_cast<std::size_t>(size);

    bool kept = true;
    if (h.Version == 2) {
      FrameFromV22(id, data, frame);
    } else {
      frame.ID = std::string(id);
      kept = h.Version == 3 ? FrameFromV23(data, f1, f2, allowance, frame)
                            : FrameFromV24(data, f1, f2, frameUnsync, allowance, frame);
    }
    if (allowance.Exceeded) {
      // The frames before are kept; a damaged tag is never written back, so none is lost.
      damaged("ID3v2 tag decompresses to more than " + std::to_string(kMaxDecompressedPerTag >> 20) + " MiB");
      return;
    }
    if (!kept || frame.Body.empty()) continue;
    if (out.Frames.size() == kMaxFramesPerTag) {
      damaged("ID3v2 tag has more than " + std::to_string(kMaxFramesPerTag) + " frames");
      return;
    }
    out.Frames.push_back(std::move(frame));
  }
}

}  // namespace tags::id3
