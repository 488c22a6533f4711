// The viewer panel's row description, the quick editor with its field selection, the
// status bar's totals and the list's focus and selection events that drive them.
//
// The quick editor edits the one selected file row, or, with several rows or one row with
// children selected, the chosen fields of all files below them. Its boxes show the
// selected row, never the focused one alone, and a row whose file changed after it was
// listed (or whose texts may have been cut by the track list) is read again first, so that
// a save never writes old or cut values back.
#include <algorithm>
#include <cstdint>
#include <string>

#include "shared/MyNodeData.h"
#include "app/ListColumns.h"
#include "app/QuickBoxes.h"
#include "app/TrackListDb.h"
#include "app/form_main.h"
#include "engine/QUMA.h"
#include "fx/FxGrad.h"
#include "grove/GroveTrees.h"
#include "hue/controls/HueImgLst.h"
#include "hue/controls/HuePgCtl.h"
#include "hue/controls/HueStatBar.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "tags/TagFields.h"
#include "tags/Unicode.h"

namespace {

// The quick editor's rows: ceil(n / 2), the left column filled first.
constexpr int kQuickRows = (kQuickBoxCount + 1) / 2;

// A control tag of a quick editor box or check box: the box's index, or -1 for a control
// that is none of them.
int QuickBoxIndex(int Tag) {
  return Tag >= kQuickTagFirst && Tag < kQuickTagFirst + kQuickBoxCount ? Tag - kQuickTagFirst : -1;
}

std::string Picture(int N) { return "<img src=\"" + std::to_string(N) + "\">"; }

// The quick editor's measures: a row's pitch at most, the box's room before it (check box
// and caption), the boxes' narrowest and widest, the "Control" group's width.
constexpr int kQuickRowPitch = 24;
constexpr int kQuickCaptionWidth = 64;
constexpr int kQuickBoxMin = 60, kQuickBoxMax = 178;
constexpr int kQuickGroupWidth = 110;

}  // namespace

void TFormMain::LayoutQuickEditor() {
  // Two columns of boxes and the group beside them; the boxes give up width and the rows
  // come closer, so that the group and its buttons stay whole in a small page.
  const int width = TAB_Editor->ClientWidth(), height = TAB_Editor->ClientHeight();
  if (width <= 0 || height <= 0) return;
  const int boxWidth =
      std::clamp((width - kQuickGroupWidth - 12) / 2 - kQuickCaptionWidth - 8, kQuickBoxMin, kQuickBoxMax);
  const int column = kQuickCaptionWidth + boxWidth + 8;
  const int pitch = std::clamp((height - 4) / kQuickRows, 21, kQuickRowPitch);
  for (int i = 0; i < kQuickBoxCount; ++i) {
    const int x = 6 + (i < kQuickRows ? 0 : column), y = 2 + (i % kQuickRows) * pitch;
    cbmte_Box[i]->SetBounds(x, y + 2, kQuickCaptionWidth - 2, 17);
    lbmte_Box[i]->SetBounds(x + 18, y + 3, kQuickCaptionWidth - 20, 16);
    mte_Box[i]->SetBounds(x + kQuickCaptionWidth, y, boxWidth, 21);
  }
  const int groupHeight = std::min(96, height - 2);
  gbControl->SetBounds(6 + 2 * column, 0, kQuickGroupWidth, groupHeight);
  // The two buttons share the group's height below its caption.
  const int gap = std::max(2, (groupHeight - 18 - 2 * 25) / 2);
  bt_mte_Save->SetBounds(8, 16, 94, 25);
  bt_mte_Delete->SetBounds(8, 16 + 25 + gap, 94, 25);
}

