// The Tools commands that hand the selection to the engine's batch operations and their
// windows: the advanced file wizard, file name to tag and rename by mask with their mask
// menus, ID3 synchronisation, track numbers, word replacement, picture and lyrics
// extraction, the exports, quick rename of a file or a folder, the three mask editors and
// the two mask previews; their actions, menu items and the "Tools" toolbar.
//
// Every command gathers the selection (CollectSelectedFiles) before it calls the engine,
// unless a preview gathered it already (sender Tag 99). Refreshes run after the busy scope
// has ended, because the action list refuses every command while busy; the file-name-to-tag
// command's runs inside it, through the quick refresh's handler itself.
#include <string>

#include "shared/MyNodeData.h"
#include "app/form_main.h"
#include "app/form_test_rename.h"
#include "engine/QUMA.h"
#include "engine/forms/EngineWindows.h"
#include "engine/maskEditor.h"
#include "grove/GroveTrees.h"
#include "hue/HueUnicodeStrings.h"
#include "hue/controls/HueImgLst.h"
#include "hue/controls/HuePgCtl.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "tags/forms/form_GenresEditor.h"
#include "tags/Unicode.h"
#include "toolbars/TbrBuild.h"
#include "toolbars/TbrDock.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrToolbar.h"

namespace {

using tbr::ActionItem;

// The previews start the commands with this Tag: the selection they gathered stands.
constexpr std::intptr_t kPreviewSender = 99;
// Shared by the commands that stop on an empty selection, so they all give the same wording.
constexpr const char* kNoSelection = "No Selected files.";
// The prefix for the reports of the commands that write tags. The rename and the wizard pass their
// own text.
constexpr const char* kCannotSave = "Can not Save Tag to file: ";

// Gives 0 for a null sender or one that is not a component. The mask menu handlers rely on this:
// they pass nullptr, which can never equal kPreviewSender, so the selection is gathered anew.
std::intptr_t SenderTag(TObject* Sender) {
  auto* component = dynamic_cast<TComponent*>(Sender);
  return component ? component->Tag() : 0;
}

// The caption doubles as the hint, so an action that needs another hint must set it after this
// call. A Key of 0 means no shortcut.
TAction* BatchAction(TFormMain* Form, TActionList* List, const char* Name, const char* Caption, TShortCut Key,
                     TNotifyEvent OnExecute) {
  auto* action = new TAction(Form);
  action->SetName(Name);
  action->SetCaption(Caption);
  action->SetHint(Caption);
  action->SetShortCut(Key);
  action->OnExecute = std::move(OnExecute);
  action->SetActionList(List);
  return action;
}

// The tag is what lets several items share one handler: the handler reads it back through
// SenderTag to learn which entry was clicked.
TTbrItem* TaggedItem(TTbrCustomItem* Into, const char* Caption, int Tag, TNotifyEvent OnClick) {
  auto* item = new TTbrItem(nullptr);
  item->SetCaption(Caption);
  item->SetTag(Tag);
  item->SetOnClick(std::move(OnClick));
  Into->Add(item);
  return item;
}

// A toolbar entry that shows a menu's items; with a main part, a click on it runs Click.
void LinkedItem(TTbrCustomItem* Into, TTbrCustomItem* Menu, const char* Caption, TNotifyEvent Click) {
  auto* link = new TTbrSubmenuItem(nullptr);
  link->SetCaption(Caption);
  // The items stay in Menu and are only linked, so the bar shows whatever the menu holds and
  // nothing has to be kept in step by hand.
  link->SetLinkSubitems(Menu);
  if (Click) {
    link->SetDropdownCombo(true);
    link->SetOnClick(std::move(Click));
  }
  Into->Add(link);
}

// A mask list as the menus read it (UTF-16 after a byte-order mark).
std::unique_ptr<TWideStringList> LoadMaskList(const std::string& FileName) {
  // The result is never null. A missing file gives an empty list, and so does one that fails to
  // load, because lines are copied over only after the load has succeeded.
  auto list = std::make_unique<TWideStringList>();
  THueWideStringList lines;
  try {
    if (FileExists(FileName)) lines.LoadFromFile(FileName);
  } catch (...) {
    return list;
  }
  for (int i = 0; i < lines.GetCount(); ++i) list->Add(lines.GetString(i));
  return list;
}

}  // namespace

