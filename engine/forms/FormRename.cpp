// The quick rename dialog's load, store and first focus.
#include "engine/forms/FormRename.h"

using namespace engineforms;

TFormRename::TFormRename(TComponent* AOwner) : TForm(AOwner) {
  SetUpDialog(this, "FormRename", "Rename", bsSizeToolWin, 520, 206);
  SetDialogKeys(this, true, true);
  Heading = PlaceHeading(this, "Quick Rename", 520);
  gbOld = PlaceGroup(this, this, u"Old Name", 8, 54, 504, 50);
  // Anchored left and right, so the groups and the edits in them widen with the window and long
  // names show more.
  gbOld->SetAnchors(TAnchors{akLeft, akTop, akRight});
  edOldName = Place<TUniEdit>(this, gbOld, 10, 20, 484, 21);
  edOldName->SetAnchors(TAnchors{akLeft, akTop, akRight});
  edOldName->SetReadOnly(true);
  gbNew = PlaceGroup(this, this, u"New Name", 8, 110, 504, 50);
  gbNew->SetAnchors(TAnchors{akLeft, akTop, akRight});
  edNewName = PlaceCombo(this, gbNew, 10, 20, 484);
  edNewName->SetAnchors(TAnchors{akLeft, akTop, akRight});
  btOK = PlaceButton(this, this, u"OK", 356, 172, 75, 0, mrOk);
  btCancel = PlaceButton(this, this, u"Cancel", 437, 172, 75, 0, mrCancel);
  for (THuePopupButton* b : {btOK, btCancel}) b->SetAnchors(TAnchors{akRight, akBottom});
  OnActivate = [this](TObject* Sender) { FormActivate(Sender); };
}

// The text set here may not be the one first seen: when there are suggestions, FormActivate
// selects the first of them afterwards. With an empty list NewName stays.
void TFormRename::Load(const TRenameModel& Model) {
  edOldName->SetText(Model.OldName);
  edNewName->Items()->Clear();
  for (const std::u16string& s : Model.Suggestions) edNewName->Items()->Add(s);
  edNewName->SetText(Model.NewName);
}

void TFormRename::Store(TRenameModel& Model) const { Model.NewName = edNewName->GetWideText(); }

// Runs its work once only. Activation comes again whenever the user returns from another window,
// and selecting the first suggestion then would overwrite a name already typed. The focus is set
// here and not in the constructor, because the window has to be showing to take it.
void TFormRename::FormActivate(TObject*) {
  if (!FirstShow) return;
  FirstShow = false;
  if (edNewName->Items()->Count() > 0) edNewName->SetItemIndex(0);
  if (edNewName->CanFocus()) edNewName->SetFocus();
}
