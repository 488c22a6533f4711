// The page window: scrolling, the links under the pointer, focus and text input in the page's form
// controls, and painting through TWebPage.
#include "platform/web/WebView.h"

#include <algorithm>

#include "platform/gui/Controls.h"
#include "platform/net/Urls.h"
#include "platform/web/WebControls.h"
#include "platform/web/WebStrings.h"

namespace web {

namespace {

constexpr const char16_t* kClassName = u"TagvaneWebView";
constexpr int kLine = 40;  // pixels an arrow key or a wheel notch's third scrolls
constexpr UINT kRelayout = WM_APP + 0x3A2;  // posted: lay the page out again
constexpr UINT kLayoutDone = WM_APP + 0x3A3;  // posted by a layout's worker when it is done
constexpr UINT kReleaseHeld = WM_APP + 0x3A4;  // posted: give the client its next held notification

const WCHAR* W(const char16_t* s) { return reinterpret_cast<const WCHAR*>(s); }

void RegisterViewClass(WNDPROC Proc) {
  WNDCLASSW wc;
  if (GetClassInfoW(nullptr, W(kClassName), &wc)) return;
  wc = WNDCLASSW{};
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = Proc;
  wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
  wc.lpszClassName = W(kClassName);
  RegisterClassW(&wc);
}

bool IsTextInput(const TWebNode* n) {
  if (!n) return false;
  if (n->Is("textarea")) return true;
  if (!n->Is("input")) return false;
  std::string t = n->InputType();
  return t == "text" || t == "password" || t == "search" || t == "email" || t == "url" || t == "tel" || t == "number";
}

bool IsFocusable(const TWebNode* n) {
  if (!n || n->Disabled()) return false;
  if (n->Is("input")) return n->InputType() != "hidden";
  if (n->Is("a")) return n->HasAttr("href");
  return n->Is("select") || n->Is("textarea") || n->Is("button");
}

bool IsSubmitButton(const TWebNode* n) {
  if (n->Is("input")) {
    std::string t = n->InputType();
    return t == "submit" || t == "image";
  }
  return n->Is("button") && (AsciiLower(n->AttrOr("type", "submit")) == "submit" || !n->HasAttr("type"));
}

}  // namespace

TWebView::TWebView(HWND Parent, const RECT& Bounds, DWORD HostFlags) : FHostFlags(HostFlags) {
  RegisterViewClass(&TWebView::WindowProc);
  DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  if (!(HostFlags & DOCHOSTUIFLAG_SCROLL_NO)) style |= WS_VSCROLL | WS_HSCROLL;
  DWORD ex = (HostFlags & DOCHOSTUIFLAG_NO3DBORDER) ? 0 : WS_EX_CLIENTEDGE;
  FHandle = CreateWindowExW(ex, W(kClassName), W(u""), style, Bounds.left, Bounds.top, Bounds.right - Bounds.left,
                            Bounds.bottom - Bounds.top, Parent, nullptr, nullptr, this);
  // The loader's notifications pass through the view, which shows each new document.
  Loader.Events.OnDownloadBegin = [this] {
    Deliver([this] {
      if (Events.OnDownloadBegin) Events.OnDownloadBegin();
    });
  };
  Loader.Events.OnDownloadComplete = [this] {
    SyncPage();
    Deliver([this] {
      if (Events.OnDownloadComplete) Events.OnDownloadComplete();
    });
  };
  Loader.Events.OnStatusTextChange = [this](const std::u16string& t) {
    Deliver([this, t] {
      if (Events.OnStatusTextChange) Events.OnStatusTextChange(t);
    });
  };
  Loader.Events.OnProgressChange = [this](long p, long m) {
    Deliver([this, p, m] {
      if (Events.OnProgressChange) Events.OnProgressChange(p, m);
    });
  };
  Loader.Events.OnTitleChange = [this](const std::u16string& t) {
    Deliver([this, t] {
      if (Events.OnTitleChange) Events.OnTitleChange(t);
    });
  };
  Loader.Events.OnNavigateError = [this](const std::u16string& u, long status, const std::u16string& reason) {
    Deliver([this, u, status, reason] {
      if (Events.OnNavigateError) Events.OnNavigateError(u, status, reason);
    });
  };
  // Answered at once: the loader reads the answer when the handler returns.
  Loader.Events.OnNewWindow2 = [this](const std::u16string& u, bool& cancel) {
    if (Events.OnNewWindow2) Events.OnNewWindow2(u, cancel);
  };
  Loader.Events.OnDocumentComplete = [this](const std::u16string& u) {
    SyncPage();
    // The client sees the page laid out with everything that arrived, at its fragment: the
    // notification (and the ones after it) waits for the layout under way.
    if (FRelayoutPosted) Relayout();
    auto complete = [this, u] {
      ScrollToFragment();
      if (Events.OnDocumentComplete) Events.OnDocumentComplete(u);
    };
    if (FPage && FPage->LayingOut()) FHeld.push_back(std::move(complete));
    else Deliver(std::move(complete));
  };
  Loader.OnTranslateUrl = [this](const std::string& url) {
    return Host ? Utf16ToUtf8(Host->HostTranslateUrl(Utf8ToUtf16(url))) : url;
  };
  Loader.OnUnload = [this] {
    if (Host) Host->HostUnload();
  };
  Loader.OnFragmentMove = [this] { ScrollToFragment(); };
  // The page shows as soon as its document is parsed, and is laid out again (once per turn
  // of the loop) as its style sheets and pictures arrive.
  Loader.OnDocumentShown = [this] { SyncPage(); };
  Loader.OnSubresource = [this] {
    if (FRelayoutPosted) return;
    FRelayoutPosted = true;
    PostMessageW(FHandle, kRelayout, 0, 0);
  };
}

TWebView::~TWebView() {
  if (FHandle) {
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
    DestroyWindow(FHandle);
  }
}

LRESULT TWebView::WindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
  if (Msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(LParam);
    SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    static_cast<TWebView*>(cs->lpCreateParams)->FHandle = Wnd;
  }
  auto* view = reinterpret_cast<TWebView*>(GetWindowLongPtrW(Wnd, GWLP_USERDATA));
  if (!view) return DefWindowProcW(Wnd, Msg, WParam, LParam);
  return view->Dispatch(Msg, WParam, LParam);
}

