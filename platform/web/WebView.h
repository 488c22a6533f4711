// The page window: a child window of class "TagvaneWebView" showing its loader's document
// through TWebPage. Scroll bars, the wheel and PageUp/PageDown/Home/End/Up/Down scroll; a
// hovered link gives the hand cursor and its address as status text; a click follows it
// (through the model, so targets and NewWindow2 apply); controls take the focus, Tab moves
// it, typing edits a text input (Backspace deletes there and never goes back), Enter in a
// text input submits its form with its first submit button; a SELECT opens a pop-up list;
// a right click asks the host. Every notification reaches the client from the message
// loop (the loader posts its own; the view's come from the messages it handles).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/gui/WinUser.h"
#include "platform/web/WebLoader.h"
#include "platform/web/WebPaint.h"

namespace web {

// The host's flags the view honours (the others are kept and ignored).
inline constexpr DWORD DOCHOSTUIFLAG_NO3DBORDER = 0x4, DOCHOSTUIFLAG_SCROLL_NO = 0x8;

// What the view asks of its host; every member has the answer of a host that has none.
struct IWebViewHost {
  virtual ~IWebViewHost() = default;
  // A right click at a screen point over an element; true when the host handled it.
  virtual bool HostContextMenu(POINT /*Screen*/, IHTMLElement* /*Element*/) { return false; }
  // A key message before the view handles it; true when the host took it.
  virtual bool HostAccelerator(const MSG& /*Msg*/) { return false; }
  // The address a navigation goes to (typed, a link, a submission).
  virtual std::u16string HostTranslateUrl(const std::u16string& Url) { return Url; }
  // The shown page is about to be left.
  virtual void HostUnload() {}
};

class TWebView {
public:
  // A child window of Parent filling Bounds; HostFlags as GetHostInfo gave them.
  TWebView(HWND Parent, const RECT& Bounds, DWORD HostFlags = 0);
  ~TWebView();
  TWebView(const TWebView&) = delete;
  TWebView& operator=(const TWebView&) = delete;

  HWND Handle() const { return FHandle; }
  TWebLoader Loader;
  // The loader's notifications, forwarded in order; StatusTextChange also tells the hovered
  // link's address (and "" when the pointer leaves it).
  TWebEvents Events;
  IWebViewHost* Host = nullptr;
  DWORD HostFlags() const { return FHostFlags; }

  // The page shown (null before the first document). It is laid out on a worker thread;
  // until its layout is done it draws its previous one (a new page: nothing), and the
  // loader's DocumentComplete and what follows it wait for that layout.
  TWebPage* Page() const { return FPage.get(); }
  // Ends the loader's transfers and drops a layout under way (the page keeps what it showed).
  void Stop();
  // Loading, laying a new page out, or its DocumentComplete waiting for the layout.
  bool Busy() const { return Loader.Busy() || !FHeld.empty() || (FFreshLayout && FPage && FPage->LayingOut()); }
  POINT ScrollPos() const { return FScroll; }
  void ScrollTo(int X, int Y);
  TWebNode* Focused() const { return FFocused; }
  void SetFocusedElement(TWebNode* Element);
  // The focused text control's caret and the other end of its selection, as UTF-16
  // positions in its value (equal when nothing is selected).
  int Caret() const { return FCaret; }
  int SelectionAnchor() const { return FAnchor; }

  // The key handling the in-place object's TranslateAccelerator does for the page: Tab and
  // Enter; true when it took the key.
  bool PageAccelerator(const MSG& Msg);

private:
  static LRESULT WindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam);
  LRESULT Dispatch(UINT Msg, WPARAM WParam, LPARAM LParam);
  void SyncPage();
  void ScrollToFragment();
  void Relayout();
  void LayoutDone();
  // Gives the client a notification now, or after those held for a layout under way.
  void Deliver(std::function<void()> Notification);
  void ReleaseHeld();
  void UpdateScrollBars();
  void Paint();
  void MouseMove(int X, int Y);
  void LeftClick(int X, int Y);
  void RightClick(int X, int Y);
  bool KeyDown(UINT Key);
  void Char(char16_t C);
  bool EditKey(UINT Key);
  bool ListKey(UINT Key);
  int ListTop(const TWebNode* Select) const;
  // Selects a list box's option: alone, Extend from the active one, or Toggle it alone.
  void ChooseListOption(TWebNode* Select, int Index, bool Extend, bool Toggle);
  void ReplaceSelection(const std::u16string& Text);
  void ClampCaret();
  void MoveFocus(bool Backward);
  void Submit(TWebNode* Input);
  void PopUpSelect(TWebNode* Select);
  RECT ClientRect() const;
  TWebNode* LinkAt(int X, int Y) const;

  HWND FHandle = nullptr;
  DWORD FHostFlags = 0;
  std::unique_ptr<TWebPage> FPage;
  POINT FScroll{0, 0};
  TWebNode* FFocused = nullptr;
  TWebNode* FHoverLink = nullptr;
  int FCaret = 0, FAnchor = 0;
  char16_t FHighSurrogate = 0;
  int FListCursor = 0;
  bool FRelayoutPosted = false;  // the far end of a Shift run in the focused list box
  int FLayoutWidth = -1, FLayoutHeight = -1;
  bool FFreshLayout = false;  // the page's first layout is under way: it opens at the fragment
  std::deque<std::function<void()>> FHeld;  // notifications waiting for the layout
  bool FReleasePosted = false;
};

}  // namespace web
