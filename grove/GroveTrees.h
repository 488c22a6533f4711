// The virtual tree control: a tree of small node records whose content the application
// supplies through events; the hidden root, node creation, deletion and moving, the
// counters and navigation, on-demand initialisation, expanding and collapsing, the
// position cache rebuilt by a shared worker thread, and sorting.
//
// Threads: everything here runs on the thread that owns the tree (its window's thread),
// except `DoValidateCache`, which the worker runs while that thread changes nothing the
// walk reads (every such change interrupts the validation first).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/core/Threads.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/ImgList.h"
#include "platform/gui/StdCtrls.h"
#include "platform/ole/DragDrop.h"
#include "platform/ole/OleData.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"

class TBaseGroveTree;
struct TGroveNodeCopy;

// Milliseconds of a steady clock (animation and auto-scroll timing).
std::uint64_t GroveMilliseconds();
// The application is shutting down (animations stop).
bool GroveApplicationTerminating();

// Runs Leave when the scope ends (states entered for the duration of an operation).
class TGroveStateScope {
public:
  explicit TGroveStateScope(std::function<void()> Leave) : FLeave(std::move(Leave)) {}
  ~TGroveStateScope() { FLeave(); }
  TGroveStateScope(const TGroveStateScope&) = delete;
  TGroveStateScope& operator=(const TGroveStateScope&) = delete;

private:
  std::function<void()> FLeave;
};

// ---------------------------------------------------------------------------------
// Errors

// The tree's own run-time errors; HelpContext tells which (2001 move below itself,
// 2008 no room for initial user data, ...).
class EGroveTreeError : public Exception {
public:
  EGroveTreeError(std::string Message, int AHelpContext) : Exception(std::move(Message)), HelpContext(AHelpContext) {}
  int HelpContext;
};

// Raises EGroveTreeError with the message (UTF-16, given to the user in 8-bit text).
[[noreturn]] void RaiseTreeError(const std::u16string& Msg, int HelpContext);

// ---------------------------------------------------------------------------------
// The node record

inline constexpr std::uint16_t nsInitialized = 0x0001, nsChecking = 0x0002, nsCutOrCopy = 0x0004, nsDisabled = 0x0008,
                               nsDeleting = 0x0010, nsExpanded = 0x0020, nsHasChildren = 0x0040, nsVisible = 0x0080,
                               nsSelected = 0x0100, nsInitialUserData = 0x0200, nsAllChildrenHidden = 0x0400,
                               nsClearing = 0x0800, nsMultiline = 0x1000, nsHeightMeasured = 0x2000;

// A node's state bits. Only the tree's thread writes them, but the worker reads them
// while it walks (visibility, expansion), so every access is a relaxed atomic one.
class TGroveNodeStates {
public:
  operator std::uint16_t() const { return Ref().load(std::memory_order_relaxed); }
  TGroveNodeStates& operator=(std::uint16_t V) {
    Ref().store(V, std::memory_order_relaxed);
    return *this;
  }
  TGroveNodeStates& operator|=(std::uint16_t V) { return *this = static_cast<std::uint16_t>(*this | V); }
  TGroveNodeStates& operator&=(std::uint16_t V) { return *this = static_cast<std::uint16_t>(*this & V); }

private:
  std::atomic_ref<std::uint16_t> Ref() const {
    return std::atomic_ref<std::uint16_t>(const_cast<std::uint16_t&>(FBits));
  }
  alignas(std::atomic_ref<std::uint16_t>::required_alignment) std::uint16_t FBits;
};

enum TCheckState : std::uint8_t {
  csUncheckedNormal,
  csUncheckedPressed,
  csCheckedNormal,
  csCheckedPressed,
  csMixedNormal,
  csMixedPressed
};
enum TCheckType : std::uint8_t { ctNone, ctTriStateCheckBox, ctCheckBox, ctRadioButton, ctButton };

// One zero-filled heap block: this header, the internal data of descendants, then
// NodeDataSize bytes of user data. The tree owns every node; the hidden root's Parent
// holds the tree itself and its sibling links point at the root.
struct TGroveNode {
  std::uint32_t Index;  // position among the siblings
  std::uint32_t ChildCount;  // direct children
  std::uint16_t NodeHeight;  // row height in pixels
  TGroveNodeStates States;
  std::uint8_t Align;  // image and button anchor; 50 at creation
  TCheckState CheckState;
  TCheckType CheckType;
  std::uint8_t Dummy;
  std::uint32_t TotalCount;  // nodes in the subtree, this one included
  std::uint32_t TotalHeight;  // own height plus the shown descendants'
  TGroveNode* Parent;
  TGroveNode* PrevSibling;
  TGroveNode* NextSibling;
  TGroveNode* FirstChild;
  TGroveNode* LastChild;
};
using PGroveNode = TGroveNode*;
static_assert(sizeof(void*) != 8 || sizeof(TGroveNode) == 64, "the node header is 64 bytes on 64-bit builds");

// ---------------------------------------------------------------------------------
// Tree states

enum class TGroveTreeState : std::uint8_t {
  AnimationCancel = 0,
  ChangePending = 1,
  CheckPropagation = 2,
  CollapsingAll = 3,
  ToggleFocusedSelection = 4,
  ClearPending = 5,
  CopyPending = 7,
  CutPending = 8,
  DrawSelPending = 9,
  DrawSelecting = 10,
  Editing = 11,
  EditPending = 12,
  ExpandingAll = 13,
  HintShowing = 14,
  Animating = 15,
  IncrementalSearching = 16,
  IncrementalSearchPending = 17,
  Iterating = 18,
  KeyCheckPending = 19,
  LeftButtonDown = 20,
  MouseCheckPending = 21,
  MiddleButtonDown = 22,
  DefaultNodeHeightSet = 23,
  RootCountPending = 24,
  OLEDragging = 25,
  OLEDragPending = 26,
  Painting = 27,
  RightButtonDown = 28,
  PopupShown = 29,
  Scrolling = 30,
  ScrollPending = 31,
  Sizing = 32,
  StopValidation = 33,
  StructureChangePending = 34,
  Synchronous = 35,
  ThumbTracking = 36,
  VisibilityChanged = 37,
  Updating = 38,
  UseCache = 39,
  VCLDragging = 40,
  UseThemes = 41,
  Validating = 42,
  ValidationNeeded = 43,
  VCLDragOver = 44,
  VCLDragPending = 45,
  WheelPanning = 46,
  WheelPanPending = 47,
  WindowCreating = 48
};
using TGroveTreeStates = TSet<TGroveTreeState>;

// The worker's state-change message: wParam states to enter, lParam states to leave.
inline constexpr UINT WM_CHANGESTATE = 0x8000 + 32;
inline constexpr WPARAM CHANGESTATE_StopValidation = 0x1, CHANGESTATE_UseCache = 0x2, CHANGESTATE_Validating = 0x4,
                        CHANGESTATE_ValidationNeeded = 0x8;

// ---------------------------------------------------------------------------------
// Small types

enum TGVNodeAttachMode : std::uint8_t { amNoWhere, amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast };
enum TChangeReason : std::uint8_t {
  crIgnore,
  crAccumulated,
  crChildAdded,
  crChildDeleted,
  crNodeAdded,
  crNodeCopied,
  crNodeMoved
};
// What lies under a point: the node, the parts of its row (hp* bits) and the column.
inline constexpr std::uint16_t hpAbove = 0x0001, hpBelow = 0x0002, hpNowhere = 0x0004, hpOnItem = 0x0008,
                               hpOnItemButton = 0x0010, hpOnItemCheckbox = 0x0020, hpOnItemIndent = 0x0040,
                               hpOnItemLabel = 0x0080, hpOnItemLeft = 0x0100, hpOnItemRight = 0x0200,
                               hpOnNormalIcon = 0x0400, hpOnStateIcon = 0x0800, hpToLeft = 0x1000, hpToRight = 0x2000;
struct THitInfo {
  PGroveNode HitNode = nullptr;
  std::uint16_t HitPositions = 0;
  std::int32_t HitColumn = -1;  // a TColumnIndex
};
enum TGVUpdateState : std::uint8_t { usBegin, usBeginSynch, usSynch, usUpdate, usEnd, usEndSynch };
enum TSortDirection : std::uint8_t { sdAscending, sdDescending };
enum TGroveNodeInitState : std::uint8_t { ivsDisabled, ivsExpanded, ivsHasChildren, ivsMultiline, ivsSelected };
using TGroveNodeInitStates = TSet<TGroveNodeInitState>;

using TColumnIndex = std::int32_t;
inline constexpr TColumnIndex ColumnNone = -1, ColumnNotFound = -2;

// ---------------------------------------------------------------------------------
// Option sets (stored values; their effects come with painting, selection and input)

enum TGVPaintOption : std::uint8_t {
  toHideFocusRect,
  toHideSelection,
  toHotTrack,
  toPopupMode,
  toShowBackground,
  toShowButtons,
  toShowDropmark,
  toShowHorzGridLines,
  toShowRoot,
  toShowTreeLines,
  toShowVertGridLines,
  toThemeAware,
  toUseBlendedImages,
  toGhostedIfUnfocused,
  toFullVertGridLines,
  toAlwaysHideSelection,
  toUseBlendedSelection
};
enum TGVAnimationOption : std::uint8_t { toAnimatedToggle };
enum TGVAutoOption : std::uint8_t {
  toAutoDropExpand,
  toAutoExpand,
  toAutoScroll,
  toAutoScrollOnExpand,
  toAutoSort,
  toAutoSpanColumns,
  toAutoTristateTracking,
  toAutoHideButtons,
  toAutoDeleteMovedNodes,
  toDisableAutoscrollOnFocus,
  toAutoChangeScale,
  toAutoFreeOnCollapse
};
enum TGVSelectionOption : std::uint8_t {
  toDisableDrawSelection,
  toExtendedFocus,
  toFullRowSelect,
  toLevelSelectConstraint,
  toMiddleClickSelect,
  toMultiSelect,
  toRightClickSelect,
  toSiblingSelectConstraint,
  toCenterScrollIntoView,
  toSimpleDrawSelection
};
enum TGVMiscOption : std::uint8_t {
  toAcceptOLEDrop,
  toCheckSupport,
  toEditable,
  toFullRepaintOnResize,
  toGridExtensions,
  toInitOnSave,
  toReportMode,
  toToggleOnDblClick,
  toWheelPanning,
  toReadOnly,
  toVariableNodeHeight,
  toFullRowDrag
};
using TGVPaintOptions = TSet<TGVPaintOption>;
using TGVAnimationOptions = TSet<TGVAnimationOption>;
using TGVAutoOptions = TSet<TGVAutoOption>;
using TGVSelectionOptions = TSet<TGVSelectionOption>;
using TGVMiscOptions = TSet<TGVMiscOption>;
ENUM_TYPEINFO(TGVPaintOption, toHideFocusRect, toHideSelection, toHotTrack, toPopupMode, toShowBackground,
              toShowButtons, toShowDropmark, toShowHorzGridLines, toShowRoot, toShowTreeLines, toShowVertGridLines,
              toThemeAware, toUseBlendedImages, toGhostedIfUnfocused, toFullVertGridLines, toAlwaysHideSelection,
              toUseBlendedSelection)
ENUM_TYPEINFO(TGVAnimationOption, toAnimatedToggle)
ENUM_TYPEINFO(TGVAutoOption, toAutoDropExpand, toAutoExpand, toAutoScroll, toAutoScrollOnExpand, toAutoSort,
              toAutoSpanColumns, toAutoTristateTracking, toAutoHideButtons, toAutoDeleteMovedNodes,
              toDisableAutoscrollOnFocus, toAutoChangeScale, toAutoFreeOnCollapse)
ENUM_TYPEINFO(TGVSelectionOption, toDisableDrawSelection, toExtendedFocus, toFullRowSelect, toLevelSelectConstraint,
              toMiddleClickSelect, toMultiSelect, toRightClickSelect, toSiblingSelectConstraint, toCenterScrollIntoView,
              toSimpleDrawSelection)
ENUM_TYPEINFO(TGVMiscOption, toAcceptOLEDrop, toCheckSupport, toEditable, toFullRepaintOnResize, toGridExtensions,
              toInitOnSave, toReportMode, toToggleOnDblClick, toWheelPanning, toReadOnly, toVariableNodeHeight,
              toFullRowDrag)

// The tree's five option sets. Owned by the tree; setters store the value.
class TCustomGroveTreeOptions : public TPersistent {
public:
  explicit TCustomGroveTreeOptions(TBaseGroveTree* AOwner) : FOwner(AOwner) {}
  std::string ClassName() const override { return "TCustomGroveTreeOptions"; }
  TBaseGroveTree* Owner() const { return FOwner; }

  // Each setter stores the set; the effects (repaint, themed state, window re-creation)
  // happen only when the tree has a window and is not loading.
  TGVPaintOptions PaintOptions() const { return FPaintOptions; }
  // A change of toThemeAware enters or leaves the themed state (themed only while the
  // theme services are enabled) and redraws frame and client; any other change repaints.
  void SetPaintOptions(TGVPaintOptions Value);
  TGVAnimationOptions AnimationOptions() const { return FAnimationOptions; }
  void SetAnimationOptions(TGVAnimationOptions Value) { FAnimationOptions = Value; }
  TGVAutoOptions AutoOptions() const { return FAutoOptions; }
  // A change of toAutoSpanColumns repaints.
  void SetAutoOptions(TGVAutoOptions Value);
  TGVSelectionOptions SelectionOptions() const { return FSelectionOptions; }
  // Switching toMultiSelect, or switching on a selection constraint, clears the selection;
  // without toExtendedFocus the focused column follows the main column.
  void SetSelectionOptions(TGVSelectionOptions Value);
  TGVMiscOptions MiscOptions() const { return FMiscOptions; }
  // A change of toCheckSupport repaints; of toFullRepaintOnResize (not at design time)
  // re-creates the window, whose class style depends on it.
  void SetMiscOptions(TGVMiscOptions Value);

  // Copies the five sets into another option object through its setters; anything else
  // is the framework's assignment error.
  void AssignTo(TPersistent* Dest) const override;

private:
  TBaseGroveTree* FOwner;
  TGVPaintOptions FPaintOptions = TGVPaintOptions::FromBits(0x1B60);
  TGVAnimationOptions FAnimationOptions;
  TGVAutoOptions FAutoOptions = TGVAutoOptions::FromBits(0x149);
  TGVSelectionOptions FSelectionOptions;
  TGVMiscOptions FMiscOptions = TGVMiscOptions::FromBits(0x1A9);
};

