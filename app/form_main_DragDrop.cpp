// Drops on the file list: rows of the list itself dropped beside a sibling reorder; audio
// files dropped on a row go to the advanced file wizard (100 ms later, outside the drop);
// one picture opens the advanced tag editor, one lyrics file or dropped text the lyrics
// viewer, whose OK writes the lyrics into the row's file. Rows dragged out of the list go
// as a file drop list and a shell item list; a move taken elsewhere removes the file rows.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "shared/MyNodeData.h"
#include "app/form_main.h"
#include "engine/QUMA.h"
#include "engine/QUMA_LYRICS.h"
#include "grove/GroveTrees.h"
#include "platform/core/GlobalMemory.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/ole/DragDrop.h"
#include "platform/ole/DropFiles.h"
#include "platform/ole/OleData.h"
#include "platform/rtl/SysUtils.h"
#include "shell/uoole.h"
#include "shell/uoutil.h"
#include "tags/Unicode.h"

namespace {

constexpr CLIPFORMAT kFileDrop = 15, kUnicodeText = 13, kText = 1;

// The bytes of one format of a data object; false when it does not offer them.
bool DroppedBlock(IDataObject* Data, CLIPFORMAT Format, std::string& Block) {
  FORMATETC format;
  format.cfFormat = Format;
  STGMEDIUM medium;
  if (!Data || Data->GetData(&format, &medium) != S_OK) return false;
  bool ok = false;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
    if (const void* p = GlobalLock(medium.hGlobal)) {
      Block.assign(static_cast<const char*>(p), GlobalSize(medium.hGlobal));
      GlobalUnlock(medium.hGlobal);
      ok = true;
    }
  }
  ReleaseStgMedium(&medium);
  return ok;
}

std::u16string LowerExtension(const std::u16string& Name) {
  const size_t dot = Name.rfind(u'.');
  const size_t slash = Name.find_last_of(u"/\\");
  if (dot == std::u16string::npos || (slash != std::u16string::npos && dot < slash)) return {};
  std::u16string ext = Name.substr(dot);
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return ext;
}

bool IsDroppedPicture(const std::u16string& Name) {
  const std::u16string ext = LowerExtension(Name);
  return ext == u".jpg" || ext == u".jpeg" || ext == u".png" || ext == u".bmp";
}

// The file list. A drag of its rows runs nothing but the start-drag event: the window's
// handler runs the drag loop itself, so that there is one loop, whose drop back on the
// list the window recognises.
class TFileListTree final : public TGroveStringTree {
public:
  using TGroveStringTree::TGroveStringTree;

protected:
  void DoDragging(POINT) override {
    using S = TGroveTreeState;
    if (IsEditing()) DoCancelEdit();
    // The press that would narrow the selection at its release is taken by the drag.
    DoStateChange({S::OLEDragging}, {S::ClearPending, S::OLEDragPending});
    auto done = core::OnScopeExit([this] { DoStateChange({}, {TGroveTreeState::OLEDragging}); });
    TDragObject* dragObject = nullptr;
    DoStartDrag(dragObject);
    delete dragObject;
    POINT cursor{};
    GetCursorPos(&cursor);
    if (HandleAllocated()) ::ScreenToClient(Handle(), &cursor);
    DoEndDrag(nullptr, cursor.x, cursor.y);
  }
};

}  // namespace

TGroveStringTree* TFormMain::NewFileList() { return new TFileListTree(this); }

void TFormMain::CreateDragDrop() {
  TimerDrag = new TTimer(this);
  TimerDrag->SetName("TimerDrag");
  TimerDrag->SetEnabled(false);
  TimerDrag->SetInterval(100);
  TimerDrag->SetOnTimer([this](TObject*) { TimerDragTimer(); });
  LIST_Main->OnDragOver = [](TBaseGroveTree*, TObject*, TShiftState, TDragState, POINT, TGVDropMode, DWORD&,
                             bool& Accept) { Accept = true; };
  LIST_Main->OnDragDrop = [this](TBaseGroveTree*, TObject* Source, IDataObject* Data, const TFormatArray& Formats,
                                 TShiftState, POINT, DWORD& Effect, TGVDropMode Mode) {
    Effect = DROPEFFECT_COPY;
    // The list's own drag, also when it came back through the desktop.
    if (!Source && UOTextSource1->Dragging()) Source = LIST_Main;
    LIST_MainDragDrop(Source, Data, Formats, Mode, LIST_Main->DropTargetNode());
  };
  UOTextSource1 = new uoole::TUOTextSource(this);
  UOTextSource1->SetName("UOTextSource1");
  UOTextSource1->SetDropEffects({uoole::deCopy, uoole::deMove, uoole::deLink, uoole::deScroll});
  UOTextSource1->SetMouseButton(mbLeft);
  LIST_Main->OnDragAllowed = [this](TBaseGroveTree*, PGroveNode, TColumnIndex, bool& Allowed) {
    OLEDragManager1SourceDragAllow(Allowed);
  };
  LIST_Main->OnStartDrag = [this](TObject*, TDragObject*&) { LIST_MainStartDrag(); };
}

