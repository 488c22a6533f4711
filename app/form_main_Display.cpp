// The file list on screen: the columns' texts and images, the row colours, the column
// sort, the hints (a file's summary, its comment or lyrics, a folder's album report),
// the double click, the list commands and the quick refresh.
#include <cmath>
#include <string>
#include <vector>

#include "shared/MyNodeData.h"
#include "app/ListColumns.h"
#include "app/TrackListDb.h"
#include "app/form_main.h"
#include "app/res/AppImages.h"
#include "engine/QUMA.h"
#include "platform/rtl/DB.h"
#include "grove/GroveTrees.h"
#include "hue/controls/HueImgLst.h"
#include "platform/core/CodePages.h"
#include "platform/core/Files.h"
#include "platform/core/CompareKeys.h"
#include "platform/core/Locale.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Menus.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "settings/QorOptions.h"
#include "tags/TagFields.h"
#include "tags/Unicode.h"
#include "toolbars/TbrItem.h"

namespace {

// Red sits in the lowest byte and blue in the third, so Rgb(240, 221, 147) gives 0x93DDF0. Each
// part must lie in 0 to 255, or it spills into its neighbour.
constexpr TColor Rgb(int R, int G, int B) { return static_cast<TColor>(R | (G << 8) | (B << 16)); }

std::string Decimal(std::int64_t N) { return std::to_string(N); }

// The lower-cased extension with its dot; empty without one.
std::string ExtensionOf(const std::string& Name) { return LowerCase(ExtractFileExt(Name)); }

int Sign(int N) { return N < 0 ? -1 : N > 0 ? 1 : 0; }

// The file rows below a row, at any depth.
int FilesBelow(TGroveStringTree* Tree, TGroveNode* Node) {
  int n = 0;
  for (TGroveNode* c = Tree->GetFirstChild(Node); c; c = Tree->GetNextSibling(c)) {
    const auto* d = static_cast<TMyNodeData*>(Tree->GetNodeData(c));
    // A row that is not a file adds the files beneath it and not itself, so an empty folder adds
    // 0.
    n += d->NodeKind == NODE_FILE ? 1 : FilesBelow(Tree, c);
  }
  return n;
}

}  // namespace

void TFormMain::WireListEvents() {
  // Each node carries its TMyNodeData in a block of this size, which the handlers below reach
  // through the node. The size has to be set before rows are added.
  LIST_Main->SetNodeDataSize(static_cast<int>(sizeof(TMyNodeData)));
  LIST_Main->SetImages(IMG_TREE);
  LIST_Main->SetShowHint(true);
  LIST_Main->SetHintMode(hmHint);
  TCustomGroveTreeOptions* o = LIST_Main->TreeOptions();
  o->SetSelectionOptions(o->SelectionOptions() +
                         TGVSelectionOptions{toMultiSelect, toFullRowSelect, toRightClickSelect});
  // The Delete key deletes the selected files, through the command's own question.
  LIST_Main->OnKeyDown = [this](TObject*, WORD& Key, TShiftState Shift) {
    // Delete with a modifier is left alone, and so is a press while the window is busy or the
    // command is disabled.
    if (Key != VK_DELETE || !Shift.Empty() || Busy() || !act_DeleteFile->Enabled()) return;
    // Zero marks the key as handled, so it is not processed a second time after the command has
    // run.
    Key = 0;
    act_DeleteFile->Execute();
  };
  LIST_Main->OnFreeNode = [](TBaseGroveTree* Sender, PGroveNode Node) {
    // The row data holds strings, so its destructor is called in place when a node goes. The
    // memory of the node itself stays the tree's to release.
    static_cast<TMyNodeData*>(Sender->GetNodeData(Node))->~TMyNodeData();
  };
  LIST_Main->OnGetText = [this](TBaseGroveTree*, PGroveNode Node, TColumnIndex Column, TVSTTextType,
                                std::u16string& Text) { Text = ListText(Node, Column); };
  LIST_Main->OnGetImageIndex = [this](TBaseGroveTree*, PGroveNode Node, TGVImageKind, TColumnIndex Column, bool&,
                                      int& Index) { Index = ListImageIndex(Node, Column); };
  LIST_Main->OnBeforeItemErase = [this](TBaseGroveTree*, TCanvas*, PGroveNode Node, const RECT&, TColor& Color,
                                        int& Action) {
    Color = ListRowColor(Node);
    // Tells the tree to fill the row's background with the colour just set.
    Action = eaColor;
  };
  LIST_Main->OnCompareNodes = [this](TBaseGroveTree*, PGroveNode A, PGroveNode B, TColumnIndex Column, int& Result) {
    Result = CompareListNodes(A, B, Column);
  };
  LIST_Main->OnHeaderClick = [this](TGVHeader*, TColumnIndex Column, TMouseButton Button, TShiftState, int, int) {
    ListHeaderClick(Column, Button);
  };
  LIST_Main->OnGetHint = [this](TBaseGroveTree*, PGroveNode Node, TColumnIndex Column, TVSTTextType,
                                std::u16string& Text) { Text = ListHint(Node, Column); };
  LIST_Main->OnDblClick = [this](TObject*) { ListDblClick(); };
}