// The tree's colours, addressed by index (the published names are alphabetical).
// Owned by the tree.
class TGVColors : public TPersistent {
public:
  enum : int {
    DisabledColorIndex,
    DropMarkColorIndex,
    DropTargetColorIndex,
    FocusedSelectionColorIndex,
    GridLineColorIndex,
    TreeLineColorIndex,
    UnfocusedSelectionColorIndex,
    BorderColorIndex,
    HotColorIndex,
    FocusedSelectionBorderColorIndex,
    UnfocusedSelectionBorderColorIndex,
    DropTargetBorderColorIndex,
    SelectionRectangleBlendColorIndex,
    SelectionRectangleBorderColorIndex,
    HeaderHotColorIndex,
    ColorCount
  };
  explicit TGVColors(TBaseGroveTree* AOwner);
  std::string ClassName() const override { return "TGVColors"; }
#define GROVE_COLOR(Name)                               \
  TColor Name() const { return GetColor(Name##Index); } \
  void Set##Name(TColor Value) { SetColor(Name##Index, Value); }
  GROVE_COLOR(BorderColor)
  GROVE_COLOR(DisabledColor)
  GROVE_COLOR(DropMarkColor)
  GROVE_COLOR(DropTargetColor)
  GROVE_COLOR(DropTargetBorderColor)
  GROVE_COLOR(FocusedSelectionColor)
  GROVE_COLOR(FocusedSelectionBorderColor)
  GROVE_COLOR(GridLineColor)
  GROVE_COLOR(HeaderHotColor)
  GROVE_COLOR(HotColor)
  GROVE_COLOR(SelectionRectangleBlendColor)
  GROVE_COLOR(SelectionRectangleBorderColor)
  GROVE_COLOR(TreeLineColor)
  GROVE_COLOR(UnfocusedSelectionColor)
  GROVE_COLOR(UnfocusedSelectionBorderColor)
#undef GROVE_COLOR
  PUBLISHED(TGVColors, TPersistent, PUBLISHED_PROPERTY(BorderColor, BorderColor, SetBorderColor),
            PUBLISHED_PROPERTY(DisabledColor, DisabledColor, SetDisabledColor),
            PUBLISHED_PROPERTY(DropMarkColor, DropMarkColor, SetDropMarkColor),
            PUBLISHED_PROPERTY(DropTargetColor, DropTargetColor, SetDropTargetColor),
            PUBLISHED_PROPERTY(DropTargetBorderColor, DropTargetBorderColor, SetDropTargetBorderColor),
            PUBLISHED_PROPERTY(FocusedSelectionColor, FocusedSelectionColor, SetFocusedSelectionColor),
            PUBLISHED_PROPERTY(FocusedSelectionBorderColor, FocusedSelectionBorderColor,
                               SetFocusedSelectionBorderColor),
            PUBLISHED_PROPERTY(GridLineColor, GridLineColor, SetGridLineColor),
            PUBLISHED_PROPERTY(HeaderHotColor, HeaderHotColor, SetHeaderHotColor),
            PUBLISHED_PROPERTY(HotColor, HotColor, SetHotColor),
            PUBLISHED_PROPERTY(SelectionRectangleBlendColor, SelectionRectangleBlendColor,
                               SetSelectionRectangleBlendColor),
            PUBLISHED_PROPERTY(SelectionRectangleBorderColor, SelectionRectangleBorderColor,
                               SetSelectionRectangleBorderColor),
            PUBLISHED_PROPERTY(TreeLineColor, TreeLineColor, SetTreeLineColor),
            PUBLISHED_PROPERTY(UnfocusedSelectionColor, UnfocusedSelectionColor, SetUnfocusedSelectionColor),
            PUBLISHED_PROPERTY(UnfocusedSelectionBorderColor, UnfocusedSelectionBorderColor,
                               SetUnfocusedSelectionBorderColor))

  // Index is one of the ...Index values above (not checked).
  TColor GetColor(int Index) const { return FColors[Index]; }
  // Stores the colour; with a window and not loading, BorderColor redraws the frame and
  // every other colour repaints the tree.
  void SetColor(int Index, TColor Value);
  // All 15 colours of another colour set at once (one repaint outside an update bracket);
  // other sources: EConvertError.
  void Assign(const TPersistent* Source) override;

private:
  TBaseGroveTree* FOwner;
  TColor FColors[ColorCount];
};

enum TScrollBarStyle : std::uint8_t { sbmRegular, sbmFlat, sbm3D };
ENUM_TYPEINFO(TScrollBarStyle, sbmRegular, sbmFlat, sbm3D)

// The tree's scroll-bar settings. Owned by the tree.
class TScrollBarOptions : public TPersistent {
public:
  explicit TScrollBarOptions(TBaseGroveTree* AOwner) : FOwner(AOwner) {}
  std::string ClassName() const override { return "TScrollBarOptions"; }
  PUBLISHED(TScrollBarOptions, TPersistent, PUBLISHED_PROPERTY(AlwaysVisible, AlwaysVisible, SetAlwaysVisible),
            PUBLISHED_PROPERTY(HorizontalIncrement, HorizontalIncrement, SetHorizontalIncrement),
            PUBLISHED_PROPERTY(ScrollBars, ScrollBars, SetScrollBars),
            PUBLISHED_PROPERTY(ScrollBarStyle, ScrollBarStyle, SetScrollBarStyle),
            PUBLISHED_PROPERTY(VerticalIncrement, VerticalIncrement, SetVerticalIncrement))

  // AlwaysVisible and ScrollBars are window styles: a change re-creates an existing
  // window (not while loading).
  bool AlwaysVisible() const { return FAlwaysVisible; }
  void SetAlwaysVisible(bool Value);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  // Only sbmRegular: anything else asserts and keeps the style.
  TScrollBarStyle ScrollBarStyle() const { return FScrollBarStyle; }
  void SetScrollBarStyle(TScrollBarStyle Value);
  // Scroll steps in pixels, 1..10000.
  int HorizontalIncrement() const { return FHorizontalIncrement; }
  void SetHorizontalIncrement(int Value) { FHorizontalIncrement = std::clamp(Value, 1, 10000); }
  int VerticalIncrement() const { return FVerticalIncrement; }
  void SetVerticalIncrement(int Value) { FVerticalIncrement = std::clamp(Value, 1, 10000); }
  void Assign(const TPersistent* Source) override;

private:
  void RecreateTreeWindow();
  TBaseGroveTree* FOwner;
  bool FAlwaysVisible = false;
  TScrollStyle FScrollBars = ssBoth;
  TScrollBarStyle FScrollBarStyle = sbmRegular;
  int FHorizontalIncrement = 20, FVerticalIncrement = 20;
};

// ---------------------------------------------------------------------------------
// Columns and the header

enum TBiDiMode : std::uint8_t { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };

using TColumnPosition = std::uint32_t;

enum TGVColumnOption : std::uint8_t {
  coAllowClick,
  coDraggable,
  coEnabled,
  coParentBidiMode,
  coParentColor,
  coResizable,
  coShowDropMark,
  coVisible,
  coAutoSpring
};
using TGVColumnOptions = TSet<TGVColumnOption>;
ENUM_TYPEINFO(TBiDiMode, bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly)
ENUM_TYPEINFO(TGVColumnOption, coAllowClick, coDraggable, coEnabled, coParentBidiMode, coParentColor, coResizable,
              coShowDropMark, coVisible, coAutoSpring)
inline constexpr TGVColumnOptions DefaultColumnOptions = TGVColumnOptions::FromBits(0xFF);
using TGVHeaderColumnLayout = TButtonLayout;
enum TGroveTreeColumnStyle : std::uint8_t { vsText, vsOwnerDraw };
ENUM_TYPEINFO(TGVHeaderColumnLayout, blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom)
ENUM_TYPEINFO(TGroveTreeColumnStyle, vsText, vsOwnerDraw)

enum TGVHeaderOption : std::uint8_t {
  hoAutoResize,
  hoColumnResize,
  hoDblClickResize,
  hoDrag,
  hoHotTrack,
  hoOwnerDraw,
  hoRestrictDrag,
  hoShowHint,
  hoShowImages,
  hoShowSortGlyphs,
  hoVisible,
  hoAutoSpring
};
using TGVHeaderOptions = TSet<TGVHeaderOption>;
enum TGVHeaderStyle : std::uint8_t { hsThickButtons, hsFlatButtons, hsPlates, hsXPStyle };
enum class THeaderState : std::uint8_t { DragPending, Dragging, LoadingColumns, TrackPending, Tracking };
using THeaderStates = TSet<THeaderState>;

class TGVHeader;
class TGVDragImage;
class TGroveTreeColumns;
class TPopupMenu;

// Images of the utility strip (drop marks, sort arrows, underline pieces) are 16 x 16.
inline constexpr int UtilityImageSize = 16;

// Stored column options of older layout streams: version 3 keeps 16 bits, version 2
// 8 bits, earlier versions had no coParentColor (bits 4..6 move up one place).
std::uint16_t ConvertStoredOptions(std::uint32_t Raw, int Version);

// One column of the tree's header. Lives in a TGroveTreeColumns, which owns it.
class TGroveTreeColumn : public TCollectionItem {
public:
  explicit TGroveTreeColumn(TCollection* ACollection);
  ~TGroveTreeColumn() override;
  std::string ClassName() const override { return "TGroveTreeColumn"; }
  // Text and Hint travel as "WideText" and "WideHint" (DefineProperties).
  PUBLISHED(TGroveTreeColumn, TCollectionItem, PUBLISHED_PROPERTY(Alignment, Alignment, SetAlignment),
            PUBLISHED_PROPERTY(BiDiMode, BiDiMode, SetBiDiMode), PUBLISHED_PROPERTY(Color, Color, SetColor),
            PUBLISHED_PROPERTY(ImageIndex, ImageIndex, SetImageIndex), PUBLISHED_PROPERTY(Layout, Layout, SetLayout),
            PUBLISHED_PROPERTY(Margin, Margin, SetMargin), PUBLISHED_PROPERTY(MaxWidth, MaxWidth, SetMaxWidth),
            PUBLISHED_PROPERTY(MinWidth, MinWidth, SetMinWidth), PUBLISHED_PROPERTY(Options, Options, SetOptions),
            PUBLISHED_PROPERTY(Position, Position, SetPosition), PUBLISHED_PROPERTY(Spacing, Spacing, SetSpacing),
            PUBLISHED_PROPERTY(Style, Style, SetStyle), PUBLISHED_PROPERTY(Tag, Tag, SetTag),
            PUBLISHED_PROPERTY(Width, Width, SetWidth))

  // The collection and its tree; null while the column is in no collection.
  TGroveTreeColumns* Owner() const;
  TBaseGroveTree* Tree() const;

  // Each setter stores a changed value and tells the collection (Changed), which
  // repaints the cell or, outside loading and update brackets, the tree; the notes below
  // say what a setter does beyond that.
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TBiDiMode BiDiMode() const { return FBiDiMode; }
  void SetBiDiMode(TBiDiMode Value);
  // Nothing sets this rectangle: it stays empty (the cell is GetColumnRect, the header
  // the tree's HeaderRect). UpdateHeaderRect has no body and nothing calls it.
  RECT HeaderRect() const { return FHeaderRect; }
  void UpdateHeaderRect();
  // Setting a colour drops coParentColor.
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  const std::u16string& Hint() const { return FHint; }
  void SetHint(const std::u16string& Value) { FHint = Value; }
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  TGVHeaderColumnLayout Layout() const { return FLayout; }
  void SetLayout(TGVHeaderColumnLayout Value);
  // A negative margin becomes 4.
  int Margin() const { return FMargin; }
  void SetMargin(int Value);
  // MinWidth is kept in 0..MaxWidth and MaxWidth at least MinWidth; either change
  // clamps the width again.
  int MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(int Value);
  int MinWidth() const { return FMinWidth; }
  void SetMinWidth(int Value);
  // Adding coParentBidiMode or coParentColor takes the tree's value now; a change of
  // coVisible updates the horizontal scroll bar.
  TGVColumnOptions Options() const { return FOptions; }
  void SetOptions(TGVColumnOptions Value);
  // The display place, capped at Count-1; stored as is while the tree loads (the
  // positions are fixed up when loading ends) and ignored inside an update bracket.
  TColumnPosition Position() const { return FPosition; }
  void SetPosition(TColumnPosition Value);
  int Spacing() const { return FSpacing; }
  void SetSpacing(int Value);
  TGroveTreeColumnStyle Style() const { return FStyle; }
  void SetStyle(TGroveTreeColumnStyle Value);
  int Tag() const { return FTag; }
  void SetTag(int Value) { FTag = Value; }
  const std::u16string& Text() const { return FText; }
  void SetText(const std::u16string& Value);
  // Clamped to MinWidth..MaxWidth; the old width becomes PreviousWidth. The auto-size
  // column of a header with hoAutoResize keeps its width (the rule sizes it). Outside
  // loading and update brackets the auto-size rule runs and DoColumnResize fires.
  int Width() const { return FWidth; }
  void SetWidth(int Value);

  // Left edge in the header without the scroll offset (the visible columns before it
  // in display order); the width before the last change; the fraction of a pixel the
  // spring rule still owes this column.
  int LeftEdge() const { return FLeft; }
  int PreviousWidth() const { return FLastWidth; }
  float SpringRemainder() const { return FSpringRest; }

  // Moves the column in creation order (clamped to 0..Count-1); the display order keeps
  // each column where it was.
  void SetIndex(int Value) override;
  // Copies another column through the setters; other sources: EConvertError.
  void Assign(const TPersistent* Source) override;
  // The text in UTF-8, or "Column n" when it holds a character above U+00FF.
  std::string GetDisplayName() const override;
  // Every stored setting equal (the left edge and the previous width not compared).
  virtual bool SameAs(const TGroveTreeColumn& Other) const;
  // The cell in the tree's header rectangle, without the scroll offset; needs a tree.
  virtual RECT GetColumnRect() const;
  // LeftEdge and LeftEdge + Width.
  void AbsoluteBounds(int& Left, int& Right) const;
  // LeftEdge plus the tree's horizontal offset; needs a tree.
  int LeftInClient() const;
  // The caption rectangle, glyph point and sort-arrow point inside a header cell Client;
  // without caption, glyph and sort arrow the outputs are left untouched.
  virtual void ComputeCaptionLayout(HDC DC, const RECT& Client, bool UseHeaderGlyph, bool UseSortGlyph,
                                    RECT& CaptionBounds, POINT& GlyphPos, POINT& SortGlyphPos);
  // With coParentBidiMode (coParentColor) set, take the tree's value; otherwise nothing.
  void RefreshParentBiDiMode();
  void RefreshParentColor();
  bool UsesRightToLeft() const { return FBiDiMode != bdLeftToRight; }
  // Animates the width back to PreviousWidth.
  void RevertWidth();

  // The column record of the layout stream (text, hint, then the settings as integers).
  void SaveToStream(TStream& Stream) const;

protected:
  void DefineProperties(TFiler* Filer) override;

private:
  friend class TGroveTreeColumns;
  friend class TGVHeader;

  std::u16string FText, FHint;
  int FLeft = 0, FWidth = 50, FLastWidth = 50, FMinWidth = 10, FMaxWidth = 10000;
  TColumnPosition FPosition = 0;
  TGVHeaderColumnLayout FLayout = blGlyphLeft;
  TAlignment FAlignment = taLeftJustify;
  TBiDiMode FBiDiMode = bdLeftToRight;
  RECT FHeaderRect{0, 0, 0, 0};
  TGroveTreeColumnStyle FStyle = vsText;
  TGVColumnOptions FOptions = DefaultColumnOptions;
  TColor FColor = clWindow;
  int FImageIndex = -1, FMargin = 4, FSpacing = 4, FTag = 0;
  float FSpringRest = 0;
  bool FConstructed = false;
};

// The header's columns: creation order is the index, PositionMap the display order.
// Owned by the header; UI thread only.
class TGroveTreeColumns : public TCollection {
public:
  explicit TGroveTreeColumns(TGVHeader* AHeader);
  ~TGroveTreeColumns() override;
  std::string ClassName() const override { return "TGroveTreeColumns"; }

  // The owning header (not null).
  TGVHeader* Header() const { return FHeader; }
  // EListError outside 0..Count-1.
  TGroveTreeColumn* operator[](TColumnIndex Index) const { return static_cast<TGroveTreeColumn*>(Items(Index)); }
  TGroveTreeColumn* GetColumn(TColumnIndex Index) const { return (*this)[Index]; }
  // A new column at the end (owned by the collection).
  virtual TGroveTreeColumn* AddColumn();
  // Frees every column and forgets hot, pressed, sizing and clicked columns; outside
  // layout loading the header's auto-size, main and sort columns become -1 too.
  virtual void ClearColumns();
  bool ColumnIndexValid(TColumnIndex Index) const { return Index >= 0 && Index < Count(); }
  // Copies the columns and, from another column collection, its display order.
  void Assign(const TPersistent* Source) override;
  // Same count, display order and columns (TGroveTreeColumn::SameAs).
  bool SameAs(const TGroveTreeColumns& Other) const;

  // Header coordinates (y = 0 at the header's top); Relative applies the tree's
  // horizontal scroll offset. The visible column whose span holds P.x; ColumnNotFound
  // right of the last one, and (ColumnAtPoint) for negative coordinates or y below the
  // tree's height. ColumnAndBoundsAt also gives the span (untouched when not found).
  virtual TColumnIndex ColumnAtPoint(POINT P, bool Relative);
  TColumnIndex ColumnAndBoundsAt(POINT P, bool Relative, int& Left, int& Right);
  // The column shown at Position; -1 past the end.
  virtual TColumnIndex IndexAtPosition(TColumnPosition Position) const;
  // The column's span in client coordinates; ColumnNone gives 0..ClientWidth. Any other
  // index outside 0..Count-1 raises EListError.
  void ColumnBounds(TColumnIndex Column, int& Left, int& Right) const;
  // In display order; ColumnNotFound when there is none (also for an invalid Column).
  // The plain Next/Previous also step onto hidden columns.
  TColumnIndex FirstVisibleColumn() const;
  TColumnIndex LastVisibleColumn() const;
  TColumnIndex NextColumn(TColumnIndex Column) const;
  TColumnIndex PreviousColumn(TColumnIndex Column) const;
  TColumnIndex NextVisibleColumn(TColumnIndex Column) const;
  TColumnIndex PreviousVisibleColumn(TColumnIndex Column) const;
  // The visible columns in display order (owned by the collection).
  std::vector<TGroveTreeColumn*> VisibleColumnList() const;
  // The right edge of the last visible column; 0 without one.
  int ColumnsWidth() const;

  // The column under P (client coordinates) becomes the hot column; old and new cells
  // are repainted. True when the hot column changed.
  bool UpdateHotColumn(POINT P);
  // The column under P becomes the pressed one when it allows clicks and is enabled
  // (otherwise the pressed column stays); returns the column under P (ColumnNotFound).
  TColumnIndex UpdatePressedColumn(POINT P);
  // A click on the column under P (client coordinates): it becomes ClickedColumn and the
  // tree's DoHeaderClick fires when it allows clicks and either Force is set or it is
  // the pressed column; otherwise ClickedColumn becomes -1.
  void ProcessHeaderClick(POINT P, TMouseButton Button, bool Force, bool DoubleClick);
  // Changes the width in 32 scrolled steps through the tree window's device context,
  // then sets it (clamped to MinWidth..MaxWidth).
  void AnimateColumnWidth(TColumnIndex Column, int NewWidth);
  // Paints the part R (window coordinates of the header) of the header into DC through
  // OffscreenHeader; Offset is added to every column's left edge.
  virtual void PaintHeader(HDC DC, const RECT& R, int Offset);
  TBitmap* OffscreenHeader() const { return FHeaderBitmap.get(); }

  // Sets every column's Position and LeftEdge from the display order. Nothing while
  // positions wait for a fix-up after loading, while the map's length is off, or (unless
  // Force) inside an update bracket.
  void RecomputeLeftEdges(bool Force);
  // Rebuilds the display order from the columns' stored positions (after loading), then
  // the left edges.
  void RebuildPositionMap();
  // The auto-size column (the last one when AutoSizeIndex is invalid; the next visible
  // one when ChangedColumn sits at or right of it, nothing when there is none) takes the
  // client width the other visible columns leave, within its limits; a change (or Force)
  // fires DoColumnResize.
  void ApplyAutoSizeRule(TColumnIndex ChangedColumn, bool Force);

  // Column index by display position.
  const std::vector<TColumnIndex>& PositionMap() const { return FPositionToIndex; }
  // The hot, pressed, sizing and clicked columns; -1 for none.
  TColumnIndex HotColumn() const { return FHoverIndex; }
  TColumnIndex PressedColumn() const { return FDownIndex; }
  TColumnIndex SizingColumn() const { return FTrackIndex; }
  TColumnIndex ClickedColumn() const { return FClickIndex; }
  // A press in the tree area sets it too: the release over the same column is a column click.
  void SetClickedColumn(TColumnIndex Column) { FClickIndex = Column; }
  TColumnIndex DraggedColumn() const { return FDragIndex; }
  TColumnIndex DropTargetColumn() const { return FDropTarget; }
  bool DropBeforeTarget() const { return FDropBefore; }
  // Marks the cell a dragged column would drop on (-1: none), before or after it; the
  // cells whose mark changes are repainted.
  void SetDropTarget(TColumnIndex Column, bool Before);
  // Positions were read while loading and wait for RebuildPositionMap.
  bool PositionsPending() const { return FNeedPositionsFix; }

  // Every column's record in creation order (the header writes the rest).
  void SaveToStream(TStream& Stream) const;

protected:
  void Update(TCollectionItem* Item) override;

private:
  friend class TGroveTreeColumn;
  friend class TGVHeader;

  void SyncPositionMapLength();
  void MovePositionEntry(TGroveTreeColumn* Column, TColumnPosition NewPosition);
  void AdjustPositionsForIndexChange(int OldIndex, int NewIndex);
  void InvalidateColumnCell(TColumnIndex Column);
  bool SetIndexAtPoint(POINT P, TColumnIndex& Field);
  void DrawHeaderText(HDC DC, const std::u16string& Text, RECT Bounds, bool Enabled, UINT Format, bool Hot);
  void DrawXPStyleButton(HDC DC, const RECT& Rect, bool Hot, bool Pressed, bool Divider);

  TGVHeader* FHeader;
  std::unique_ptr<TBitmap> FHeaderBitmap;
  TColumnIndex FHoverIndex = -1, FDownIndex = -1, FTrackIndex = -1, FClickIndex = -1;
  std::vector<TColumnIndex> FPositionToIndex;
  bool FNeedPositionsFix = false, FClearing = false;
  TColumnIndex FDragIndex = -1, FDropTarget = -1;
  bool FDropBefore = false;
};

// The tree's column header: its columns, sort settings, options and the column-layout
// stream. Owned by the tree; UI thread only.
class TGVHeader : public TPersistent {
public:
  explicit TGVHeader(TBaseGroveTree* AOwner);
  ~TGVHeader() override;
  std::string ClassName() const override { return "TGVHeader"; }
  TBaseGroveTree* Treeview() const { return FOwner; }

  // The column hoAutoResize sizes (-1 or invalid: the last one); setting it applies the
  // rule at once when the option is on.
  TColumnIndex AutoSizeIndex() const { return FAutoSizeIndex; }
  void SetAutoSizeIndex(TColumnIndex Value);
  // The setters below repaint the header (Height recomputes the frame) unless the tree
  // is loading.
  TColor Background() const { return FBackground; }
  void SetBackground(TColor Value);
  TGroveTreeColumns* Columns() const { return FColumns.get(); }
  // The translucent picture of a column being dragged (made with the header).
  TGVDragImage* ColumnDragImage() const { return FColumnDragImage.get(); }
  void SetColumns(const TGroveTreeColumns* Value) { FColumns->Assign(Value); }
  // Owned; setting copies Value and drops ParentFont.
  TFont* Font() const { return FFont.get(); }
  void SetFont(const TFont* Value);
  // Column glyphs; not owned.
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  // The column holding the tree lines and buttons; -1 without columns. Set: clamped to
  // the columns (stored as is while loading); a change cancels an edit and repaints.
  TColumnIndex MainColumn() const;
  void SetMainColumn(TColumnIndex Value);
  TGVHeaderOptions Options() const { return FOptions; }
  void SetOptions(TGVHeaderOptions Value);
  // Turning it on copies the tree's font.
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  // -1 for none; clamped to -1..Count-1 (as is while loading). A change of column or
  // direction sorts the tree when toAutoSort is on and no update bracket is open.
  TColumnIndex SortColumn() const { return FSortColumn; }
  void SetSortColumn(TColumnIndex Value);
  TSortDirection SortDirection() const { return FSortDirection; }
  void SetSortDirection(TSortDirection Value);
  TGVHeaderStyle Style() const { return FStyle; }
  void SetStyle(TGVHeaderStyle Value);
  THeaderStates States() const { return FStates; }
  bool UsesColumns() const { return FColumns->Count() > 0; }

  // From another header through the setters; other sources: EConvertError.
  void Assign(const TPersistent* Source) override;
  // Spring rule: columns with coAutoSpring share a change of the header width.
  void ApplySpringResize();
  // Recomputes the tree's frame after a change of Height or visibility.
  virtual void RecalculateHeader();
  // True when P (client x, relative to the scroll offset) lies on the divider right of a
  // resizable visible column, which becomes SizingColumn; TrackLeftEdge is its left edge.
  virtual bool HitColumnDivider(POINT P);
  int TrackLeftEdge() const { return FTrackStart; }
  // Repaints one column's cell (ColumnNone: the whole header).
  void InvalidateColumn(TColumnIndex Column, bool ToRightBorder = false);
  // Shown on a right click in the header; not owned.
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TPopupMenu* Value) { FPopupMenu = Value; }
  // P (client coordinates) lies in the header, which sits above the client origin.
  bool InHeader(POINT P) const;
  // The header's share of the tree's messages: hot tracking (timer 3), clicks, divider
  // tracking, column dragging, double-click fitting, the popup menu and hints. True when
  // the message is handled and the tree must not process it further.
  virtual bool HandleHeaderMessage(TMessage& Message);
  // Every resizable visible column takes the width of its widest content (animated or
  // directly); RevertColumnWidths animates them back to their previous widths.
  void FitColumnsToContent(bool Animated);
  void RevertColumnWidths();

  // The column-layout stream. Loading reads the whole stream before it changes
  // anything: a stream that ends early or holds an impossible length, count, position
  // map or enumeration value raises EReadError and leaves header and columns as they were.
  // A sound stream's header height is brought into kLayoutHeightMin..kLayoutHeightMax,
  // and a caption font height beyond kLayoutFontHeightMax pixels either way leaves the
  // font's height as it was, so a saved layout never hides the rows or the captions.
  virtual void LoadFromStream(TStream& Stream);
  static constexpr int kLayoutHeightMin = 8;
  static constexpr int kLayoutHeightMax = 256;
  static constexpr int kLayoutFontHeightMax = 96;
  virtual void SaveToStream(TStream& Stream) const;
  // Whether the tree's form stream holds the columns ("Columns"); a header whose columns
  // are rebuilt from elsewhere at run time leaves them out.
  virtual bool ShouldStoreColumns() const { return true; }
  // The tree's "Columns" form property (a collection value).
  void LoadFormColumns(TReader& Reader);
  void StoreFormColumns(TWriter& Writer) const;

protected:
  virtual TGroveTreeColumns* GetColumnsClass() { return new TGroveTreeColumns(this); }

private:
  friend class TGroveTreeColumn;
  friend class TGroveTreeColumns;
  bool TreeLoading() const;
  void StartColumnDrag(POINT P, POINT StartPoint);
  void DragColumnTo(POINT ScreenPoint);
  void EnterState(THeaderState S) { FStates.Include(S); }
  void LeaveState(THeaderState S) { FStates.Exclude(S); }
  TPopupMenu* FPopupMenu = nullptr;
  POINT FLeftDownPoint{0, 0};  // client point of the last left press in the header
  POINT FDragStartPoint{0, 0};  // its screen point, for the drag threshold
  std::unique_ptr<TGVDragImage> FColumnDragImage;  // the picture of a dragged column

  TBaseGroveTree* FOwner;
  std::unique_ptr<TGroveTreeColumns> FColumns;
  std::unique_ptr<TFont> FFont;
  TCustomImageList* FImages = nullptr;
  int FHeight = 17;
  TGVHeaderOptions FOptions{hoColumnResize, hoDrag};
  THeaderStates FStates;
  TGVHeaderStyle FStyle = hsThickButtons;
  TColor FBackground = clBtnFace;
  TColumnIndex FAutoSizeIndex = 0;
  TColumnIndex FMainColumn = ColumnNone;
  TColumnIndex FSortColumn = ColumnNone;
  TSortDirection FSortDirection = sdAscending;
  bool FParentFont = false;
  int FLastWidth = 0;
  int FTrackStart = 0;
};

// ---------------------------------------------------------------------------------
// Clipboard formats

using TFormatEtcArray = std::vector<FORMATETC>;

// One registered format: its name, the tree class offering it, its priority (lower
// first) and its FORMATETC.
struct TClipboardFormatListEntry {
  std::string Description;
  const TClassInfo* TreeClass = nullptr;
  int Priority = 0;
  FORMATETC FormatEtc;
};

class TClipboardFormats;

// The process-wide registry of formats that tree classes offer, in priority order.
class TClipboardFormatList {
public:
  // Enters a format; the list stays sorted by ascending priority.
  void Add(const std::string& FormatString, const TClassInfo* AClass, int Priority, const FORMATETC& AFormatEtc);
  void ClearEntries() { FList.clear(); }
  // The class whose entry has this name (compared without regard to case, the last
  // registered first) and its format number; nullptr when none.
  const TClassInfo* LookupFormat(const std::string& FormatString, WORD* Format = nullptr) const;
  // The formats offered to a tree class (its own and its ancestors'), in priority order;
  // with a list, only those it names.
  TFormatEtcArray ListFormatsForClass(const TClassInfo* TreeClass, const TClipboardFormats* Allowed = nullptr) const;
  // Entry Index in priority order; Index must be 0..Count-1 (not checked).
  int Count() const { return static_cast<int>(FList.size()); }
  const TClipboardFormatListEntry& Entry(int Index) const { return *FList[static_cast<std::size_t>(Index)]; }

private:
  std::vector<std::unique_ptr<TClipboardFormatListEntry>> FList;
};

// The registry (created on first registration); nullptr before.
TClipboardFormatList* ClipboardFormatList();

// Registers a format by name (through the platform's clipboard-format numbers) for a
// tree class and returns its number.
WORD RegisterTreeClipboardFormat(const std::string& Description, const TClassInfo* TreeClass, int Priority);
// Registers a format by number; standard numbers (1..16) take their description from
// the standard table (unknown ones are not entered), others their registered name.
WORD RegisterTreeClipboardFormat(WORD Format, const TClassInfo* TreeClass, int Priority);

// The names of the registered formats a tree offers: a sorted list without duplicates
// that accepts only names registered for the owner's class or an ancestor.
class TClipboardFormats : public TStringList {
public:
  explicit TClipboardFormats(TBaseGroveTree* AOwner);
  std::string ClassName() const override { return "TClipboardFormats"; }
  // The tree (not owned; it owns this list).
  TBaseGroveTree* Owner() const { return FOwner; }
  // -1 without adding when the name is not offered to the owner's class.
  int Add(const std::string& S) override;
  // Such a name is silently not inserted.
  void Insert(int Index, const std::string& S) override;

private:
  TBaseGroveTree* FOwner;
};

// Process-wide set-up done by the first tree.
void InitializeTreeGlobals();
extern WORD CF_GROVETREE;  // "Grove Tree Data"
extern WORD CF_GROVETREE_REF;  // "Grove Tree Reference"
// The text formats a string tree offers after its native one.
extern WORD CF_HTML;  // "HTML Format"
extern WORD CF_VRTF;  // "Rich Text Format"
extern WORD CF_VRTFNOOBJS;  // "Rich Text Format Without Objects"
extern WORD CF_CSV;  // "CSV"
extern bool BlendingAvailable;
extern bool RunningOnNT, RunningOnWindows2000, RunningOnWindowsXP;

// ---------------------------------------------------------------------------------
// Worker thread

// Rebuilds the position caches of queued trees, one at a time, off the tree thread.
// The tree thread queues and unqueues; state changes reach a tree only through
// SendMessage to its window.
class TWorkerThread {
public:
  TWorkerThread();
  ~TWorkerThread();  // stops and joins the thread
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;

