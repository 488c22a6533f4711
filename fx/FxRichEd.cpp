// TFxCustomRichEdit: window parameters, creation and destruction with the saved
// content, plain/rich switching, properties, notifications, URL clicks and printing.
#include "fx/FxRichEd.h"

#include <algorithm>

#include "platform/core/ClipboardFormats.h"
#include "platform/core/CodePages.h"
#include "platform/core/ScopeGuard.h"

namespace {

// Wraps the system's rich edit window as a memo control. Settings are kept in fields, so they can
// be changed without a window, and CreateWnd sends them to each new one. DestroyWnd streams the
// content out and the next CreateWnd reads it back, which is what lets a style change recreate the
// window without losing text. The events enabled by this mask come back through WndProc to Notify,
// which turns them into handler calls and hands the handlers' answers back to the window.
constexpr DWORD kEventMask = ENM_CHANGE | ENM_SELCHANGE | ENM_PROTECTED | ENM_REQUESTRESIZE | ENM_LINK;

struct ModuleState {
  UINT formats[4];
  ModuleState() {
    // Loading the library is registering its classes.
    LoadRichEditLibrary(u"RICHED20.DLL");
    const char16_t* names[4] = {u"Embedded Object", u"Link Source", u"Rich Text Format",
                                u"Rich Text Format Without Objects"};
    for (int i = 0; i < 4; ++i) formats[i] = RegisterClipboardFormatW(names[i]);
  }
};

// Built on the first call and kept for the rest of the process, so the library is loaded and the
// formats are registered just once.
ModuleState& Module() {
  static ModuleState m;
  return m;
}

DWORD LangBits(TRichLangOptions o) {
  DWORD b = 0;
  if (o.Contains(rlAutoKeyboard)) b |= IMF_AUTOKEYBOARD;
  if (o.Contains(rlAutoFont)) b |= IMF_AUTOFONT;
  if (o.Contains(rlImeCancelComplete)) b |= IMF_IMECANCELCOMPLETE;
  if (o.Contains(rlImeAlwaysSendNotify)) b |= IMF_IMEALWAYSSENDNOTIFY;
  return b;
}

// The reverse of LangBits for a value read from the window; bits other than these four are
// dropped.
TRichLangOptions LangSet(DWORD b) {
  TRichLangOptions o;
  if (b & IMF_AUTOKEYBOARD) o.Include(rlAutoKeyboard);
  if (b & IMF_AUTOFONT) o.Include(rlAutoFont);
  if (b & IMF_IMECANCELCOMPLETE) o.Include(rlImeCancelComplete);
  if (b & IMF_IMEALWAYSSENDNOTIFY) o.Include(rlImeAlwaysSendNotify);
  return o;
}

}  // namespace

int RichEditVersion() {
  Module();
  return 3;
}

// An index outside 0 to 3 gives 0, without loading the library.
UINT RichEditClipboardFormat(int Index) { return Index >= 0 && Index < 4 ? Module().formats[Index] : 0; }

TFxCustomRichEdit::TFxCustomRichEdit(TComponent* AOwner)
    : TCustomMemo(AOwner), FSelAttributes(std::make_unique<TFxTextAttributes>(this, 1)),
      FDefAttributes(std::make_unique<TFxTextAttributes>(this, 0)),
      FWordAttributes(std::make_unique<TFxTextAttributes>(this, 2)),
      FParagraph(std::make_unique<TFxParaAttributes>(this)),
      FRichLines(std::make_unique<FxRichEd::TRichEditStrings>(this)) {
  // The window class named in CreateParams exists only once the library is loaded, so this has to
  // come before the first window.
  Module();
  FWidth = 185;
  FHeight = 89;
  SetScrollBars(ssBoth);
}

TFxCustomRichEdit::~TFxCustomRichEdit() = default;

