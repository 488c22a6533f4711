#include "tags/forms/form_GenresEditor.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/gui/WinUser.h"
#include "platform/rtl/SysUtils.h"

namespace {

template <class T>
T* Place(TComponent* owner, TWinControl* parent, int x, int y, int w, int h) {
  T* c = new T(owner);
  c->SetParent(parent);
  c->SetBounds(x, y, w, h);
  return c;
}

TButton* PlaceButton(TComponent* owner, TWinControl* parent, const std::string& caption, int x, int y, int w) {
  TButton* b = Place<TButton>(owner, parent, x, y, w, 25);
  b->SetCaption(caption);
  return b;
}

}  // namespace

TFormGenresEditor::TFormGenresEditor(TComponent* AOwner) : TForm(AOwner) {
  SetName("FormGenresEditor");
  SetCaption("Genres List Editor");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poScreenCenter);
  SetColor(clBtnFace);
  SetClientSize(664, 514);

  gbStandart = Place<TGroupBox>(this, this, 8, 4, 648, 276);
  gbStandart->SetCaption("Standart Genres");
  edGenresStandart = Place<TCheckListBox>(this, gbStandart, 8, 18, 500, 250);
  edGenresStandart->SetColumns(5);
  gbStandartEditor = Place<TGroupBox>(this, gbStandart, 516, 14, 124, 116);
  gbStandartEditor->SetCaption("Editor");
  btSelectAll = PlaceButton(this, gbStandartEditor, "Select All", 8, 18, 108);
  btSelectAll->SetTag(1);
  btUnselectAll = PlaceButton(this, gbStandartEditor, "Unselect All", 8, 50, 108);
  btUnselectAll->SetTag(2);
  btInvert = PlaceButton(this, gbStandartEditor, "Invert", 8, 82, 108);
  btInvert->SetTag(3);
  for (TButton* b : {btSelectAll, btUnselectAll, btInvert}) b->OnClick = [this](TObject* s) { SelectClick(s); };

  gbCustom = Place<TGroupBox>(this, this, 8, 284, 648, 186);
  gbCustom->SetCaption("Custom Genres");
  edGenresCustom = Place<TListBox>(this, gbCustom, 8, 18, 500, 160);
  edGenresCustom->SetColumns(3);
  gbCustomEditor = Place<TGroupBox>(this, gbCustom, 516, 14, 124, 84);
  gbCustomEditor->SetCaption("Editor");
  btAdd = PlaceButton(this, gbCustomEditor, "Add New Genre", 8, 18, 108);
  btAdd->OnClick = [this](TObject* s) { AddClick(s); };
  btDelete = PlaceButton(this, gbCustomEditor, "Delete selected", 8, 50, 108);
  btDelete->OnClick = [this](TObject* s) { DeleteClick(s); };

  btOK = PlaceButton(this, this, "OK", 500, 480, 75);
  btOK->SetModalResult(mrOk);
  btOK->SetDefault(true);
  btCancel = PlaceButton(this, this, "Cancel", 581, 480, 75);
  btCancel->SetModalResult(mrCancel);
  btCancel->SetCancel(true);
}

void TFormGenresEditor::SelectClick(TObject* Sender) {
  auto* c = dynamic_cast<TComponent*>(Sender);
  if (!c) return;
  std::intptr_t tag = c->Tag();
  for (int i = 0; i < edGenresStandart->Count(); ++i) {
    switch (tag) {
      case 1: edGenresStandart->SetChecked(i, true); break;
      case 2: edGenresStandart->SetChecked(i, false); break;
      case 3: edGenresStandart->SetChecked(i, !edGenresStandart->Checked(i)); break;
      default: break;
    }
  }
}

void TFormGenresEditor::AddClick(TObject*) {
  std::string genre = "New custom genre";
  if (!InputQuery("New genre", "Prompt", genre)) return;
  genre = Trim(genre);
  // A blank name would lead the genre lists as an empty row; a name already there (any
  // case, standard or custom) would show twice.
  std::string refused;
  if (genre.empty()) refused = "A genre needs a name.";
  for (TStrings* list : {edGenresStandart->Items(), edGenresCustom->Items()})
    for (int i = 0; i < list->Count() && refused.empty(); ++i)
      if (AnsiSameText(list->Strings(i), genre))
        refused = "The genre \"" + list->Strings(i) + "\" is already in the list.";
  if (!refused.empty()) {
    MessageBoxA(HandleAllocated() ? Handle() : nullptr, refused.c_str(), "New genre", MB_OK | MB_ICONWARNING);
    return;
  }
  edGenresCustom->Items()->Add(genre);
}

void TFormGenresEditor::DeleteClick(TObject*) {
  int i = edGenresCustom->ItemIndex();
  if (i >= 0) edGenresCustom->Items()->Delete(i);
}

void EditGenres(TQuickList& QL) {
  TFormGenresEditor editor(nullptr);
  // The check boxes live in the list's window: it is made first.
  editor.edGenresStandart->HandleNeeded();
  for (int i = 0; i < QL_GENRE_COUNT; ++i) {
    editor.edGenresStandart->Items()->Add(TQuickList::StandardGenre(i));
    editor.edGenresStandart->SetChecked(i, QL.GenreFlags[static_cast<size_t>(i)]);
  }
  editor.edGenresCustom->Items()->Assign(&QL.CustomGenres);
  editor.edGenresStandart->SetSorted(true);
  bool confirmed = ExecuteDialogForm(editor) == mrOk;
  std::vector<std::pair<std::string, bool>> standard;
  for (int i = 0; i < editor.edGenresStandart->Count(); ++i)
    standard.emplace_back(editor.edGenresStandart->Items()->Strings(i), editor.edGenresStandart->Checked(i));
  QL.ApplyGenresEdit(confirmed, standard, *editor.edGenresCustom->Items());
}
