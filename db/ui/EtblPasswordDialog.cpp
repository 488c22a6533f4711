// The "Table authentication" dialog that asks for an encrypted table's password for its data
// manager.
#include "db/ui/EtblPasswordDialog.h"

#include <memory>

#include "platform/gui/Dialogs.h"

namespace {

// Asks for a table's password in a modal dialog and passes it to the data manager when OK is
// clicked. The caller's manager and table name are put into a fresh dialog before it runs, because
// the click handler reads the manager from there. Cancel has no handler that stores anything, so
// only its modal result reaches the caller.
template <class T>
T* PlaceOnPassDialog(TPassDialog* Dialog, int X, int Y, int W, int H) {
  T* c = new T(Dialog);
  c->SetParent(Dialog);
  c->SetBounds(X, Y, W, H);
  return c;
}

}  // namespace

TPassDialog::TPassDialog(TComponent* AOwner) : TForm(AOwner) {
  SetName("PassDialog");
  SetCaption("Table authentication");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetColor(clBtnFace);
  SetClientSize(216, 118);
  lbName = PlaceOnPassDialog<TLabel>(this, 8, 8, 193, 13);
  // Sized by its bounds, not by its (still empty) text.
  lbName->SetAutoSize(false);
  lbName->SetBounds(8, 8, 193, 13);
  lbName->SetAlignment(taCenter);
  lbPassword = PlaceOnPassDialog<TLabel>(this, 8, 36, 49, 13);
  lbPassword->SetCaption("Password:");
  Pass = PlaceOnPassDialog<TEdit>(this, 72, 32, 130, 21);
  Pass->SetPasswordChar(u'*');
  cbOk = PlaceOnPassDialog<TButton>(this, 32, 80, 75, 25);
  cbOk->SetCaption("OK");
  cbOk->SetDefault(true);
  cbOk->SetModalResult(mrOk);
  cbOk->OnClick = [this](TObject* Sender) { cbOkClick(Sender); };
  cbCancel = PlaceOnPassDialog<TButton>(this, 112, 80, 75, 25);
  cbCancel->SetCaption("Cancel");
  cbCancel->SetCancel(true);
  cbCancel->SetModalResult(mrCancel);
}

// An empty entry is stored like any other, and a null manager makes the store do nothing.
void TPassDialog::cbOkClick(TObject*) { StoreTablePassword(DataManager, Pass->Text()); }

bool ExecutePassDialog(TQorDataManager* DataManager, const std::string& Name) {
  // The pointer frees the dialog on every way out, including an exception from the modal run.
  std::unique_ptr<TPassDialog> dialog(new TPassDialog(Application));
  dialog->Pass->SetText("");
  dialog->DataManager = DataManager;
  dialog->lbName->SetCaption(Name);
  return ExecuteDialogForm(*dialog) == mrOk;
}
