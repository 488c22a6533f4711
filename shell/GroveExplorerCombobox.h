// The explorer combobox: an address bar for the shell namespace. It shows one folder's icon
// and name, takes a typed path (Enter shows a folder, opens a file through the shell, or
// warns "Invalid Path" and selects the part of the path that does not exist), opens the
// popup folder tree from its drop button or Alt+Down, and reports its folder to the
// explorer controls that follow it (and follows the ones it is linked to).
//
// User-interface thread only. The combobox owns its edit, its popups (as components) and
// their option objects and a copy of the folder it shows. Nothing raises of its own; an
// invalid typed path is a warning box, not an error.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/gui/Controls.h"
#include "shell/GroveDropDownWnd.h"
#include "shell/GroveExplorerTree.h"
#include "shell/GroveUnicodeControls.h"

namespace GroveExplorerCombobox {

using GroveNamespace::TNamespace;
class TCustomGroveExplorerCombobox;

// The combobox's borderless edit field, made and owned by the combobox.
class TComboEdit : public TCustomWideEdit {
public:
  TComboEdit(TComponent* AOwner, TCustomGroveExplorerCombobox* Combobox);
  std::string ClassName() const override { return "TComboEdit"; }
  // Program text: clears the modified flag.
  void SetEditText(const std::u16string& Value);
  bool Modified() const { return FModified; }
  // Enter: shows the typed folder, opens a typed file, or reports an invalid path.
  void ExecutePath();
  // Folders: the popup folder tree under the combobox.
  void ShowFolderPopup();
  // The list of matching paths under the edit, following its text.
  void ShowAutoCompletePopup();
  void WndProc(TMessage& Message) override;

protected:
  // Warns "Invalid Path" in a message box naming Path.
  virtual void DoInvalidPath(const std::u16string& Path);
  void Change() override;

private:
  void SelectWrongPart(const std::u16string& Path);
  TCustomGroveExplorerCombobox* FCombobox;
  // What the edit looked like when it took the focus; colour and font colour come back when
  // it loses it.
  TColor FSavedColor = clWindow;
  TColor FSavedFontColor = clWindowText;
  TCursor FSavedCursor = crDefault;
  bool FKeyDown = false;
  bool FModified = false;
  bool FSettingText = false;
};

class TCustomGroveExplorerCombobox : public TCustomControl {
public:
  // Button state bits.
  static constexpr std::uint8_t bsDispatching = 0x01, bsHot = 0x02, bsPressed = 0x04, bsPressedOff = 0x08;

  explicit TCustomGroveExplorerCombobox(TComponent* AOwner);
  ~TCustomGroveExplorerCombobox() override;
  std::string ClassName() const override { return "TCustomGroveExplorerCombobox"; }

  TNamespace* Namespace() const { return FNamespace.get(); }
  // Shows a copy of Folder (null: none) and reports it to the controls that follow.
  void SetNamespace(TNamespace* Folder);
  TComboEdit* Edit() const { return FEdit; }
  // The popups and their options are made on first need (see MakePopups).
  GroveDropDownWnd::TPopupExplorerDropDown* ExplorerDropDown() const {
    MakePopups();
    return FExplorerDropDown;
  }
  GroveDropDownWnd::TPopupAutoCompleteDropDown* AutoCompleteDropDown() const {
    MakePopups();
    return FAutoCompleteDropDown;
  }
  // The popups' published settings (owned; assigning copies them).
  GroveDropDownWnd::TPopupExplorerOptions* PopupExplorerOptions() const {
    MakePopups();
    return FExplorerOptions.get();
  }
  void SetPopupExplorerOptions(const GroveDropDownWnd::TPopupExplorerOptions* V) { PopupExplorerOptions()->Assign(V); }
  GroveDropDownWnd::TPopupAutoCompleteOptions* PopupAutoCompleteOptions() const {
    MakePopups();
    return FAutoCompleteOptions.get();
  }
  void SetPopupAutoCompleteOptions(const GroveDropDownWnd::TPopupAutoCompleteOptions* V) {
    PopupAutoCompleteOptions()->Assign(V);
  }
  // A system image index shown instead of the folder's icon (-1: the folder's).
  int IconOverride() const { return FIconOverride; }
  void SetIconOverride(int Value);
  std::uint8_t ButtonState() const { return FButtonState; }
  // The drop button's and the edit's rectangles, client coordinates.
  RECT ButtonRect();
  RECT EditRect();
  // Drawn with 3-D edges (on from the constructor); the preferred height's border follows it.
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool Value);
  // The height the control's font needs (the edit's text and the frame).
  int PreferredHeight();
  // Opens the folder popup on the folder shown (an open auto-complete list closes
  // instead); returns when the popup has closed, the edit focused with its text selected.
  void DropDownFolders();

