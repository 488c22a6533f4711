#include "platform/web/WebControls.h"

#include <algorithm>

#include "platform/gui/WinUser.h"
#include "platform/web/WebDocument.h"
#include "platform/web/WebStrings.h"

namespace web {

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

  void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
    litehtml::html_tag::draw(hdc, x, y, clip);  // the box: background and borders
    TWebNode* node = FSite->NodeOf(*this);
    if (!node) return;
    HDC dc = reinterpret_cast<HDC>(hdc);
    litehtml::position p = m_pos;
    p.x += x;
    p.y += y;
    int saved = FSite->BeginClip(dc);
    auto* font = reinterpret_cast<TPageFont*>(get_font());
    HFONT f = font ? font->Font : nullptr;
    RECT content{p.left(), p.top(), p.right(), p.bottom()};
    RECT box{content.left - padding_left() - border_left(), content.top - padding_top() - border_top(),
             content.right + padding_right() + border_right(), content.bottom + padding_bottom() + border_bottom()};
    bool disabled = node->Disabled();
    COLORREF ink = disabled ? RGB(128, 128, 128) : RGB(0, 0, 0);
    std::string type = node->Is("input") ? node->InputType() : std::string();
    if (type == "checkbox" || type == "radio") {
      DrawCheck(dc, box, type == "radio", node->Checked(), ink);
    } else if (node->Is("textarea")) {
      IntersectClipRect(dc, content.left, content.top, content.right, content.bottom);
      int line = font ? font->Height : 13;
      int row = 0;
      std::string v = node->ControlValue();
      for (std::size_t start = 0; start <= v.size(); ++row) {
        std::size_t end = v.find('\n', start);
        if (end == std::string::npos) end = v.size();
        std::string l = v.substr(start, end - start);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        Text(dc, f, content.left, content.top + row * line, l, ink);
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
      std::string caption = ControlCaption(*node);
      Text(dc, f, textBox.left, textBox.top, caption, ink);
      if (FSite->HasFocus(node) && !select) {
        // The caret after the text: typing always appends.
        int width = 0;
        if (font) width = get_document()->container()->text_width(caption.c_str(), get_font());
        RECT caret{textBox.left + width, textBox.top, textBox.left + width + 1, textBox.bottom};
        FillRect(dc, &caret, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      }
    }
    FSite->EndClip(dc, saved);
    if (FSite->HasFocus(node) && (type == "checkbox" || type == "radio" || node->Is("select"))) {
      int s2 = FSite->BeginClip(dc);
      RECT r = box;
      InflateRect(&r, 2, 2);
      FocusFrame(dc, r);
      FSite->EndClip(dc, s2);
    }
  }

private:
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
