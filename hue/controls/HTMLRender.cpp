// Prepare (parse), layout and paint of the HTML text renderer.
#include <exception>
#include "hue/controls/HTMLRender.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "hue/HueStrUtils.h"
#include "hue/HueTools.h"
#include "hue/controls/HueVCLUtils_Draw.h"
#include "platform/core/CodePages.h"
#include "platform/gui/Forms.h"

namespace {

// Turns text with simple HTML tags into a flat list of items, arranges them in lines, paints them
// and finds the item under a point. The parser gathers characters in a current run, closes it
// where a tag changes the format and, when wrapping, measures as it goes and inserts soft breaks.
// Layout then stores each line's width, height and descent in the break item that starts it.
// DrawText and ItemAtPos rely on these sizes, so a text has to be prepared first. Measuring and
// painting take their shared settings from FCurData, the data currently in use.
const char* const kHueHTMLError = "Hue HTML engine error - the text is not valid HTML";

// Extremes an outside text may ask for; beyond them sums of widths could overflow and
// fonts become unusable.
constexpr int kHueHTMLMaxExtent = 32767;
constexpr int kHueHTMLMaxFontHeight = 1000;

// Relative font sizes use the screen's vertical resolution, which is fixed here.
constexpr int kHueHTMLPixelsPerInch = 96;

// Changes ASCII letters only, so the result does not depend on the locale.
std::u16string HueHTMLLower(std::u16string S) {
  for (auto& c : S)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return S;
}

std::string HueHTMLNarrow(const std::u16string& S) { return WideToAnsi(S); }

// A decimal integer with an optional sign and nothing else; Default otherwise.
int HueHTMLIntDef(const std::u16string& S, int Default) {
  std::size_t i = 0;
  bool neg = false;
  if (i < S.size() && (S[i] == u'+' || S[i] == u'-')) neg = S[i++] == u'-';
  // A sign alone, like an empty string, is no number.
  if (i == S.size()) return Default;
  long long v = 0;
  for (; i < S.size(); ++i) {
    if (S[i] < u'0' || S[i] > u'9') return Default;
    v = v * 10 + (S[i] - u'0');
    // Leaving here keeps v from overflowing on long digit strings. Results lie between -2147483647
    // and 2147483647.
    if (v > 0x7FFFFFFFLL) return Default;
  }
  return static_cast<int>(neg ? -v : v);
}

int HueHTMLClamp(int V, int Lo, int Hi) { return std::max(Lo, std::min(V, Hi)); }

struct THueHTMLAttr {
  std::u16string Name, Value;
};

// The first attribute of that name wins. The pointer leads into Attrs and is good only as long as
// that vector is unchanged.
const std::u16string* HueHTMLFind(const std::vector<THueHTMLAttr>& Attrs, const char16_t* Name) {
  for (const auto& a : Attrs)
    if (a.Name == Name) return &a.Value;
  return nullptr;
}

}  // namespace

// Brings the height two units nearer to zero whichever sign it has: -11 gives -9 and 11 gives 9.
int HueHTMLScriptHeight(int Height) { return Height - 2 * SignOfInt(Height); }

// ---------------------------------------------------------------------------------
// Items

void THueHTMLItem::AssignFormat(const THueHTMLItem& Source) {
  // Copies the format alone. ItemType, Text and the measured sizes stay the target's own, so a run
  // can pass its format to a break or a picture.
  Style = Source.Style;
  FontHeight = Source.FontHeight;
  FontBgColor = Source.FontBgColor;
  FontColor = Source.FontColor;
  LinkRef = Source.LinkRef;
  FontName = Source.FontName;
  OverColor = Source.OverColor;
  Indent = Source.Indent;
  Flags = Source.Flags;
}

int THueHTMLItem::GetWidth() {
  THueHTMLRender* r = FOwner->FRender;
  switch (ItemType) {
    case hikText: {
      // A negative TWidth means not measured yet; AddChars and Wrap set it back whenever they
      // change the text.
      if (TWidth < 0) {
        int h = (Flags & (hifSubscript | hifSuperscript)) ? HueHTMLScriptHeight(FontHeight) : FontHeight;
        r->SetMeasureFont(*this, h);
        std::u16string buf = Text;
        RECT rc{0, 0, 0, 0};
        DrawTextWide(r->MeasureCanvas()->Handle(), buf.data(), static_cast<int>(buf.size()), rc,
                     DT_CALCRECT | DT_SINGLELINE | DT_BOTTOM | DT_NOPREFIX);
        // The cap keeps later sums of widths small enough for an int.
        TWidth = std::min(rc.right - rc.left + 1, kHueHTMLMaxExtent);
      }
      return TWidth;
    }
    case hikListSpacer: {
      r->SetMeasureFont(*this, FontHeight);
      TEXTMETRICW tm;
      GetTextMetricsW(r->MeasureCanvas()->Handle(), &tm);
      // The widest character of the font sets how far one list level is indented.
      return tm.tmMaxCharWidth;
    }
    default: return Width;
  }
}

int THueHTMLItem::GetHeight(int& Descent) {
  Descent = 0;
  switch (ItemType) {
    case hikText: {
      THueHTMLRender* r = FOwner->FRender;
      // Must be the same reduced height that GetWidth and DrawText use, or the line sizes would
      // not fit the painted text.
      int h = (Flags & (hifSubscript | hifSuperscript)) ? HueHTMLScriptHeight(FontHeight) : FontHeight;
      r->SetMeasureFont(*this, h);
      TEXTMETRICW tm;
      GetTextMetricsW(r->MeasureCanvas()->Handle(), &tm);
      Descent = tm.tmDescent;
      return std::abs(tm.tmHeight);
    }
    case hikImage: return Height;
    default: return 0;
  }
}

