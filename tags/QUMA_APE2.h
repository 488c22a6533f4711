// APEv2 tags at the end of a file, in front of a trailing ID3v1 tag when there is
// one: 26 known items as wide text (the cover picture as bytes), and every other item
// kept so that a save writes it back unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/FileBlocks.h"

// Keys of the known items, by row. Row 9 is the cover picture (an ID3v2 picture-frame
// body), row 15 the web link.
inline constexpr int APE2_FIELD_COUNT = 26;
extern const std::array<const char*, APE2_FIELD_COUNT> APE2_KEYS;

enum TAPE2Field : int {
  apeArtist,
  apeAlbum,
  apeTitle,
  apeTrack,
  apeYear,
  apeGenre,
  apeCopyright,
  apeComment,
  apeLyrics,
  apePicture,
  apeSubtitle,
  apePublisher,
  apeConductor,
  apeComposer,
  apeLanguage,
  apeFile,
  apeRecordDate,
  apeBand,
  apeBPM,
  apeLyricist,
  apeRemixed,
  apeMood,
  apeCGDescr,
  apeDebutAlbum,
  apeOrArtist,
  apeOrLyricist,
};

// Item flags: bits 2-1 give the value type, bit 0 marks a read-only item. Bits 31-29
// belong to the header and footer only.
inline constexpr std::uint32_t APE2_ITEM_TEXT = 0;
inline constexpr std::uint32_t APE2_ITEM_BINARY = 2;
inline constexpr std::uint32_t APE2_HAS_HEADER = 0x80000000u;
inline constexpr std::uint32_t APE2_NO_FOOTER = 0x40000000u;
inline constexpr std::uint32_t APE2_IS_HEADER = 0x20000000u;

// An item whose key is not in the key table: flags, key and value bytes as read.
class TFrameItemApe2 {
public:
  std::uint32_t Flags = 0;
  std::string Key;
  std::string Value;
};

// The frames of one tag, owned by the list; a reference from Add, Insert or the indexer
// stays valid until that frame is deleted or the list cleared. The indexer
// throws std::out_of_range for an index outside 0..Count()-1; Delete ignores one.
class TFramesLib_APE {
public:
  TFrameItemApe2& Add();
  void Delete(int Index);
  void Clear() { FItems.clear(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TFrameItemApe2& operator[](int Index) { return *FItems.at(Index); }
  const TFrameItemApe2& operator[](int Index) const { return *FItems.at(Index); }

private:
  std::vector<std::unique_ptr<TFrameItemApe2>> FItems;
};

// The 32-byte header or footer, little-endian on disk.
struct TAPE2Footer {
  char ID[8] = {};
  std::uint32_t Version = 0;
  std::uint32_t Size = 0;  // items plus footer, without a header
  std::uint32_t Fields = 0;  // item count
  std::uint32_t Flags = 0;
  char Reserved[8] = {};

  bool IsTag() const;
};

// Contract shared by the tag classes: loads and saves report failure by result and never
// raise. Rewrites that cannot be done in place go through a temporary copy renamed over
// the original, so a failure never leaves half a file. Text members are UTF-8. An object
// belongs to one thread at a time; separate objects may work on separate threads.
class TDAPEv2 {
public:
  TDAPEv2();

  void Clear();
  // True when the file could be read and its tag, if any, is sound (`Exists` tells
  // whether there was one). A tag whose sizes do not fit the file gives false and is
  // not used; damaged items give false with the items before them kept.
  bool LoadTag(const std::u16string& FileName);
  bool LoadTag(const std::string& FileName);
  // Replaces the old tag (or inserts one in front of a trailing ID3v1 tag) through a
  // rewrite of the file; the ID3v1 tag stays. On failure the file is unchanged.
  bool SaveTag(const std::u16string& FileName);
  bool SaveTag(const std::string& FileName);
  // Cuts the tag out; a trailing ID3v1 tag stays. True when there was none.
  bool RemoveTag(const std::u16string& FileName);
  bool RemoveTag(const std::string& FileName);

  // An item's text by key: the row of a known key, else the first text item of that key
  // among the other items (keys compare without regard to ASCII case, known ones too, as
  // the format's keys do). Setting the text an item already holds leaves it and any
  // further item of its key as they are; a new text becomes the key's one item, and an
  // empty text removes them. The picture row has no text.
  std::u16string GetText(std::string_view Key) const;
  void SetText(std::string_view Key, const std::u16string& Text);

  bool Exists = false;
  bool PictureExists = false;
  bool LyricsExist = false;
  std::u16string FileName;
  TFramesLib_APE OtherItems;
  std::int32_t Version = 0;
  // One text per key-table row; row 9 stays empty, its bytes are in `Picture`.
  std::array<std::u16string, APE2_FIELD_COUNT> Fields;
  // The key of each row as the file spelled it ("TITLE", "title"), which a save keeps;
  // empty for a row the file had no item of (written as the key table spells it).
  std::array<std::string, APE2_FIELD_COUNT> FieldKeys;
  std::string Picture;
  bool ID3v1Exists = false;
  TAPE2Footer Footer;
  std::int32_t DataShift = 0;  // 128 when an ID3v1 tag follows the tag
  std::int64_t FileSize = 0;
  // Why the last load refused the tag when a cap refused it ("APEv2 tag has more than
  // 65536 items"); empty otherwise.
  std::string Error;

  // The key a save writes a row under: the file's spelling, else the key table's.
  const std::string& KeyOf(int Row) const;

private:
  struct Extent;
  // Opens the file into `file` and finds the tag; the caller reads on from `file`.
  bool FindTag(const std::string& name, Extent& extent, std::shared_ptr<core::FileBlocks>& file);
  bool ReplaceTag(const std::string& name, bool withTag);
};