  // Queues a tree (once); the tree leaves StopValidation. The caller signals the event.
  void QueueTree(TBaseGroveTree* Tree);
  // Takes a waiting tree out of the queue; true when the worker is validating it now.
  bool UnqueueTree(TBaseGroveTree* Tree);
  // The tree being validated, nullptr most of the time.
  TBaseGroveTree* CurrentTree() const;
  // The tree waits in the queue (not counting the one being validated). Any thread.
  bool IsQueued(TBaseGroveTree* Tree) const;
  // Validations finished so far (for tests and diagnostics).
  std::uint64_t ValidationCount() const { return FValidations.load(); }

private:
  void Execute();
  void NotifyTreeState(TBaseGroveTree* Tree, TGroveTreeStates Enter, TGroveTreeStates Leave);

  mutable std::mutex FListLock;
  std::vector<TBaseGroveTree*> FWaiterList;
  TBaseGroveTree* FCurrentTree = nullptr;
  std::mutex FValidationLock;  // held while one tree is validated
  std::atomic<bool> FTerminated{false};
  std::atomic<std::uint64_t> FValidations{0};
  std::thread FThread;
};

// The shared worker (nullptr while no tree exists) and its wake-up event.
TWorkerThread* WorkerThread();
HANDLE WorkerEvent();
// Counts a user (each tree), making the worker and its event for the first one; a
// failed event raises the system error.
void StartWorkerThread();
// Drops a user (nothing at 0): Tree's validation is interrupted first, and with the last
// user the worker is stopped, joined and freed with its event.
void StopWorkerThread(TBaseGroveTree* Tree);

// ---------------------------------------------------------------------------------
// Text buffers and helpers

// An 8-bit text buffer that grows in 4096-byte steps.
class TBufferedString {
public:
  // Appends S (AppendLineBreak: CR LF); WrittenText is everything appended so far.
  void Append(const std::string& S);
  void AppendLineBreak();
  std::string WrittenText() const { return std::string(FBuffer.data(), FPosition); }
  std::size_t Capacity() const { return FBuffer.size(); }

private:
  void Grow(std::size_t Needed, std::size_t Step);
  std::vector<char> FBuffer;
  std::size_t FPosition = 0;
};

// A UTF-16 text buffer that grows in 4096-character steps.
class TWideBufferedString {
public:
  // As TBufferedString, in UTF-16.
  void Append(const std::u16string& S);
  void AppendLineBreak();
  std::u16string Text() const { return std::u16string(FBuffer.data(), FPosition); }
  std::size_t Capacity() const { return FBuffer.size(); }

private:
  void Grow(std::size_t Needed);
  std::vector<char16_t> FBuffer;
  std::size_t FPosition = 0;
};

// R with Left <= Right and Top <= Bottom.
RECT NormalizeRect(const RECT& R);
// The longest form of S that fits Width with "..." (after the start left-to-right,
// before the end right-to-left); empty when not even "..." fits. EllipsisWidth 0 measures it.
std::u16string ShortenString(HDC DC, const std::u16string& S, int Width, bool RightToLeft, int EllipsisWidth = 0);
// Sorts Values[L..R] (inclusive) as unsigned pointer-width numbers, ascending.
void QuickSortValues(std::vector<std::uintptr_t>& Values, int L, int R);
// The tree that owns a node (found through the hidden root); asserts on nil.
TBaseGroveTree* OwnerTreeOfNode(PGroveNode Node);

// ---------------------------------------------------------------------------------
// Drawing utilities

// The pixels of the bitmap selected into a device context: Bits is the first byte of the
// memory block, Height negative for top-down rows (the DIB convention). Asserts
// "Alpha blending DC error: no bitmap available." when the DC has no bitmap with
// reachable pixels and "Alpha blending error: bitmap must use 32 bpp." for other depths.
struct TBitmapBits {
  std::uint8_t* Bits = nullptr;
  int Width = 0, Height = 0;
};
TBitmapBits BitmapBitsOfDC(HDC DC);
// Row Row of a 32-bit pixel block: bottom-up for a positive Height, top-down otherwise.
std::uint8_t* ScanlineAddress(std::uint8_t* Bits, int Width, int Height, int Row);

enum TBlendMode : std::uint8_t { bmConstantAlpha, bmPerPixelAlpha, bmMasterAlpha, bmConstantAlphaAndColor };
// Blends R of the source DC's bitmap onto the destination's at Target, every byte
// d' = (d * (256 - A) + s * A) / 256 + Bias clamped to 0..255; the alpha A is ConstantAlpha
// (bmConstantAlpha), the source pixel's fourth byte (bmPerPixelAlpha) or that scaled by
// ConstantAlpha (bmMasterAlpha). bmConstantAlphaAndColor blends the destination inside R
// toward the colour in Bias (a TColor) without source. Both bitmaps must be 32-bit;
// the parts of R and Target that lie outside either bitmap are left out.
void BlendRect(HDC Source, HDC Destination, const RECT& R, POINT Target, TBlendMode Mode, int ConstantAlpha, int Bias);
// Draws or measures (DT_CALCRECT) wide text without the system's DrawTextW, for platforms
// where that is unusable. Honours DT_CENTER, DT_RIGHT, DT_VCENTER, DT_SINGLELINE,
// DT_NOCLIP, DT_CALCRECT and DT_RTLREADING; lines break at U+0000, LF, CR (CR LF once)
// and U+2028. With DT_CALCRECT the bottom becomes the end of the last line and, with
// AdjustRight, the right edge left + the widest line.
void FallbackDrawTextW(HDC DC, const char16_t* Text, int Length, bool AdjustRight, UINT Format, RECT& R);
// The framework colour as an image-list colour: clNone gives CLR_NONE, clDefault CLR_DEFAULT.
COLORREF ImageListColor(TColor Color);
// Fills List with the square images of the strip bitmap resource Name (of this program);
// with MapColours white, silver, grey and black become clWindow, clBtnFace, clBtnShadow
// and clBtnText. The pixel (0, 0) is the transparent colour. Asserts
// "Internal image \"<Name>\" is missing or corrupt." for a missing or empty resource.
void LoadImageStrip(TCustomImageList* List, const char* Name, bool MapColours);
// A new list (owned by the caller) of system-drawn radio buttons and check boxes in the
// index layout of the check strips.
std::unique_ptr<TCustomImageList> CreateSystemCheckImages(bool Flat);

// The built-in image lists of the process (made by the first tree).
enum TCheckImageKind : std::uint8_t {
  ckLightCheck,
  ckDarkCheck,
  ckLightTick,
  ckDarkTick,
  ckFlat,
  ckXP,
  ckCustom,
  ckSystem,
  ckSystemFlat
};
// The built-in check images of a kind; nullptr for ckCustom or before the first tree.
TCustomImageList* CheckImageList(TCheckImageKind Kind);
// Drop marks (0, 1), sort arrows (2..5) and hot underline pieces (6..8).
TCustomImageList* UtilityImages();
// Reloads the colour-dependent strips (the five mapped check sets and the utilities)
// after a change of the system colours.
void ReloadSystemColorImages();
// The screen cursor of the header dividers ("GV_HEADERSPLIT").
inline constexpr TCursor crHeaderSplit = 100;

// ---------------------------------------------------------------------------------
// Events

// The event signatures; the tree's events say when each fires and what a changed
// reference argument does.
using TGVChangeEvent = std::function<void(TBaseGroveTree* Sender, PGroveNode Node)>;
using TGVStructureChangeEvent = std::function<void(TBaseGroveTree* Sender, PGroveNode Node, TChangeReason Reason)>;
using TGVChangingEvent = std::function<void(TBaseGroveTree* Sender, PGroveNode Node, bool& Allowed)>;
using TGVFreeNodeEvent = std::function<void(TBaseGroveTree* Sender, PGroveNode Node)>;
using TGVInitNodeEvent = std::function<void(TBaseGroveTree* Sender, PGroveNode ParentNode, PGroveNode Node,
                                            TGroveNodeInitStates& InitialStates)>;
using TGVInitChildrenEvent = std::function<void(TBaseGroveTree* Sender, PGroveNode Node, std::uint32_t& ChildCount)>;
using TGVCompareEvent =
    std::function<void(TBaseGroveTree* Sender, PGroveNode Node1, PGroveNode Node2, TColumnIndex Column, int& Result)>;
using TGVNodeMovingEvent =
    std::function<void(TBaseGroveTree* Sender, PGroveNode Node, PGroveNode Target, bool& Allowed)>;
using TGVNodeMovedEvent = std::function<void(TBaseGroveTree* Sender, PGroveNode Node)>;
using TGVGetNodeDataSizeEvent = std::function<void(TBaseGroveTree* Sender, int& NodeDataSize)>;
using TGVMeasureItemEvent =
    std::function<void(TBaseGroveTree* Sender, TCanvas* TargetCanvas, PGroveNode Node, int& NodeHeight)>;
using TGVStateChangeEvent = std::function<void(TBaseGroveTree* Sender, TGroveTreeStates Enter, TGroveTreeStates Leave)>;
using TGVUpdatingEvent = std::function<void(TBaseGroveTree* Sender, TGVUpdateState State)>;
using TGVSaveNodeEvent = std::function<void(TBaseGroveTree* Sender, PGroveNode Node, TStream* Stream)>;
using TGVAnimationCallback = std::function<bool(int Step, int StepSize, void* Data)>;

// What a tree hands its hint window with CM_HINTSHOW: the tree, node and column, a text
// that overrides the node's (header and default hints), the draw tree's hint rectangle,
// and what the window worked out (the text shown, its direction and alignment).
struct TGVHintData {
  TBaseGroveTree* HintTree = nullptr;
  PGroveNode HintNode = nullptr;
  TColumnIndex HintColumn = -1;
  RECT HintBounds{0, 0, 0, 0};
  std::u16string PresetText;
  std::u16string ShownText;
  std::uint8_t TextBiDiMode = 0;
  std::uint8_t TextAlignment = 0;
};
using TGVNodeCopiedEvent = std::function<void(TBaseGroveTree* Sender, PGroveNode Node)>;

// An editor of one cell, supplied through OnCreateEditor or by a descendant; the tree holds
// it while the edit runs and never looks inside. Each Boolean answer false refuses.
class IVTEditLink {
public:
  virtual ~IVTEditLink() = default;
  // Shows the editor and takes the focus; false ends the edit at once.
  virtual bool BeginEdit() = 0;
  // Drops the edited value; false keeps the edit running (the cancel is refused).
  virtual bool CancelEdit() = 0;
  // Applies the edited value; false keeps the edit running (OnEdited does not fire).
  virtual bool EndEdit() = 0;
  // The editor's bounds and a message to hand to it; the tree itself calls neither.
  virtual RECT GetBounds() = 0;
  // Binds the link to a cell; false: no edit starts and the link is dropped.
  virtual bool PrepareEdit(TBaseGroveTree* Tree, PGroveNode Node, TColumnIndex Column) = 0;
  virtual void ProcessMessage(TMessage& Message) = 0;
  // The cell's rectangle (client coordinates) whenever the tree lays the edit out.
  virtual void SetBounds(RECT R) = 0;
};
using TGVEditingEvent =
    std::function<void(TBaseGroveTree* Sender, PGroveNode Node, TColumnIndex Column, bool& Allowed)>;
using TGVEditChangeEvent = std::function<void(TBaseGroveTree* Sender, PGroveNode Node, TColumnIndex Column)>;
using TGVEditCancelEvent = std::function<void(TBaseGroveTree* Sender, TColumnIndex Column)>;
using TGVCreateEditorEvent = std::function<void(TBaseGroveTree* Sender, PGroveNode Node, TColumnIndex Column,
                                                std::shared_ptr<IVTEditLink>& EditLink)>;
using TGVHeaderClickEvent =
    std::function<void(TGVHeader* Sender, TColumnIndex Column, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TGVHeaderMouseEvent =
    std::function<void(TGVHeader* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TGVHeaderMouseMoveEvent = std::function<void(TGVHeader* Sender, TShiftState Shift, int X, int Y)>;
using TGVHeaderDraggingEvent = std::function<void(TGVHeader* Sender, TColumnIndex Column, bool& Allowed)>;
using TGVHeaderDraggedEvent = std::function<void(TGVHeader* Sender, TColumnIndex Column, TColumnPosition OldPosition)>;
using TGVHeaderDraggedOutEvent = std::function<void(TGVHeader* Sender, TColumnIndex Column, POINT DropPosition)>;
using TGVGetHeaderCursorEvent = std::function<void(TGVHeader* Sender, HCURSOR& Cursor)>;

// 0 none, 1 before the cell (its left edge), 2 after it (its right edge).
enum TGVDropMarkMode : std::uint8_t { dmmNone, dmmLeft, dmmRight };
// What an application may paint itself in a header cell (or, for no column, the background).
enum THeaderPaintElement : std::uint8_t { hpeBackground, hpeDropMark, hpeHeaderGlyph, hpeSortGlyph, hpeText };
using THeaderPaintElements = TSet<THeaderPaintElement>;
struct THeaderPaintInfo {
  TCanvas* TargetCanvas = nullptr;
  TGroveTreeColumn* Column = nullptr;  // none for the background
  RECT PaintRectangle{0, 0, 0, 0};
  RECT TextRectangle{0, 0, 0, 0};
  bool IsHoverIndex = false, IsDownIndex = false, IsEnabled = false, ShowHeaderGlyph = false, ShowSortGlyph = false,
       ShowRightBorder = false;
  TGVDropMarkMode DropMark = dmmNone;
  POINT GlyphPos{0, 0};
  POINT SortGlyphPos{0, 0};
};
using TGVHeaderPaintEvent = std::function<void(TGVHeader* Sender, TCanvas* HeaderCanvas, TGroveTreeColumn* Column,
                                               const RECT& R, bool Hover, bool Pressed, TGVDropMarkMode DropMark)>;
using TGVHeaderPaintQueryElementsEvent =
    std::function<void(TGVHeader* Sender, THeaderPaintInfo& PaintInfo, THeaderPaintElements& Elements)>;
using TGVAdvancedHeaderPaintEvent =
    std::function<void(TGVHeader* Sender, THeaderPaintInfo& PaintInfo, THeaderPaintElements Elements)>;

// ---------------------------------------------------------------------------------
// Look and painting

enum TGVLineStyle : std::uint8_t { lsCustomStyle, lsDotted, lsSolid };
enum TGVLineMode : std::uint8_t { lmNormal, lmBands };
enum TGVButtonStyle : std::uint8_t { bsRectangle, bsTriangle };
enum TGVButtonFillMode : std::uint8_t { fmTreeColor, fmWindowColor, fmShaded, fmTransparent };
enum TGVNodeAlignment : std::uint8_t { naFromBottom, naFromTop, naProportional };
enum TGVDrawSelectionMode : std::uint8_t { smDottedRectangle, smBlendedRectangle };
enum TGVImageKind : std::uint8_t { ikNormal, ikSelected, ikState, ikOverlay };
enum TItemEraseAction : std::uint8_t { eaColor, eaDefault, eaNone };
enum TGVDropMode : std::uint8_t { dmNowhere, dmAbove, dmOnNode, dmBelow };
enum TDragOperation : std::uint8_t { doCopy, doMove, doLink };
using TDragOperations = TSet<TDragOperation>;
enum TGVDragType : std::uint8_t { dtOLE, dtVCL };
enum TGVDragImageKind : std::uint8_t { diComplete, diMainColumnOnly, diNoImage };
enum THintAnimationType : std::uint8_t { hatNone, hatFade, hatSlide, hatSystemDefault };
enum TGVHintMode : std::uint8_t { hmDefault, hmHint, hmHintAndDefault, hmTooltip };
enum TGVIncrementalSearch : std::uint8_t { isAll, isNone, isInitializedOnly, isVisibleOnly };
enum TGVSearchDirection : std::uint8_t { sdForward, sdBackward };
enum TGVSearchStart : std::uint8_t { ssAlwaysStartOver, ssLastHit, ssFocusedNode };
ENUM_TYPEINFO(TGVLineStyle, lsCustomStyle, lsDotted, lsSolid)
ENUM_TYPEINFO(TGVLineMode, lmNormal, lmBands)
ENUM_TYPEINFO(TGVButtonStyle, bsRectangle, bsTriangle)
ENUM_TYPEINFO(TGVButtonFillMode, fmTreeColor, fmWindowColor, fmShaded, fmTransparent)
ENUM_TYPEINFO(TGVNodeAlignment, naFromBottom, naFromTop, naProportional)
ENUM_TYPEINFO(TGVDrawSelectionMode, smDottedRectangle, smBlendedRectangle)
ENUM_TYPEINFO(TDragOperation, doCopy, doMove, doLink)
ENUM_TYPEINFO(TGVDragType, dtOLE, dtVCL)
ENUM_TYPEINFO(TGVDragImageKind, diComplete, diMainColumnOnly, diNoImage)
ENUM_TYPEINFO(THintAnimationType, hatNone, hatFade, hatSlide, hatSystemDefault)
ENUM_TYPEINFO(TGVHintMode, hmDefault, hmHint, hmHintAndDefault, hmTooltip)
ENUM_TYPEINFO(TGVIncrementalSearch, isAll, isNone, isInitializedOnly, isVisibleOnly)
ENUM_TYPEINFO(TGVSearchDirection, sdForward, sdBackward)
ENUM_TYPEINFO(TGVSearchStart, ssAlwaysStartOver, ssLastHit, ssFocusedNode)
ENUM_TYPEINFO(TGVNodeAttachMode, amNoWhere, amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast)
ENUM_TYPEINFO(TCheckImageKind, ckLightCheck, ckDarkCheck, ckLightTick, ckDarkTick, ckFlat, ckXP, ckCustom, ckSystem,
              ckSystemFlat)

// Where an image of a cell goes: its index (-1 none), position and whether it is ghosted.
struct TGVImageInfo {
  int Index = -1;
  int XPos = 0, YPos = 0;
  bool Ghosted = false;
};
enum TGVImageInfoIndex : std::uint8_t { iiNormal, iiState, iiCheck };

// What the per-cell painting steps get: the target, options, node, column, the cell and its
// content rectangle (row-bitmap coordinates), alignment, bidi mode, brush origin and the
// three images.
struct TGVPaintInfo {
  TCanvas* Canvas = nullptr;
  std::uint8_t PaintOptions = 0;
  PGroveNode Node = nullptr;
  TColumnIndex Column = -1;
  TColumnPosition Position = 0;
  RECT CellRect{0, 0, 0, 0};
  RECT ContentRect{0, 0, 0, 0};
  int NodeWidth = 0;
  TAlignment Alignment = taLeftJustify;
  TBiDiMode BidiMode = bdLeftToRight;
  POINT BrushOrigin{0, 0};
  TGVImageInfo ImageInfo[3];
  HDC DC() const { return Canvas->Handle(); }
};

using TGVBeforeItemPaintEvent = std::function<void(TBaseGroveTree* Sender, TCanvas* TargetCanvas, PGroveNode Node,
                                                   const RECT& ItemRect, bool& CustomDraw)>;
using TGVBeforeItemEraseEvent = std::function<void(TBaseGroveTree* Sender, TCanvas* TargetCanvas, PGroveNode Node,
                                                   const RECT& ItemRect, TColor& ItemColor, int& EraseAction)>;
using TGVAfterItemEraseEvent =
    std::function<void(TBaseGroveTree* Sender, TCanvas* TargetCanvas, PGroveNode Node, const RECT& ItemRect)>;
using TGVAfterItemPaintEvent = TGVAfterItemEraseEvent;
using TGVCellPaintEvent = std::function<void(TBaseGroveTree* Sender, TCanvas* TargetCanvas, PGroveNode Node,
                                             TColumnIndex Column, const RECT& CellRect)>;
using TGVPaintEvent = std::function<void(TBaseGroveTree* Sender, TCanvas* TargetCanvas)>;
using TGVBackgroundPaintEvent =
    std::function<void(TBaseGroveTree* Sender, TCanvas* TargetCanvas, const RECT& R, bool& Handled)>;
using TGVGetImageEvent = std::function<void(TBaseGroveTree* Sender, PGroveNode Node, TGVImageKind Kind,
                                            TColumnIndex Column, bool& Ghosted, int& ImageIndex)>;
using TGVGetLineStyleEvent = std::function<void(TBaseGroveTree* Sender, const std::uint16_t*& Bits)>;
using TGVCheckChangingEvent =
    std::function<void(TBaseGroveTree* Sender, PGroveNode Node, TCheckState& NewState, bool& Allowed)>;
using TGVColumnClickEvent = std::function<void(TBaseGroveTree* Sender, TColumnIndex Column, TShiftState Shift)>;
using TGVFocusChangingEvent = std::function<void(TBaseGroveTree* Sender, PGroveNode OldNode, PGroveNode NewNode,
                                                 TColumnIndex OldColumn, TColumnIndex NewColumn, bool& Allowed)>;
using TGVFocusChangeEvent = std::function<void(TBaseGroveTree* Sender, PGroveNode Node, TColumnIndex Column)>;
using TGVHotNodeEvent = std::function<void(TBaseGroveTree* Sender, PGroveNode OldNode, PGroveNode NewNode)>;
using TGVGetCursorEvent = std::function<void(TBaseGroveTree* Sender, TCursor& Cursor)>;
using TGVGetCellIsEmptyEvent =
    std::function<void(TBaseGroveTree* Sender, PGroveNode Node, TColumnIndex Column, bool& IsEmpty)>;
using TGVGetHelpContextEvent =
    std::function<void(TBaseGroveTree* Sender, PGroveNode Node, TColumnIndex Column, int& HelpContext)>;
using TGVPopupMenuEvent = std::function<void(TBaseGroveTree* Sender, PGroveNode Node, TColumnIndex Column, POINT P,
                                             bool& AskParent, TPopupMenu*& PopupMenu)>;
using TGVIncrementalSearchEvent =
    std::function<void(TBaseGroveTree* Sender, PGroveNode Node, const std::u16string& SearchText, int& Result)>;
using TGVKeyActionEvent =
    std::function<void(TBaseGroveTree* Sender, WORD& CharCode, TShiftState& Shift, bool& DoDefault)>;

// ---------------------------------------------------------------------------------
// Drag and drop and the clipboard: the data object, its format enumerator, the drag
// manager and the drag image

// The shell layer has an enumerator of the same name: this one lives in the unit's namespace.
namespace GroveTrees {

// The formats a data object of a tree lists (its own enumerator over a private copy).
class TEnumFormatEtc : public ComObject<IEnumFORMATETC> {
public:
  // Starts at Index; one reference for the creator. Tree is only carried along.
  TEnumFormatEtc(TBaseGroveTree* Tree, TFormatEtcArray AFormatEtcArray, std::size_t Index = 0);
  // S_OK when at least one descriptor was copied, S_FALSE when none.
  HRESULT Next(ULONG Count, FORMATETC* Formats, ULONG* Fetched) override;
  // S_FALSE without moving when Index + Count reaches or passes the end.
  HRESULT Skip(ULONG Count) override;
  // Back to the first descriptor; S_OK.
  HRESULT Reset() override;
  // A copy at the same place (one reference for the caller); E_FAIL without Copy or
  // memory.
  HRESULT Clone(IEnumFORMATETC** Copy) override;

private:
  TBaseGroveTree* FTree;
  TFormatEtcArray FFormatEtcArray;
  std::size_t FCurrentIndex;
};

}  // namespace GroveTrees

// The data a tree hands to a drag or to the clipboard: the formats the tree offers
// (CollectClipboardFormats), rendered on demand by the tree's RenderOLEData, plus media
// others set. Holds its tree only as long as the tree lives: a data object that outlives
// its tree (the clipboard keeps it) renders nothing more of it. Starts with one reference
// for its creator.
class TGVDataObject : public ComObject<IDataObject> {
public:
  // Lists the tree's formats now and registers with the tree (null: an object with no
  // formats). The last release of a clipboard object clears the tree's cut/copy marks
  // (unless the tree is flushing the clipboard) and frees the stored media.
  TGVDataObject(TBaseGroveTree* AOwner, bool ForClipboard);
  ~TGVDataObject() override;

  // Advise connections through a data-advise holder made on first use (its failure is
  // returned); before one exists DUnadvise answers E_NOTIMPL and EnumDAdvise
  // OLE_E_ADVISENOTSUPPORTED.
  HRESULT DAdvise(FORMATETC* FormatEtc, DWORD advf, IAdviseSink* AdvSink, DWORD* Connection) override;
  HRESULT DUnadvise(DWORD Connection) override;
  HRESULT EnumDAdvise(IEnumSTATDATA** EnumAdvise) override;
  // An enumerator over the listed formats for DATADIR_GET; OLE_S_USEREG otherwise (and
  // when it cannot be made); E_INVALIDARG without the out pointer.
  HRESULT EnumFormatEtc(DWORD Direction, IEnumFORMATETC** EnumFormatEtc) override;
  // DATA_S_SAMEFORMATETC (Out untouched).
  HRESULT GetCanonicalFormatEtc(FORMATETC* FormatEtc, FORMATETC* FormatEtcOut) override;
  // "Grove Tree Reference" is answered here; every other listed format is a stored
  // medium or the tree's rendering. Exceptions become E_FAIL with an empty medium.
  HRESULT GetData(FORMATETC* FormatEtcIn, STGMEDIUM* Medium) override;
  // E_NOTIMPL.
  HRESULT GetDataHere(FORMATETC* FormatEtc, STGMEDIUM* Medium) override;
  // S_OK for a listed format with matching medium, aspect and index; otherwise the
  // mismatch of the last same-numbered entry (DV_E_TYMED, DV_E_DVASPECT, DV_E_LINDEX)
  // or DV_E_FORMATETC. FormatEtc must not be null.
  HRESULT QueryGetData(FORMATETC* FormatEtc) override;
  // Stores the medium for the format (listing a new format), replacing a stored one:
  // taken over with DoRelease, else copied (global blocks and file names copied, streams
  // and storages referenced; other kinds DV_E_TYMED). Advise sinks are told. E_INVALIDARG
  // for null arguments.
  HRESULT SetData(FORMATETC* FormatEtc, STGMEDIUM* Medium, BOOL DoRelease) override;

  // The tree while it lives (null once it has gone); whether it serves the clipboard.
  TBaseGroveTree* Owner() const { return FOwner; }
  bool ForClipboard() const { return FForClipboard; }
  // The tree is going: nothing is rendered through it any more.
  void OwnerGone() { FOwner = nullptr; }

protected:
  struct TInternalStgMedium {
    CLIPFORMAT Format = 0;
    STGMEDIUM Medium;
  };
  // Hands out (CopyInMedium false) or copies (true) a medium; see the .cpp.
  HRESULT StgMediumIncRef(const STGMEDIUM& InStg, STGMEDIUM& OutStg, bool CopyInMedium, IDataObject* DataObject);
  // The index of the first listed descriptor equal to the given one, -1 when none.
  int FindFormatEtc(const FORMATETC& TestFormatEtc) const;
  // The stored medium of a format number (owned by the object); null when none.
  TInternalStgMedium* FindInternalStgMedium(CLIPFORMAT Format);

private:
  TBaseGroveTree* FOwner;
  bool FForClipboard;
  TFormatEtcArray FFormatEtcArray;
  std::vector<TInternalStgMedium> FInternalStgMediumArray;
  ComPtr<IDataAdviseHolder> FAdviseHolder;
};

inline constexpr IID IID_IDragManager = {0xC4B25559, 0x14DA, 0x446B, {0x8E, 0x0F, 0xA5, 0x6F, 0x2C, 0x1B, 0x9E, 0x3D}};

// What a tree asks of its drag manager besides being the window's drop target and the
// drag's source.
struct IVTDragManager : IUnknown {
  static constexpr const IID& Iid = IID_IDragManager;
  // Tells the system's drag-image service that the drag left (nothing without one).
  virtual void EndHelperDrag() = 0;
  // The data object of the drag over the tree, else OnCreateDataObject's, else a new one.
  virtual ComPtr<IDataObject> CurrentDataObject() = 0;
  // The tree of this process that started the drag over this tree (null: none).
  virtual TBaseGroveTree* SourceTree() = 0;
  // Whether the system's drag-image service draws the picture.
  virtual bool HelperAvailable() = 0;
  // A drag is over the tree now (between DragEnter and DragLeave or Drop).
  virtual bool IsOverTree() = 0;
};

// The tree's drop target and drag source: forwards the drag to the tree's OLE callbacks.
class TGVDragManager : public ComObject<IVTDragManager, IDropTarget, IDropSource> {
public:
  // One reference for the creator; AOwner (not owned) must call OwnerGone when it goes.
  explicit TGVDragManager(TBaseGroveTree* AOwner);
  ~TGVDragManager() override;

  void EndHelperDrag() override;
  ComPtr<IDataObject> CurrentDataObject() override;
  TBaseGroveTree* SourceTree() override { return FDragSource; }
  bool HelperAvailable() override { return static_cast<bool>(FDropTargetHelper); }
  bool IsOverTree() override { return FIsDropTarget; }

  // The tree's OLEDragEnter, OLEDragOver, OLEDragLeave and OLEDragDrop answer (screen
  // points); E_UNEXPECTED once the tree has gone. The drag's data object is held from
  // enter to leave or drop; Effect must not be null.
  HRESULT DragEnter(IDataObject* DataObject, DWORD KeyState, POINTL Pt, DWORD* Effect) override;
  HRESULT DragOver(DWORD KeyState, POINTL Pt, DWORD* Effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* DataObject, DWORD KeyState, POINTL Pt, DWORD* Effect) override;
  // DRAGDROP_S_USEDEFAULTCURSORS.
  HRESULT GiveFeedback(DWORD Effect) override;
  // DRAGDROP_S_CANCEL for Escape or both buttons, DRAGDROP_S_DROP when no button is down.
  HRESULT QueryContinueDrag(BOOL EscapePressed, DWORD KeyState) override;

  // The tree; null once it has gone.
  TBaseGroveTree* Owner() const { return FOwner; }
  // The tree is going.
  void OwnerGone() { FOwner = nullptr; }

private:
  TBaseGroveTree* FOwner;
  ComPtr<IDataObject> FDragDataObject;
  ComPtr<IUnknown> FDropTargetHelper;  // the system's drag-image service; absent here
  TBaseGroveTree* FDragSource = nullptr;
  bool FIsDropTarget = false;
  bool FFullDragging = false;
};

enum TGVDragImageAxisLock : std::uint8_t { ilNone, ilHorizontal, ilVertical };

// A translucent picture of what is dragged, drawn straight onto the screen: the screen
// under it is saved, the picture blended over a copy of it, and small moves scroll the
// saved background so only the strips uncovered and newly covered are touched. Owned by
// a tree (node drags) or a header (column drags); user-interface thread only.
class TGVDragImage {
public:
  explicit TGVDragImage(TBaseGroveTree* AOwner);
  ~TGVDragImage();
  TGVDragImage(const TGVDragImage&) = delete;
  TGVDragImage& operator=(const TGVDragImage&) = delete;

  // Ends any earlier image, then takes a copy of the picture (any bitmap; it stays the
  // caller's), its screen position and the hot spot (screen). Prepared and hidden
  // afterwards; without blending, a readable non-empty picture or memory for the copies
  // nothing is prepared. DataObject is not kept.
  void PrepareImage(HBITMAP Picture, POINT ImagePosition, IDataObject* DataObject, POINT HotSpot);
  // A prepared hidden image saves the screen under it and is drawn; otherwise nothing.
  void ShowImage();
  // Puts the saved screen back; nothing unless shown.
  void HideImage();
  // Hides the image and frees its bitmaps (also done by the destructor).
  void EndImage();
  bool IsShown() const { return (FStates & 0x0F) == 6; }
  bool Prepared() const { return (FStates & 6) == 6; }
  // The picture on the screen while shown, else empty.
  RECT ImageRect() const;
  POINT ImagePosition() const { return FImagePosition; }
  // Shown, and HotSpot differs from the last one along an axis the lock leaves free.
  bool WouldMove(POINT HotSpot) const;
  // True when the hot spot moved along a free axis (or a repaint was forced); a shown
  // picture follows that move, a hidden one only records the hot spot.
  bool MoveImage(POINT HotSpot, bool ForceRepaint = false);
  // Repaints the saved background from the tree where it changed under the picture: R
  // (tree client coordinates) limited by Region (screen coordinates, optional); WithFrame
  // adds the window's frame and header; UpdateNow paints the picture again at once.
  void RecaptureUnder(TBaseGroveTree* Tree, RECT R, HRGN Region, bool WithFrame, bool UpdateNow);
  // Blends the picture over the saved background into DC at the image position.
  void PaintImageTo(HDC DC);
  // The alpha channel: 255 e^(-8 r) by the distance from the centre, 0 on the key colour.
  void BuildAlphaChannel(HBITMAP Source, HBITMAP Target);

  // Blending settings, used by the next PrepareImage (biases) or paint: opacity 0..255,
  // brightness biases added to the picture and to the blend, the radial fade, the axis
  // lock and a key colour that is left fully transparent (clNone: none).
  std::uint8_t Opacity() const { return FOpacity; }
  void SetOpacity(std::uint8_t Value) { FOpacity = Value; }
  int ImageBias() const { return FImageBias; }
  void SetImageBias(int Value) { FImageBias = static_cast<std::int8_t>(Value); }
  int BlendBias() const { return FBlendBias; }
  void SetBlendBias(int Value) { FBlendBias = static_cast<std::int8_t>(Value); }
  bool RadialFade() const { return FRadialFade; }
  void SetRadialFade(bool Value) { FRadialFade = Value; }
  TGVDragImageAxisLock AxisLock() const { return FAxisLock; }
  void SetAxisLock(TGVDragImageAxisLock Value) { FAxisLock = Value; }
  TColor KeyColor() const { return FKeyColor; }
  void SetKeyColor(TColor Value) { FKeyColor = Value; }
  // The three pictures (null before preparation), for tests and the header.
  HBITMAP DragBitmap() const { return FDragImage; }
  // Counts of strips restored and sampled by the last small move (tests look at them).
  int LastRestoredStrips() const { return FRestored; }
  int LastSampledStrips() const { return FSampled; }

private:
  void FreeBitmaps();
  TBaseGroveTree* FOwner;
  std::uint8_t FOpacity = 128;
  std::int8_t FImageBias = 0, FBlendBias = 0;
  bool FRadialFade = false;
  TGVDragImageAxisLock FAxisLock = ilNone;
  TColor FKeyColor = clNone;
  POINT FImagePosition{0, 0}, FLastPosition{0, 0};
  int FWidth = 0, FHeight = 0;
  HBITMAP FDragImage = nullptr, FBackImage = nullptr, FAlphaImage = nullptr;
  std::uint8_t FStates = 0;  // bit 0 hidden, bits 1-2 prepared, bit 3 the system draws it
  int FRestored = 0, FSampled = 0;
};

// A memory stream over memory it does not own (a locked clipboard block): reading only.
class TOLEMemoryStream : public TStream {
public:
  TOLEMemoryStream(const void* Memory, std::int64_t Size)
      : FMemory(static_cast<const std::uint8_t*>(Memory)), FSize(Size) {}
  std::string ClassName() const override { return "TOLEMemoryStream"; }
  // Up to Count bytes from the position; 0 at the end.
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  // EStreamError "Can't write to a read-only resource stream".
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  // The new position, never below 0 (past the end is allowed: reads give 0 there).
  std::int64_t Seek(std::int64_t Offset, int Origin) override;
  std::int64_t Size() override { return FSize; }

private:
  const std::uint8_t* FMemory;
  std::int64_t FSize;
  std::int64_t FPosition = 0;
};

// The trees of this process now alive (a "Grove Tree Reference" names only one of them).
bool IsLiveGroveTree(const void* Tree);
// Called by the tree's constructor and destructor.
void NoteGroveTreeAlive(const void* Tree, bool Alive);

using TFormatArray = std::vector<WORD>;

using TGVDragOverEvent = std::function<void(TBaseGroveTree* Sender, TObject* Source, TShiftState Shift,
                                            TDragState State, POINT Pt, TGVDropMode Mode, DWORD& Effect, bool& Accept)>;
using TGVDragDropEvent =
    std::function<void(TBaseGroveTree* Sender, TObject* Source, IDataObject* DataObject, const TFormatArray& Formats,
                       TShiftState Shift, POINT Pt, DWORD& Effect, TGVDropMode Mode)>;
using TGVNodeCopyingEvent =
    std::function<void(TBaseGroveTree* Sender, PGroveNode Node, PGroveNode Target, bool& Allowed)>;
using TGVRenderOLEDataEvent = std::function<void(TBaseGroveTree* Sender, const FORMATETC& FormatEtcIn,
                                                 STGMEDIUM& Medium, bool ForClipboard, HRESULT& Result)>;
using TGVGetUserClipboardFormatsEvent = std::function<void(TBaseGroveTree* Sender, TFormatEtcArray& Formats)>;
using TGVCreateDragManagerEvent = std::function<void(TBaseGroveTree* Sender, ComPtr<IVTDragManager>& DragManager)>;
using TGVCreateDataObjectEvent = std::function<void(TBaseGroveTree* Sender, ComPtr<IDataObject>& DataObject)>;

// ---------------------------------------------------------------------------------
// The tree

// The owner-data tree control. Owns its nodes (freed through OnFreeNode), its header,
// options and format list; holds a reference on the shared worker while it lives.
// Every call comes from the thread that made the tree. A descendant that overrides
// DoValidateCache, or whose destruction the worker must not see half done, calls
// InterruptValidation first thing in its destructor. A tree that goes renders its data
// still on the clipboard, so its events (OnGetText, OnSaveNode, ...) may run then.
class TBaseGroveTree : public TCustomControl {
  friend class TGroveTreeHintWindow;
  friend class TGVDragManager;

public:
  // Sets up the process-wide tables on first use, makes the header, options, colours
  // and format list, and counts a user of the shared worker. The destructor flushes its own
  // data still on the clipboard (see FlushOwnClipboardData), ends hints, edits and panning, frees every node (read-only or
  // not) and drops its worker reference; a failing system call in set-up raises.
  explicit TBaseGroveTree(TComponent* AOwner);
  ~TBaseGroveTree() override;
  std::string ClassName() const override { return "TBaseGroveTree"; }
  PUBLISHED(TBaseGroveTree, TCustomControl, PUBLISHED_PROPERTY(Alignment, Alignment, SetAlignment),
            PUBLISHED_PROPERTY(AnimationDuration, AnimationDuration, SetAnimationDuration),
            PUBLISHED_PROPERTY(AutoExpandDelay, AutoExpandDelay, SetAutoExpandDelay),
            PUBLISHED_PROPERTY(AutoScrollDelay, AutoScrollDelay, SetAutoScrollDelay),
            PUBLISHED_PROPERTY(AutoScrollInterval, AutoScrollInterval, SetAutoScrollInterval),
            PUBLISHED_PROPERTY(BackgroundOffsetX, BackgroundOffsetX, SetBackgroundOffsetX),
            PUBLISHED_PROPERTY(BackgroundOffsetY, BackgroundOffsetY, SetBackgroundOffsetY),
            PUBLISHED_PROPERTY(BevelEdges, BevelEdges, SetBevelEdges),
            PUBLISHED_PROPERTY(BevelInner, BevelInner, SetBevelInner),
            PUBLISHED_PROPERTY(BevelOuter, BevelOuter, SetBevelOuter),
            PUBLISHED_PROPERTY(BevelKind, BevelKind, SetBevelKind),
            PUBLISHED_PROPERTY(BevelWidth, BevelWidth, SetBevelWidth),
            PUBLISHED_PROPERTY(BorderStyle, BorderStyle, SetBorderStyle),
            PUBLISHED_PROPERTY(BorderWidth, BorderWidth, SetBorderWidth),
            PUBLISHED_PROPERTY(ButtonFillMode, ButtonFillMode, SetButtonFillMode),
            PUBLISHED_PROPERTY(ButtonStyle, ButtonStyle, SetButtonStyle),
            PUBLISHED_PROPERTY(ChangeDelay, ChangeDelay, SetChangeDelay),
            PUBLISHED_PROPERTY(CheckImageKind, CheckImageKind, SetCheckImageKind),
            PUBLISHED_PROPERTY(CustomCheckImages, CustomCheckImages, SetCustomCheckImages),
            PUBLISHED_PROPERTY(DefaultNodeHeight, DefaultNodeHeight, SetDefaultNodeHeight),
            PUBLISHED_PROPERTY(DefaultPasteMode, DefaultPasteMode, SetDefaultPasteMode),
            PUBLISHED_PROPERTY(DragHeight, DragHeight, SetDragHeight),
            PUBLISHED_PROPERTY(DragImageKind, DragImageKind, SetDragImageKind),
            PUBLISHED_PROPERTY(DragOperations, DragOperations, SetDragOperations),
            PUBLISHED_PROPERTY(DragType, DragType, SetDragType), PUBLISHED_PROPERTY(DragWidth, DragWidth, SetDragWidth),
            PUBLISHED_PROPERTY(DrawSelectionMode, DrawSelectionMode, SetDrawSelectionMode),
            PUBLISHED_PROPERTY(EditDelay, EditDelay, SetEditDelay),
            PUBLISHED_PROPERTY(HintAnimation, HintAnimation, SetHintAnimation),
            PUBLISHED_PROPERTY(HintMode, HintMode, SetHintMode), PUBLISHED_PROPERTY(HotCursor, HotCursor, SetHotCursor),
            PUBLISHED_PROPERTY(Images, Images, SetImages),
            PUBLISHED_PROPERTY(IncrementalSearch, IncrementalSearch, SetIncrementalSearch),
            PUBLISHED_PROPERTY(IncrementalSearchDirection, IncrementalSearchDirection, SetIncrementalSearchDirection),
            PUBLISHED_PROPERTY(IncrementalSearchStart, IncrementalSearchStart, SetIncrementalSearchStart),
            PUBLISHED_PROPERTY(IncrementalSearchTimeout, IncrementalSearchTimeout, SetIncrementalSearchTimeout),
            PUBLISHED_PROPERTY(Indent, Indent, SetIndent), PUBLISHED_PROPERTY(LineMode, LineMode, SetLineMode),
            PUBLISHED_PROPERTY(LineStyle, LineStyle, SetLineStyle), PUBLISHED_PROPERTY(Margin, Margin, SetMargin),
            PUBLISHED_PROPERTY(NodeAlignment, NodeAlignment, SetNodeAlignment),
            PUBLISHED_PROPERTY(NodeDataSize, NodeDataSize, SetNodeDataSize),
            PUBLISHED_PROPERTY(RootNodeCount, RootNodeCount, SetRootNodeCount),
            PUBLISHED_PROPERTY(SelectionBlendFactor, SelectionBlendFactor, SetSelectionBlendFactor),
            PUBLISHED_PROPERTY(SelectionCurveRadius, SelectionCurveRadius, SetSelectionCurveRadius),
            PUBLISHED_PROPERTY(StateImages, StateImages, SetStateImages),
            PUBLISHED_PROPERTY(TextMargin, TextMargin, SetTextMargin),
            PUBLISHED_PROPERTY(WantTabs, WantTabs, SetWantTabs))

  // --- nodes -----------------------------------------------------------------------
  // Appends a child to Parent (nil: the root) and returns it; nil under toReadOnly.
  // A non-zero UserData goes into the first pointer-sized bytes of the user data;
  // EGroveTreeError 2008 (the node is added already) when there is not room for it.
  PGroveNode AddChild(PGroveNode Parent, std::uintptr_t UserData = 0);
  // Direct children made so far (nil: the root's).
  std::uint32_t ChildCount(PGroveNode Node) const;
  // Adds uninitialised children at the end or deletes from the end (0 deletes all, with
  // one structure change for the lot); nil means the root. Nothing under toReadOnly.
  void SetChildCount(PGroveNode Node, std::uint32_t NewChildCount);
  // While loading only the count is kept; the nodes are made when loading ends.
  std::uint32_t RootNodeCount() const { return FRoot->ChildCount; }
  void SetRootNodeCount(std::uint32_t Value);
  // Bytes of user data per node; -1: not known yet (OnGetNodeDataSize asks). Values
  // below -1 become -1. A change at run time clears the tree and makes as many root
  // nodes again (while loading or designing it is only stored).
  int NodeDataSize() const { return FNodeDataSize; }
  void SetNodeDataSize(int Value);
  // Deletes a node and its subtree; nil, the root and toReadOnly are ignored.
  void DeleteNode(PGroveNode Node, bool Reindex = true);
  // Deletes Node's children (nil: the root's); ResetHasChildren also drops its button.
  // Nothing under toReadOnly (except while the tree is destroyed); asserts while the
  // tree is iterating.
  void DeleteChildren(PGroveNode Node, bool ResetHasChildren = false);
  // Deletes every node: cancels an edit, takes a pending cut or copy of its own off the
  // clipboard, clears selection, focus and hot node. Nothing under toReadOnly (except
  // while the tree is destroyed).
  virtual void Clear();
  // Moves Source (or its children) to Target, within this tree or into Target's tree.
  // Asserts when Source is not this tree's; EGroveTreeError 2001 for a move below itself.
  void MoveNodeTo(PGroveNode Source, PGroveNode Target, TGVNodeAttachMode Mode, bool ChildrenOnly);
  // Whether Node shows a button (children made or still to come). Setting false deletes
  // the children; nil and toReadOnly are ignored.
  bool HasChildren(PGroveNode Node) const { return Node && (Node->States & nsHasChildren); }
  void SetHasChildren(PGroveNode Node, bool Value);
  // The row height; 0 for nil or the root. With toVariableNodeHeight the node is
  // measured first (once, through OnMeasureItem).
  int NodeHeight(PGroveNode Node);
  // Nil, the root, an unchanged height and toReadOnly are ignored.
  void SetNodeHeight(PGroveNode Node, int Value);
  // The node's user data; nil for nil, the root or no user data (asserts when the size
  // is not yet known).
  void* GetNodeData(PGroveNode Node) const;
  PGroveNode RootNode() const { return FRoot; }

  // --- update bracket and notifications ----------------------------------------------
  // Brackets nest. The outer BeginUpdate fires OnUpdating(usBegin) and stops redrawing a
  // shown window; the outer EndUpdate packs the selection, rebuilds the cache, the
  // scroll bars and the pending structure change and redraws. An EndUpdate too many is
  // ignored. TGroveUpdateBracket pairs them for a scope.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }
  // The tree's state flags (read atomically: the worker changes some through messages).
  TGroveTreeStates TreeStates() const { return TGroveTreeStates::FromBits(FStates.load(std::memory_order_relaxed)); }
  bool HasState(TGroveTreeState S) const { return TreeStates().Contains(S); }
  // Milliseconds OnChange and OnStructureChange wait, restarted by each further change
  // (0, synchronous mode or no window: fired at once).
  int ChangeDelay() const { return FChangeDelay; }
  void SetChangeDelay(int Value) { FChangeDelay = Value; }

  // --- counters and queries ----------------------------------------------------------
  // Initialises every node (creating children on demand) and counts them.
  std::uint32_t TotalCount();
  // Rows shown now (visible nodes on expanded paths).
  std::uint32_t VisibleCount() const { return FVisibleCount; }
  // 0 for a top-level node (and for nil or the root).
  unsigned GetNodeLevel(PGroveNode Node) const;
  // PotentialParent is a proper ancestor of Node; false for nil, equal nodes or the root.
  bool HasAsParent(PGroveNode Node, PGroveNode PotentialParent) const;
  // Level of Node2 minus level of Node1; asserts on nil.
  int GetLevelDifference(PGroveNode Node1, PGroveNode Node2) const;
  // Negative when Node1 comes first in tree order, 0 for the same node, positive after
  // (an ancestor comes first); asserts on nil.
  int CompareNodePositions(PGroveNode Node1, PGroveNode Node2) const;
  // Node is visible and every ancestor is visible and expanded (asserts on nil);
  // IsVisiblePath checks only the ancestors (asserts on nil or the root).
  bool IsFullyVisible(PGroveNode Node) const;
  bool IsVisiblePath(PGroveNode Node) const;
  // No children still to be made (Node not nil).
  bool ChildrenCreated(PGroveNode Node) const { return !(Node->States & nsHasChildren) || Node->ChildCount > 0; }
  // Setting toggles through ToggleNode (nil, the root and no change are ignored).
  bool Expanded(PGroveNode Node) const { return Node && (Node->States & nsExpanded); }
  void SetExpanded(PGroveNode Node, bool Value);

  // --- navigation ----------------------------------------------------------------------
  // Every walk returns nil at the end and for a nil start (a nil parent means the root).
  // The plain walks initialise the node they return and make the children they step
  // into (OnInitNode, OnInitChildren); the NoInit / WithoutInit ones touch nothing, and
  // GetFirstInitialized / GetNextInitialized skip nodes not yet initialised. "Visible"
  // walks follow the rows shown: visible nodes below expanded, shown parents; the
  // visible sibling walks only skip hidden siblings. The root may not be passed as a
  // node to step from (asserts), nor an uninitialised node to GetPrevious or
  // GetPreviousVisible. GetVisibleParent gives Node itself when shown, else the nearest
  // shown ancestor (nil when none).
  PGroveNode GetFirst();
  PGroveNode GetFirstChild(PGroveNode Node);
  // Nodes of a pending cut or copy (nil unless one is pending), and nodes marked
  // selected, in tree order; the walks initialise nothing but the node returned.
  PGroveNode GetFirstCutCopy();
  PGroveNode GetNextCutCopy(PGroveNode Node);
  PGroveNode GetFirstSelected();
  PGroveNode GetNextSelected(PGroveNode Node);
  PGroveNode GetFirstInitialized();
  PGroveNode GetFirstNoInit() const;
  PGroveNode GetFirstVisible();
  PGroveNode GetFirstVisibleChild(PGroveNode Node);
  PGroveNode GetFirstVisibleNoInit() const;
  PGroveNode GetLast(PGroveNode Node = nullptr);
  PGroveNode GetLastNoInit(PGroveNode Node = nullptr) const;
  PGroveNode GetLastChild(PGroveNode Node);
  PGroveNode GetLastChildNoInit(PGroveNode Node) const;
  PGroveNode GetLastVisible(PGroveNode Node = nullptr);
  PGroveNode GetLastVisibleChild(PGroveNode Node);
  PGroveNode GetLastVisibleChildNoInit(PGroveNode Node) const;
  PGroveNode GetLastVisibleNoInit(PGroveNode Node = nullptr) const;
  PGroveNode GetNext(PGroveNode Node);
  PGroveNode GetNextInitialized(PGroveNode Node);
  PGroveNode GetNextWithoutInit(PGroveNode Node) const;
  PGroveNode GetNextSibling(PGroveNode Node);
  PGroveNode GetNextVisible(PGroveNode Node);
  PGroveNode GetNextVisibleNoInit(PGroveNode Node) const;
  PGroveNode GetNextVisibleSibling(PGroveNode Node) const;
  PGroveNode GetPrevious(PGroveNode Node);
  PGroveNode GetPreviousNoInit(PGroveNode Node) const;
  PGroveNode GetPreviousSibling(PGroveNode Node);
  PGroveNode GetPreviousVisible(PGroveNode Node);
  PGroveNode GetPreviousVisibleNoInit(PGroveNode Node) const;
  PGroveNode GetPreviousVisibleSibling(PGroveNode Node) const;
  PGroveNode GetPreviousVisibleSiblingNoInit(PGroveNode Node) const;
  PGroveNode GetVisibleParent(PGroveNode Node) const;

  // --- initialisation and expansion ----------------------------------------------------
  // Initialise Node (nil: the root) if needed and, Recursive, everything below it,
  // making children on demand; InitializeChildren starts with Node's children.
  void InitializeSubtree(PGroveNode Node, bool Recursive);
  void InitializeChildren(PGroveNode Node, bool Recursive);
  // Runs OnInitNode again on Node (nil or the root: on its children), Recursive below
  // it too; ReinitChildren first asks OnInitChildren for the count of a node with a
  // button.
  virtual void ReinitNode(PGroveNode Node, bool Recursive);
  virtual void ReinitChildren(PGroveNode Node, bool Recursive);
  // Cancels an edit and returns Node to uninitialised with no children (OnResetNode
  // first); nil or the root clears the tree.
  virtual void ResetNode(PGroveNode Node);
  // Asks OnMeasureItem for the height once per node (until reinitialised); a changed
  // height is set.
  void MeasureNode(TCanvas* TargetCanvas, PGroveNode Node);
  // Collapses an expanded node or expands a collapsed one (making its children), when
  // OnCollapsing / OnExpanding allow; animated with toAnimatedToggle outside update
  // brackets. With toAutoFreeOnCollapse a collapse frees the children. A node being
  // deleted is ignored; nil asserts.
  void ToggleNode(PGroveNode Node);
  // Expand (collapse) Node and everything below it (nil or the root: the whole tree) in
  // one update bracket; nothing in a tree of fewer than two nodes.
  virtual void FullExpand(PGroveNode Node = nullptr);
  virtual void FullCollapse(PGroveNode Node = nullptr);
  // Recomputes the "all children hidden" mark of Node (of every node).
  void UpdateChildrenHidden(PGroveNode Node);
  void UpdateAllChildrenHidden();
  // Toggle animation time; 0 also turns toAnimatedToggle off, anything else on.
  int AnimationDuration() const { return FAnimationDuration; }
  void SetAnimationDuration(int Value);
  // Height of new rows; 0 means 18. Existing rows of the old default keep their height.
  int DefaultNodeHeight() const { return FDefaultNodeHeight; }
  void SetDefaultNodeHeight(int Value);
  // The node whose row covers Y; nil where there is no row. Relative: client
  // coordinates in and out, else absolute tree coordinates.
  PGroveNode GetNodeAtY(int X, int Y, bool Relative, int& NodeTop);
  // The row at client point (X, Y) (X is not looked at); GetTopNode the first row in
  // the client area.
  PGroveNode GetNodeAt(int X, int Y);
  PGroveNode GetTopNode();

  // --- position cache ----------------------------------------------------------------------
  // Marks the position cache stale; ValidateCache queues a rebuild on the worker (after
  // the current operation) when it is stale.
  void InvalidateCache();
  void ValidateCache();
  // Stops a running or queued validation; when it returns the worker no longer reads
  // this tree.
  void InterruptValidation();
  struct TCacheEntry {
    PGroveNode Node;
    std::uint32_t AbsoluteTop;
  };
  // Every 2000th shown row from the first, with its absolute top, when more than 2000
  // rows show; valid while UseCache is set.
  const std::vector<TCacheEntry>& PositionCache() const { return FPositionCache; }

  // --- sorting -------------------------------------------------------------------------------
  // Sorts Node's children (nil: the root's) by OnCompareNodes for Column, stably. A
  // running edit is ended first; an editor that refuses leaves the order. DoInit makes
  // and initialises the children first. SortTree sorts every initialised level (nothing
  // for a column below ColumnNone).
  virtual void Sort(PGroveNode Node, TColumnIndex Column, TSortDirection Direction, bool DoInit = true);
  void SortTree(TColumnIndex Column, TSortDirection Direction, bool DoInit = true);

  // --- selection (the array is sorted by node address; an entry with its low bit set
  // is flagged for removal inside an update bracket and dropped by the next pack) ------
  bool Selected(PGroveNode Node) const { return Node && (Node->States & nsSelected); }
  // Ignores nil, the root and an unchanged value; without toMultiSelect a new selection
  // replaces the old one.
  void SetSelected(PGroveNode Node, bool Value);
  std::uint32_t SelectedCount() const { return static_cast<std::uint32_t>(FSelection.size() - FFlaggedCount); }
  // Adding honours the constraints unless forced: disabled nodes, and with
  // toLevelSelectConstraint (toSiblingSelectConstraint) nodes of another level than the
  // selection's (another parent than the range anchor's), are left out; the first node
  // offered sets a constraint not yet set. A selected node is never added twice. The
  // public calls fire OnChange when something was added or removed; the Internal ones
  // and FlagForRemoval fire nothing. Nil asserts.
  void AddToSelection(PGroveNode Node);
  // The change names the node when exactly one was given. ForceInsert skips the
  // constraints (an already selected node is still never added twice).
  void AddToSelection(const PGroveNode* Nodes, std::size_t Count, bool ForceInsert = false);
  void InternalAddToSelection(PGroveNode Node, bool ForceInsert);
  // Nothing for an unselected node; an emptied selection resets the range anchor.
  void RemoveFromSelection(PGroveNode Node);
  // Unmarks a selected node and flags its entry for the next pack (bulk removals).
  void FlagForRemoval(PGroveNode Node);
  // Unselects everything without repaint or event; ClearSelection repaints the selected
  // rows on screen and fires OnChange(nil) (nothing when empty or while destroyed).
  void InternalClearSelection();
  virtual void ClearSelection();
  // Only with toMultiSelect: selects every node (VisibleOnly: every shown row), or
  // flips each node's selection; both repaint.
  void SelectAll(bool VisibleOnly);
  void InvertSelection(bool VisibleOnly);
  // Selects the shown rows from StartNode to EndNode in either order, replacing the
  // selection unless AddOnly. A start off the shown path is moved to the shown row
  // before it (nil: the first shown row). EndNode nil asserts.
  void SelectRange(PGroveNode StartNode, PGroveNode EndNode, bool AddOnly = false);
  // Flips the selection of the shown rows between the two nodes, keeping the range
  // anchor selected; the same start as SelectRange, nothing when both are the same.
  void ToggleRange(PGroveNode StartNode, PGroveNode EndNode);
  // The selection change of a click on NewNode: Ctrl+Shift adds the range from the
  // anchor, Shift replaces the selection by it, Ctrl flips NewNode (deferred while a
  // drag may start), a plain click adds NewNode and makes it the anchor.
  void HandleClickSelection(PGroveNode LastFocused, PGroveNode NewNode, TShiftState Shift, bool DragPending);
  // The anchor becomes the focused node; the level constraint is forgotten.
  void ResetRangeAnchor();
  PGroveNode RangeAnchor() const { return FRangeAnchor; }
  // The level the level constraint holds to; -1 while unset.
  int LastSelectionLevel() const { return FLastSelectionLevel; }
  // Deletes the selected nodes (with their subtrees) in one update bracket; nothing
  // under toReadOnly.
  void DeleteSelectedNodes();
  // One step of the rubber band: nodes inside exactly one of the previous and the current
  // rectangle change (toggled when Ctrl was held at the press). True when something did.
  bool HandleDrawSelection();
  // The selected nodes in tree order; Resolve leaves out the subtrees of selected nodes.
  std::vector<PGroveNode> GetSelectionArray(bool Resolve = false) const;
  // The raw array (tests check its order and flags).
  const std::vector<std::uintptr_t>& SelectionEntries() const { return FSelection; }

  // --- hit tests -----------------------------------------------------------------------
  // Relative: client coordinates (made absolute here), else absolute tree coordinates.
  void GetHitTestInfoAt(int X, int Y, bool Relative, THitInfo& HitInfo);
  // X and CellRight relative to the cell's left edge; CellRight includes spanned empty cells.
  void ComputeHitPositionLTR(THitInfo& HitInfo, int X, int CellRight, TAlignment Alignment);
  void ComputeHitPositionRTL(THitInfo& HitInfo, int X, int CellRight, TAlignment Alignment);

  // --- keyboard, mouse and incremental search -------------------------------------------
  // The tree's answers to input messages; false leaves the message to the other handlers.
  bool HandleInputMessage(TMessage& Message);
  // A button press, release or double click at HitInfo (the hit test of the message's
  // client point): focus, selection, expansion, checks, edit and drag start.
  virtual void HandleMouseDown(TMessage& Message, THitInfo& HitInfo);
  virtual void HandleMouseUp(TMessage& Message, const THitInfo& HitInfo);
  virtual void HandleMouseDblClick(TMessage& Message, const THitInfo& HitInfo);
  // The node under client point (X, Y) becomes the hot node when over its label or
  // check box (or anywhere on the row with toFullRowSelect), else none; OnHotChange
  // fires on a change and, with toHotTrack or toCheckSupport, both rows repaint.
  void HandleHotTrack(int X, int Y);
  // One typed UTF-16 unit (8 is Backspace) for the search; timer 7 ends the search.
  void IncrementalSearchStep(char16_t Char);
  // The text typed so far in the running search.
  const std::u16string& SearchBuffer() const { return FSearchBuffer; }
  // The node popup menu for Node and Column shown at a client point; false without one.
  bool ShowNodePopupMenu(PGroveNode Node, TColumnIndex Column, POINT Position);
  // The hint text of a node's cell; nothing in this class (descendants with texts give it).
  virtual void PrepareHintData(PGroveNode Node, TColumnIndex Column, std::u16string& HintText);
  // A tooltip's cell text, its rectangle and font (Font in and out): nothing here and the
  // tree's font; trees with texts give them as painting would show them.
  virtual void PrepareHintData(PGroveNode Node, TColumnIndex Column, std::u16string& Text, RECT& R, TFont* Font);
  // A node's hint and a cut-off cell's tooltip; both the control's Hint here.
  virtual std::u16string DoGetNodeHint(PGroveNode Node, TColumnIndex Column);
  virtual std::u16string DoGetNodeTooltip(PGroveNode Node, TColumnIndex Column);
  // HintAnimation with hatSystemDefault resolved from the system's settings; a fade
  // becomes a slide where blending is missing.
  virtual THintAnimationType GetEffectiveHintAnimation();
  // CM_HINTSHOW (which hint, where, with the tree's hint window) and CM_HINTSHOWPAUSE.
  void CMHintShow(TMessage& Message);
  void CMHintShowPause(TMessage& Message);
  // Forgets the client rectangle inside which no new hint starts.
  void ClearLastHintRect() { FLastHintRect = RECT{0, 0, 0, 0}; }
  // The tree-view messages accessibility tools send (TVM_GETITEMRECT, TVM_GETNEXTITEM,
  // TVM_GETITEMA); items are node pointers.
  bool HandleTreeViewMessage(TMessage& Message);
  // Whether a press on Node may start a drag (OnDragAllowed, false by default).
  virtual bool DoDragAllowed(PGroveNode Node, TColumnIndex Column);
  std::function<void(TBaseGroveTree* Sender, PGroveNode Node, TColumnIndex Column, bool& Allowed)> OnDragAllowed;

  // --- focus -------------------------------------------------------------------------
  // Ask: OnFocusChanging may veto. No OnFocusChanged here.
  // The root means nil. A running edit on the old node is ended first (a refusal
  // keeps the focus); with toAutoExpand a move to a sibling folds the old node and the
  // new one opens. The focused node is scrolled into view outside update brackets.
  void ChangeFocusedNode(PGroveNode Node, bool Ask);
  // ChangeFocusedNode asking OnFocusChanging, then OnFocusChanged when the focus moved.
  void SetFocusedNode(PGroveNode Node);
  // Column, then node; when the node is refused the old column comes back.
  void SetFocusedNodeAndColumn(PGroveNode Node, TColumnIndex Column);
  // OnFocusChanging may veto; a focused node is scrolled into view; OnFocusChanged fires.
  void SetFocusedColumn(TColumnIndex Column);
  // Stores the column without events or scrolling (the option setters use it).
  void StoreFocusedColumn(TColumnIndex Column) { FFocusedColumn = Column; }

  // --- editing -----------------------------------------------------------------------
  // Focuses the node and starts editing the cell; true when an edit runs afterwards (while
  // one runs, or under toReadOnly, only that is answered). Asserts on nil and on a column
  // outside -1 .. columns - 1.
  bool EditNode(PGroveNode Node, TColumnIndex Column);
  // Ends (applies) a running or pending edit; true when none is left.
  bool EndEditNode();
  // Cancels a running or pending edit.
  virtual void CancelEditNode();
  // With a window: cancels a running or pending edit; true when none is left.
  bool CancelEditing();
  // An edit runs now (an edit link is shown).
  bool IsEditing() const { return HasState(TGroveTreeState::Editing); }
  // toEditable, enabled and not toReadOnly, then OnEditing.
  bool CanEdit(PGroveNode Node, TColumnIndex Column);
  // Places the editor over the focused node's cell in the edit column.
  void UpdateEditBounds();
  // The running edit's link (null when none; shared with whoever made it).
  IVTEditLink* EditLink() const { return FEditLink.get(); }
  // Asks the link to apply; true when the edit ended (OnEdited has fired then).
  virtual bool DoEndEdit();
  // Asks the link to cancel; true when it did (OnEditCancelled has fired then).
  virtual bool DoCancelEdit();
  TGVEditingEvent OnEditing;  // Allowed starts as CanEdit's own answer
  TGVEditChangeEvent OnEdited;
  TGVEditCancelEvent OnEditCancelled;
  // Supplies the edit link; an assigned handler that leaves it nil raises error 2000.
  TGVCreateEditorEvent OnCreateEditor;

  // --- node streaming ------------------------------------------------------------------
  // The chunked node stream; its layout is written down in docs/formats.md. Saving writes
  // a header, a count and the nodes (all top-level ones, or Node with its subtree).
  void SaveToStream(TStream& Stream, PGroveNode Node = nullptr);
  // Clears the tree and reads a saved stream (nothing under toReadOnly). The bytes may come
  // from another program: every count and size is checked against the bytes its chunk
  // holds. EGroveTreeError 2002-2006 for a stream that is short, foreign, too new or corrupt;
  // the nodes read before the error stay.
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const std::string& FileName);
  // One node with its subtree as an anchor chunk.
  void WriteNode(TStream& Stream, PGroveNode Node);
  // Reads one anchor chunk (up to the stream's end) into Node, a node already linked.
  void ReadNode(TStream& Stream, int Version, PGroveNode Node);
  // Skips one anchor chunk (2005 when the stream holds none there).
  void SkipNode(TStream& Stream);
  // After a load: once with nil.
  TGVNodeCopiedEvent OnNodeCopied;

  // --- drag and drop and the clipboard ------------------------------------------------
  // The drag manager (OnCreateDragManager's or the tree's own), made on first use and kept
  // for the tree's life.
  IVTDragManager* DragManager();
  // The picture of this tree's node drags (owned by the tree).
  TGVDragImage* DragImage() const { return FDragImage.get(); }
  // Starts an OLE drag at once (at the last press point) or when the mouse has moved
  // Threshold pixels (negative: the system's drag distance). Nothing while one is pending
  // or running. The framework's own drag protocol (dtVCL) is not there: it starts nothing.
  void BeginDrag(bool Immediate, int Threshold = -1);
  // A drag from this tree is pending or running.
  bool DragInProgress() const;
  // An OLE drag (from here or elsewhere) is over the tree now.
  bool OLEDragIsOver() const { return FDragManager && FDragManager->IsOverTree(); }
  // DragImageKind is not diNoImage.
  virtual bool CanShowDragImage();
  // The effect a drop would have by default for the modifier keys held (see the .cpp).
  virtual DWORD SuggestDropEffect(TObject* Source, TShiftState Shift, POINT Pt, DWORD AllowedEffects);
  // The drop-target side, called by the drag manager (points in screen coordinates).
  // Enter and over: Effect becomes the suggested effect OnDragOver accepts (none when it
  // refuses), with auto-scroll at the edges and the drop mark. Drop: OnDragDrop gets the
  // formats the data lists; E_FAIL when the final over step fails or leaves no effect,
  // E_UNEXPECTED when the formats cannot be listed. Nothing may cross these calls: an
  // exception becomes E_UNEXPECTED; otherwise S_OK.
  virtual HRESULT OLEDragEnter(IDataObject* DataObject, DWORD KeyState, POINT Pt, DWORD& Effect);
  virtual HRESULT OLEDragOver(TObject* Source, DWORD KeyState, TDragState State, POINT Pt, DWORD& Effect);
  virtual HRESULT OLEDragLeave();
  virtual HRESULT OLEDragDrop(IDataObject* DataObject, DWORD KeyState, POINT Pt, DWORD& Effect);
  // The clipboard (WM_COPY, WM_CUT and WM_PASTE call them). Copy and cut put a data object
  // of the selection there and mark its nodes; paste inserts at the focused node by
  // DefaultPasteMode (EGroveTreeError 2007 when the clipboard cannot be read). False when
  // nothing happened (nothing selected, read-only, nothing to paste).
  virtual bool CopyToClipboard();
  virtual bool CutToClipboard();
  virtual bool PasteFromClipboard();
  // Marks the enabled selected nodes as cut or copied.
  void FlagSelectionCutOrCopy();
  // With a cut or copy pending: unmarks every node, ends the pending state, repaints.
  void ClearCutOrCopyFlags();
  // With a cut pending: deletes the marked nodes (with their subtrees) and ends it.
  void DeleteCutNodes();
  // The marked nodes in tree order; Resolve leaves out those below a marked node.
  std::vector<PGroveNode> GetSortedCutCopySet(bool Resolve);
  // The live tree of this process that a data object comes from (its "Grove Tree
  // Reference"), null for any other source.
  static TBaseGroveTree* GetTreeFromDataObject(IDataObject* DataObject);
  // Inserts dropped or pasted tree data at TargetNode (null: the root) by Mode. Optimized
  // (a cut or a drag from a tree of this process) moves Source's nodes; otherwise the
  // "Grove Tree Data" node stream is read and each node kept as OnNodeCopying says.
  virtual bool ProcessOLEData(TBaseGroveTree* Source, IDataObject* DataObject, PGroveNode TargetNode,
                              TGVNodeAttachMode Mode, bool Optimized);
  // Renders "Grove Tree Data" (the cut/copy set for the clipboard, else the selection);
  // other formats go to OnRenderOLEData. Descendants render their own formats.
  virtual HRESULT RenderOLEData(const FORMATETC& FormatEtcIn, STGMEDIUM& Medium, bool ForClipboard);
  // The standard edit actions (select all, copy, cut, paste, delete).
  bool ExecuteAction(TBasicAction* Action) override;
  bool UpdateAction(TBasicAction* Action) override;
  // While the tree flushes its clipboard data on its way out.
  bool ClipboardFlushing() const { return FClipboardFlushing; }
  // On its way out: renders the tree's data still on the clipboard there, so it outlives
  // the tree. A descendant that renders or streams anything of its own calls it first
  // thing in its destructor, while its overrides still run.
  void FlushOwnClipboardData();
  // Data objects made for this tree (they forget it when it goes).
  void RegisterDataObject(TGVDataObject* Object);
  void UnregisterDataObject(TGVDataObject* Object);
  // At run time the window is the drag manager's drop target exactly while toAcceptOLEDrop.
  void UpdateDropTargetRegistration();
  TGVDragOverEvent OnDragOver;  // Accept false on entry
  TGVDragDropEvent OnDragDrop;
  TGVNodeCopyingEvent OnNodeCopying;  // Allowed true
  TGVRenderOLEDataEvent OnRenderOLEData;  // E_FAIL
  TGVGetUserClipboardFormatsEvent OnGetUserClipboardFormats;
  TGVCreateDragManagerEvent OnCreateDragManager;
  TGVCreateDataObjectEvent OnCreateDataObject;

  // --- check boxes -------------------------------------------------------------------
  // A new type resets the state to unchecked (with toAutoTristateTracking a box below a
  // decided tri-state parent takes the parent's state). Nil, the root, no change and
  // toReadOnly are ignored.
  TCheckType CheckType(PGroveNode Node) const { return Node ? Node->CheckType : ctNone; }
  void SetCheckType(PGroveNode Node, TCheckType Value);
  // Through OnChecking (which may refuse) and ChangeCheckState; nil, the root, no change
  // and disabled nodes are ignored.
  TCheckState CheckState(PGroveNode Node) const { return Node ? Node->CheckState : csUncheckedNormal; }
  void SetCheckState(PGroveNode Node, TCheckState Value);
  // The state a click gives: boxes flip between checked and unchecked, a radio button
  // checks, a button unchecks, anything else is mixed.
  static TCheckState ComputeNextCheckState(TCheckType CheckType, TCheckState CheckState);
  // The pressed (normal) look of the same state.
  static TCheckState PressedCheckState(TCheckState State);
  static TCheckState UnpressedCheckState(TCheckState State);
  // Applies the state and fires OnChecked; false when the node was already changing or
  // its parent refused the propagated state (the node keeps its new state then).
  bool ChangeCheckState(PGroveNode Node, TCheckState NewState);

  // --- owned objects and options ----------------------------------------------------------
  // The objects below are owned by the tree; the setters copy Value.
  TGVHeader* Header() const { return FHeader.get(); }
  TCustomGroveTreeOptions* TreeOptions() const { return FOptions.get(); }
  TGVColors* Colors() const { return FColors.get(); }
  void SetColors(const TGVColors* Value) { FColors->Assign(Value); }
  TScrollBarOptions* ScrollBarOptions() const { return FScrollBarOptions.get(); }
  void SetScrollBarOptions(const TScrollBarOptions* Value) { FScrollBarOptions->Assign(Value); }
  // Rebuilds the line and button images after a colour or theme change (painting
  // brings them; until then nothing is cached).
  virtual void PrepareBitmaps(bool NeedButtons = true, bool NeedLines = true);
  // Enters the themed state when toThemeAware is on and the theme services are enabled,
  // else leaves it.
  void UpdateThemedState();
  TClipboardFormats* ClipboardFormats() const { return FClipboardFormats.get(); }
  // Nil when no node has the focus.
  PGroveNode FocusedNode() const { return FFocusedNode; }
  // The scroll offsets: 0 or negative, added to absolute tree coordinates to get client
  // coordinates.
  int OffsetX() const { return FOffsetX; }
  int OffsetY() const { return FOffsetY; }
  // The registered formats of this tree's class (and ancestors) that ClipboardFormats
  // names, in priority order, then OnGetUserClipboardFormats' additions.
  virtual TFormatEtcArray CollectClipboardFormats();
  // A change passes to the columns that follow the tree and re-creates the window (the
  // scroll bar's side is a window style).
  TBiDiMode BiDiMode() const { return FBiDiMode; }
  void SetBiDiMode(TBiDiMode Value);
  // The header's rectangle in window coordinates (above the client area).
  RECT HeaderRect() const { return FHeaderRect; }
  void UpdateHeaderRect();
  // The item class of the header's columns; a descendant returns its own column class.
  virtual TCollectionItemClass GetColumnClass();
  // After a column's width changed (not while loading): multiline rows are measured
  // anew, the scroll bar, the cells and an open editor follow; then OnColumnResize.
  virtual void DoColumnResize(TColumnIndex Column);
  // The widest content of a column over the shown nodes (the header's fitting uses it):
  // indentation in the structure column, twice Margin and DoGetNodeWidth.
  virtual int GetMaxColumnWidth(TColumnIndex Column);
  // The header's events, fired through these (the header is the sender).
  // DoHeaderDragging answers whether the column may be dragged (true unless the event
  // says no).
  virtual void DoHeaderClick(TColumnIndex Column, TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void DoHeaderDblClick(TColumnIndex Column, TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void DoHeaderMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void DoHeaderMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void DoHeaderMouseMove(TShiftState Shift, int X, int Y);
  virtual bool DoHeaderDragging(TColumnIndex Column);
  virtual void DoHeaderDragged(TColumnIndex Column, TColumnPosition OldPosition);
  virtual void DoHeaderDraggedOut(TColumnIndex Column, POINT DropPosition);
  virtual void DoGetHeaderCursor(HCURSOR& Cursor);
  virtual void DoHeaderDraw(TCanvas* Canvas, TGroveTreeColumn* Column, const RECT& R, bool Hover, bool Pressed,
                            TGVDropMarkMode DropMark);
  virtual void DoHeaderDrawQueryElements(THeaderPaintInfo& PaintInfo, THeaderPaintElements& Elements);
  virtual void DoAdvancedHeaderDraw(THeaderPaintInfo& PaintInfo, THeaderPaintElements Elements);
  // Scroll bars: the horizontal range is the columns' total width, the vertical one the
  // height of the shown nodes; each bar is shown when its range exceeds the client area
  // (or always, disabled, under AlwaysVisible) and the offset follows the bar.
  virtual void UpdateHorizontalScrollBar(bool DoRepaint);
  virtual void UpdateVerticalScrollBar(bool DoRepaint);
  virtual void UpdateScrollBars(bool DoRepaint);
  int RangeX() const { return FRangeX; }
  // Without columns, the horizontal range: the widest row among those on screen
  // (indentation, images and content) plus twice Margin; rows are initialised on the way.
  int GetMaxVisibleWidth();
  // The check (structure column), state and normal images a node shows, each with 2 pixels.
  int NodeImagesWidth(PGroveNode Node, TColumnIndex Column, bool StructureColumn);
  int RangeY() const { return FRangeY; }
  // Moves the view: X is clamped to client width - RangeX .. 0, Y likewise (0 wins when
  // the range is smaller). False when nothing changed. Options: suoRepaintHeader (1),
  // suoRepaintScrollBars (2), suoScrollClientArea (4), suoUpdateNCArea (8).
  bool SetScrollOffset(POINT Value, unsigned Options = 15, const RECT* ClipRect = nullptr);
  void SetOffsetX(int Value) { SetScrollOffset(POINT{Value, FOffsetY}); }
  void SetOffsetY(int Value) { SetScrollOffset(POINT{FOffsetX, Value}); }
  // (0, 0, max(client width, RangeX), max(client height, RangeY)).
  RECT GetTreeRect();
  // The rectangle of a node's row or cell in client coordinates: the row (Column < 0,
  // shifted by both offsets) or the column's cell (shifted vertically); TextOnly narrows it
  // to the content, placed by alignment (Unclipped lets the content reach past the cell).
  // Empty when the node or an ancestor is hidden or an ancestor collapsed. Asserts for nil
  // and the hidden root.
  RECT GetNodeCellRect(PGroveNode Node, TColumnIndex Column, bool TextOnly = false, bool Unclipped = false);
  // Expands the node's collapsed ancestors and scrolls its row into the client area (Center:
  // to the middle; Horizontally: also sideways). True when it scrolled; nil and the root
  // give false.
  bool ScrollIntoView(PGroveNode Node, bool Center, bool Horizontally = false);
  // Expands the collapsed ancestors and scrolls the node's row to the client top.
  void ScrollNodeToTop(PGroveNode Node);
  // Wheel panning with the middle button (toWheelPanning): a small shaped window marks the
  // press point, the view scrolls by the pointer's distance from it beyond 8 pixels, the
  // cursor shows the direction. A click pans until the next press; a press, move and
  // release pans while the button is held. The wheel, any press and focus loss end it.
  void StartWheelPanning(POINT Position);
  void StopWheelPanning();
  HWND PanningWindow() const { return FPanningWindow; }
  // bsSingle (the default) frames the window: a sunken client edge with Ctl3D, else a
  // plain border; bsNone leaves it bare. Changing either re-creates the window.
  TFormBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TFormBorderStyle Value);
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool Value);
  // Space between a cell's edge and its content.
  int Margin() const { return FMargin; }
  void SetMargin(int Value);
  // The horizontal wheel and indentation step.
  int Indent() const { return FIndent; }
  void SetIndent(int Value);
  std::function<void(TBaseGroveTree* Sender, int DeltaX, int DeltaY)> OnScroll;

  // --- painting -----------------------------------------------------------------------------
  // Internal paint options: normal painting passes 0x3F, WM_PRINTCLIENT 0x3D.
  static constexpr std::uint8_t poBackground = 0x01, poColumnColor = 0x02, poDrawFocusRect = 0x04,
                                poDrawSelection = 0x08, poDrawDropIndicator = 0x10, poGridLines = 0x20,
                                poMainOnly = 0x40, poSelectedOnly = 0x80;
  // Paints the part Window of the tree area (tree coordinates, offsets removed) to
  // TargetCanvas with Window's top-left at Target, one row at a time through a one-row
  // bitmap: background, selection, focus rectangle, grid line, dotted tree lines and
  // buttons, then the tree colour below the last row.
  void PaintTree(TCanvas* TargetCanvas, const RECT& Window, POINT Target, std::uint8_t PaintOptions);
  // The index into the check images for the node's check type and state, enabled state
  // (node and tree) and hotness; -1 without a check type.
  int GetCheckImageIndex(PGroveNode Node) const;
  // Repaints the strip of a valid column; nothing for others or without a window.
  void InvalidateTreeColumn(TColumnIndex Column);
  // Redraws the node's row at once.
  void RepaintNode(PGroveNode Node);
  // The picture tiled behind the rows under toShowBackground (only a bitmap is used); its
  // tiles start at (BackgroundOffsetX, BackgroundOffsetY) of the tree area. Changes repaint.
  TPicture* Background() const { return FBackgroundPicture.get(); }
  // Takes a copy of the picture's bitmap (none for an empty picture); repaints.
  void SetBackground(const TPicture* Value);
  int BackgroundOffsetX() const { return FBackgroundOffsetX; }
  int BackgroundOffsetY() const { return FBackgroundOffsetY; }
  void SetBackgroundOffsetX(int Value);
  void SetBackgroundOffsetY(int Value);
  // The 9 x 9 buttons (plus, minus) with 0xFF00FF as transparent colour.
  HBITMAP ButtonBitmap(bool Minus) const { return Minus ? FMinusBM : FPlusBM; }
  // The row may be painted whole by the handler (CustomDraw true): the tree then adds nothing.
  TGVBeforeItemPaintEvent OnBeforeItemPaint;
  // EraseAction: 0 fill with ItemColor, 1 (default) the tree's erase, 2 leave the row alone.
  TGVBeforeItemEraseEvent OnBeforeItemErase;
  TGVAfterItemEraseEvent OnAfterItemErase;
  TGVAfterItemPaintEvent OnAfterItemPaint;
  TGVCellPaintEvent OnBeforeCellPaint, OnAfterCellPaint;
  TGVPaintEvent OnBeforePaint, OnAfterPaint;
  // The area below the last row; Handled keeps the tree from painting it.
  TGVBackgroundPaintEvent OnPaintBackground;
  // Image indices by kind (normal, selected, state, overlay); -1 and not ghosted on entry.
  TGVGetImageEvent OnGetImageIndex;
  // Under lsCustomStyle: points Bits at eight 16-bit rows of the line pattern.
  TGVGetLineStyleEvent OnGetLineStyle;
  // Events of selection, focus, check boxes, input and search; each fires through its
  // Do... operation, which gives the default shown when no handler is assigned.
  TGVCheckChangingEvent OnChecking;  // Allowed true; refused under toReadOnly
  TGVChangeEvent OnChecked;
  TGVFocusChangingEvent OnFocusChanging;  // Allowed true
  TGVFocusChangeEvent OnFocusChanged;
  TGVHotNodeEvent OnHotChange;
  TGVGetCursorEvent OnGetCursor;
  TGVGetCellIsEmptyEvent OnGetCellIsEmpty;  // true
  TGVGetHelpContextEvent OnGetHelpContext;
  TGVPopupMenuEvent OnGetPopupMenu;  // nil
  TGVIncrementalSearchEvent OnIncrementalSearch;  // 0
  TGVKeyActionEvent OnKeyAction;  // true
  TGVColumnClickEvent OnColumnClick, OnColumnDblClick;

  // --- look ---------------------------------------------------------------------------------
  // Each setter stores the value; the repaints and rebuilt bitmaps happen with a window and
  // not while loading.
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TGVLineMode LineMode() const { return FLineMode; }
  void SetLineMode(TGVLineMode Value);
  TGVLineStyle LineStyle() const { return FLineStyle; }
  void SetLineStyle(TGVLineStyle Value);
  TGVButtonStyle ButtonStyle() const { return FButtonStyle; }
  void SetButtonStyle(TGVButtonStyle Value);
  TGVButtonFillMode ButtonFillMode() const { return FButtonFillMode; }
  void SetButtonFillMode(TGVButtonFillMode Value);
  TGVNodeAlignment NodeAlignment() const { return FNodeAlignment; }
  void SetNodeAlignment(TGVNodeAlignment Value);
  TGVDrawSelectionMode DrawSelectionMode() const { return FDrawSelectionMode; }
  void SetDrawSelectionMode(TGVDrawSelectionMode Value) { FDrawSelectionMode = Value; }
  int SelectionCurveRadius() const { return FSelectionCurveRadius; }
  void SetSelectionCurveRadius(int Value);
  int SelectionBlendFactor() const { return FSelectionBlendFactor; }
  void SetSelectionBlendFactor(int Value) {
    FSelectionBlendFactor = static_cast<std::uint8_t>(std::clamp(Value, 0, 255));
  }
  int TextMargin() const { return FTextMargin; }
  void SetTextMargin(int Value);
  // Image lists of the nodes (not owned; the tree follows their changes and their removal).
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  TCustomImageList* StateImages() const { return FStateImages; }
  void SetStateImages(TCustomImageList* Value);
  TCustomImageList* CustomCheckImages() const { return FCustomCheckImages; }
  void SetCustomCheckImages(TCustomImageList* Value);
  // The built-in check set in use, or CustomCheckImages under ckCustom.
  TCheckImageKind CheckImageKind() const { return FCheckImageKind; }
  void SetCheckImageKind(TCheckImageKind Value);
  TCustomImageList* CheckImages() const { return FCheckImages; }
  // The frame drawn between the window border and the client area: a bevel of BevelWidth
  // on BevelEdges, then BorderWidth pixels in the colours' BorderColor.
  TBevelEdges BevelEdges() const { return FBevelEdges; }
  void SetBevelEdges(TBevelEdges Value);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut Value);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value);
  TBevelKind BevelKind() const { return FBevelKind; }
  void SetBevelKind(TBevelKind Value);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int Value);
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int Value);
  // Draws the bevel and the border band into the window DC (window coordinates).
  void PaintBorder(HDC DC);

  // --- stored settings (used by selection, editing, drag and drop and search) -------------
  // Stored as given and read when used. The delays, the interval and the search timeout
  // are milliseconds (a negative delay counts as 0): a drop target opens after
  // AutoExpandDelay, auto-scroll starts after AutoScrollDelay and steps every
  // AutoScrollInterval, a click edits after EditDelay, a search ends after
  // IncrementalSearchTimeout without typing. DragWidth x DragHeight bounds the drag
  // picture.
  int AutoExpandDelay() const { return FAutoExpandDelay; }
  void SetAutoExpandDelay(int Value) { FAutoExpandDelay = Value; }
  int AutoScrollDelay() const { return FAutoScrollDelay; }
  void SetAutoScrollDelay(int Value) { FAutoScrollDelay = Value; }
  int AutoScrollInterval() const { return FAutoScrollInterval; }
  void SetAutoScrollInterval(int Value) { FAutoScrollInterval = static_cast<std::uint16_t>(Value); }
  int EditDelay() const { return FEditDelay; }
  void SetEditDelay(int Value) { FEditDelay = Value; }
  int IncrementalSearchTimeout() const { return FSearchTimeout; }
  void SetIncrementalSearchTimeout(int Value) { FSearchTimeout = Value; }
  TGVNodeAttachMode DefaultPasteMode() const { return FDefaultPasteMode; }
  void SetDefaultPasteMode(TGVNodeAttachMode Value) { FDefaultPasteMode = Value; }
  int DragHeight() const { return FDragHeight; }
  void SetDragHeight(int Value) { FDragHeight = Value; }
  int DragWidth() const { return FDragWidth; }
  void SetDragWidth(int Value) { FDragWidth = Value; }
  TGVDragImageKind DragImageKind() const { return FDragImageKind; }
  void SetDragImageKind(TGVDragImageKind Value) { FDragImageKind = Value; }
  TDragOperations DragOperations() const { return FDragOperations; }
  void SetDragOperations(TDragOperations Value) { FDragOperations = Value; }
  TGVDragType DragType() const { return FDragType; }
  void SetDragType(TGVDragType Value) { FDragType = Value; }
  THintAnimationType HintAnimation() const { return FHintAnimation; }
  void SetHintAnimation(THintAnimationType Value) { FHintAnimation = Value; }
  TGVHintMode HintMode() const { return FHintMode; }
  void SetHintMode(TGVHintMode Value) { FHintMode = Value; }
  TCursor HotCursor() const { return FHotCursor; }
  void SetHotCursor(TCursor Value) { FHotCursor = Value; }
  TGVIncrementalSearch IncrementalSearch() const { return FIncrementalSearch; }
  // Switching to isNone ends a running search.
  void SetIncrementalSearch(TGVIncrementalSearch Value);
  TGVSearchDirection IncrementalSearchDirection() const { return FSearchDirection; }
  void SetIncrementalSearchDirection(TGVSearchDirection Value) { FSearchDirection = Value; }
  TGVSearchStart IncrementalSearchStart() const { return FSearchStart; }
  void SetIncrementalSearchStart(TGVSearchStart Value) { FSearchStart = Value; }
  bool WantTabs() const { return FWantTabs; }
  void SetWantTabs(bool Value) { FWantTabs = Value; }
  // The focused column (-1: none), the hot node and the drop target (nil when
  // none) and where the last drag over would drop.
  TColumnIndex FocusedColumn() const { return FFocusedColumn; }
  PGroveNode HotNode() const { return FHotNode; }
  PGroveNode DropTargetNode() const { return FDropTargetNode; }
  TGVDropMode LastDropMode() const { return FLastDropMode; }
  // The framework's answer; at run time also false while the parent form is disabled or
  // hidden.
  bool CanFocus() override;
  // Copies the published look and settings of another tree (not its nodes: the root count
  // makes fresh ones). A read-only tree takes the framework's assignment.
  void Assign(const TPersistent* Source) override;
  // Scales the default node height (toAutoChangeScale) and the header.
  virtual void ChangeScale(int M, int D);

  // --- events -------------------------------------------------------------------------------
  // All fire on the tree's thread. OnChange: the selection changed (the node when one
  // changed, else nil), after ChangeDelay. OnStructureChange: nodes were added, deleted
  // or moved (the node and reason, or crAccumulated for several), after ChangeDelay and
  // never inside an update bracket.
  TGVChangeEvent OnChange;
  TGVStructureChangeEvent OnStructureChange;
  // A node that was initialised (or given initial user data) is going; free what its
  // user data owns.
  TGVFreeNodeEvent OnFreeNode;
  // First access to a node: fill its data and ask for states (disabled, has children,
  // multiline, selected, expanded), all off on entry.
  TGVInitNodeEvent OnInitNode;
  // The count of a node's children, made on first need (the node's current count on
  // entry); 0, or no handler, drops its button.
  TGVInitChildrenEvent OnInitChildren;
  // ResetNode is about to return a node to uninitialised.
  TGVFreeNodeEvent OnResetNode;
  // Result negative, 0 or positive for Node1 before, equal to or after Node2 in Column
  // (0 on entry).
  TGVCompareEvent OnCompareNodes;
  // Allowed (true on entry) false keeps the node as it is; the -ed events follow a
  // done toggle.
  TGVChangingEvent OnCollapsing, OnExpanding;
  TGVChangeEvent OnCollapsed, OnExpanded;
  // A move of Node to Target (nil: the root) may be refused (Allowed true on entry);
  // OnNodeMoved names each node moved.
  TGVNodeMovingEvent OnNodeMoving;
  TGVNodeMovedEvent OnNodeMoved;
  // The user data size while NodeDataSize is -1, asked when the first node is made (0 on
  // entry).
  TGVGetNodeDataSizeEvent OnGetNodeDataSize;
  // A node's row height (its current height on entry), under toVariableNodeHeight.
  TGVMeasureItemEvent OnMeasureItem;
  // States entered and left (as asked) when at least one really changes.
  TGVStateChangeEvent OnStateChange;
  // usBegin for the outer BeginUpdate, usEnd for the outer EndUpdate, usUpdate for the
  // nested ones.
  TGVUpdatingEvent OnUpdating;
  // Write (read) a node's own data to (from) the node stream.
  TGVSaveNodeEvent OnSaveNode, OnLoadNode;
  std::function<void(TBaseGroveTree* Sender, TColumnIndex Column)> OnColumnResize;
  // Header events: x is client x, y header y (0 at the header's top).
  TGVHeaderClickEvent OnHeaderClick, OnHeaderDblClick;
  TGVHeaderMouseEvent OnHeaderMouseDown, OnHeaderMouseUp;
  TGVHeaderMouseMoveEvent OnHeaderMouseMove;
  TGVHeaderDraggingEvent OnHeaderDragging;
  TGVHeaderDraggedEvent OnHeaderDragged;
  TGVHeaderDraggedOutEvent OnHeaderDraggedOut;
  TGVGetHeaderCursorEvent OnGetHeaderCursor;
  // Owner drawing of the header (hoOwnerDraw, not at design time): OnHeaderDraw paints
  // vsOwnerDraw cells whole; OnHeaderDrawQueryElements with OnAdvancedHeaderDraw let the
  // application claim single elements of any cell and of the background.
  TGVHeaderPaintEvent OnHeaderDraw;
  TGVHeaderPaintQueryElementsEvent OnHeaderDrawQueryElements;
  TGVAdvancedHeaderPaintEvent OnAdvancedHeaderDraw;

