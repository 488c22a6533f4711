// Helpers shared by the ID3 units (file access is in tags/TagFiles.h): the byte
// layer of ID3v2 (sizes, unsynchronisation, text encodings) and the frame parser.
// Not part of the library's surface; tests and fuzzers use it to reach the parsers.
// Every function is pure over its arguments (any thread) and bounded by the bytes it is
// given: malformed input gives false, npos, an empty result or a Damaged tag, never a
// throw other than std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

class TDID3v2;

namespace tags::id3 {

// ---- byte layer --------------------------------------------------------------------

inline std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
inline std::uint32_t SyncSafe32(const unsigned char* p) {
  return (std::uint32_t(p[0] & 0x7F) << 21) | (std::uint32_t(p[1] & 0x7F) << 14) | (std::uint32_t(p[2] & 0x7F) << 7) |
      (p[3] & 0x7F);
}
void PutBigEndian32(std::string& out, std::uint32_t value);
void PutSyncSafe32(std::string& out, std::uint32_t value);

// Unsynchronisation: FF 00 → FF on reading; FF followed by 00 or by a byte with its
// top three bits set gets a 00 inserted on writing.
std::string Deunsynchronise(std::string_view data);
std::string Unsynchronise(std::string_view data);

// Header of an ID3v2 tag from its first 10 bytes. False when the bytes are not a
// well-formed header (wrong identifier, version 0xFF, a size byte with its top bit set).
struct TagHeader {
  std::uint8_t Version = 0;
  std::uint8_t Revision = 0;
  std::uint8_t Flags = 0;
  std::uint32_t BodySize = 0;  // bytes after the header, footer excluded
  std::uint32_t TotalSize = 0;  // header + body + footer
};
bool ParseTagHeader(const unsigned char* bytes, std::size_t count, TagHeader& header);

// ---- text --------------------------------------------------------------------------

// ID3v2 text encodings.
inline constexpr int encLegacy = 0, encUTF16 = 1, encUTF16BE = 2, encUTF8 = 3;

// Offset of the first terminator at or after `from` on the encoding's unit boundary
// (relative to the start of `data`), or npos.
std::size_t FindTerminator(int encoding, std::string_view data, std::size_t from = 0);
// Width of a terminator in that encoding: 2 for the UTF-16 encodings, else 1.
std::size_t TerminatorWidth(int encoding);

// One string of the encoding (no terminator inside) as UTF-8.
std::string DecodeString(int encoding, std::string_view data);
// Every terminated string of a text body (the part after the encoding byte).
std::vector<std::string> DecodeStrings(int encoding, std::string_view data);

// Chooses the encoding for texts that must share one encoding byte: 0 (ISO-8859-1) when
// every character is inside ISO-8859-1 and the legacy tag code page, through which
// encoding 0 is read, reads it back unchanged; else 1, UTF-16 with a byte-order mark.
int ChooseEncoding(std::initializer_list<std::string_view> texts);
// UTF-8 text in the encoding (0: ISO-8859-1, 1: UTF-16 starting with FF FE).
std::string EncodeString(int encoding, std::string_view utf8);

// True when a text frame's body can go into a version 2.3 tag as it is: encoding 0 or 1
// and one value (version 2.4 separates several values by terminators).
bool IsV23TextBody(std::string_view body);

// Texts trimmed of leading and trailing characters up to the space (codes 0–32).
std::string TrimControls(std::string_view text);

// Decoders of frame bodies into UTF-8 members.
std::string DecodeTextFrame(std::string_view body);
std::string DecodeGenre(std::string_view body);
std::uint16_t DecodeBPM(std::string_view body);
// COMM/USLT (withLanguage) and WXXX. False when the body is malformed.
struct DescribedText {
  std::string Language;
  std::string Description;
  std::string Text;
};
bool DecodeDescribedText(std::string_view body, bool withLanguage, DescribedText& out);

// Genre text as read: "(n)" references and bare numbers become names.
std::string GenreFromText(const std::string& text);

// ---- frames ------------------------------------------------------------------------

// One frame as the parser hands it on: identifier and flags in version 2.3 form, and
// either a plain body (every encoding the program can undo is undone) or, for
// frames it cannot decode (encryption, grouping), the body kept byte-exact in the
// version 2.3 layout that its flags describe.
struct RawFrame {
  std::string ID;
  std::uint16_t Flags = 0;
  std::string Body;
  bool Opaque = false;
  // For a frame the file held compressed and the parser decompressed: its body as read,
  // in the version 2.3 layout (decompressed size, then the zlib stream), so that a save
  // of the frame unchanged writes it back compressed as it came. Empty for other frames.
  std::string Stored;
  // The frame as the tag stores it, header included (a 2.4 tag's unsynchronisation of
  // all its frames is moved into the frame's own flag), so a save can write back a frame
  // nobody changed byte for byte.
  std::string Disk;
};

// Frames one tag may hold: a tag of a million tiny frames would cost hundreds of megabytes.
constexpr std::size_t kMaxFramesPerTag = 65536;
// Bytes the compressed frames of one tag may decompress to, together: a 100 KB file could
// otherwise unfold into gigabytes, frame by frame.
constexpr std::size_t kMaxDecompressedPerTag = 16u << 20;

struct ParsedTag {
  TagHeader Header;
  bool Damaged = false;  // a frame runs past the tag, or the tag cannot be decoded
  std::string Error;  // what is damaged, or which cap stopped the reading ("" when not Damaged)
  std::vector<RawFrame> Frames;
};

// Parses a whole tag (`tag` starts with the header and holds at least TotalSize bytes);
// `out` is replaced, and a frame that cannot be read marks it Damaged.
void ParseTag(std::string_view tag, ParsedTag& out);

// Fills the members of `tag` (already cleared) from a whole tag's bytes; false when
// the tag is damaged (the frames before the damage are kept).
bool DecodeTagInto(TDID3v2& tag, std::string_view bytes);

// Version 2.3 identifier of a (well-formed) version 2.2 one: its successor, or for a
// frame without one "X" + the three characters, from the space 2.3 leaves to
// experimental frames. FrameIDToV22 maps either back; empty for any other identifier.
std::string FrameIDFromV22(std::string_view id);
std::string FrameIDToV22(std::string_view id);

// Decompresses a zlib stream of at most `limit` bytes of output; false when the data
// is damaged or larger (then `tooLarge`, when given, says whether it was the size).
bool ZlibInflate(std::string_view in, std::size_t limit, std::string& out, bool* tooLarge = nullptr);

// Frame bodies for the writer.
std::string BuildFrame(std::string_view id, std::uint16_t flags, std::string_view body);

// ---- the text members --------------------------------------------------------------

// The frames TDID3v2 holds in members, in the order a save writes them. A slot carries a
// field of the tag field table, whose ID3v2 column names its frames, or (the encoder, no
// field of the program's) a frame of its own.
enum class SlotKind { Text, Year, Genre, Link, BPM };
struct TextSlot {
  std::string_view V23;  // the frame written, and read from tags of every version
  std::string_view V24;  // the frame read from a 2.4 tag besides the 2.3 one
  std::string TDID3v2::*Member;  // null for the BPM, a number
  SlotKind Kind;
};
const std::vector<TextSlot>& TextSlots();

// The identifier a frame of a 2.4 tag is filed under: the 2.3 name of a field of the tag
// field table whose 2.4 frame it is and which no slot holds, else its own.
std::string_view FiledFrameID(std::string_view id, bool v24);
// The 2.4 name of a frame FiledFrameID filed under its 2.3 name, else the name itself.
std::string_view V24FrameID(std::string_view id);
// A member's value as text (the BPM as its number, "0" for none; the link).
std::string SlotText(const TDID3v2& tag, const TextSlot& slot);
// A version 2.4 frame: the size is syncsafe.
std::string BuildFrame24(std::string_view id, std::uint16_t flags, std::string_view body);

}  // namespace tags::id3
