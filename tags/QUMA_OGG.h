// Vorbis comments and stream figures of Ogg Vorbis files, and the VORBIS_COMMENT and
// PICTURE blocks of FLAC files, through the companion tag library
// (platform/companion/InterfaceOGG.h); nothing is parsed here.
//
// The companion exchanges UTF-8, the platform's 8-bit page, so wide members keep every
// character. The first comment of a known name fills its member; further comments of
// that name, unknown names and entries stored without '=' go to `OtherComments` and
// are written back after the known ones, so a save loses none of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TFrameItemOGG {
public:
  std::string Name;  // as read (compare with SameCommentName); an entry without '=' keeps the whole entry here
  std::string Value;
  bool NoSeparator = false;  // written back as `Name` alone
};

// The frames of one tag, owned by the list; a reference from Add, Insert or the indexer
// stays valid until that frame is deleted or the list cleared. The indexer and Delete
// throw std::out_of_range for an index outside 0..Count()-1.
class TFramesLib_OGG {
public:
  TFrameItemOGG& Add();
  void Delete(int Index);
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TFrameItemOGG& operator[](int Index) { return *FItems.at(static_cast<std::size_t>(Index)); }
  const TFrameItemOGG& operator[](int Index) const { return *FItems.at(static_cast<std::size_t>(Index)); }

private:
  std::vector<std::unique_ptr<TFrameItemOGG>> FItems;
};

// Comment names compare without regard to ASCII case ("encoder" is "ENCODER").
bool SameCommentName(std::string_view a, std::string_view b);

// Which files a TOGGFile reads: the same comments live in an Ogg Vorbis stream's comment
// header and in a FLAC file's VORBIS_COMMENT block.
enum class TVorbisContainer { Ogg, Flac };

// A FLAC PICTURE block. Texts are UTF-8.
struct TFLACPicture {
  std::int32_t Type = 3;  // the ID3v2 picture types: 3 is the front cover
  std::string MIMEType;
  std::string Description;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t ColorDepth = 0;
  std::int32_t Colors = 0;
  std::string Data;

  bool operator==(const TFLACPicture&) const = default;
};

// The picture as the body of an ID3v2 picture frame (the payload the program's records
// carry) and back; an empty result / nothing when the payload is no picture.
std::string FLACPictureToPayload(const TFLACPicture& Picture);
bool FLACPictureFromPayload(std::string_view Payload, TFLACPicture& Picture);

// The picture of an Ogg comment METADATA_BLOCK_PICTURE (a FLAC picture block in base64);
// false when the value is no such block. OggPictureToComment is the value for a picture.
bool OggPictureFromComment(std::string_view Value, TFLACPicture& Picture);
std::string OggPictureToComment(const TFLACPicture& Picture);

// Contract shared by the tag classes: loads and saves report failure by result and never
// raise. Rewrites that cannot be done in place go through a temporary copy renamed over
// the original, so a failure never leaves half a file. Text members are UTF-8. An object
// belongs to one thread at a time; separate objects may work on separate threads.
// The METADATA_BLOCK_PICTURE comment an Ogg file shows: the front cover, else the first
// picture comment; its index in `Comments` and its picture, or -1.
int OggShownPicture(const TFramesLib_OGG& Comments, TFLACPicture& Picture);

class TOGGFile {
public:
  explicit TOGGFile(TVorbisContainer Container = TVorbisContainer::Ogg) : FContainer(Container) { Clear(); }

  TVorbisContainer GetContainer() const { return FContainer; }

  // Empties the texts and `OtherComments` and lowers the three flags; the stream
  // figures stay until the next successful read.
  void Clear();
  // True when the companion reports a valid Vorbis stream.
  bool LoadTag(const std::string& FileName);
  bool LoadTag(const std::u16string& FileName);
  // Replaces every comment of the file by the non-empty members and the other
  // comments (and, for FLAC, its pictures by `Pictures`); the file's vendor string
  // stays. False when the file could not be written.
  bool SaveTag(const std::string& FileName);
  bool SaveTag(const std::u16string& FileName);
  // Drops the further values of the known comment `Name` (any case) that the read put
  // into `OtherComments`, so that its member becomes its only value: a field the user
  // set replaces every value it had, where a field left alone keeps them all.
  void RemoveRepeats(std::string_view Name);
  // Writes an empty comment set (and, for FLAC, no pictures).
  bool RemoveTag(const std::string& FileName);
  bool RemoveTag(const std::u16string& FileName);

  std::u16string Title;  // TITLE
  std::u16string Artist;  // ARTIST
  std::u16string Album;  // ALBUM
  std::u16string Genre;  // GENRE
  std::string Track;  // TRACKNUMBER
  std::string Date;  // DATE
  std::u16string Comment;  // COMMENT
  std::u16string Lyrics;  // LYRICS
  std::u16string Link;  // LINK
  std::u16string Copyright;  // COPYRIGHT
  std::u16string Language;  // LANGUAGE
  std::string BPM;  // BPM
  std::u16string Lyricist;  // LYRICIST
  std::u16string Subtitle;  // SUBTITLE
  std::u16string Composer;  // COMPOSER
  std::u16string Conductor;  // CONDUCTOR
  std::u16string Band;  // BAND
  std::u16string Remixed;  // REMIXED
  std::u16string RecDate;  // RECDATE
  std::u16string CGDescr;  // CGDESCR
  std::u16string OrArtist;  // ORARTIST
  std::u16string OrAlbum;  // ORALBUM
  std::u16string OrLyricist;  // ORLYRICIST
  TFramesLib_OGG OtherComments;
  // The known names the file spelled otherwise than the table ("TITLE" → "Title"): a save
  // writes them as they were read.
  std::vector<std::pair<std::string, std::string>> NamesAsRead;
  // FLAC only: the PICTURE blocks in file order.
  std::vector<TFLACPicture> Pictures;

  bool Valid = false;
  bool HasTags = false;
  bool LyricsExist = false;
  std::string ChannelMode;  // "Mono", "Stereo" or the channel count
  std::int32_t SampleRate = 0;  // Hz
  std::int32_t BitRate = 0;  // kbit/s
  std::int32_t FileSize = 0;  // KB
  std::int32_t Duration = 0;  // seconds
  std::string Vendor;

private:
  TVorbisContainer FContainer;
};