// Must run before CreateBatchMenus and WireBatchCommands, which put these action pointers into
// menus, bars and buttons.
void TFormMain::CreateBatchActions() {
  actMegaWizard = BatchAction(this, ActionList1, "actMegaWizard", "Advanced file Wizard", 0,
                              [this](TObject*) { MegaWizardExecute(); });
  // This action and actRenameFiles hand their sender on, because their commands look at its Tag to
  // decide whether to gather the selection. The other handlers have no use for it.
  actFileNameToTag = BatchAction(this, ActionList1, "actFileNameToTag", "Filename to Tag ", 0,
                                 [this](TObject* S) { FileNameToTagExecute(S); });
  actRenameFiles = BatchAction(this, ActionList1, "actRenameFiles", "Rename Files", 0,
                               [this](TObject* S) { RenameFilesExecute(S); });
  actID3Synchronization = BatchAction(this, ActionList1, "actID3Synchronization", "ID3 Synchronization Wizard", 0,
                                      [this](TObject*) { ID3SynchronizationExecute(); });
  actFormatTrackNumbers = BatchAction(this, ActionList1, "actFormatTrackNumbers", "Format Track Numbers", 0,
                                      [this](TObject*) { FormatTrackNumbersExecute(); });
  actWizard_CSV = BatchAction(this, ActionList1, "actWizard_CSV", "Export to CSV",
                              ShortCut('V', TShiftState{ssCtrl, ssAlt}), [this](TObject*) { WizardCSVExecute(); });
  actWizard_HTML = BatchAction(this, ActionList1, "actWizard_HTML", "Export to HTML",
                               ShortCut('H', TShiftState{ssCtrl, ssAlt}), [this](TObject*) { WizardHTMLExecute(); });
  actReplaceWizard = BatchAction(this, ActionList1, "actReplaceWizard", "Words replacement wizard", 0,
                                 [this](TObject*) { ReplaceWizardExecute(); });
  actRenameFileForm = BatchAction(this, ActionList1, "actRenameFileForm", "Rename File", 0,
                                  [this](TObject*) { RenameFileFormExecute(); });
  actRenameFolderForm = BatchAction(this, ActionList1, "actRenameFolderForm", "Rename Folder", 0,
                                    [this](TObject*) { RenameFolderFormExecute(); });
  // The number given to the three editor actions is the index into MASK_LIST_FILES: 0 for rename,
  // 1 for file name to tag, 2 for the tree structure.
  actMaskEditor_Rename = BatchAction(this, ActionList1, "actMaskEditor_Rename", "Rename Mask Editor", 0,
                                     [this](TObject*) { MaskEditorExecute(0); });
  actMaskEditor_FilenameToTag =
      BatchAction(this, ActionList1, "actMaskEditor_FilenameToTag", "Filename to Tag Mask Editor", 0,
                  [this](TObject*) { MaskEditorExecute(1); });
  actMaskEditor_Structure = BatchAction(this, ActionList1, "actMaskEditor_Structure", "Tree structure Mask Editor", 0,
                                        [this](TObject*) { MaskEditorExecute(2); });
  acren_Test_Rename =
      BatchAction(this, ActionList1, "acren_Test_Rename", "Test", 0, [this](TObject*) { acren_Test_RenameExecute(); });
  acfn_FilenameToTag = BatchAction(this, ActionList1, "acfn_FilenameToTag", "Test", 0,
                                   [this](TObject*) { acfn_FilenameToTagExecute(); });
  // Replaces the hint copied from the caption, which would read just "Test" on this button.
  acfn_FilenameToTag->SetHint("Test: File name to Tag");
}

