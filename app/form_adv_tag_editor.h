// TFormAdvTagEditor: every field a tag stores but the recording date, on the pages
// "Common", "Comment" and "Lyrics", and the cover picture, which can be opened, dropped,
// saved to a file or cleared. It writes through the engine and the main window's save
// command; with several files selected only the ticked fields are written, and the
// main window remembers that choice for the run (AdvEditorFields).
// Made by the main window for one use, shown modally and freed; GUI thread.
#pragma once

#include <array>
#include <functional>
#include <vector>
#include <string>

#include "app/EditorParts.h"
#include "hue/controls/HuePgCtl.h"
#include "platform/gui/Dialogs.h"
#include "tags/QUMA_RECORDS.h"
#include "tags/TagFields.h"
#include "uni/UniStdCtrls.h"

class TFormMain;
namespace uoole {
class TUOTextTarget;
}

class TFormAdvTagEditor : public TForm {
public:
  // The twenty one-line fields by Tag 1..20, the picture 21, comment 30, lyrics 31.
  struct TFieldInfo {
    int Tag;
    const char* Name;  // "Track" gives edTrack and cbTrack
    const char* Label;
    int Flag;  // the TTagFieldMask flag
  };
  static const std::array<TFieldInfo, kAdvancedEditorFields> kLineFields;

  explicit TFormAdvTagEditor(TFormMain* Main);
  ~TFormAdvTagEditor() override;
  std::string ClassName() const override { return "TFormAdvTagEditor"; }

  // The focused file, loaded from the file itself, into the fields and the picture.
  void LoadFile();
  // The fields into the engine's tag and the ticked (single file: all) fields saved
  // into every selected file. False, with nothing written, when the BPM box holds no
  // whole number (the message shown, the box focused).
  bool SaveTag();
  // The BPM box as a number: blank is 0; other text that is not a whole number shows
  // "'<text>' is not a valid integer value", focuses the box and gives false.
  bool CheckBPM(std::int32_t& Value);
  // Field Tag t enabled or not, with the matching colour; after activation an enabled
  // field takes the focus.
  void SetFieldState(int Tag, bool Enabled);
  // Open Image, Save Image, Clear Image.
  void HuePopupButton3Click(TObject* Sender);
  void HuePopupButton2Click(TObject* Sender);
  void HuePopupButton1Click(TObject* Sender);
  // Picture files dropped on PANEL_DropImage: the first picture among them is taken.
  void Drop_IMGDrop(const std::vector<std::string>& Files);
  void btSClick(TObject* Sender);
  void btPClick(TObject* Sender);
  void btNClick(TObject* Sender);
  void btSPClick(TObject* Sender);
  void btSNClick(TObject* Sender);

  bool MultiFile = false;
  bool Activating = true;
  // The picture to write: the shown picture's file ("" for none).
  std::string PictureFile;
  // Open Image, a drop or Clear Image changed the picture since the file was loaded.
  bool PictureChanged = false;

  appforms::THeading Heading;
  TLabel* LBNAME = nullptr;
  TLabel* lbFilename = nullptr;
  TLabel* lbPath = nullptr;
  TImage* IMG_ART = nullptr;
  TImage* IMG_LYR = nullptr;
  THuePageControl* PAGES = nullptr;
  THueTabSheet* TabCommon = nullptr;
  THueTabSheet* TabComment = nullptr;
  THueTabSheet* TabLyrics = nullptr;
  // By kLineFields' order.
  std::array<TUniComboBox*, kAdvancedEditorFields> Boxes{};
  std::array<THueCheckBox*, kAdvancedEditorFields> Checks{};
  TUniMemo* edComment = nullptr;
  THueCheckBox* cbComment = nullptr;
  TUniMemo* edLyrics = nullptr;
  THueCheckBox* cbLyrics = nullptr;
  TPanel* PANEL_DropImage = nullptr;
  TImage* IMG = nullptr;
  THueCheckBox* cbImage = nullptr;
  TButton* HuePopupButton3 = nullptr;  // Open Image
  TButton* HuePopupButton2 = nullptr;  // Save Image
  TButton* HuePopupButton1 = nullptr;  // Clear Image
  TOpenDialog* OpenPictureDialog = nullptr;
  TSaveDialog* SavePictureDialog = nullptr;
  uoole::TUOTextTarget* Drop_IMG = nullptr;
  TButton* btS = nullptr;
  TButton* btC = nullptr;
  TButton* btSP = nullptr;
  TButton* btSN = nullptr;
  TButton* btP = nullptr;
  TButton* btN = nullptr;

  TUniComboBox* Box(const char* Name) const;

protected:
  void Activate() override;

private:
  // Shows the picture file; false (message shown, box emptied) when it cannot be shown.
  bool ShowPicture(const std::string& File);
  void TakePicture(const std::string& File);
  void AllChecks(const std::function<void(THueCheckBox*)>& Each) const;
  TFormMain* FMain;
};
