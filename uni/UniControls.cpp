// Shadows, caption holders, the wide text and hint of a control, and the hint step.
#include "uni/UniControls.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/gui/ActnList.h"
#include "uni/UniClasses.h"
#include "uni/UniMenus.h"
#include "uni/UniSysUtils.h"

namespace {

// The holders, sorted by the address of their control; owns them.
class HolderRegistry {
public:
  ~HolderRegistry() {
    // A holder leaves the list as it goes.
    while (!list.empty()) delete list.back();
  }
  std::vector<TComponent*> list;
};

HolderRegistry& Holders() {
  // Made at the first call; at program end its destructor deletes the holders whose controls were
  // not freed before.
  static HolderRegistry registry;
  return registry;
}

int CompareControls(TComponent* Item, const void* Key) {
  // The addresses are compared as integers, which gives the list one total order. The binary
  // search and the insertion in the holder's constructor both rely on it.
  auto a = reinterpret_cast<std::uintptr_t>(static_cast<TWideCaptionHolder*>(Item)->Control);
  auto b = reinterpret_cast<std::uintptr_t>(Key);
  return a < b ? -1 : a > b ? 1 : 0;
}

// The window's own text, by the UTF-16 messages.
std::u16string WindowWideText(HWND Handle) {
  auto n = static_cast<int>(SendMessageW(Handle, WM_GETTEXTLENGTH, 0, 0));
  // WM_GETTEXTLENGTH leaves out the terminating null, but WM_GETTEXT needs room for it. For a
  // length of 5 the buffer has six units, and the result is cut to at most 5.
  std::u16string text(static_cast<std::size_t>(std::max(n, 0)) + 1, u'\0');
  auto got = static_cast<int>(
      SendMessageW(Handle, WM_GETTEXT, static_cast<WPARAM>(text.size()), reinterpret_cast<LPARAM>(text.data())));
  text.resize(static_cast<std::size_t>(std::clamp(got, 0, std::max(n, 0))));
  return text;
}

TWinControl* WithWindow(TControl* Control) {
  auto* w = dynamic_cast<TWinControl*>(Control);
  // A control whose window is not made yet counts as having none, so callers fall back to the held
  // text.
  return w && w->HandleAllocated() ? w : nullptr;
}

const TActionLink* LinkOf(const TControl* Control) {
  return dynamic_cast<const TActionLink*>(const_cast<TControl*>(Control)->ActionLink());
}

}  // namespace

// ---------------------------------------------------------------------------------
// Shadows

std::u16string ReadWideShadow(std::u16string& W, const std::string& A) {
  // The framework's 8-bit text decides. While W converts to exactly A it is kept with all its
  // characters; once they differ, the framework's text was changed by other means and W is
  // replaced. With W "Tab 1" and A "Tab 2", W becomes "Tab 2".
  if (WideToAnsi(W) != A) W = AnsiToWide(A);
  return W;
}

void WriteWideShadow(const std::u16string& Value, std::u16string& W, const std::string& A,
                     const std::function<void(const std::string&)>& SetAnsi) {
  // Bringing the shadow up to date first means the comparison is with the text now in force, not
  // with a stale one.
  if (ReadWideShadow(W, A) == Value) return;
  std::string ansi = WideToAnsi(Value);
  // The 8-bit value would not change, so the framework would neither repaint nor tell.
  if (!WideSameStr(AnsiToWide(ansi), Value) && A == ansi) SetAnsi(std::string());
  // Stored after the emptying step, during which a read would reset the shadow, and before the
  // final set, so that code reacting to it finds the wide text in place.
  W = Value;
  SetAnsi(ansi);
}

// ---------------------------------------------------------------------------------
// Caption holders

TWideCaptionHolder::TWideCaptionHolder(TControl* AControl) : TComponent(nullptr), Control(AControl) {
  int index;
  // When nothing is found the index is still the place where the control belongs, and inserting
  // there keeps the list sorted.
  FindWideCaptionHolderIndex(AControl, index);
  // Has the control tell the holder when it is destroyed; Notification relies on this.
  AControl->FreeNotification(this);
  auto& list = Holders().list;
  list.insert(list.begin() + index, this);
}

TWideCaptionHolder::~TWideCaptionHolder() {
  auto& list = Holders().list;
  // Searches for the holder itself, not for its control's address, because Notification has
  // already set Control to null by the time it deletes the holder.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void TWideCaptionHolder::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == Control) {
    Control = nullptr;
    // The holder ends its own life along with its control, so it must come from new, and no member
    // may be touched after this line.
    delete this;
  }
}

bool FindWideCaptionHolderIndex(TControl* Control, int& Index) {
  return FindSortedComponent(Holders().list, CompareControls, Control, Index);
}

