// The file list built from the track list: the filter bar and its statement, the query,
// and the rows hung under folder rows, under group rows of a structure mask, or on the
// top level.
#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "shared/MyNodeData.h"
#include "app/ListColumns.h"
#include "app/TrackListDb.h"
#include "app/form_main.h"
#include "engine/FormatKinds.h"
#include "engine/QUMA.h"
#include "platform/core/ScopeGuard.h"
#include "platform/rtl/DB.h"
#include "grove/GroveTrees.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "tags/QUMA_QL.h"
#include "tags/Unicode.h"
#include "toolbars/TbrItem.h"
#include "toolbars/TbrToolbar.h"

// The Track row compares the track number: the text column orders "10" before "3" and
// misses "05/12" for 5.
const TFilterField FILTER_FIELDS[12] = {{"0", '-', "No Filter", ""},
                                        {"1", 'S', "Artist", "aArtist"},
                                        {"2", 'S', "Album", "aAlbum"},
                                        {"3", 'S', "Title", "aTitle"},
                                        {"4", 'S', "Year", "aYear"},
                                        {"5", 'S', "Genre", "aGenre"},
                                        {"6", 'N', "Track", "aTrackNum"},
                                        {"7", 'N', "Bitrate", "aBitrate"},
                                        {"8", 'N', "Samplerate", "aSamplerate"},
                                        {"9", 'N', "File Size", "aFilesize"},
                                        {"10", 'B', "Art Exists", "aExistsArt"},
                                        {"11", 'B', "Lyrics Exists", "aExistsLyrics"}};

namespace {

// The statement of an empty list, set when a filter was refused so that nothing of it
// runs again.
constexpr const char* kNoRows = "Select * from qorTRACK where ID = 0";

const TFilterField* FieldOfCaption(const std::string& Caption) {
  for (const TFilterField& f : FILTER_FIELDS)
    if (Caption == f.Caption) return &f;
  return nullptr;
}

// A whole number: digits with an optional sign.
bool IsWholeNumber(const std::string& Text) {
  size_t i = (!Text.empty() && (Text[0] == '-' || Text[0] == '+')) ? 1 : 0;
  if (i >= Text.size()) return false;
  for (; i < Text.size(); ++i)
    if (Text[i] < '0' || Text[i] > '9') return false;
  return true;
}

std::vector<std::string> SplitAt(const std::string& Text, char Separator) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : Text) {
    if (c == Separator) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // A separator at the very end makes no empty last part.
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

std::u16string ReplaceNoCase(const std::u16string& Text, const std::u16string& Token, const std::u16string& By) {
  std::u16string lowerText = Text;
  for (char16_t& c : lowerText)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  std::u16string out;
  size_t from = 0;
  for (size_t at; (at = lowerText.find(Token, from)) != std::u16string::npos; from = at + Token.size())
    out += Text.substr(from, at - from) + By;
  return out + Text.substr(from);
}

void Pump(TFormMain& Form) {
  if (Form.ProgressPump) Form.ProgressPump();
  else Application->ProcessMessages();
}

void Warn(const std::string& Text) {
  MessageBoxA(Application->Handle(), Text.c_str(), Application->Title.c_str(), MB_OK | MB_ICONWARNING);
}

}  // namespace

std::string QuoteFilterValue(const std::string& Value) {
  std::string out;
  for (char c : Value) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out;
}

bool GetTagExists(std::uint8_t FormatKind, bool OwnTag, bool ID3v2, std::uint8_t TagMode) {
  return KindHasTag(FormatKind, OwnTag, ID3v2, TagMode);
}

std::uint8_t TokenKind(const std::string& Part) {
  const std::string p = LowerCase(Part);
  if (p == "<artist>") return 0;
  if (p == "<album>") return 1;
  if (p == "<year>") return 4;
  if (p == "<genre>") return 5;
  if (p == "<track>") return 3;
  if (p == "<bitrate>") return 7;
  if (p == "<samplerate>") return 8;
  return 0;
}