void TFormMain::OLEDragManager1SourceDragAllow(bool& AllowDrag) { AllowDrag = true; }

void TFormMain::LIST_MainStartDrag() { StartDragOut(); }

void TFormMain::StartDragOut() {
  if (!AudioFile || UOTextSource1->Dragging()) return;
  using namespace uoole;
  UOTextSource1->SetDropEffects(AudioFile->SysTools().IsCtrlDown() ? TDropEffects{deNone, deCopy, deLink, deScroll}
                                                                   : TDropEffects{deNone, deMove, deLink, deScroll});
  UOTextSource1->SetText("");
  // The dragged paths: folder and file rows by their own path; group rows by their file
  // rows, which every selected group row adds to the engine's list (and selects).
  TStringList paths;
  if (LIST_Main->Focused()) {
    const std::vector<TGroveNode*> selected = LIST_Main->GetSelectionArray(false);
    if (selected.empty()) return;
    bool groups = false;
    AudioFile->Files.Clear();
    for (TGroveNode* n : selected) {
      const TMyNodeData& d = *NodeData(n);
      if (d.NodeKind == NODE_GROUP) {
        groups = true;
        AddFolderFiles(LIST_Main->GetFirstChild(n));
      } else {
        paths.Add(d.FullFileName);
      }
    }
    if (groups) {
      // A group inside another selected group adds its files once.
      paths.Clear();
      std::set<std::string> seen;
      for (int i = 0; i < AudioFile->Files.GetCount(); ++i)
        if (seen.insert(WideToUTF8(AudioFile->Files.Get(i))).second) paths.Add(WideToUTF8(AudioFile->Files.Get(i)));
      AudioFile->Files.Clear();
    }
  } else {
    if (!LIST_Main->GetFirstSelected() || edPath->Text().empty()) return;
    paths.Add(edPath->Text());
  }
  if (paths.Count() == 0) return;
  std::string files, items;
  uoutil::MakeDropFilesBlock("", paths, files);
  uoutil::MakeShellIDListBlock("", paths, items);
  TCustomFormatDataList* formats = UOTextSource1->CustomFormats();
  formats->Clear();
  formats->AddFormatData(std::to_string(kFileDrop), files);
  if (!items.empty()) formats->AddFormatData("Shell IDList Array", items);
  UOTextSource1->Execute();
  if (!UOTextSource1->LastDropEffect.Contains(deMove)) return;
  // The files went elsewhere: their rows leave the list.
  std::vector<TGroveNode*> moved;
  for (TGroveNode* n : LIST_Main->GetSelectionArray(false))
    if (NodeData(n)->NodeKind == NODE_FILE) moved.push_back(n);
  LIST_Main->BeginUpdate();
  for (TGroveNode* n : moved) LIST_Main->DeleteNode(n);
  LIST_Main->EndUpdate();
  // The status bar counts the rows that are left.
  UpdateStatusTotals();
}

void TFormMain::LIST_MainDragDrop(TObject* Source, IDataObject* Data, const TFormatArray& Formats, int Mode,
                                  TGroveNode* Target) {
  if (!Data || !AudioFile) return;
  // 1. Rows of the list itself beside a sibling: reordered, and nothing else happens.
  InternalMove = false;
  if (Source == LIST_Main && Target) {
    const std::vector<TGroveNode*> rows = LIST_Main->GetSelectionArray(true);
    bool siblings = !rows.empty();
    for (TGroveNode* n : rows)
      if (n->Parent != Target->Parent || n == Target) siblings = false;
    if (siblings) {
      InternalMove = true;
      if (ProgressPump) ProgressPump();
      else Application->ProcessMessages();
      for (TGroveNode* n : rows)
        LIST_Main->MoveNodeTo(n, Target, Mode == dmAbove ? amInsertBefore : amInsertAfter, false);
      LIST_Main->Invalidate();
      return;
    }
  }
  // 2. Files, when offered: other programs of the desktop send a file list with its text
  // beside it. Otherwise the first text format.
  for (WORD format : Formats)
    if (format == kFileDrop) {
      DropTarget = Target;
      DropFiles(Data);
      return;
    }
  for (WORD format : Formats) {
    if (format == kUnicodeText || format == kText) {
      if (!Target) return;
      AudioFile->FileName = UTF8ToWide(NodeData(Target)->FullFileName);
      AudioFile->LoadFile();
      TLyricsTools lyrics;
      EnsureEngineDialogs();
      lyrics.Dialogs = AudioFile->Dialogs;
      const std::u16string text = lyrics.EditLyricsText(GetDroppedText(Data));
      // The window may have been closed while the viewer was open: the engine is gone.
      if (AudioFile) SaveDroppedLyrics(lyrics.Changed, text);
      return;
    }
  }
}