void TFormMain::CreateListCommands() {
  struct {
    // A reference to the form's own field, so that storing the new action through the table at the
    // end of the loop sets that field.
    TAction*& Action;
    const char* Name;
    const char* Caption;
    TShortCut Key;
  } commands[6] = {
      {tracklist_ExpandAll, "tracklist_ExpandAll", "Expand All", ShortCut(VK_RIGHT, TShiftState{ssCtrl, ssShift})},
      {tracklist_CollapseAll, "tracklist_CollapseAll", "Collapse All", ShortCut(VK_LEFT, TShiftState{ssCtrl, ssShift})},
      {tracklist_SelectAll, "tracklist_SelectAll", "Select All", 0},
      {tracklist_UnselectAll, "tracklist_UnselectAll", "Unselect All", 0},
      {tracklist_Inver, "tracklist_Inver", "Invert Selection", 0},
      {tracklist_SelectFolder, "tracklist_SelectFolder", "Select Folder", ShortCut(VK_INSERT, TShiftState{ssShift})}};
  for (int i = 0; i < 6; ++i) {
    auto* a = new TAction(this);
    a->SetName(commands[i].Name);
    a->SetCaption(commands[i].Caption);
    a->SetHint(commands[i].Caption);
    a->SetShortCut(commands[i].Key);
    // The place in the table is the command's number: entry 0 gets tag 1 and reaches case 1 of
    // ListCommand. Reordering the table means renumbering the cases there as well.
    a->SetTag(i + 1);
    a->SetCategory("Tracklist");
    a->OnExecute = [this](TObject* Sender) { ListCommand(static_cast<int>(static_cast<TAction*>(Sender)->Tag())); };
    a->SetActionList(ActionList1);
    commands[i].Action = a;
  }
  actQuickRefresh = new TAction(this);
  actQuickRefresh->SetName("actQuickRefresh");
  actQuickRefresh->SetCaption("Quick Refresh");
  actQuickRefresh->SetHint("Quick Refresh Track list");
  actQuickRefresh->SetImageIndex(app::IMG_REFRESH);
  actQuickRefresh->OnExecute = [this](TObject*) {
    // The rows are refreshed first; the remembered lists, the quick editor's lists and the totals
    // are brought up to date after that.
    QuickRefresh();
    FillRememberedLists();
    FillQuickEditorLists();
    UpdateStatusTotals();
    if (LIST_Main->CanFocus()) LIST_Main->SetFocus();
  };
  actQuickRefresh->SetActionList(ActionList1);
  tbiQuickRefresh->SetAction(actQuickRefresh);
  // The command is reached from the list and the batch commands; the Address bar keeps
  // only its slot.
  tbiQuickRefresh->SetVisible(false);
}