void TFxCustomRichEdit::CreateParams(TCreateParams& Params) {
  TCustomMemo::CreateParams(Params);
  // The framework sends wide messages, so the wide class is the one that fits.
  CreateSubClass(Params, "RichEdit20W");
  // Both bars are cleared first, because the base class may have set them, and then derived again.
  // Wrapped lines need no horizontal bar, so ssBoth with word wrap gives WS_VSCROLL alone.
  Params.Style &= ~static_cast<DWORD>(WS_HSCROLL | WS_VSCROLL);
  if (ScrollBars() == ssVertical || ScrollBars() == ssBoth) Params.Style |= WS_VSCROLL;
  if ((ScrollBars() == ssHorizontal || ScrollBars() == ssBoth) && !WordWrap()) Params.Style |= WS_HSCROLL;
  if (!FHideScrollBars) Params.Style |= ES_DISABLENOSCROLL;
  if (!FHideSelection) Params.Style |= ES_NOHIDESEL;
  if (FSelectionBar) Params.Style |= ES_SELECTIONBAR;
  // Without these class styles a change of size does not force the whole window to be repainted.
  Params.WindowClass.style &= ~static_cast<UINT>(CS_HREDRAW | CS_VREDRAW);
}

void TFxCustomRichEdit::CreateWnd() {
  TCustomMemo::CreateWnd();
  HWND h = FHandle;
  SendMessageW(h, EM_SETEVENTMASK, 0, kEventMask);
  SendMessageW(h, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
  // A maximum of 0 stands for no limit of the caller's own and is sent as 0xFFFFFF, or 16,777,215
  // characters.
  SendMessageW(h, EM_EXLIMITTEXT, 0, FMaxLength == 0 ? 0xFFFFFF : FMaxLength);
  SetWordSelection(FWordSelection);
  SendMessageW(h, EM_AUTOURLDETECT, FAutoURLDetect, 0);
  // The window answers with the limit it really took, and that figure picks the undo mode in the
  // next message.
  FUndoLimit = static_cast<int>(SendMessageW(h, EM_SETUNDOLIMIT, static_cast<WPARAM>(FUndoLimit), 0));
  // The text mode can be changed only while the control holds no text, so this comes before the
  // saved content is loaded.
  SendMessageW(h, EM_SETTEXTMODE,
               (FPlainText ? TM_PLAINTEXT : TM_RICHTEXT) | (FUndoLimit < 2 ? TM_SINGLELEVELUNDO : TM_MULTILEVELUNDO),
               0);
  SendMessageW(h, EM_SETLANGOPTIONS, 0, static_cast<LPARAM>(LangBits(FLangOptions)));
  DefAttributes()->Assign(Font());
  if (FSavedContent) {
    FSavedContent->SetPosition(0);
    TRichStreamFormat format = FRichLines->StreamFormat;
    TRichStreamModes modes = FRichLines->StreamMode;
    // Puts the caller's stream settings back even if loading throws.
    auto restore = core::OnScopeExit([&] {
      FRichLines->StreamFormat = format;
      FRichLines->StreamMode = modes;
    });
    FRichLines->StreamFormat = sfDefault;
    FRichLines->StreamMode = TRichStreamModes();
    auto mask = SendMessageW(h, EM_GETEVENTMASK, 0, 0);
    // Reading the old content back is no edit by the user, so change notifications are off during
    // the load.
    SendMessageW(h, EM_SETEVENTMASK, 0, mask & ~ENM_CHANGE);
    FRichLines->LoadFromStream(*FSavedContent);
    SendMessageW(h, EM_SETEVENTMASK, 0, mask);
    FSavedContent.reset();
  }
  // Comes last, since loading the content can itself change the modified flag.
  SendMessageW(h, EM_SETMODIFY, FSavedModified, 0);
}

// Both the flag and the content have to be read before the base class destroys the window. The
// stream is written with the default format and no modes, whatever the line list is set to,
// because CreateWnd reads it back with the same settings.
void TFxCustomRichEdit::DestroyWnd() {
  FSavedModified = SendMessageW(FHandle, EM_GETMODIFY, 0, 0) != 0;
  FSavedContent = std::make_unique<TMemoryStream>();
  TRichStreamFormat format = FRichLines->StreamFormat;
  TRichStreamModes modes = FRichLines->StreamMode;
  FRichLines->StreamFormat = sfDefault;
  FRichLines->StreamMode = TRichStreamModes();
  FRichLines->SaveToStream(*FSavedContent);
  FRichLines->StreamFormat = format;
  FRichLines->StreamMode = modes;
  TCustomMemo::DestroyWnd();
}

bool TFxCustomRichEdit::AutoURLDetect() const {
  if (HandleAllocated()) return SendMessageW(FHandle, EM_GETAUTOURLDETECT, 0, 0) != 0;
  return FAutoURLDetect;
}

void TFxCustomRichEdit::SetAutoURLDetect(bool Value) {
  // The field is kept up to date even when a window exists, because a recreated window takes its
  // setting from there.
  FAutoURLDetect = Value;
  if (HandleAllocated()) SendMessageW(FHandle, EM_AUTOURLDETECT, Value, 0);
}

bool TFxCustomRichEdit::WordSelection() const {
  if (HandleAllocated()) return (SendMessageW(FHandle, EM_GETOPTIONS, 0, 0) & ECO_AUTOWORDSELECTION) != 0;
  return FWordSelection;
}

void TFxCustomRichEdit::SetWordSelection(bool Value) {
  FWordSelection = Value;
  if (!HandleAllocated()) return;
  // ECOOP_SET replaces the whole option word, so the current options are read first and only the
  // one bit is changed.
  const auto options = static_cast<DWORD>(SendMessageW(FHandle, EM_GETOPTIONS, 0, 0));
  SendMessageW(FHandle, EM_SETOPTIONS, ECOOP_SET,
               static_cast<LPARAM>(Value ? options | ECO_AUTOWORDSELECTION : options & ~ECO_AUTOWORDSELECTION));
}

TRichLangOptions TFxCustomRichEdit::LangOptions() const {
  if (HandleAllocated()) return LangSet(static_cast<DWORD>(SendMessageW(FHandle, EM_GETLANGOPTIONS, 0, 0)));
  return FLangOptions;
}

void TFxCustomRichEdit::SetLangOptions(TRichLangOptions Value) {
  FLangOptions = Value;
  if (HandleAllocated()) SendMessageW(FHandle, EM_SETLANGOPTIONS, 0, static_cast<LPARAM>(LangBits(Value)));
}

// The window gets no negative limit, and the field then holds what the window granted, which may
// differ from Value. Without a window the value waits for CreateWnd.
void TFxCustomRichEdit::SetUndoLimit(int Value) {
  if (Value == FUndoLimit) return;
  FUndoLimit = Value;
  if (HandleAllocated())
    FUndoLimit = static_cast<int>(SendMessageW(FHandle, EM_SETUNDOLIMIT, static_cast<WPARAM>(std::max(0, Value)), 0));
}

// A window changes its text mode only when empty, so the text is streamed out in the target
// format, the window emptied, the mode switched and the text read back. Going to plain text
// therefore drops the formatting. Without a window only the field changes, and CreateWnd applies
// it.
void TFxCustomRichEdit::SetPlainText(bool Value) {
  if (FPlainText == Value) return;
  if (HandleAllocated()) {
    TMemoryStream content;
    TRichStreamFormat format = FRichLines->StreamFormat;
    TRichStreamModes modes = FRichLines->StreamMode;
    auto restore = core::OnScopeExit([&] {
      FRichLines->StreamFormat = format;
      FRichLines->StreamMode = modes;
    });
    FRichLines->StreamFormat = Value ? sfPlainText : sfRichText;
    FRichLines->StreamMode = TRichStreamModes();
    FRichLines->SaveToStream(content);
    auto mask = SendMessageW(FHandle, EM_GETEVENTMASK, 0, 0);
    SendMessageW(FHandle, EM_SETEVENTMASK, 0, mask & ~ENM_CHANGE);
    SetWindowTextW(FHandle, u"");
    SendMessageW(FHandle, EM_SETTEXTMODE,
                 (Value ? TM_PLAINTEXT : TM_RICHTEXT) | (FUndoLimit < 2 ? TM_SINGLELEVELUNDO : TM_MULTILEVELUNDO), 0);
    // Only the emptying is hidden from change handlers; the mask is back before the reload.
    SendMessageW(FHandle, EM_SETEVENTMASK, 0, mask);
    content.SetPosition(0);
    FRichLines->LoadFromStream(content);
  }
  FPlainText = Value;
}

void TFxCustomRichEdit::SetHideScrollBars(bool Value) {
  if (FHideScrollBars == Value) return;
  FHideScrollBars = Value;
  // The style is read when a window is created, so the window is rebuilt; DestroyWnd and CreateWnd
  // carry the text and the modified flag across.
  if (HandleAllocated()) RecreateWnd();
}

void TFxCustomRichEdit::SetSelectionBar(bool Value) {
  if (FSelectionBar == Value) return;
  FSelectionBar = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TFxCustomRichEdit::SetAllowObjects(bool Value) {
  if (FAllowObjects == Value) return;
  FAllowObjects = Value;
  if (HandleAllocated()) RecreateWnd();
}

void TFxCustomRichEdit::SetHideSelection(bool Value) {
  FHideSelection = Value;
  // Applied by message instead of a new window. A focused control keeps its selection visible even
  // when Value is true.
  if (HandleAllocated()) SendMessageW(FHandle, EM_HIDESELECTION, Value && !Focused(), 0);
}

void TFxCustomRichEdit::SetMaxLength(int Value) {
  FMaxLength = Value;
  if (HandleAllocated()) SendMessageW(FHandle, EM_EXLIMITTEXT, 0, Value == 0 ? 0xFFFFFF : Value);
}

int TFxCustomRichEdit::SelStart() {
  CHARRANGE r;
  SendMessageW(Handle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  return r.cpMin;
}

// Collapses the selection to a caret, so the start has to be set before the length: start 5 and
// then length 3 selects 5 to 8.
void TFxCustomRichEdit::SetSelStart(int Value) {
  CHARRANGE r{Value, Value};
  SendMessageW(Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
}

int TFxCustomRichEdit::SelLength() {
  CHARRANGE r;
  SendMessageW(Handle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  return r.cpMax - r.cpMin;
}

void TFxCustomRichEdit::SetSelLength(int Value) {
  CHARRANGE r;
  SendMessageW(Handle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  r.cpMax = r.cpMin + Value;
  SendMessageW(Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
  SendMessageW(Handle(), EM_SCROLLCARET, 0, 0);
}

std::string TFxCustomRichEdit::SelText() {
  CHARRANGE r;
  SendMessageW(Handle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  // One unit more than the selection, for the terminator the window writes: a selection from 4 to
  // 9 gets 6 units. The returned count then trims the buffer.
  std::u16string buf(static_cast<size_t>(std::max<LONG>(0, r.cpMax - r.cpMin)) + 1, u'\0');
  buf.resize(static_cast<size_t>(SendMessageW(Handle(), EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(buf.data()))));
  return WideToMultiByte(CP_UTF8, buf);
}

POINT TFxCustomRichEdit::CaretPos() {
  CHARRANGE r;
  SendMessageW(Handle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
  auto line = static_cast<LONG>(SendMessageW(Handle(), EM_EXLINEFROMCHAR, 0, r.cpMax));
  auto start = static_cast<LONG>(SendMessageW(Handle(), EM_LINEINDEX, static_cast<WPARAM>(line), 0));
  return POINT{r.cpMax - start, line};
}

TSelectionType TFxCustomRichEdit::SelectionType() {
  auto t = SendMessageW(Handle(), EM_SELECTIONTYPE, 0, 0);
  TSelectionType s;
  if (t & SEL_TEXT) s.Include(selText);
  if (t & SEL_OBJECT) s.Include(selObject);
  if (t & SEL_MULTICHAR) s.Include(selMultiChar);
  if (t & SEL_MULTIOBJECT) s.Include(selMultiObject);
  return s;
}

void TFxCustomRichEdit::Clear() {
  // The kept object characters go with the text.
  SetWindowTextW(Handle(), u"");
  // An emptied control counts as unmodified.
  SendMessageW(FHandle, EM_SETMODIFY, FALSE, 0);
}

void TFxCustomRichEdit::RequestSize(const RECT& Rect) {
  if (OnResizeRequest) OnResizeRequest(this, Rect);
}

void TFxCustomRichEdit::SelectionChange() {
  if (OnSelectionChange) OnSelectionChange(this);
}

void TFxCustomRichEdit::Notify(const NMHDR* hdr, TMessage& m) {
  switch (hdr->code) {
    case EN_SELCHANGE: SelectionChange(); break;
    case EN_REQUESTRESIZE: RequestSize(reinterpret_cast<const REQRESIZE*>(hdr)->rc); break;
    case EN_PROTECTED: {
      const auto* p = reinterpret_cast<const ENPROTECTED*>(hdr);
      // Protected means refused unless a handler says otherwise.
      bool allow = false;
      // The extended handler also sees the message that caused the attempt, and when it is
      // assigned the simple one is not asked.
      if (OnProtectChangeEx) {
        TMessage msg{p->msg, p->wParam, p->lParam, 0};
        OnProtectChangeEx(this, msg, p->chrg.cpMin, p->chrg.cpMax, allow);
      } else if (OnProtectChange) {
        OnProtectChange(this, p->chrg.cpMin, p->chrg.cpMax, allow);
      }
      // A nonzero result makes the window refuse the change.
      m.Result = allow ? 0 : 1;
      return;
    }
    case EN_SAVECLIPBOARD: {
      const auto* s = reinterpret_cast<const ENSAVECLIPBOARD*>(hdr);
      bool save = true;
      if (OnSaveClipboard) OnSaveClipboard(this, s->cObjectCount, s->cch, save);
      m.Result = save ? 0 : 1;
      return;
    }
    case EN_LINK: {
      const auto* e = reinterpret_cast<const ENLINK*>(hdr);
      // A click is a press and a release of the same button on the same link. The press only
      // records the link's range and the button for the release to compare.
      if (e->msg == WM_LBUTTONDOWN || e->msg == WM_RBUTTONDOWN) {
        FURLDownStart = e->chrg.cpMin;
        FURLDownEnd = e->chrg.cpMax;
        FURLDownButton = e->msg == WM_LBUTTONDOWN ? mbLeft : mbRight;
      } else if (e->msg == WM_LBUTTONUP || e->msg == WM_RBUTTONUP) {
        TMouseButton b = e->msg == WM_LBUTTONUP ? mbLeft : mbRight;
        bool same = FURLDownStart == e->chrg.cpMin && FURLDownEnd == e->chrg.cpMax && FURLDownButton == b;
        LONG a = FURLDownStart, z = FURLDownEnd;
        // Forgotten before the handler runs, so a second release without a new press matches no
        // link.
        FURLDownStart = FURLDownEnd = -1;
        if (same && OnURLClick) {
          // A link from 10 to 25 needs 16 units, 15 for the text and one for the terminator.
          std::u16string text(static_cast<size_t>(z - a) + 1, u'\0');
          TEXTRANGEW tr;
          tr.chrg = CHARRANGE{a, z};
          tr.lpstrText = text.data();
          text.resize(static_cast<size_t>(SendMessageW(FHandle, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&tr))));
          OnURLClick(this, WideToMultiByte(CP_UTF8, text), b);
        }
      }
      break;
    }
    default: break;
  }
  m.Result = 0;
}

// Without a window nothing is lost, as CreateWnd assigns the font to the default attributes
// itself.
void TFxCustomRichEdit::FontChanged() {
  if (HandleAllocated()) DefAttributes()->Assign(Font());
}

void TFxCustomRichEdit::WndProc(TMessage& m) {
  switch (m.Msg) {
    case CN_NOTIFY:
      if (const auto* hdr = reinterpret_cast<const NMHDR*>(m.LParam)) {
        Notify(hdr, m);
        return;
      }
      break;
    case CM_COLORCHANGED:
      TCustomMemo::WndProc(m);
      if (HandleAllocated()) SendMessageW(FHandle, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
      return;
    case CM_FONTCHANGED:
      TCustomMemo::WndProc(m);
      FontChanged();
      return;
    case WM_SETFONT:
      // The font goes to the default attributes, not to the window as a message.
      FontChanged();
      m.Result = 0;
      return;
    case EM_REPLACESEL:
      if (!LinesUpdating && HandleAllocated()) {
        // A replacement from outside leaves the new text selected and in view; undo as
        // the limit allows. The line list leaves the selection to the window.
        CHARRANGE r;
        SendMessageW(FHandle, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&r));
        // The length of the text that stays. With 100 characters and 10 to 15 selected it is 95;
        // if the text is 103 long afterwards, 8 were inserted and the new selection runs from 10
        // to 18.
        const LRESULT before = GetWindowTextLengthW(FHandle) - (r.cpMax - r.cpMin);
        // For this message WParam says whether the replacement can be undone.
        if (FUndoLimit > 1) m.WParam = TRUE;
        TCustomMemo::WndProc(m);
        r.cpMax = r.cpMin + static_cast<LONG>(GetWindowTextLengthW(FHandle) - before);
        SendMessageW(FHandle, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
        SendMessageW(FHandle, EM_SCROLLCARET, 0, 0);
        return;
      }
      break;
    default: break;
  }
  TCustomMemo::WndProc(m);
}

void TFxCustomRichEdit::Print(const std::string& Caption) {
  FPrintedPages = PrintRichEdit(Handle(), PageRect, Caption);
}