// Needs the actions from CreateBatchActions, and both mask submenus already standing in the Tools
// menu, since their place decides where the rest goes.
void TFormMain::CreateBatchMenus() {
  // Into the Tools menu after the two mask submenus, whose main parts run their commands.
  for (TTbrSubmenuItem* menu : {tbsm_Rename, tbsm_FilenameToTag}) menu->SetDropdownCombo(true);
  tbsm_Rename->SetOnClick(Guarded([this](TObject* S) { tbi_RenameMaskClick(S); }));
  tbsm_FilenameToTag->SetOnClick(Guarded([this](TObject* S) { tbi_filenameToTagClick(S); }));

  // The running index keeps the entries in the order they are written here: with the submenu at
  // index 4, the first separator goes in at 5, the next item at 6, and so on. Appending instead
  // would put them behind whatever already follows the submenu.
  int at = mnuTools->IndexOf(tbsm_FilenameToTag) + 1;
  auto put = [&](TTbrCustomItem* Item) { mnuTools->Insert(at++, Item); };
  auto putAction = [&](TAction* Action) {
    auto* item = new TTbrItem(nullptr);
    item->SetAction(Action);
    put(item);
  };
  put(new TTbrSeparatorItem(nullptr));
  for (TAction* a : {actMegaWizard, actID3Synchronization, actFormatTrackNumbers, actReplaceWizard}) putAction(a);
  put(new TTbrSeparatorItem(nullptr));
  putAction(actRenameFileForm);
  putAction(actRenameFolderForm);
  put(new TTbrSeparatorItem(nullptr));
  TBItem58 = new TTbrItem(nullptr);
  TBItem58->SetName("TBItem58");
  TBItem58->SetCaption("Genres List Editor");
  TBItem58->SetOnClick(Guarded([this](TObject* S) { TBItem58Click(S); }));
  put(TBItem58);
  put(new TTbrSeparatorItem(nullptr));
  // The simple editor's bar links this submenu too.
  tbsm_ExportTools = new TTbrSubmenuItem(nullptr);
  tbsm_ExportTools->SetName("tbsm_ExportTools");
  tbsm_ExportTools->SetCaption("Export tools");
  put(tbsm_ExportTools);
  ActionItem(tbsm_ExportTools, actWizard_CSV);
  ActionItem(tbsm_ExportTools, actWizard_HTML);
  tbsm_ExportTools->Add(new TTbrSeparatorItem(nullptr));
  tbsm_ExtractLyrics = new TTbrSubmenuItem(nullptr);
  tbsm_ExtractLyrics->SetName("tbsm_ExtractLyrics");
  tbsm_ExtractLyrics->SetCaption("Extract Lyrics");
  tbsm_ExportTools->Add(tbsm_ExtractLyrics);
  // One handler serves the three entries. Their tags 1 to 3 name the target folder and reach the
  // engine unchanged.
  const TNotifyEvent lyrics = Guarded([this](TObject* S) { ExtractLyricsClick(S); });
  TaggedItem(tbsm_ExtractLyrics, "Lyrics to Custom folder", 1, lyrics);
  TaggedItem(tbsm_ExtractLyrics, "Lyrics to Current folder", 2, lyrics);
  TaggedItem(tbsm_ExtractLyrics, "Lyrics to Track\\Lyrics folder", 3, lyrics);
  tbsm_ExtractImages = new TTbrSubmenuItem(nullptr);
  tbsm_ExtractImages->SetName("tbsm_ExtractImages");
  tbsm_ExtractImages->SetCaption("Extract Images");
  tbsm_ExportTools->Add(tbsm_ExtractImages);
  const TNotifyEvent images = Guarded([this](TObject* S) { ExtractImageClick(S); });
  // The order matters: three album entries, then three track entries, each group in the order
  // custom, current, Images folder. ExtractImageClick works out both choices from the position
  // alone.
  const char* imageCaptions[6] = {"Album Image to Custom folder",        "Album Image to current folder",
                                  "Album Image to Track\\Images folder", "Track Image to Custom folder",
                                  "Track Image to current folder",       "Track Image to Track\\Images folder"};
  for (int i = 0; i < 6; ++i) {
    // Index 3 is the first track entry, so the separator falls between the two groups. The tags
    // run on across it, from 1 to 6.
    if (i == 3) tbsm_ExtractImages->Add(new TTbrSeparatorItem(nullptr));
    TaggedItem(tbsm_ExtractImages, imageCaptions[i], i + 1, images);
  }
  put(new TTbrSeparatorItem(nullptr));
}