std::u16string TFormMain::ListText(TGroveNode* Node, int Column) {
  const TMyNodeData* d = NodeData(Node);
  if (!d || Column < 0 || Column >= lcCount) return u"";
  // Folder and group rows leave most tag and stream columns to the files: they show text just
  // where ShownOnEveryRow allows the column.
  if (d->NodeKind != NODE_FILE && !ShownOnEveryRow(Column)) return u"";
  const TListColumnDefault& c = kListColumns[Column];
  // The first source the column's table entry names wins: a tag field, then a text member, then a
  // number. The file type has its own case because its text comes from the format table.
  if (c.Field != kNoTagField) return NodeTagTextW(*d, c.Field);
  if (c.Text) return UTF8ToWide(d->*c.Text);
  if (c.Number) return UTF8ToWide(Decimal(d->*c.Number));
  if (Column == lcFileType)
    return d->FormatKind < QUMA_FORMAT_KINDS ? UTF8ToWide(QUMA_FORMATS[d->FormatKind].Description) : u"";
  return u"";
}

int TFormMain::ListImageIndex(TGroveNode* Node, int Column) {
  const TMyNodeData* d = NodeData(Node);
  if (!d) return -1;
  // A request without a column is answered like the file name column. A folder takes image 0,
  // other rows the icon stored in their data.
  if (Column == lcFileName || Column == ColumnNone) return d->NodeKind == NODE_FOLDER ? 0 : d->IconIndex;
  if (d->NodeKind != NODE_FILE) return -1;
  if (Column == lcLyrics && d->ExistsLyrics) return 21;
  if (Column == lcImage && d->ExistsArt) return 20;
  // -1 means no image, as for a file without lyrics in the lyrics column.
  return -1;
}

TColor TFormMain::ListRowColor(TGroveNode* Node) {
  const TMyNodeData* d = NodeData(Node);
  // The parity of the node's index picks one of two shades, which gives the list its stripes.
  const bool odd = Node && (Node->Index % 2) == 1;
  if (!d) return clWhite;
  // Folder and group colours are decided before the stream and tag flags are looked at, so a
  // folder without a tag is not painted as a faulty file.
  if (d->NodeKind == NODE_FOLDER) return odd ? Rgb(248, 239, 205) : Rgb(240, 221, 147);
  if (d->NodeKind == NODE_GROUP) return odd ? Rgb(218, 242, 252) : Rgb(198, 235, 251);
  // The last matching line wins: an invalid stream over a missing tag.
  if (!d->ValidMpeg) return odd ? Rgb(255, 221, 255) : Rgb(255, 232, 255);
  if (!d->TagExists) return odd ? Rgb(255, 213, 213) : Rgb(255, 225, 225);
  return odd ? Rgb(248, 248, 248) : clWhite;
}

namespace {

// The text a text column sorts by (UTF-8, compared by AnsiCompareStr); false for the
// columns that sort by numbers or flags.
bool SortText(const TMyNodeData& D, int Column, std::string& Text) {
  // Whether a column sorts by text depends on the column table and not on the row. SortList relies
  // on this when it asks with a blank row.
  if (Column < 0 || Column >= lcCount || kListColumns[Column].Sort != TColumnSort::Text) return false;
  const TListColumnDefault& c = kListColumns[Column];
  // The sources are tried in the same order as in ListText, but the file type sorts by its
  // lower-cased extension and not by the description shown: Song.MP3 sorts as .mp3.
  if (c.Field != kNoTagField) Text = NodeTagText(D, c.Field);
  else if (c.Text) Text = D.*c.Text;
  else if (Column == lcFileType) Text = ExtensionOf(D.FileName);
  else return false;
  return true;
}

}  // namespace

