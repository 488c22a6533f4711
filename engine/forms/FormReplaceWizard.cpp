// The replace wizard's pairs of texts and fields, with the rows shown and added.
#include "engine/forms/FormReplaceWizard.h"

#include <string>

#include "tags/Unicode.h"

using namespace engineforms;

TFormReplaceWizard::TFormReplaceWizard(TComponent* AOwner) : TForm(AOwner) {
  // The window is named after the command that opens it, not after its class.
  SetUpDialog(this, "FormReplaceWizard", "Words replacement wizard", bsSizeable, 560, 440);
  // Enter is not a dialog key here, so pressing it in a text box does not start the replacement;
  // Escape still cancels.
  SetDialogKeys(this, false, true);
  Heading = PlaceHeading(this, "Possibilities", 560);
  LabelInfo = PlaceLabel(this, this, "You may find, delete or replace any text in tags.", 10, 52);
  LabelExample = PlaceLabel(
      this, this, "Example: You want replace old link in comment tag field on a new link. Or replace bad words.", 10,
      68);
  gbOptions = PlaceGroup(this, this, u"Replace options", 8, 86, 544, 308);
  gbOptions->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
  gbEditor = PlaceGroup(this, gbOptions, u"Words Editor", 8, 18, 380, 282);
  gbEditor->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
  PlaceLabel(this, gbEditor, "Search text:", 10, 24);
  SearchText = Place<TUniEdit>(this, gbEditor, 90, 20, 200, 21);
  PlaceLabel(this, gbEditor, "Replace with:", 10, 50);
  ReplaceText = Place<TUniEdit>(this, gbEditor, 90, 46, 200, 21);
  // The tags 1 to 3 pick the case in btAddClick.
  btAdd = PlaceButton(this, gbEditor, u"Add", 298, 18, 74, 1);
  btDelete = PlaceButton(this, gbEditor, u"Delete", 298, 46, 74, 2);
  btDeleteAll = PlaceButton(this, gbEditor, u"Clear all", 298, 74, 74, 3);
  for (THuePopupButton* b : {btAdd, btDelete, btDeleteAll})
    b->OnClick = [this](TObject* Sender) { btAddClick(Sender); };
  WordsList = Place<TUniListView>(this, gbEditor, 10, 104, 362, 170);
  WordsList->SetAnchors(TAnchors{akLeft, akTop, akRight, akBottom});
  WordsList->SetRowSelect(true);
  WordsList->SetReadOnly(true);
  for (const char16_t* c : {u"Search Text", u"Replace With"}) {
    TUniListColumn* column = WordsList->Columns()->Add();
    column->SetCaption(c);
    column->SetWidth(170);
  }
  WordsList->OnClick = [this](TObject* Sender) { WordsListClick(Sender); };

  gbFields = PlaceGroup(this, gbOptions, u"Search and Replace in", 396, 18, 140, 282);
  // Without akLeft this group keeps its width and moves with the right edge, while the editor
  // group beside it takes up the extra width.
  gbFields->SetAnchors(TAnchors{akTop, akRight, akBottom});
  const struct {
    THueCheckBox** Box;
    const char16_t* Caption;
  } boxes[] = {{&cbArtist, u"Artist"},   {&cbTitle, u"Title"},       {&cbAlbum, u"Album"},         {&cbYear, u"Year"},
               {&cbComment, u"Comment"}, {&cbComposer, u"Composer"}, {&cbCopyright, u"Copyright"}, {&cbLink, u"Link"}};
  int i = 0;
  // The eighth box, Link, has i = 7 and stands at y = 22 + 7 * 22 = 176; with a height of 17 it
  // ends at 193, above the button at 206. A ninth row would run into that button.
  for (const auto& b : boxes) {
    *b.Box = PlaceCheck(this, gbFields, b.Caption, 12, 22 + i * 22, 120);
    ++i;
  }
  btSelectAll = PlaceButton(this, gbFields, u"Select All", 12, 206, 116, 1);
  btUnselect = PlaceButton(this, gbFields, u"Unselect", 12, 238, 116, 2);
  for (THuePopupButton* b : {btSelectAll, btUnselect})
    b->OnClick = [this](TObject* Sender) { SetAllChecks(this, dynamic_cast<TComponent*>(Sender)->Tag()); };

  btOK = PlaceButton(this, this, u"Replace", 396, 404, 75, 0, mrOk);
  btCancel = PlaceButton(this, this, u"Cancel", 477, 404, 75, 0, mrCancel);
  for (THuePopupButton* b : {btOK, btCancel}) b->SetAnchors(TAnchors{akRight, akBottom});
  // Shows the form's own model as it was created, so the boxes and the list agree with it even
  // before a caller loads another.
  Load(Model);
}