void TFormMain::TBItem58Click(TObject*) {
  // The editor works directly on the engine's quick lists, so without an engine there is nothing
  // to open.
  if (AudioFile) EditGenres(AudioFile->QuickList());
}

// Runs after CreateBatchActions and CreateBatchMenus: the bar links tbsm_ExportTools, and the test
// buttons take the two preview actions.
void TFormMain::WireBatchCommands() {
  // Made last, so that the Toolbars menu lists it after the bars made with the window;
  // its place comes from the registry at the first show, with the others'.
  TB_Tools = new TTbrToolbar(this);
  TB_Tools->SetName("TB_Tools");
  TB_Tools->SetCaption("Tools");
  TB_Tools->SetTag(5);
  TB_Tools->HideWhenInactive = false;
  TB_Tools->SetImages(Img_16x16);
  TB_Tools->SetDockRow(3);
  TB_Tools->SetDockPos(2);
  TB_Tools->SetParent(TBDockUp);
  TTbrCustomItem* bar = TB_Tools->Items();
  LinkedItem(bar, tbsm_Rename, "Rename Files", Guarded([this](TObject* S) { tbi_RenameMaskClick(S); }));
  LinkedItem(bar, tbsm_FilenameToTag, "Filename to Tag", Guarded([this](TObject* S) { tbi_filenameToTagClick(S); }));
  bar->Add(new TTbrSeparatorItem(nullptr));
  for (TAction* a : {actMegaWizard, actID3Synchronization, actFormatTrackNumbers, actReplaceWizard}) ActionItem(bar, a);
  bar->Add(new TTbrSeparatorItem(nullptr));
  // The empty handler makes this a plain submenu: it has no command of its own to run from a main
  // part.
  LinkedItem(bar, tbsm_ExportTools, "Export tools", {});
  OnRenameMaskClick = [this](TObject* S) { tbi_RenameMaskClick(S); };
  OnFilenameToTagMaskClick = [this](TObject* S) { tbi_filenameToTagClick(S); };
  // Every edit in a mask box goes straight into the options. The commands can therefore read the
  // mask from the options and need not ask the box.
  CB_REN_Mask->OnChange = [this](TObject*) { Options->Mask_Rename = CB_REN_Mask->Text(); };
  cb_FNT_Mask->OnChange = [this](TObject*) { Options->Mask_FilenameToTag = cb_FNT_Mask->Text(); };
  // Both buttons can have the same bounds because each sits on its own page. The Tag set here is
  // what later marks the button as a preview sender.
  auto testButton = [this](TWinControl* Page, const char* Name, TAction* Action) {
    auto* button = new TButton(this);
    button->SetName(Name);
    button->SetAction(Action);
    button->SetTag(kPreviewSender);
    button->SetBounds(376, 29, 75, 23);
    button->SetParent(Page);
    return button;
  };
  btn_Test_rename = testButton(TAB_Rename, "btn_Test_rename", acren_Test_Rename);
  btn_Test_FNT = testButton(Tab_Filename_to_Tag, "btn_Test_FNT", acfn_FilenameToTag);
}

// ---- The batch commands