RECT TWebView::ClientRect() const {
  RECT r{};
  GetClientRect(FHandle, &r);
  return r;
}

void TWebView::SyncPage() {
  std::shared_ptr<TWebDocument> doc = Loader.Document();
  if (!doc) return;
  bool fresh = !FPage || FPage->Document() != doc;
  if (fresh) {
    // The previous page goes with its layout under way, if any.
    FPage = std::make_unique<TWebPage>(doc);
    FScroll = POINT{0, 0};
    FFocused = nullptr;
    FHoverLink = nullptr;
    FLayoutWidth = FLayoutHeight = -1;
    FFreshLayout = true;
    ScrollTo(0, 0);
    InvalidateRect(FHandle, nullptr, FALSE);
  }
  // Laid out on a worker: a page of hostile markup takes its time there, not the window's.
  RECT r = ClientRect();
  if (r.right != FLayoutWidth || r.bottom != FLayoutHeight) {
    FPage->StartLayout(r.right, r.bottom, FHandle, kLayoutDone);
    FLayoutWidth = r.right;
    FLayoutHeight = r.bottom;
  }
}

void TWebView::Relayout() {
  FRelayoutPosted = false;
  if (!FPage || FPage->Document() != Loader.Document() || FLayoutWidth < 0) return;
  FPage->StartLayout(FLayoutWidth, FLayoutHeight, FHandle, kLayoutDone);
}

void TWebView::LayoutDone() {
  if (!FPage) return;
  if (FPage->TakeLayout()) {
    // A new page opens at its address's fragment; a later layout keeps the position.
    if (FFreshLayout) {
      FFreshLayout = false;
      ScrollToFragment();
    } else {
      ScrollTo(FScroll.x, FScroll.y);
    }
    InvalidateRect(FHandle, nullptr, FALSE);
  }
  // A layout that failed (out of memory) ends the wait all the same.
  if (!FPage->LayingOut()) ReleaseHeld();
}

void TWebView::Stop() {
  if (FPage && FPage->LayingOut()) {
    FPage->CancelLayout();
    FRelayoutPosted = false;
    FFreshLayout = false;
    ReleaseHeld();
  }
  Loader.Stop();
}

void TWebView::Deliver(std::function<void()> Notification) {
  if (FHeld.empty()) Notification();
  else FHeld.push_back(std::move(Notification));
}

