// Reading, writing and removing the ID3v1 tag, its fields in the tag's code page, and the genre
// table.
#include "tags/QUMA_ID3v1.h"

#include <array>
#include <cstring>
#include <strings.h>

#include "platform/core/CodePages.h"
#include "tags/QUMA_ID3v2_Internal.h"
#include "tags/TagFiles.h"

using namespace tags::id3;
using tags::IsReadOnlyFile;
using tags::TagFile;

namespace {

// The position of a name is the genre number that byte 127 of the tag stores, so entries must not
// be reordered, inserted or dropped: Blues is 0, Jazz is 8, Synthpop is 147. GenreIndexOf matches
// against these spellings, so altering one changes which names are found. The array size must
// equal the number of names, because surplus elements would be null pointers that GenreIndexOf
// passes to strlen. The table also has to stay below 256 entries, with 255 left free as the value
// for no genre.
constexpr std::array<const char*, 148> kGenres = {"Blues",
                                                  "Classic Rock",
                                                  "Country",
                                                  "Dance",
                                                  "Disco",
                                                  "Funk",
                                                  "Grunge",
                                                  "Hip-Hop",
                                                  "Jazz",
                                                  "Metal",
                                                  "New Age",
                                                  "Oldies",
                                                  "Other",
                                                  "Pop",
                                                  "R&B",
                                                  "Rap",
                                                  "Reggae",
                                                  "Rock",
                                                  "Techno",
                                                  "Industrial",
                                                  "Alternative",
                                                  "Ska",
                                                  "Death Metal",
                                                  "Pranks",
                                                  "Soundtrack",
                                                  "Euro-Techno",
                                                  "Ambient",
                                                  "Trip-Hop",
                                                  "Vocal",
                                                  "Jazz+Funk",
                                                  "Fusion",
                                                  "Trance",
                                                  "Classical",
                                                  "Instrumental",
                                                  "Acid",
                                                  "House",
                                                  "Game",
                                                  "Sound Clip",
                                                  "Gospel",
                                                  "Noise",
                                                  "AlternRock",
                                                  "Bass",
                                                  "Soul",
                                                  "Punk",
                                                  "Space",
                                                  "Meditative",
                                                  "Instrumental Pop",
                                                  "Instrumental Rock",
                                                  "Ethnic",
                                                  "Gothic",
                                                  "Darkwave",
                                                  "Techno-Industrial",
                                                  "Electronic",
                                                  "Pop-Folk",
                                                  "Eurodance",
                                                  "Dream",
                                                  "Southern Rock",
                                                  "Comedy",
                                                  "Cult",
                                                  "Gangsta",
                                                  "Top 40",
                                                  "Christian Rap",
                                                  "Pop/Funk",
                                                  "Jungle",
                                                  "Native American",
                                                  "Cabaret",
                                                  "New Wave",
                                                  "Psychadelic",
                                                  "Rave",
                                                  "Showtunes",
                                                  "Trailer",
                                                  "Lo-Fi",
                                                  "Tribal",
                                                  "Acid Punk",
                                                  "Acid Jazz",
                                                  "Polka",
                                                  "Retro",
                                                  "Musical",
                                                  "Rock & Roll",
                                                  "Hard Rock",
                                                  "Folk",
                                                  "Folk-Rock",
                                                  "National Folk",
                                                  "Swing",
                                                  "Fast Fusion",
                                                  "Bebob",
                                                  "Latin",
                                                  "Revival",
                                                  "Celtic",
                                                  "Bluegrass",
                                                  "Avantgarde",
                                                  "Gothic Rock",
                                                  "Progessive Rock",
                                                  "Psychedelic Rock",
                                                  "Symphonic Rock",
                                                  "Slow Rock",
                                                  "Big Band",
                                                  "Chorus",
                                                  "Easy Listening",
                                                  "Acoustic",
                                                  "Humour",
                                                  "Speech",
                                                  "Chanson",
                                                  "Opera",
                                                  "Chamber Music",
                                                  "Sonata",
                                                  "Symphony",
                                                  "Booty Bass",
                                                  "Primus",
                                                  "Porn Groove",
                                                  "Satire",
                                                  "Slow Jam",
                                                  "Club",
                                                  "Tango",
                                                  "Samba",
                                                  "Folklore",
                                                  "Ballad",
                                                  "Power Ballad",
                                                  "Rhythmic Soul",
                                                  "Freestyle",
                                                  "Duet",
                                                  "Punk Rock",
                                                  "Drum Solo",
                                                  "A capella",
                                                  "Euro-House",
                                                  "Dance Hall",
                                                  "Goa",
                                                  "Drum & Bass",
                                                  "Club-House",
                                                  "Hardcore",
                                                  "Terror",
                                                  "Indie",
                                                  "BritPop",
                                                  "Negerpunk",
                                                  "Polsk Punk",
                                                  "Beat",
                                                  "Christian Gangsta Rap",
                                                  "Heavy Metal",
                                                  "Black Metal",
                                                  "Crossover",
                                                  "Contemporary Christian",
                                                  "Christian Rock",
                                                  "Merengue",
                                                  "Salsa",
                                                  "Trash Metal",
                                                  "Anime",
                                                  "JPop",
                                                  "Synthpop"};

// The sum of the fixed fields: 3 marker bytes, three texts of 30, a year of 4, a comment of 30 and
// one genre byte.
constexpr std::size_t kTagSize = 128;

// Cuts every trailing byte up to 32, so tabs, line ends and zero bytes go along with spaces; a
// text of nothing else becomes empty. The comparison is on unsigned char because a plain char may
// be signed, and then bytes from 0x80 up would count as negative and be stripped as blanks.
std::string TrimRight(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return std::string(text.substr(0, end));
}

// The text in the tag's code page, at most `limit` bytes, never cut inside a
// character.
std::string ToTagBytes(const std::string& utf8, std::size_t limit) {
  UINT page = GetID3v1CodePage();
  // The detour through UTF-16 lets the shortening below work on characters; cutting the encoded
  // bytes could split a multi-byte one.
  std::u16string wide = AnsiToWide(utf8);
  std::string bytes = WideToMultiByte(page, wide);
  // The limit counts bytes in the tag's page, not characters: in a page with two-byte characters,
  // 30 bytes may hold just 15 of them.
  if (bytes.size() <= limit) return bytes;
  // Drop whole characters (a surrogate pair counts as one) until it fits.
  while (!wide.empty()) {
    std::size_t cut = 1;
    // U+1F600, for example, is the pair D83D DE00: masked with FC00 the units give D800 and DC00,
    // so both are dropped together. Removing one alone would leave half a character for the
    // conversion.
    if (wide.size() >= 2 && (wide.back() & 0xFC00) == 0xDC00 && (wide[wide.size() - 2] & 0xFC00) == 0xD800) cut = 2;
    wide.resize(wide.size() - cut);
    // The whole remaining text is converted again each round, since the number of bytes a dropped
    // character took in the page is not known here. Only text that is too long pays for this.
    bytes = WideToMultiByte(page, wide);
    if (bytes.size() <= limit) return bytes;
  }
  return {};
}

// Field text as set: trailing blanks off, then only what fits the field.
std::string FitField(const std::string& value, std::size_t limit) {
  // Trimming comes first so that trailing blanks do not count towards the limit: 28 letters and
  // five blanks fit a 30-byte field without entering the shortening loop.
  std::string trimmed = TrimRight(value);
  std::string bytes = ToTagBytes(trimmed, limit);
  // Converting back from the page makes the member hold what the field can really store, including
  // whatever the page made of characters it lacks. The second trim is needed because the cut may
  // fall just behind a space: 29 one-byte letters, a space and another word are cut to 30 bytes,
  // then trimmed to 29.
  return TrimRight(WideToAnsi(MultiByteToWide(GetID3v1CodePage(), bytes)));
}

// A field read from the tag: it ends at its first zero byte; trailing blanks go.
std::string ReadField(const unsigned char* p, std::size_t size) {
  // The length is given explicitly because a field that fills its whole width has no zero byte
  // behind it.
  std::string_view raw(reinterpret_cast<const char*>(p), size);
  std::size_t zero = raw.find('\0');
  if (zero != std::string_view::npos) raw = raw.substr(0, zero);
  // Runs after the cut at the zero byte, so blanks used as padding in front of that zero go as
  // well.
  std::string bytes = TrimRight(raw);
  return WideToAnsi(MultiByteToWide(GetID3v1CodePage(), bytes));
}

// The last 128 bytes of the file; false when they cannot be read.
bool ReadLast128(const std::string& fileName, unsigned char* bytes, std::int64_t* fileSize) {
  TagFile file = TagFile::OpenForRead(fileName);
  if (!file.IsOpen()) return false;
  std::int64_t size = file.Size();
  // Also turns away a negative size, and guarantees that the offset computed for the read below is
  // not negative.
  if (size < static_cast<std::int64_t>(kTagSize)) return false;
  // Set before the read, so the caller may rely on it only when the result is true.
  if (fileSize) *fileSize = size;
  return file.ReadAt(size - kTagSize, bytes, kTagSize);
}

}  // namespace