protected:
  // --- overridable operations -----------------------------------------------------------
  virtual void DoChange(PGroveNode Node);
  virtual void DoStructureChange(PGroveNode Node, TChangeReason Reason);
  virtual void DoFreeNode(PGroveNode Node);
  virtual void DoInitNode(PGroveNode Parent, PGroveNode Node, TGroveNodeInitStates& InitStates);
  virtual bool DoInitChildren(PGroveNode Node, std::uint32_t& ChildCount);
  virtual void DoResetNode(PGroveNode Node);
  virtual int DoCompareNodes(PGroveNode Node1, PGroveNode Node2, TColumnIndex Column);
  virtual bool DoCollapsing(PGroveNode Node);
  virtual void DoCollapsed(PGroveNode Node);
  virtual bool DoExpanding(PGroveNode Node);
  virtual void DoExpanded(PGroveNode Node);
  virtual bool DoNodeMoving(PGroveNode Node, PGroveNode Target);
  virtual void DoNodeMoved(PGroveNode Node);
  virtual void DoGetNodeDataSize(int& Size);
  virtual void DoMeasureItem(TCanvas* TargetCanvas, PGroveNode Node, int& Height);
  virtual void DoStateChange(TGroveTreeStates Enter, TGroveTreeStates Leave = {});
  virtual void DoUpdating(TGVUpdateState State);
  virtual void DoSaveNode(PGroveNode Node, TStream* Stream);
  virtual void DoLoadNode(PGroveNode Node, TStream* Stream);
  // Runs on the worker thread: rebuilds the position cache; true when it built
  // something and was not stopped.
  virtual bool DoValidateCache();
  // Whether messages of this kind posted to the tree's window wait while the tree waits
  // for the worker to let go: their handlers change nodes that the change which is
  // waiting may still hold. They are posted again, in their order, once the worker is
  // out; DropHeldMessage gets one that cannot be (the window went meanwhile).
  virtual bool HoldsWhileWaitingForWorker(UINT Msg) const;
  virtual void DropHeldMessage(const MSG& Msg);
  virtual void DoScroll(int DeltaX, int DeltaY);
  // The width of a node's content in a column; none in this class.
  virtual int DoGetNodeWidth(PGroveNode Node, TColumnIndex Column, TCanvas* Canvas = nullptr);
  virtual void InvalidateNode(PGroveNode Node);
  void InvalidateToBottom(PGroveNode Node);
  // The link OnCreateEditor gives (nil without a handler).
  virtual std::shared_ptr<IVTEditLink> DoCreateEditor(PGroveNode Node, TColumnIndex Column);
  virtual void DoEditing(PGroveNode Node, TColumnIndex Column, bool& Allowed);
  virtual void DoEdited(PGroveNode Node, TColumnIndex Column);
  virtual void DoEditCancelled(TColumnIndex Column);
  // The base chunk with the children written, then the user-data chunk; descendants add theirs.
  virtual void WriteChunks(TStream& Stream, PGroveNode Node);
  // One chunk of a node (its 8-byte header read; ChunkSize fits the node's anchor); true when
  // understood. Descendants handle their own chunk types and pass the rest on.
  virtual bool ReadChunk(TStream& Stream, int Version, PGroveNode Node, int ChunkType, int ChunkSize);
  // Reads a top-level node and repairs the selection of what it read.
  void ReadNodeIntoTree(TStream& Stream, int Version, PGroveNode Node);
  // The end position of the chunk being read: nothing read may pass it.
  std::int64_t StreamReadLimit() const { return FReadLimit; }
  // --- drag and drop steps ----------------------------------------------------------------
  virtual ComPtr<IVTDragManager> DoCreateDragManager();
  virtual ComPtr<IDataObject> DoCreateDataObject();
  virtual bool DoDragOver(TObject* Source, TShiftState Shift, TDragState State, POINT Pt, TGVDropMode Mode,
                          DWORD& Effect);
  virtual void DoDragDrop(TObject* Source, IDataObject* DataObject, const TFormatArray& Formats, TShiftState Shift,
                          POINT Pt, DWORD& Effect, TGVDropMode Mode);
  virtual bool DoNodeCopying(PGroveNode Node, PGroveNode NewParent);
  virtual void DoNodeCopied(PGroveNode Node);
  virtual HRESULT DoRenderOLEData(const FORMATETC& FormatEtcIn, STGMEDIUM& Medium, bool ForClipboard);
  virtual void DoGetUserClipboardFormats(TFormatEtcArray& Formats);
  // Runs the OLE drag from the press point P (client coordinates) to its end.
  virtual void DoDragging(POINT P);
  // The picture of the dragged nodes around HotSpot (absolute tree coordinates).
  void PrepareDragImage(POINT HotSpot, IDataObject* DataObject);
  // Repaints R (client coordinates) under a shown drag image of a source tree.
  void RepaintUnderDragImage(TBaseGroveTree* SourceTree, RECT R);
  // The drag picture shown over this tree now: that of a drag from a tree of this process
  // over it, or its own; null when none.
  TGVDragImage* ShownDragImageOver() const;
  // Timer 1: the drop target opens.
  void DoAutoExpand();
  // --- painting steps, in the order PaintTree uses them ------------------------------------
  virtual void DoBeforePaint(TCanvas* Canvas);
  // True when the handler painted the whole row itself.
  virtual bool DoBeforeItemPaint(TCanvas* Canvas, PGroveNode Node, const RECT& ItemRect);
  virtual void DoBeforeItemErase(TCanvas* Canvas, PGroveNode Node, const RECT& ItemRect, TColor& Color,
                                 TItemEraseAction& EraseAction);
  virtual void DoAfterItemErase(TCanvas* Canvas, PGroveNode Node, const RECT& ItemRect);
  virtual void DoBeforeCellPaint(TCanvas* Canvas, PGroveNode Node, TColumnIndex Column, const RECT& CellRect);
  // The row's line images (one per level) from the cell's leading edge, in TreeLineColor, or
  // as bands in GridLineColor under lmBands.
  virtual void PaintTreeLines(const TGVPaintInfo& PaintInfo, int VAlignment, int IndentSize,
                              std::vector<std::uint8_t> LineImage);
  virtual void PaintNodeButton(TCanvas* Canvas, PGroveNode Node, const RECT& R, int ButtonX, int ButtonY,
                               TBiDiMode BidiMode);
  virtual void PaintCheckImage(const TGVPaintInfo& PaintInfo);
  virtual void PaintNodeImage(const TGVPaintInfo& PaintInfo, TGVImageInfoIndex ImageInfoIndex,
                              TCustomImageList* ImageList, bool DoOverlay);
  // The cell's content (text in descendants); nothing here.
  virtual void DoPaintNode(TGVPaintInfo& PaintInfo);
  virtual void DoAfterCellPaint(TCanvas* Canvas, PGroveNode Node, TColumnIndex Column, const RECT& CellRect);
  virtual void DoAfterItemPaint(TCanvas* Canvas, PGroveNode Node, const RECT& ItemRect);
  // The drop mark along the row's top (dmAbove) or bottom (dmBelow) edge.
  virtual void DoPaintDropMark(TCanvas* Canvas, PGroveNode Node, const RECT& R);
  // True when OnPaintBackground painted the area below the rows.
  virtual bool DoPaintBackground(TCanvas* Canvas, const RECT& R);
  virtual void DoAfterPaint(TCanvas* Canvas);
  // The next visible column in display order after Column (-1 after the last).
  // The column painted after PaintInfo's; a descendant may widen PaintInfo.CellRect over
  // the columns it spans.
  virtual TColumnIndex DetermineNextPaintColumn(TGVPaintInfo& PaintInfo);
  virtual void DoGetLineStyle(const std::uint16_t*& Bits);
  virtual void DoGetImageIndex(PGroveNode Node, TGVImageKind Kind, TColumnIndex Column, bool& Ghosted, int& Index);
  virtual bool DoChecking(PGroveNode Node, TCheckState& NewCheckState);
  virtual void DoChecked(PGroveNode Node);
  virtual bool DoFocusChanging(PGroveNode OldNode, PGroveNode NewNode, TColumnIndex OldColumn, TColumnIndex NewColumn);
  virtual void DoFocusChanged(PGroveNode Node, TColumnIndex Column);
  virtual void DoHotChange(PGroveNode Old, PGroveNode New);
  virtual void DoGetCursor(TCursor& Cursor);
  virtual bool DoGetCellIsEmpty(PGroveNode Node, TColumnIndex Column);
  virtual int DoGetHelpContext(PGroveNode Node, TColumnIndex Column);
  virtual TPopupMenu* DoGetPopupMenu(PGroveNode Node, TColumnIndex Column, POINT Position);
  // Whether a right press at Position (client coordinates) would bring up a menu: the
  // control's PopupMenu or a node menu. A selected node pressed with a menu coming keeps
  // the rest of the selection.
  virtual bool HasPopupMenu(PGroveNode Node, TColumnIndex Column, POINT Position);
  virtual int DoIncrementalSearch(PGroveNode Node, const std::u16string& Text);
  virtual bool DoKeyAction(WORD& CharCode, TShiftState& Shift);
  virtual void DoColumnClick(TColumnIndex Column, TShiftState Shift);
  virtual void DoColumnDblClick(TColumnIndex Column, TShiftState Shift);
  // The image index of a kind, starting from -1 and not ghosted.
  int GetNodeImageIndex(PGroveNode Node, TGVImageKind Kind, TColumnIndex Column, bool& Ghosted);
  // The rubber band (tree coordinates) painted while DrawSelecting is set, and the drop
  // target with its mode; selection and drag and drop set them.
  RECT RubberBandRect() const { return FNewSelRect; }
  void SetRubberBandRect(const RECT& R) { FNewSelRect = R; }
  void SetDropTarget(PGroveNode Node, TGVDropMode Mode) {
    FDropTargetNode = Node;
    FLastDropMode = Mode;
  }
  void SetHotNode(PGroveNode Node) { FHotNode = Node; }

  // Around text painting in descendants: a change of the target canvas's font sets
  // FontChanged (the canvas still hears of it first); RestoreFontChange puts the canvas's
  // own handler back.
  void RedirectFontChange(TCanvas* Canvas);
  void RestoreFontChange();
  bool FontChanged() const { return FFontChanged; }
  void SetFontChanged(bool Value) { FFontChanged = Value; }

  // --- auto-scroll and timers ---------------------------------------------------------------
  // Whether edge scrolling may run now (a rubber band, a drag over the tree or panning).
  virtual bool AutoScrollAllowed();
  // The directions (1 left, 2 up, 4 right, 8 down) the view would scroll for a client point.
  unsigned DetermineScrollDirections(int X, int Y);
  // Stores the directions for the point and starts (after AutoScrollDelay) or stops timer 4.
  virtual void StartOrStopAutoScroll(int X, int Y);
  // One step of timer 4.
  void DoAutoScroll(int X, int Y);
  // Asks for the repaint after a rubber band moved from OldBand (tree coordinates): every
  // row when the selection changed, else the band's old and new places.
  void InvalidateDrawSelection(const RECT& OldBand, bool SelectionChanged);
  unsigned ScrollDirections() const { return FScrollDirections; }
  // Timer 2, F2 and EditNode: the focused node's cell in the edit column gets an editor.
  virtual void StartNodeEdit();
  // Timer 7: the incremental search ends.
  void StopIncrementalSearch();
  // The notifications of owned-by-form components going away (image lists, menus).
  void Notification(TComponent* AComponent, ::TOperation Operation) override;
  // Legacy "Options" of old form streams: every named option switches on, all others off.
  void ReadOldOptions(TReader& Reader);
  void DefineProperties(TFiler* Filer) override;

  void WndProc(TMessage& Message) override;
  // Paints the update rectangle of the canvas (its clip box) with options 0x3F.
  void Paint() override;
  // Clipping styles, the scroll bars of ScrollBarOptions, the border of BorderStyle and
  // Ctl3D, a left scroll bar for right-to-left reading, and a class that redraws on every
  // resize under toFullRepaintOnResize.
  void CreateParams(TCreateParams& Params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void Loaded() override;

  // Reserves Size bytes of internal data (rounded to a pointer's size) in every node
  // and returns its offset from the node start; asserts once nodes exist.
  std::size_t AllocateInternalData(std::size_t Size);
  // A descendant's option class takes over (with the current sets) in its constructor.
  void ReplaceOptions(std::unique_ptr<TCustomGroveTreeOptions> Options);
  // A descendant's header class takes over (with the current settings) in its constructor.
  void ReplaceHeader(std::unique_ptr<TGVHeader> Header);

  // --- building blocks ---------------------------------------------------------------------
  PGroveNode MakeNewNode();
  void InitializeNode(PGroveNode Node);
  void InitChildren(PGroveNode Node);
  void Change(PGroveNode Node);
  void StructureChanged(PGroveNode Node, TChangeReason Reason);
  void AdjustTotalCount(PGroveNode Node, std::int64_t Value, bool Relative = false);
  void AdjustTotalHeight(PGroveNode Node, std::int64_t Value, bool Relative = false);
  std::uint32_t CountVisibleChildren(PGroveNode Node) const;
  void InsertNodeAt(PGroveNode Node, PGroveNode Destination, TGVNodeAttachMode Mode);
  void RemoveNodeLinks(PGroveNode Node, bool KeepFocus, bool Reindex);
  // Steps of the toggle animation (the drawing comes with painting); Animate runs the
  // timing loop and calls Callback for each step.
  void Animate(int Steps, int Duration, const TGVAnimationCallback& Callback, void* Data);
  // The toggle animation's record: scrolling direction, the window DC, the background
  // brush and the rows below the toggled node (client coordinates).
  struct TToggleAnimationData {
    bool Expanding = false;
    HDC DC = nullptr;
    HBRUSH Brush = nullptr;
    RECT R{0, 0, 0, 0};
  };
  // One step: the rows move by StepSize (down when expanding); step 0 also fills the
  // uncovered strip with the background.
  virtual bool ToggleCallback(int Step, int StepSize, void* Data);
  std::size_t FindInPositionCache(std::uint32_t Position, std::uint32_t& CurrentPos) const;
  std::size_t FindInPositionCacheByNode(PGroveNode Node, std::uint32_t& CurrentPos) const;
  bool Destroying() const { return FDestroying; }
  // For a descendant whose destructor still empties the tree (to free what its own
  // DoFreeNode owns): called first, it makes that emptying run as the base's does, with no
  // update or change notifications to handlers whose owners may already be gone.
  void MarkDestroying() { FDestroying = true; }

private:
  friend class TWorkerThread;
  friend class TGVHeader;
  friend class TGroveTreeColumns;
  friend TBaseGroveTree* OwnerTreeOfNode(PGroveNode Node);

  void SetState(TGroveTreeStates S) { FStates.store(S.Bits(), std::memory_order_relaxed); }
  void FreeNodeBlock(PGroveNode Node);
  void DeleteChildrenBody(PGroveNode Node, bool ResetHasChildren);
  void DeleteNodeInternal(PGroveNode Node, bool Reindex, bool Report);
  TGroveNodeCopy SaveNodeCopy(PGroveNode Node);
  PGroveNode ReadNodeCopy(const TGroveNodeCopy& Copy, PGroveNode Destination, TGVNodeAttachMode Mode);
  PGroveNode MergeSortSiblings(PGroveNode& Node, std::uint32_t Count, TColumnIndex Column, TSortDirection Direction);
  void SortSubtree(PGroveNode Node, TColumnIndex Column, TSortDirection Direction, bool DoInit);
  void AutoSortAfterAdd(PGroveNode Node);
  void WMChangeState(TMessage& Message);
  void AdjustClientForFrame(RECT& R) const;
  void KillInputTimers();
  void AnimateToggle(PGroveNode Node, bool Expanding, int Steps);
  void WMScroll(TMessage& Message, bool Vertical);
  void WMMouseWheel(TMessage& Message);
  void WMSize();
  void DoPanningStep();
  void UpdatePanningCursor(POINT P);
  static LRESULT PanningWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void WaitForWorkerRelease();
  void PostHeldMessages(std::vector<MSG>& Held);
  void QueueDeferredValidation();

  // Marks one public operation. Validation asked for inside it (by the operation, the
  // operations it calls or an event handler) is queued only when the outermost one
  // ends, so the worker never walks a tree that an operation is still changing.
  class TOperation {
  public:
    explicit TOperation(TBaseGroveTree* Tree) : FTree(Tree) { ++FTree->FOperationDepth; }
    ~TOperation() {
      if (--FTree->FOperationDepth == 0 && FTree->FValidationDeferred) FTree->QueueDeferredValidation();
    }
    TOperation(const TOperation&) = delete;
    TOperation& operator=(const TOperation&) = delete;

  private:
    TBaseGroveTree* FTree;
  };

  PGroveNode FRoot = nullptr;
  int FNodeDataSize = -1;
  std::size_t FTotalInternalDataSize = 0;
  int FUpdateCount = 0;
  // The frame (header, scroll bars) asked for a repaint while an update held the redraw off.
  bool FFramePaintPending = false;
  std::uint32_t FVisibleCount = 0;
  PGroveNode FLastChangedNode = nullptr;
  PGroveNode FLastStructureChangedNode = nullptr;
  TChangeReason FLastStructureChangeReason = crIgnore;
  std::atomic<std::uint64_t> FStates{0};
  std::atomic<HWND> FWorkerWindow{nullptr};  // the window the worker may send to
  int FChangeDelay = 0;
  int FDefaultNodeHeight = 18;
  int FAnimationDuration = 200;
  int FOffsetX = 0, FOffsetY = 0;
  int FRangeX = 0, FRangeY = 0;
  int FIndent = 18;
  int FMargin = 4;
  TFormBorderStyle FBorderStyle = bsSingle;
  POINT FPanningAnchor{0, 0};  // client point of the press that started panning
  HWND FPanningWindow = nullptr;
  HBITMAP FPanningImage = nullptr;
  HCURSOR FPanningCursor = nullptr;
  HBITMAP FPlusBM = nullptr, FMinusBM = nullptr;
  std::unique_ptr<TPicture> FBackgroundPicture = std::make_unique<TPicture>();
  int FBackgroundOffsetX = 0, FBackgroundOffsetY = 0;
  bool FCtl3D = true;
  // What the wheel divisions dropped (in delta x lines, and in plain delta units), carried
  // to the next wheel message so that fine wheels and touchpads scroll too.
  int FWheelLineRest = 0, FWheelDeltaRest = 0;
  PGroveNode FFocusedNode = nullptr;
  PGroveNode FHotNode = nullptr;
  std::vector<TCacheEntry> FPositionCache;
  std::size_t FPositionCacheValidatedIndex = 0;
  std::unique_ptr<TGVHeader> FHeader;
  std::unique_ptr<TCustomGroveTreeOptions> FOptions;
  std::unique_ptr<TGVColors> FColors;
  std::unique_ptr<TScrollBarOptions> FScrollBarOptions;
  std::unique_ptr<TClipboardFormats> FClipboardFormats;
  TBiDiMode FBiDiMode = bdLeftToRight;
  RECT FHeaderRect{0, 0, 0, 0};
  bool FDestroying = false;
  bool FWorkerReferenced = false;
  int FOperationDepth = 0;
  bool FValidationDeferred = false;
  // Set when InterruptValidation found the worker neither on nor queued for this tree;
  // queueing the tree clears it. While set, the worker cannot reach the tree.
  std::atomic<bool> FWorkerOff{false};
  // Look.
  TAlignment FAlignment = taLeftJustify;
  TGVLineMode FLineMode = lmNormal;
  TGVLineStyle FLineStyle = lsDotted;
  TGVButtonStyle FButtonStyle = bsRectangle;
  TGVButtonFillMode FButtonFillMode = fmTreeColor;
  TGVNodeAlignment FNodeAlignment = naProportional;
  TGVDrawSelectionMode FDrawSelectionMode = smDottedRectangle;
  int FSelectionCurveRadius = 0;
  std::uint8_t FSelectionBlendFactor = 128;
  int FTextMargin = 4;
  TCustomImageList* FImages = nullptr;
  TCustomImageList* FStateImages = nullptr;
  TCustomImageList* FCustomCheckImages = nullptr;
  TCustomImageList* FCheckImages = nullptr;
  TCheckImageKind FCheckImageKind = ckLightCheck;
  std::unique_ptr<TChangeLink> FImageChangeLink, FStateChangeLink, FCustomCheckChangeLink;
  TBevelEdges FBevelEdges = TBevelEdges{beLeft, beTop, beRight, beBottom};
  TBevelCut FBevelInner = bvRaised, FBevelOuter = bvLowered;
  TBevelKind FBevelKind = bkNone;
  int FBevelWidth = 1, FBorderWidth = 0;
  HBRUSH FDottedBrush = nullptr;
  const std::uint16_t* FLinePattern = nullptr;
  RECT FNewSelRect{0, 0, 0, 0};
  PGroveNode FDropTargetNode = nullptr;
  TGVDropMode FLastDropMode = dmNowhere;
  TColumnIndex FFocusedColumn = -1;
  // Settings kept for selection, editing, drag and drop and search.
  int FAutoExpandDelay = 1000, FAutoScrollDelay = 1000, FEditDelay = 1000, FSearchTimeout = 1000;
  std::uint16_t FAutoScrollInterval = 1;
  TGVNodeAttachMode FDefaultPasteMode = amAddChildLast;
  int FDragHeight = 350, FDragWidth = 200;
  TGVDragImageKind FDragImageKind = diComplete;
  TDragOperations FDragOperations{doCopy, doMove};
  TGVDragType FDragType = dtOLE;
  THintAnimationType FHintAnimation = hatSystemDefault;
  TGVHintData FHintData;
  RECT FLastHintRect{0, 0, 0, 0};
  TGVHintMode FHintMode = hmDefault;
  TCursor FHotCursor = crDefault;
  TGVIncrementalSearch FIncrementalSearch = isNone;
  TGVSearchDirection FSearchDirection = sdForward;
  TGVSearchStart FSearchStart = ssFocusedNode;
  bool FWantTabs = false;
  // The canvas whose font change handler is redirected, and that handler.
  TCanvas* FRedirectedCanvas = nullptr;
  TNotifyEvent FOldFontChange;
  bool FFontChanged = false;
  // Auto-scroll: wanted directions and when they were first wanted (0: not yet).
  unsigned FScrollDirections = 0;
  std::uint64_t FAutoScrollWanted = 0;
  // Selection.
  std::vector<std::uintptr_t> FSelection;
  std::size_t FFlaggedCount = 0;
  // Kept between calls so that large selections do not fault in fresh memory each time:
  // the list nodes are collected in, and the merge target and sort buffer.
  std::vector<std::uintptr_t> FTempNodeList;
  std::vector<std::uintptr_t> FSelectionSpare;
  // Where the last flagged entry was found: walks flag in address order more often than not.
  std::size_t FFlagHint = 0;
  PGroveNode FRangeAnchor = nullptr;
  int FLastSelectionLevel = -1;
  bool AddNodesToSelection(std::vector<std::uintptr_t>& NewItems, bool ForceInsert);
  // Tests one node as AddNodesToSelection does and marks it selected when it passes;
  // Offered counts the nodes tested before it (the first one sets unset constraints).
  // Walks that fire no events test each node as they pass it, touching it once.
  bool AcceptForSelection(PGroveNode Node, bool ForceInsert, std::size_t Offered);
  // Merges accepted entries (already marked) into the array; false when there are none.
  bool MergeIntoSelection(std::vector<std::uintptr_t>& Accepted);
  // Offers the nodes from First to Last (or the end) to the selection as the list form of
  // AddToSelection does, change included: the shown ones (GetNextVisible) or all (GetNext);
  // OnlyUnselected passes selected nodes by without offering them.
  void AddWalkToSelection(PGroveNode First, PGroveNode Last, bool VisibleOnly, bool OnlyUnselected);
  // GetNextVisibleNoInit for a node known to be shown: a walk over shown nodes need not
  // check each one's ancestors again.
  PGroveNode GetNextShownNoInit(PGroveNode Node) const;
  void PackSelection();
  bool ApplyCheckState(PGroveNode Node, TCheckState NewState);
  void ComputeHitPosition(THitInfo& HitInfo, int Lead, int CellRight, TAlignment Alignment, bool Mirrored);
  // Pending check by key or mouse: the node and the state it gets on release.
  PGroveNode FCheckNode = nullptr;
  TCheckState FPendingCheckState = csUncheckedNormal;
  // Input: the search buffer and last hit, the press point, the rubber band's previous
  // rectangle (tree coordinates) and the modifiers held at its press.
  std::u16string FSearchBuffer;
  PGroveNode FLastSearchNode = nullptr;
  POINT FLastClickPos{0, 0};
  RECT FOldSelRect{0, 0, 0, 0};
  TShiftState FDrawSelShiftState;
  void HandleKeyDown(TMessage& Message);
  void HandleNavigationKey(WORD Key, TShiftState Shift);
  // Focus to a cell whose change OnFocusChanging has already accepted (not asked again).
  void FocusAcceptedCell(PGroveNode Node, TColumnIndex Column);
  // The first visible column from Column on (Forward: rightward, else leftward) that
  // OnFocusChanging accepts for a move to Node; ColumnNotFound when none does.
  TColumnIndex AcceptedColumnFrom(PGroveNode Node, TColumnIndex Column, bool Forward);
  // A check press by key or mouse (Pending names which): the pressed look until release.
  void StartCheckPress(PGroveNode Node, TGroveTreeState Pending);
  void EndCheckPress(bool Apply);
  // Editing.
  std::shared_ptr<IVTEditLink> FEditLink;
  TColumnIndex FEditColumn = ColumnNone;
  // Drag and drop and the clipboard.
  ComPtr<IVTDragManager> FDragManager;
  std::unique_ptr<TGVDragImage> FDragImage;
  std::vector<PGroveNode> FDragSelection;
  std::vector<TGVDataObject*> FDataObjects;
  int FDragThreshold = 0;
  bool FClipboardFlushing = false;
  HRESULT OLEDragOverStep(TObject* Source, DWORD KeyState, TDragState State, POINT Pt, DWORD& Effect);
  void ReleaseDragAndClipboard();
  // Empties the clipboard when it holds this tree's data (its nodes are going).
  void TakeOwnDataOffClipboard();
  TGVDataObject* OwnClipboardData();
  // A clipboard data object of the selection, the selection marked, Pending entered.
  bool PutSelectionOnClipboard(TGroveTreeState Pending, TGroveTreeState Other);
  // Streaming: the end of the enclosing chunk and how deep the reader is.
  std::int64_t FReadLimit = 0;
  int FReadDepth = 0;
  void ReadNodeWithin(TStream& Stream, int Version, PGroveNode Node, std::int64_t Limit);
  void ApplyStoredNodeFields(PGroveNode Node, std::uint16_t States, std::uint32_t Height, std::uint8_t Align,
                             std::uint8_t CheckState, std::uint8_t CheckType);
};