int THueHTMLBreakItem::GetWidth() {
  // Only a list item has a width here, that of its bullet. DrawText uses it as the diameter and
  // paints the bullet to the left of the line's text.
  if (ItemType != hikListItem) return 0;
  THueHTMLRender* r = FOwner->FRender;
  r->SetMeasureFont(*this, FontHeight);
  TEXTMETRICW tm;
  GetTextMetricsW(r->MeasureCanvas()->Handle(), &tm);
  return tm.tmAveCharWidth;
}

int THueHTMLBreakItem::GetHeight(int& ADescent) {
  ADescent = 0;
  const int h = std::abs(FOwner->DefaultHeight);
  switch (ItemType) {
    case hikSoftBreak:
    case hikBreak:
    case hikListItem: return h;
    // The paragraph that opens the text gets the plain height, later ones one and a half times as
    // much as a gap: for a DefaultHeight of -11 that is 11 and 17, as MulDiv rounds 16.5 up.
    case hikParagraph: return !FOwner->Items.empty() && FOwner->Items.front().get() == this ? h : MulDiv(h, 3, 2);
    default: return 0;
  }
}

// ---------------------------------------------------------------------------------
// Prepare

struct TFontSettings {
  std::u16string Name;
  TColor Color = clWindowText;
  TColor BgColor = clNone;
  int Height = -11;
  int OverColor = 0;
};

// Serves for one Run: it walks the text once and appends the items to the data in text order. The
// renderer supplies the measuring canvas and the pictures.
class THueHTMLParser {
public:
  THueHTMLParser(THueHTMLRender& Render, THueHTMLData& Data, int MaxWidth, bool AutoWrap)
      : R(Render), D(Data), FMaxWidth(MaxWidth), FAutoWrap(AutoWrap) {}

  void Run(const std::u16string& Text) {
    T = &Text;
    // Without a NUL find returns npos, the largest value, and the size wins.
    N = std::min(Text.size(), Text.find(u'\0'));
    FCur = NewText();
    FCur->Style = D.DefaultStyle;
    FCur->FontName = D.DefaultFont;
    FCur->FontColor = D.DefaultColor;
    FCur->FontBgColor = D.DefaultBgColor;
    FCur->FontHeight = HueHTMLClamp(D.DefaultHeight, -kHueHTMLMaxFontHeight, kHueHTMLMaxFontHeight);
    // The base settings, which a "/font" returns to when no other font tag is open.
    FSettings = TFontSettings{D.DefaultFont, D.DefaultColor, D.DefaultBgColor, FCur->FontHeight, 0};

    while (P < N) {
      const char16_t c = Text[P];
      if (c == u'<') {
        if (!Tag()) break;
      } else if (c == u'\r') {
        ++P;
        // A CR and the LF behind it leave nothing, not even a blank, so the words on both sides
        // join.
        if (P < N && Text[P] == u'\n') ++P;
      } else if (c == u'&') {
        Entity();
      } else if (c == u' ') {
        ++P;
        AddBlank();
      } else if (c >= 0xD800 && c <= 0xDBFF && P + 1 < N && Text[P + 1] >= 0xDC00 && Text[P + 1] <= 0xDFFF) {
        // Both halves of a surrogate pair go in together, because Wrap may move the units just
        // added to the next line and must not part them.
        AddChars(Text.substr(P, 2));
        P += 2;
      } else {
        AddChars(std::u16string(1, c));
        ++P;
      }
    }
    // The last run is still open here; it joins the list unless it is an empty text run.
    if (!(FCur->ItemType == hikText && FCur->Text.empty())) D.Items.push_back(std::move(FCur));
    // Layout and ItemAtPos cast the first item to a break item, so the list has to begin with a
    // line start. The paragraph is added even for an empty text.
    if (D.Items.empty() || D.Items.front()->ItemType != hikParagraph) {
      auto p = NewBreak(hikParagraph);
      p->Style = D.DefaultStyle;
      p->FontName = D.DefaultFont;
      p->FontColor = D.DefaultColor;
      p->FontBgColor = D.DefaultBgColor;
      p->FontHeight = FSettings.Height;
      D.Items.insert(D.Items.begin(), std::move(p));
    }
  }

private:
  std::unique_ptr<THueHTMLItem> NewText() {
    auto i = std::make_unique<THueHTMLItem>(&D);
    i->ItemType = hikText;
    return i;
  }
  std::unique_ptr<THueHTMLBreakItem> NewBreak(BYTE Kind) {
    auto i = std::make_unique<THueHTMLBreakItem>(&D);
    i->ItemType = Kind;
    return i;
  }

  // Null until the first break has been parsed, since the paragraph added in front comes only at
  // the end of Run.
  THueHTMLBreakItem* LastLineStart() const {
    for (auto it = D.Items.rbegin(); it != D.Items.rend(); ++it)
      if ((*it)->IsLineStart()) return static_cast<THueHTMLBreakItem*>(it->get());
    return nullptr;
  }
  int LastAlign() const {
    const THueHTMLBreakItem* b = LastLineStart();
    return b ? b->Align : 0;
  }

  // The current run goes to the list unless it is an empty text run; a new run with
  // its format follows.
  void CloseRun() {
    // The format is copied before FCur is given away.
    auto next = NewText();
    next->AssignFormat(*FCur);
    if (FCur->ItemType != hikText || !FCur->Text.empty()) D.Items.push_back(std::move(FCur));
    FCur = std::move(next);
  }