void TWebView::ReleaseHeld() {
  if (FHeld.empty() || FReleasePosted) return;
  FReleasePosted = true;
  PostMessageW(FHandle, kReleaseHeld, 0, 0);
}

void TWebView::ScrollToFragment() {
  if (!FPage || FPage->Document() != Loader.Document()) return;
  std::string url = Utf16ToUtf8(Loader.LocationURL());
  std::size_t hash = url.find('#');
  int y = FScroll.y;
  if (hash != std::string::npos) {
    // The fragment names an element by id (or an anchor by name); an empty one or "top"
    // is the page's top; one naming nothing leaves the position.
    std::string raw = url.substr(hash + 1), name = net::PercentDecode(raw);
    if (!FPage->AnchorPosition(raw, y) && !FPage->AnchorPosition(name, y) &&
        (name.empty() || AsciiLower(name) == "top"))
      y = 0;
  }
  ScrollTo(FScroll.x, y);
}

void TWebView::ScrollTo(int X, int Y) {
  RECT r = ClientRect();
  int maxX = FPage ? std::max(0, FPage->Width() - static_cast<int>(r.right)) : 0;
  int maxY = FPage ? std::max(0, FPage->Height() - static_cast<int>(r.bottom)) : 0;
  POINT p{std::clamp(X, 0, maxX), std::clamp(Y, 0, maxY)};
  if (p.x != FScroll.x || p.y != FScroll.y) InvalidateRect(FHandle, nullptr, FALSE);
  FScroll = p;
  UpdateScrollBars();
}

void TWebView::UpdateScrollBars() {
  if (FHostFlags & DOCHOSTUIFLAG_SCROLL_NO) return;
  RECT r = ClientRect();
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMax = FPage ? FPage->Height() - 1 : 0;
  si.nPage = static_cast<UINT>(r.bottom);
  si.nPos = FScroll.y;
  SetScrollInfo(FHandle, SB_VERT, &si, TRUE);
  si.nMax = FPage ? FPage->Width() - 1 : 0;
  si.nPage = static_cast<UINT>(r.right);
  si.nPos = FScroll.x;
  SetScrollInfo(FHandle, SB_HORZ, &si, TRUE);
}

void TWebView::Paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(FHandle, &ps);
  RECT r = ClientRect();
  if (FPage) {
    FPage->Focused = FFocused;
    ClampCaret();
    FPage->Caret = FCaret;
    FPage->SelectionAnchor = FAnchor;
    FPage->Draw(dc, FScroll.x, FScroll.y, r);
    if (FFocused && !IsTextInput(FFocused) && !FFocused->Is("select") && FFocused->InputType() != "checkbox" &&
        FFocused->InputType() != "radio") {
      RECT b = FPage->BoxOf(FFocused);
      OffsetRect(&b, -FScroll.x, -FScroll.y);
      DrawFocusRect(dc, &b);
    }
  } else {
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  EndPaint(FHandle, &ps);
}

TWebNode* TWebView::LinkAt(int X, int Y) const {
  if (!FPage) return nullptr;
  for (TWebNode* n = FPage->ElementAt(X + FScroll.x, Y + FScroll.y); n; n = n->Parent) {
    if ((n->Is("a") || n->Is("area")) && n->HasAttr("href")) return n;
  }
  return nullptr;
}

void TWebView::MouseMove(int X, int Y) {
  TWebNode* link = LinkAt(X, Y);
  if (link == FHoverLink) return;
  FHoverLink = link;
  // The status text follows the pointer: the link's address, or nothing.
  if (Events.OnStatusTextChange) Events.OnStatusTextChange(link ? Utf8ToUtf16(link->ResolvedAttr("href")) : u"");
}

void TWebView::SetFocusedElement(TWebNode* Element) {
  if (Element == FFocused) return;
  FFocused = Element;
  // A text control takes the focus with its caret after its text.
  FCaret = FAnchor = IsTextInput(Element) ? static_cast<int>(Utf8ToUtf16(Element->ControlValue()).size()) : 0;
  InvalidateRect(FHandle, nullptr, FALSE);
}

void TWebView::ClampCaret() {
  // The value may have changed through the model since.
  int size = IsTextInput(FFocused) ? static_cast<int>(Utf8ToUtf16(FFocused->ControlValue()).size()) : 0;
  FCaret = std::clamp(FCaret, 0, size);
  FAnchor = std::clamp(FAnchor, 0, size);
}