// BeginUpdate now, EndUpdate at the end of the scope (also on error).
class TGroveUpdateBracket {
public:
  explicit TGroveUpdateBracket(TBaseGroveTree* Tree) : FTree(Tree) { FTree->BeginUpdate(); }
  ~TGroveUpdateBracket() { FTree->EndUpdate(); }
  TGroveUpdateBracket(const TGroveUpdateBracket&) = delete;
  TGroveUpdateBracket& operator=(const TGroveUpdateBracket&) = delete;

private:
  TBaseGroveTree* FTree;
};

// ---------------------------------------------------------------------------------
// The string tree

enum TVSTTextType : std::uint8_t { txNormal, txStatic };
// The nodes an export covers, in tree order.
enum TContentSource : std::uint8_t { csrcAll, csrcInitialized, csrcSelected, csrcCutCopy, csrcVisible };
using TGetNextNodeProc = PGroveNode (TBaseGroveTree::*)(PGroveNode);
enum TGVStringOption : std::uint8_t { toSaveCaptions, toShowStaticText, toAutoAcceptEditChange };
using TGVStringOptions = TSet<TGVStringOption>;
ENUM_TYPEINFO(TGVStringOption, toSaveCaptions, toShowStaticText, toAutoAcceptEditChange)

// The option sets of a string tree with StringOptions (default: captions saved, edits applied
// when the editor loses the focus).
class TCustomStringTreeOptions : public TCustomGroveTreeOptions {
public:
  explicit TCustomStringTreeOptions(TBaseGroveTree* AOwner) : TCustomGroveTreeOptions(AOwner) {}
  std::string ClassName() const override { return "TCustomStringTreeOptions"; }
  TGVStringOptions StringOptions() const { return FStringOptions; }
  // A change of toShowStaticText repaints a tree with a window that is not loading.
  void SetStringOptions(TGVStringOptions Value);
  // Also copies StringOptions into another string tree's options.
  void AssignTo(TPersistent* Dest) const override;

private:
  TGVStringOptions FStringOptions{toSaveCaptions, toAutoAcceptEditChange};
};

