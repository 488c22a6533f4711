// Drop-down windows: TDropDownWnd is a borderless, top-most tool window that never takes
// activation. It holds a content tree, an owner-draw scroll bar and a size grip, places
// itself below its anchor (above, or on the larger side with its height cut, when the
// screen has no room), may slide open, and runs its own message loop until the user picks
// an entry, presses Enter or Escape, or clicks elsewhere (that click is swallowed). The
// keyboard focus stays with the control that opened it. TPopupExplorerDropDown shows a
// folder tree: the desktop, its children and theirs, and the path to a target folder.
//
// User-interface thread only; the popup loop is a nested message loop. A popup owns its
// scroll bar, grip and content tree (components it makes with itself as owner); it refers
// to its opener and anchor only while open. Nothing here raises of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/gui/Controls.h"
#include "shell/GroveExplorerTree.h"
#include "shell/GroveScrollbars.h"
#include "shell/GroveShellAutoComplete.h"
#include "shell/GroveUnicodeControls.h"
#include "shell/GroveWideStrings.h"

namespace GroveDropDownWnd {

enum TPopupOption : std::uint8_t {
  poAnimated,
  poEnabled,
  poPersistentSizing,
  poSizeable,
  poRespectSysAnimationFlag,
  poThemeAware
};
using TPopupOptions = TSet<TPopupOption>;
enum TComboBoxStyle : std::uint8_t { cbsClassic, cbsGveEnhanced };
ENUM_TYPEINFO(TPopupOption, poAnimated, poEnabled, poPersistentSizing, poSizeable, poRespectSysAnimationFlag,
              poThemeAware)
ENUM_TYPEINFO(TComboBoxStyle, cbsClassic, cbsGveEnhanced)

class TDropDownWnd;
using TOnPopupRollDown = std::function<void(TObject* Sender, bool& Allow)>;
using TOnPopupRollUp = std::function<void(TObject* Sender, bool Selected)>;

// The popup's corner grip: dragging it resizes the popup, the opposite edges fixed.
class TSizeGrabber : public TCustomControl {
public:
  TSizeGrabber(TComponent* AOwner, TDropDownWnd* Popup);
  std::string ClassName() const override { return "TSizeGrabber"; }
  // A transparent grip (shown without a scroll bar) lets the content show through its
  // empty half.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  void WndProc(TMessage& Message) override;

protected:
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;

private:
  bool FLButtonDown = false;
  POINT FDragStart{};
  TDropDownWnd* FPopup;
  bool FTransparent = false;
};

// The base of the two popups. Setters store their value (applied at the next roll-down).
class TDropDownWnd : public TWinControl {
public:
  // State bits.
  static constexpr std::uint16_t dsOpen = 0x0001, dsAbove = 0x0004, dsBelow = 0x0008, dsSized = 0x0010,
                                 dsScrollUp = 0x0020, dsScrollDown = 0x0040, dsFastTimer = 0x0080, dsSlowTimer = 0x0100,
                                 dsLeftGrip = 0x0200;
  static constexpr UINT_PTR AutoScrollTimerID = 100;
  static constexpr UINT WM_SYNCSCROLLBAR = 0x800A;

  explicit TDropDownWnd(TComponent* AOwner);
  ~TDropDownWnd() override;
  std::string ClassName() const override { return "TDropDownWnd"; }

  TPopupOptions Options() const { return FOptions; }
  void SetOptions(TPopupOptions Value);
  int AnimationSpeed() const { return FAnimationSpeed; }
  void SetAnimationSpeed(int Value) { FAnimationSpeed = Value; }
  std::uint16_t State() const { return FState; }
  TOwnerDrawScrollbar* ScrollBar() const { return FScrollBar; }
  TSizeGrabber* SizeGrip() const { return FSizeGrip; }
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int Value) { FDropDownCount = Value; }
  int AutoScrollTimeSlow() const { return FAutoScrollTimeSlow; }
  void SetAutoScrollTimeSlow(int Value) { FAutoScrollTimeSlow = Value; }
  int AutoScrollTimeFast() const { return FAutoScrollTimeFast; }
  void SetAutoScrollTimeFast(int Value) { FAutoScrollTimeFast = Value; }
  TWinControl* Opener() const { return FOpener; }
  // The content tree: it receives auto-scroll steps and scroll-bar notifications.
  TBaseGroveTree* ContentTree() const { return FScrolledControl; }
  TOnPopupRollDown OnRollDown;
  TOnPopupRollUp OnRollUp;