void TWebView::ReplaceSelection(const std::u16string& Text) {
  ClampCaret();
  std::u16string v = Utf8ToUtf16(FFocused->ControlValue());
  int from = std::min(FCaret, FAnchor), to = std::max(FCaret, FAnchor);
  v.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), Text);
  FFocused->SetControlValue(Utf16ToUtf8(v));
  FCaret = FAnchor = from + static_cast<int>(Text.size());
  InvalidateRect(FHandle, nullptr, FALSE);
}

bool TWebView::EditKey(UINT Key) {
  if (!IsTextInput(FFocused)) return false;
  ClampCaret();
  std::u16string v = Utf8ToUtf16(FFocused->ControlValue());
  const int size = static_cast<int>(v.size());
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const bool editable = !FFocused->Disabled() && !FFocused->HasAttr("readonly");
  // A step over one character: a surrogate pair is one.
  auto prev = [&](int i) {
    if (i <= 0) return 0;
    --i;
    if (i > 0 && v[i] >= 0xDC00 && v[i] <= 0xDFFF && v[i - 1] >= 0xD800 && v[i - 1] <= 0xDBFF) --i;
    return i;
  };
  auto next = [&](int i) {
    if (i >= size) return size;
    ++i;
    if (i < size && v[i] >= 0xDC00 && v[i] <= 0xDFFF && v[i - 1] >= 0xD800 && v[i - 1] <= 0xDBFF) ++i;
    return i;
  };
  // The lines of a text area (line feeds separate them).
  auto lineStart = [&](int i) {
    while (i > 0 && v[i - 1] != u'\n') --i;
    return i;
  };
  auto lineEnd = [&](int i) {
    while (i < size && v[i] != u'\n') ++i;
    return i;
  };
  const bool selected = FCaret != FAnchor;
  int to = FCaret;
  switch (Key) {
    case VK_LEFT: to = selected && !shift ? std::min(FCaret, FAnchor) : prev(FCaret); break;
    case VK_RIGHT: to = selected && !shift ? std::max(FCaret, FAnchor) : next(FCaret); break;
    case 'A':
      if (GetKeyState(VK_CONTROL) >= 0) return false;
      FAnchor = 0;
      FCaret = size;
      InvalidateRect(FHandle, nullptr, FALSE);
      return true;
    case VK_HOME: to = lineStart(FCaret); break;
    case VK_END: to = lineEnd(FCaret); break;
    case VK_UP:
    case VK_DOWN: {
      if (!FFocused->Is("textarea")) return false;
      // The same column of the line above or below (or that line's end).
      int start = lineStart(FCaret), column = FCaret - start;
      if (Key == VK_UP) {
        if (start == 0) return true;
        int above = lineStart(start - 1);
        to = std::min(above + column, start - 1);
      } else {
        int end = lineEnd(FCaret);
        if (end == size) return true;
        to = std::min(end + 1 + column, lineEnd(end + 1));
      }
      break;
    }
    case VK_BACK:
    case VK_DELETE:
      // Deletes the selection, else the character before (Backspace) or after (Delete).
      if (!editable) return true;
      if (!selected) {
        if (Key == VK_BACK) FAnchor = prev(FCaret);
        else FAnchor = next(FCaret);
      }
      ReplaceSelection(u"");
      return true;
    default: return false;
  }
  FCaret = to;
  if (!shift) FAnchor = to;
  InvalidateRect(FHandle, nullptr, FALSE);
  return true;
}

void TWebView::LeftClick(int X, int Y) {
  SetFocus(FHandle);
  if (!FPage) return;
  TWebNode* hit = FPage->ElementAt(X + FScroll.x, Y + FScroll.y);
  TWebNode* target = nullptr;
  for (TWebNode* n = hit; n; n = n->Parent) {
    if (IsFocusable(n)) {
      target = n;
      break;
    }
  }
  bool wasFocused = target && target == FFocused;
  SetFocusedElement(target);
  if (!target) return;
  if (IsTextInput(target)) {
    // The caret goes where the click is; Shift extends the selection of a focused control.
    ClampCaret();
    int at = FPage->CaretAt(target, X + FScroll.x, Y + FScroll.y, FCaret);
    if (at >= 0) {
      FCaret = at;
      if (!(wasFocused && GetKeyState(VK_SHIFT) < 0)) FAnchor = at;
    }
    InvalidateRect(FHandle, nullptr, FALSE);
    return;
  }
  if (target->Is("select") && ListBoxRows(*target)) {
    int row = FPage->ListRowAt(target, X + FScroll.x, Y + FScroll.y);
    if (row >= 0)
      ChooseListOption(target, ListTop(target) + row, GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0);
    return;
  }
  if (target->Is("select")) {
    PopUpSelect(target);
    return;
  }
  // Links, buttons, check boxes and radio buttons act through the model (the loader asks
  // the host to translate the address the navigation goes to). An image button submits
  // where its picture was hit.
  bool image = target->Is("input") && target->InputType() == "image";
  if (image) {
    RECT b = FPage->BoxOf(target);
    target->SelectedX = std::max(0, X + FScroll.x - static_cast<int>(b.left));
    target->SelectedY = std::max(0, Y + FScroll.y - static_cast<int>(b.top));
  }
  target->click();
  if (image) target->SelectedX = target->SelectedY = 0;
  InvalidateRect(FHandle, nullptr, FALSE);
}

