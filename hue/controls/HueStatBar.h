// The themed status bar: panels of plain text, HTML text (pictures from the
// application), a child control or owner-drawn contents, resizable with the mouse,
// each with its own hint, and a size grip for sizeable forms.
//
// Panels change through their writers; each change repaints the bar at once unless the
// collection is between BeginUpdate and EndUpdate, which repaints once at the end.
// Threads: user-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hue/controls/HTMLRender.h"
#include "hue/controls/HueXPThemedControl.h"
#include "platform/gui/Forms.h"

class THueStatusBar;
class THueStatusPanel;
class THueImageForm;
class TImgFormChangeLink;
class THueIniFile;

enum THueStatusPanelBevel { epbLowered, epbNone, epbRaised };
enum THueStatusPanelStyle { epsText, epsControl, epsOwnerDraw };

using THuePanelEvent = std::function<void(TObject* Sender, THueStatusPanel* Panel)>;

class THueStatusPanel : public TCollectionItem {
public:
  explicit THueStatusPanel(TCollection* ACollection);
  // Lets go of the panel's control first.
  ~THueStatusPanel() override;
  std::string ClassName() const override { return "THueStatusPanel"; }
  // Copies Text, Width, Alignment, Bevel, Style, Control and Visible (not Hint,
  // Resizable or IsHTML).
  void Assign(const TPersistent* Source) override;

  const std::u16string& Text() const { return FText; }
  void SetText(const std::u16string& Value);
  int Width() const { return FWidth; }
  void SetWidth(int Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  THueStatusPanelBevel Bevel() const { return FBevel; }
  void SetBevel(THueStatusPanelBevel Value);
  THueStatusPanelStyle Style() const { return FStyle; }
  void SetStyle(THueStatusPanelStyle Value);
  TControl* Control() const { return FControl; }
  // The bar becomes the control's parent (unless it is already) and watches it; the
  // previous control keeps its parent and bounds.
  void SetControl(TControl* Value);
  bool IsHTML = false;
  bool Resizable = true;
  std::u16string Hint;

  // Geometry in the bar's client coordinates.
  int PanelLeft() const;
  int PanelRight() const;
  RECT PanelRect() const;
  // nullptr while the panel is outside a bar's collection.
  THueStatusBar* Owner() const;

  // Places the panel's control inside the panel (2 pixels in unless the panel's Bevel
  // is epbNone) and shows it unless the bar is in simple mode or the panel hidden.
  virtual void UpdateControl();

private:
  friend class THueStatusBar;
  std::u16string FText;
  int FWidth = 100;
  bool FVisible = true;
  TAlignment FAlignment = taLeftJustify;
  THueStatusPanelBevel FBevel = epbLowered;
  THueStatusPanelStyle FStyle = epsText;
  TControl* FControl = nullptr;
  RECT FControlBounds{};
  bool FControlVisible = false;
};

class THueStatusPanels : public TCollection {
public:
  explicit THueStatusPanels(THueStatusBar* Bar);
  std::string ClassName() const override { return "THueStatusPanels"; }
  // The collection owns its panels; a returned panel is borrowed. EListError outside the list.
  THueStatusPanel* Items(int Index) const { return static_cast<THueStatusPanel*>(TCollection::Items(Index)); }
  THueStatusPanel* Add() { return static_cast<THueStatusPanel*>(TCollection::Add()); }
  THueStatusBar* Bar() const { return FBar; }

protected:
  // One panel: its rectangle is painted at once; all (Item null, as at EndUpdate):
  // every control panel is placed and the whole bar painted at once.
  void Update(TCollectionItem* Item) override;

private:
  THueStatusBar* FBar;
};

// Thread that runs the windows only. Owns its panels and renderer; the image form is
// only referred to and forgotten on its free notification.
class THueStatusBar : public THueXPThemedControl {
public:
  explicit THueStatusBar(TComponent* AOwner);
  ~THueStatusBar() override;
  std::string ClassName() const override { return "THueStatusBar"; }

