// The wide status bar's panel and simple texts.
#include "uni/UniComCtrls.h"

#include <vector>

#include "uni/UniForms.h"

// Keeps wide status bar texts beside the framework's 8-bit ones. Panel and simple texts are read
// and written through shadow helpers that are given both forms, and the wide simple text first
// gets the 8-bit one's number of leading TABs: two wanted and none present adds two, one wanted
// and three present drops two. Application hints end up in these same texts, and mirroring
// rewrites the panels in place from temporary copies.
std::u16string MatchLeadingTabs(const std::u16string& Wide, const std::string& Ansi) {
  std::size_t want = Ansi.find_first_not_of('\t');
  // No other character means the text is empty or all TABs, so its length is the count.
  if (want == std::string::npos) want = Ansi.size();
  std::size_t have = Wide.find_first_not_of(u'\t');
  if (have == std::u16string::npos) have = Wide.size();
  if (have == want) return Wide;
  if (have < want) return std::u16string(want - have, u'\t') + Wide;
  return Wide.substr(have - want);
}

// ---------------------------------------------------------------------------------
// Panels

std::u16string TUniStatusPanel::Text() { return ReadWideShadow(FTextShadow, TStatusPanel::Text()); }

void TUniStatusPanel::SetText(const std::u16string& Value) {
  WriteWideShadow(Value, FTextShadow, TStatusPanel::Text(), [this](const std::string& A) { TStatusPanel::SetText(A); });
}

void TUniStatusPanel::Assign(TStatusPanel* Source) {
  if (!Source || Source == this) return;
  SetWidth(Source->Width());
  SetAlignment(Source->Alignment());
  SetBevel(Source->Bevel());
  SetStyle(Source->Style());
  TStatusPanel::SetText(Source->Text());
  // A wide source then sets the text again from its wide form; for a plain panel the 8-bit text
  // stands.
  if (auto* wide = dynamic_cast<TUniStatusPanel*>(Source)) SetText(wide->Text());
}

// ---------------------------------------------------------------------------------
// Status bar

TUniCustomStatusBar::TUniCustomStatusBar(TComponent* AOwner) : TUniControlPart<TCustomStatusBar>(AOwner) {
  // Panels() casts to the wide type without a check, so the collection must be replaced before
  // anything uses it.
  ReplacePanels(std::make_unique<TUniStatusPanels>(this));
  // The platform has no hint action: the application's hint event stands in for it.
  auto* events = new TApplicationEvents(this);
  events->OnHint = [this](TObject*) { ApplicationHint(); };
}

std::u16string TUniCustomStatusBar::SimpleText() const {
  // The getter is const, yet it updates the mutable shadow so that the TABs agree before the
  // shadow is read.
  FSimpleTextShadow = MatchLeadingTabs(FSimpleTextShadow, TStatusBar::SimpleText());
  return ReadWideShadow(FSimpleTextShadow, TStatusBar::SimpleText());
}

void TUniCustomStatusBar::SetSimpleText(const std::u16string& Value) {
  WriteWideShadow(Value, FSimpleTextShadow, TStatusBar::SimpleText(),
                  [this](const std::string& A) { TStatusBar::SetSimpleText(A); });
}

void TUniCustomStatusBar::ApplicationHint() {
  if (!FAutoHint || ComponentState().Contains(csDestroying)) return;
  if (OnHint) {
    OnHint(this);
    return;
  }
  std::u16string hint = UniApplication()->WideHint();
  if (!SimplePanel() && Panels()->Count() > 0) Panels()->Items(0)->SetText(hint);
  else SetSimpleText(hint);
}

void TUniCustomStatusBar::FlipChildren(bool) {
  if (!HandleAllocated() || SimplePanel() || Panels()->Count() == 0) return;
  TUniStatusPanels* panels = Panels();
  int count = panels->Count();
  int lastWidth = ClientWidth();
  // The last panel counts as what the others leave of the client width: 300 with panels of 50 and
  // 80 before it gives 170.
  for (int i = 0; i < count - 1; ++i) lastWidth -= panels->Items(i)->Width();
  int firstWidth = panels->Items(0)->Width();
  // Copies first: the panels are overwritten in place.
  TUniStatusPanels copies(this);
  for (int i = 0; i < count; ++i) copies.Add()->Assign(panels->Items(i));
  for (int i = 0; i < count; ++i) panels->Items(i)->Assign(copies.Items(count - 1 - i));
  // Assign has brought the stored widths along, so the last panel's shown width is put in here:
  // 50, 80, 170 becomes 170, 80, 50. A single panel keeps its stored width.
  if (count > 1) {
    panels->Items(count - 1)->SetWidth(firstWidth);
    panels->Items(0)->SetWidth(lastWidth);
  }
  Invalidate();
}