void TFormMain::FillMegaWizardInfo(TMegaWizardInfo& Info, TMegaWizardLists& Masks) {
  TQuickList& lists = AudioFile->QuickList();
  Info.Albums = &lists.Albums;
  Info.Artists = &lists.Artists;
  Info.Genres = &lists.Genres;
  Info.MoveFolders = &lists.Folders;
  Info.Titles = &lists.Titles;
  Info.Years = &lists.Years;
  Masks.RenameMasks = LoadMaskList(SetupFolder() + MASK_LIST_FILES[0]);
  Masks.FilenameToTagMasks = LoadMaskList(SetupFolder() + MASK_LIST_FILES[1]);
  Info.RenameMasks = Masks.RenameMasks.get();
  Info.FilenameToTagMasks = Masks.FilenameToTagMasks.get();
  // Both field sets and the tag start out empty, so nothing is preselected and no undefined value
  // reaches the wizard.
  AudioFile->SelectNoFields(Info.FilenameToTagFields);
  AudioFile->SelectNoFields(Info.MultiTagFields);
  AudioFile->ClearTag(Info.MultiTag);
  // The focused file serves as the pattern for the tag values. Without one, the tag simply stays
  // cleared while the lists filled above remain in place.
  const TMyNodeData* source = GetFocusedFileData();
  if (!source) return;
  // At most 12 characters of the track are taken: "3/12" passes whole, while a text of 15
  // characters loses its last three.
  Info.MultiTag.Track = source->Track.substr(0, 12);
  Info.MultiTag.Title = source->Title;
  Info.MultiTag.Album = source->Album;
  Info.MultiTag.Artist = source->Artist;
  // The row keeps the year as UTF-8 while the tag wants wide text, so this field needs a
  // conversion that its neighbours do not.
  Info.MultiTag.Year = UTF8ToWide(source->Year);
  Info.MultiTag.Genre = source->Genre;
  Info.MultiTag.Comment = source->Comment;
}

void TFormMain::MegaWizardExecute() {
  if (!AudioFile) return;
  CollectSelectedFiles();
  const int count = AudioFile->Files.Count();
  if (count == 0) {
    ShowInfo(kNoSelection);
    SetStatusText("OK.");
    return;
  }
  // Emptied before the engine starts, so that failures left by an earlier command are not mixed
  // with those of this batch.
  AudioFile->Failures.clear();
  BeginBatch();
  {
    TBusyScope busy(*this, count);
    // Declared inside the busy scope and ahead of the call, so the lists that info points to stay
    // alive for as long as the wizard runs.
    TMegaWizardInfo info;
    TMegaWizardLists masks;
    FillMegaWizardInfo(info, masks);
    AudioFile->MegaWizard(info);
  }
  const TBatchEnd end = EndBatch();
  // A wizard that was not confirmed causes no refresh. The report below follows in either case,
  // since the batch has been closed in either case.
  if (AudioFile->Confirmed) actQuickRefresh->Execute();
  ReportBatch(end, "Can not finish file: ", "done");
}

void TFormMain::FileNameToTagExecute(TObject* Sender) {
  if (!AudioFile) return;
  // After a preview, the files written must be the ones the user saw there. Gathering again could
  // pick up a different selection.
  if (SenderTag(Sender) != kPreviewSender) CollectSelectedFiles();
  const int count = AudioFile->Files.Count();
  if (count == 0) {
    ShowInfo(kNoSelection);
    return;
  }
  if (Options->DLG_FilenameToTag &&
      !AskYesNo("Do you really want to write Tags / " + std::to_string(count) + " file(s)?"))
    return;
  // A copy, so the fields worked out below and the tags written afterwards come from the same
  // mask, even if the option changes meanwhile.
  const std::string mask = Options->Mask_FilenameToTag;
  // Sets the engine's Fields from the mask before any file is handled, replacing the choice an
  // earlier command may have left there.
  AudioFile->GetMaskFields(mask, AudioFile->Fields);
  AudioFile->Failures.clear();
  BeginBatch();
  TBatchEnd end;
  {
    TBusyScope busy(*this, count);
    AudioFile->FilenameToTags(mask);
    // The batch is closed before the refresh starts. Its result is declared outside the block
    // because the report comes only after the busy scope has ended.
    end = EndBatch();
    // Inside the scope, past the action list's gate.
    actQuickRefresh->OnExecute(actQuickRefresh);
  }
  ReportBatch(end, kCannotSave, "saved");
}

void TFormMain::RenameFilesExecute(TObject* Sender) {
  if (!AudioFile) return;
  if (SenderTag(Sender) != kPreviewSender) CollectSelectedFiles();
  const int count = AudioFile->Files.Count();
  // Asked before the empty check, with whatever count there is.
  if (Options->DLG_RenameFiles && !AskYesNo("Do you really want to RENAME " + std::to_string(count) + " file(s)?"))
    return;
  if (count == 0) {
    ShowInfo(kNoSelection);
    return;
  }
  // RenameByMask takes no argument: it finds its mask in the engine, so the current option has to
  // be copied there, converted to wide text, before the call.
  AudioFile->Mask = UTF8ToWide(Options->Mask_Rename);
  AudioFile->Failures.clear();
  BeginBatch();
  {
    TBusyScope busy(*this, count);
    AudioFile->RenameByMask();
  }
  const TBatchEnd end = EndBatch();
  // The names changed: the folder is scanned again.
  actRefreshTracklist->Execute();
  ReportBatch(end, "Can not Rename file: ", "renamed");
}

