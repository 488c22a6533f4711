// The genres editor window: its layout, checking standard genres and adding and deleting the user's
// own.
#include "tags/forms/form_GenresEditor.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/Graphics.h"
#include "platform/gui/WinUser.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Runs the dialog in which standard genres are checked and custom ones are added or deleted, and
// carries the outcome back to a TQuickList. EditGenres fills the two lists from the TQuickList,
// shows the dialog, then reads names and checks back and passes them on together with the answer.
// The constructor creates the controls at provisional bounds and wires the buttons; LayoutControls
// computes the real bounds there and again in DoShow. The click handlers change just the list
// controls, so the TQuickList stays as it was until the dialog has closed.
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

  // Made at nominal places; LayoutControls sizes everything from the font before showing.
  gbStandart = Place<TGroupBox>(this, this, 8, 4, 648, 276);
  gbStandart->SetCaption("Standart Genres");
  edGenresStandart = Place<TCheckListBox>(this, gbStandart, 8, 18, 500, 250);
  edGenresStandart->SetColumns(5);
  gbStandartEditor = Place<TGroupBox>(this, gbStandart, 516, 14, 124, 116);
  gbStandartEditor->SetCaption("Editor");
  btSelectAll = PlaceButton(this, gbStandartEditor, "Select All", 8, 18, 108);
  // The three buttons share SelectClick, which picks its action by this number, so a Tag and its
  // case in that switch must change together.
  btSelectAll->SetTag(1);
  btUnselectAll = PlaceButton(this, gbStandartEditor, "Unselect All", 8, 50, 108);
  btUnselectAll->SetTag(2);
  btInvert = PlaceButton(this, gbStandartEditor, "Invert", 8, 82, 108);
  btInvert->SetTag(3);
  // The lambdas keep a bare this; the form owns the buttons, so they do not outlive it.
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
  LayoutControls();
}

// Measures on a temporary bitmap's canvas with the form's current font, so a width can be had
// before the form has a window.
int TFormGenresEditor::TextWidth(const std::string& Text) const {
  TBitmap measure;
  measure.Canvas()->Font()->Assign(Font());
  return measure.Canvas()->TextWidth(Text);
}