std::uint8_t TFormMain::GetIconIndex(std::uint8_t FormatKind, bool OwnTag, bool ID3v2) const {
  switch (FormatKind) {
    case fkMpegID3v1:
    case fkMpegID3v2:
    case fkAac:
      if (OwnTag && ID3v2) return 7;
      if (!OwnTag && !ID3v2) return 8;
      return OwnTag ? 9 : 10;
    case fkOggVorbis:
    case fkFlac: return OwnTag ? 11 : 12;
    case fkWma:
    case fkWmv:
    case fkAsf: return OwnTag ? 13 : 14;
    case fkMonkey:
    case fkMusepack: return OwnTag ? 17 : 18;
    default: return 19;
  }
}

void TFormMain::CreateFilterBar() {
  tbtSQLFilter = new TTbrToolbar(this);
  tbtSQLFilter->SetName("tbtSQLFilter");
  tbtSQLFilter->SetCaption("Filter");
  tbtSQLFilter->HideWhenInactive = false;
  tbtSQLFilter->SetDockRow(2);
  tbtSQLFilter->SetDockPos(1);
  tbtSQLFilter->SetTag(5);
  tbtSQLFilter->SetParent(TBDockUp);
  auto box = [this](const char* Name, int Width, TComboBoxStyle Style) {
    auto* b = new TComboBox(this);
    b->SetName(Name);
    b->SetBounds(0, 0, Width, 21);
    b->SetStyle(Style);
    b->SetParent(tbtSQLFilter);
    return b;
  };
  ef1 = box("ef1", 110, csDropDownList);
  ef2 = box("ef2", 70, csDropDownList);
  ef3 = box("ef3", 160, csDropDown);
  ef3->OnKeyDown = [this](TObject*, WORD& Key, TShiftState) {
    if (Key == VK_RETURN && !Busy()) BuildList();
  };
  tbtApplyFilter = new TTbrItem(nullptr);
  tbtApplyFilter->SetName("tbtApplyFilter");
  tbtApplyFilter->SetCaption("Apply");
  tbtApplyFilter->SetHint("Apply the filter");
  tbtApplyFilter->SetOnClick(Guarded([this](TObject*) { BuildList(); }));
  tbtSQLFilter->Items()->Add(tbtApplyFilter);

  tbt_Types = new TTbrToolbar(this);
  tbt_Types->SetName("tbt_Types");
  tbt_Types->SetCaption("Types (buttons)");
  tbt_Types->HideWhenInactive = false;
  tbt_Types->SetDockRow(4);
  tbt_Types->SetTag(5);
  // The type tabs show the same choice: at first only they are shown.
  tbt_Types->SetVisible(false);
  tbt_Types->SetParent(TBDockUp);
  Label_TypesInfo = new TLabel(this);
  Label_TypesInfo->SetName("Label_TypesInfo");
  Label_TypesInfo->SetCaption("");
  Label_TypesInfo->SetParent(tbt_Types);
}

void TFormMain::FillFilterFields() {
  TNotifyEvent handler = std::move(ef1->OnChange);
  ef1->OnChange = nullptr;
  ef1->Items()->Clear();
  for (const TFilterField& f : FILTER_FIELDS) ef1->Items()->Add(f.Caption);
  ef1->SetItemIndex(0);
  FilterFieldChanged();
  ef1->OnChange = handler ? handler : [this](TObject*) { FilterFieldChanged(); };
}

void TFormMain::FilterFieldChanged() {
  ef2->Items()->Clear();
  ef3->Items()->Clear();
  ef3->SetText("");
  const TFilterField* field = FieldOfCaption(ef1->Text());
  const char kind = field ? field->Kind : '-';
  if (kind == '-') {
    ef3->SetStyle(csDropDown);
    if (!FirstShow && tracklistdb::Connected(MainDB)) BuildList();
    return;
  }
  if (kind == 'S') {
    for (const char* op : {"=", "<>", "Include"}) ef2->Items()->Add(op);
    ef3->SetStyle(csDropDown);
    if (AudioFile) {
      const TQuickList& q = AudioFile->QuickList();
      const TWideStringList* list = nullptr;
      const std::string code = field->Code;
      if (code == "1") list = &q.Artists;
      else if (code == "2") list = &q.Albums;
      else if (code == "3") list = &q.Titles;
      else if (code == "4") list = &q.Years;
      if (list)
        for (int i = 0; i < list->GetCount(); ++i) ef3->Items()->Add(WideToUTF8(list->Get(i)));
    }
  } else if (kind == 'N') {
    for (const char* op : {"=", "<>", "<", ">", "<=", ">="}) ef2->Items()->Add(op);
    ef3->SetStyle(csDropDown);
    for (const char* v : {"112", "128", "160", "192", "1000", "2000", "3000", "4000", "5000", "6000"})
      ef3->Items()->Add(v);
  } else {
    for (const char* op : {"=", "<>"}) ef2->Items()->Add(op);
    ef3->SetStyle(csDropDownList);
    ef3->Items()->Add("True");
    ef3->Items()->Add("False");
    ef3->SetItemIndex(0);
  }
  ef2->SetItemIndex(0);
}