  // Opens below (or above) Anchor (the opener when null) and returns once closed. A size
  // overrides each dimension > 0.
  void RollDown(TWinControl* Opener, TControl* Anchor, const SIZE* Size);
  // Closes an open popup (nothing when closed): capture released, hidden, the focus given
  // back to the opener, then RollUpDone.
  void RollUp(bool Selected);
  // Places and sizes the popup against an anchor rectangle on the screen.
  void PlaceAndSize(const RECT& Anchor, const SIZE* Size);
  // Scrolls the content a line up or down on every tick of the slow or fast timer, until
  // stopped (Reset also forgets the direction).
  void StartAutoScroll(bool Fast, bool Up);
  void StopAutoScroll(bool Reset);

  // A hook for descendants: whether a point belongs to the opener (not asked here).
  virtual bool OwnerHitTest(POINT) { return false; }
  // Asks OnRollDown whether to open.
  virtual void RollDownAllowed(bool& Allow);
  // Fills the content before the popup shows.
  virtual void PrepareContents() {}
  // After closing: stops auto-scrolling and fires OnRollUp.
  virtual void RollUpDone(bool Selected);
  // True when the key was handled (it does not reach the edit).
  virtual bool HandleDropDownKey(WORD& Key, bool Handled) {
    (void)Key;
    return Handled;
  }
  // Brings the scroll bar in line with the content.
  virtual void SyncScrollBar() {}
  // The height of one entry, which sizes the popup to DropDownCount entries.
  virtual int ItemHeight() { return 17; }
  // Places the scroll bar, the grip (shown only when sizeable) and the content tree in a
  // client area of that size.
  virtual void ArrangeChildren(int Width, int Height);
  // A transparent grip's half at the popup's outer corner, in the content tree's client
  // coordinates (null while the grip is opaque or hidden); the caller deletes it.
  HRGN GripTriangle() const;
  // The content tree's painting: Paint leaves out the grip's triangle, which then gets a
  // copy of the tree's own painting with the grip drawn over it.
  void PaintContentTree(const std::function<void()>& Paint);

  void WndProc(TMessage& Message) override;

protected:
  void CreateParams(TCreateParams& Params) override;
  void SetContentTree(TBaseGroveTree* Tree);
  // Scroll bar follows the content tree's virtual size and offset.
  void SyncTreeScrollBar();
  // The pause after each of the slide's 16 strips (Step 1 to 16) has reached the screen.
  virtual void SlideWait(int Step);

private:
  void SlideOpen();
  void RunLoop();
  void AutoScrollTick();

  TPopupOptions FOptions{poEnabled, poRespectSysAnimationFlag, poThemeAware};
  int FAnimationSpeed = 200;
  std::uint16_t FState = 0;
  TOwnerDrawScrollbar* FScrollBar;
  TSizeGrabber* FSizeGrip;
  int FDropDownCount = 8;
  bool FAutoScrollTimer = false;
  int FAutoScrollTimeSlow = 200;
  int FAutoScrollTimeFast = 10;
  TBaseGroveTree* FScrolledControl = nullptr;
  TWinControl* FOpener = nullptr;
  bool FClosePending = false;
  bool FCloseSelected = false;
};

class TPopupExplorerDropDown;