void TFormMain::ID3SynchronizationExecute() {
  if (!AudioFile) return;
  CollectSelectedFiles();
  const int count = AudioFile->Files.Count();
  if (count == 0) {
    ShowInfo(kNoSelection);
    return;
  }
  AudioFile->Failures.clear();
  BeginBatch();
  {
    TBusyScope busy(*this, count);
    AudioFile->SyncWizard();
  }
  const TBatchEnd end = EndBatch();
  // The folder is scanned again only after a confirmed wizard, unlike the rename by mask, which
  // has no such check and always rescans.
  if (AudioFile->Confirmed) actRefreshTracklist->Execute();
  ReportBatch(end, kCannotSave, "saved");
}

void TFormMain::ExtractLyricsClick(TObject* Sender) {
  if (!AudioFile) return;
  CollectSelectedFiles();
  // No BeginBatch and EndBatch here, so there is no batch result to report. The engine's failure
  // list is the only thing told at the end.
  AudioFile->Failures.clear();
  {
    TBusyScope busy(*this, AudioFile->Files.Count());
    AudioFile->ExtractLyrics(static_cast<int>(SenderTag(Sender)));
  }
  ReportFailures("Can not write the lyrics of file: ");
}

void TFormMain::ExtractImageClick(TObject* Sender) {
  if (!AudioFile) return;
  const int tag = static_cast<int>(SenderTag(Sender));
  // Turns away a sender without a tag, which reads as 0, so that the arithmetic below sees only
  // the six menu entries.
  if (tag < 1 || tag > 6) return;
  CollectSelectedFiles();
  AudioFile->Failures.clear();
  {
    TBusyScope busy(*this, AudioFile->Files.Count());
    // The first argument is the target folder, 1 to 3, the second the kind of picture, 1 for album
    // and 2 for track. Tag 5 gives (5 - 1) % 3 + 1 = 2 and 2: the track image to the current
    // folder.
    AudioFile->ExtractImages((tag - 1) % 3 + 1, tag <= 3 ? 1 : 2);
  }
  ReportFailures("Can not write the picture of file: ");
}

void TFormMain::FormatTrackNumbersExecute() {
  if (!AudioFile) return;
  CollectSelectedFiles();
  SetStatusText("Start: [Track format]...");
  TAudioFile& engine = *AudioFile;
  // Length and type travel from the options into the engine and back again after the run, so
  // whatever the engine changed in them becomes the new setting. The copy back does not depend on
  // whether tracks were numbered.
  engine.FormatTrackLen = Options->FormatTrack_Len;
  engine.FormatTrackType = Options->FormatTrack_Type;
  engine.Failures.clear();
  BeginBatch();
  const bool numbered = engine.NumberTracks();
  const TBatchEnd end = EndBatch();
  Options->FormatTrack_Len = engine.FormatTrackLen;
  Options->FormatTrack_Type = engine.FormatTrackType;
  // Here the return value of NumberTracks decides on the refresh, not the Confirmed flag the
  // wizards use.
  if (numbered) actQuickRefresh->Execute();
  ReportBatch(end, kCannotSave, "numbered");
}

void TFormMain::WizardCSVExecute() {
  if (!AudioFile) return;
  CollectSelectedFiles();
  // Nothing selected is said as every other command says it, not written as an empty file.
  if (AudioFile->Files.Count() == 0) {
    ShowInfo(kNoSelection);
    return;
  }
  // Lasts to the end of the method. That is harmless here because no action is executed
  // afterwards: an export is followed by no refresh.
  TBusyScope busy(*this, AudioFile->Files.Count());
  AudioFile->ExportCSV();
}