namespace {

// The column's own order of two rows; 0 when they tie.
int CompareColumn(const TMyNodeData* a, const TMyNodeData* b, int Column, bool Keyed) {
  if (Column == lcFileName) {
    const bool fa = a->NodeKind == NODE_FILE;
    const bool fb = b->NodeKind == NODE_FILE;
    // In the file name column folders and groups come before files when ascending, whatever their
    // names. This must precede the key comparison, which knows nothing of the row kind.
    if (fa != fb) return fa ? 1 : -1;
  }
  // A key is never empty: a row without one (added during the sort) is compared by its text.
  if (Keyed && !a->SortKey.empty() && !b->SortKey.empty()) return Sign(a->SortKey.compare(b->SortKey));
  if (std::string ta, tb; SortText(*a, Column, ta) && SortText(*b, Column, tb)) return AnsiCompareStr(ta, tb);
  if (Column < 0 || Column >= lcCount) return 0;
  if (Column == lcTrack) {
    // The stored numbers count when both rows have one; if either is 0, both rows are compared by
    // the leading number of their track text.
    if (a->TrackNum != 0 && b->TrackNum != 0) return Sign(a->TrackNum - b->TrackNum);
    return Sign(LeadingNumber(a->Track) - LeadingNumber(b->Track));
  }
  const TListColumnDefault& c = kListColumns[Column];
  if (c.Sort == TColumnSort::Number && c.Number) return Sign(a->*c.Number - b->*c.Number);
  // False sorts before true: a row without the flag against one with it gives 0 - 1 = -1.
  if (c.Sort == TColumnSort::Flag && c.Flag) return int(a->*c.Flag) - int(b->*c.Flag);
  return 0;
}

}  // namespace

int TFormMain::CompareListNodes(TGroveNode* Node1, TGroveNode* Node2, int Column) {
  const TMyNodeData* a = NodeData(Node1);
  const TMyNodeData* b = NodeData(Node2);
  if (!a || !b) return 0;
  if (const int r = CompareColumn(a, b, Column, FListKeyed)) return r;
  // Ties go by the file name, then the path: the tree's sort keeps no order of equal rows,
  // so rows of one title would come back in another order after every list build.
  if (Column != lcFileName)
    if (const int r = AnsiCompareStr(a->FileName, b->FileName)) return r;
  // The last tie-break is a plain byte comparison of the full paths. Two files named 01.mp3 in
  // different folders still get a fixed order; 0 is left for rows with the same path.
  return Sign(a->FullFileName.compare(b->FullFileName));
}

void TFormMain::SortList(int Column, bool Descending) {
  // One key per row instead of a collation at every comparison: the keys compare as
  // AnsiCompareStr compares the texts, so the sort takes the same steps to the same order.
  std::string text;
  // A blank row is enough to learn whether the column sorts by text. For a number or flag column
  // the loop below is not entered and no keys are made.
  bool keyed = SortText(TMyNodeData{}, Column, text);
  std::vector<TMyNodeData*> rows;
  for (PGroveNode node = LIST_Main->GetFirst(); keyed && node; node = LIST_Main->GetNext(node)) {
    TMyNodeData* d = NodeData(node);
    if (!d) continue;
    rows.push_back(d);
    SortText(*d, Column, text);
    d->SortKey.clear();
    // One failed key ends the loop and leaves keyed false, so the whole sort falls back to
    // comparing texts and does not mix two methods.
    keyed = AppendCompareKeyW(LOCALE_USER_DEFAULT, 0, AnsiToWide(text), d->SortKey);
  }
  const auto forget = core::OnScopeExit([&] {
    FListKeyed = false;
    // Swapping with an empty string gives the key's memory back, where clear() could keep it. The
    // guard runs on an exception too, so stale keys cannot reach a later sort. The pointers in
    // rows must stay valid until then.
    for (TMyNodeData* d : rows) std::string().swap(d->SortKey);
  });
  // Set after the keys are complete: CompareListNodes reads this flag during SortTree to decide
  // whether it may use them.
  FListKeyed = keyed;
  LIST_Main->SortTree(Column, Descending ? sdDescending : sdAscending);
}