// The explorer popup's folder tree.
class TPopupExplorerTree : public GroveExplorerTree::TGroveExplorerTree {
public:
  TPopupExplorerTree(TComponent* AOwner, TPopupExplorerDropDown* Popup);
  std::string ClassName() const override { return "TPopupExplorerTree"; }
  // As the tree's, in one update bracket, with Computer's drives expanded and no focused
  // node; the tree's answer.
  bool BrowseToByPIDL(LPCITEMIDLIST PIDL, bool ExpandTarget, bool SelectTarget, bool SetFocus,
                      bool CollapseFirst) override;
  void WndProc(TMessage& Message) override;

protected:
  void DoEnumFolder(GroveNamespace::TNamespace* Namespace, bool& AllowAsChild) override;
  // No WS_CLIPSIBLINGS: the tree paints under a transparent grip.
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;

private:
  TPopupExplorerDropDown* FPopup;
  POINT FLastMouse{-1, -1};
};

// The explorer combobox's folder popup; owns its tree and the target folder's list.
class TPopupExplorerDropDown : public TDropDownWnd {
public:
  explicit TPopupExplorerDropDown(TComponent* AOwner);
  ~TPopupExplorerDropDown() override;
  std::string ClassName() const override { return "TPopupExplorerDropDown"; }
  TComboBoxStyle ComboBoxStyle() const { return FComboBoxStyle; }
  // The enhanced style makes the whole tree browsable, with buttons and tree lines.
  void SetComboBoxStyle(TComboBoxStyle Value);
  TPopupExplorerTree* Tree() const { return FTree; }
  // The folder the popup opens on (a copy is kept); null for the desktop.
  void SetTargetFolder(LPCITEMIDLIST PIDL, bool SelectTarget);
  LPCITEMIDLIST TargetFolder() const { return FTargetFolder; }
  // Called with the chosen folder when the popup closes with a selection.
  std::function<void(GroveNamespace::TNamespace* Folder)> OnFolderSelected;

  // Browses the tree to the target folder (the desktop without one).
  void PrepareContents() override;
  // Forgets the target folder, tells OnFolderSelected (with a selection), switches the
  // tree off.
  void RollUpDone(bool Selected) override;
  // Enter chooses the selection; Tab moves down; the moving keys go to the tree.
  bool HandleDropDownKey(WORD& Key, bool Handled) override;
  void SyncScrollBar() override;
  // The tree's node height.
  int ItemHeight() override;

private:
  TComboBoxStyle FComboBoxStyle = cbsClassic;
  TPopupExplorerTree* FTree;
  LPITEMIDLIST FTargetFolder = nullptr;
  bool FSelectTarget = false;
};

class TPopupAutoCompleteDropDown;
using TOnAutoCompleteUpdateList = std::function<void(TObject* Sender, const std::u16string& CurrentEditContents,
                                                     GroveWideStrings::TWideStringList* EnumList, bool& Handled)>;

// The auto-complete popup's list: one node per candidate path (its user data is the
// candidate's index).
class TPopupAutoCompleteTree : public TGroveStringTree {
public:
  TPopupAutoCompleteTree(TComponent* AOwner, TPopupAutoCompleteDropDown* Popup);
  std::string ClassName() const override { return "TPopupAutoCompleteTree"; }
  // Candidates for the typed text: the paths of its folder that begin with it.
  void UpdateList(const std::u16string& Text);
  // The candidate a node shows; empty for null or an index past the list.
  std::u16string Entry(PGroveNode Node);
  GroveShellAutoComplete::TGroveShellAutoComplete* AutoComplete() const { return FAutoComplete; }
  void WndProc(TMessage& Message) override;

protected:
  void DoGetText(PGroveNode Node, TColumnIndex Column, TVSTTextType TextType, std::u16string& Text) override;
  void CreateParams(TCreateParams& Params) override;
  void Paint() override;

private:
  TPopupAutoCompleteDropDown* FPopup;
  GroveShellAutoComplete::TGroveShellAutoComplete* FAutoComplete;
  GroveWideStrings::TWideStringList FStrings;
  POINT FLastMouse{-1, -1};
};

// The auto-complete popup under an edit; owns its list tree, refers to the edit.
class TPopupAutoCompleteDropDown : public TDropDownWnd {
public:
  explicit TPopupAutoCompleteDropDown(TComponent* AOwner);
  std::string ClassName() const override { return "TPopupAutoCompleteDropDown"; }
  TPopupAutoCompleteTree* Tree() const { return FTree; }
  // The edit whose text the list follows and that takes the chosen entry.
  TCustomWideEdit* Edit() const { return FEdit; }
  void SetEdit(TCustomWideEdit* Value) { FEdit = Value; }
  TOnAutoCompleteUpdateList OnAutoCompleteUpdateList;
  // Runs with the chosen entry once it is in the edit.
  std::function<void()> OnEntryChosen;

