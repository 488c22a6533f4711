// The genres editor: the standard genres to check and the user's own genres to add and
// delete, and TQuickList's edit of the genres through it.
#pragma once

#include <memory>

#include "platform/gui/CheckLst.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "tags/QUMA_QL.h"

// A fixed dialog centred on the screen. Its controls are owned by the form. Made, shown
// and freed on the thread that runs the windows, like every form.
class TFormGenresEditor : public TForm {
public:
  explicit TFormGenresEditor(TComponent* AOwner);
  std::string ClassName() const override { return "TFormGenresEditor"; }

  TGroupBox* gbStandart = nullptr;
  TCheckListBox* edGenresStandart = nullptr;
  TGroupBox* gbStandartEditor = nullptr;
  TButton* btSelectAll = nullptr;
  TButton* btUnselectAll = nullptr;
  TButton* btInvert = nullptr;
  TGroupBox* gbCustom = nullptr;
  TListBox* edGenresCustom = nullptr;
  TGroupBox* gbCustomEditor = nullptr;
  TButton* btAdd = nullptr;
  TButton* btDelete = nullptr;
  TButton* btOK = nullptr;
  TButton* btCancel = nullptr;

  // "Select All", "Unselect All" and "Invert", told apart by the button's Tag (1, 2, 3).
  void SelectClick(TObject* Sender);
  // Asks for a new genre and appends it; a blank name or one already listed (any case) is
  // refused with a message.
  void AddClick(TObject* Sender);
  // Deletes the selected custom genre, if one is selected.
  void DeleteClick(TObject* Sender);
  // Sizes the lists, boxes, buttons and the form from the form's font: every genre name is
  // shown whole in its column and every caption on its button. Also run before each show.
  void LayoutControls();

protected:
  void DoShow() override;

private:
  int TextWidth(const std::string& Text) const;
};

// Shows the editor modally over the lists of QL (through ExecuteDialogForm, so tests
// can answer it); OK takes the checks and the custom genres. Either way the genres
// are saved and loaded again.
void EditGenres(TQuickList& QL);