void TFormMain::CreateQuickEditor() {
  for (int i = 0; i < kQuickBoxCount; ++i) {
    const TQuickBox& q = kQuickBoxes[i];
    const int x = 6 + (i / kQuickRows) * 250, y = 4 + (i % kQuickRows) * 24;
    auto* check = new TCheckBox(this);
    check->SetName(q.CheckName);
    check->SetCaption(q.Caption);
    check->SetTag(kQuickTagFirst + i);
    check->SetBounds(x, y + 2, 62, 17);
    check->SetVisible(false);
    check->OnClick = [this, check](TObject*) {
      EnableQuickEditorField(static_cast<int>(check->Tag()), check->Checked());
    };
    check->SetParent(TAB_Editor);
    cbmte_Box[i] = check;
    auto* label = new TLabel(this);
    label->SetCaption(q.Caption);
    label->SetBounds(x + 18, y + 3, 44, 16);
    label->SetParent(TAB_Editor);
    lbmte_Box[i] = label;
    auto* box = new TComboBox(this);
    box->SetName(q.Name);
    box->SetTag(kQuickTagFirst + i);
    box->SetBounds(x + 64, y, 178, 21);
    box->SetParent(TAB_Editor);
    mte_Box[i] = box;
  }
  mte_Track = QuickBox(tfTrack);
  mte_Title = QuickBox(tfTitle);
  mte_Year = QuickBox(tfYear);
  mte_Genre = QuickBox(tfGenre);
  mte_Artist = QuickBox(tfArtist);
  mte_Album = QuickBox(tfAlbum);
  mte_Comment = QuickBox(tfComment);
  for (int n = 1; n <= 30; ++n) mte_Track->Items()->Add(std::to_string(n));

  gbControl = new TGroupBox(this);
  gbControl->SetName("gbControl");
  gbControl->SetCaption("Control");
  gbControl->SetBounds(506, 2, 110, 96);
  gbControl->SetParent(TAB_Editor);
  bt_mte_Save = new TButton(this);
  bt_mte_Save->SetName("bt_mte_Save");
  bt_mte_Save->SetCaption("Save Tag(s)");
  bt_mte_Save->SetBounds(8, 20, 94, 25);
  bt_mte_Save->OnClick = [this](TObject*) {
    if (!Busy()) QuickSaveClick();
  };
  bt_mte_Save->SetParent(gbControl);
  bt_mte_Delete = new TButton(this);
  bt_mte_Delete->SetName("bt_mte_Delete");
  bt_mte_Delete->SetAction(act_DeleteTag);
  bt_mte_Delete->SetBounds(8, 56, 94, 25);
  bt_mte_Delete->SetParent(gbControl);
  TAB_Editor->OnResize = [this](TObject*) { LayoutQuickEditor(); };

  ImgViewerIco = new TImage(this);
  ImgViewerIco->SetName("ImgViewerIco");
  ImgViewerIco->SetBounds(108, 8, 72, 72);
  ImgViewerIco->SetParent(Panel_V_Grad);
  for (int i = 0; i < 5; ++i) {
    lbv_Tag[i] = new TLabel(this);
    lbv_Tag[i]->SetName("lbv_Tag_0" + std::to_string(i + 1));
    lbv_Tag[i]->SetTransparent(true);
    lbv_Tag[i]->SetAutoSize(false);
    lbv_Tag[i]->SetBounds(188, 6 + i * 18, 400, 16);
    lbv_Tag[i]->SetParent(Panel_V_Grad);
  }

  LIST_Main->OnFocusChanged = [this](TBaseGroveTree*, PGroveNode Node, TColumnIndex) { ListFocusChanged(Node); };
  LIST_Main->OnChange = [this](TBaseGroveTree*, PGroveNode) { ListSelectionChanged(); };
  LIST_Main->OnClick = [this](TObject*) { UpdateActions(); };
  LIST_Main->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { UpdateActions(); };
  LIST_Main->OnMouseDown = LIST_Main->OnMouseUp;
  StatusBar->OnHTMLImageNeeded = [this](TObject*, const std::u16string& Src, TBitmap*& Image) {
    StatusBarHTMLImageNeeded(Src, Image);
  };
}

