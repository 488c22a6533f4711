// The frame layer of ID3v2: walking the frames of a tag of any version, undoing the
// encodings the program can undo, and bringing every frame to version 2.3 form.
#include <algorithm>
#include <cstring>

#include "tags/QUMA_ID3v2_Internal.h"

namespace tags::id3 {

namespace {

// Decompressed frames are capped, so a small hostile frame cannot claim gigabytes.
constexpr std::size_t kMaxFrameOutput = 64u << 20;

bool ValidFrameID(std::string_view id) {
  return std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

struct V22Pair {
  const char* v22;
  const char* v23;
};

constexpr V22Pair kV22[] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"},
    {"EQU", "EQUA"}, {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"LNK", "LINK"}, {"MCI", "MCDI"},
    {"MLL", "MLLT"}, {"PIC", "APIC"}, {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"},
    {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"},
    {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"},
    {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"},
    {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"},
    {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"},
    {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"},
    {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"}, {"TT2", "TIT2"}, {"TT3", "TIT3"},
    {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"},
    {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"},
    {"WPB", "WPUB"}, {"WXX", "WXXX"}};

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

// LNK carries a three-letter frame identifier where LINK carries four.
std::string LinkBodyFromV22(std::string_view body) {
  if (body.size() < 3) return {};
  std::string id = FrameIDFromV22(body.substr(0, 3));
  if (id.empty()) return {};
  return id + std::string(body.substr(3));
}

}  // namespace

std::string FrameIDFromV22(std::string_view id) {
  for (const V22Pair& pair : kV22)
    if (id == pair.v22) return pair.v23;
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

void ParseTag(std::string_view tag, ParsedTag& out) {
  out = ParsedTag();
  const auto* bytes = reinterpret_cast<const unsigned char*>(tag.data());
  if (!ParseTagHeader(bytes, tag.size(), out.Header) || tag.size() < out.Header.TotalSize) {
    out.Damaged = true;
    return;
  }
  const TagHeader& h = out.Header;
  if (h.Version < 2 || h.Version > 4) return;  // a version we do not know: no frames
  if (h.Version == 2 && (h.Flags & 0x40)) {
    // Version 2.2 compression was never defined; such a tag cannot be read.
    out.Damaged = true;
    return;
  }
  std::string bodyStore;
  std::string_view body = tag.substr(10, h.BodySize);
  // Before 2.4 the whole tag is unsynchronised; in 2.4 each frame is.
  bool frameUnsync = false;
  if (h.Flags & 0x80) {
    if (h.Version < 4) {
      bodyStore = Deunsynchronise(body);
      body = bodyStore;
    } else {
      frameUnsync = true;
    }
  }
  std::size_t pos = 0;
  if (h.Version >= 3 && (h.Flags & 0x40)) {
    // Extended header: skipped, its frames follow it.
    if (body.size() < 4) {
      out.Damaged = true;
      return;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(body.data());
    std::uint64_t extSize = h.Version == 3 ? 4ull + BigEndian32(p) : SyncSafe32(p);
    if (extSize < 6 || extSize > body.size()) {
      out.Damaged = true;
      return;
    }
    pos = static_cast<std::size_t>(extSize);
  }

  const std::size_t idLen = h.Version == 2 ? 3 : 4;
  const std::size_t headLen = h.Version == 2 ? 6 : 10;
  while (pos + headLen <= body.size()) {
    std::string_view id = body.substr(pos, idLen);
    if (id[0] == 0 || !ValidFrameID(id)) break;  // padding, or junk after the frames
    const auto* p = reinterpret_cast<const unsigned char*>(body.data() + pos + idLen);
    std::uint64_t size;
    std::uint8_t f1 = 0, f2 = 0;
    if (h.Version == 2) {
      size = (std::uint32_t(p[0]) << 16) | (std::uint32_t(p[1]) << 8) | p[2];
    } else {
      // Some writers put plain 32-bit sizes into 2.4 frames; a size byte with its top
      // bit set can only be one of those.
      bool syncSafe = h.Version == 4 && !((p[0] | p[1] | p[2] | p[3]) & 0x80);
      size = syncSafe ? SyncSafe32(p) : BigEndian32(p);
      f1 = p[4];
      f2 = p[5];
    }
    if (size == 0) {
      pos += headLen;
      continue;
    }
    if (pos + headLen + size > body.size()) {
      out.Damaged = true;  // a frame must lie wholly inside the tag
      return;
    }
    std::string_view data = body.substr(pos + headLen, static_cast<std::size_t>(size));
    pos += headLen + static_cast<std::size_t>(size);

    RawFrame frame;
    if (h.Version == 2) {
      frame.ID = FrameIDFromV22(id);
      if (frame.ID.empty()) continue;  // no version 2.3 counterpart: cannot be written
      if (frame.ID == "APIC") frame.Body = PictureBodyFromV22(data);
      else if (frame.ID == "LINK") frame.Body = LinkBodyFromV22(data);
      else frame.Body = std::string(data);
      if (frame.Body.empty()) continue;
      out.Frames.push_back(std::move(frame));
      continue;
    }
    frame.ID = std::string(id);

    bool compressed, encrypted, grouped;
    std::uint8_t status;
    std::string plain;
    if (h.Version == 3) {
      status = f1 & 0xE0;
      compressed = f2 & 0x80;
      encrypted = f2 & 0x40;
      grouped = f2 & 0x20;
      if (!encrypted && !grouped) {
        if (compressed) {
          if (data.size() < 4) continue;
          std::uint32_t expected = BigEndian32(reinterpret_cast<const unsigned char*>(data.data()));
          if (!ZlibInflate(data.substr(4), std::min<std::size_t>(expected, kMaxFrameOutput), plain)) {
            frame.Opaque = true;  // kept as it is
          }
        } else {
          plain = std::string(data);
        }
      } else {
        frame.Opaque = true;
      }
      if (frame.Opaque) {
        frame.Flags = static_cast<std::uint16_t>(status | ((f2 & 0xE0) << 8));
        frame.Body = std::string(data);
      } else {
        frame.Flags = status;
        frame.Body = std::move(plain);
      }
    } else {
      // 2.4: status 0x40 0x20 0x10 are 2.3's 0x80 0x40 0x20; format flags: grouping
      // 0x40, compression 0x08, encryption 0x04, unsynchronisation 0x02, data length
      // indicator 0x01, and their extra bytes come in that order.
      status = static_cast<std::uint8_t>((f1 << 1) & 0xE0);
      grouped = f2 & 0x40;
      compressed = f2 & 0x08;
      encrypted = f2 & 0x04;
      bool unsync = (f2 & 0x02) || frameUnsync;
      bool hasLength = f2 & 0x01;
      std::size_t extra = (grouped ? 1 : 0) + (encrypted ? 1 : 0) + (hasLength ? 4 : 0);
      if (data.size() < extra) continue;
      std::size_t q = 0;
      char group = grouped ? data[q++] : 0;
      char method = encrypted ? data[q++] : 0;
      std::uint32_t length = 0;
      if (hasLength) {
        length = SyncSafe32(reinterpret_cast<const unsigned char*>(data.data() + q));
        q += 4;
      }
      std::string rest = unsync ? Deunsynchronise(data.substr(q)) : std::string(data.substr(q));
      if (!encrypted && !grouped) {
        if (compressed) {
          std::size_t limit = hasLength ? std::min<std::size_t>(length, kMaxFrameOutput) : kMaxFrameOutput;
          if (!ZlibInflate(rest, limit, plain)) {
            if (!hasLength) continue;  // cannot be kept in 2.3 form without its size
            frame.Opaque = true;
          }
        } else {
          plain = std::move(rest);
        }
      } else {
        frame.Opaque = true;
        if (compressed && !hasLength) continue;
      }
      if (frame.Opaque) {
        // 2.3 order of the extra bytes: decompressed size, encryption method, group.
        std::string kept;
        if (compressed) PutBigEndian32(kept, length);
        if (encrypted) kept.push_back(method);
        if (grouped) kept.push_back(group);
        kept += rest;
        frame.Flags = static_cast<std::uint16_t>(status | ((compressed ? 0x80 : 0) | (encrypted ? 0x40 : 0) | (grouped ? 0x20 : 0)) << 8);
        frame.Body = std::move(kept);
      } else {
        frame.Flags = status;
        frame.Body = std::move(plain);
      }
    }
    if (frame.Body.empty()) continue;
    out.Frames.push_back(std::move(frame));
  }
}

}  // namespace tags::id3
