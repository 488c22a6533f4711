// The tag-field chooser through the engine: its look, caption and keys, the select
// buttons over enabled and disabled boxes, and the ten flags read back.
#include "engine/forms/FormTagFields.h"
#include "tests/engine/PasteFixture.h"
#include "tests/engine_forms/FormsKit.h"

using namespace formstest;
using namespace enginetest;

namespace {

class TagFields : public EngineForms {};

TEST_F(TagFields, ButtonsOverEnabledAndDisabledBoxes) {
  // The default chooser: the seven basic boxes enabled, Lyrics, Image, Or. Artist not.
  struct Case {
    THuePopupButton* TFormTagFields::*Button;
    bool EnabledChecked, DisabledChecked;
  };
  const Case cases[] = {{&TFormTagFields::btSelectAll, true, true},
                        {&TFormTagFields::btUnselect, false, false},
                        {&TFormTagFields::btInvert, false, true}};
  for (const Case& c : cases) {
    engine.SelectDefaultFields(engine.Fields);  // the seven basic fields checked
    bool looked = false;
    SetDialogAnswerer([&](TCustomForm& d) -> int {
      auto& f = dynamic_cast<TFormTagFields&>(d);
      EXPECT_EQ(f.Caption(), "Tag Fields");
      EXPECT_EQ(f.Heading.Title->Caption(), "Tag Fields");
      EXPECT_EQ(f.BorderStyle(), bsDialog);
      for (THueCheckBox* b : f.Boxes()) {
        const bool basic = b != f.cdLyrics && b != f.cbImage && b != f.cbOrArtist;
        EXPECT_EQ(b->Enabled(), basic);
        EXPECT_EQ(b->GetChecked(), basic);
      }
      if (!looked && &c == &cases[0]) {
        Look(d, "engine_tag_fields");
        looked = true;
      }
      Click(f.*c.Button);
      for (THueCheckBox* b : f.Boxes())
        EXPECT_EQ(b->GetChecked(), b->Enabled() ? c.EnabledChecked : c.DisabledChecked) << WideToUTF8(b->Caption());
      Click(f.btOK);
      return d.ModalResult();
    });
    TTagFieldMask result;
    engine.ChooseFieldsDefault(result);
    EXPECT_TRUE(engine.Confirmed);
    // Only enabled boxes are read back: the disabled ones give unset flags.
    for (int field : TTagFieldsModel::Boxes) {
      const bool basic = field != tfLyrics && field != tfImage && field != tfOrArtist;
      EXPECT_EQ(result[field], basic && c.EnabledChecked) << field;
    }
  }
}

TEST_F(TagFields, EnterIsOkEscapeIsCancel) {
  struct Case {
    UINT Key;
    bool Confirmed;
  };
  for (const Case& c : {Case{VK_RETURN, true}, Case{VK_ESCAPE, false}}) {
    engine.SelectNoFields(engine.Fields);
    engine.Fields[tfTitle] = true;
    SetDialogAnswerer([&](TCustomForm& d) -> int {
      auto& f = dynamic_cast<TFormTagFields&>(d);
      Click(f.cbArtist, POINT{6, 8});
      EXPECT_TRUE(f.cbArtist->GetChecked());
      Key(f.cbArtist, c.Key);
      return d.ModalResult();
    });
    TTagFieldMask result;
    engine.ChooseFieldsDefault(result);
    EXPECT_EQ(engine.Confirmed, c.Confirmed);
    EXPECT_EQ(result[tfArtist], c.Confirmed);
    EXPECT_TRUE(result[tfTitle]);
  }
}

// Paste Tag after "Select All" in the window: the copied tag's text arrives, the target's
// lyrics (USLT) and picture (APIC) bytes, read by mutagen, stay as they were.
TEST_F(TagFields, PasteAfterSelectAllKeepsTheTargetsLyricsAndPicture) {
  REQUIRE_ENGINE_TOOLS();
  testsupport::TempDir dir;
  SetDialogAnswerer([&](TCustomForm& d) -> int {
    auto& f = dynamic_cast<TFormTagFields&>(d);
    Click(f.btSelectAll);
    EXPECT_TRUE(f.cdLyrics->GetChecked());
    EXPECT_TRUE(f.cbImage->GetChecked());
    Click(f.btOK);
    return d.ModalResult();
  });
  PasteAndCheck(engine, dir);
}

}  // namespace
