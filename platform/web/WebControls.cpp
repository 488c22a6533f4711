// The page's form controls as litehtml elements: each draws the document model's state of its
// input, select or text area.
#include "platform/web/WebControls.h"

#include <algorithm>

#include "platform/gui/WinUser.h"
#include "platform/web/WebDocument.h"
#include "platform/web/WebStrings.h"

namespace web {

int ListBoxRows(const TWebNode& Select) {
  if (!Select.Is("select")) return 0;
  std::string size(TrimHtmlSpace(Select.AttrOr("size")));
  int rows = 0;
  for (char c : size) {
    if (c < '0' || c > '9') {
      rows = 0;
      break;
    }
    rows = std::min(rows * 10 + (c - '0'), 1000);
  }
  if (rows > 1) return rows;
  return Select.HasAttr("multiple") ? 4 : 0;
}

std::string ControlCaption(const TWebNode& Node) {
  if (Node.Is("select")) {
    for (const TWebNode* o : Node.Descendants("option")) {
      if (o->OptionSelected()) return CollapseHtmlSpace(o->TextContent());
    }
    return {};
  }
  std::string v = Node.ControlValue();
  if (Node.Is("input") && Node.InputType() == "password") {
    // One dot for each character, not each byte.
    std::size_t chars = Utf8ToUtf16(v).size();
    std::string dots;
    for (std::size_t i = 0; i < chars; ++i) dots += "\xE2\x80\xA2";
    return dots;
  }
  return v;
}

namespace {

void Text(HDC dc, HFONT font, int x, int y, const std::string& utf8, COLORREF colour) {
  std::u16string w = Utf8ToUtf16(utf8);
  if (font) SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  TextOutW(dc, x, y, reinterpret_cast<const WCHAR*>(w.data()), static_cast<int>(w.size()));
}

void FocusFrame(HDC dc, RECT r) {
  InflateRect(&r, -1, -1);
  DrawFocusRect(dc, &r);
}

class TControlElement final : public litehtml::html_tag {
public:
  TControlElement(const std::shared_ptr<litehtml::document>& Doc, IControlSite* Site)
      : litehtml::html_tag(Doc), FSite(Site) {}

  int select(const litehtml::css_selector& selector, bool applyPseudo = true) override {
    FSite->SelectorTried();
    return litehtml::html_tag::select(selector, applyPseudo);
  }
  const litehtml::tchar_t* get_style_property(const litehtml::tchar_t* name, bool inherited,
                                              const litehtml::tchar_t* def = nullptr) const override {
    return FSite->StyleLookup(*this, name,
                              [&] { return litehtml::html_tag::get_style_property(name, inherited, def); });
  }

  void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
    litehtml::html_tag::draw(hdc, x, y, clip);  // the box: background and borders
    TWebNode* node = FSite->NodeOf(*this);
    if (!node) return;
    HDC dc = reinterpret_cast<HDC>(hdc);
    // A control placed or sized past what a page can show is not drawn: the drawing below
    // adds to its edges in int.
    const long long left = static_cast<long long>(m_pos.x) + x, top = static_cast<long long>(m_pos.y) + y;
    const long long edges[] = {left - padding_left() - border_left(), top - padding_top() - border_top(),
                               left + m_pos.width + padding_right() + border_right(),
                               top + m_pos.height + padding_bottom() + border_bottom()};
    for (long long e : edges) {
      if (e < -kMaxControlReach || e > kMaxControlReach) return;
    }
    int saved = FSite->BeginClip(dc);
    auto* font = reinterpret_cast<TPageFont*>(get_font());
    HFONT f = font ? font->Font : nullptr;
    RECT content{static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + m_pos.width),
                 static_cast<int>(top + m_pos.height)};
    RECT box{static_cast<int>(edges[0]), static_cast<int>(edges[1]), static_cast<int>(edges[2]),
             static_cast<int>(edges[3])};
    bool disabled = node->Disabled();
    COLORREF ink = disabled ? RGB(128, 128, 128) : RGB(0, 0, 0);
    std::string type = node->Is("input") ? node->InputType() : std::string();
    if (type == "checkbox" || type == "radio") {
      DrawCheck(dc, box, type == "radio", node->Checked(), ink);
    } else if (int rows = ListBoxRows(*node)) {
      DrawListBox(dc, f, content, font ? font->Height : 13, rows, *node, disabled);
    } else if (node->Is("textarea")) {
      IntersectClipRect(dc, content.left, content.top, content.right, content.bottom);
      int line = font ? font->Height : 13;
      int row = 0;
      std::u16string v = Utf8ToUtf16(node->ControlValue());
      TEditState edit = EditState(node, v.size());
      // Lines past the reach are clipped anyway.
      for (std::size_t start = 0; start <= v.size() && row * static_cast<long long>(line) < kMaxControlReach; ++row) {
        std::size_t end = v.find(u'\n', start);
        if (end == std::u16string::npos) end = v.size();
        DrawEditLine(dc, f, content.left, content.top + row * line, line, v.substr(start, end - start),
                     edit.Shift(static_cast<int>(start)), ink);
        start = end + 1;
      }
    } else {
      // Text inputs and the select: one line of the current value, the select's arrow.
      bool select = node->Is("select");
      RECT textBox = content;
      if (select) {
        RECT arrow{box.right - border_right() - 17, box.top + border_top(), box.right - border_right(),
                   box.bottom - border_bottom()};
        DrawFrameControl(dc, &arrow, DFC_SCROLL, DFCS_SCROLLCOMBOBOX | (disabled ? DFCS_INACTIVE : 0));
        textBox.right = arrow.left - 1;
      }
      IntersectClipRect(dc, textBox.left, textBox.top, textBox.right, textBox.bottom);
      std::u16string caption = Utf8ToUtf16(ControlCaption(*node));
      TEditState edit = select ? TEditState{} : EditState(node, caption.size());
      int shift = edit.Caret >= 0 ? Slide(caption, edit.Caret, textBox.right - textBox.left) : 0;
      DrawEditLine(dc, f, textBox.left - shift, textBox.top, textBox.bottom - textBox.top, caption, edit, ink);
    }
    FSite->EndClip(dc, saved);
    if (FSite->HasFocus(node) &&
        (type == "checkbox" || type == "radio" || (node->Is("select") && !ListBoxRows(*node)))) {
      int s2 = FSite->BeginClip(dc);
      RECT r = box;
      InflateRect(&r, 2, 2);
      FocusFrame(dc, r);
      FSite->EndClip(dc, s2);
    }
  }