bool TFormMain::QuickEditorInUse() {
  const std::uint32_t count = LIST_Main->SelectedCount();
  if (count > 1) return true;
  if (count != 1) return false;
  TGroveNode* row = LIST_Main->GetFirstSelected();
  return row && LIST_Main->ChildCount(row) > 0;
}

void TFormMain::GetQuickEditorFieldMask(TTagFieldMask& Mask) {
  const bool inUse = QuickEditorInUse();
  for (int i = 0; i < kQuickBoxCount; ++i) Mask[kQuickBoxes[i].Field] = inUse ? cbmte_Box[i]->Checked() : true;
}

void TFormMain::SetQuickEditorFieldMask(const TTagFieldMask& Mask) {
  if (!QuickEditorInUse()) return;
  for (int i = 0; i < kQuickBoxCount; ++i) cbmte_Box[i]->SetChecked(Mask[kQuickBoxes[i].Field]);
}

TComboBox* TFormMain::QuickBox(TTagField Field) const {
  for (int i = 0; i < kQuickBoxCount; ++i)
    if (kQuickBoxes[i].Field == Field) return mte_Box[i];
  return nullptr;
}

void TFormMain::GetQuickEditorTag(TTagFull& Tag) {
  for (int i = 0; i < kQuickBoxCount; ++i) SetFieldText(Tag, TagFieldInfo(kQuickBoxes[i].Field), mte_Box[i]->Text());
  // The track number goes with the track text: the number before its "/".
  Tag.TrackNum = LeadingNumber(mte_Track->Text());
}

bool TFormMain::IsQuickEditorFieldChecked(int Tag) {
  for (TCheckBox* c : cbmte_Box)
    if (c && c->Tag() == Tag) return c->Checked();
  return false;
}

void TFormMain::EnableQuickEditorField(int Tag, bool Enabled) {
  if (QuickBoxIndex(Tag) < 0) return;
  for (TComboBox* b : mte_Box)
    if (b && b->Tag() == Tag) {
      b->SetEnabled(Enabled);
      b->SetColor(AudioFile ? AudioFile->SysTools().EditColor(Enabled) : clWindow);
    }
}

void TFormMain::UpdateQuickEditor() {
  const bool inUse = QuickEditorInUse();
  for (TCheckBox* c : cbmte_Box) c->SetVisible(inUse);
  for (TLabel* l : lbmte_Box) l->SetVisible(!inUse);
  for (int i = 0; i < kQuickBoxCount; ++i)
    EnableQuickEditorField(kQuickTagFirst + i, inUse ? IsQuickEditorFieldChecked(kQuickTagFirst + i) : true);
}

void TFormMain::SetQuickEditorFromRow(const TMyNodeData& Data) {
  for (int i = 0; i < kQuickBoxCount; ++i) mte_Box[i]->SetText(NodeTagText(Data, kQuickBoxes[i].Field));
}

bool TFormMain::RefreshStaleRow(TMyNodeData& Data) {
  if (!AudioFile || Data.NodeKind != NODE_FILE || !FileExists(Data.FullFileName)) return false;
  const TDateTime date = AudioFile->FileTools().GetFileDate(Data.FullFileName);
  bool cut = false;
  // Byte lengths: never shorter than the column's count, whichever unit it counts in.
  for (const TQuickBox& q : kQuickBoxes)
    if (q.ColumnWidth > 0 && NodeTagText(Data, q.Field).size() >= q.ColumnWidth) cut = true;
  if (date == Data.LastWrite && !cut) return false;
  RefreshRow(Data, date);
  return true;
}

void TFormMain::QuickSaveClick() {
  if (!AudioFile) return;
  TTagFieldMask mask;
  GetQuickEditorFieldMask(mask);
  AudioFile->Fields = mask;
  TTagFull tag;
  GetQuickEditorTag(tag);
  AudioFile->Tag = tag;
  SaveTagExecute();
}

