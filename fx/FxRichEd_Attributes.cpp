// TFxTextAttributes and TFxParaAttributes over the character and paragraph format
// messages.
#include <algorithm>

#include "fx/FxRichEd.h"
#include "platform/core/CodePages.h"

namespace {

// Reads and writes the formatting of a rich-edit control by sending it one format structure per
// call, with no cached copy on this side. A getter fetches the whole structure through Get and
// picks out one field; a setter fills in one field, names it in dwMask and hands it to Set, so
// attributes outside the mask keep their state. The scope number chosen at construction decides
// whether character writes reach the default text, the selection or the word around it. Both
// Assign methods copy many attributes in one message by widening the mask. Sizes and indents are
// points outside and twips inside, 20 to the point.
WPARAM ScopeFlags(int scope) {
  return scope == 0 ? SCF_DEFAULT : scope == 1 ? SCF_SELECTION : SCF_SELECTION | SCF_WORD;
}

}  // namespace

CHARFORMAT2W TFxTextAttributes::Get() const {
  CHARFORMAT2W f;
  // Testing for a window first keeps a mere read from creating one, since asking for Handle would.
  // Scope 2 reads like scope 1, because the word flag belongs to writing only.
  if (FEdit->HandleAllocated())
    SendMessageW(FEdit->Handle(), EM_GETCHARFORMAT, FScope == 0 ? SCF_DEFAULT : SCF_SELECTION,
                 reinterpret_cast<LPARAM>(&f));
  return f;
}

void TFxTextAttributes::Set(CHARFORMAT2W& Format) const {
  if (!FEdit->HandleAllocated()) return;
  SendMessageW(FEdit->Handle(), EM_SETCHARFORMAT, ScopeFlags(FScope), reinterpret_cast<LPARAM>(&Format));
}

BYTE TFxTextAttributes::Charset() const { return Get().bCharSet; }
void TFxTextAttributes::SetCharset(BYTE Value) {
  CHARFORMAT2W f;
  f.dwMask = CFM_CHARSET;
  f.bCharSet = Value;
  Set(f);
}

TColor TFxTextAttributes::Color() const {
  CHARFORMAT2W f = Get();
  // With the automatic flag set, crTextColor carries no usable colour, so the flag has to be
  // tested before the field.
  return (f.dwEffects & CFE_AUTOCOLOR) ? clWindowText : static_cast<TColor>(f.crTextColor);
}
void TFxTextAttributes::SetColor(TColor Value) {
  CHARFORMAT2W f;
  f.dwMask = CFM_COLOR;
  // The mask bit CFM_COLOR covers both the flag and the colour value. Leaving the flag clear in
  // the other branch is what ends automatic colouring.
  if (Value == clWindowText || Value == clDefault) f.dwEffects = CFE_AUTOCOLOR;
  else f.crTextColor = ColorToRGB(Value);
  Set(f);
}

std::string TFxTextAttributes::Name() const {
  CHARFORMAT2W f = Get();
  return WideToMultiByte(CP_UTF8, f.szFaceName);
}
void TFxTextAttributes::SetName(const std::string& Value) {
  CHARFORMAT2W f;
  f.dwMask = CFM_FACE;
  std::u16string w = MultiByteToWide(CP_UTF8, Value);
  // At most LF_FACESIZE - 1 UTF-16 units are copied, 31 of 32, which leaves the last one for the
  // terminator. Longer names are cut.
  std::copy_n(w.begin(), std::min<size_t>(w.size(), LF_FACESIZE - 1), f.szFaceName);
  Set(f);
}

TFontStyles TFxTextAttributes::Style() const {
  CHARFORMAT2W f = Get();
  TFontStyles s = 0;
  if (f.dwEffects & CFE_BOLD) s |= FontStyle(fsBold);
  if (f.dwEffects & CFE_ITALIC) s |= FontStyle(fsItalic);
  if (f.dwEffects & CFE_UNDERLINE) s |= FontStyle(fsUnderline);
  if (f.dwEffects & CFE_STRIKEOUT) s |= FontStyle(fsStrikeOut);
  return s;
}
void TFxTextAttributes::SetStyle(TFontStyles Value) {
  CHARFORMAT2W f;
  // All four bits are in the mask whatever Value holds, so a style missing from Value is switched
  // off rather than left alone. An empty set gives plain text.
  f.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
  if (Value & FontStyle(fsBold)) f.dwEffects |= CFE_BOLD;
  if (Value & FontStyle(fsItalic)) f.dwEffects |= CFE_ITALIC;
  if (Value & FontStyle(fsUnderline)) f.dwEffects |= CFE_UNDERLINE;
  if (Value & FontStyle(fsStrikeOut)) f.dwEffects |= CFE_STRIKEOUT;
  Set(f);
}

