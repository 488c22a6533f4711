// TNotebook: its pages, made and owned by it, and the switch of the one shown by index.
#include "platform/gui/Notebook.h"

TPage::TPage(TComponent* AOwner) : TCustomControl(AOwner) {
  SetAlign(alClient);
  SetVisible(false);
}

TNotebook::TNotebook(TComponent* AOwner) : TCustomControl(AOwner) { SetBounds(0, 0, 150, 150); }

TPage* TNotebook::AddPage(const std::string& Caption) {
  auto* page = new TPage(this);
  page->SetParent(this);
  FPages.push_back(page);
  FCaptions.push_back(Caption);
  if (FPageIndex < 0) SetPageIndex(0);
  return page;
}

TPage* TNotebook::Page(int Index) const {
  return Index >= 0 && Index < PageCount() ? FPages[std::size_t(Index)] : nullptr;
}

std::string TNotebook::PageCaption(int Index) const {
  return Index >= 0 && Index < PageCount() ? FCaptions[std::size_t(Index)] : std::string();
}

void TNotebook::SetPageIndex(int Index) {
  if (Index < 0 || Index >= PageCount() || Index == FPageIndex) return;
  FPageIndex = Index;
  // The new page shows before the old one hides, so the notebook never flashes empty.
  FPages[std::size_t(Index)]->SetVisible(true);
  for (int i = 0; i < PageCount(); ++i)
    if (i != Index) FPages[std::size_t(i)]->SetVisible(false);
  if (OnPageChanged) OnPageChanged(this);
}