void TFormMain::FillQuickEditorLists() {
  if (!AudioFile || !mte_Album) return;
  TQuickList& lists = AudioFile->QuickList();
  auto fill = [](TComboBox* Box, const TWideStringList& List) {
    const std::string text = Box->Text();
    Box->Items()->Clear();
    for (int i = 0; i < List.Count(); ++i) Box->Items()->Add(WideToUTF8(List.Get(i)));
    Box->SetText(text);
  };
  for (int i = 0; i < kQuickBoxCount; ++i)
    if (kQuickBoxes[i].Remembered) fill(mte_Box[i], lists.*kQuickBoxes[i].Remembered);
  // The genre box offers the genre list (standard and own genres), not the listed values.
  const std::string genre = mte_Genre->Text();
  mte_Genre->Items()->Clear();
  for (int i = 0; i < lists.Genres.Count(); ++i) mte_Genre->Items()->Add(lists.Genres.Strings(i));
  mte_Genre->SetText(genre);
}

void TFormMain::ClearViewer() {
  edvIMG->Picture()->SetGraphic(nullptr);
  edvLyrics->Clear();
  for (TLabel* l : lbv_Tag) l->SetCaption("");
}

void TFormMain::ShowViewer() {
  ClearViewer();
  TGroveNode* node = LIST_Main->FocusedNode();
  if (!node || !AudioFile) return;
  TMyNodeData& d = *NodeData(node);
  static constexpr std::uint32_t kEnd[3] = {0x0028D5FF, 0x00FB966A, 0x00FDEFE1};
  static constexpr int kIcon[3] = {0, 2, 1};
  const int kind = d.NodeKind <= NODE_FILE ? d.NodeKind : NODE_FILE;
  TBitmap* icon = ImgViewerIco->Picture()->Bitmap();
  icon->SetSize(72, 72);
  icon->Canvas()->Brush()->SetColor(clWhite);
  icon->Canvas()->FillRect(RECT{0, 0, 72, 72});
  IMG_72x72->Draw(icon->Canvas(), 0, 0, kIcon[kind]);
  ImgViewerIco->Invalidate();
  Viewer_Gradient->SetEndColor(static_cast<TColor>(kEnd[kind]));
  TStrTools& str = AudioFile->StrTools();
  const size_t slash = d.FullFileName.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : d.FullFileName.substr(0, slash + 1);
  if (kind == NODE_FILE) {
    AudioFile->FileName = UTF8ToWide(d.FullFileName);
    bool loaded = false;
    if (d.ExistsArt) {
      loaded = AudioFile->LoadFile();
      try {
        const std::string image = AudioFile->GetImageFile();
        if (!image.empty()) edvIMG->Picture()->LoadFromFile(image);
      } catch (...) {
      }
    }
    if (d.ExistsLyrics) {
      if (!loaded) AudioFile->LoadFile();
      // Tags keep lyrics with bare line feeds as often as with CR LF: one line each.
      std::string lyrics = WideToUTF8(AudioFile->Tag.Lyrics);
      std::string lines;
      for (size_t i = 0; i < lyrics.size(); ++i) {
        if (lyrics[i] == '\r') continue;
        if (lyrics[i] == '\n') lines += '\r';
        lines += lyrics[i];
      }
      edvLyrics->SetText(lines);
    }
    lbv_Tag[0]->SetCaption(WideToUTF8(d.Artist) + " - " + WideToUTF8(d.Title));
    lbv_Tag[1]->SetCaption(WideToUTF8(d.Album) + ", Track: " + d.Track + "   [Time: " + d.TimeText + "]");
    lbv_Tag[2]->SetCaption(d.Year + "  " + d.Genre + " (" + std::to_string(d.Bitrate) + " kb/s,  " +
                           str.FormatThousands(d.FileSize, ".") + " Kb)");
    // Values shown from another tag than the mode's own say which tag they came from.
    const bool borrowed = d.TagVersion.rfind("ID3v1", 0) == 0 || d.TagVersion.rfind("APEv2", 0) == 0;
    lbv_Tag[3]->SetCaption(borrowed ? d.FileName + "  [" + d.TagVersion + "]" : d.FileName);
    lbv_Tag[4]->SetCaption(folder);
    return;
  }
  AudioFile->FileName.clear();
  TAlbumReport report;
  BuildAlbumReport(node, report);
  edvLyrics->SetText(WideToUTF8(report.Text));
  // The labels count the tracks themselves, at any depth: an artist row's children are
  // often album rows, which have no size of their own.
  std::int64_t count = 0, size = 0, time = 0, bitrate = 0, rate = 0;
  for (TGroveNode* n = LIST_Main->GetFirstChild(node); n && LIST_Main->HasAsParent(n, node);
       n = LIST_Main->GetNext(n)) {
    const TMyNodeData& k = *NodeData(n);
    if (k.NodeKind != NODE_FILE) continue;
    ++count;
    size += k.FileSize;
    time += k.Time;
    bitrate += k.Bitrate;
    rate += k.SampleRate;
  }
  report.Count = static_cast<std::int32_t>(count);
  report.Size = static_cast<std::int32_t>(size);
  report.Time = static_cast<std::int32_t>(time);
  report.AvgBitrate = count ? static_cast<std::int32_t>((bitrate + count / 2) / count) : 0;
  report.AvgSampleRate = count ? static_cast<std::int32_t>((rate + count / 2) / count) : 0;
  lbv_Tag[0]->SetCaption(std::to_string(report.Count) + " Track(s), Size: " + str.FormatThousands(report.Size, ".") +
                         " Kb");
  lbv_Tag[1]->SetCaption("Total Time: " + str.SecondsToTime(report.Time, ":"));
  lbv_Tag[2]->SetCaption("Bitrate: " + std::to_string(report.AvgBitrate) +
                         " Samplerate: " + std::to_string(report.AvgSampleRate));
  lbv_Tag[3]->SetCaption("Folder: [" + d.FileName + "]");
  lbv_Tag[4]->SetCaption(folder);
}