void TWebView::RightClick(int X, int Y) {
  POINT screen{X, Y};
  ClientToScreen(FHandle, &screen);
  TWebNode* hit = FPage ? FPage->ElementAt(X + FScroll.x, Y + FScroll.y) : nullptr;
  // Unhandled, nothing happens: the view has no menu of its own.
  if (Host) Host->HostContextMenu(screen, hit);
}

void TWebView::PopUpSelect(TWebNode* Select) {
  std::vector<TWebNode*> options;
  HMENU menu = CreatePopupMenu();
  for (const TWebNode* o : Select->Descendants("option")) {
    options.push_back(const_cast<TWebNode*>(o));
    std::u16string text = Utf8ToUtf16(CollapseHtmlSpace(o->TextContent()));
    UINT flags = MF_STRING | (o->OptionSelected() ? MF_CHECKED : 0) | (o->Disabled() ? MF_GRAYED : 0);
    AppendMenuW(menu, flags, options.size(), W(text.c_str()));
  }
  RECT box = FPage->BoxOf(Select);
  POINT at{box.left - FScroll.x, box.bottom - FScroll.y};
  ClientToScreen(FHandle, &at);
  UINT chosen = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0, FHandle, nullptr));
  DestroyMenu(menu);
  if (chosen == 0 || chosen > options.size()) return;
  for (std::size_t i = 0; i < options.size(); ++i) {
    options[i]->DirtyChecked = true;
    options[i]->CheckedState = i + 1 == chosen;
  }
  InvalidateRect(FHandle, nullptr, FALSE);
}

int TWebView::ListTop(const TWebNode* Select) const {
  auto it = FPage->ListTop.find(Select);
  return it == FPage->ListTop.end() ? 0 : it->second;
}

void TWebView::ChooseListOption(TWebNode* Select, int Index, bool Extend, bool Toggle) {
  std::vector<const TWebNode*> options = Select->Descendants("option");
  const int count = static_cast<int>(options.size());
  if (count == 0 || Select->Disabled()) return;
  Index = std::clamp(Index, 0, count - 1);
  auto set = [](const TWebNode* o, bool on) {
    auto* n = const_cast<TWebNode*>(o);
    n->DirtyChecked = true;
    n->CheckedState = on;
  };
  const bool multiple = Select->HasAttr("multiple");
  auto active = FPage->ListActive.find(Select);
  int from = active == FPage->ListActive.end() ? Index : active->second;
  if (!options[static_cast<std::size_t>(Index)]->Disabled()) {
    if (multiple && Toggle) {
      // Ctrl toggles one option and keeps the others.
      set(options[static_cast<std::size_t>(Index)], !options[static_cast<std::size_t>(Index)]->OptionSelected());
    } else {
      // Shift selects the run from the active option (a multiple list); otherwise the one.
      int lo = multiple && Extend ? std::min(from, Index) : Index,
          hi = multiple && Extend ? std::max(from, Index) : Index;
      for (int i = 0; i < count; ++i) {
        const TWebNode* o = options[static_cast<std::size_t>(i)];
        set(o, i >= lo && i <= hi && !o->Disabled());
      }
    }
  }
  // A Shift run keeps its starting point as the active option.
  if (!(multiple && Extend)) FPage->ListActive[Select] = Index;
  else if (active == FPage->ListActive.end()) FPage->ListActive[Select] = Index;
  // The chosen row is shown.
  int rows = ListBoxRows(*Select), top = ListTop(Select);
  if (Index < top) top = Index;
  else if (Index >= top + rows) top = Index - rows + 1;
  FPage->ListTop[Select] = top;
  FListCursor = Index;
  InvalidateRect(FHandle, nullptr, FALSE);
}

