// The mask editor's model and the mask list files.
#include "engine/maskEditor.h"

#include <algorithm>
#include <filesystem>

#include "engine/EngineDialogs.h"
#include "engine/QUMA.h"
#include "platform/core/Files.h"
#include "platform/core/KeptFiles.h"
#include "platform/core/Process.h"
#include "platform/rtl/Classes.h"

// Supplies the default mask lists and edits one list file on behalf of a dialog. EditMask drives
// an edit: it builds a model, has Prepare set the mode's options and load the list, shows the
// model, and passes the confirmed mask back as UTF-8. Changes to the list share one path: alter
// Items, write the file whole, then read it back, so that what is shown is what the file holds.
// The insert buttons touch just Mask and Caret and write nothing to disk. Prepare has to run
// before the model is shown, since it fills the separators and the hidden tags.
std::vector<std::string> DefaultMaskList(int Mode) {
  if (Mode == 0)
    return {"<album> - <track> - <title>",
            "<track> - <title>",
            "<artist>\\<year> <album>\\<album> - <track> - <title>",
            "<album> - <track> <title>",
            "<artist>\\<year> <album>\\<track> - <title>",
            "<artist>\\<album>\\<album> - <track> - <title>",
            "<artist>\\<album>\\<track> - <title>",
            UserMusicFolder() + "/<artist>/<year> <album>/<track> - <title>"};
  if (Mode == 1)
    return {"<track> - <title>",
            "<album> - <track> - <title>",
            "<artist> - <track> - <title>",
            "<track> <artist> - <title>",
            "<artist> - <title>",
            "<artist>_-_<title>",
            "<track>_-_<title>",
            "<skip>\\<artist>\\<album>\\<track> - <title>"};
  return {"<artist>\\<album>",
          "<album>",
          "<artist>",
          "<artist>\\<year>\\<album>",
          "<genre>\\<artist>\\<album>",
          "<artist>\\<bitrate>\\<album>",
          "<encoder>\\<bitrate>\\<version>",
          "<genre>\\<bitrate>",
          "<bitrate>\\<album>",
          "<samplerate>\\<album>",
          "<encoder>\\<album>",
          "<version>",
          "<bitrate>",
          "<encoder>\\<bitrate>\\<version>\\<artist>\\<year>\\<album>",
          "<track>\\<artist>"};
}

std::vector<std::string> WriteDefaultMaskLists(const std::string& SetupFolder) {
  std::vector<std::string> written;
  std::error_code ignored;
  std::filesystem::create_directories(SetupFolder, ignored);
  // The slash is added only where it is missing; an empty folder stays empty, so the names are
  // then relative to the current directory.
  const std::string folder = SetupFolder.empty() || SetupFolder.back() == '/' ? SetupFolder : SetupFolder + "/";
  for (int mode : {2, 0, 1}) {
    const std::string path = folder + MASK_LIST_FILES[mode];
    // A link to nothing is no list either: it is followed and its file written.
    if (std::filesystem::exists(path, ignored)) continue;
    std::string text;
    // Each line ends in CR LF, the last one too.
    for (const std::string& line : DefaultMaskList(mode)) text += line + "\r\n";
    // A list that could not be written is left out of the result, so its name is not reported as
    // new.
    if (core::WriteKeptFile(path, text).ok) written.push_back(MASK_LIST_FILES[mode]);
  }
  return written;
}

TMaskEditorModel::TMaskEditorModel(int Mode, const std::string& ListFile, TEngineDialogs* Dialogs)
    : Mode(Mode), ListFile(ListFile), FDialogs(Dialogs) {}

void TMaskEditorModel::Prepare() {
  static const char16_t* const kNames[3] = {u"Rename Files", u"Filename to Tag", u"Tree Structure"};
  // The clamp keeps the index inside kNames: a mode of 5 gets the settings of 2, a mode of -1
  // those of 0. The Mode field itself is not changed.
  const int mode = std::clamp(Mode, 0, 2);
  Caption = "Mask Editor : " + WideToUTF8(kNames[mode]);
  ReadOnly = mode == 2;
  if (mode == 2) Separators = {u"\\"};
  else Separators = {u" - ", u" ", u"-", u"_", u"(", u")", u"{", u"}", u"[", u"]"};
  if (mode == 0) FHidden = {30, 31, 32, 33};
  // Besides the four encoder tokens hidden for renaming, this mode drops the free text (23), the
  // folder (22), the file name (7), the bitrate (10) and the time (11).
  if (mode == 1) FHidden = {23, 22, 7, 10, 11, 30, 31, 32, 33};
  if (mode == 2) FHidden = {23, 22, 7, 20};
  // Both branches above fill the list, so there is a first separator to take.
  Spacer = Separators.front();
  LoadList();
}

bool TMaskEditorModel::ButtonVisible(int Tag) const {
  return std::find(FHidden.begin(), FHidden.end(), Tag) == FHidden.end();
}

