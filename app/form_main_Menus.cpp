// The menus built at run time: Structure, Filename to Tag and Rename from their mask
// lists, Columns from the saved column layouts, File Type and the type tabs from the
// engine's table, the list header's column menu and the Toolbars menu; the default mask
// lists and the column layout files.
#include <algorithm>
#include <string>
#include <vector>

#include "app/ListColumns.h"
#include "app/SetupFiles.h"
#include "app/form_main.h"
#include "engine/QUMA.h"
#include "engine/maskEditor.h"
#include "grove/GroveTrees.h"
#include "hue/HueUnicodeStrings.h"
#include "hue/controls/HuePgCtl.h"
#include "platform/core/Files.h"
#include "platform/core/Process.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "tags/Unicode.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrPopup.h"
#include "toolbars/TbrToolWindow.h"
#include "toolbars/TbrToolbar.h"

namespace {

// A mask list as the mask editor reads it: 8-bit lines, or UTF-16 after a byte-order mark;
// at most the lines a menu holds. A list that cannot be read is empty; one that is no
// file or too large is set aside with a note.
std::vector<std::string> ReadMaskList(const std::string& FileName, std::string& Note) {
  std::vector<std::string> lines;
  setupfiles::TSetupFileRead read =
      setupfiles::ReadSetupFile(FileName, setupfiles::kMaskListBytes, "its menu starts from the default masks");
  Note = read.Note;
  if (!read.ok) return lines;
  THueWideStringList list;
  try {
    TStringStream stream(std::move(read.Bytes));
    list.LoadFromStream(stream);
  } catch (...) {
    return lines;
  }
  const int n = std::min(list.GetCount(), setupfiles::kMaskMenuItems);
  lines.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) lines.push_back(WideToUTF8(list.GetString(i)));
  return lines;
}

TTbrItem* AddItem(TTbrCustomItem* Into, const std::string& Caption, int GroupIndex, bool Checked) {
  auto* item = new TTbrItem(nullptr);
  item->SetCaption(Caption);
  item->SetGroupIndex(GroupIndex);
  item->SetChecked(Checked);
  Into->Add(item);
  return item;
}

// An item bound to an action of another command; hidden until that action exists.
void AddActionItem(TTbrCustomItem* Into, TAction* Action, const std::string& Caption) {
  auto* item = new TTbrItem(nullptr);
  if (Action) item->SetAction(Action);
  if (!Caption.empty()) item->SetCaption(Caption);
  item->SetVisible(Action != nullptr);
  Into->Add(item);
}

void AddSeparator(TTbrCustomItem* Into) { Into->Add(new TTbrSeparatorItem(nullptr)); }

// A menu built again while one of its command items may be the item being clicked (a mask
// editor rebuilds the menu that holds it): the items bound to actions stay, at the end,
// and the rest is built anew in front of them.
class TMenuRefill {
public:
  explicit TMenuRefill(TTbrCustomItem* Menu) : FMenu(Menu) {
    for (int i = Menu->Count() - 1; i >= 0; --i) {
      TTbrCustomItem* item = Menu->GetItem(i);
      if (item->Action()) {
        ++FKept;
        continue;
      }
      Menu->Delete(i);
      delete item;
    }
  }
  TTbrItem* Item(const std::string& Caption, int GroupIndex, bool Checked) {
    auto* item = new TTbrItem(nullptr);
    item->SetCaption(Caption);
    item->SetGroupIndex(GroupIndex);
    item->SetChecked(Checked);
    Put(item);
    return item;
  }
  void Separator() { Put(new TTbrSeparatorItem(nullptr)); }
  // The command items the first build adds; later builds keep them.
  void ActionItem(TAction* Action, const std::string& Caption) {
    if (FKept == 0) AddActionItem(FMenu, Action, Caption);
  }

private:
  void Put(TTbrCustomItem* Item) { FMenu->Insert(FMenu->Count() - FKept, Item); }
  TTbrCustomItem* FMenu;
  int FKept = 0;
};

}  // namespace

