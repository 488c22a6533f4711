// The common dialogs as forms of the standard controls: the open and save dialogs,
// a folder chooser, and the input box. Names are UTF-8 in and out (the windows show
// UTF-16), so a name in any script survives. Used on the GUI thread.
//
// Tests answer a dialog through SetDialogAnswerer: the dialog is shown (not run
// modally) and the answerer, given the form, acts on it (through windriver, or by
// setting its controls) and returns the modal result. Without an answerer, and with
// no display to show the dialog on, every dialog counts as cancelled.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"

using TDialogAnswerer = std::function<int(TCustomForm& Dialog)>;
// Installs the answerer for the thread's dialogs (empty: none); returns the previous one.
TDialogAnswerer SetDialogAnswerer(TDialogAnswerer Answerer);
// Runs a dialog form: modally, or through the answerer. Returns its modal result.
int ExecuteDialogForm(TCustomForm& Dialog);

// The base of the framework's dialog components: Execute shows the dialog and says
// whether the user confirmed it.
class TCommonDialog : public TComponent {
public:
  explicit TCommonDialog(TComponent* AOwner) : TComponent(AOwner) {}
  std::string ClassName() const override { return "TCommonDialog"; }
  virtual bool Execute() = 0;
  TNotifyEvent OnShow;
  TNotifyEvent OnClose;
};

enum TOpenOption {
  ofReadOnly,
  ofOverwritePrompt,
  ofHideReadOnly,
  ofNoChangeDir,
  ofShowHelp,
  ofNoValidate,
  ofAllowMultiSelect,
  ofExtensionDifferent,
  ofPathMustExist,
  ofFileMustExist,
  ofCreatePrompt,
  ofShareAware,
  ofNoReadOnlyReturn,
  ofNoTestFileCreate,
  ofNoNetworkButton,
  ofNoLongNames,
  ofOldStyleDialog,
  ofNoDereferenceLinks,
  ofEnableIncludeNotify,
  ofEnableSizing,
  ofDontAddToRecent,
  ofForceShowHidden
};
using TOpenOptions = TSet<TOpenOption>;

// Choose files to open. Filter: "Description|*.a;*.b|Other|*.*"; FilterIndex counts
// from 1. DefaultExt (without the dot) is added to a typed name without an extension.
class TOpenDialog : public TCommonDialog {
public:
  explicit TOpenDialog(TComponent* AOwner);
  ~TOpenDialog() override;
  std::string ClassName() const override { return "TOpenDialog"; }
  bool Execute() override;

  std::string FileName;
  // The chosen files (several with ofAllowMultiSelect), full paths.
  TStrings* Files() const { return FFiles.get(); }
  std::string Filter;
  int FilterIndex = 1;
  std::string DefaultExt;
  std::string InitialDir;
  std::string Title;
  TOpenOptions Options = {ofHideReadOnly, ofEnableSizing};

protected:
  virtual bool IsSave() const { return false; }
  std::unique_ptr<TStringList> FFiles;
};

// Choose a file name to save to; with ofOverwritePrompt an existing file is only
// taken once the user agrees to replace it.
class TSaveDialog : public TOpenDialog {
public:
  explicit TSaveDialog(TComponent* AOwner) : TOpenDialog(AOwner) {}
  std::string ClassName() const override { return "TSaveDialog"; }

protected:
  bool IsSave() const override { return true; }
};

// The folder chooser: folders under Root (Root itself included), the caption above
// them; OnSelChanged hears each folder the selection moves to. True with the chosen
// folder in Folder; false when cancelled.
using TFolderSelChanged = std::function<void(const std::string& Folder)>;
bool BrowseForFolder(const std::string& Root, const std::string& Caption, std::string& Folder,
                     TFolderSelChanged OnSelChanged = {});

// The folder selection with a path line: the chooser's folders under Root, starting at
// Directory when it exists, and the path the user may type. OK on a folder that does not
// exist asks whether to make it; Yes makes it with its parents. True, with the folder in
// Directory, when a folder that exists (or was just made) was chosen; false when cancelled,
// declined or the folder could not be made. A typed relative path is below the chosen folder.
bool SelectDirectory(const std::string& Caption, const std::string& Root, std::string& Directory);

// The input box: a prompt, an edit holding Value, OK and Cancel. True (and Value
// changed) when confirmed.
bool InputQuery(const std::string& ACaption, const std::string& APrompt, std::string& Value);
// The default back when cancelled.
std::string InputBox(const std::string& ACaption, const std::string& APrompt, const std::string& ADefault);

// The forms behind the dialogs, for tests that act on them through an answerer.
namespace dialogs {

// The file dialog's form: the folder shown, its list, the name edit, the filter.
class TFileDialogForm : public TForm {
public:
  TFileDialogForm(bool Save, const std::string& Title);
  std::string ClassName() const override { return "TFileDialogForm"; }

  TEdit* FolderEdit = nullptr;
  TButton* UpButton = nullptr;
  TListBox* FileList = nullptr;
  TEdit* NameEdit = nullptr;
  TComboBox* TypeCombo = nullptr;
  TButton* OkButton = nullptr;
  TButton* CancelButton = nullptr;

  // Shows a folder (UTF-8 path); false when it cannot be read.
  bool ShowFolder(const std::string& Folder);
  const std::string& Folder() const { return FFolder; }
  // "Description|patterns" pairs; Index counts from 1.
  void SetFilter(const std::string& Filter, int Index);
  int FilterIndex() const;
  void SetMultiSelect(bool Value);

  // Filled when OK closes the dialog.
  std::vector<std::string> Chosen;
  std::string DefaultExt;
  TOpenOptions Options;

private:
  void Refill();
  void ListClicked();
  void ListDoubleClicked();
  void OkClicked();
  bool IsFolderItem(int Index) const;
  std::string FullPath(const std::string& Name) const;
  bool FSave;
  std::string FFolder;
  std::vector<std::string> FPatterns;  // per filter entry, ";"-separated
  int FFolderCount = 0;
};

// The folder chooser's form.
class TFolderDialogForm : public TForm {
public:
  TFolderDialogForm(const std::string& Root, const std::string& Caption);
  std::string ClassName() const override { return "TFolderDialogForm"; }
  TLabel* CaptionLabel = nullptr;
  TEdit* PathEdit = nullptr;
  TListBox* FolderList = nullptr;
  TButton* OkButton = nullptr;
  TButton* CancelButton = nullptr;
  const std::string& Selected() const { return FSelected; }
  void ShowFolder(const std::string& Folder);
  TFolderSelChanged OnSelChanged;

private:
  void Select(const std::string& Folder);
  std::string FRoot;
  std::string FCurrent;  // the folder whose subfolders are listed
  std::string FSelected;  // the folder chosen so far
};

// The input box's form.
class TInputForm : public TForm {
public:
  TInputForm(const std::string& Caption, const std::string& Prompt, const std::string& Value);
  std::string ClassName() const override { return "TInputForm"; }
  TLabel* PromptLabel = nullptr;
  TEdit* ValueEdit = nullptr;
  TButton* OkButton = nullptr;
  TButton* CancelButton = nullptr;
};

}  // namespace dialogs
