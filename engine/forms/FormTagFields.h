// The tag-field chooser: ten check boxes of tag fields, enabled and checked by masks.
#pragma once

#include <array>

#include "engine/EngineDialogs.h"
#include "engine/forms/FormParts.h"
#include "hue/controls/HuePopBtn.h"

// A fixed dialog centred on the screen; Enter is OK, Escape Cancel. Controls belong to
// the form. GUI thread.
class TFormTagFields : public TForm {
public:
  explicit TFormTagFields(TComponent* AOwner);
  std::string ClassName() const override { return "TFormTagFields"; }

  engineforms::THeading Heading;
  THueGroupBox* gbFields = nullptr;
  THueCheckBox *cbArtist = nullptr, *cbAlbum = nullptr, *cbTrack = nullptr, *cbTitle = nullptr, *cbGenre = nullptr,
               *cbYear = nullptr, *cbComment = nullptr, *cdLyrics = nullptr, *cbImage = nullptr, *cbOrArtist = nullptr;
  THuePopupButton *btSelectAll = nullptr, *btUnselect = nullptr, *btInvert = nullptr;
  THuePopupButton *btOK = nullptr, *btCancel = nullptr;

  // The boxes in the order of TTagFieldsModel::Boxes.
  std::array<THueCheckBox*, 10> Boxes() const;
  // "Select All" (tag 1), "Unselect All" (2), "Invert" (3) over every check box.
  void btSelectAllClick(TObject* Sender);
  // Enables and checks the boxes by the model's masks.
  void Load(const TTagFieldsModel& Model);
  // The boxes' checks into the model (enabled or not; the engine reads only enabled ones).
  void Store(TTagFieldsModel& Model) const;
};
