// TNotebook: a stack of pages of which one shows at a time, switched by index; no tabs.
// Pages are made by AddPage and owned by the notebook; each fills it. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/Controls.h"

// One page of a notebook: a plain container control.
class TPage : public TCustomControl {
public:
  explicit TPage(TComponent* AOwner);
  std::string ClassName() const override { return "TPage"; }
};

class TNotebook : public TCustomControl {
public:
  explicit TNotebook(TComponent* AOwner);
  std::string ClassName() const override { return "TNotebook"; }

  // A new last page named Caption (shown when it is the first).
  TPage* AddPage(const std::string& Caption);
  int PageCount() const { return int(FPages.size()); }
  TPage* Page(int Index) const;
  // The page's caption as given to AddPage.
  std::string PageCaption(int Index) const;
  int PageIndex() const { return FPageIndex; }
  // Shows page Index and hides the rest; an index out of range changes nothing.
  void SetPageIndex(int Index);
  // After the shown page changed.
  TNotifyEvent OnPageChanged;

private:
  std::vector<TPage*> FPages;
  std::vector<std::string> FCaptions;
  int FPageIndex = -1;
};