  void AddBlank() {
    // Blanks in a row collapse to one within a run. A blank that opens a new run is kept, even if
    // the run before ended with one.
    if (FCur->Text.empty() || FCur->Text.back() != u' ') AddChars(u" ");
  }

  void AddChars(const std::u16string& S) {
    FCur->Text += S;
    // The cached width no longer fits the text and must go before Wrap measures.
    FCur->TWidth = -1;
    if (FAutoWrap) Wrap(S.size());
  }

  // Indent of the current line plus the widths of the items on it so far.
  int CurrentX() const {
    int x = 0;
    for (auto it = D.Items.rbegin(); it != D.Items.rend(); ++it) {
      if ((*it)->IsLineStart()) return x + (*it)->Indent;
      x += (*it)->GetWidth();
    }
    return x;
  }

  void Wrap(std::size_t Added) {
    if (FMaxWidth >= FCur->GetWidth() + CurrentX()) return;
    std::u16string& t = FCur->Text;
    const std::size_t blank = t.rfind(u' ');
    // The paragraph start that every text gets goes in front of an empty list, so a run
    // with nothing before it is the first on its line too.
    const bool first = D.Items.empty() || D.Items.back()->IsLineStart();
    // A single character too wide for the line stays: breaking before it would only
    // leave an empty line above it.
    if (blank == std::u16string::npos && first && t.size() == Added) return;
    // Three ways to cut. With a blank, the part behind the last one moves on: "one tw" leaves "one
    // " and carries "tw". Without a blank, a run that opens its line gives up just the units added
    // last, and any other run moves to the next line whole.
    std::u16string carry;
    if (blank == std::u16string::npos && first) {
      carry = t.substr(t.size() - Added);
      t.resize(t.size() - Added);
    } else if (blank == std::u16string::npos) {
      carry.swap(t);
    } else {
      carry = t.substr(blank + 1);
      t.resize(blank + 1);
    }
    FCur->TWidth = -1;
    const bool emptyRun = FCur->ItemType == hikText && t.empty();
    auto soft = NewBreak(hikSoftBreak);
    // The break takes the format while FCur still exists; the next run gets it back from the
    // break, as FCur may have been moved into the list by then.
    soft->AssignFormat(*FCur);
    if (const THueHTMLBreakItem* last = LastLineStart()) {
      // The continued line keeps the alignment and list data of the line it was cut from.
      soft->Align = last->Align;
      soft->Descent = last->Descent;
      soft->ListLevel = last->ListLevel;
      soft->ListValue = last->ListValue;
    }
    if (!emptyRun) D.Items.push_back(std::move(FCur));
    auto next = NewText();
    next->AssignFormat(*soft);
    next->Text = std::move(carry);
    D.Items.push_back(std::move(soft));
    FCur = std::move(next);
  }