  // The caret position nearest a page point (see ControlCaretAt).
  int CaretAt(const TWebNode& node, const RECT& content, int caret, int x, int y) {
    bool area = node.Is("textarea");
    std::u16string v = Utf8ToUtf16(area ? node.ControlValue() : ControlCaption(node));
    std::size_t start = 0, end = v.size();
    int left = content.left;
    if (area) {
      // The row under the point (the last one below the text).
      auto* font = reinterpret_cast<TPageFont*>(get_font());
      int line = font && font->Height > 0 ? font->Height : 13;
      for (int row = std::max(0, (y - content.top) / line); row > 0; --row) {
        std::size_t next = v.find(u'\n', start);
        if (next == std::u16string::npos) break;
        start = next + 1;
      }
      end = std::min(v.find(u'\n', start), v.size());
    } else {
      left -= Slide(v, std::clamp(caret, 0, static_cast<int>(v.size())), content.right - content.left);
    }
    // The nearest boundary between characters (never inside a surrogate pair).
    std::size_t best = start;
    int bestDistance = std::abs(left - x);
    for (std::size_t i = start + 1; i <= end; ++i) {
      if (i < end && v[i] >= 0xDC00 && v[i] <= 0xDFFF) continue;
      int distance = std::abs(left + Width(v.substr(start, i - start)) - x);
      if (distance < bestDistance) {
        best = i;
        bestDistance = distance;
      }
    }
    return static_cast<int>(best);
  }