// Sets the state of a file without a tag. Track 0 means no track number, and SaveTag then gives
// the comment its full 30 bytes.
void TID3v1::Clear() {
  Exists = false;
  VersionID = 1;
  Title.clear();
  Artist.clear();
  Album.clear();
  Year.clear();
  Comment.clear();
  Track = 0;
  // No table entry has this number: GenreName answers it with an empty string, and GenreIndexOf
  // returns it for a name it does not know.
  GenreID = 255;
}

// The limits in these setters are the field widths in bytes, so the members hold text already
// shortened to what SaveTag can write.
void TID3v1::SetTitle(const std::string& Value) { Title = FitField(Value, 30); }
void TID3v1::SetArtist(const std::string& Value) { Artist = FitField(Value, 30); }
void TID3v1::SetAlbum(const std::string& Value) { Album = FitField(Value, 30); }
void TID3v1::SetYear(const std::string& Value) { Year = FitField(Value, 4); }
// Fitted to 30 bytes whether or not a track is set, so the order of setting comment and track does
// not matter; SaveTag shortens it to 28 when there is a track.
void TID3v1::SetComment(const std::string& Value) { Comment = FitField(Value, 30); }

// The result tells whether the last 128 bytes could be read, and Exists whether they were a tag. A
// file shorter than 128 bytes gives false. Clearing first keeps values of an earlier file from
// surviving either outcome.
bool TID3v1::LoadTag(const std::string& FileName) {
  Clear();
  unsigned char tag[kTagSize];
  if (!ReadLast128(FileName, tag, nullptr)) return false;
  if (std::memcmp(tag, "TAG", 3) != 0) return true;
  Exists = true;
  // Version 1.1 keeps a track number behind a zero byte at the end of the comment; a
  // blank there is only padding of a 1.0 comment.
  VersionID = (tag[125] == 0 && tag[126] != 0) ? 2 : 1;
  // Each offset is the previous one plus that field's width: 3, 33, 63, 93, 97, and then 127 for
  // the genre.
  Title = ReadField(tag + 3, 30);
  Artist = ReadField(tag + 33, 30);
  Album = ReadField(tag + 63, 30);
  Year = ReadField(tag + 93, 4);
  // In version 1.1 the comment ends at byte 124; 125 is the zero marker and 126 the track. With 0
  // and 7 in those two, VersionID is 2 and Track becomes 7.
  Comment = ReadField(tag + 97, VersionID == 2 ? 28 : 30);
  if (VersionID == 2) Track = tag[126];
  // Stored as found, even beyond the end of the genre table, so an unknown number survives a load
  // and save.
  GenreID = tag[127];
  return true;
}

