// The record every node of the main window's file list carries, and one level of a
// structure mask while the list is grouped.
//
// The record lives in the node's user-data block, which the tree hands out zero-filled:
// it is made in place (NewListNode) when the node is added and destroyed by the list's
// free-node handler, because its texts need their constructors and destructors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/DateTime.h"
#include "tags/QUMA_RECORDS.h"

// A text that most rows leave empty (the file list fills none of them; the album builder
// does): one pointer while it is empty, the text on the heap once it is set. A list of
// 100,000 rows would otherwise carry some 40 MB of empty strings.
template <class S>
class TSparseText {
public:
  using value_type = typename S::value_type;
  TSparseText() = default;
  TSparseText(const S& Value) { Set(Value); }
  TSparseText(const value_type* Value) { Set(S(Value)); }
  TSparseText(const TSparseText& Other) { Set(Other.Get()); }
  TSparseText(TSparseText&&) noexcept = default;
  TSparseText& operator=(const TSparseText& Other) {
    if (this != &Other) Set(Other.Get());
    return *this;
  }
  TSparseText& operator=(TSparseText&&) noexcept = default;
  TSparseText& operator=(const S& Value) {
    Set(Value);
    return *this;
  }
  TSparseText& operator=(const value_type* Value) {
    Set(S(Value));
    return *this;
  }
  operator const S&() const { return Get(); }
  operator std::basic_string_view<value_type>() const { return Get(); }
  const S& Get() const {
    static const S empty;
    return Text ? *Text : empty;
  }
  bool empty() const { return !Text || Text->empty(); }
  void clear() { Text.reset(); }
  typename S::size_type size() const { return Get().size(); }
  const value_type* c_str() const { return Get().c_str(); }
  friend bool operator==(const TSparseText& A, const TSparseText& B) { return A.Get() == B.Get(); }
  friend bool operator==(const TSparseText& A, const S& B) { return A.Get() == B; }
  friend bool operator==(const TSparseText& A, const value_type* B) { return A.Get() == B; }
  friend S operator+(const TSparseText& A, const S& B) { return A.Get() + B; }
  friend S operator+(const S& A, const TSparseText& B) { return A + B.Get(); }
  friend S operator+(const TSparseText& A, const value_type* B) { return A.Get() + B; }
  friend S operator+(const value_type* A, const TSparseText& B) { return A + B.Get(); }

private:
  void Set(const S& Value) {
    if (Value.empty()) Text.reset();
    else if (Text) *Text = Value;
    else Text = std::make_unique<S>(Value);
  }
  std::unique_ptr<S> Text;
};

// Row kinds of the file list.
inline constexpr std::uint8_t NODE_FOLDER = 0;
inline constexpr std::uint8_t NODE_GROUP = 1;
inline constexpr std::uint8_t NODE_FILE = 2;

// Fields in the order of the tag record they mirror; "not filled" fields stay empty in
// the file list (the album builder uses them).
struct TMyNodeData {
  std::u16string Album;
  std::u16string Artist;
  TSparseText<std::u16string> Band;
  std::int32_t BPM = 0;
  std::u16string Comment;
  TSparseText<std::u16string> Composer;
  TSparseText<std::u16string> Conductor;
  TSparseText<std::u16string> Rights;
  TSparseText<std::u16string> ContentGroup;
  std::string Genre;
  TSparseText<std::string> Language;
  TSparseText<std::string> Link;
  TSparseText<std::u16string> Lyricist;
  TSparseText<std::u16string> Lyrics;
  TSparseText<std::u16string> Mood;
  TSparseText<std::u16string> OriginalAlbum;
  TSparseText<std::u16string> OriginalArtist;
  TSparseText<std::u16string> OriginalLyricist;
  TSparseText<std::u16string> RecordingDate;
  TSparseText<std::u16string> Remixer;
  TSparseText<std::u16string> Subtitle;
  // A group row: the mask part of its level.
  std::u16string Title;
  std::int32_t TrackNum = 0;
  // At most 12 characters.
  std::string Track;
  std::string TagVersion;
  std::string Year;
  bool TagExists = false;
  bool ValidMpeg = false;
  bool ExistsArt = false;
  bool ExistsLyrics = false;
  std::int32_t Bitrate = 0;
  std::int32_t SampleRate = 0;
  // At most 10 characters.
  std::string TimeText;
  std::int32_t Time = 0;
  // KB.
  std::int32_t FileSize = 0;
  std::string Encoder;
  std::string Channel;
  // File row: the full path; folder row: the folder's full path; group row: its key.
  std::string FullFileName;
  // File row: the name without folder; folder row: the folder's last name; group row:
  // the level's value.
  std::string FileName;
  TSparseText<std::string> ImageFile;
  std::uint8_t IconIndex = 0;
  std::uint8_t NodeKind = NODE_FILE;
  std::uint8_t FormatKind = 0;
  std::int32_t FileType = 0;
  TDateTime LastWrite = 0;
  std::int32_t RecordID = 0;
  // While the list sorts by a text column: the row's collation key of it.
  std::string SortKey;
};

// A row's value of a tag field, read and set as UTF-8 text through the one member that
// mirrors the field (a number as its decimal text); the fields a row has no member for
// (the picture) read empty and ignore a value. The track text keeps at most 12 bytes.
std::string NodeTagText(const TMyNodeData& Data, TTagField Field);
std::u16string NodeTagTextW(const TMyNodeData& Data, TTagField Field);
void SetNodeTagText(TMyNodeData& Data, TTagField Field, const std::string& Text);

// A row's tag and a tag into a row, field by field through the tag field table: every
// field the row has a member for, the track number and the lyrics' flag. The picture is
// the caller's, since a row keeps a picture file where a tag keeps the picture itself.
TTagFull NodeTag(const TMyNodeData& Data);
void SetNodeTag(TMyNodeData& Data, const TTagFull& Tag);

// One level of a structure mask: the kind of its token, the mask part, the level's value.
struct TMyMaskType {
  std::uint8_t Kind = 0;
  std::string Token;
  std::u16string Value;
};