void TFormMain::WriteDefaultMaskLists() {
  const std::vector<std::string> written = ::WriteDefaultMaskLists(SetupFolder());
  for (const std::string& name : written) {
    if (name == MASK_LIST_FILES[2]) Options->Mask_Structure = DEFAULT_STRUCTURE;
    else if (name == MASK_LIST_FILES[0]) Options->Mask_Rename = DEFAULT_RENAME_MASK;
    else if (name == MASK_LIST_FILES[1]) Options->Mask_FilenameToTag = DEFAULT_FILENAME_TO_TAG_MASK;
  }
  // Into the store as well: the settings are applied again right after this, and that
  // loads them from the store, which would bring the old masks back.
  if (!written.empty()) Options->Save();
}

std::string TFormMain::SetupFolder() const {
  // The folder as it exists ("Setup" and "setup" are one folder), so that the routines
  // that take the path as given find the same one.
  return core::ResolveFilePath(ProgramDataFolder() + "setup") + "/";
}

std::vector<TTbrCustomItem*> TFormMain::StructureItems() const {
  std::vector<TTbrCustomItem*> items;
  const int n = tbsm_Structure->Count() - 2;
  for (int i = 0; i < n; ++i)
    if (!dynamic_cast<TTbrSeparatorItem*>(tbsm_Structure->GetItem(i))) items.push_back(tbsm_Structure->GetItem(i));
  return items;
}

void TFormMain::BuildMenus() {
  const std::string setup = SetupFolder();

  TMenuRefill structure(tbsm_Structure);
  structure.Item("<Folders>", 1, Options->Mask_Structure == "<Folders>");
  structure.Item("<Files>", 1, Options->Mask_Structure == "<Files>");
  structure.Separator();
  std::string note;
  const std::vector<std::string> structures = ReadMaskList(setup + MASK_LIST_FILES[2], note);
  NoteKeptFile(note);
  for (size_t i = 0; i < structures.size(); ++i)
    structure.Item(structures[i], 1, structures[i] == Options->Mask_Structure)->SetTag(static_cast<int>(i));
  structure.Separator();
  structure.ActionItem(actMaskEditor_Structure, "");
  for (TTbrCustomItem* item : StructureItems())
    item->SetOnClick(Guarded([this](TObject* S) {
      if (OnStructureClick) OnStructureClick(S);
    }));

  struct TMaskMenu {
    TTbrSubmenuItem* Menu;
    TComboBox* Box;
    const char* File;
    std::string* Option;
    TNotifyEvent* Handler;
    const char* HintPrefix;
    TAction* Preview;
    TAction* Editor;
    const char* EditorCaption;
  };
  const TMaskMenu maskMenus[2] = {{tbsm_FilenameToTag, cb_FNT_Mask, MASK_LIST_FILES[1], &Options->Mask_FilenameToTag,
                                   &OnFilenameToTagMaskClick, "Filename to Tag / Selected mask: ", acfn_FilenameToTag,
                                   actMaskEditor_FilenameToTag, "Filename to Tag Mask Editor..."},
                                  {tbsm_Rename, CB_REN_Mask, MASK_LIST_FILES[0], &Options->Mask_Rename,
                                   &OnRenameMaskClick, "Rename mask: ", acren_Test_Rename, actMaskEditor_Rename, ""}};
  for (const TMaskMenu& m : maskMenus) {
    TMenuRefill menu(m.Menu);
    m.Box->Items()->Clear();
    const std::vector<std::string> masks = ReadMaskList(setup + m.File, note);
    NoteKeptFile(note);
    for (size_t i = 0; i < masks.size(); ++i) {
      TTbrItem* item = menu.Item(masks[i], 1, masks[i] == *m.Option);
      item->SetTag(static_cast<int>(i));
      TNotifyEvent* handler = m.Handler;
      item->SetOnClick(Guarded([handler](TObject* S) {
        if (*handler) (*handler)(S);
      }));
      m.Box->Items()->Add(masks[i]);
    }
    m.Box->SetText(*m.Option);
    m.Menu->SetHint(m.HintPrefix + *m.Option);
    menu.Separator();
    menu.ActionItem(m.Preview, "");
    menu.ActionItem(m.Editor, m.EditorCaption);
  }

  tbsm_Columns->Clear();
  std::vector<std::string> layouts;
  ListFiles(setup, ".hdr", layouts);
  for (size_t i = 0; i < layouts.size(); ++i) {
    TTbrItem* item = AddItem(tbsm_Columns, ChangeFileExt(ExtractFileName(layouts[i]), ""), 1, false);
    item->SetTag(static_cast<int>(i));
    item->SetOnClick(Guarded([this](TObject* S) {
      auto* clicked = static_cast<TTbrCustomItem*>(S);
      clicked->SetChecked(!clicked->Checked());
      LoadColumnLayout(SetupFolder() + clicked->Caption() + ".hdr");
    }));
  }
  AddSeparator(tbsm_Columns);
  TTbrItem* add = AddItem(tbsm_Columns, "Add current mode...", 0, false);
  add->SetOnClick(Guarded([this](TObject*) { SaveColumnMode(); }));

  tbsm_FileType->Clear();
  // The tabs' change handler ignores changes while their Tag is not 0.
  TABS_Types->SetTag(9);
  try {
    while (TABS_Types->PageCount() > 0) delete TABS_Types->Pages(TABS_Types->PageCount() - 1);
  } catch (...) {
  }
  for (size_t i = 0; i < QUMA_FILE_TYPES.size(); ++i) {
    const TFileTypeGroup& row = QUMA_FILE_TYPES[i];
    const int number = StrToIntDef(row.Number, 0);
    TTbrItem* item = AddItem(tbsm_FileType, row.Name, 1, number == Options->DefaultFileType);
    item->SetTag(number);
    item->SetShortCut(ShortCut(static_cast<WORD>('1' + i), TShiftState{ssCtrl}));
    item->SetHint(row.Description);
    item->SetOnClick(Guarded([this](TObject* S) {
      if (OnFileTypeClick) OnFileTypeClick(S);
    }));
    THueTabSheet* tab = TABS_Types->NewPage();
    tab->SetCaption(UTF8ToWide(row.Name));
    tab->SetTag(number);
    tab->SetHint(UTF8ToWide(row.Description));
  }
  AddSeparator(tbsm_FileType);
  const std::uint8_t tagMode = AudioFile ? AudioFile->TagMode : 2;
  for (int version : {1, 2}) {
    TTbrItem* item = AddItem(tbsm_FileType, version == 1 ? "ID3v1" : "ID3v2", 2, tagMode == version);
    item->SetTag(version);
    item->SetShortCut(ShortCut(static_cast<WORD>('0' + version), TShiftState{ssAlt}));
    item->SetOnClick(Guarded([this](TObject* S) {
      if (OnID3Click) OnID3Click(S);
    }));
  }
  TABS_Types->SetTag(0);
  BuildTypeButtons();
}