// Writes the members as they stand. Exists and VersionID are neither consulted nor updated:
// whether the 1.1 layout is written depends on Track alone.
bool TID3v1::SaveTag(const std::string& FileName) {
  if (IsReadOnlyFile(FileName)) return false;
  // Zero filling pads every field that its text does not fill, and ReadField stops at the first
  // such zero.
  std::string tag(kTagSize, '\0');
  auto put = [&](std::size_t offset, const std::string& text, std::size_t size) {
    // ToTagBytes returns at most `size` bytes, which keeps the copy inside its field. Converting
    // again also covers a comment that was fitted to 30 bytes but now has only 28.
    std::string bytes = ToTagBytes(text, size);
    std::memcpy(tag.data() + offset, bytes.data(), bytes.size());
  };
  tag.replace(0, 3, "TAG");
  put(3, Title, 30);
  put(33, Artist, 30);
  put(63, Album, 30);
  put(93, Year, 4);
  put(97, Comment, Track != 0 ? 28 : 30);
  if (Track != 0) {
    // The zero here, with a nonzero byte after it, is what LoadTag recognises as version 1.1.
    tag[125] = '\0';
    tag[126] = static_cast<char>(Track);
  }
  tag[127] = static_cast<char>(GenreID);

  TagFile file = TagFile::OpenForUpdate(FileName);
  if (!file.IsOpen()) return false;
  std::int64_t size = file.Size();
  if (size < 0) return false;
  char old[3] = {};
  // The size test stands first so that a file shorter than a tag is never read at a negative
  // offset.
  bool hasTag = size >= static_cast<std::int64_t>(kTagSize) && file.ReadAt(size - kTagSize, old, 3) &&
      std::memcmp(old, "TAG", 3) == 0;
  // Over the old tag in place; else appended, and cut back off should the write fail.
  std::int64_t offset = hasTag ? size - static_cast<std::int64_t>(kTagSize) : size;
  // With an old tag, a file of 5000 bytes is written at 4872 and keeps its length; without one,
  // the tag goes to 5000 and the file grows to 5128.
  bool ok = file.WriteAt(offset, tag.data(), tag.size()) && file.Flush();
  // Only an appended tag changes the length, so only then is there something to cut back.
  if (!ok && !hasTag) file.Truncate(size);
  // Close stands on the left so that it runs even after a failed write; its own failure makes the
  // save fail too.
  return file.Close() && ok;
}

