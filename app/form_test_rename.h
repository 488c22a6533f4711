// The two mask previews: "Test : Rename Files" lists each selected file's name before
// and after a rename by the mask, "Test : Filename to Tag" the tag values the mask would
// take from each file name. Nothing on disk changes while they are open; the main window
// runs the real operation after OK. Both keep their geometry and column layout in a
// window-state file under "Setup/" ("frf_frm.cfg", "fnt_frm.cfg"), read at the first show
// and written when the window goes, after Cancel too.
//
// Made, shown modally and freed by one command of the main window, on the GUI thread.
// The engine is the caller's and must outlive the window.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shared/MyDatasaver.h"
#include "shared/MyNodeData.h"
#include "platform/gui/Forms.h"

class TAudioFile;
class TGroveStringTree;
class TLabel;
class THueComboBox;
class THueGroupBox;
class THuePopupButton;
class THueCheckBox;

// What both previews share: heading, list, mask group, buttons, keys and state file.
// The list lives in form_test_rename_View.cpp: the tree's header and the themed buttons
// name the same enumerators, so no source includes both.
class TMaskPreviewForm : public TForm {
public:
  ~TMaskPreviewForm() override;

  TLabel* HeadingTitle = nullptr;
  TGroveStringTree* TestView = nullptr;
  THueGroupBox* gbMask = nullptr;
  THueComboBox* CBMask = nullptr;
  THuePopupButton* btMaskEditor = nullptr;
  THueCheckBox* cbFull = nullptr;
  THuePopupButton* btOK = nullptr;
  THuePopupButton* btCancel = nullptr;
  std::unique_ptr<TSaveOptions> SaveOptions;
  bool FirstShow = true;

  void AddMask(const std::u16string& Mask);
  // The mask box takes the focus (where Enter recomputes).
  void FocusMask();
  void SetMask(const std::u16string& Mask);
  std::u16string GetMask() const;
  // The rows again from the engine's Files and CBMask's text.
  virtual void Recompute() = 0;
  void LockView(bool Lock);
  virtual void ClearRows() = 0;
  // Geometry and column layout into the state file; errors are swallowed.
  void SaveState();
  // Runs the mask editor on the list file and, confirmed, takes its mask; then recomputes.
  void EditMask();

protected:
  TMaskPreviewForm(TComponent* AOwner, TAudioFile& Engine, const std::string& Name, const std::string& Caption,
                   const std::string& Title, const std::string& StateFile, int Width, int Height);
  // The list's columns (caption, width) and the mask group's and buttons' captions.
  void BuildControls(const std::vector<std::pair<std::u16string, int>>& Columns, const std::u16string& GroupCaption,
                     const std::u16string& OkCaption);
  // A cell of row Row (column 0 and, for the rename preview, 1 follow "Show Full path").
  virtual std::u16string CellText(unsigned Row, int Column) const = 0;
  std::u16string Shown(const std::u16string& FullName) const;
  // The list: made with its columns (text from CellText), its row count, repainted.
  void BuildView(const std::vector<std::pair<std::u16string, int>>& Columns, int X, int Y, int W, int H);
  void ShowRows(std::size_t Count);
  void RepaintView();

public:
  int ColumnCount() const;
  int ColumnWidth(int Column) const;
  int ColumnPosition(int Column) const;

protected:
  void SetColumnWidth(int Column, int Width);
  void SetColumnPosition(int Column, int Position);
  void DoShow() override;
  void LoadState();

  TAudioFile& FEngine;
  // The mask editor's mode and list file, and the option that takes its mask.
  int FEditMode = 0;
  std::string FListFile;
  std::string* FMaskOption = nullptr;
};

// "Test : Rename Files": old and new full names. Escape is Cancel; Enter while the mask
// box has the focus recomputes.
class TForm_Test_Rename : public TMaskPreviewForm {
public:
  // ListFile: "rename_mask.dat" of the setup folder; MaskOption: Mask_Rename, which the
  // preview's "Edit" sets when the editor is confirmed.
  TForm_Test_Rename(TComponent* AOwner, TAudioFile& Engine, const std::string& ListFile, std::string& MaskOption);
  std::string ClassName() const override { return "TForm_Test_Rename"; }

  // The engine's mask := CBMask's text; one row per file of Files, numbered from the
  // engine's counter, which is put back afterwards, so that every recompute and the
  // rename that follows number alike.
  void Recompute() override;
  void ClearRows() override { FRows.clear(); }
  void AddRow(const std::u16string& OldName, const std::u16string& NewName);
  const std::vector<std::pair<std::u16string, std::u16string>>& Rows() const { return FRows; }

protected:
  std::u16string CellText(unsigned Row, int Column) const override;

private:
  std::vector<std::pair<std::u16string, std::u16string>> FRows;
};

// "Test : Filename to Tag": the file name and the seven basic values the mask fills.
// Only Enter in the mask box and a choice from its list recompute; Escape closes only
// while the window itself has the focus (no key preview).
class TForm_TestFilenameToTag : public TMaskPreviewForm {
public:
  // "Edit" opens the mask editor in file-name-to-tag mode on ListFile
  // ("filename_to_tag.dat") and sets MaskOption (Mask_FilenameToTag) when confirmed.
  TForm_TestFilenameToTag(TComponent* AOwner, TAudioFile& Engine, const std::string& ListFile, std::string& MaskOption);
  std::string ClassName() const override { return "TForm_TestFilenameToTag"; }

  // The engine's Fields := the mask's fields; per file, its name parsed by the mask and
  // the chosen fields copied (the track cut to 12 characters).
  void Recompute() override;
  void ClearRows() override { FRows.clear(); }
  void AddRow(const TMyNodeData& Data);
  const std::vector<TMyNodeData>& Rows() const { return FRows; }

protected:
  std::u16string CellText(unsigned Row, int Column) const override;

private:
  std::vector<TMyNodeData> FRows;
};