  THueStatusPanels* Panels() const { return FPanels.get(); }
  void SetPanels(THueStatusPanels* Value) { FPanels->Assign(Value); }
  const std::u16string& SimpleText() const { return FSimpleText; }
  void SetSimpleText(const std::u16string& Value);
  bool SimplePanel() const { return FSimplePanel; }
  // Forced on while there are no panels.
  void SetSimplePanel(bool Value);
  bool SimpleTextIsHTML = false;
  bool SizeGrip() const { return FSizeGrip; }
  // Switching it on is refused (silently) under a parent that is not a form, or when
  // another status bar follows this one among the parent's controls.
  void SetSizeGrip(bool Value);
  bool ResizablePanels = false;
  THueIniFile* Storage = nullptr;
  std::string StoragePath;
  THueStatusPanelBevel Bevel() const { return FBevel; }
  void SetBevel(THueStatusPanelBevel Value) { FBevel = Value; }
  THueImageForm* ImageForm() const { return FImageForm; }
  void SetImageForm(THueImageForm* Value);
  const std::u16string& Hint() const { return FWideHint; }
  // Keeps the wide hint and gives the framework its packed form.
  void SetHint(const std::u16string& Value);

  THuePanelEvent OnPanelResize, OnPanelDraw, OnPanelClick, OnPanelDblClick;
  THueHTMLImageNeededEvent OnHTMLImageNeeded;

  // Null in simple mode; else the first visible panel with PanelLeft <= X <= PanelRight.
  virtual THueStatusPanel* GetPanelAt(POINT Point);
  // The last visible panel, null when none.
  THueStatusPanel* LastVisiblePanel() const;
  THueStatusPanel* ResizePanel() const { return FResizePanel; }
  THueStatusPanel* HintPanel() const { return FHintPanel; }
  THueHTMLRender* Render() const { return FRender.get(); }

  void WndProc(TMessage& Message) override;

protected:
  friend class THueStatusPanel;
  friend class THueStatusPanels;
  virtual void DoPanelResize(THueStatusPanel* Panel);
  virtual void DoPanelDraw(THueStatusPanel* Panel);
  virtual void DoPanelDblClick(THueStatusPanel* Panel);
  virtual void DoPanelClick(THueStatusPanel* Panel);
  virtual void DrawPanel(THueStatusPanel* Panel);
  // Simple mode when there are no panels; every panel control placed; bar invalidated.
  virtual void UpdatePanels();
  virtual void TriggerImageNeeded(TObject* Sender, const std::u16string& Src, TBitmap*& Image);
  std::u16string GetThemedClassName() const override { return u"STATUS"; }
  void Paint() override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
  void PrepareHTML(const std::u16string& Text, TColor Background);
  void DrawResizeLine();
  void DrawSizeGrip(const RECT& Client);
  bool GripAllowed() const;
  bool ImageFormPaints() const;
  void HintShow(THintInfo& Info);

  std::unique_ptr<THueStatusPanels> FPanels;
  std::unique_ptr<THueHTMLRender> FRender;
  std::unique_ptr<TImgFormChangeLink> FImgFormChangeLink;
  THueImageForm* FImageForm = nullptr;
  std::u16string FSimpleText;
  bool FSimplePanel = true;
  bool FSizeGrip = true;
  THueStatusPanelBevel FBevel = epbNone;
  std::u16string FWideHint;
  bool FMouseDown = false;
  THueStatusPanel* FDownPanel = nullptr;
  THueStatusPanel* FResizePanel = nullptr;
  bool FResizing = false;
  int FGrab = 0;
  int FLineX = 0;
  bool FLineDrawn = false;
  TCursor FSaveCursor = crDefault;
  THueStatusPanel* FHintPanel = nullptr;
  bool FPlacingControl = false;
  bool FBkgndPainted = false;  // an image form painted under the last paint
};