TWideCaptionHolder* HolderOfControl(TControl* Control, bool CreateIfMissing) {
  int index;
  if (FindWideCaptionHolderIndex(Control, index)) {
    auto* holder = static_cast<TWideCaptionHolder*>(Holders().list[static_cast<std::size_t>(index)]);
    Assert(holder->Control == Control, "UNI Internal Error: FindWideCaptionHolderIndex failed.");
    return holder;
  }
  return CreateIfMissing ? new TWideCaptionHolder(Control) : nullptr;  // owned by the registry
}

// ---------------------------------------------------------------------------------
// Wide text and hints

std::u16string ControlWideText(TControl* Control) {
  if (TWinControl* w = WithWindow(Control)) return WindowWideText(w->Handle());
  // Without a window of its own the holder keeps the text, while the framework's
  // 8-bit text still says the same (code may have set that directly meanwhile).
  if (TWideCaptionHolder* holder = HolderOfControl(Control, false))
    return ReadWideShadow(holder->HeldCaption, Control->Text());
  return AnsiToWide(Control->Text());
}

void SetControlWideText(TControl* Control, const std::u16string& Value) {
  if (TWinControl* w = WithWindow(Control)) {
    // An unchanged text is not sent again, which spares the control a needless repaint and change
    // message.
    if (ControlWideText(Control) == Value) return;
    SendMessageW(w->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Value.c_str()));
    // WM_SETTEXT went straight to the window, so the control is told of the change here.
    Control->Perform(CM_TEXTCHANGED, 0, 0);
    return;
  }
  if (dynamic_cast<TWinControl*>(Control)) {
    SetControlHeldText(Control, Value);  // the window takes it when it is made
    return;
  }
  TWideCaptionHolder* holder = HolderOfControl(Control, true);
  // Controls that are not windowed keep the wide text in the holder, and the framework gets the
  // 8-bit form to draw and report.
  WriteWideShadow(Value, holder->HeldCaption, Control->Text(),
                  [Control](const std::string& A) { Control->SetText(A); });
}

std::u16string ControlHeldText(TControl* Control, const std::u16string& Default) {
  TWideCaptionHolder* holder = HolderOfControl(Control, false);
  // Default stands in for a missing holder, not for an empty caption in an existing one.
  return holder ? holder->HeldCaption : Default;
}

void SetControlHeldText(TControl* Control, const std::u16string& Value) {
  HolderOfControl(Control, true)->HeldCaption = Value;
  Control->SetText(WideToAnsi(Value));
}

std::u16string ControlWideHint(TControl* Control) {
  if (TWideCaptionHolder* holder = HolderOfControl(Control, false))
    return ReadWideShadow(holder->HeldHint, Control->Hint());
  return AnsiToWide(Control->Hint());
}

void SetControlWideHint(TControl* Control, const std::u16string& Value) {
  // For a hint the code page can hold, this is enough, and the write below finds the shadow equal
  // and returns. Otherwise that write goes on to store the wide text.
  Control->SetHint(WideToAnsi(Value));
  TWideCaptionHolder* holder = HolderOfControl(Control, true);
  WriteWideShadow(Value, holder->HeldHint, Control->Hint(), [Control](const std::string& A) { Control->SetHint(A); });
}

bool IsWideCaptionStored(const TControl* Control) {
  const TActionLink* link = LinkOf(Control);
  // A caption that comes from a linked action need not be saved with the control; without a link
  // it must be.
  return link == nullptr || !link->IsCaptionLinked();
}

bool IsWideHintStored(const TControl* Control) {
  const TActionLink* link = LinkOf(Control);
  return link == nullptr || !link->IsHintLinked();
}

std::u16string NearestWideHint(TControl* Control) {
  // The control's own hint wins, then that of the closest parent that has one. A null control
  // gives an empty hint.
  for (TControl* c = Control; c != nullptr; c = c->Parent()) {
    std::u16string hint = ControlWideHint(c);
    if (!hint.empty()) return hint;
  }
  return {};
}

std::u16string WideShortHintPart(std::u16string_view Hint) {
  // "Open|Opens a file" gives "Open" here and "Opens a file" as the long part. Without a bar both
  // parts are the whole hint.
  std::size_t bar = Hint.find(u'|');
  return std::u16string(bar == std::u16string_view::npos ? Hint : Hint.substr(0, bar));
}

std::u16string WideLongHintPart(std::u16string_view Hint) {
  std::size_t bar = Hint.find(u'|');
  return std::u16string(bar == std::u16string_view::npos ? Hint : Hint.substr(bar + 1));
}

// ---------------------------------------------------------------------------------
// Messages

bool IsWindowTextMessage(UINT Msg) { return Msg == WM_SETTEXT || Msg == WM_GETTEXT || Msg == WM_GETTEXTLENGTH; }

