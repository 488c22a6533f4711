// The ID3 synchronisation wizard: which fields, which way, and what to do where a field
// already has a value.
#pragma once

#include <array>

#include "engine/EngineDialogs.h"
#include "engine/forms/FormParts.h"
#include "hue/controls/HuePopBtn.h"

// A fixed dialog centred on the screen without dialog keys. GUI thread.
class TFormID3Syncronizator : public TForm {
public:
  explicit TFormID3Syncronizator(TComponent* AOwner);
  std::string ClassName() const override { return "TFormID3Syncronizator"; }

  engineforms::THeading Heading;
  THueGroupBox* gbFields = nullptr;
  THueCheckBox *cbArtist = nullptr, *cbAlbum = nullptr, *cbTrack = nullptr, *cbTitle = nullptr, *cbGenre = nullptr,
               *cbYear = nullptr, *cbComment = nullptr;
  THuePopupButton *btSelectAll = nullptr, *btUnselect = nullptr, *btInvert = nullptr;
  THueGroupBox* gbMode = nullptr;
  THueRadioButton *rbCopy_1_2 = nullptr, *rbCopy_2_1 = nullptr, *rbScan_Blank = nullptr;
  THueGroupBox* gbRule = nullptr;
  THueRadioButton *rbOverwrite_all = nullptr, *rbOverwrite_blank = nullptr, *rbOverwrite_Skip = nullptr;
  THuePopupButton *btOK = nullptr, *btCancel = nullptr;

  // The seven boxes in the model's order: track, title, album, artist, year, genre, comment.
  std::array<THueCheckBox*, 7> Boxes() const;
  void btSelectAllClick(TObject* Sender);
  void Load(const TID3SyncModel& Model);
  // The checks, the checked mode radio's tag and the checked rule radio's tag.
  void Store(TID3SyncModel& Model) const;
};