// The published option class of TGroveStringTree.
class TStringTreeOptions : public TCustomStringTreeOptions {
public:
  using TCustomStringTreeOptions::TCustomStringTreeOptions;
  std::string ClassName() const override { return "TStringTreeOptions"; }
};

using TGVPaintText = std::function<void(TBaseGroveTree* Sender, TCanvas* TargetCanvas, PGroveNode Node,
                                        TColumnIndex Column, TVSTTextType TextType)>;
using TVSTGetTextEvent = std::function<void(TBaseGroveTree* Sender, PGroveNode Node, TColumnIndex Column,
                                            TVSTTextType TextType, std::u16string& CellText)>;
using TVSTNewTextEvent =
    std::function<void(TBaseGroveTree* Sender, PGroveNode Node, TColumnIndex Column, const std::u16string& NewText)>;
using TVSTShortenStringEvent =
    std::function<void(TBaseGroveTree* Sender, TCanvas* TargetCanvas, PGroveNode Node, TColumnIndex Column,
                       const std::u16string& S, int TextSpace, bool RightToLeft, std::u16string& Result, bool& Done)>;

// A tree whose every cell shows a UTF-16 text that the application gives through OnGetText
// each time it is needed (the tree stores none) and takes back through OnNewText. Paints,
// shortens, wraps and measures the texts (the main column's width cached per node), lets a
// text span the empty cells after it, edits cells in place and streams the main captions.
// Owned and used like the base tree.
class TCustomGroveStringTree : public TBaseGroveTree {
public:
  explicit TCustomGroveStringTree(TComponent* AOwner);
  ~TCustomGroveStringTree() override;
  std::string ClassName() const override { return "TCustomGroveStringTree"; }
  PUBLISHED(TCustomGroveStringTree, TBaseGroveTree)