void TFormMain::ListFiles(const std::string& Folder, const std::string& Extension, std::vector<std::string>& List) {
  const std::string folder = IncludeTrailingPathDelimiter(Folder);
  WIN32_FIND_DATAA data{};
  HANDLE search = FindFirstFileA((folder + "*" + Extension).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    List.push_back(folder + data.cFileName);
  } while (FindNextFileA(search, &data));
  FindClose(search);
}

void TFormMain::SaveColumnLayout(const std::string& FileName) {
  // Whole or not at all: a new file renamed over the old one, through a link to the file
  // it names, so a crash or a full disk leaves the last layout.
  try {
    TStringStream stream;
    LIST_Main->Header()->SaveToStream(stream);
    setupfiles::WriteSetupFile(FileName, stream.DataString());
  } catch (...) {
    // A layout that cannot be written is only lost.
  }
}

void TFormMain::LoadColumnLayout(const std::string& FileName) {
  const char* instead = "the list's columns stay as they were";
  setupfiles::TSetupFileRead read = setupfiles::ReadSetupFile(FileName, setupfiles::kLayoutBytes, instead);
  if (!read.ok) {
    NoteKeptFile(read.Note);
    return;
  }
  try {
    TStringStream stream(std::move(read.Bytes));
    LIST_Main->Header()->LoadFromStream(stream);
  } catch (const EReadError&) {
    // Refused whole, nothing applied: the user's widths are in the copy, not lost.
    NoteKeptFile(setupfiles::SetDamagedAside(FileName, instead));
  } catch (...) {
  }
  MergeListColumns();
}