void TFormMain::ListHeaderClick(int Column, TMouseButton Button) {
  if (Button != mbLeft || Column < 0) return;
  TGVHeader* header = LIST_Main->Header();
  // A new column starts ascending and a repeated click turns the direction round: clicks on
  // columns 3, 3 and 5 sort 3 ascending, 3 descending, then 5 ascending, if 3 was not the sort
  // column before.
  if (header->SortColumn() == ColumnNone || header->SortColumn() != Column) {
    header->SetSortColumn(Column);
    header->SetSortDirection(sdAscending);
  } else {
    header->SetSortDirection(header->SortDirection() == sdAscending ? sdDescending : sdAscending);
  }
  // Sorting goes through SortList and not straight to the tree, so that the keys are prepared
  // first.
  SortList(header->SortColumn(), header->SortDirection() == sdDescending);
}

std::u16string TFormMain::LyricsOf(const std::string& FileName) {
  // An engine of the hint's own: a batch that pumps between loading a file and writing it
  // must find the program-wide engine still on its file.
  TAudioFile engine;
  // The tag mode follows the program-wide engine, so the hint reads tags the same way as the list;
  // 2 is used when there is no such engine.
  engine.SetTagMode(AudioFile ? AudioFile->TagMode : 2);
  engine.FileName = UTF8ToWide(FileName);
  // A load that throws is not reported, since this serves a hint: the text is then whatever lyrics
  // the engine holds, or "No Lyrics." when it holds none.
  try {
    engine.LoadFile();
  } catch (...) {
  }
  return engine.Tag.Lyrics.empty() ? u"No Lyrics." : engine.Tag.Lyrics;
}

std::u16string TFormMain::ListHint(TGroveNode* Node, int Column) {
  const TMyNodeData* d = NodeData(Node);
  if (!d || !Options->Tracklist_ShowHint || Column == lcFileName) return u"";
  // Outside the file name column a folder or group row shows its album report, built afresh at
  // each request.
  if (d->NodeKind != NODE_FILE) {
    TAlbumReport report;
    BuildAlbumReport(Node, report);
    return report.Text;
  }
  if (Column == lcComment) return d->Comment;
  // The file is opened only when the row says it has lyrics, so resting on other rows costs no
  // disk access.
  if (Column == lcLyrics) return d->ExistsLyrics ? LyricsOf(d->FullFileName) : u"No Lyrics.";
  const std::string kb = AudioFile ? AudioFile->StrTools().FormatThousands(d->FileSize, ".") : Decimal(d->FileSize);
  // With a track number the title reads "3 - Intro", without one just "Intro".
  std::u16string title = d->Track.empty() ? d->Title : UTF8ToWide(d->Track) + u" - " + d->Title;
  return UTF8ToWide(d->FileName) + u"\rArtist: " + d->Artist + u"\rAlbum: " + d->Album + u"\rTitle: " + title +
      UTF8ToWide("\rTime/Size: " + d->TimeText + " sec / " + kb + " Kb\rBitrate/Hz: " + Decimal(d->Bitrate) + " / " +
                 Decimal(d->SampleRate));
}

void TFormMain::BuildAlbumReport(TGroveNode* Node, TAlbumReport& Report) {
  const TMyNodeData* d = NodeData(Node);
  Report = TAlbumReport{};
  if (!d) return;
  std::u16string lines;
  // The sums are 64-bit so that adding many rows does not overflow on the way.
  std::int64_t size = 0, time = 0, bitrate = 0, rate = 0;
  int count = 0;
  // Only direct children are visited, and each adds the values stored in its own row.
  for (TGroveNode* c = LIST_Main->GetFirstChild(Node); c; c = LIST_Main->GetNextSibling(c)) {
    const TMyNodeData* k = NodeData(c);
    std::u16string line;
    if (k->NodeKind != NODE_FILE)
      // A sub-folder's line counts the file rows below it at any depth.
      line = UTF8ToWide("[" + k->FileName + "] - Folder. Files: " + Decimal(FilesBelow(LIST_Main, c)));
    else if (k->TagExists) line = (k->Track.empty() ? u"" : UTF8ToWide(k->Track) + u" - ") + k->Title;
    else line = UTF8ToWide(k->FileName);
    // Each line brings its own leading break. As the heading ends with a break too, a blank line
    // separates it from the list.
    lines += u"\r\n" + line;
    size += k->FileSize;
    time += k->Time;
    bitrate += k->Bitrate;
    rate += k->SampleRate;
    ++count;
  }
  TStrTools tools;
  Report.Text = UTF8ToWide("[" + d->FileName + "] - Folder. " + "Total files: " + Decimal(count) + "\r\n" +
                           "Total time: " + tools.SecondsToTime(time, ":") + " min:sec" + "\r\n" +
                           "Total size: " + tools.FormatThousands(size, ".") + " Kb" + "\r\n") +
      lines;
  Report.Count = count;
  Report.Size = static_cast<std::int32_t>(size);
  Report.Time = static_cast<std::int32_t>(time);
  // An empty folder skips the division and keeps the averages of a fresh report. Otherwise they
  // are rounded to the nearest: 128, 192 and 192 sum to 512, and 512 / 3 gives 171.
  if (count > 0) {
    Report.AvgBitrate = static_cast<std::int32_t>(std::lround(double(bitrate) / count));
    Report.AvgSampleRate = static_cast<std::int32_t>(std::lround(double(rate) / count));
  }
}