bool TWebView::ListKey(UINT Key) {
  if (!FFocused || !FFocused->Is("select") || !ListBoxRows(*FFocused)) return false;
  int count = static_cast<int>(FFocused->Descendants("option").size());
  auto active = FPage->ListActive.find(FFocused);
  int at = active == FPage->ListActive.end() ? -1 : active->second;
  // A Shift run moves its far end, which FListCursor remembers.
  int cursor = GetKeyState(VK_SHIFT) < 0 && at >= 0 ? FListCursor : at;
  int to;
  switch (Key) {
    case VK_UP: to = cursor - 1; break;
    case VK_DOWN: to = cursor + 1; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = count - 1; break;
    case VK_PRIOR: to = cursor - ListBoxRows(*FFocused); break;
    case VK_NEXT: to = cursor + ListBoxRows(*FFocused); break;
    case VK_SPACE:
      // Space toggles the active option of a multiple list.
      if (at >= 0 && FFocused->HasAttr("multiple")) ChooseListOption(FFocused, at, false, true);
      return true;
    default: return false;
  }
  ChooseListOption(FFocused, std::max(0, to), GetKeyState(VK_SHIFT) < 0, false);
  return true;
}

void TWebView::MoveFocus(bool Backward) {
  if (!FPage) return;
  const auto& all = FPage->Document()->Elements;
  std::vector<TWebNode*> order;
  for (TWebNode* e : all) {
    if (IsFocusable(e) && FPage->BoxOf(e).right > FPage->BoxOf(e).left) order.push_back(e);
  }
  if (order.empty()) return;
  auto it = std::find(order.begin(), order.end(), FFocused);
  TWebNode* next;
  if (it == order.end()) next = Backward ? order.back() : order.front();
  else if (Backward) next = it == order.begin() ? order.back() : *(it - 1);
  else next = it + 1 == order.end() ? order.front() : *(it + 1);
  SetFocusedElement(next);
  // Scroll the focused control into view.
  RECT b = FPage->BoxOf(next);
  RECT c = ClientRect();
  if (b.top < FScroll.y || b.bottom > FScroll.y + c.bottom) ScrollTo(FScroll.x, b.top - c.bottom / 3);
}

void TWebView::Submit(TWebNode* Input) {
  TWebNode* form = Input->FormOwner();
  if (!form) return;
  // Implicit submission: the form's first submit button submits, else the form itself.
  for (TWebNode* e : FPage->Document()->Elements) {
    if (IsSubmitButton(e) && e->FormOwner() == form) {
      if (!e->Disabled()) e->click();
      return;
    }
  }
  form->submit();
}

bool TWebView::PageAccelerator(const MSG& Msg) {
  if (Msg.message != WM_KEYDOWN) return false;
  if (Msg.wParam == VK_TAB) {
    MoveFocus(GetKeyState(VK_SHIFT) < 0);
    return true;
  }
  if (Msg.wParam == VK_RETURN && FFocused) {
    if (FFocused->Is("input") && IsTextInput(FFocused)) Submit(FFocused);
    else if (!FFocused->Is("textarea") && !FFocused->Is("select")) FFocused->click();
    else if (FFocused->Is("select")) {
      if (!ListBoxRows(*FFocused)) PopUpSelect(FFocused);
    } else {
      Char(u'\n');
    }
    InvalidateRect(FHandle, nullptr, FALSE);
    return true;
  }
  return false;
}