// Integer division drops fractions of a point: a height of 165 twips, 8.25 points, reads as 8.
// Writing that 8 back would store 160.
int TFxTextAttributes::Size() const { return Get().yHeight / 20; }
void TFxTextAttributes::SetSize(int Value) {
  CHARFORMAT2W f;
  f.dwMask = CFM_SIZE;
  f.yHeight = Value * 20;
  Set(f);
}

TFontPitch TFxTextAttributes::Pitch() const {
  switch (Get().bPitchAndFamily & 3) {
    case 2: return fpFixed;
    case 1: return fpVariable;
    default: return fpDefault;
  }
}
void TFxTextAttributes::SetPitch(TFontPitch Value) {
  CHARFORMAT2W f;
  f.bPitchAndFamily = static_cast<BYTE>(Value == fpFixed ? 2 : Value == fpVariable ? 1 : 0);
  Set(f);  // no mask bit: nothing changes
}

void TFxTextAttributes::Assign(const TPersistent* Source) {
  if (const auto* font = dynamic_cast<const TFont*>(Source)) {
    CHARFORMAT2W f;
    f.dwMask = CFM_SIZE | CFM_EFFECTS | CFM_FACE | CFM_CHARSET | CFM_WEIGHT;
    // CFM_EFFECTS also covers protection and links, which a font knows nothing about. With those
    // bits left in, the clear effect flags would strip both from the text.
    f.dwMask &= ~CFM_PROTECTED & ~CFM_LINK;
    f.yHeight = font->Size() * 20;
    TFontStyles s = font->Style();
    if (s & FontStyle(fsBold)) f.dwEffects |= CFE_BOLD;
    if (s & FontStyle(fsItalic)) f.dwEffects |= CFE_ITALIC;
    if (s & FontStyle(fsUnderline)) f.dwEffects |= CFE_UNDERLINE;
    if (s & FontStyle(fsStrikeOut)) f.dwEffects |= CFE_STRIKEOUT;
    if (font->Color() == clWindowText || font->Color() == clDefault) f.dwEffects |= CFE_AUTOCOLOR;
    else f.crTextColor = ColorToRGB(font->Color());
    std::u16string face = MultiByteToWide(CP_UTF8, font->Name());
    std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), f.szFaceName);
    f.bCharSet = font->Charset();
    // Weight is sent along with the bold flag and must agree with it, as both describe the same
    // property.
    f.wWeight = static_cast<WORD>((s & FontStyle(fsBold)) ? FW_BOLD : FW_NORMAL);
    Set(f);
    return;
  }
  if (const auto* other = dynamic_cast<const TFxTextAttributes*>(Source)) {
    CHARFORMAT2W f = other->Get();
    // Replaces the mask the control returned, so every attribute is written, including protection
    // and link state, which the font branch leaves untouched.
    f.dwMask = CFM_ALL;
    Set(f);
    return;
  }
  TPersistent::Assign(Source);
}

void TFxTextAttributes::AssignTo(TPersistent* Dest) const {
  if (auto* font = dynamic_cast<TFont*>(Dest)) {
    // Each getter here sends its own query to the control. Automatic colour arrives in the font as
    // clWindowText, which Assign turns back into the automatic flag.
    font->SetColor(Color());
    font->SetName(Name());
    font->SetCharset(Charset());
    font->SetStyle(Style());
    font->SetSize(Size());
    font->SetPitch(Pitch());
    return;
  }
  TPersistent::AssignTo(Dest);
}

// ---------------------------------------------------------------------------------

PARAFORMAT2 TFxParaAttributes::Get() const {
  PARAFORMAT2 p;
  // Reading leaves an absent window absent; the structure then goes back as it was constructed.
  if (FEdit->HandleAllocated()) SendMessageW(FEdit->Handle(), EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&p));
  return p;
}

