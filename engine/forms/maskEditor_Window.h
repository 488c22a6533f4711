// The mask editor's window: the mask line, the insert buttons of the mode, and the mask
// list with its add, delete and move buttons. The list and every edit live in
// TMaskEditorModel (engine/maskEditor.h); the window draws it and hands it each click.
#pragma once

#include <functional>
#include <map>

#include "engine/maskEditor.h"
#include "engine/forms/FormParts.h"
#include "hue/controls/HueFolderDlg.h"
#include "hue/controls/HueListBox.h"
#include "hue/controls/HueSpin.h"
#include "hue/controls/HueCombos.h"
#include "hue/controls/HuePopBtn.h"

// A fixed dialog centred on the screen; Escape anywhere closes it with Cancel. It works
// on the model it is given, which outlives it. GUI thread.
class TForm_MaskEditor : public TForm {
public:
  TForm_MaskEditor(TComponent* AOwner, TMaskEditorModel& Model);
  std::string ClassName() const override { return "TForm_MaskEditor"; }

  TLabel* LabelMask = nullptr;
  THueComboBox* MaskEditor = nullptr;
  THueGroupBox* gbVariables = nullptr;
  THuePopupButton *btInsert = nullptr, *HuePopupButton3 = nullptr, *HuePopupButton4 = nullptr,
                  *HuePopupButton5 = nullptr, *HuePopupButton6 = nullptr, *HuePopupButton7 = nullptr,
                  *btFName = nullptr, *HuePopupButton9 = nullptr, *btCounter = nullptr, *btBitrate = nullptr,
                  *btTime = nullptr, *btSepr = nullptr, *btFolder = nullptr, *btPath = nullptr, *btCustom = nullptr,
                  *btClear = nullptr, *btEncoder = nullptr, *btSamplerate = nullptr, *btVersion = nullptr,
                  *btChannel = nullptr, *btNone = nullptr;
  THueComboBox* cbSpacer = nullptr;
  THueComboBox* cbText = nullptr;
  THueGroupBox* gbDefault = nullptr;
  THueGroupBox* RF_CNT_GROUP = nullptr;
  THueSpinEdit* RF_CNT_START = nullptr;
  THueSpinEdit* RF_CNT_LEN = nullptr;
  THueListBox* LBViewer = nullptr;
  THuePopupButton *btSaveMask = nullptr, *btDel = nullptr, *btUp = nullptr, *btDown = nullptr;
  THuePopupButton *btOK = nullptr, *btClose = nullptr;

  // Every insert button, by its tag.
  const std::map<int, THuePopupButton*>& InsertButtons() const { return FButtons; }

  void btInsertClick(TObject* Sender);
  void btSaveMaskClick(TObject* Sender);
  void btDelClick(TObject* Sender);
  void btUpClick(TObject* Sender);
  void LBViewerDblClick(TObject* Sender);
  void FormActivate(TObject* Sender);

  // The controls' state into the model: mask text, caret, separator, text, selection.
  void Pull();
  // The model into the controls; with Focus the mask line takes the focus and the caret.
  void Push(bool Focus);

private:
  // Pull, the model's edit, Push.
  void Act(const std::function<void()>& Edit, bool Focus = false);
  TMaskEditorModel& FModel;
  std::map<int, THuePopupButton*> FButtons;
};
