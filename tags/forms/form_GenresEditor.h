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
  // Asks for a new genre and appends it (no check for empty or repeated names).
  void AddClick(TObject* Sender);
  // Deletes the selected custom genre, if one is selected.
  void DeleteClick(TObject* Sender);
};

// Shows the editor modally over the lists of QL (through ExecuteDialogForm, so tests
// can answer it); OK takes the checks and the custom genres. Either way the genres
// are saved and loaded again.
void EditGenres(TQuickList& QL);