// The old lines go first, so a failed read leaves an empty list and not the previous one.
void TMaskEditorModel::LoadList() {
  Items.Clear();
  // Never waited on, never taken in past the bound: such a list shows empty.
  core::KeptFileRead read = core::ReadKeptFile(core::ResolveFilePath(ListFile), MASK_LIST_MAX_BYTES);
  if (!read.ok) return;
  TStringStream stream(std::move(read.bytes));
  Items.LoadFromStream(stream);
}

void TMaskEditorModel::SaveList() {
  // Whole or not at all (a temporary file renamed over the list, through a link to its file).
  TStringStream stream;
  Items.SaveToStream(stream);
  const core::KeptFileWritten done = core::WriteKeptFile(core::ResolveFilePath(ListFile), stream.DataString());
  if (!done.ok) throw EFCreateError("Cannot create file \"" + ListFile + "\". " + done.reason);
}

void TMaskEditorModel::InsertText(const std::u16string& Text) {
  if (Text.empty()) {
    Mask.clear();
    Caret = 0;
    return;
  }
  // The caret comes from outside and may be stale: a negative one counts as 0, one past the end as
  // the end. With the mask "<album>" and a caret of 20, the text goes in at 7.
  const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(std::max(Caret, 0)), Mask.size());
  Mask = Mask.substr(0, at) + Text + Mask.substr(at);
  Caret = static_cast<int>(at + Text.size());
}

// Tags with a fixed token are looked up first; the rest depend on the model's state or on a
// dialog. An unknown tag changes nothing.
void TMaskEditorModel::ButtonClick(int Tag) {
  static const struct {
    int Tag;
    const char16_t* Token;
  } tokens[] = {{0, u"<skip>"},        {34, u"<skip>"},    {1, u"<artist>"},  {2, u"<title>"},     {3, u"<album>"},
                {4, u"<year>"},        {5, u"<genre>"},    {6, u"<track>"},   {7, u"<file name>"}, {8, u"<comment>"},
                {9, u"<counter>"},     {10, u"<bitrate>"}, {11, u"<time>"},   {21, u"\\"},         {30, u"<encoder>"},
                {31, u"<samplerate>"}, {32, u"<version>"}, {33, u"<channel>"}};
  for (const auto& t : tokens)
    if (t.Tag == Tag) return InsertText(t.Token);
  if (Tag == 20) return InsertText(Spacer);
  if (Tag == 23) return InsertText(Text);
  if (Tag == 24) return InsertText(u"");
  if (Tag == 22) {
    std::u16string folder;
    if (FDialogs && FDialogs->ChooseFolder(folder) && !folder.empty()) {
      const std::u16string prefix = IncludeBackslash(folder);
      Mask = prefix + Mask;
      // The caret moves with the text it stood in: a prefix of 9 characters takes it from 4 to 13.
      Caret += static_cast<int>(prefix.size());
    }
  }
}

void TMaskEditorModel::AddMask() {
  Items.Insert(0, Mask);
  SaveList();
  LoadList();
}

void TMaskEditorModel::DeleteMask() {
  if (Selected < 0 || Selected >= Items.Count()) return;
  Items.Delete(Selected);
  SaveList();
  LoadList();
  // With the selection dropped, a second delete does nothing until another mask is selected.
  Selected = -1;
}

void TMaskEditorModel::MoveMask(int Tag) {
  // A tag other than 1 means down. In a list of three, moving index 2 down gives target 3, which
  // the check below refuses before anything is written.
  const int target = Tag == 1 ? Selected - 1 : Selected + 1;
  if (Selected < 0 || Selected >= Items.Count() || target < 0 || target >= Items.Count()) return;
  Items.Exchange(Selected, target);
  SaveList();
  LoadList();
  Selected = target;
}

// Only the mask changes; the caret keeps its old value, which InsertText limits to the new length.
void TMaskEditorModel::ChooseMask(int Index) {
  if (Index >= 0 && Index < Items.Count()) Mask = Items.Strings(Index);
}

void TMaskEditorModel::Activate() {
  if (WideTrim(Mask).empty() && Items.Count() > 0) Mask = Items.Strings(0);
}

void TAudioFile::EditMask(int Mode, const std::string& ListFile, std::string& Result) {
  // Reset first, so a cancelled edit leaves Confirmed false and Result empty.
  Confirmed = false;
  TMaskEditorModel editor(Mode, ListFile, Dialogs);
  editor.Prepare();
  Result.clear();
  editor.Activate();
  // The counter as the next rename will use it, once someone has set one.
  if (CounterDigits > 0) {
    editor.CounterStart = Counter;
    editor.CounterLength = CounterDigits;
  }
  if (!Dialogs || !Dialogs->MaskEditor(editor)) return;
  Confirmed = true;
  Result = WideToUTF8(editor.Mask);
  // Just the rename mode hands its counter back; a confirmed edit in another mode leaves the
  // stored one alone.
  if (Mode == 0) {
    Counter = editor.CounterStart;
    CounterDigits = editor.CounterLength;
  }
}