char16_t ParkWideChar(TMessage& Message) {
  Assert(Message.Msg == WM_CHAR, "UNI Internal Error: ParkWideChar expects WM_CHAR.");
  Assert(HIWORD(Message.WParam) == 0, "UNI Internal Error: ParkWideChar expects a clear high word.");
  auto code = static_cast<char16_t>(LOWORD(Message.WParam));
  // Codes above 255 do not fit 8-bit handling, so the low word gets 0xFF as a marker and the high
  // word the character: 0x0416 becomes low 0xFF, high 0x0416. Smaller codes pass unchanged, with
  // the high word zero.
  if (code > 255) Message.WParam = MAKEWPARAM(0xFF, code);
  return code;
}

char16_t UnparkWideChar(TMessage& Message) {
  Assert(Message.Msg == WM_CHAR, "UNI Internal Error: UnparkWideChar expects WM_CHAR.");
  auto parked = static_cast<char16_t>(HIWORD(Message.WParam));
  WORD low = LOWORD(Message.WParam);
  // The parked character returns only while the marker is still there; if 8-bit code put another
  // character into the low word, the message keeps that one. The high word is cleared in either
  // case.
  if (parked != 0 && low == 0xFF) low = parked;
  Message.WParam = low;
  return parked != 0 ? parked : static_cast<char16_t>(low);
}

// ---------------------------------------------------------------------------------
// Hints

bool HasWideHintTag(const void* Data) {
  const auto* info = static_cast<const THintInfo*>(Data);
  // Two marks must agree: the data points to itself and the window class is the wide maker.
  // WideHintShow sets both.
  return info != nullptr && info->HintData == Data && info->HintWindowClass &&
      info->HintWindowClass.target_type() == typeid(TUniHintWindowMaker);
}

void TUniHintWindow::ActivateHintData(RECT Rect, const std::string& AHint, void* AData) {
  if (!HasWideHintTag(AData)) {
    THintWindow::ActivateHintData(Rect, AHint, AData);
    return;
  }
  THintWindow::ActivateHintData(Rect, WideToAnsi(WideTooltipText(*static_cast<const THintInfo*>(AData))), AData);
}

// Must work from the same text as ActivateHintData, or the rectangle would not fit what is shown.
RECT TUniHintWindow::CalcHintRect(int MaxWidth, const std::string& AHint, void* AData) {
  if (!HasWideHintTag(AData)) return THintWindow::CalcHintRect(MaxWidth, AHint, AData);
  return THintWindow::CalcHintRect(MaxWidth, WideToAnsi(WideTooltipText(*static_cast<const THintInfo*>(AData))), AData);
}

void WideHintShow(TMessage& Message) {
  auto* info = reinterpret_cast<THintInfo*>(Message.LParam);
  if (info == nullptr) return;
  // A window of the control's own choosing keeps the framework's hint.
  if (info->HintWindowClass && info->HintWindowClass.target_type() != typeid(TUniHintWindowMaker)) return;
  info->HintWindowClass = TUniHintWindowMaker();
  info->HintData = info;
  // The framework carries on with this 8-bit text. WideTooltipText later compares it with the
  // control's wide hint to see whether it still stands for the same words.
  info->HintStr = WideToAnsi(WideShortHintPart(NearestWideHint(info->HintControl)));
}

std::u16string WideTooltipText(const THintInfo& HintInfo) {
  std::u16string result = AnsiToWide(HintInfo.HintStr);
  if (result.empty()) return result;
  std::u16string wide = WideShortHintPart(NearestWideHint(HintInfo.HintControl));
  // A match means nobody replaced the text since, so the wide original can be shown.
  if (WideToAnsi(wide) == HintInfo.HintStr) return wide;
  if (Application->HintShortCuts && HintInfo.HintControl != nullptr) {
    auto* action = dynamic_cast<TCustomAction*>(HintInfo.HintControl->Action());
    // The text may also be the hint with its shortcut added, as in "Save (Ctrl+S)". It is rebuilt
    // in 8 bits for the comparison, and on a match the wide version is put together in the same
    // way.
    if (action != nullptr && action->ShortCut() != 0 &&
        Format("%s (%s)", {WideToAnsi(wide), ShortCutToText(action->ShortCut())}) == HintInfo.HintStr)
      return WideFormat(u"%s (%s)", {wide, WideShortcutText(action->ShortCut())});
  }
  // Any other text was set by someone else, such as an action's hint handler, and is shown as
  // given, merely widened.
  return result;
}

void UniControlHintShow(TControl* Control, TMessage& Message) {
  // Comes first because it overwrites HintStr; the shortcut and the action's own changes build on
  // that text.
  WideHintShow(Message);
  auto* info = reinterpret_cast<THintInfo*>(Message.LParam);
  auto* action = dynamic_cast<TCustomAction*>(Control->Action());
  if (info == nullptr || action == nullptr) return;
  if (Application->HintShortCuts && action->ShortCut() != 0 && !info->HintStr.empty())
    info->HintStr = Format("%s (%s)", {info->HintStr, ShortCutToText(action->ShortCut())});
  // The action sees the finished text and may change it. When it refuses, the result of 1 keeps
  // the hint from being shown.
  if (!action->DoHint(info->HintStr)) Message.Result = 1;
}