void TFormMain::OpenDefaultEditor() {
  // By the option: 0 the tag editor, 1 the advanced one, 2 the ID3v1 and ID3v2 one.
  TAction* const editors[3] = {actShowTagEditor, actAdvTagEditor, actTagEditor_V1V2};
  // A mode above 2 opens no editor, and the check keeps the index inside the array of three.
  if (Options->DoubleClickMode > 2) return;
  if (TAction* editor = editors[Options->DoubleClickMode]) editor->Execute();
}

void TFormMain::ListDblClick() {
  TGroveNode* node = LIST_Main->FocusedNode();
  if (!node) return;
  const TMyNodeData* d = NodeData(node);
  if (MainDB && d) {
    // With a database in use, a lost connection stops the double click here, before an editor
    // could open without its record being located.
    if (!TrackListConnected()) return;
    LocateTrackRow(d->RecordID);
  }
  // A folder or group row has its record located as well, but opens no editor.
  if (d && d->NodeKind == NODE_FILE) OpenDefaultEditor();
}

void TFormMain::ListCommand(int Command) {
  switch (Command) {
    case 1: LIST_Main->FullExpand(); break;
    case 2: LIST_Main->FullCollapse(); break;
    case 3: LIST_Main->SelectAll(false); break;
    case 4: LIST_Main->ClearSelection(); break;
    case 5: LIST_Main->InvertSelection(false); break;
    case 6: {
      // The starting row is the focused one, else the first selected, else the first in the list;
      // an empty list has none and selects nothing.
      TGroveNode* row = LIST_Main->FocusedNode();
      if (!row) row = LIST_Main->GetFirstSelected();
      if (!row) row = LIST_Main->GetFirst();
      if (!row) break;
      TGroveNode* focused = LIST_Main->FocusedNode();
      if (NodeData(row)->NodeKind != NODE_FILE) {
        if (!focused) break;
        for (TGroveNode* c = LIST_Main->GetFirstChild(focused); c; c = LIST_Main->GetNextSibling(c))
          LIST_Main->SetSelected(c, true);
      } else {
        if (focused) LIST_Main->SetSelected(focused, true);
        // For a file row the command selects everything directly under the same parent,
        // sub-folders included. Rows already selected elsewhere stay selected.
        for (TGroveNode* c = LIST_Main->GetFirstChild(row->Parent); c; c = LIST_Main->GetNextSibling(c))
          LIST_Main->SetSelected(c, true);
      }
      break;
    }
    // An unknown number returns at once, without moving the focus to the list as the known
    // commands do.
    default: return;
  }
  if (LIST_Main->CanFocus()) LIST_Main->SetFocus();
}