  // The control's own caption stays reachable beside the cell text.
  using TBaseGroveTree::GetText;
  // The cell's text: DefaultText, then OnGetText; the node is initialised first. Asserts on nil.
  std::u16string GetText(PGroveNode Node, TColumnIndex Column);
  // OnNewText, then the node repaints.
  void SetText(PGroveNode Node, TColumnIndex Column, const std::u16string& Text);
  // The text every cell starts from before OnGetText ("Node"); a change repaints.
  const std::u16string& DefaultText() const { return FDefaultText; }
  void SetDefaultText(const std::u16string& Value);
  TCustomStringTreeOptions* StringTreeOptions() const { return static_cast<TCustomStringTreeOptions*>(TreeOptions()); }
  TGVStringOptions StringOptions() const { return StringTreeOptions()->StringOptions(); }
  // The cached main-column width of a node (0: not measured); nil for nil and the root.
  std::int32_t* NodeWidthCache(PGroveNode Node) const;
  // The tree font's height and the width of "..." in it.
  int TextHeight() const { return FTextHeight; }
  int EllipsisWidth() const { return FEllipsisWidth; }
  // The text, its rectangle (one text line high, centred on the cell's text area) and font
  // of a cell, as painting would show them; the inline editor starts from these.
  void PrepareHintData(PGroveNode Node, TColumnIndex Column, std::u16string& Text, RECT& R, TFont* Font) override;
  void PrepareHintData(PGroveNode Node, TColumnIndex Column, std::u16string& HintText) override;
  // The control's Hint, then OnGetHint; a tooltip is the cell's text.
  std::u16string DoGetNodeHint(PGroveNode Node, TColumnIndex Column) override;
  std::u16string DoGetNodeTooltip(PGroveNode Node, TColumnIndex Column) override;
  // The word-wrapped height of a multi-line node's text in a column; other nodes keep theirs.
  virtual int ComputeMultilineNodeHeight(TCanvas* Canvas, PGroveNode Node, TColumnIndex Column);
  void ReinitNode(PGroveNode Node, bool Recursive) override;
  // Also forgets every cached width (the main column may have changed).
  void CancelEditNode() override;
  void InvalidateNode(PGroveNode Node) override;

