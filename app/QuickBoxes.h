// The quick editor's boxes, one row each: the tag field a box edits, its caption and
// control names, and what it offers. Apart from the list's columns because the main
// window's declaration sizes its arrays of boxes by it.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

#include "tags/QUMA_QL.h"
#include "tags/QUMA_RECORDS.h"

// The quick editor's boxes, in the order they fill its two columns (top to bottom, left
// column first). Box i carries the control tag kQuickTagFirst + i on its combo box and
// its check box; its combo box is Name, its check box CheckName. A box's field has a
// list column, so that the row the box shows keeps it.
struct TQuickBox {
  TTagField Field;
  const char* Caption;  // of the label and the check box
  const char* Name;
  const char* CheckName;
  // Bytes the track list keeps of the field (0: no limit): a row's text that long may
  // have been cut and is read again from the file before the box shows it.
  std::size_t ColumnWidth;
  // The remembered values the box offers, and how a value is added to them; none for a
  // box without a list (the genre box offers the genre list).
  TWideStringList TQuickList::*Remembered = nullptr;
  void (TQuickList::*Remember)(const std::u16string&) = nullptr;
};

inline constexpr int kQuickTagFirst = 100;
inline constexpr TQuickBox kQuickBoxes[] = {
    {tfTrack, "Track", "mte_Track", "cbmte_Track", 12},
    {tfTitle, "Title", "mte_Title", "cbmte_Title", 255, &TQuickList::Titles, &TQuickList::AddTitle},
    {tfYear, "Year", "mte_Year", "cbmte_Year", 16, &TQuickList::Years, &TQuickList::AddYear},
    {tfGenre, "Genre", "mte_Genre", "cbmte_Genre", 64},
    {tfArtist, "Artist", "mte_Artist", "cbmte_Artist", 255, &TQuickList::Artists, &TQuickList::AddArtist},
    {tfAlbum, "Album", "mte_Album", "cbmte_Album", 255, &TQuickList::Albums, &TQuickList::AddAlbum},
    {tfComment, "Comm", "mte_Comment", "cbmte_Comm", 0},
};
inline constexpr int kQuickBoxCount = static_cast<int>(std::size(kQuickBoxes));
// The main window takes the check boxes with tags 100 to 120 for the quick editor's.
static_assert(kQuickTagFirst + kQuickBoxCount - 1 <= 120, "at most 21 quick editor boxes");