void TFormMain::WizardHTMLExecute() {
  if (!AudioFile) return;
  CollectSelectedFiles();
  // Nothing selected is said as every other command says it, not written as an empty file.
  if (AudioFile->Files.Count() == 0) {
    ShowInfo(kNoSelection);
    return;
  }
  TBusyScope busy(*this, AudioFile->Files.Count());
  AudioFile->ExportHTML();
}

// An empty selection is not turned away here: the wizard is called all the same, with a busy scope
// of 0.
void TFormMain::ReplaceWizardExecute() {
  if (!AudioFile) return;
  CollectSelectedFiles();
  AudioFile->Failures.clear();
  BeginBatch();
  {
    TBusyScope busy(*this, AudioFile->Files.Count());
    AudioFile->ReplaceWizard();
  }
  const TBatchEnd end = EndBatch();
  // The word pairs are the settings' at once, not only at shut-down.
  Options->Replace_Words = WideToUTF8(AudioFile->ReplaceWords);
  if (AudioFile->Confirmed) actQuickRefresh->Execute();
  // Its end leaves the status line to the refresh, unless a Stop ended it.
  ReportBatch(end, kCannotSave, "saved", false);
}

// Works on the focused row alone, not on the selection, and only if that row is a file.
void TFormMain::RenameFileFormExecute() {
  if (!AudioFile) return;
  TGroveNode* node = LIST_Main->FocusedNode();
  if (!node || NodeData(node)->NodeKind != NODE_FILE) return;
  TMyNodeData& d = *NodeData(node);
  std::u16string now;
  AudioFile->QuickRenameFile(UTF8ToWide(d.FullFileName), now);
  // The new name counts only if the window was confirmed and a name came back. Otherwise the row
  // keeps its old path.
  if (!AudioFile->Confirmed || now.empty()) return;
  d.FullFileName = WideToUTF8(now);
  d.FileName = ExtractFileName(d.FullFileName);
  // The engine's current file name has to follow the row, or it would still point to the name that
  // no longer exists.
  AudioFile->FileName = now;
  LIST_Main->InvalidateNode(node);
}

void TFormMain::RenameFolderFormExecute() {
  if (!AudioFile) return;
  TGroveNode* node = LIST_Main->FocusedNode();
  if (!node || NodeData(node)->NodeKind != NODE_FOLDER) return;
  TMyNodeData& d = *NodeData(node);
  std::u16string now;
  // Copied before the row is changed, because the paths of the rows below are matched against the
  // old folder name after d.FullFileName already holds the new one.
  const std::string old = d.FullFileName;
  AudioFile->QuickRenameFolder(UTF8ToWide(old), now);
  if (!AudioFile->Confirmed || now.empty()) return;
  // The prefixes compared below end in a delimiter, so with Rock renamed to Pop the path
  // Rock\a.mp3 becomes Pop\a.mp3, while a name such as Rocky, which only begins alike, does not
  // match.
  d.FullFileName = WideToUTF8(now);
  d.FileName = WideToUTF8(AudioFile->FileTools().ExtractLastName(now));
  // The rows below keep their place; only the front of their paths changes.
  ReplacePathPrefix(LIST_Main->GetFirstChild(node), IncludeTrailingPathDelimiter(old),
                    IncludeTrailingPathDelimiter(d.FullFileName));
  // The whole list is redrawn, not just the focused row, since the rows under the folder have new
  // paths too.
  LIST_Main->Invalidate();
}

// ---- Mask menus and editors

void TFormMain::tbi_RenameMaskClick(TObject* Sender) {
  // A sender that is a TTbrItem is a mask entry, and its caption is the mask itself. Any other
  // sender leaves the mask as it stands and goes on to the rename with it.
  if (auto* item = dynamic_cast<TTbrItem*>(Sender)) {
    item->SetChecked(true);
    Options->Mask_Rename = item->Caption();
    CB_REN_Mask->SetText(Options->Mask_Rename);
    tbsm_Rename->SetHint("Selected mask: " + Options->Mask_Rename);
  }
  // Comes after the mask is stored, so picking a mask with no file selected still changes the
  // setting and merely starts no rename.
  if (NoFilesSelected()) return;
  RenameFilesExecute(nullptr);
}

