// The field mask's default and select-all; the records themselves are plain structs in the header.
#include "tags/QUMA_RECORDS.h"

TTagFieldMask TTagFieldMask::Default() {
  TTagFieldMask m;
  for (int f : {tfAlbum, tfArtist, tfComment, tfGenre, tfTitle, tfTrack, tfYear}) m[f] = true;
  return m;
}

TTagFieldMask TTagFieldMask::SelectAll() {
  TTagFieldMask m;
  m.Fields.fill(true);
  m[tfMood] = false;
  return m;
}
