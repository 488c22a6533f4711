// TFormTagFull_Editor: the sizeable modal dialog that edits one whole TTagFull (mood
// included) together with the catalogue's item titles and release day and month. It reads
// and writes no tag and no database: the caller calls SetFieldMask first (it resets the
// catalogue boxes), then SetDialogFields, SetTagFull and, as needed, SetPicture, SetTitle
// and SetActivePage, shows it modally, reads GetTagFull and GetDialogFields after OK and
// frees it, which stores the window's geometry in "Setup/TagFields/Default.set" under
// ProgramDataFolder(). Every call takes effect at once. User-interface thread only; nothing
// here raises but for memory.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "fx/FxGrad.h"
#include "fx/FxRichEd.h"
#include "hue/controls/HuePgCtl.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "tags/QUMA_RECORDS.h"
#include "uni/UniComCtrls.h"
#include "uni/UniStdCtrls.h"

// Colours of the field boxes ($00BBGGRR).
inline constexpr TColor TagFullEnabledColor = TColor(0x00FFFFFF);
inline constexpr TColor TagFullDisabledColor = TColor(0x00FED7CD);

// The whole number before the first "/" of a track or BPM text; 0 when it is not one.
int TagFullLeadingNumber(const std::u16string& Text);

class TFormTagFull_Editor : public TForm {
public:
  explicit TFormTagFull_Editor(TComponent* AOwner);
  // Writes the geometry file anew; a failure to write is ignored.
  ~TFormTagFull_Editor() override;
  std::string ClassName() const override { return "TFormTagFull_Editor"; }

  TPanel* PanelTop = nullptr;
  TFxGradient* Gradient = nullptr;
  TLabel* LBNAME = nullptr;
  THuePageControl* PAGES = nullptr;
  // Common (1), Advanced (2), Comment (3), Lyrics (4), Art (5), Web (6).
  std::array<THueTabSheet*, 6> Tabs{};

  TUniComboBox* edArtist = nullptr;
  TUniComboBox* edAlbum = nullptr;
  TUniComboBox* edTrack = nullptr;
  TUniComboBox* edTitle = nullptr;
  TUniComboBox* edYear = nullptr;
  TUniComboBox* edGenre = nullptr;
  TUniEdit* edBPM = nullptr;
  TUniEdit* edComposer = nullptr;
  TUniEdit* edConductor = nullptr;
  TUniEdit* edBand = nullptr;
  TUniEdit* edLyricist = nullptr;
  TUniEdit* edMood = nullptr;
  TUniEdit* edOrArtist = nullptr;
  TUniEdit* edOrAlbum = nullptr;
  TUniEdit* edOrLyricist = nullptr;
  TUniEdit* edRecDate = nullptr;
  TUniEdit* edRemixed = nullptr;
  TUniEdit* edSubtitle = nullptr;
  TUniEdit* edCopyright = nullptr;
  TFxRichEdit* mComment = nullptr;  // reached directly by the catalogue editors
  TUniMemo* mLyrics = nullptr;
  TPanel* PanelImg = nullptr;
  TImage* IMG = nullptr;
  TButton* btLoad = nullptr;
  TButton* btSave = nullptr;
  TButton* btClear = nullptr;
  TUniEdit* edLink = nullptr;
  // The catalogue's fields.
  TUniComboBox* edDay = nullptr;  // "<no>", "1" to "31"
  TUniComboBox* edmonth = nullptr;  // drop-down list "<no>", "Jan" … "Dec"
  TUniEdit* edTitleComment = nullptr;
  TUniEdit* edTitleLyrics = nullptr;
  TUniEdit* edLinkTitle = nullptr;
  TUniEdit* edArtTitle = nullptr;
  TUniRichEdit* RE_RTF = nullptr;  // hidden; turns rich text into plain text
  TButton* btOK = nullptr;
  TButton* btCancel = nullptr;

  // Enables each field box by its flag (flag 10 the three picture buttons), empties and
  // disables the catalogue boxes (month "<no>", day "0"), recolours.
  void SetFieldMask(const TTagFieldMask& Mask);
  // Enables the catalogue boxes by the six flags and fills them from Fields.Values.
  void SetDialogFields(const TDialogDatabaseFields& Fields);
  // Empties every box and the picture, then fills them from Tag: the comment as rich text
  // (plain text shows as it is), the lyrics as plain text, and the picture when ExistsArt
  // is set and Image names a file with an extension.
  void SetTagFull(const TTagFull& Tag);
  // Writes every field back into Tag. Image becomes the picture file when one is set;
  // after "Clear" with no picture loaded since, Image is emptied and ExistsArt cleared;
  // otherwise Image and ExistsArt stay as the caller had them.
  void GetTagFull(TTagFull& Tag);
  // The comment box's lines, each ended by CR LF.
  void GetCommentText(std::u16string& Text);
  // Zero-fills Fields (all flags false), then the four titles, the month's list index and
  // the day (0 for "<no>" or anything not a whole number).
  void GetDialogFields(TDialogDatabaseFields& Fields);
  void SetPicture(const std::string& FileName, const std::u16string& Title);
  bool HasPicture() const { return !FPictureFile.empty(); }
  const std::string& PictureFile() const { return FPictureFile; }
  int GetActivePage() const;
  // A valid index selects its page, a larger one changes nothing, and one that cannot be
  // selected selects page 0.
  void SetActivePage(int Index);
  // The window caption and LBNAME.
  void SetTitle(const std::string& Text);
  // Shows the picture file in IMG; a blank art title takes the file's name. False (the
  // error swallowed) when the file cannot be shown.
  bool LoadPicture();
  // Rich text as the hidden rich edit reads it, in plain text; other text unchanged.
  std::u16string RichToPlain(const std::u16string& Text);

  void btLoadClick(TObject* Sender);
  void btSaveClick(TObject* Sender);
  void btClearClick(TObject* Sender);
  // Enter is OK (but a line break in the comment and lyrics boxes), Esc Cancel, Ctrl+1…6
  // the pages.
  void FormKeyDown(TObject* Sender, WORD& Key, TShiftState Shift);
  // Drops the digit of a Ctrl+1…6 the key-down handled, so it is not typed as well.
  void FormKeyPress(TObject* Sender, char16_t& Key);

  // "Setup/TagFields/Default.set" under ProgramDataFolder().
  static std::string GeometryFileName();

  // The box of a field shown in a labelled row (the tag field table's combo and edit
  // boxes); null for the comment, lyrics, picture and fields the editor does not show.
  TWinControl* FieldBox(TTagField Field) const { return FBoxes[static_cast<std::size_t>(Field)]; }

private:
  std::array<TWinControl*, TagFieldCount> FBoxes{};
  void Recolour();
  // Offers the keys typed in the combo boxes' fields to FormKeyDown.
  void HookComboKeys();
  void ReadGeometry();
  void WriteGeometry();
  std::string FPictureFile;
  // "Clear" was pressed and no picture file was set after it.
  bool FPictureCleared = false;
  bool FShown = false;
  // The digit of the page shortcut the last key-down handled; 0 when none.
  char16_t FPageDigit = 0;
};