// Paired by index with the model's Checks in Load and Store, so the order must not change on one
// side alone.
std::array<THueCheckBox*, 8> TFormReplaceWizard::Boxes() const {
  return {cbArtist, cbTitle, cbAlbum, cbYear, cbComment, cbComposer, cbCopyright, cbLink};
}

// Rebuilds the list from Model.Rows in the same order, so a row's index in the list is its index
// in the model; btAddClick relies on this when it deletes. The update calls keep the list from
// repainting for each row. Clearing the items also drops the selection.
void TFormReplaceWizard::ShowRows() {
  WordsList->Items()->BeginUpdate();
  WordsList->Items()->Clear();
  for (const auto& [search, replacement] : Model.Rows) {
    TUniListItem* row = WordsList->Items()->Add();
    row->SetCaption(search);
    row->SubItems()->Add(replacement);
  }
  WordsList->Items()->EndUpdate();
}

// The buttons change Model.Rows first and the list is then redrawn from it, so the list is never
// edited directly. An unknown tag, or a delete that was refused, returns before the redraw.
void TFormReplaceWizard::btAddClick(TObject* Sender) {
  auto* c = dynamic_cast<TComponent*>(Sender);
  if (!c) return;
  switch (c->Tag()) {
    case 1: Model.Add(SearchText->Text(), ReplaceText->Text()); break;
    case 2: {
      TListItem* selected = WordsList->Selected();
      // With no row selected the index passed is -1, which the model turns down; the user is then
      // told to select one and nothing changes.
      if (!Model.Delete(selected ? selected->Index() : -1)) {
        const std::u16string caption = UTF8ToWide(Caption());
        MessageBoxW(Handle(), reinterpret_cast<const WCHAR*>(u"You must select word!"),
                    reinterpret_cast<const WCHAR*>(caption.c_str()), MB_OK | MB_ICONWARNING);
        return;
      }
      break;
    }
    case 3: Model.Rows.clear(); break;
    default: return;
  }
  ShowRows();
}

// Copies the clicked pair into the two edits, where it can be changed and added again; the row
// itself stays. A click that leaves no row selected keeps the edits as they are, and a row without
// a second column gives an empty replacement.
void TFormReplaceWizard::WordsListClick(TObject*) {
  TUniListItem* row = WordsList->Selected();
  if (!row) return;
  SearchText->SetText(row->Caption());
  ReplaceText->SetText(row->SubItems()->Count() > 0 ? row->SubItems()->Get(0) : std::u16string());
}

// Takes a copy, so adding and deleting rows works on the form's own model and the caller's changes
// only through Store. Cancelling therefore needs no undo.
void TFormReplaceWizard::Load(const TReplaceModel& From) {
  Model = From;
  const auto boxes = Boxes();
  for (std::size_t k = 0; k < boxes.size(); ++k) boxes[k]->SetChecked(Model.Checks[k]);
  ShowRows();
}

// The rows come from the form's model, which the buttons keep up to date, but the checks come from
// the boxes: clicking a box does not update Model.Checks, which still holds what was loaded.
void TFormReplaceWizard::Store(TReplaceModel& To) const {
  To.Rows = Model.Rows;
  const auto boxes = Boxes();
  for (std::size_t k = 0; k < boxes.size(); ++k) To.Checks[k] = boxes[k]->GetChecked();
}