// Follows the same steps as tbi_RenameMaskClick, with the other option, box and submenu. A change
// to one usually belongs in the other.
void TFormMain::tbi_filenameToTagClick(TObject* Sender) {
  if (auto* item = dynamic_cast<TTbrItem*>(Sender)) {
    item->SetChecked(true);
    Options->Mask_FilenameToTag = item->Caption();
    cb_FNT_Mask->SetText(Options->Mask_FilenameToTag);
    tbsm_FilenameToTag->SetHint("Selected mask: " + Options->Mask_FilenameToTag);
  }
  if (NoFilesSelected()) return;
  FileNameToTagExecute(nullptr);
}

void TFormMain::MaskEditorExecute(int Mode) {
  // Mode is used as an index into MASK_LIST_FILES below, so values outside 0 to 2 must be stopped
  // first.
  if (!AudioFile || Mode < 0 || Mode > 2) return;
  std::string mask;
  AudioFile->EditMask(Mode, SetupFolder() + MASK_LIST_FILES[Mode], mask);
  // The structure editor's choice is not kept.
  if (AudioFile->Confirmed && Mode == 0) Options->Mask_Rename = mask;
  if (AudioFile->Confirmed && Mode == 1) Options->Mask_FilenameToTag = mask;
  // The lists may have changed: menus and mask boxes anew (the boxes show the options).
  BuildMenus();
}

namespace {

// The preview's common road: the box's masks into it, the option's mask set, the rows
// computed, shown; on OK the option and the box take its mask. True after OK.
bool RunPreview(TMaskPreviewForm& Preview, TComboBox* Box, std::string& Option) {
  for (int i = 0; i < Box->Items()->Count(); ++i) Preview.AddMask(UTF8ToWide(Box->Items()->Get(i)));
  // The mask has to be in the form before Recompute, which would otherwise work out the rows for a
  // different one.
  Preview.SetMask(UTF8ToWide(Option));
  Preview.Recompute();
  // Option refers to the setting itself. Leaving here on a cancel keeps both the setting and the
  // box exactly as they were.
  if (ExecuteDialogForm(Preview) != mrOk) return false;
  Option = WideToUTF8(Preview.GetMask());
  // Set after the option, so if the box reports the change, its handler only writes the same mask
  // once more.
  Box->SetText(Option);
  return true;
}

}  // namespace

void TFormMain::acren_Test_RenameExecute() {
  if (!AudioFile) return;
  // Gathered once for both halves: the preview works on this selection, and the rename after it
  // uses the same one.
  CollectSelectedFiles();
  AudioFile->Mask = UTF8ToWide(Options->Mask_Rename);
  bool ok = false;
  {
    // Freed before the rename runs, which writes its state file.
    TForm_Test_Rename preview(nullptr, *AudioFile, SetupFolder() + MASK_LIST_FILES[0], Options->Mask_Rename);
    ok = RunPreview(preview, CB_REN_Mask, Options->Mask_Rename);
  }
  if (!ok) return;
  // The engine still holds the mask from before the preview. The user may have chosen another one
  // there, which by now is in the option.
  AudioFile->Mask = UTF8ToWide(Options->Mask_Rename);
  // The button goes along as sender for its Tag, which tells the command to keep the files already
  // gathered. Passing nullptr would gather them again.
  RenameFilesExecute(btn_Test_rename);
}

void TFormMain::acfn_FilenameToTagExecute() {
  if (!AudioFile) return;
  CollectSelectedFiles();
  // Stands outside the block so that the answer outlives the preview form, which is destroyed
  // before the tags are written.
  bool ok = false;
  {
    TForm_TestFilenameToTag preview(nullptr, *AudioFile, SetupFolder() + MASK_LIST_FILES[1],
                                    Options->Mask_FilenameToTag);
    ok = RunPreview(preview, cb_FNT_Mask, Options->Mask_FilenameToTag);
  }
  if (!ok) return;
  // No mask needs to be handed over: the command reads it from the option, which RunPreview
  // updated on OK.
  FileNameToTagExecute(btn_Test_FNT);
}