  void PrepareContents() override;
  // With a selection: the edit takes it, then OnEntryChosen; the list empties either way.
  void RollUpDone(bool Selected) override;
  // Tab moves down; the moving keys select in the list (the first entry when none is).
  bool HandleDropDownKey(WORD& Key, bool Handled) override;
  void SyncScrollBar() override { SyncTreeScrollBar(); }
  // The edit shows the selected entry with the caret at its end.
  void TakeSelectedEntry();

private:
  TPopupAutoCompleteTree* FTree;
  TCustomWideEdit* FEdit = nullptr;
};

// The settings a popup's owner publishes: each one is the popup's own or its content
// tree's (nothing is kept here). The two option classes below add their popup's own.
class TPopupDropDownOptions : public TPersistent {
public:
  explicit TPopupDropDownOptions(TDropDownWnd* Popup) : FPopup(Popup) {}
  std::string ClassName() const override { return "TPopupDropDownOptions"; }
  PUBLISHED(TPopupDropDownOptions, TPersistent, PUBLISHED_PROPERTY(AnimationSpeed, AnimationSpeed, SetAnimationSpeed),
            PUBLISHED_PROPERTY(AutoScrollTimeFast, AutoScrollTimeFast, SetAutoScrollTimeFast),
            PUBLISHED_PROPERTY(AutoScrollTimeSlow, AutoScrollTimeSlow, SetAutoScrollTimeSlow),
            PUBLISHED_PROPERTY(Background, Background, SetBackground),
            PUBLISHED_PROPERTY(BackgroundOffsetX, BackgroundOffsetX, SetBackgroundOffsetX),
            PUBLISHED_PROPERTY(BackgroundOffsetY, BackgroundOffsetY, SetBackgroundOffsetY),
            PUBLISHED_PROPERTY(Color, Color, SetColor),
            PUBLISHED_PROPERTY(DefaultNodeHeight, DefaultNodeHeight, SetDefaultNodeHeight),
            PUBLISHED_PROPERTY(DropDownCount, DropDownCount, SetDropDownCount),
            PUBLISHED_PROPERTY(Indent, Indent, SetIndent), PUBLISHED_PROPERTY(OnRollDown, OnRollDown, SetOnRollDown),
            PUBLISHED_PROPERTY(OnRollUp, OnRollUp, SetOnRollUp), PUBLISHED_PROPERTY(Options, Options, SetOptions))

  TDropDownWnd* Popup() const { return FPopup; }
  int AnimationSpeed() const { return FPopup->AnimationSpeed(); }
  void SetAnimationSpeed(int Value) { FPopup->SetAnimationSpeed(Value); }
  int AutoScrollTimeFast() const { return FPopup->AutoScrollTimeFast(); }
  void SetAutoScrollTimeFast(int Value) { FPopup->SetAutoScrollTimeFast(Value); }
  int AutoScrollTimeSlow() const { return FPopup->AutoScrollTimeSlow(); }
  void SetAutoScrollTimeSlow(int Value) { FPopup->SetAutoScrollTimeSlow(Value); }
  TPicture* Background() const { return Tree()->Background(); }
  void SetBackground(const TPicture* Value) { Tree()->SetBackground(Value); }
  int BackgroundOffsetX() const { return Tree()->BackgroundOffsetX(); }
  void SetBackgroundOffsetX(int Value) { Tree()->SetBackgroundOffsetX(Value); }
  int BackgroundOffsetY() const { return Tree()->BackgroundOffsetY(); }
  void SetBackgroundOffsetY(int Value) { Tree()->SetBackgroundOffsetY(Value); }
  TColor Color() const { return Tree()->Color(); }
  void SetColor(TColor Value) { Tree()->SetColor(Value); }
  int DefaultNodeHeight() const { return Tree()->DefaultNodeHeight(); }
  void SetDefaultNodeHeight(int Value) { Tree()->SetDefaultNodeHeight(Value); }
  int DropDownCount() const { return FPopup->DropDownCount(); }
  void SetDropDownCount(int Value) { FPopup->SetDropDownCount(Value); }
  int Indent() const { return Tree()->Indent(); }
  void SetIndent(int Value) { Tree()->SetIndent(Value); }
  TOnPopupRollDown OnRollDown() const { return FPopup->OnRollDown; }
  void SetOnRollDown(TOnPopupRollDown Value) { FPopup->OnRollDown = std::move(Value); }
  TOnPopupRollUp OnRollUp() const { return FPopup->OnRollUp; }
  void SetOnRollUp(TOnPopupRollUp Value) { FPopup->OnRollUp = std::move(Value); }
  TPopupOptions Options() const { return FPopup->Options(); }
  // The popup's options; poThemeAware also switches the tree's and the scroll bar's.
  void SetOptions(TPopupOptions Value);