  void Entity() {
    const std::u16string& s = *T;
    ++P;
    std::size_t end = P;
    while (end < N && s[end] != u';') ++end;
    std::u16string name = s.substr(P, end - P);
    // The name reaches to the next ";" or, without one, to the end of the text, and all of it is
    // consumed.
    P = end < N ? end + 1 : N;
    if (!name.empty() && name[0] == u'#') {
      // Numbers up to U+10FFFF give their character; surrogates, larger and unreadable
      // numbers a blank.
      const std::u16string digits = name.substr(1);
      long long v = digits.empty() ? -1 : 0;
      for (char16_t d : digits) {
        // The range test comes before the next digit is added, so a long number cannot overflow v.
        if (d < u'0' || d > u'9' || v > 0x10FFFF) {
          v = -1;
          break;
        }
        v = v * 10 + (d - u'0');
      }
      if (v < 1 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) v = 32;
      if (v == 32) {
        // A numeric blank collapses with a blank before it, unlike the named "nbsp".
        AddBlank();
      } else if (v > 0xFFFF) {
        // Splits the character into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits give
        // 0xD83D and whose lower ten bits give 0xDE00.
        v -= 0x10000;
        std::u16string pair{static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
        AddChars(pair);
      } else {
        AddChars(std::u16string(1, static_cast<char16_t>(v)));
      }
      return;
    }
    static const struct {
      const char16_t* Name;
      char16_t Char;
    } kNamed[] = {{u"nbsp", 32},     {u"amp", u'&'},    {u"quot", u'"'},   {u"gt", u'>'},
                  {u"lt", u'<'},     {u"euro", 0x20AC}, {u"sect", 0x00A7}, {u"reg", 0x00AE},
                  {u"copy", 0x00A9}, {u"para", 0x00B6}, {u"trade", 0x2122}};
    // Entity names match in any case. An unknown name adds nothing to the text.
    const std::u16string lower = HueHTMLLower(name);
    for (const auto& e : kNamed)
      if (lower == e.Name) {
        AddChars(std::u16string(1, e.Char));  // the blank of "nbsp" is always added
        return;
      }
  }

  // False when the text ends inside the tag: the tag is dropped and the parse ends.
  bool Tag() {
    const std::u16string& s = *T;
    ++P;
    std::u16string name;
    while (P < N && s[P] != u' ' && s[P] != u'>') name += s[P++];
    if (name == u"!--") {
      const std::size_t close = s.find(u"-->", P);
      // A comment that is not closed takes the rest of the text with it.
      P = close == std::u16string::npos || close >= N ? N : close + 3;
      return true;
    }
    if (P >= N) return false;
    name = HueHTMLLower(name);
    std::vector<THueHTMLAttr> attrs;
    if (s[P] == u' ') {
      std::size_t close = P;
      while (close < N && s[close] != u'>') ++close;
      // The first ">" ends the tag, also when it stands inside a quoted value.
      if (close >= N) {
        P = N;
        return false;
      }
      attrs = SplitAttrs(s.substr(P + 1, close - P - 1));
      P = close;
    }
    ++P;  // the ">"
    Apply(name, attrs);
    return true;
  }

  static std::vector<THueHTMLAttr> SplitAttrs(const std::u16string& S) {
    std::vector<std::u16string> parts;
    std::u16string part;
    char16_t quote = 0;
    for (char16_t c : S) {
      // Blanks inside quotes do not separate attributes. The quotes stay in the part for now and
      // are stripped once name and value are split.
      if (quote) {
        if (c == quote) quote = 0;
        part += c;
      } else if (c == u' ') {
        if (!part.empty()) parts.push_back(std::move(part));
        part.clear();
      } else {
        if (c == u'"' || c == u'\'') quote = c;
        part += c;
      }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    std::vector<THueHTMLAttr> attrs;
    for (const auto& p : parts) {
      const std::size_t eq = p.find(u'=');
      // A word without "=" is dropped, so the text: href="a b" x, gives the one attribute href
      // with the value: a b.
      if (eq == std::u16string::npos) continue;
      THueHTMLAttr a{HueHTMLLower(p.substr(0, eq)), p.substr(eq + 1)};
      if (!a.Value.empty() && (a.Value[0] == u'"' || a.Value[0] == u'\'')) {
        const char16_t q = a.Value[0];
        a.Value.erase(0, 1);
        // Only a closing quote of the same kind as the opening one is removed.
        if (!a.Value.empty() && a.Value.back() == q) a.Value.pop_back();
      }
      attrs.push_back(std::move(a));
    }
    return attrs;
  }

  void SwitchStyle(TFontStyle Style, bool On) {
    // The run is closed first, so the text gathered so far keeps its old style.
    CloseRun();
    if (On) FCur->Style |= FontStyle(Style);
    else FCur->Style &= static_cast<TFontStyles>(~FontStyle(Style));
  }
  void SwitchFlag(DWORD Flag, bool On) {
    CloseRun();
    if (On) FCur->Flags |= Flag;
    else FCur->Flags &= ~Flag;
  }
  void TakeSettings() {
    // Style, flags, link and indent are left alone, so a font tag does not end bold text or an
    // open link.
    FCur->FontName = FSettings.Name;
    FCur->FontColor = FSettings.Color;
    FCur->FontBgColor = FSettings.BgColor;
    FCur->FontHeight = FSettings.Height;
    FCur->OverColor = FSettings.OverColor;
  }

  // Steps of "li" and "/ul": the current item goes to the list unless empty, and a
  // line break at the end of the list goes.
  void EndListLine(THueHTMLItem& Format) {
    // Saved first, because FCur may be moved away in the next step. The caller has to put a new
    // run in FCur afterwards.
    Format.AssignFormat(*FCur);
    if (!(FCur->ItemType == hikText && FCur->Text.empty())) D.Items.push_back(std::move(FCur));
    // The caller adds a line start of its own. With two "/ul" in a row the second removes the
    // break of the first, and one line break remains instead of two.
    if (!D.Items.empty() && D.Items.back()->ItemType == hikBreak) D.Items.pop_back();
  }

  TColor ReadColor(const std::u16string& V, TColor Current, TColor Default) {
    if (!V.empty() && V[0] == u'#') {
      constexpr std::int32_t kBad = static_cast<std::int32_t>(0x80000000u);
      const std::int32_t v = HexToIntDef(HueHTMLNarrow(V.substr(1)), kBad);
      // An unreadable number gives the default colour, while an unknown name below keeps the
      // current one.
      if (v == kBad) return Default;
      // The digits are red, green, blue, but a TColor has red in its lowest byte: "#FF8040" is
      // shifted to 0xFF804000 and reversed to 0x004080FF.
      return static_cast<TColor>(ReverseBytes32(static_cast<DWORD>(v) << 8));
    }
    std::u16string name = V;
    // Colours are looked up with the prefix "cl", so "red" becomes "clred"; a name that has it
    // already is used as it is.
    if (name.compare(0, 2, u"cl") != 0) name = u"cl" + name;
    TColor c;
    return IdentToColor(HueHTMLNarrow(name), c) ? c : Current;
  }

  void Apply(const std::u16string& Name, const std::vector<THueHTMLAttr>& Attrs) {
    if (Name == u"b" || Name == u"/b") return SwitchStyle(fsBold, Name[0] != u'/');
    if (Name == u"i" || Name == u"/i") return SwitchStyle(fsItalic, Name[0] != u'/');
    if (Name == u"u" || Name == u"/u") return SwitchStyle(fsUnderline, Name[0] != u'/');
    if (Name == u"strikeout" || Name == u"/strikeout") return SwitchStyle(fsStrikeOut, Name[0] != u'/');
    if (Name == u"sub" || Name == u"/sub") return SwitchFlag(hifSubscript, Name[0] != u'/');
    if (Name == u"sup" || Name == u"/sup") return SwitchFlag(hifSuperscript, Name[0] != u'/');
    if (Name == u"p") {
      CloseRun();
      auto p = NewBreak(hikParagraph);
      p->AssignFormat(*FCur);
      if (const auto* a = HueHTMLFind(Attrs, u"align")) {
        const std::u16string v = HueHTMLLower(*a);
        // Any other value, like a missing attribute, aligns to the left; the alignment of the
        // paragraph before is not inherited.
        p->Align = v == u"center" ? 1 : v == u"right" ? 2 : 0;
      }
      if (const auto* v = HueHTMLFind(Attrs, u"indent"))
        p->Indent = HueHTMLClamp(HueHTMLIntDef(*v, 0), 0, kHueHTMLMaxExtent);
      // Passes the paragraph's indent on to the text that follows and, through it, to later
      // breaks.
      FCur->AssignFormat(*p);
      D.Items.push_back(std::move(p));
      return;
    }
    if (Name == u"br") {
      CloseRun();
      auto b = NewBreak(hikBreak);
      b->AssignFormat(*FCur);
      // The new line keeps the alignment of the one it ends, so a centred paragraph stays centred.
      b->Align = LastAlign();
      D.Items.push_back(std::move(b));
      return;
    }
    if (Name == u"ul") {
      CloseRun();
      ++FListLevel;
      // As a spacer the empty run measures one indent step in the current font. The width is
      // remembered, so "/ul" takes back the same amount even if the font has changed meanwhile.
      FCur->ItemType = hikListSpacer;
      const int w = FCur->GetWidth();
      FSpacers.push_back(w);
      FCur->Indent = HueHTMLClamp(FCur->Indent + w, 0, kHueHTMLMaxExtent);
      return;
    }
    if (Name == u"li") {
      THueHTMLItem format(&D);
      EndListLine(format);
      auto li = NewBreak(hikListItem);
      li->AssignFormat(format);
      li->ListLevel = FListLevel;
      li->ListValue = -1;
      D.Items.push_back(std::move(li));
      FCur = NewText();
      FCur->AssignFormat(format);
      return;
    }
    if (Name == u"/ul") {
      THueHTMLItem format(&D);
      EndListLine(format);
      // An unbalanced "/ul" keeps the level and indent where they are.
      if (FListLevel > 0) --FListLevel;
      if (!FSpacers.empty()) {
        // Two nested lists with steps of 12 go from 24 to 12 and then to 0.
        format.Indent = std::max(0, format.Indent - FSpacers.back());
        FSpacers.pop_back();
      }
      auto b = NewBreak(hikBreak);
      b->AssignFormat(format);
      b->Align = LastAlign();
      D.Items.push_back(std::move(b));
      FCur = NewText();
      FCur->AssignFormat(format);
      return;
    }
    if (Name == u"img") {
      const auto* src = HueHTMLFind(Attrs, u"src");
      if (!src || src->empty()) return;
      CloseRun();
      auto pic = std::make_unique<THueHTMLItem>(&D);
      pic->ItemType = hikImage;
      pic->AssignFormat(*FCur);
      pic->Text = *src;
      TBitmap* image = nullptr;
      // The picture is asked for here just to learn its size. DrawText asks again by the source
      // kept in Text, so no pointer is stored.
      R.TriggerImageNeeded(*src, image);
      const int iw = image ? image->Width() : 0, ih = image ? image->Height() : 0;
      const auto* w = HueHTMLFind(Attrs, u"width");
      const auto* h = HueHTMLFind(Attrs, u"height");
      // An attribute goes before the picture's own size, which also stands in for an unreadable
      // number. Without a picture the size is 0 unless an attribute gives it.
      pic->Width = HueHTMLClamp(w ? HueHTMLIntDef(*w, iw) : iw, 0, kHueHTMLMaxExtent);
      pic->Height = HueHTMLClamp(h ? HueHTMLIntDef(*h, ih) : ih, 0, kHueHTMLMaxExtent);
      D.Items.push_back(std::move(pic));
      return;
    }
    if (Name == u"a") {
      // An "a" without attributes changes nothing; one that has some but lacks "href" still makes
      // a link, with an empty reference.
      if (Attrs.empty()) return;
      CloseRun();
      FCur->Flags |= hifLink;
      const auto* href = HueHTMLFind(Attrs, u"href");
      FCur->LinkRef = href ? *href : std::u16string();
      return;
    }
    if (Name == u"/a") {
      CloseRun();
      FCur->Flags &= ~hifLink;
      FCur->LinkRef.clear();
      return;
    }
    if (Name == u"hr") {
      CloseRun();
      // A break on either side puts the rule on a line of its own. A rule that keeps the width 0
      // is painted up to the width of the text area.
      auto b1 = NewBreak(hikBreak);
      b1->AssignFormat(*FCur);
      b1->Align = LastAlign();
      D.Items.push_back(std::move(b1));
      auto rule = std::make_unique<THueHTMLItem>(&D);
      rule->ItemType = hikRule;
      rule->AssignFormat(*FCur);
      if (const auto* w = HueHTMLFind(Attrs, u"width"))
        rule->Width = HueHTMLClamp(HueHTMLIntDef(*w, 0), 0, kHueHTMLMaxExtent);
      D.Items.push_back(std::move(rule));
      auto b2 = NewBreak(hikBreak);
      b2->AssignFormat(*FCur);
      b2->Align = LastAlign();
      D.Items.push_back(std::move(b2));
      return;
    }
    if (Name == u"font") {
      CloseRun();
      // Saves the settings outside the tag for the matching "/font".
      FStack.push_back(FSettings);
      TFontSettings s{FCur->FontName, FCur->FontColor, FCur->FontBgColor, FCur->FontHeight, FCur->OverColor};
      // When both are given "name" wins, being looked up last.
      for (const char16_t* key : {u"face", u"name"})
        if (const auto* v = HueHTMLFind(Attrs, key); v && !v->empty()) s.Name = *v;
      if (const auto* v = HueHTMLFind(Attrs, u"size")) {
        int h;
        // A signed size is in points relative to the default: with a DefaultHeight of -11, "+2"
        // makes 3 pixels after rounding and gives -14. An unsigned size is used as the font height
        // itself.
        if (!v->empty() && ((*v)[0] == u'+' || (*v)[0] == u'-'))
          h = D.DefaultHeight - MulDiv(HueHTMLIntDef(*v, 0), kHueHTMLPixelsPerInch, 72);
        else h = HueHTMLIntDef(*v, D.DefaultHeight);
        s.Height = HueHTMLClamp(h, -kHueHTMLMaxFontHeight, kHueHTMLMaxFontHeight);
      }
      bool coloured = false;
      if (const auto* v = HueHTMLFind(Attrs, u"color")) {
        s.Color = ReadColor(*v, s.Color, D.DefaultColor);
        coloured = true;
      }
      if (const auto* v = HueHTMLFind(Attrs, u"bgcolor")) s.BgColor = ReadColor(*v, s.BgColor, D.DefaultBgColor);
      // Counts the open font tags that set a colour; "/font" brings back the old count with the
      // other settings.
      if (coloured) ++s.OverColor;
      FSettings = s;
      TakeSettings();
      return;
    }
    if (Name == u"/font") {
      CloseRun();
      // A "/font" too many takes nothing off the stack and applies the settings in force once
      // more.
      if (!FStack.empty()) {
        FSettings = FStack.back();
        FStack.pop_back();
      }
      TakeSettings();
      return;
    }
    // "/p", "html" and every other name: consumed.
  }

  THueHTMLRender& R;
  THueHTMLData& D;
  int FMaxWidth;
  bool FAutoWrap;
  // Points to the argument of Run and is good only during that call.
  const std::u16string* T = nullptr;
  // N is the end of the text to parse, P the next unit to read.
  std::size_t N = 0, P = 0;
  // The run being built; it is not in the data's list until it is closed.
  std::unique_ptr<THueHTMLItem> FCur;
  TFontSettings FSettings;
  // Settings to return to, one entry for each open font tag.
  std::vector<TFontSettings> FStack;
  // The indent each open list has added, innermost last.
  std::vector<int> FSpacers;
  int FListLevel = 0;
};

// ---------------------------------------------------------------------------------
// Renderer

THueHTMLRender::THueHTMLRender() : FData(std::make_unique<THueHTMLData>(this)), FBitmap(std::make_unique<TBitmap>()) {
  FCurData = FData.get();
  // Measuring needs no window: the main window's DC when there is one, else the screen's.
  HWND main = Application && Application->MainForm() && Application->MainForm()->HandleAllocated()
      ? Application->MainForm()->Handle()
      : nullptr;
  HDC wdc = GetDC(main);
  // The memory DC lives as long as the renderer; the window's or screen's DC is needed only as its
  // model and goes back at once.
  FDC = CreateCompatibleDC(wdc);
  ReleaseDC(main, wdc);
  FCanvas = std::make_unique<TCanvas>();
  FCanvas->SetHandle(FDC);
}

THueHTMLRender::~THueHTMLRender() {
  // The canvas lets go of the DC before the DC is deleted.
  FCanvas->SetHandle(nullptr);
  FCanvas.reset();
  if (FDC) DeleteDC(FDC);
}

void THueHTMLRender::TriggerImageNeeded(const std::u16string& Src, TBitmap*& Image) {
  // Stays null when no handler is set or the handler supplies nothing, so callers have to test it.
  Image = nullptr;
  if (OnImageNeeded) OnImageNeeded(this, Src, Image);
}

void THueHTMLRender::SetMeasureFont(const THueHTMLItem& Item, int Height) {
  TFont* f = FCanvas->Font();
  // Links are measured in the link style, as DrawText paints them; any other style would give
  // wrong widths.
  const TFontStyles style = (Item.Flags & hifLink) ? FCurData->LinkStyle : Item.Style;
  const std::string name = HueHTMLNarrow(Item.FontName);
  // Each property is set only if it differs, since wrapping measures again after every character
  // added.
  if (f->Style() != style) f->SetStyle(style);
  if (f->Charset() != FCurData->Charset) f->SetCharset(FCurData->Charset);
  if (f->Name() != name) f->SetName(name);
  if (f->Height() != Height) f->SetHeight(Height);
}

void THueHTMLRender::PrepareText(const std::u16string& Text, int MaxWidth, bool AutoWrap) {
  PrepareToData(Text, MaxWidth, FData.get(), AutoWrap);
}

void THueHTMLRender::PrepareToData(const std::u16string& Text, int MaxWidth, THueHTMLData* Data, bool AutoWrap) {
  THueHTMLData* previous = FCurData;
  // SetMeasureFont reads charset and link style from FCurData, so the data being prepared has to
  // be the current one until Layout is done.
  FCurData = Data;
  Data->ClearItems();
  Data->TextWidth = Data->TextHeight = 0;
  try {
    THueHTMLParser parser(*this, *Data, MaxWidth, AutoWrap);
    parser.Run(Text);
    Layout(*Data);
  } catch (...) {
    // Not a swallow: whatever the parser raised becomes the renderer's own error, with the
    // parser's nested inside it, and the data is left empty rather than half laid out.
    Data->ClearItems();
    Data->TextWidth = Data->TextHeight = 0;
    // The previous data is put back on the failing path too, before the error leaves.
    FCurData = previous;
    std::throw_with_nested(Exception(kHueHTMLError));
  }
  FCurData = previous;
}

void THueHTMLRender::Layout(THueHTMLData& Data) {
  auto& items = Data.Items;
  int textW = 0, textH = 0;
  for (std::size_t i = 0; i < items.size();) {
    // The cast holds because the list starts with a paragraph and j stops at the next line start,
    // where the outer loop goes on.
    auto* start = static_cast<THueHTMLBreakItem*>(items[i].get());
    int d = 0;
    // The break's own height is the least a line can have, so an empty line still takes room.
    int maxH = start->GetHeight(d), maxD = 0, sum = 0;
    std::size_t j = i + 1;
    for (; j < items.size() && !items[j]->IsLineStart(); ++j) {
      THueHTMLItem* it = items[j].get();
      const int w = it->GetWidth();
      int desc = 0;
      const int h = it->GetHeight(desc);
      // Pictures and rules keep the width the parser gave them; for a rule DrawText needs the 0
      // that stands for full width.
      if (it->ItemType != hikImage && it->ItemType != hikRule) it->Width = w;
      if (it->ItemType != hikImage) it->Height = h;
      int lh = h, ld = desc;
      // A shifted run needs more room. With height 16 and descent 3 a subscript counts as height
      // 20 and descent 7, a superscript as height 26 and descent -5, which cannot lower the line's
      // descent below 0.
      if (it->Flags & hifSubscript) {
        ld = desc + h / 4;
        lh = h + (h >> 2);
      } else if (it->Flags & hifSuperscript) {
        ld = desc - h / 2;
        lh = h + h * 2 / 3;
      }
      // Capped so that a very long line cannot overflow the sum.
      sum = std::min(sum + w, kHueHTMLMaxExtent * 4);
      maxH = std::max(maxH, lh);
      maxD = std::max(maxD, ld);
    }
    start->Width = start->Indent + sum;
    start->Height = maxH;
    start->Descent = maxD;
    textW = std::max(textW, start->Width);
    textH += maxH;
    i = j;
  }
  Data.TextWidth = textW;
  Data.TextHeight = textH;
}

namespace {

// The start x of a line by its alignment within W.
int HueHTMLLineX(const THueHTMLBreakItem& Start, int W) {
  // A line wider than the area is placed as if the area had the line's width, so it does not start
  // far to the left.
  W = std::max(Start.Width, W);
  switch (Start.Align) {
    case 1: return (W - Start.Width - 1) / 2;
    case 2: return W - Start.Width - 1;
    default: return Start.Indent;
  }
}

TColor HueHTMLBlend(TColor C, TColor Blend) {
  if (Blend == clNone) return C;
  const COLORREF b = ColorToRGB(Blend);
  // Brightness of the blend colour from 0 to 255: white gives 255 and darkens the text colour,
  // pure red gives 76 and lightens it.
  const int lum = (GetRValue(b) * 30 + GetGValue(b) * 59 + GetBValue(b) * 11) / 100;
  return lum > 128 ? DarkenColor(C, 50) : LightenColor(C, 50);
}

}  // namespace

void THueHTMLRender::DrawText(TCanvas* Canvas, POINT Origin, const RECT& R, TColor BlendColor) {
  THueHTMLData& data = *FCurData;
  if (data.Items.empty() || !Canvas) return;
  // One pixel more than the rectangle in each direction; the final copy takes the extra pixel off
  // again.
  const int bw = R.right - R.left + 1, bh = R.bottom - R.top + 1;
  if (bw <= 1 || bh <= 1) return;
  FBitmap->SetSize(bw, bh);
  TCanvas* bc = FBitmap->Canvas();
  HDC bdc = bc->Handle();
  // The bitmap starts with what is already on the target, so text without a background colour lies
  // on top of it.
  BitBlt(bdc, 0, 0, bw, bh, Canvas->Handle(), R.left, R.top, SRCCOPY);
  // Runs of different heights on one line share a baseline, so TextOutW gets the baseline as its
  // y.
  SetTextAlign(bdc, TA_BASELINE);
  bc->Font()->SetCharset(data.Charset);
  data.Rect = R;

  int y = 0, x = 0, W = bw;
  THueHTMLBreakItem* line = nullptr;
  for (auto& up : data.Items) {
    THueHTMLItem* it = up.get();
    if (it->IsLineStart()) {
      if (line) y += line->Height;
      // Origin is the scroll offset. Once a line starts below the visible part, the rest cannot
      // show either.
      if (y > bh + Origin.y) break;
      line = static_cast<THueHTMLBreakItem*>(it);
      W = std::max(line->Width, bw);
      x = HueHTMLLineX(*line, bw);
      if (it->ItemType == hikListItem) {
        const int b = it->GetWidth();
        // Leaves one pixel between the bullet and the start of the line.
        const int left = x - Origin.x - b - 1;
        const int top = y - Origin.y + line->Descent + (line->Height - line->Descent - b) / 2;
        bc->Brush()->SetStyle(bsSolid);
        bc->Brush()->SetColor(HueHTMLBlend(it->FontColor, BlendColor));
        bc->Ellipse(left, top, left + b, top + b);
      }
      continue;
    }
    if (!line) continue;
    switch (it->ItemType) {
      case hikImage: {
        TBitmap* image = nullptr;
        TriggerImageNeeded(it->Text, image);
        if (image && !image->Empty()) {
          // Through the picture's own canvas: its bitmap may be selected there already.
          // The part drawn is clipped to the picture.
          HDC idc = image->Canvas()->Handle();
          // The colour of the bottom left pixel counts as transparent.
          const COLORREF tc = GetPixel(idc, 0, image->Height() - 1);
          // The picture is clipped, not scaled: a larger width or height attribute just leaves
          // room around it.
          const int w = std::min(it->Width, image->Width()), h = std::min(it->Height, image->Height());
          if (w > 0 && h > 0) TransparentBlt(bc->Handle(), x - Origin.x, y - Origin.y, w, h, idc, 0, 0, w, h, tc);
        }
        // Moves on even when no picture came, so the rest of the line stays where Layout put it.
        x += it->Width;
        break;
      }
      case hikRule: {
        const int top = y - Origin.y + line->Height / 2;
        // A width of 0 draws to the right end of the area or of the line, whichever is wider. The
        // rule does not advance x.
        RECT r{x - Origin.x, top, it->Width ? x - Origin.x + it->Width : W, top + 2};
        RECT inner;
        DrawFrameSides(bc->Handle(), r, clBtnShadow, clBtnFace, THueBorderSides{ebsTop, ebsBottom}, inner);
        break;
      }
      case hikText: {
        const bool script = it->Flags & (hifSubscript | hifSuperscript);
        TFont* f = bc->Font();
        f->SetColor(HueHTMLBlend((it->Flags & hifLink) ? data.LinkColor : it->FontColor, BlendColor));
        f->SetStyle((it->Flags & hifLink) ? data.LinkStyle : it->Style);
        f->SetName(HueHTMLNarrow(it->FontName));
        f->SetHeight(script ? HueHTMLScriptHeight(it->FontHeight) : it->FontHeight);
        // Without a background colour the text is drawn transparent; otherwise the colour fills
        // the box behind the characters.
        if (it->FontBgColor == clNone) {
          bc->Brush()->SetStyle(bsClear);
        } else {
          bc->Brush()->SetStyle(bsSolid);
          bc->Brush()->SetColor(it->FontBgColor);
        }
        HDC dc = bc->Handle();
        if (it->FontBgColor == clNone) {
          SetBkMode(dc, TRANSPARENT);
        } else {
          SetBkMode(dc, OPAQUE);
          SetBkColor(dc, ColorToRGB(it->FontBgColor));
        }
        // The baseline lies the line's descent above its bottom: a line at 0 with height 20 and
        // descent 4 has it at 16.
        int base = y - Origin.y + line->Height - line->Descent;
        // The same shifts Layout allowed for: half the height up for a superscript, a quarter down
        // for a subscript.
        if (it->Flags & hifSuperscript) base -= it->Height / 2;
        else if (it->Flags & hifSubscript) base += it->Height / 4;
        TextOutW(dc, x - Origin.x, base, it->Text.data(), static_cast<int>(it->Text.size()));
        x += it->Width;
        break;
      }
      default:  // spacers draw nothing and keep x
        break;
    }
  }
  // The bitmap is used again by later calls, so the alignment goes back to the usual one.
  SetTextAlign(bdc, TA_TOP);
  BitBlt(Canvas->Handle(), R.left, R.top, bw - 1, bh - 1, bc->Handle(), 0, 0, SRCCOPY);
}

THueHTMLItem* THueHTMLRender::ItemAtPos(POINT Point, POINT Origin, const RECT& R) {
  THueHTMLData& data = *FCurData;
  // From here on the point is in text coordinates, with the scroll offset added.
  const POINT p{Point.x + Origin.x, Point.y + Origin.y};
  auto& items = data.Items;
  int top = 0;
  for (std::size_t i = 0; i < items.size();) {
    auto* line = static_cast<THueHTMLBreakItem*>(items[i].get());
    std::size_t j = i + 1;
    while (j < items.size() && !items[j]->IsLineStart()) ++j;
    // The first line whose bottom lies below the point is the one hit; lines are stacked without
    // gaps.
    if (p.y < top + line->Height) {
      // Can be true only for a point above the first line.
      if (p.y < top) return nullptr;
      const int bottom = top + line->Height;
      int x = HueHTMLLineX(*line, R.right - R.left);
      for (std::size_t k = i + 1; k < j; ++k) {
        THueHTMLItem* it = items[k].get();
        int h = it->Height, d = 0;
        if (it->Flags & (hifSubscript | hifSuperscript)) h = it->GetHeight(d);
        // A superscript's box is moved up by half its height, as its text is when painted.
        const int s = (it->Flags & hifSuperscript) ? h / 2 : 0;
        // The box stands on the bottom of the line. Its edges count as inside, so on a shared edge
        // the left item wins.
        if (x <= p.x && p.x <= x + it->Width && bottom - h - s <= p.y && p.y <= bottom - s) return it;
        // As painted: rules and spacers take no room along the line.
        if (it->ItemType != hikRule && it->ItemType != hikListSpacer) x += it->Width;
      }
      // On the line, but beside its items.
      return nullptr;
    }
    top += line->Height;
    i = j;
  }
  return nullptr;
}

bool THueHTMLRender::IsCursorOverLink(POINT Point, POINT Origin, const RECT& R, std::u16string& HRef) {
  // Emptied first, so the caller does not keep an old link when nothing is hit.
  HRef.clear();
  THueHTMLItem* it = ItemAtPos(Point, Origin, R);
  // Only text counts: a picture inside a link is not reported. A link without a reference returns
  // true with an empty HRef.
  if (!it || it->ItemType != hikText || !(it->Flags & hifLink)) return false;
  HRef = it->LinkRef;
  return true;
}