std::u16string TFormMain::GetDroppedText(IDataObject* Data) {
  std::u16string text;
  std::string block;
  if (DroppedBlock(Data, kUnicodeText, block)) {
    text.resize(block.size() / 2);
    std::memcpy(text.data(), block.data(), text.size() * 2);
  } else if (DroppedBlock(Data, kText, block)) {
    // Only the UTF-8 text is offered: read that rather than open the viewer empty.
    text = UTF8ToWide(block.substr(0, block.find('\0')));
  }
  // Pieces between zeros and line ends, the empty ones dropped, joined by line breaks.
  std::u16string out, piece;
  auto flush = [&] {
    if (piece.empty()) return;
    if (!out.empty()) out += u"\r\n";
    out += piece;
    piece.clear();
  };
  for (char16_t c : text) {
    if (c == 0 || c == u'\r' || c == u'\n') flush();
    else piece += c;
  }
  flush();
  return out;
}

void TFormMain::SaveDroppedLyrics(bool Changed, const std::u16string& Text) {
  AudioFile->Tag.Lyrics = Text;
  if (!Changed) return;
  AudioFile->Fields.Clear();
  AudioFile->Fields[tfLyrics] = true;
  AudioFile->Failures.clear();
  if (!AudioFile->SaveFile()) AudioFile->Failures.push_back({AudioFile->FileName, AudioFile->SaveFailure()});
  actQuickRefresh->Execute();
  ReportFailures("Can not Save Tag to file: ");
}

void TFormMain::DropFiles(IDataObject* Data) {
  if (InternalMove) return;
  std::string block;
  std::vector<std::u16string> names;
  if (DroppedBlock(Data, kFileDrop, block)) {
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, block.size());
    if (void* p = GlobalLock(copy)) {
      std::memcpy(p, block.data(), block.size());
      GlobalUnlock(copy);
      names = ReadDropFiles(static_cast<HDROP>(copy));
    }
    GlobalFree(copy);
  }
  DropBusy = true;
  AudioFile->Files.Clear();
  for (const std::u16string& raw : names) {
    const std::u16string name = UTF8ToWide(Trim(WideToUTF8(raw)));
    const std::u16string ext = LowerExtension(name);
    if (!ext.empty() && AudioExtensionOf(WideToUTF8(ext))) {
      AudioFile->Files.Add(name);
      TimerDrag->SetEnabled(true);
    }
  }
  if (names.size() != 1) return;
  const std::u16string& one = names[0];
  if (IsDroppedPicture(one)) {
    // The picture goes to the selected files, as the editor shows them.
    AudioFile->DroppedImage = one;
    SelectChildFiles();
    AdvTagEditorExecute();
    if (AudioFile) AudioFile->DroppedImage.clear();
    DropBusy = false;
    return;
  }
  TLyricsTools lyrics;
  if (lyrics.IsLyricsFile(one) && DropTarget) {
    AudioFile->FileName = UTF8ToWide(NodeData(DropTarget)->FullFileName);
    AudioFile->LoadFile();
    EnsureEngineDialogs();
    lyrics.Dialogs = AudioFile->Dialogs;
    const std::u16string text = lyrics.EditLyricsFile(one);
    if (AudioFile) SaveDroppedLyrics(lyrics.Changed, text);
  }
  if (!TimerDrag->Enabled()) DropBusy = false;
}

void TFormMain::TimerDragTimer() {
  TimerDrag->SetEnabled(false);
  DropBusy = false;
  if (InternalMove || !DropTarget || !AudioFile) return;
  TGroveNode* target = DropTarget;
  const TMyNodeData& r = *NodeData(target);
  bool confirmed = false;
  {
    TBusyScope busy(*this, AudioFile->Files.GetCount());
    TMegaWizardInfo info;
    TMegaWizardLists masks;
    FillMegaWizardInfo(info, masks);
    info.MultiTag.Album = r.Album;
    info.MultiTag.Artist = r.Artist;
    info.MultiTag.Genre = r.Genre;
    info.MultiTag.Year = UTF8ToWide(r.Year);
    auto real = [](const std::string& Value) { return !IsEmptyOrToken(Value); };
    info.MultiTagFields[tfAlbum] = real(WideToUTF8(r.Album));
    info.MultiTagFields[tfArtist] = real(WideToUTF8(r.Artist));
    info.MultiTagFields[tfGenre] = real(r.Genre);
    info.MultiTagFields[tfYear] = real(r.Year);
    if (r.NodeKind == NODE_FOLDER) info.MoveFolder = UTF8ToWide(r.FullFileName);
    AudioFile->MegaWizard(info);
    confirmed = AudioFile->Confirmed;
  }
  // The destination: the row itself for a folder or group row, its parent for a file row.
  TGroveNode* destination = r.NodeKind == NODE_FILE ? target->Parent : target;
  if (destination == LIST_Main->RootNode()) destination = nullptr;
  if (confirmed && destination)
    for (TGroveNode* n : LIST_Main->GetSelectionArray(true))
      if (n != destination) LIST_Main->MoveNodeTo(n, destination, amAddChildLast, false);
  AudioFile->Files.Clear();
  LIST_Main->Invalidate();
  DropTarget = nullptr;
  actQuickRefresh->Execute();
}