  // --- content export (GroveTrees_Export*.cpp) ---------------------------------------
  // The first node of a source and the walk to the next (unknown sources walk all nodes).
  PGroveNode GetExportIterator(TContentSource Source, TGetNextNodeProc& Next);
  // Separated text, one line per node (every line ends with CR LF): the visible columns in
  // display order, the main column spread over MaxLevel + 1 fields by its node's level, a
  // header line with columns. A text holding the separator, a double quote, CR or LF is
  // quoted with inner quotes doubled. 8-bit text is UTF-8.
  std::string ExportText(TContentSource Source, char Separator);
  std::u16string ExportUnicode(TContentSource Source, char16_t Separator);
  // An HTML table (UTF-8) with the fonts OnPaintText sets; texts and attribute values are
  // escaped, everything else is kept byte for byte.
  std::string ExportHTML(TContentSource Source, const std::u16string& Caption = std::u16string());
  // An RTF table; every character is written as \u with "?" as its 8-bit stand-in.
  std::string ExportRTF(TContentSource Source);
  // A movable global block holding the export for a clipboard format (CF_TEXT,
  // CF_UNICODETEXT, "CSV" with the locale's list separator, both RTF formats, "HTML Format"
  // wrapped for the clipboard) and one terminating zero character; null for other formats
  // and for an empty export. Exceptions of the events pass to the caller.
  HGLOBAL RenderFormatToGlobal(CLIPFORMAT Format, TContentSource Source);
  // The base's formats first; then the text formats of the cut or copied nodes (clipboard)
  // or of the selection (drag) as TYMED_HGLOBAL. E_FAIL when an event raises.
  HRESULT RenderOLEData(const FORMATETC& FormatEtcIn, STGMEDIUM& Medium, bool ForClipboard) override;

  // Before a text is painted or exported: may change the canvas font (txNormal or
  // txStatic text).
  TGVPaintText OnPaintText;
  // A cell's text (DefaultText on entry; empty for the static text) or hint (the
  // control's Hint on entry).
  TVSTGetTextEvent OnGetText, OnGetHint;
  // An edited text to store (SetText); the tree keeps no text itself.
  TVSTNewTextEvent OnNewText;
  // Shortens S to TextSpace pixels; Done true takes Result, else the tree shortens with
  // "...".
  TVSTShortenStringEvent OnShortenString;

protected:
  virtual int MeasureTextWidth(TCanvas* Canvas, PGroveNode Node, TColumnIndex Column, const std::u16string& Text);
  virtual void DoGetText(PGroveNode Node, TColumnIndex Column, TVSTTextType TextType, std::u16string& Text);
  virtual void DoNewText(PGroveNode Node, TColumnIndex Column, const std::u16string& Text);
  virtual void DoPaintText(PGroveNode Node, TCanvas* Canvas, TColumnIndex Column, TVSTTextType TextType);
  virtual std::u16string DoShortenString(TCanvas* Canvas, PGroveNode Node, TColumnIndex Column, const std::u16string& S,
                                         int Width, bool RightToLeft, int EllipsisWidth);
  TColumnIndex DetermineNextPaintColumn(TGVPaintInfo& PaintInfo) override;
  bool DoGetCellIsEmpty(PGroveNode Node, TColumnIndex Column) override;
  // OnCreateEditor's link, else a TStringEditLink.
  std::shared_ptr<IVTEditLink> DoCreateEditor(PGroveNode Node, TColumnIndex Column) override;
  int DoGetNodeWidth(PGroveNode Node, TColumnIndex Column, TCanvas* Canvas = nullptr) override;
  // Without OnIncrementalSearch: 0 when the cell text starts with Text (case-sensitive).
  int DoIncrementalSearch(PGroveNode Node, const std::u16string& Text) override;
  void DoPaintNode(TGVPaintInfo& PaintInfo) override;
  // Chunk 3 holds a node's main caption (UTF-16, 2 bytes a character).
  bool ReadChunk(TStream& Stream, int Version, PGroveNode Node, int ChunkType, int ChunkSize) override;
  void WriteChunks(TStream& Stream, PGroveNode Node) override;
  void WndProc(TMessage& Message) override;
  void DefineProperties(TFiler* Filer) override;

private:
  void MeasureFontMetrics(HFONT Font);
  void ClearWidthCaches();
  void PrepareNormalTextFont(const TGVPaintInfo& PaintInfo);
  void DrawCellText(TGVPaintInfo& PaintInfo, std::u16string Text);
  void DrawStaticText(const TGVPaintInfo& PaintInfo, const std::u16string& Text);
  void ReadWideDefaultText(TReader& Reader);
  void WriteWideDefaultText(TWriter& Writer);
  void ReadOldStringOptions(TReader& Reader);
  // The canvas font becomes the tree font for the next cell of an export and the changed
  // flag is cleared; the font is assigned again only when OnPaintText changed it.
  void PrepareExportFont(TCanvas* Canvas, bool& Ready);
  // The RTF export in two parts, so a large body is copied only once: the result is the
  // document up to the font and colour tables, Body the rows; the document is the two and "}".
  std::string ExportRTFParts(TContentSource Source, std::string& Body);

  std::u16string FDefaultText = u"Node";
  int FTextHeight = 0;
  int FEllipsisWidth = 0;
  std::size_t FInternalDataOffset = 0;
};

namespace grove {
// UTF-16 to UTF-8; a surrogate without its partner is dropped.
std::string WideToUTF8(std::u16string_view Text);
}  // namespace grove
// The clipboard's "HTML Format": a header of byte offsets, then the fragment inside a
// minimal UTF-8 document between the start and end fragment comments.
std::string WrapHTMLForClipboard(const std::string& Fragment);

// The string tree the forms place.
class TGroveStringTree : public TCustomGroveStringTree {
public:
  explicit TGroveStringTree(TComponent* AOwner);
  std::string ClassName() const override { return "TGroveStringTree"; }
  PUBLISHED(TGroveStringTree, TCustomGroveStringTree)
};

// A tree whose cells the application paints itself (OnDrawCell) and measures
// (OnMeasureCellWidth). No window of the program uses one.
class TCustomGroveDrawTree : public TBaseGroveTree {
  friend class TBaseGroveTree;  // CM_HINTSHOW measures the hint

public:
  using TBaseGroveTree::TBaseGroveTree;
  ~TCustomGroveDrawTree() override { InterruptValidation(); }
  std::string ClassName() const override { return "TCustomGroveDrawTree"; }

  // Paints one cell (PaintInfo gives canvas, node, column and rectangles); the width of
  // a cell (twice TextMargin on entry); a hint's rectangle; paints a hint.
  std::function<void(TBaseGroveTree* Sender, const TGVPaintInfo& PaintInfo)> OnDrawCell;
  std::function<void(TBaseGroveTree* Sender, TCanvas* TargetCanvas, PGroveNode Node, TColumnIndex Column,
                     int& NodeWidth)>
      OnMeasureCellWidth;
  std::function<void(TBaseGroveTree* Sender, PGroveNode Node, TColumnIndex Column, RECT& HintRect)> OnMeasureHint;
  std::function<void(TBaseGroveTree* Sender, TCanvas* TargetCanvas, PGroveNode Node, RECT R, TColumnIndex Column)>
      OnPaintHint;
  // What the hint window calls instead of drawing text for a draw tree's hint.
  void DoPaintHint(TCanvas* Canvas, PGroveNode Node, const RECT& R, TColumnIndex Column);

protected:
  void DoPaintNode(TGVPaintInfo& PaintInfo) override;
  int DoGetNodeWidth(PGroveNode Node, TColumnIndex Column, TCanvas* Canvas = nullptr) override;
  virtual void DoMeasureHint(PGroveNode Node, TColumnIndex Column, RECT& HintRect);
};

// ---------------------------------------------------------------------------------
// The inline text editor

class TStringEditLink;

// The edit laid over the cell: UTF-16 through and through, so any text (unpaired surrogates
// included) comes back as it went in. Frees itself on its posted release message once its
// link is gone.
class TGVEdit : public TCustomEdit {
public:
  // Made by its link (no owner component); the destructor tells the link that made it.
  TGVEdit(TStringEditLink* Link);
  ~TGVEdit() override;
  std::string ClassName() const override { return "TGVEdit"; }
  // Posts the release message (frees at once without a window).
  virtual void ReleaseLater();
  // Widens or narrows the edit to its text (single-line nodes).
  void FitToText();

protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;

private:
  friend class TStringEditLink;
  void ClearLinks();
  TStringEditLink* FLink = nullptr;
  std::shared_ptr<IVTEditLink> FRefLink;
  // The link that made this edit, kept only to tell it when the edit goes first.
  TStringEditLink* FOwnerLink = nullptr;
};

// The string tree's edit link: one TGVEdit over the cell.
class TStringEditLink : public IVTEditLink, public std::enable_shared_from_this<TStringEditLink> {
public:
  // Makes its hidden edit; held through a shared pointer (the tree and the edit share
  // it while the edit runs). The destructor has the edit free itself later.
  TStringEditLink();
  ~TStringEditLink() override;
  TStringEditLink(const TStringEditLink&) = delete;
  TStringEditLink& operator=(const TStringEditLink&) = delete;

  // Shows the edit with its text selected and focused; false once stopping or without
  // the edit.
  bool BeginEdit() override;
  // Hides the edit and lets the tree end its edit state; false once stopping or without
  // the edit.
  bool CancelEdit() override;
  // Applies a modified text with the tree's SetText; an exception there leaves the link
  // running.
  bool EndEdit() override;
  // The edit's bounds (empty without it).
  RECT GetBounds() override;
  // Puts the cell's text, font and alignment into the edit; false unless Tree is a string
  // tree (and the edit still exists).
  bool PrepareEdit(TBaseGroveTree* Tree, PGroveNode Node, TColumnIndex Column) override;
  // Hands the message to the edit (its answer in Result).
  void ProcessMessage(TMessage& Message) override;
  // At least 30 pixels wide, never past the tree's client width; the formatting rectangle
  // puts the text where the painted text stood.
  void SetBounds(RECT R) override;

  // The edit (null once it has gone), the cell, the text alignment and whether an end or
  // cancel is under way.
  TGVEdit* Edit() const { return FEdit; }
  TCustomGroveStringTree* Tree() const { return FTree; }
  PGroveNode Node() const { return FNode; }
  TColumnIndex Column() const { return FColumn; }
  TAlignment Alignment() const { return FAlignment; }
  bool Stopping() const { return FStopping; }

private:
  friend class TGVEdit;
  TGVEdit* FEdit = nullptr;
  TCustomGroveStringTree* FTree = nullptr;
  PGroveNode FNode = nullptr;
  TColumnIndex FColumn = ColumnNone;
  TAlignment FAlignment = taLeftJustify;
  RECT FTextBounds{0, 0, 0, 0};
  bool FStopping = false;
};

// ---------------------------------------------------------------------------------
// Hint window

// Set while no tree hint window lives (and by a tree window destroyed during a hint
// animation): a running hint animation stops at its next step.
extern bool GroveHintWindowGone;

// The trees' hint window: a node's hint or, in tooltip mode, the full text of a cut-off
// cell drawn over the cell in the cell's font; with a soft shadow where blending is
// available, and faded or slid in through the tree's animation loop.
class TGroveTreeHintWindow : public THintWindow {
public:
  explicit TGroveTreeHintWindow(TComponent* AOwner);
  ~TGroveTreeHintWindow() override;
  std::string ClassName() const override { return "TGroveTreeHintWindow"; }

  // The size of the hint (an empty rectangle: no hint); AData is a TGVHintData.
  RECT CalcHintRect(int MaxWidth, const std::string& AHint, void* AData = nullptr) override;
  // Shows the window at Rect kept on the desktop; the text comes from the hint data.
  void ActivateHint(RECT Rect, const std::string& AHint) override;
  void ActivateHintData(RECT Rect, const std::string& AHint, void* AData) override;
  // Neither moving over the frame nor a key puts the hint away.
  bool IsHintMsg(const MSG& Msg) override;
  // One step of the tree's animation loop; false ends the loop.
  bool HintAnimationStep(int Step, int StepSize, void* Data);

  // What the last CalcHintRect took from the tree; the shadow width (0 without blending).
  const TGVHintData& HintData() const { return FHintData; }
  int ShadowSize() const { return FShadowSize; }

protected:
  void CreateParams(TCreateParams& Params) override;
  void WndProc(TMessage& Message) override;
  void Paint() override;

private:
  void PaintHintFrame(int Step, int StepSize);
  void ComposeHint();
  void DrawHintShadow(HDC DC, int Width, int Height);
  THintAnimationType EffectiveAnimation() const;

  TGVHintData FHintData;
  int FTextHeight = 0;
  int FShadowSize = 0;
  bool FAnimationPainted = false;
  bool FInPaint = false;
  std::unique_ptr<TBitmap> FDrawBuffer, FBackground, FTarget;
};
