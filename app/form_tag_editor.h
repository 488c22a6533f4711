// TFormTagEditor: the simple tag editor behind "Tag Editor" (Alt+F1). It edits the seven
// basic fields (track, year, title, album, artist, genre, comment) of the one selected
// file, or of every selected file at once (multi-file mode, chosen at creation: the
// selected row count is not 1). It never writes a file itself: SaveTag puts the values
// and the chosen fields into the engine and runs the main window's "Save Tag(s)".
//
// Multi-file mode shows a check box beside each field; a field is enabled exactly while
// its box is ticked. The boxes start as the quick editor's and go back to it after a
// save, so both share one field selection. P&rev and N&ext (single-file mode only) step
// the main list to the previous or next file row and load it; Save and Prev/Next save
// first without a question, progress window or list refresh. Escape closes it with
// Cancel; Enter does not close it.
//
// Made by the main window for one use, shown modally and freed; GUI thread only.
#pragma once

#include <string>

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

class TFormMain;
class TTbrDock;
class TTbrToolbar;
class TTbrSubmenuItem;
class TUniComboBox;
class TUniEdit;
class TFxGradient;

class TFormTagEditor : public TForm {
public:
  // Owned by the main window; runs the creation steps (fields, boxes, lists, LoadFile).
  explicit TFormTagEditor(TFormMain* Main);
  std::string ClassName() const override { return "TFormTagEditor"; }

  // The first selected file row (or the first file row after it) into the fields, from
  // the list row; in single-file mode the row is read again from its file first when the
  // file changed after the listing or a text may have been cut by the track list.
  void LoadFile();
  // The seven values and the chosen fields into the engine, then "Save Tag(s)".
  void SaveTag();
  // Enables or disables the field with this Tag (1 track … 7 comment) and colours it.
  void EnableField(int Tag, bool Enabled);

  bool MultiFile = false;

  TFxGradient* Heading = nullptr;
  TLabel* LBNAME = nullptr;
  TLabel* lbFilename = nullptr;
  TLabel* lbPath = nullptr;
  TImage* IMG_ART = nullptr;
  TImage* IMG_LYR = nullptr;
  TUniComboBox* edTrack = nullptr;
  TUniComboBox* edYear = nullptr;
  TUniComboBox* edTitle = nullptr;
  TUniComboBox* edAlbum = nullptr;
  TUniComboBox* edArtist = nullptr;
  TUniComboBox* edGenre = nullptr;
  TUniEdit* edComment = nullptr;
  // By Tag - 1: track, year, title, album, artist, genre, comment.
  TCheckBox* Checks[7] = {};
  TLabel* Labels[7] = {};
  TButton* btS = nullptr;
  TButton* btC = nullptr;
  TButton* btSP = nullptr;
  TButton* btSN = nullptr;
  TButton* btP = nullptr;
  TButton* btN = nullptr;
  TButton* btDEL = nullptr;
  // The small toolbar: the main window's "Export tools" submenu, and its "Filename to
  // Tag" submenu (hidden).
  TTbrDock* DockTools = nullptr;
  TTbrToolbar* tbTools = nullptr;
  TTbrSubmenuItem* tbExportTools = nullptr;
  TTbrSubmenuItem* tbFilenameToTag = nullptr;

  void btPClick();
  void btNClick();
  // Save, step (Forward: next), load; DLG_SaveTags off for a single file, SilentSave on.
  void SaveAndStep(bool Forward);

private:
  TFormMain* FMain;
};