// Returns true when the file has no tag, but false when its last 128 bytes cannot be read, which
// includes a file shorter than that.
bool TID3v1::RemoveTag(const std::string& FileName) {
  unsigned char tag[kTagSize];
  std::int64_t size = 0;
  if (!ReadLast128(FileName, tag, &size)) return false;
  if (std::memcmp(tag, "TAG", 3) != 0) return true;
  // Checked only once a tag is found, so a read-only file without one still counts as success.
  if (IsReadOnlyFile(FileName)) return false;
  TagFile file = TagFile::OpenForUpdate(FileName);
  // The tag was checked through a separate, earlier opening of the file. If the length has changed
  // since, its last 128 bytes need not be that tag, and cutting them could remove audio.
  if (!file.IsOpen() || file.Size() != size) return false;
  // Shortens the file by exactly one tag, from 5128 bytes to 5000 for instance.
  bool ok = file.Truncate(size - static_cast<std::int64_t>(kTagSize)) && file.Flush();
  return file.Close() && ok;
}

// Returns the position of the first entry equal to the name without regard to ASCII case: "jazz"
// gives 8. The lengths are compared first because strncasecmp looks at no more than the length of
// the name, so "Euro" would otherwise match "Euro-Techno".
std::uint8_t GenreIndexOf(const std::string& Name) {
  for (std::size_t i = 0; i < kGenres.size(); ++i)
    if (Name.size() == std::strlen(kGenres[i]) && ::strncasecmp(Name.c_str(), kGenres[i], Name.size()) == 0)
      return static_cast<std::uint8_t>(i);
  // An empty name ends here too, as no entry has length zero.
  return 255;
}

// Index is unsigned, so the upper bound is the only one to test; 148 to 255 give an empty string.
std::string GenreName(std::uint8_t Index) { return Index < kGenres.size() ? kGenres[Index] : std::string(); }