void TFormMain::MergeListColumns() {
  // A layout stored by another build holds the columns that build had: the columns it
  // lacks are added as they start (shown or not, at the end), those this build does not
  // know go, so that every index the list's callbacks use names its column.
  TGroveTreeColumns* columns = LIST_Main->Header()->Columns();
  while (columns->Count() > lcCount) columns->Delete(columns->Count() - 1);
  const int stored = columns->Count();
  for (int i = stored; i < lcCount; ++i) {
    TGroveTreeColumn* column = columns->AddColumn();
    column->SetWidth(kListColumns[i].Width);
    TGVColumnOptions options = column->Options();
    if (kListColumns[i].Shown) options.Include(coVisible);
    else options.Exclude(coVisible);
    column->SetOptions(options);
  }
  // The captions are this build's; a layout without columns takes the starting places.
  for (int i = 0; i < lcCount; ++i) {
    columns->GetColumn(i)->SetText(UTF8ToWide(kListColumns[i].Caption));
    if (stored == 0) columns->GetColumn(i)->SetPosition(static_cast<TColumnPosition>(kListColumns[i].Position));
  }
}

void TFormMain::SaveColumnMode() {
  std::string name = "My Column mode";
  if (!InputQuery("Input Column Mode Name", "Prompt", name)) return;
  if (!AudioFile) return;
  name = Trim(WideToUTF8(AudioFile->FileTools().MakeFileNameSafe(UTF8ToWide(name))));
  // A name with nothing left would save the hidden file ".hdr" and an item without caption.
  if (name.empty()) return;
  SaveColumnLayout(SetupFolder() + name + ".hdr");
  BuildMenus();
}

void TFormMain::BuildHeaderPopup() {
  TTbrRootItem* items = PM_GVHeaderPopup->Items();
  items->Clear();
  TGroveTreeColumns* columns = LIST_Main->Header()->Columns();
  // Column 0 is always shown; the menu holds columns 1 to 30.
  for (int i = 1; i < columns->Count() && i <= 30; ++i) {
    TGroveTreeColumn* column = columns->GetColumn(i);
    TTbrItem* item = AddItem(items, WideToUTF8(column->Text()), 0, column->Options().Contains(coVisible));
    item->SetTag(i);
    item->SetOnClick(Guarded([this](TObject* S) {
      const int index = static_cast<int>(static_cast<TTbrCustomItem*>(S)->Tag());
      TGroveTreeColumn* c = LIST_Main->Header()->Columns()->GetColumn(index);
      TGVColumnOptions options = c->Options();
      if (options.Contains(coVisible)) options.Exclude(coVisible);
      else options.Include(coVisible);
      c->SetOptions(options);
    }));
  }
}

void TFormMain::BuildToolbarsMenu() {
  TBS_Toolbars->Clear();
  auto addBar = [this](TControl* Bar) {
    TTbrItem* item = AddItem(TBS_Toolbars, Bar->Caption(), 0, Bar->Visible());
    item->SetOnClick(Guarded([this](TObject* S) {
      const std::string caption = static_cast<TTbrCustomItem*>(S)->Caption();
      for (int i = 0; i < ComponentCount(); ++i) {
        auto* window = dynamic_cast<TTbrCustomDockableWindow*>(Components(i));
        if (window && window->Caption() == caption) window->SetVisible(!window->Visible());
      }
    }));
  };
  // The bars in the order of the window's component table (the parts of the window make
  // theirs in another order), then any other listed bar in component order.
  std::vector<TTbrToolbar*> bars;
  for (TTbrToolbar* bar : {tbtPath, tbtViewType, tbtSQLFilter, tbt_editor, tbt_Types, TB_Tools, TTB_Playlist,
                           TTB_Player, TTB_PlayerWinamp})
    if (bar && bar->Tag() == 5) bars.push_back(bar);
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* bar = dynamic_cast<TTbrToolbar*>(Components(i));
        bar && bar->Tag() == 5 && std::find(bars.begin(), bars.end(), bar) == bars.end())
      bars.push_back(bar);
  for (TTbrToolbar* bar : bars) addBar(bar);
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* tool = dynamic_cast<TTbrToolWindow*>(Components(i)); tool && tool->Tag() == 5) addBar(tool);
  auto* viewer = new TTbrItem(nullptr);
  viewer->SetAction(actViewerShowHide);
  viewer->SetChecked(tbViewer->Visible());
  TBS_Toolbars->Add(viewer);
}

void TFormMain::ViewerShowHideExecute() {
  if (tbViewer->Visible()) {
    tbViewer->SetVisible(false);
    return;
  }
  Splitter_Tracklist_Viewer->SetVisible(false);
  tbViewer->SetVisible(true);
  Splitter_Tracklist_Viewer->SetVisible(true);
}