std::string TFormMain::BuildFilterSQL() {
  const TFilterField* field = FieldOfCaption(ef1->Text());
  const char kind = field ? field->Kind : '-';
  // The same lower-casing as the engine's LOWER, so that both agree in every script.
  const std::string value = Trim(AnsiLowerCase(QuoteFilterValue(ef3->Text())));
  const std::string op = ef2->Text();
  std::string sql;
  if (!ef1->Text().empty() && ef1->Text() != "No Filter" && field) {
    sql = "Select * from qorTRACK Where ";
    if (kind == 'B' || kind == 'N') sql += std::string(field->Column) + " " + op + " " + value;
    else if (op != "Include") sql += "LOWER(" + std::string(field->Column) + ") " + op + " '" + value + "'";
    else sql += "LOWER(" + std::string(field->Column) + ") LIKE '%" + value + "%'";
  }
  const int type = Options->DefaultFileType;
  const std::string comparison = type <= 0 ? ">" : "=";
  if (!sql.empty()) sql += " and (aFileType " + comparison + std::to_string(type) + ")";
  else if (type <= 0) sql = "Select * from qorTRACK Where  ID > 0";
  else sql = "Select * from qorTRACK Where aFileType" + comparison + std::to_string(type);
  return sql + " order by aTrackNum";
}

void TFormMain::BuildList() {
  Pump(*this);
  if (!TrackListConnected() || Trim(edPath->Text()).empty()) return;
  const std::string sql = BuildFilterSQL();
  // A number must be a whole number and a Boolean one of the pick list's values:
  // anything else would reach the engine as statement text, and the query runs scripts.
  // A filter that cannot run says which field and value, and leaves the list as it is.
  const TFilterField* field = FieldOfCaption(ef1->Text());
  if (field && (field->Kind == '-' || ef1->Text() == "No Filter")) field = nullptr;
  const std::string op = ef2->Text();
  const std::string value = Trim(AnsiLowerCase(ef3->Text()));
  std::string reason;
  if (field && ef2->Items()->IndexOf(op) < 0) reason = "choose a comparison for it.";
  else if (field && field->Kind == 'N' && !IsWholeNumber(value)) reason = "the value must be a whole number.";
  else if (field && field->Kind == 'B' && value != "true" && value != "false")
    reason = "the value must be True or False.";
  auto refuse = [&](const std::string& Why) {
    LastFilterStatement = sql;
    Warn("The filter " + std::string(field ? field->Caption : ef1->Text()) + " " + op + " \"" + Trim(ef3->Text()) +
         "\" cannot be applied: " + Why);
  };
  LastFilterStatement.clear();
  if (!reason.empty()) {
    refuse(reason);
    return;
  }
  TBusyScope busy(*this, 0);
  TableSet->SetFiltered(false);
  TableSet->Close();
  // The statement is one SELECT, so its open is its only run: an execution before the open
  // built the same sorted result a second time (a third of the list's time at 100,000 rows),
  // and what either refuses, the open refuses too.
  try {
    SQLSet->Close();
    tracklistdb::SetSQL(ETSQL, sql);
    SQLSet->Open();
  } catch (...) {
    refuse("the track list cannot answer it.");
    // The rows listed before stay, and the query that made them.
    SQLSet->Close();
    tracklistdb::SetSQL(ETSQL, ListStatement.empty() ? kNoRows : ListStatement);
    try {
      SQLSet->Open();
    } catch (...) {
      SQLSet->Close();
      tracklistdb::SetSQL(ETSQL, kNoRows);
    }
    return;
  }
  ListStatement = sql;
  Pump(*this);
  FillListFromQuery();
  SetPathRoad(ROAD_TREE);
}