void TFormMain::ListFocusChanged(TGroveNode* Node) {
  if (Node && AudioFile) AudioFile->FileName = UTF8ToWide(NodeData(Node)->FullFileName);
  if (tbViewer->Visible()) ShowViewer();
  // The boxes follow the focus only where it edits the same files: several rows.
  if (Node && QuickEditorInUse() && NodeData(Node)->NodeKind == NODE_FILE) SetQuickEditorFromRow(*NodeData(Node));
  UpdateActions();
}

void TFormMain::ListSelectionChanged() {
  // One selected file row: the boxes show it, read again when the row may be old or cut.
  TGroveNode* single = LIST_Main->SelectedCount() == 1 ? LIST_Main->GetFirstSelected() : nullptr;
  if (single && NodeData(single)->NodeKind == NODE_FILE) {
    if (single != QuickEditorRow) {
      RefreshStaleRow(*NodeData(single));
      SetQuickEditorFromRow(*NodeData(single));
      LIST_Main->InvalidateNode(single);
    }
    QuickEditorRow = single;
  } else {
    QuickEditorRow = nullptr;
  }
  UpdateStatusTotals();
}

void TFormMain::UpdateStatusTotals() {
  // Always recomputed: the same count may be another row, or another list after a build.
  std::int64_t count = 0, time = 0, size = 0, selCount = 0, selTime = 0, selSize = 0;
  // A plain read walk: an update bracket would end in a change notification, which
  // lands here again.
  // A selected folder or group row stands for every file row below it, as the commands
  // take it: Ctrl+A on folder rows selects 20,000 files, not none.
  TGroveNode* root = LIST_Main->RootNode();
  auto covered = [&](TGroveNode* Node) {
    for (; Node && Node != root; Node = Node->Parent)
      if (LIST_Main->Selected(Node)) return true;
    return false;
  };
  for (TGroveNode* node = LIST_Main->GetFirst(); node; node = LIST_Main->GetNext(node)) {
    const TMyNodeData& d = *NodeData(node);
    if (d.NodeKind != NODE_FILE) continue;
    ++count;
    time += d.Time;
    size += d.FileSize;
    if (covered(node)) {
      ++selCount;
      selTime += d.Time;
      selSize += d.FileSize;
    }
  }
  if (AudioFile) {
    TStrTools& str = AudioFile->StrTools();
    StatusBar->Panels()->BeginUpdate();
    StatusBar->Panels()->Items(2)->SetText(UTF8ToWide("Total: " + Picture(37) + " " + str.SecondsToTime(time, ":") +
                                                      "  " + Picture(52) + " " + str.FormatThousands(size, ".") +
                                                      " Kb"));
    StatusBar->Panels()->Items(1)->SetText(UTF8ToWide("Selected: " + Picture(37) + " " +
                                                      str.SecondsToTime(selTime, ":") + "  " + Picture(52) + " " +
                                                      str.FormatThousands(selSize, ".") + " Kb"));
    StatusBar->Panels()->Items(0)->SetText(
        UTF8ToWide("Selected: <b>" + std::to_string(selCount) + "</b> / <b>" + std::to_string(count) + "</b>"));
    StatusBar->Panels()->EndUpdate();
  }
  LastSelectedCount = static_cast<int>(LIST_Main->SelectedCount());
  UpdateQuickEditor();
}

