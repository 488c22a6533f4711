// The tree as a component: construction and destruction, the window hooks and the
// option object's assignment.
#include <cstdlib>
#include <new>

#include "grove/GroveTrees.h"

void TCustomGroveTreeOptions::AssignTo(TPersistent* Dest) const {
  auto* other = dynamic_cast<TCustomGroveTreeOptions*>(Dest);
  if (!other) {
    TPersistent::AssignTo(Dest);
    return;
  }
  other->SetPaintOptions(FPaintOptions);
  other->SetAnimationOptions(FAnimationOptions);
  other->SetAutoOptions(FAutoOptions);
  other->SetSelectionOptions(FSelectionOptions);
  other->SetMiscOptions(FMiscOptions);
}

TBaseGroveTree::TBaseGroveTree(TComponent* AOwner) : TCustomControl(AOwner) {
  InitializeTreeGlobals();
  TControlStyle style = ControlStyle();
  style.Exclude(csSetCaption);
  style = style + TControlStyle{csCaptureMouse, csOpaque, csReplicatable, csDisplayDragImage, csReflector};
  SetControlStyle(style);
  SetBounds(Left(), Top(), 200, 100);
  SetTabStop(true);
  SetParentColor(false);
  FHeader = std::make_unique<TGVHeader>(this);
  FClipboardFormats = std::make_unique<TClipboardFormats>(this);
  FOptions = std::make_unique<TCustomGroveTreeOptions>(this);
  StartWorkerThread();
  FWorkerReferenced = true;

  // The hidden root: the header and internal data, no user data.
  void* block = std::calloc(1, sizeof(TGroveNode) + FTotalInternalDataSize);
  if (!block) throw std::bad_alloc();
  FRoot = static_cast<PGroveNode>(block);
  FRoot->Parent = reinterpret_cast<PGroveNode>(this);
  FRoot->PrevSibling = FRoot->NextSibling = FRoot;
  FRoot->States = nsInitialized | nsExpanded | nsHasChildren | nsVisible;
  FRoot->TotalCount = 1;
  FRoot->NodeHeight = static_cast<std::uint16_t>(FDefaultNodeHeight);
  FRoot->TotalHeight = static_cast<std::uint32_t>(FDefaultNodeHeight);
  FRoot->Align = 50;
}

TBaseGroveTree::~TBaseGroveTree() {
  FDestroying = true;
  // Clearing must work even for a read-only tree.
  TGVMiscOptions misc = FOptions->MiscOptions();
  misc.Exclude(toReadOnly);
  FOptions->SetMiscOptions(misc);
  // Nothing iterates any more: every node goes.
  DoStateChange({}, {TGroveTreeState::Iterating});
  InterruptValidation();
  FClipboardFormats.reset();
  Clear();
  if (HandleAllocated()) {
    KillTimer(FHandle, 5);
    KillTimer(FHandle, 6);
  }
  if (FWorkerReferenced) StopWorkerThread(this);
  FWorkerWindow = nullptr;
  std::free(FRoot);
  FRoot = nullptr;
}

void TBaseGroveTree::CreateWnd() {
  DoStateChange({TGroveTreeState::WindowCreating});
  TCustomControl::CreateWnd();
  DoStateChange({}, {TGroveTreeState::WindowCreating});
  FWorkerWindow = FHandle;
  UpdateScrollBars(true);
}

void TBaseGroveTree::DestroyWnd() {
  // The worker reports through the window: let it finish with this tree first.
  InterruptValidation();
  FWorkerWindow = nullptr;
  TCustomControl::DestroyWnd();
}

void TBaseGroveTree::Loaded() {
  TCustomControl::Loaded();
  if (HasState(TGroveTreeState::RootCountPending)) {
    DoStateChange({}, {TGroveTreeState::RootCountPending});
    std::uint32_t count = FRoot->ChildCount;
    FRoot->ChildCount = 0;
    SetRootNodeCount(count);
  }
}

void TBaseGroveTree::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_CHANGESTATE:
      WMChangeState(Message);
      return;
    case WM_TIMER:
      if (Message.WParam == 5) {
        DoChange(FLastChangedNode);
        return;
      }
      if (Message.WParam == 6) {
        DoStructureChange(FLastStructureChangedNode, FLastStructureChangeReason);
        return;
      }
      break;
    default:
      break;
  }
  TCustomControl::WndProc(Message);
}

TFormatEtcArray TBaseGroveTree::CollectClipboardFormats() const {
  TClipboardFormatList* list = ClipboardFormatList();
  if (!list) return {};
  return list->ListFormatsForClass(ClassInfo(), FClipboardFormats.get());
}