  // Every setting of another options object of a popup, through the setters.
  void Assign(const TPersistent* Source) override;

private:
  TBaseGroveTree* Tree() const { return FPopup->ContentTree(); }
  TDropDownWnd* FPopup;
};

// The explorer popup's settings, with its style and enumeration event.
class TPopupExplorerOptions : public TPopupDropDownOptions {
public:
  explicit TPopupExplorerOptions(TPopupExplorerDropDown* Popup) : TPopupDropDownOptions(Popup), FPopup(Popup) {}
  std::string ClassName() const override { return "TPopupExplorerOptions"; }
  PUBLISHED(TPopupExplorerOptions, TPopupDropDownOptions,
            PUBLISHED_PROPERTY(ComboBoxStyle, ComboBoxStyle, SetComboBoxStyle),
            PUBLISHED_PROPERTY(OnEnumFolder, OnEnumFolder, SetOnEnumFolder))
  TComboBoxStyle ComboBoxStyle() const { return FPopup->ComboBoxStyle(); }
  void SetComboBoxStyle(TComboBoxStyle Value) { FPopup->SetComboBoxStyle(Value); }
  GroveExplorerTree::TGveOnEnumFolder OnEnumFolder() const { return FPopup->Tree()->OnEnumFolder; }
  void SetOnEnumFolder(GroveExplorerTree::TGveOnEnumFolder Value) { FPopup->Tree()->OnEnumFolder = std::move(Value); }
  void Assign(const TPersistent* Source) override;

private:
  TPopupExplorerDropDown* FPopup;
};

// The auto-complete popup's settings, with the contents it lists and its update event.
class TPopupAutoCompleteOptions : public TPopupDropDownOptions {
public:
  explicit TPopupAutoCompleteOptions(TPopupAutoCompleteDropDown* Popup) : TPopupDropDownOptions(Popup), FPopup(Popup) {}
  std::string ClassName() const override { return "TPopupAutoCompleteOptions"; }
  PUBLISHED(TPopupAutoCompleteOptions, TPopupDropDownOptions, PUBLISHED_PROPERTY(Contents, Contents, SetContents),
            PUBLISHED_PROPERTY(OnAutoCompleteUpdateList, OnAutoCompleteUpdateList, SetOnAutoCompleteUpdateList))
  GroveShellAutoComplete::TAutoCompleteContents Contents() const;
  void SetContents(GroveShellAutoComplete::TAutoCompleteContents Value);
  TOnAutoCompleteUpdateList OnAutoCompleteUpdateList() const { return FPopup->OnAutoCompleteUpdateList; }
  void SetOnAutoCompleteUpdateList(TOnAutoCompleteUpdateList Value) {
    FPopup->OnAutoCompleteUpdateList = std::move(Value);
  }
  void Assign(const TPersistent* Source) override;

protected:
  // Older streams hold "AlwaysShow": read and dropped.
  void DefineProperties(TFiler* Filer) override;

private:
  TPopupAutoCompleteDropDown* FPopup;
};

}  // namespace GroveDropDownWnd