namespace {
// The group path's tokens in the order they are replaced, with the column each stands for:
// 'e' a text that is "[empty]" when empty, 'n' a number, 'p' a text as it is.
struct TGroupToken {
  const char16_t* Token;
  const char* Column;
  char Kind;
};
constexpr TGroupToken kGroupTokens[] = {
    {u"<artist>", "aArtist", 'e'},   {u"<title>", "aTitle", 'e'},           {u"<album>", "aAlbum", 'e'},
    {u"<year>", "aYear", 'e'},       {u"<genre>", "aGenre", 'e'},           {u"<track>", "aTrack", 'e'},
    {u"<bitrate>", "aBitrate", 'n'}, {u"<samplerate>", "aSamplerate", 'n'}, {u"<version>", "aTagVersion", 'p'},
    {u"<channel>", "aChannel", 'p'}, {u"<encoder>", "aEncoder", 'p'}};
constexpr std::size_t kGroupTokenCount = std::size(kGroupTokens);

std::u16string LowerAscii(std::u16string Text) {
  for (char16_t& c : Text)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return Text;
}
}  // namespace

// The address box's text and the query's fields are the same for every row of a build:
// looked up by name at each row, they were a fifth of the list's own time.
struct TFormMain::TListFill {
  std::string Root;
  TField* GroupFields[kGroupTokenCount] = {};
};

TMyNodeData* TFormMain::NodeData(TGroveStringTree* Tree, TGroveNode* Node) {
  return Node ? static_cast<TMyNodeData*>(Tree->GetNodeData(Node)) : nullptr;
}

TMyNodeData* TFormMain::NodeData(TGroveNode* Node) const { return NodeData(LIST_Main, Node); }

TGroveNode* TFormMain::NewListNode(TGroveNode* Parent) {
  TGroveNode* node = LIST_Main->AddChild(Parent);
  new (LIST_Main->GetNodeData(node)) TMyNodeData();
  return node;
}