  // A control's content is its own drawing: a select's sizing text is never shown.
  void draw_children(litehtml::uint_ptr, int, int, const litehtml::position*, litehtml::draw_flag, int) override {}

private:
  // The caret and selection of the line drawn (caret -1: none; From == To: no selection).
  struct TEditState {
    int Caret = -1, From = 0, To = 0;
    TEditState Shift(int Start) const { return TEditState{Caret < 0 ? -1 : Caret - Start, From - Start, To - Start}; }
  };
  TEditState EditState(const TWebNode* node, std::size_t length) const {
    if (!FSite->HasFocus(node)) return {};
    int caret = 0, anchor = 0;
    FSite->SelectionOf(caret, anchor);
    int n = static_cast<int>(length);
    caret = std::clamp(caret, 0, n);
    anchor = std::clamp(anchor, 0, n);
    return TEditState{caret, std::min(caret, anchor), std::max(caret, anchor)};
  }
  // How far a line slides left to keep the caret inside a box that wide.
  int Slide(const std::u16string& line, int caret, int boxWidth) {
    return std::max(0, Width(line.substr(0, static_cast<std::size_t>(caret))) - boxWidth + 1);
  }
  int Width(const std::u16string& text) {
    if (text.empty() || !get_font()) return 0;
    return get_document()->container()->text_width(Utf16ToUtf8(text).c_str(), get_font());
  }
  // One line of an edit: the text, its selected part white on the highlight colour, the caret.
  void DrawEditLine(HDC dc, HFONT f, int x, int y, int height, const std::u16string& line, const TEditState& edit,
                    COLORREF ink) {
    Text(dc, f, x, y, Utf16ToUtf8(line), ink);
    int n = static_cast<int>(line.size());
    int from = std::clamp(edit.From, 0, n), to = std::clamp(edit.To, 0, n);
    // A selection running past the line's end marks its line break too.
    bool pastEnd = edit.To > n && edit.From <= n;
    if (from < to || pastEnd) {
      int x1 = x + Width(line.substr(0, from)), x2 = x + Width(line.substr(0, to)) + (pastEnd ? 4 : 0);
      RECT sel{x1, y, x2, y + height};
      HBRUSH hb = CreateSolidBrush(RGB(0, 0, 128));
      FillRect(dc, &sel, hb);
      DeleteObject(hb);
      Text(dc, f, x1, y, Utf16ToUtf8(line.substr(from, to - from)), RGB(255, 255, 255));
    }
    if (edit.Caret >= 0 && edit.Caret <= n) {
      int cx = x + Width(line.substr(0, edit.Caret));
      RECT caret{cx, y, cx + 1, y + height};
      FillRect(dc, &caret, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
  }

  // A list box: its visible options from the first shown, the selected ones white on the
  // highlight colour, the active one framed while the box has the focus.
  void DrawListBox(HDC dc, HFONT f, const RECT& content, int line, int rows, const TWebNode& select, bool disabled) {
    IntersectClipRect(dc, content.left, content.top, content.right, content.bottom);
    std::vector<const TWebNode*> options = select.Descendants("option");
    int top = FSite->ListTopOf(&select), active = FSite->ListActiveOf(&select);
    for (int row = 0; row < rows && top + row < static_cast<int>(options.size()); ++row) {
      const TWebNode* o = options[static_cast<std::size_t>(top + row)];
      RECT r{content.left, content.top + row * line, content.right, content.top + (row + 1) * line};
      bool grey = disabled || o->Disabled();
      COLORREF ink = grey ? RGB(128, 128, 128) : RGB(0, 0, 0);
      if (o->OptionSelected()) {
        HBRUSH hb = CreateSolidBrush(grey ? RGB(192, 192, 192) : RGB(0, 0, 128));
        FillRect(dc, &r, hb);
        DeleteObject(hb);
        if (!grey) ink = RGB(255, 255, 255);
      }
      Text(dc, f, r.left + 1, r.top, CollapseHtmlSpace(o->TextContent()), ink);
      if (top + row == active && FSite->HasFocus(&select)) DrawFocusRect(dc, &r);
    }
  }

  static void DrawCheck(HDC dc, const RECT& r, bool radio, bool checked, COLORREF ink) {
    HBRUSH ib = CreateSolidBrush(ink);
    HGDIOBJ ob = SelectObject(dc, ib);
    HGDIOBJ op = SelectObject(dc, GetStockObject(NULL_PEN));
    if (radio) {
      // A round box over the square one: white inside a grey ring.
      HBRUSH face = CreateSolidBrush(RGB(192, 192, 192));
      FillRect(dc, &r, face);
      DeleteObject(face);
      SelectObject(dc, GetStockObject(BLACK_PEN));
      SelectObject(dc, GetStockObject(WHITE_BRUSH));
      Ellipse(dc, r.left, r.top, r.right, r.bottom);
      if (checked) {
        SelectObject(dc, ib);
        SelectObject(dc, GetStockObject(NULL_PEN));
        int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        Ellipse(dc, cx - 2, cy - 2, cx + 3, cy + 3);
      }
    } else if (checked) {
      // A tick of two strokes, as the classic check box draws it.
      int x = r.left + (r.right - r.left - 7) / 2, y = r.top + (r.bottom - r.top - 7) / 2;
      for (int i = 0; i < 7; ++i) {
        int top = i < 3 ? y + 2 + i : y + 6 - i;
        RECT s{x + i, top, x + i + 1, top + 3};
        FillRect(dc, &s, ib);
      }
    }
    SelectObject(dc, ob);
    SelectObject(dc, op);
    DeleteObject(ib);
  }

  IControlSite* FSite;
};

}  // namespace

int ControlCaretAt(litehtml::element& Element, const TWebNode& Node, const RECT& Content, int Caret, int X, int Y) {
  auto* control = dynamic_cast<TControlElement*>(&Element);
  return control ? control->CaretAt(Node, Content, Caret, X, Y) : -1;
}

std::shared_ptr<litehtml::element> CreateControlElement(const char* Tag, const litehtml::string_map& Attributes,
                                                        const std::shared_ptr<litehtml::document>& Doc,
                                                        IControlSite* Site) {
  std::string tag = AsciiLower(Tag ? Tag : "");
  if (tag != "input" && tag != "select" && tag != "textarea") return nullptr;
  // Button-like and image inputs were given as BUTTON and IMG; hidden ones have no box.
  (void)Attributes;  // litehtml gives the element its attributes itself
  return std::make_shared<TControlElement>(Doc, Site);
}

}  // namespace web
