// Fonts in form streams: a control with a font of its own writes it as nested "Font.…"
// values and reads it back unchanged; a control that follows its parent's font writes
// none; a stream written before fonts were kept still loads.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "tests/support/FormStreams.h"

namespace font_stream_test {

using testsupport::ReadFormStream;
using testsupport::WriteFormStream;

std::string Str(std::string_view S) { return std::string(1, static_cast<char>(S.size())) + std::string(S); }

// The form the stream is written from and read into: the same components by name.
struct Scene {
  Scene() : form(std::make_unique<TForm>(nullptr)) {
    form->SetName("Form1");
    panel = new TPanel(form.get());
    panel->SetName("Panel1");
    panel->SetParent(form.get());
    edit = new TEdit(form.get());
    edit->SetName("Edit1");
    edit->SetParent(panel);
    label = new TLabel(form.get());
    label->SetName("Label1");
    label->SetParent(form.get());
  }
  std::unique_ptr<TForm> form;
  TPanel* panel;
  TEdit* edit;  // follows the panel's font
  TLabel* label;  // a window-less control with a font of its own
};

TEST(FontStream, OwnFontsRoundTripByteForByte) {
  Scene source;
  TFont* f = source.panel->Font();
  f->SetName("Tahoma");
  f->SetSize(10);
  f->SetStyle(FontStyle(fsBold) | FontStyle(fsItalic));
  f->SetColor(clNavy);
  f->SetCharset(RUSSIAN_CHARSET);
  TFont* g = source.label->Font();
  g->SetName("Courier New");
  g->SetHeight(-20);
  g->SetPitch(fpFixed);
  g->SetStyle(FontStyle(fsUnderline) | FontStyle(fsStrikeOut));
  g->SetColor(clBtnText);  // a system colour: its high bit set
  g->SetCharset(DEFAULT_CHARSET);
  ASSERT_FALSE(source.panel->ParentFont());
  ASSERT_TRUE(source.edit->ParentFont());
  EXPECT_EQ(source.edit->Font()->Name(), "Tahoma");  // the edit took its parent's font

  const std::string bytes = WriteFormStream(source.form.get());
  // The values as the stream format spells them: Charset 204 needs two bytes, Height is
  // -13 (10 points at 96 DPI), Pitch at its default and Size (Height again) are left out,
  // Style is a set of names ended by an empty one.
  const std::string panelFont = Str("Font.Charset") + '\x03' + std::string("\xCC\x00", 2) + Str("Font.Color") + '\x04' +
      std::string("\x00\x00\x80\x00", 4) + Str("Font.Height") + '\x02' + '\xF3' + Str("Font.Name") + '\x06' +
      Str("Tahoma") + Str("Font.Style") + '\x0B' + Str("fsBold") + Str("fsItalic") + '\x00';
  const std::string labelFont = Str("Font.Charset") + '\x02' + '\x01' + Str("Font.Color") + '\x04' +
      std::string("\x12\x00\x00\x80", 4) + Str("Font.Height") + '\x02' + '\xEC' + Str("Font.Name") + '\x06' +
      Str("Courier New") + Str("Font.Pitch") + '\x07' + Str("fpFixed") + Str("Font.Style") + '\x0B' +
      Str("fsUnderline") + Str("fsStrikeOut") + '\x00';
  const size_t panelAt = bytes.find(Str("Panel1")), editAt = bytes.find(Str("Edit1")),
               labelAt = bytes.find(Str("Label1"));
  ASSERT_NE(panelAt, std::string::npos);
  ASSERT_NE(editAt, std::string::npos);
  ASSERT_NE(labelAt, std::string::npos);
  const std::string panelEntry = bytes.substr(panelAt, editAt - panelAt);
  const std::string editEntry = bytes.substr(editAt, labelAt - editAt);
  const std::string labelEntry = bytes.substr(labelAt);
  EXPECT_NE(panelEntry.find(panelFont), std::string::npos);
  EXPECT_NE(labelEntry.find(labelFont), std::string::npos);
  EXPECT_EQ(editEntry.find("Font."), std::string::npos);  // nothing of its own to keep
  EXPECT_EQ(bytes.find(Str("Font.Size")), std::string::npos);

  Scene back;
  ReadFormStream(bytes, back.form.get());
  const TFont* p = back.panel->Font();
  EXPECT_EQ(p->Name(), "Tahoma");
  EXPECT_EQ(p->Size(), 10);
  EXPECT_EQ(p->Height(), -13);
  EXPECT_EQ(p->Style(), FontStyle(fsBold) | FontStyle(fsItalic));
  EXPECT_EQ(p->Color(), clNavy);
  EXPECT_EQ(p->Charset(), RUSSIAN_CHARSET);
  EXPECT_FALSE(back.panel->ParentFont());
  EXPECT_TRUE(back.edit->ParentFont());
  EXPECT_EQ(back.edit->Font()->Name(), "Tahoma");  // still following its parent
  EXPECT_EQ(back.edit->Font()->Charset(), RUSSIAN_CHARSET);
  const TFont* l = back.label->Font();
  EXPECT_EQ(l->Name(), "Courier New");
  EXPECT_EQ(l->Height(), -20);
  EXPECT_EQ(l->Pitch(), fpFixed);
  EXPECT_EQ(l->Style(), FontStyle(fsUnderline) | FontStyle(fsStrikeOut));
  EXPECT_EQ(l->Color(), clBtnText);
  EXPECT_EQ(l->Charset(), DEFAULT_CHARSET);
  EXPECT_EQ(back.form->Font()->Name(), source.form->Font()->Name());
  // The label sizes itself to its text in the font it read, not the one it had before.
  EXPECT_EQ(back.label->Width(), source.label->Width());
  EXPECT_EQ(back.label->Height(), source.label->Height());
  EXPECT_EQ(WriteFormStream(back.form.get()), bytes);
}

TEST(FontStream, AStreamWithoutFontsStillLoads) {
  // As a build without fonts in streams wrote it: the form's caption, the panel's place
  // and colour, the edit's length limit; no "Font." value anywhere.
  const std::string old = std::string("TPF0") + Str("TForm") + Str("Form1") + Str("Caption") + '\x06' + Str("Old") +
      '\x00' + Str("TPanel") + Str("Panel1") + Str("Left") + '\x02' + '\x07' + Str("Color") + '\x04' +
      std::string("\xFF\x00\x00\x00", 4) + '\x00' + Str("TEdit") + Str("Edit1") + Str("MaxLength") + '\x02' + '\x05' +
      '\x00' + '\x00' + '\x00' + '\x00';
  Scene back;
  back.form->Font()->SetName("Verdana");  // the form's own font stays as it was
  ASSERT_NO_THROW(ReadFormStream(old, back.form.get()));
  EXPECT_EQ(back.form->Caption(), "Old");
  EXPECT_EQ(back.panel->Left(), 7);
  EXPECT_EQ(back.panel->Color(), clRed);
  EXPECT_EQ(back.edit->MaxLength(), 5);
  EXPECT_EQ(back.form->Font()->Name(), "Verdana");
  EXPECT_TRUE(back.panel->ParentFont());
  EXPECT_TRUE(back.edit->ParentFont());
  EXPECT_EQ(back.edit->Font()->Name(), "Verdana");
}

}  // namespace font_stream_test