void TFormMain::FillListFromQuery() {
  if (!TrackListConnected() || !AudioFile) return;
  if (!SQLSet->Active()) SQLSet->Open();
  // The rows go: nothing may point at them.
  QuickEditorRow = nullptr;
  SetStatusText("Build Tree structure...");
  SQLSet->DisableControls();
  SQLSet->First();
  LIST_Main->BeginUpdate();
  LIST_Main->Clear();
  FGroupNodes.clear();
  {
    TBusyScope busy(*this, SQLSet->RecordCount());
    TField* fFull = SQLSet->FieldByName("aFullFileName");
    TField* fFileType = SQLSet->FieldByName("aFileType");
    TField* fLastWrite = SQLSet->FieldByName("aLastWrite");
    TField* fID = SQLSet->FieldByName("ID");
    const TTrackRowFields row(*SQLSet);
    TListFill fill;
    fill.Root = edPath->Text();
    for (std::size_t i = 0; i < kGroupTokenCount; ++i) fill.GroupFields[i] = SQLSet->FindField(kGroupTokens[i].Column);
    FListFill = &fill;
    const auto filled = core::OnScopeExit([&] { FListFill = nullptr; });
    for (; !SQLSet->Eof(); SQLSet->Next()) {
      const std::string full = fFull->AsString();
      TGroveNode* node = AddFileNode(full);
      TMyNodeData& d = *NodeData(node);
      AudioFile->FileName = UTF8ToWide(full);
      d.FormatKind = AudioFile->GetFormatKind();
      const bool v1 = row.ExistsV1->AsBoolean();
      const bool v2 = row.ExistsV2->AsBoolean();
      d.ValidMpeg = row.ValidMpeg->AsBoolean();
      d.TagExists = GetTagExists(d.FormatKind, v1, v2, AudioFile->TagMode);
      d.ExistsLyrics = row.ExistsLyrics->AsBoolean();
      d.ExistsArt = row.ExistsArt->AsBoolean();
      for (int c = 0; c < lcCount; ++c)
        if (row.Tag[c]) SetNodeTagText(d, kListColumns[c].Field, row.Tag[c]->AsString());
      d.TagVersion = row.TagVersion->AsString();
      d.Encoder = row.Encoder->AsString();
      d.Channel = row.Channel->AsString();
      d.Bitrate = row.Bitrate->AsInteger();
      d.SampleRate = row.SampleRate->AsInteger();
      d.FileSize = row.FileSize->AsInteger();
      d.Time = row.Time->AsInteger();
      d.TimeText = AudioFile->StrTools().SecondsToTime(d.Time, ":").substr(0, 10);
      d.FullFileName = full;
      d.FileName = ExtractFileName(full);
      d.NodeKind = NODE_FILE;
      d.FileType = fFileType->AsInteger();
      d.LastWrite = fLastWrite->AsDateTime();
      d.RecordID = fID->AsInteger();
      d.IconIndex = GetIconIndex(d.FormatKind, v1, v2);
      ProgressStep();
    }
    SQLSet->EnableControls();
    TGVHeader* header = LIST_Main->Header();
    if (header->SortColumn() >= 0) SortList(header->SortColumn(), header->SortDirection() == sdDescending);
    LIST_Main->EndUpdate();
  }
  FGroupNodes.clear();
  FillRememberedLists();
  FillQuickEditorLists();
  UpdateStatusTotals();
  // The rows they showed are gone (another folder, a new scan): the viewer and the quick
  // editor show what the new list has selected, which is nothing.
  if (tbViewer->Visible()) ShowViewer();
  if (LIST_Main->SelectedCount() == 0)
    for (TComboBox* box : mte_Box)
      if (box) box->SetText("");
  UpdateActions();
  SetStatusText("OK.");
}

TGroveNode* TFormMain::AddFileNode(const std::string& FullFileName) {
  const std::string& mask = Options->Mask_Structure;
  TGroveNode* parent = nullptr;
  if (mask == "<Folders>") parent = GroupByFolders(FullFileName, FListFill ? FListFill->Root : edPath->Text());
  else if (mask != "<Files>") parent = GroupByMask(FullFileName, BuildGroupPath(mask) + u"\\");
  return NewListNode(parent);
}

std::u16string TFormMain::BuildGroupPath(const std::string& Mask) {
  // Each token in turn, all its places at once and without regard to case; a value is read
  // only when its token is in the path (a value that holds a later token is replaced too).
  std::u16string path = UTF8ToWide(Mask);
  for (std::size_t i = 0; i < kGroupTokenCount; ++i) {
    const TGroupToken& token = kGroupTokens[i];
    if (LowerAscii(path).find(token.Token) == std::u16string::npos) continue;
    TField* field =
        FListFill && FListFill->GroupFields[i] ? FListFill->GroupFields[i] : SQLSet->FieldByName(token.Column);
    std::u16string value;
    if (token.Kind == 'n') {
      value = UTF8ToWide(std::to_string(field->AsInteger()));
    } else {
      const std::string text = field->AsString();
      value = UTF8ToWide(token.Kind == 'e' && text.empty() ? "[empty]" : text);
    }
    path = ReplaceNoCase(path, token.Token, value);
  }
  return path;
}

bool TFormMain::FindGroupNode(const std::string& Key, TGroveNode*& Node) {
  const auto found = FGroupNodes.find(Key);
  Node = found == FGroupNodes.end() ? nullptr : found->second;
  return Node != nullptr;
}