void TFormMain::StatusBarHTMLImageNeeded(const std::u16string& Src, TBitmap*& Image) {
  const int n = StrToIntDef(WideToUTF8(Src), -1);
  if (!StatusImage) StatusImage = std::make_unique<TBitmap>();
  StatusImage->SetSize(0, 0);
  Image = StatusImage.get();
  if (n >= 0) Img_16x16->GetBitmap(n, StatusImage.get());
}

void TFormMain::UpdateActions() {
  TForm::UpdateActions();
  // By name: the commands that other parts of the window make follow the same table.
  auto set = [this](const char* Name, bool Enabled) {
    if (auto* a = dynamic_cast<TAction*>(FindComponent(Name))) a->SetEnabled(Enabled);
  };
  const std::uint32_t s = LIST_Main->SelectedCount();
  // The commands that act on the selection follow the selection, whatever row has the
  // focus: a folder row focused among hundreds of selected files is no reason to grey them.
  for (const char* name :
       {"actSaveTag", "act_DeleteTag", "actFormatTrackNumbers", "actID3Synchronization", "actMegaWizard",
        "actReplaceWizard", "actFileNameToTag", "actRenameFiles", "actAdvTagEditor", "actShowTagEditor",
        "actTagEditor_V1V2", "acweb_GetAlbum", "acdb_GetAlbum", "acdb_SaveAlbum"})
    set(name, s > 0);
  bt_mte_Save->SetEnabled(s > 0);
  set("actCopyTag", s == 1);
  set("actPasteTag", s == 1);
  UpdatePlayerActions();
  TGroveNode* focused = LIST_Main->FocusedNode();
  // With nothing selected the search for a selected row would walk every row, at every
  // activation of the window.
  TGroveNode* r = focused ? focused : s > 0 ? LIST_Main->GetFirstSelected() : nullptr;
  if (!r) {
    set("acweb_GetLyrics", false);
    return;
  }
  const bool file = NodeData(r)->NodeKind == NODE_FILE;
  const bool folder = NodeData(r)->NodeKind == NODE_FOLDER;
  set("actCopyTag", file && s == 1 && !TextBoxFocused());
  set("actPasteTag", file && s == 1 && !TextBoxFocused());
  if (file) set("acweb_GetAlbum", focused != nullptr);
  set("acweb_GetLyrics", file && focused != nullptr);
  if (!file) set("acdb_GetTrack", false);
  set("act_play_file", file);
  set("act_play_selected", true);
  set("act_DeleteFile", file);
  set("act_DeleteFolder", folder);
  set("act_FileProperties", file);
}