  // Reports a folder to the controls linked to this one.
  virtual void NotifyChangeLinks(LPCITEMIDLIST PIDL);
  // Make the popups (owned by the combobox as components) and their options (owned by the
  // combobox, over the popup they forward to); a derived combobox may give its own.
  virtual std::unique_ptr<GroveDropDownWnd::TPopupAutoCompleteOptions> CreateAutoCompleteOptions();
  virtual GroveDropDownWnd::TPopupAutoCompleteDropDown* CreateAutoCompleteDropDown();
  virtual std::unique_ptr<GroveDropDownWnd::TPopupExplorerOptions> CreateExplorerOptions();
  virtual GroveDropDownWnd::TPopupExplorerDropDown* CreateExplorerDropDown();
  // A linked control reported a folder (null or design time: show none); a report that
  // comes back while dispatching is ignored.
  virtual void ChangeLinkDispatch(TObject* Server, LPCITEMIDLIST PIDL);
  // A link to this control goes away (nothing to do here).
  virtual void ChangeLinkFreeing(GroveExplorerTree::TGveChangeLink* Link);

  void WndProc(TMessage& Message) override;

protected:
  void CreateWnd() override;
  void DestroyWnd() override;
  void Paint() override;
  virtual void DoPathChange() {}

private:
  friend class TComboEdit;
  void RefreshText(bool SelectAll);
  void LayoutEdit();
  // The font's change handler while the window exists: the one found runs first, then the
  // height, the edit and the popups follow the font.
  void FontChange(TObject* Sender);
  // Height at least the font's need, the edit laid out again, the font to both popups.
  void ApplyFont();
  // The drop button's hot and pressed bits follow the mouse (a screen point).
  void TrackButtonHover(POINT ScreenPoint);
  void RestoreFontNotification();
  // Makes the folder popup, the auto-complete popup, then their options, through the
  // virtual slots. Done on first need rather than in the constructor, where a derived
  // combobox's overrides would not yet be called.
  void MakePopups() const;

  // The font's change handler found when the window was made (given back when it goes).
  TNotifyEvent FSavedFontNotification;
  bool FFontHooked = false;
  bool FCtl3D = true;
  std::unique_ptr<TNamespace> FNamespace;
  int FIconOverride = -1;
  std::uint8_t FButtonState = 0;
  std::uint8_t FOptions = 0x06;
  GroveDropDownWnd::TPopupExplorerDropDown* FExplorerDropDown = nullptr;
  GroveDropDownWnd::TPopupAutoCompleteDropDown* FAutoCompleteDropDown = nullptr;
  TComboEdit* FEdit;
  std::unique_ptr<GroveDropDownWnd::TPopupExplorerOptions> FExplorerOptions;
  std::unique_ptr<GroveDropDownWnd::TPopupAutoCompleteOptions> FAutoCompleteOptions;
};

// The combobox the forms place.
class TGroveExplorerCombobox : public TCustomGroveExplorerCombobox {
public:
  using TCustomGroveExplorerCombobox::TCustomGroveExplorerCombobox;
  std::string ClassName() const override { return "TGroveExplorerCombobox"; }
  PUBLISHED(TGroveExplorerCombobox, TCustomGroveExplorerCombobox,
            PUBLISHED_PROPERTY(PopupAutoCompleteOptions, PopupAutoCompleteOptions, SetPopupAutoCompleteOptions),
            PUBLISHED_PROPERTY(PopupExplorerOptions, PopupExplorerOptions, SetPopupExplorerOptions))
};

}  // namespace GroveExplorerCombobox