TGroveNode* TFormMain::GroupByMask(const std::string& FileName, const std::u16string& GroupPath) {
  (void)FileName;
  const std::string path = WideToUTF8(GroupPath);
  // Only separators and blanks: no level would have a name.
  if (Trim(path).empty() || path.find_first_not_of(" \\") == std::string::npos) {
    Warn("Bad Dir Name");
    return nullptr;
  }
  // At most eight described levels; further ones are literal levels.
  constexpr std::uint8_t kLiteral = 255;
  TMyMaskType levels[8];
  size_t described = 0;
  bool split = false;
  const std::vector<std::string> values = SplitAt(path, '\\');
  // The mask's levels matter only for a new group row: most rows find all theirs.
  auto splitMask = [&] {
    const std::vector<std::string> parts = SplitAt(Options->Mask_Structure, '\\');
    for (size_t i = 0; i < parts.size() && i < 8; ++i) {
      levels[i].Token = parts[i];
      levels[i].Value = i < values.size() ? UTF8ToWide(values[i]) : u"";
      levels[i].Kind = TokenKind(parts[i]);
    }
    described = std::min<size_t>(parts.size(), 8);
    split = true;
  };
  TGroveNode* parent = nullptr;
  std::string key;
  for (size_t i = 0; i < values.size(); ++i) {
    // The levels are joined by "\": "AB" + "C" and "A" + "BC" are two groups.
    key += (i ? "\\" : "") + values[i];
    TGroveNode* found = nullptr;
    if (FindGroupNode(key, found)) {
      parent = found;
      continue;
    }
    if (!split) splitMask();
    TGroveNode* node = NewListNode(parent);
    TMyNodeData& d = *NodeData(node);
    const std::uint8_t kind = i < described ? levels[i].Kind : kLiteral;
    const std::u16string value = UTF8ToWide(values[i]);
    d.Title = i < described ? UTF8ToWide(levels[i].Token) : u"";
    switch (kind) {
      case 0:
        d.Artist = value;
        d.IconIndex = 5;
        break;
      case 1:
        d.Album = value;
        d.IconIndex = 6;
        break;
      case 4:
        d.Year = values[i];
        d.IconIndex = 25;
        break;
      case 5:
        d.Genre = values[i];
        d.IconIndex = 23;
        break;
      case 7:
      case 8: d.IconIndex = 27; break;
      default: d.IconIndex = 4;
    }
    if (parent) {
      const TMyNodeData& up = *NodeData(parent);
      if (kind != 0) d.Artist = up.Artist;
      if (kind != 1) d.Album = up.Album;
      if (kind != 4) d.Year = up.Year;
      if (kind != 5) d.Genre = up.Genre;
    }
    d.FileName = values[i];
    d.FullFileName = key;
    d.NodeKind = NODE_GROUP;
    FGroupNodes[key] = node;
    parent = node;
  }
  return parent;
}

TGroveNode* TFormMain::GroupByFolders(const std::string& FileName, const std::string& Root) {
  if (Trim(FileName).empty() || Trim(Root).empty()) {
    Warn("Bad Directory Name");
    return nullptr;
  }
  const std::string folder = IncludeTrailingPathDelimiter(ExtractFilePath(FileName));
  const std::string root = IncludeTrailingPathDelimiter(Root);
  // A file outside the root (the address box edited after the scan) has no folder rows.
  if (folder.size() <= root.size() || folder.compare(0, root.size(), root) != 0) return nullptr;
  TGroveNode* parent = nullptr;
  std::string path = root;
  for (const std::string& part : SplitAt(folder.substr(root.size()), '/')) {
    path = IncludeTrailingPathDelimiter(path) + part;
    TGroveNode* found = nullptr;
    if (FindGroupNode(path, found)) {
      parent = found;
      continue;
    }
    TGroveNode* node = NewListNode(parent);
    TMyNodeData& d = *NodeData(node);
    d.FileName = part;
    d.FullFileName = path;
    d.NodeKind = NODE_FOLDER;
    FGroupNodes[path] = node;
    parent = node;
  }
  return parent;
}

void TFormMain::StoreStructureChoice() {
  for (TTbrCustomItem* item : StructureItems())
    if (item->Checked()) {
      Options->Mask_Structure = item->Caption();
      return;
    }
  for (TTbrCustomItem* item : StructureItems())
    if (item->Caption() == "<Folders>") item->SetChecked(true);
  Options->Mask_Structure = "<Folders>";
}

void TFormMain::StructureItemClick(TObject* Sender) {
  auto* item = static_cast<TTbrCustomItem*>(Sender);
  if (!item->Checked()) item->SetChecked(true);
  StoreStructureChoice();
  BuildList();
}
