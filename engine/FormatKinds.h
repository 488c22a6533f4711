// The format kinds a file is loaded as, by name, and the one rule of which of a file's tags
// is "its tag". The engine, the list and the dialogs all branch on a kind; the numbers are
// stored in the track list's rows and are kept as they are.
#pragma once

#include <cstdint>

// An MP3 is listed by the tag mode it is edited in (1 ID3v1, 2 ID3v2); the others by
// extension.
enum TFormatKind : std::uint8_t {
  fkUnknown = 0,
  fkMpegID3v1 = 1,
  fkMpegID3v2 = 2,
  fkOggVorbis = 3,
  fkWma = 4,
  fkWmv = 5,
  fkAsf = 6,
  fkMonkey = 7,
  fkMusepack = 8,
  fkAac = 9,
  fkFlac = 10,
  fkCount = 11
};

// Whether a file has its tag: OwnTag is the format's own tag (ID3v1 for an MP3, the slot
// TTagFull::ExistsV1 holds), ID3v2 the ID3v2 tag. An MP3 edited as ID3v2 has its tag in the
// ID3v2 tag, AAC in the one its tag mode (1: the own one) picks, every other kind in its own.
constexpr bool KindHasTag(int Kind, bool OwnTag, bool ID3v2, std::uint8_t TagMode) {
  switch (Kind) {
    case fkUnknown: return false;
    case fkMpegID3v2: return ID3v2;
    case fkAac: return TagMode == 1 ? OwnTag : ID3v2;
    default: return Kind < fkCount && OwnTag;
  }
}
