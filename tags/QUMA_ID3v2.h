// ID3v2 tags at the start of a file: reads versions 2.2, 2.3 and 2.4, writes 2.3,
// removes a tag; plus the two probes every stream reader uses to skip a leading
// ID3v2 tag and a trailing ID3v1 tag.
//
// Text members are 8-bit text in the platform's ANSI page (UTF-8). The tag's own
// encodings (legacy tag code page, UTF-16, UTF-8) are converted at the file boundary.
// What a save writes, and what a version 2.2 tag becomes: docs/formats.md#id3v2-tags-as-saved
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Total size of a leading ID3v2 tag (header, body and footer); 0 when the file does
// not start with a valid ID3v2 header, cannot be read, or is shorter than the size the
// header announces.
std::int32_t ID3v2TagSize(const std::string& FileName);

// True when the 128 bytes at the end of the file start with "TAG"; false when the file
// cannot be read or is shorter than 128 bytes.
bool HasID3v1Tag(const std::string& FileName);

class TStream;
// The same two probes over a file already open (the stream's position moves).
std::int32_t ID3v2TagSize(TStream& Stream);
bool HasID3v1Tag(TStream& Stream);

// One frame of a frame list. After a read:
// - comments and lyrics: `Data` is the decoded text, `Description` the decoded content
//   description, `Language` the three-letter language;
// - pictures: `Data` is the picture frame body (version 2.3 layout);
// - other frames: `Data` is the body, `Description` the frame identifier.
// `FrameFlags` holds the version 2.3 flags the frame is written with: first flag byte
// low, second flag byte high.
class TFrameItem_ID3v2 {
public:
  std::string Data;
  std::string Description;
  std::uint16_t FrameFlags = 0;
  std::string FrameID;
  std::int32_t FrameSize = 0;
  std::string Language;
  std::string MIMEtype;
  std::int32_t NUMtype = 0;
  // A frame the file held compressed: its body as read (decompressed size, then the zlib
  // stream) and what it decompressed to. While Data is still that, a save writes the
  // frame back compressed as it came.
  std::string Compressed;
  std::string CompressedFrom;
};

// A text, comment or lyrics frame as the file held it. A save writes a frame whose text
// nobody changed with these bytes, so it keeps the encoding it had (an untouched UTF-16
// comment stays UTF-16, an encoding 0 frame in the legacy page keeps its bytes).
struct TID3v2FrameAsRead {
  std::string FrameID;  // version 2.3 identifier
  std::string Language;  // COMM/USLT
  std::string Description;  // COMM/USLT, decoded
  std::string Text;  // decoded, as the member or the list item held it after the read
  std::string Body;  // the body as read; only version 2.3-writable bodies are kept
  std::string Compressed;  // the body as stored, when the file held the frame compressed
};

// A frame of a version 2.4 tag as the file held it, and what it fed after the read. A
// save of that tag writes the frame back as these bytes while what it fed is unchanged.
struct TID3v2FrameKept {
  std::string Bytes;  // header and body as stored
  int Slot = -1;  // the text member it fed (an index of the members in written order), or -1
  const TFrameItem_ID3v2* Item = nullptr;  // else the list item it became
  std::string Text;  // the member's text (the BPM's number) after the read
  std::string FrameID, Data, Description, Language;  // the item's after the read
};

// The frames of one tag, owned by the list; a reference from Add, Insert or the indexer
// stays valid until that frame is deleted or the list cleared. The indexer
// throws std::out_of_range for an index outside 0..Count()-1; Delete ignores one, and
// Insert at such an index appends.
class TFrameLib_ID3v2 {
public:
  TFrameItem_ID3v2& Add();
  TFrameItem_ID3v2& Insert(int Index);
  void Delete(int Index);
  // Moves an item to another index; references to it stay valid.
  void Move(int From, int To);
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TFrameItem_ID3v2& operator[](int Index) { return *FItems.at(Index); }
  const TFrameItem_ID3v2& operator[](int Index) const { return *FItems.at(Index); }

private:
  std::vector<std::unique_ptr<TFrameItem_ID3v2>> FItems;
};

// Contract shared by the tag classes: loads and saves report failure by result and never
// raise. Rewrites that cannot be done in place go through a temporary copy renamed over
// the original, so a failure never leaves half a file. Text members are UTF-8. An object
// belongs to one thread at a time; separate objects may work on separate threads.
class TDID3v2 {
public:
  TDID3v2();

  void Clear();
  // True when the file could be read and its tag, if any, is sound (`Exists` tells
  // whether there was one). A damaged tag gives false with the frames read before the
  // damage, and `Error` names the damage.
  bool LoadTag(const std::string& FileName);
  // Writes the members as a version 2.3 tag: in place when the old tag is large enough
  // and at most 20000 bytes, else by rebuilding the file through a temporary copy.
  bool SaveTag(const std::string& FileName);
  // Removes a leading tag; false when there is none or the file cannot be rewritten.
  bool RemoveTag(const std::string& FileName);

  // The program's comment and lyrics are the items with an empty description; the
  // reader puts that item at index 0 (adding a blank one when the tag has none).
  std::string GetComment(int Index) const;
  std::string GetLyrics(int Index) const;
  std::string GetPicture(int Index) const;
  int SetComment(const std::string& Text, int Index);
  int SetLyrics(const std::string& Text, int Index);
  int SetPicture(const std::string& Data, int Index);

  // A text frame's value by its version 2.3 identifier ("TCOM", "TBPM", "WXXX" for the
  // link): the member that holds it, else the first frame of that identifier among the
  // other frames. Setting a value a frame already holds leaves its bytes as they are;
  // setting an empty one removes the frame.
  std::string GetText(std::string_view FrameID) const;
  void SetText(std::string_view FrameID, const std::string& Text);

  std::string Album;
  std::string Artist;
  std::string Band;
  std::uint16_t BPM = 0;
  TFrameLib_ID3v2 Comments;
  std::string Composer;
  std::string Conductor;
  std::string Copyright;
  std::string ContentGroup;
  std::string EncodedBy;
  bool Exists = false;
  bool CommentsExist = false;
  bool PicturesExist = false;
  bool LyricsExist = false;
  bool OtherFramesExist = false;
  std::string FileName;
  std::string Genre;
  std::string Language;
  std::string Link;
  std::string Lyricist;
  TFrameLib_ID3v2 Lyrics;
  TFrameLib_ID3v2 OtherFrames;
  std::string OrigAlbum;
  std::string OrigArtist;
  std::string OrigLyricist;
  std::int32_t PaddingSize = 20000;
  TFrameLib_ID3v2 Pictures;
  std::string RecordingDates;
  std::string Remixer;
  std::int32_t TagSize = 0;
  std::string Subtitle;
  std::string Title;
  std::string Track;
  std::uint8_t Version = 0;
  std::string Year;
  // Filled by LoadTag, emptied by Clear; see TID3v2FrameAsRead.
  std::vector<TID3v2FrameAsRead> FramesAsRead;
  // Every frame of a version 2.4 tag in the order read (empty for other versions): such a
  // tag is saved as version 2.4, each frame whose value nobody changed as it came.
  std::vector<TID3v2FrameKept> FramesKept;
  // What LoadTag found damaged ("ID3v2 extended header larger than the tag", "ID3v2 tag
  // decompresses to more than 16 MiB"); empty after a sound read, and after Clear.
  std::string Error;

private:
  bool WriteTag(const std::string& FileName, bool WithTag);
};
