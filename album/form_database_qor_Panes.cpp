// The catalogue window's splitters, in a unit of their own: their names clash with the
// common controls' that the rest of the window uses.
#include "album/form_database_qor.h"
#include "toolbars/DkSplit.h"

void TFormDB_Editor::CreateSplitters() {
  SPLIT_MAIN = new TDkSplitter(this);
  SPLIT_MAIN->SetName("SPLIT_MAIN");
  SPLIT_MAIN->SetAlign(alClient);
  SPLIT_MAIN->SetParent(this);
  SPLIT_MAIN->SetPercent(26);
  SPLIT_MAIN->SetUsePercent(false);
  SPLIT_MAIN->SetPosition(188);

  SPLIT_ARTIST = new TDkSplitter(this);
  SPLIT_ARTIST->SetName("SPLIT_ARTIST");
  SPLIT_ARTIST->SetOrientation(orVertical);
  SPLIT_ARTIST->SetAlign(alClient);
  SPLIT_ARTIST->SetParent(SPLIT_MAIN->Pane(1));
  SPLIT_ARTIST->SetUsePercent(true);
  SPLIT_ARTIST->SetPercent(65);

  FArtistPane = SPLIT_ARTIST->Pane(1);
  FItemPane = SPLIT_ARTIST->Pane(2);
  FRightPane = SPLIT_MAIN->Pane(2);
}

void TFormDB_Editor::ApplySplitter(int Key, int Value) {
  if (Key == 5) SPLIT_MAIN->SetPosition(Value);
  if (Key == 6) SPLIT_ARTIST->SetPercent(Value);
}

int TFormDB_Editor::SplitterValue(int Key) const { return Key == 5 ? SPLIT_MAIN->Position() : SPLIT_ARTIST->Percent(); }
