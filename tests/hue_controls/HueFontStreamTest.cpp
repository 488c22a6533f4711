// The themed controls that keep a font in form streams: a font of their own goes out as
// "Font.…" values and comes back byte for byte; one that follows the form writes none.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "hue/controls/HueGroupBox.h"
#include "hue/controls/HuePgCtl.h"
#include "hue/controls/HuePopBtn.h"
#include "platform/gui/Forms.h"
#include "tests/support/FormStreams.h"

namespace hue_font_stream_test {

using testsupport::WriteFormStream;

// The name becomes the last part of the test's name, so it must be unique and made of letters,
// digits or underscores. The control belongs to the owner passed to make.
struct Kind {
  const char* name;
  std::function<TControl*(TComponent*)> make;
};

class HueFontStream : public testing::TestWithParam<Kind> {};

// A form holding the control under test and a second one of its kind that is left alone.
struct Scene {
  // Own is created and parented before Follows. The test relies on the same order in the stream,
  // where it takes the bytes between the two names as Own's values.
  explicit Scene(const Kind& k) : form(std::make_unique<TForm>(nullptr)) {
    form->SetName("Form1");
    own = k.make(form.get());
    own->SetName("Own");
    own->SetParent(form.get());
    follows = k.make(form.get());
    follows->SetName("Follows");
    follows->SetParent(form.get());
    follows->SetParentFont(true);
  }
  std::unique_ptr<TForm> form;
  TControl* own;
  TControl* follows;
};

TEST_P(HueFontStream, OwnFontRoundTripsFollowerStoresNone) {
  Scene source(GetParam());
  TFont* f = source.own->Font();
  f->SetName("Verdana");
  f->SetSize(11);
  f->SetStyle(FontStyle(fsItalic) | FontStyle(fsUnderline));
  f->SetColor(clTeal);
  f->SetCharset(HANGUL_CHARSET);
  const std::string bytes = WriteFormStream(source.form.get());
  // Names are stored behind a length byte, here 3 and 7. The second literal is split because F is
  // a hex digit and would otherwise become part of the escape.
  const size_t ownAt = bytes.find("\x03Own"),
               followsAt = bytes.find(
                   "\x07"
                   "Follows");
  ASSERT_NE(ownAt, std::string::npos);
  ASSERT_NE(followsAt, std::string::npos);
  ASSERT_LT(ownAt, followsAt);
  // 9 is the length of "Font.Name" and 7 that of "Verdana".
  EXPECT_NE(bytes.substr(ownAt, followsAt - ownAt)
                .find("\x09"
                      "Font.Name\x06\x07"
                      "Verdana"),
            std::string::npos);
  // Searches from Follows to the end of the stream.
  EXPECT_EQ(bytes.substr(followsAt).find("Font."), std::string::npos);

  // A second scene whose fonts were never touched, so the values checked below can only come from
  // the stream.
  Scene back(GetParam());
  {
    TStringStream s(bytes);
    TReader r(s);
    r.ReadRootComponent(back.form.get());
  }
  const TFont* b = back.own->Font();
  EXPECT_FALSE(back.own->ParentFont());
  EXPECT_EQ(b->Name(), "Verdana");
  EXPECT_EQ(b->Size(), 11);
  EXPECT_EQ(b->Style(), FontStyle(fsItalic) | FontStyle(fsUnderline));
  EXPECT_EQ(b->Color(), clTeal);
  EXPECT_EQ(b->Charset(), HANGUL_CHARSET);
  EXPECT_TRUE(back.follows->ParentFont());
  // Writing the loaded form again also catches differences in properties that are not compared one
  // by one.
  EXPECT_EQ(WriteFormStream(back.form.get()), bytes);
}

INSTANTIATE_TEST_SUITE_P(Controls, HueFontStream,
                         testing::Values(Kind{"PopupButton", [](TComponent* o) { return new THuePopupButton(o); }},
                                         Kind{"GroupBox", [](TComponent* o) { return new THueGroupBox(o); }},
                                         Kind{"PageControl", [](TComponent* o) { return new THuePageControl(o); }}),
                         [](const testing::TestParamInfo<Kind>& i) { return std::string(i.param.name); });

}  // namespace hue_font_stream_test
