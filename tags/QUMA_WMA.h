// Content attributes of Windows Media files (wma, wmv, asf) through the companion tag
// library, a cover picture included (binary attribute "ID3": a small ID3v2.3 tag with
// one picture frame); stream figures from the ASF header (`Info`).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tags/QUMA_WMA_INFO.h"

// Contract shared by the tag classes: loads and saves report failure by result and never
// raise. Rewrites that cannot be done in place go through a temporary copy renamed over
// the original, so a failure never leaves half a file. Text members are UTF-8. An object
// belongs to one thread at a time; separate objects may work on separate threads.
class TWMAFile {
public:
  TWMAFile() { Clear(); }

  // Empties the texts and `Picture` and lowers the four flags.
  void Clear();
  // True when the ASF header or the attributes could be read.
  bool LoadTag(const std::string& FileName);
  bool LoadTag(const std::u16string& FileName);
  // Writes the fields whose value differs from what the last load read (an emptied one
  // as an empty text, lyrics and picture deleted); each written field's value replaces
  // every attribute of its name, in any letter case. Fields left as read are not
  // touched, so a save of no change leaves the file's bytes as they are. A text or
  // picture too long for an attribute refuses the whole save with false and leaves the
  // file untouched. A track number stored as a number stays a number.
  bool SaveTag(const std::string& FileName);
  bool SaveTag(const std::u16string& FileName);
  // Deletes every attribute but those describing the stream and its encoding
  // (WMFSDKVersion, IsVBR, …): the known fields, WM/Track, the picture and any other.
  bool RemoveTag(const std::string& FileName);
  bool RemoveTag(const std::u16string& FileName);

  // An attribute's text by name (compared without regard to case): the member of a
  // name this class knows, else the first text value the file held under that name.
  // Such another attribute is written by the next save only once set to a new text; an
  // empty text deletes it then.
  std::u16string GetText(std::u16string_view Name) const;
  void SetText(std::u16string_view Name, const std::u16string& Text);

  std::u16string Title;  // Title
  std::u16string Artist;  // Author
  std::u16string Album;  // WM/AlbumTitle
  std::u16string Genre;  // WM/Genre
  std::u16string Track;  // WM/TrackNumber (text or number), else the number of WM/Track
  std::u16string Year;  // WM/Year
  std::u16string Comment;  // Description
  std::u16string Lyrics;  // WM/Lyrics
  std::u16string Link;  // WM/AudioFileURL
  std::u16string Copyright;  // Copyright
  std::u16string Composer;  // WM/Composer
  std::u16string SDKVersion;  // WMFSDKVersion, read only
  std::u16string Language;  // WM/Language
  std::u16string BPM;  // WM/BeatsPerMinute
  std::u16string Lyricist;  // WM/Writer
  std::u16string Subtitle;  // WM/SubTitle
  std::u16string Conductor;  // WM/Conductor
  std::u16string Band;  // WM/AlbumArtist, else the older WM/Band
  std::u16string Remixed;  // WM/Remixed
  std::u16string RecDate;  // WM/RecordDate
  std::u16string CGDescr;  // WM/ContentGroupDescription
  std::u16string OrArtist;  // WM/OriginalArtist
  std::u16string OrAlbum;  // WM/OriginalAlbumTitle
  std::u16string OrLyricist;  // WM/OriginalLyricist
  std::string Picture;  // ID3v2 picture frame body

  bool Valid = false;
  bool HasTags = false;
  bool PictureExists = false;
  bool LyricsExist = false;
  std::int32_t BitRate = 0;  // kbit/s
  std::int32_t SampleRate = 0;  // Hz
  std::int32_t Duration = 0;  // seconds
  std::int32_t FileSize = 0;  // KB
  std::string ChannelMode;

  TWMAInfoFile Info;

private:
  struct OtherText {
    std::u16string Name;
    std::u16string Value;
    bool Changed = false;
  };
  std::vector<OtherText> FOtherTexts;
  // The known fields (in written order) and the picture as the last load read them.
  std::array<std::u16string, 23> FLoaded;
  std::string FLoadedPicture;
};

// The longest text an attribute holds (its 16-bit byte length includes a terminator)
// and the longest picture payload the "ID3" attribute carries.
inline constexpr std::size_t WMAMaxTextLength = 32766;
inline constexpr std::size_t WMAMaxPictureLength = 65490;

// The picture payload inside an "ID3" attribute value; empty when there is none.
std::string WMAPictureFromID3(std::string_view Value);
// The "ID3" attribute value that carries the payload.
std::string WMAPictureToID3(std::string_view Payload);
