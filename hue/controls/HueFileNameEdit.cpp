// The file-name edit's browse button: the open or save dialog seeded from the text, with any
// parameters after the name kept.
#include "hue/controls/HueFileNameEdit.h"

#include "hue/HueTools.h"
#include "platform/core/CodePages.h"
#include "platform/rtl/SysUtils.h"

// Lets the user pick a file for an edit whose text may be a name followed by parameters.
// BrowseClick splits the text with SplitFirstToken, seeds the dialog with the name and, once a
// file is chosen, puts the parameters back behind it. The button picture follows the dialog type
// only while FDefaultGlyph says that it is the built-in one. While the form is loading, the
// picture is left to Loaded, when the type and any glyph of the user's own are known.
std::string SplitFirstToken(std::u16string_view Text, std::size_t& Stop) {
  constexpr std::size_t limit = 8192;
  std::size_t i = 0;
  // Leading blanks and control characters, and empty quoted runs, are no token.
  while (i < Text.size()) {
    if (Text[i] >= 1 && Text[i] <= 32) ++i;
    else if (Text[i] == u'"' && i + 1 < Text.size() && Text[i + 1] == u'"') i += 2;
    else break;
  }
  std::u16string token;
  bool quoted = false;
  // The text "a b.txt" /p, quotes included, gives the token a b.txt and Stop = 9, the blank before
  // /p. At the length limit the rest of the name is left to the parameters.
  while (i < Text.size() && token.size() < limit) {
    const char16_t c = Text[i];
    if (c == u'"') {
      quoted = !quoted;
      ++i;
      continue;
    }
    if (!quoted && c <= 32) break;
    token += c;
    ++i;
  }
  Stop = i;
  return WideToAnsi(token);
}

THueFileNameDialog::THueFileNameDialog(THueFileNameEdit* AOwner) : TSaveDialog(AOwner), FEdit(AOwner) {}

// Reads the edit's type at each call, so SetDialogType has nothing to update in the dialog.
bool THueFileNameDialog::IsSave() const { return FEdit && FEdit->DialogType() == fdtSave; }

THueFileNameEdit::THueFileNameEdit(TComponent* AOwner) : TCustomElButtonEdit(AOwner) {
  // Needed from the constructor on: the filter, folder and option accessors use FDialog without a
  // test.
  FDialog = new THueFileNameDialog(this);
  Button()->OnClick = [this](TObject*) { BrowseClick(); };
}

THueFileNameEdit::~THueFileNameEdit() = default;

void THueFileNameEdit::SetTitle(const std::string& Value) {
  FTitle = Value;
  FDialog->Title = Value;
}

void THueFileNameEdit::SetButtonGlyph(TBitmap* Value) {
  TCustomElButtonEdit::SetButtonGlyph(Value);
  FDefaultGlyph = false;
}

void THueFileNameEdit::LoadDefaultGlyph() {
  TBitmap* glyph = Button()->Glyph();
  if (glyph && !glyph->Empty() && glyph->Width() > 0) return;
  TBitmap picture;
  picture.LoadFromResourceName(HInstance(), FDialogType == fdtSave ? "ELFILESAVEEDITBUTTON" : "ELFILENAMEEDITBUTTON");
  TCustomElButtonEdit::SetButtonGlyph(&picture);
  FDefaultGlyph = true;
}

void THueFileNameEdit::SetDialogType(THueFileDialogType Value) {
  if (FDialogType == Value) return;
  FDialogType = Value;
  if (ComponentState().Contains(csLoading) || !FDefaultGlyph) return;
  // LoadDefaultGlyph leaves a filled glyph alone, so the old picture has to be emptied before the
  // new one can load.
  TBitmap empty;
  TCustomElButtonEdit::SetButtonGlyph(&empty);
  LoadDefaultGlyph();
}

void THueFileNameEdit::CreateHandle() {
  TCustomElButtonEdit::CreateHandle();
  if (!ComponentState().Contains(csLoading)) LoadDefaultGlyph();
  const int w = Button()->Width();
  if (w != 0 && Button()->Glyph() && w < Button()->Glyph()->Width() + 2) Button()->SetWidth(ClientHeight());
  SetEditRect(ClientRect());
}

void THueFileNameEdit::Loaded() {
  TCustomElButtonEdit::Loaded();
  LoadDefaultGlyph();
}

void THueFileNameEdit::DoDialogExecute() {
  if (OnDialogExecute) OnDialogExecute(this);
}

void THueFileNameEdit::DoBeforeDialogExecute(TOpenDialog* ADialog) {
  if (OnBeforeDialogExecute) OnBeforeDialogExecute(this, ADialog);
}

void THueFileNameEdit::BrowseClick() {
  const THueFString text = GetWideText();
  const std::string s = WideToAnsi(text);
  std::string name = s, parameters;
  // The whole text is tried as a file first, so an existing name that contains blanks is not cut
  // at the first one.
  if (!FileExists(s) && !Trim(s).empty()) {
    if (ParseParameters) {
      std::size_t stop = 0;
      name = SplitFirstToken(text, stop);
      parameters = WideToAnsi(text.substr(stop));
    }
    const std::string folder = ExtractFilePath(name);
    if (!folder.empty() && IsDirectory(folder)) FDialog->InitialDir = folder;
  } else {
    FDialog->InitialDir = ExtractFilePath(s);
  }
  FDialog->FileName = ExtractFileName(name);
  // Set again for each run, so a title that a OnBeforeDialogExecute handler puts on the dialog
  // lasts for that run only.
  FDialog->Title = FTitle;
  DoBeforeDialogExecute(FDialog);
  if (!FDialog->Execute()) return;
  // The parameters still begin with their separator: from a.txt /p the rest is " /p", and choosing
  // C:\b.txt gives C:\b.txt /p.
  TCustomElEdit::SetText(AnsiToWide(FDialog->FileName + parameters));
  Modified = true;
  DoDialogExecute();
  Change();
}