void TFormGenresEditor::LayoutControls() {
  constexpr int Gap = 8, Edge = 4;  // between controls; a list's sunken border, both sides
  constexpr int CheckArea = 17;  // the check box with its margins
  constexpr int Indent = 2;  // the text's indent in its column
  TBitmap measure;
  measure.Canvas()->Font()->Assign(Font());
  const int textHeight = measure.Canvas()->TextHeight("Ag");
  auto widest = [this](TStrings* Items) {
    int w = 0;
    for (int i = 0; i < Items->Count(); ++i) w = std::max(w, TextWidth(Items->Strings(i)));
    return w;
  };
  // The genre table is measured as well as the list, because the constructor's call finds the list
  // still empty.
  int standardWidest = 0;
  for (int i = 0; i < QL_GENRE_COUNT; ++i)
    standardWidest = std::max(standardWidest, TextWidth(TQuickList::StandardGenre(i)));
  standardWidest = std::max(standardWidest, widest(edGenresStandart->Items()));
  const int itemHeight = std::max(16, textHeight + 2);
  edGenresStandart->SetItemHeight(itemHeight);
  edGenresCustom->SetItemHeight(itemHeight);

  // The buttons fit the longest caption; the editor boxes fit the buttons.
  const int buttonHeight = std::max(25, textHeight + 10);
  int buttonWidth = 108;
  for (TButton* b : {btSelectAll, btUnselectAll, btInvert, btAdd, btDelete})
    buttonWidth = std::max(buttonWidth, TextWidth(b->Caption()) + 3 * Gap);
  const int captionTop = textHeight + Edge;  // a group's first row, below its caption
  const int editorWidth = buttonWidth + 2 * Gap;

  // Five columns of whole names, fewer when the screen is too narrow for five (the list
  // scrolls sideways either way).
  const int column = CheckArea + Indent + standardWidest + Gap;
  // Screen width lost to the window's frame on both sides and to the gaps at the form's left and
  // right.
  const int frame = 2 * (GetSystemMetrics(SM_CXDLGFRAME) + GetSystemMetrics(SM_CXBORDER)) + 2 * Gap;
  const int room = GetSystemMetrics(SM_CXSCREEN) - frame - (4 * Gap + editorWidth + Edge);
  // Whole columns that fit: with a column of 150, a room of 700 gives 4 and a room of 950 gives 6,
  // cut to 5. A room that is too small, even a negative one, still gives 1.
  const int columns = std::clamp(room / column, 1, 5);
  const int listWidth = columns * column + Edge;
  edGenresStandart->SetColumns(columns);
  // The custom list: three columns, fewer when a name needs more room.
  const int customColumn = Indent + widest(edGenresCustom->Items()) + Gap;
  // The custom list takes its width from the standard list. If 600 is usable, names 190 wide make
  // columns of 200 and give 3, names 290 wide give 2; an empty list gives a column of 10 and is
  // held at 3.
  edGenresCustom->SetColumns(std::clamp((listWidth - Edge) / std::max(customColumn, 1), 1, 3));

  // Fourteen rows of standard genres and ten of custom ones, fewer on a low screen.
  const int scrollBar = GetSystemMetrics(SM_CYHSCROLL);
  const int fixedHeight = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME) + 2 * Edge +
      2 * (captionTop + Gap + Edge + scrollBar) + 3 * Edge + buttonHeight + Gap + 1;
  int rows = 14, customRows = 10;
  // Custom rows are given up first, down to 3, then standard rows down to 4, where the loop ends
  // even if the screen is lower still. With a fixed height of 250, rows of 16 and a screen of 600,
  // 24 rows need 634; the loop stops at 21 rows (586), leaving 14 standard and 7 custom.
  while (fixedHeight + (rows + customRows) * itemHeight > GetSystemMetrics(SM_CYSCREEN) && rows > 4) {
    if (customRows > 3) --customRows;
    else --rows;
  }
  const int listHeight = rows * itemHeight + scrollBar + Edge;
  const int customHeight = customRows * itemHeight + scrollBar + Edge;

  // Stacks the buttons from captionTop and makes the box end below the last one. With buttons 25
  // high the step is 32, the same spacing as in the constructor.
  auto placeButtons = [&](TGroupBox* Box, std::initializer_list<TButton*> Buttons) {
    int top = captionTop;
    for (TButton* b : Buttons) {
      b->SetBounds(Gap, top, buttonWidth, buttonHeight);
      top += buttonHeight + Gap - 1;
    }
    Box->SetBounds(Gap + listWidth + Gap, captionTop - Edge, editorWidth, top + Edge);
  };
  const int groupWidth = Gap + listWidth + Gap + editorWidth + Gap;
  edGenresStandart->SetBounds(Gap, captionTop, listWidth, std::max(listHeight, 3 * buttonHeight + 3 * Gap));
  placeButtons(gbStandartEditor, {btSelectAll, btUnselectAll, btInvert});
  // Reads back the bounds just given to the list and the editor box, so it must follow them; the
  // taller of the two decides the group's height. The custom group below is then placed from this
  // one's result.
  gbStandart->SetBounds(
      Gap, Edge, groupWidth,
      std::max(captionTop + edGenresStandart->Height(), gbStandartEditor->Top() + gbStandartEditor->Height()) + Gap);
  edGenresCustom->SetBounds(Gap, captionTop, listWidth, std::max(customHeight, 2 * buttonHeight + 3 * Gap));
  placeButtons(gbCustomEditor, {btAdd, btDelete});
  gbCustom->SetBounds(
      Gap, gbStandart->Top() + gbStandart->Height() + Edge, groupWidth,
      std::max(captionTop + edGenresCustom->Height(), gbCustomEditor->Top() + gbCustomEditor->Height()) + Gap);
  const int okWidth = std::max(75, std::max(TextWidth("OK"), TextWidth("Cancel")) + 3 * Gap);
  const int buttonsTop = gbCustom->Top() + gbCustom->Height() + 3 * Edge;
  const int right = Gap + groupWidth;
  btCancel->SetBounds(right - okWidth, buttonsTop, okWidth, buttonHeight);
  // Leaves 6 pixels between the buttons: at a width of 75, OK starts 81 to the left of Cancel, as
  // in the constructor.
  btOK->SetBounds(right - 2 * okWidth - Gap + 2, buttonsTop, okWidth, buttonHeight);
  SetClientSize(right + Gap, buttonsTop + buttonHeight + Gap + 1);
}

// EditGenres has filled both lists by now, so this pass also measures the custom names, which the
// constructor could not know.
void TFormGenresEditor::DoShow() {
  // The font may have changed since the form was made: the layout follows it.
  LayoutControls();
  TForm::DoShow();
}

void TFormGenresEditor::SelectClick(TObject* Sender) {
  auto* c = dynamic_cast<TComponent*>(Sender);
  // A null sender or one that is no component has no Tag to read, so nothing changes.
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
  // Trimmed before the checks, so that " Rock " is compared as "Rock" and a name of blanks counts
  // as empty.
  genre = Trim(genre);
  // A blank name would lead the genre lists as an empty row; a name already there (any
  // case, standard or custom) would show twice.
  std::string refused;
  if (genre.empty()) refused = "A genre needs a name.";
  // Both loops stop once refused is set: a blank name is compared with nothing, and a duplicate is
  // reported in the spelling of the list, so "rock" is answered with "Rock".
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
  // Relies on the list being unsorted: name i must land in row i for the flag of genre i to mark
  // it.
  for (int i = 0; i < QL_GENRE_COUNT; ++i) {
    editor.edGenresStandart->Items()->Add(TQuickList::StandardGenre(i));
    editor.edGenresStandart->SetChecked(i, QL.GenreFlags[static_cast<size_t>(i)]);
  }
  editor.edGenresCustom->Items()->Assign(&QL.CustomGenres);
  // Sorting waits until the checks are set. From here a row number is no longer a genre number,
  // which is why the result below is collected as pairs of name and check.
  editor.edGenresStandart->SetSorted(true);
  bool confirmed = ExecuteDialogForm(editor) == mrOk;
  std::vector<std::pair<std::string, bool>> standard;
  for (int i = 0; i < editor.edGenresStandart->Count(); ++i)
    standard.emplace_back(editor.edGenresStandart->Items()->Strings(i), editor.edGenresStandart->Checked(i));
  // Called after Cancel too, with confirmed false, so ApplyGenresEdit has to decide by that flag
  // whether the lists count.
  QL.ApplyGenresEdit(confirmed, standard, *editor.edGenresCustom->Items());
}