// Copies the engine's current file into the row. The engine must exist and have loaded that file,
// and Data.FormatKind must be set beforehand, because the tag test and the icon depend on it.
void TFormMain::FillNodeFromEngine(TMyNodeData& Data) {
  const TTagFull& tag = AudioFile->Tag;
  const TMpegTotal& stream = AudioFile->Stream;
  Data.TagExists = GetTagExists(Data.FormatKind, tag.ExistsV1, tag.ExistsV2, AudioFile->TagMode);
  Data.ValidMpeg = stream.ValidMpeg;
  Data.ExistsLyrics = tag.ExistsLyrics;
  Data.ExistsArt = tag.ExistsArt;
  // The tag texts follow the column table, so a column added there with a tag field is filled here
  // without further change.
  for (const TListColumnDefault& c : kListColumns)
    if (c.Field != kNoTagField) SetNodeTagText(Data, c.Field, FieldTextUTF8(tag, TagFieldInfo(c.Field)));
  Data.TagVersion = tag.TagVersion;
  Data.Encoder = stream.Encoder;
  Data.Channel = stream.Channel;
  Data.Bitrate = stream.Bitrate;
  Data.SampleRate = stream.SampleRate;
  Data.FileSize = stream.FileSize;
  Data.Time = stream.Time;
  Data.TimeText = AudioFile->StrTools().SecondsToTime(stream.Time, ":").substr(0, 10);
  Data.IconIndex = GetIconIndex(Data.FormatKind, tag.ExistsV1, tag.ExistsV2);
}

void TFormMain::ReadRowAgain(TMyNodeData& Data, TDateTime Date) {
  // LoadFile reads the file named here, so the name has to be set first.
  AudioFile->FileName = UTF8ToWide(Data.FullFileName);
  // A failed read does not stop the refresh: the row is then filled from the state the engine is
  // left in.
  try {
    if (OnLoadFile) OnLoadFile(Data.FullFileName);
    AudioFile->LoadFile();
  } catch (...) {
  }
  FillNodeFromEngine(Data);
  Data.LastWrite = Date;
  // The table is closed before its name and filter change, then opened on the one record whose ID
  // matches the row. It is left open and filtered, which RefreshRow undoes.
  TableSet->Close();
  tracklistdb::SetTableName(ETTABLE, "qorTRACK");
  TableSet->SetFilterText("ID = " + std::to_string(Data.RecordID));
  TableSet->SetFiltered(true);
  TableSet->Open();
  // The record is written only when exactly one matches; a missing row is not added here.
  if (TableSet->RecordCount() == 1) {
    TableSet->Edit();
    WriteTrackRow();
    // Set after WriteTrackRow and before Post, so the date passed in is the one stored.
    TableSet->FieldByName("aLastWrite")->SetAsDateTime(Date);
    TableSet->Post();
  }
}

void TFormMain::RefreshRow(TMyNodeData& Data, TDateTime Date) {
  // Without a connection nothing is read, so the row on screen and its record stay in step.
  if (!TrackListConnected()) return;
  SQLSet->Close();
  ReadRowAgain(Data, Date);
  // Closed, the table hands the row to the file.
  TableSet->Close();
  // The filter still names this one ID; left on, it would hide the other records from the table's
  // next use.
  TableSet->SetFiltered(false);
}

// Handles First and the siblings after it, going down into folders. With OldPath C:\Old and
// NewPath C:\New, C:\Old\a.mp3 becomes C:\New\a.mp3. Only the paths held in the rows change, not
// the files or the database.
void TFormMain::ReplacePathPrefix(TGroveNode* First, const std::string& OldPath, const std::string& NewPath) {
  for (TGroveNode* node = First; node; node = LIST_Main->GetNextSibling(node)) {
    TMyNodeData& d = *NodeData(node);
    if (d.NodeKind == NODE_GROUP) continue;
    const size_t at = d.FullFileName.find(OldPath);
    if (at != std::string::npos) d.FullFileName.replace(at, OldPath.size(), NewPath);
    // A folder is entered even if its own path did not change. An empty one passes null, which
    // ends the inner loop at once.
    if (d.NodeKind == NODE_FOLDER) ReplacePathPrefix(LIST_Main->GetFirstChild(node), OldPath, NewPath);
  }
}
