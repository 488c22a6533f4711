// TFormID3v1ID3v2: the ID3v1 and ID3v2 tags of a file side by side, seven fields each,
// written together through one TTagSynchronizator by the main window. With several
// files selected the ticked fields of each version go into all of them.
// Made by the main window for one use, shown modally and freed; GUI thread.
#pragma once

#include <array>
#include <string>

#include "app/EditorParts.h"
#include "tags/QUMA_RECORDS.h"
#include "uni/UniStdCtrls.h"

class TFormMain;

class TFormID3v1ID3v2 : public TForm {
public:
  // Rows of each column: track, title, album, artist, year, genre, comment.
  static constexpr int kFieldCount = 7;
  // The mask flag of each row.
  static constexpr std::array<int, kFieldCount> kFlags = {tfTrack, tfTitle, tfAlbum,  tfArtist,
                                                          tfYear,  tfGenre, tfComment};

  // Reads the main window's selection: more or fewer than one selected row is the
  // multi-file mode. Loads the focused file.
  explicit TFormID3v1ID3v2(TFormMain* Main);
  std::string ClassName() const override { return "TFormID3v1ID3v2"; }

  // The focused file's two tags into the columns (read in both tag modes).
  void LoadFile();
  // The checked versions with their ticked fields into every selected file.
  void SaveTags();
  // The version rule: a column's fields follow their check boxes while its version box
  // is checked, else the column is disabled.
  void ApplyVersionRule();
  // Field Tag t (11..17, 21..27) enabled or not, with the matching colour.
  void SetFieldState(int Tag, bool Enabled);
  // "Copy from ID3v2" (Tag 1) and "Copy from ID3v1" (Tag 2): the chosen fields of one
  // tag over the other, written at once. A cancelled chooser writes nothing.
  void btCopy1Click(TObject* Sender);
  void btPClick(TObject* Sender);
  void btNClick(TObject* Sender);
  void btSPClick(TObject* Sender);
  void btSNClick(TObject* Sender);

  bool MultiFile = false;
  bool Activating = true;

  appforms::THeading Heading;
  TLabel* LBNAME = nullptr;
  TLabel* lbFilename = nullptr;
  TLabel* lbPath = nullptr;
  TImage* IMG_ART = nullptr;
  TImage* IMG_LYR = nullptr;
  THueCheckBox* cbV1 = nullptr;
  THueCheckBox* cbV2 = nullptr;
  // The two columns of boxes: ID3v1 (edTrack1 …, Tags 11..17) and ID3v2 (Tags 21..27).
  enum TTagColumn : int { tcID3v1, tcID3v2 };
  std::array<std::array<TUniComboBox*, kFieldCount>, 2> Boxes{};
  std::array<std::array<THueCheckBox*, kFieldCount>, 2> Checks{};
  TButton* btCopy1 = nullptr;
  TButton* btCopy2 = nullptr;
  TButton* btS = nullptr;
  TButton* btC = nullptr;
  TButton* btSP = nullptr;
  TButton* btSN = nullptr;
  TButton* btP = nullptr;
  TButton* btN = nullptr;

protected:
  void Activate() override;

private:
  void CollectColumn(int Column, TTagFieldMask& Fields, TTagFull& Tag) const;
  void ShowColumn(int Column, const TTagFull& Tag);
  void FillLists();
  TFormMain* FMain;
};