void TFxParaAttributes::Set(PARAFORMAT2& Format) {
  // Writes make the window.
  SendMessageW(FEdit->Handle(), EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&Format));
}

TParaAlignment TFxParaAttributes::Alignment() const {
  switch (Get().wAlignment) {
    case PFA_RIGHT: return TParaAlignment::paRightJustify;
    case PFA_CENTER: return TParaAlignment::paCenter;
    case PFA_JUSTIFY: return TParaAlignment::paJustify;
    default: return TParaAlignment::paLeftJustify;
  }
}
void TFxParaAttributes::SetAlignment(TParaAlignment Value) {
  PARAFORMAT2 p;
  p.dwMask = PFM_ALIGNMENT;
  // The enum starts at 0 and the PFA_ constants at 1 in the same order: paCenter is 2 and becomes
  // PFA_CENTER, 3. Reordering the enum would break this sum, though not the switch in Alignment.
  p.wAlignment = static_cast<WORD>(static_cast<int>(Value) + 1);
  Set(p);
}

int TFxParaAttributes::Numbering() const { return Get().wNumbering; }
void TFxParaAttributes::SetNumbering(int Value) {
  // The indent goes out as a separate message before the numbering. Turning numbering on with an
  // indent of 4 raises it to 10, while 12 stays; turning it off discards the indent either way.
  if (Value == 0) SetLeftIndent(0);
  else if (LeftIndent() < 10) SetLeftIndent(10);
  PARAFORMAT2 p;
  p.dwMask = PFM_NUMBERING;
  p.wNumbering = static_cast<WORD>(Value);
  Set(p);
}

int TFxParaAttributes::FirstIndent() const { return Get().dxStartIndent / 20; }
void TFxParaAttributes::SetFirstIndent(int Value) {
  PARAFORMAT2 p;
  p.dwMask = PFM_STARTINDENT;
  p.dxStartIndent = Value * 20;
  Set(p);
}
int TFxParaAttributes::LeftIndent() const { return Get().dxOffset / 20; }
void TFxParaAttributes::SetLeftIndent(int Value) {
  PARAFORMAT2 p;
  p.dwMask = PFM_OFFSET;
  // dxOffset is the indent of the second and later lines relative to the first, so it is
  // independent of dxStartIndent, which FirstIndent uses.
  p.dxOffset = Value * 20;
  Set(p);
}
int TFxParaAttributes::RightIndent() const { return Get().dxRightIndent / 20; }
void TFxParaAttributes::SetRightIndent(int Value) {
  PARAFORMAT2 p;
  p.dwMask = PFM_RIGHTINDENT;
  p.dxRightIndent = Value * 20;
  Set(p);
}

int TFxParaAttributes::Tab(int Index) const {
  // Indexes outside the fixed array read as 0 here and are ignored by SetTab, so neither touches
  // memory beyond it.
  if (Index < 0 || Index >= MAX_TAB_STOPS) return 0;
  return Get().rgxTabs[Index] / 20;
}
void TFxParaAttributes::SetTab(int Index, int Value) {
  if (Index < 0 || Index >= MAX_TAB_STOPS) return;
  // The tab mask replaces the complete list of stops, so the present ones are fetched first and
  // only one entry is changed.
  PARAFORMAT2 p = Get();
  p.rgxTabs[Index] = Value * 20;
  p.dwMask = PFM_TABSTOPS;
  // With one stop set, writing index 3 makes the count 4, and entries 1 and 2 go out as Get
  // returned them. The count never shrinks here.
  if (p.cTabCount < Index + 1) p.cTabCount = static_cast<SHORT>(Index + 1);
  Set(p);
}
int TFxParaAttributes::TabCount() const { return Get().cTabCount; }

void TFxParaAttributes::Assign(const TPersistent* Source) {
  if (const auto* other = dynamic_cast<const TFxParaAttributes*>(Source)) {
    PARAFORMAT2 p = other->Get();
    // PFM_ALL makes the write cover the whole paragraph format instead of just the fields flagged
    // by the read.
    p.dwMask = PFM_ALL;
    Set(p);
    return;
  }
  TPersistent::Assign(Source);
}