bool TWebView::KeyDown(UINT Key) {
  MSG m{FHandle, WM_KEYDOWN, Key, 0, 0, {}};
  if (Host && Host->HostAccelerator(m)) return true;
  if (PageAccelerator(m)) return true;
  RECT c = ClientRect();
  // Caret keys, Backspace and Delete edit a focused text control; a list box moves its choice.
  if (EditKey(Key) || ListKey(Key)) return true;
  switch (Key) {
    case VK_BACK: return true;  // never goes back in the history
    case VK_SPACE:
      if (FFocused && !IsTextInput(FFocused)) {
        if (FFocused->Is("select")) PopUpSelect(FFocused);
        else FFocused->click();
        InvalidateRect(FHandle, nullptr, FALSE);
        return true;
      }
      return false;
    case VK_PRIOR: ScrollTo(FScroll.x, FScroll.y - std::max<int>(kLine, c.bottom - kLine)); return true;
    case VK_NEXT: ScrollTo(FScroll.x, FScroll.y + std::max<int>(kLine, c.bottom - kLine)); return true;
    case VK_HOME: ScrollTo(FScroll.x, 0); return true;
    case VK_END: ScrollTo(FScroll.x, FPage ? FPage->Height() : 0); return true;
    case VK_UP: ScrollTo(FScroll.x, FScroll.y - kLine); return true;
    case VK_DOWN: ScrollTo(FScroll.x, FScroll.y + kLine); return true;
    case VK_LEFT: ScrollTo(FScroll.x - kLine, FScroll.y); return true;
    case VK_RIGHT: ScrollTo(FScroll.x + kLine, FScroll.y); return true;
    default: return false;
  }
}

void TWebView::Char(char16_t C) {
  if (!IsTextInput(FFocused) || FFocused->Disabled() || FFocused->HasAttr("readonly")) return;
  if (C < 0x20 && !(C == u'\n' && FFocused->Is("textarea"))) return;  // control keys are not text
  // A character beyond the first plane comes as two messages.
  if (C >= 0xD800 && C <= 0xDBFF) {
    FHighSurrogate = C;
    return;
  }
  std::u16string text(1, C);
  if (C >= 0xDC00 && C <= 0xDFFF) {
    if (!FHighSurrogate) return;
    text.insert(text.begin(), FHighSurrogate);
  }
  FHighSurrogate = 0;
  // Typing replaces the selection, at the caret.
  ReplaceSelection(text);
}

LRESULT TWebView::Dispatch(UINT Msg, WPARAM WParam, LPARAM LParam) {
  switch (Msg) {
    case WM_PAINT: Paint(); return 0;
    case kRelayout:
      if (FRelayoutPosted) Relayout();
      return 0;
    case kLayoutDone: LayoutDone(); return 0;
    case kReleaseHeld: {
      // One per message, from the loop (a handler may navigate, or free the view).
      FReleasePosted = false;
      if (FHeld.empty() || (FPage && FPage->LayingOut())) return 0;
      std::function<void()> next = std::move(FHeld.front());
      FHeld.pop_front();
      ReleaseHeld();
      next();
      return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_SIZE:
      if (FPage) SyncPage();
      return 0;
    case WM_GETDLGCODE: return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB;
    case WM_VSCROLL:
    case WM_HSCROLL: {
      bool v = Msg == WM_VSCROLL;
      RECT c = ClientRect();
      int page = v ? c.bottom : c.right;
      int pos = v ? FScroll.y : FScroll.x;
      switch (LOWORD(WParam)) {
        case SB_LINEUP: pos -= kLine; break;
        case SB_LINEDOWN: pos += kLine; break;
        case SB_PAGEUP: pos -= page; break;
        case SB_PAGEDOWN: pos += page; break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: pos = HIWORD(WParam); break;
        case SB_TOP: pos = 0; break;
        case SB_BOTTOM: pos = 1 << 30; break;
        default: break;
      }
      if (v) ScrollTo(FScroll.x, pos);
      else ScrollTo(pos, FScroll.y);
      return 0;
    }
    case WM_MOUSEWHEEL:
      ScrollTo(FScroll.x, FScroll.y - GET_WHEEL_DELTA_WPARAM(WParam) * 3 * kLine / WHEEL_DELTA);
      return 0;
    case WM_MOUSEMOVE: MouseMove(GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam)); return 0;
    case WM_SETCURSOR:
      if (LOWORD(LParam) == HTCLIENT) {
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(FHoverLink ? 32649 : 32512)));
        return TRUE;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:  // a quick second click is a click too
      LeftClick(GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam));
      return 0;
    case WM_RBUTTONUP: RightClick(GET_X_LPARAM(LParam), GET_Y_LPARAM(LParam)); return 0;
    case WM_KEYDOWN:
      if (KeyDown(static_cast<UINT>(WParam))) return 0;
      break;
    case WM_CHAR: Char(static_cast<char16_t>(WParam)); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: InvalidateRect(FHandle, nullptr, FALSE); return 0;
    default: break;
  }
  return DefWindowProcW(FHandle, Msg, WParam, LParam);
}

}  // namespace web
