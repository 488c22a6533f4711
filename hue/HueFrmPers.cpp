// THueFormPersist: saving and restoring a form's placement and chosen properties in the settings
// store, and the application hook that saves before the form goes.
#include "hue/HueFrmPers.h"

#include <algorithm>

#include "hue/HuePropTools.h"
#include "hue/HueTools.h"
#include "hue/HueVCLUtils.h"

namespace {

// Every existing component, for the application hook.
THueList& Persists() {
  // The list is made on first use, so it exists before the first component registers itself. Its
  // address also serves as the tag under which the application hook is added and removed.
  static THueList list;
  return list;
}

}  // namespace

// When the program is deactivated, stay-on-top forms go back above the others and the
// application does not see the deactivation.
bool HueFormPersistAppHook(TMessage& Message) {
  // WM_ACTIVATEAPP carries a zero WParam when activation is being lost; activation and all other
  // messages pass through unchanged.
  if (Message.Msg != WM_ACTIVATEAPP || Message.WParam != 0) return false;
  PostMessageW(Application->Handle(), CM_DEACTIVATE, 0, 0);
  THueList& list = Persists();
  bool anyVisible = false;
  for (int i = 0; i < list.Count(); ++i) {
    auto* p = static_cast<THueFormPersist*>(list.GetItem(i));
    if (p->FForm && p->FForm->HandleAllocated() && IsWindowVisible(p->FForm->Handle())) anyVisible = true;
  }
  // With no form of these components on screen there is nothing to keep in front, so the message
  // keeps its number and is handled as usual.
  if (!anyVisible) return false;
  for (int i = 0; i < list.Count(); ++i) {
    auto* p = static_cast<THueFormPersist*>(list.GetItem(i));
    if (p->FTopMost && p->FForm && p->FForm->HandleAllocated() && IsWindowVisible(p->FForm->Handle()))
      SetWindowPos(p->FForm->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  // The result stays false as for messages left alone; it is the replaced number that hides the
  // deactivation from whatever looks at the message next.
  Message.Msg = WM_NULL;
  return false;
}

void THueMinMaxInfo::Assign(const TPersistent* Source) {
  // The cast also yields null for a null Source, so both null and foreign types go on to the
  // inherited Assign.
  if (auto* s = dynamic_cast<const THueMinMaxInfo*>(Source)) {
    MaxPosX = s->MaxPosX, MaxPosY = s->MaxPosY, MaxSizeX = s->MaxSizeX, MaxSizeY = s->MaxSizeY;
    MaxTrackX = s->MaxTrackX, MaxTrackY = s->MaxTrackY, MinTrackX = s->MinTrackX, MinTrackY = s->MinTrackY;
    return;
  }
  TPersistent::Assign(Source);
}

THueFormPersist::THueFormPersist(TComponent* AOwner)
    : TComponent(AOwner), FHook(std::make_unique<THueHook>(nullptr)), FForm(GetOwnerForm(AOwner)),
      FMinMaxInfo(std::make_unique<THueMinMaxInfo>()), FPersistOptions{epoState, epoPosition, epoSize},
      FStoredProps(std::make_unique<THueStoredProps>()), FTree(std::make_unique<THueMTree>()) {
  if (FForm) FForm->FreeNotification(this);
  // Neither callback touches the handled flag, so this component never keeps a message from the
  // form.
  FHook->OnBeforeProcess = [this](TObject*, TMessage& m, bool&) { BeforeProcess(m); };
  FHook->OnAfterProcess = [this](TObject*, TMessage& m, bool&) { AfterProcess(m); };
  // The control is set before the hook is activated, because the hook attaches only to a control
  // it already has. The hook has no owner and cannot see a design state through one, hence the
  // separate Designing() test below.
  FHook->SetControl(FForm);
  if (FForm) {
    // Starting bounds give SavePosition a normal rectangle even if the form is never seen in its
    // normal state.
    FNormalBounds = FForm->BoundsRect();
    FHaveNormalBounds = true;
  }
  if (!Designing()) FHook->SetActive(true);
  // Each item is written as its kind, its StoreAll flag and then its name; a plain property
  // "Caption" gives the bytes 1 and 0 followed by the string. OnItemLoad must read in exactly this
  // order.
  FTree->OnItemSave = [](THueMTree*, THueMTreeItem* Item, TStream& Stream) {
    auto* d = static_cast<THuePropData*>(Item->Data);
    std::uint8_t bytes[2] = {d->Kind, static_cast<std::uint8_t>(d->StoreAll ? 1 : 0)};
    Stream.WriteBuffer(bytes, 2);
    WriteStringToStream(Stream, d->Name);
  };
  FTree->OnItemLoad = [](THueMTree*, THueMTreeItem* Item, TStream& Stream) {
    // The record stays with the unique_ptr until the name has been read, so an exception frees it
    // and leaves Item->Data alone.
    auto d = std::make_unique<THuePropData>();
    std::uint8_t bytes[2];
    Stream.ReadBuffer(bytes, 2);
    d->Kind = bytes[0];
    d->StoreAll = bytes[1] != 0;
    if (!ReadStringFromStream(Stream, d->Name)) throw EReadError("Invalid stored property name");
    Item->Data = d.release();
  };
  // The tree items own their records through this callback; records are released to the tree both
  // here on loading and in AddStoredProp.
  FTree->OnItemDelete = [](THueMTree*, THueMTreeItem*, void* Data) { delete static_cast<THuePropData*>(Data); };
  THueList& list = Persists();
  // One application hook serves all components, so only the first one registers it. The count must
  // be tested before this component is added.
  if (list.Count() == 0 && Application) Application->HookMainWindow(HueFormPersistAppHook, &Persists());
  list.Add(this);
}

THueFormPersist::~THueFormPersist() {
  Destroying();
  // Leaving the list comes first, so the application hook no longer finds this component. The last
  // one to go takes the application hook with it.
  THueList& list = Persists();
  list.Remove(this);
  if (list.Count() == 0 && Application) Application->UnhookMainWindow(&Persists());
  FActive = false;
  // The form hook goes before the tree: once it is detached, no form message can start a save or
  // restore that walks the tree.
  FHook.reset();
  FTree.reset();
}

bool THueFormPersist::Designing() const {
  // The form is asked too, as a component made in code on a form under design need not carry the
  // design flag itself.
  return ComponentState().Contains(csDesigning) || (FForm && FForm->ComponentState().Contains(csDesigning));
}

void THueFormPersist::SetActive(bool Value) {
  FActive = Value;
  if (!Designing()) FHook->SetActive(Value);
}

void THueFormPersist::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // The form is going away: FForm becomes null, which the message handlers and the save and
  // restore methods test for, and the hook lets go of the control.
  if (AComponent == static_cast<TComponent*>(FForm)) {
    FForm = nullptr;
    FHook->SetControl(nullptr);
  }
}

THueMTreeItem* THueFormPersist::AddStoredProp(THueMTreeItem* Parent, std::uint8_t Kind, const std::string& Name,
                                              bool StoreAll) {
  // If AddItem throws, the unique_ptr still frees the record; it is given up only after the item
  // holds it.
  auto d = std::make_unique<THuePropData>();
  d->Kind = Kind;
  d->StoreAll = StoreAll;
  d->Name = Name;
  THueMTreeItem* item = FTree->AddItem(Parent, d.get());
  d.release();
  return item;
}

void THueFormPersist::DefineProperties(TFiler* Filer) {
  TComponent::DefineProperties(Filer);
  // The tree travels with the component as one binary block, written only when it has items.
  // Reading clears the tree first, so loaded items replace existing ones instead of joining them.
  Filer->DefineBinaryProperty(
      "PropsToStore",
      [this](TStream& s) {
        FTree->Clear();
        FTree->LoadFromStream(s);
      },
      [this](TStream& s) { FTree->SaveToStream(s); }, FTree->Count() > 0);
}

void THueFormPersist::Loaded() {
  TComponent::Loaded();
  ReapplyTopMost();
  // While loading, SetFlipped only noted the wish. The flag is cleared first because
  // SetFlipped(true) would otherwise see no change and leave the form at full height.
  if (FFlipped) {
    FFlipped = false;
    SetFlipped(true);
  }
}

void THueFormPersist::DoSave() {
  if (OnSave) OnSave(this);
}

void THueFormPersist::DoRestore() {
  if (OnRestore) OnRestore(this);
}

std::string THueFormPersist::FormKey() const {
  // Requires a store, since the delimiter comes from it. With path "App", delimiter "\" and form
  // "Main" the key is "App\Main".
  return FStoragePath + FStorage->Delimiter() + (FForm ? FForm->Name() : std::string());
}

bool THueFormPersist::FormNormal() const {
  if (!FForm) return false;
  // An existing window is asked directly; before there is one, the form's WindowState property has
  // to answer.
  if (FForm->HandleAllocated()) return !IsIconic(FForm->Handle()) && !IsZoomed(FForm->Handle());
  return FForm->WindowState() == wsNormal;
}

void THueFormPersist::RememberNormalBounds() {
  // Bounds of a minimized or maximized window are never kept. A form maximized from 800 by 600
  // therefore still saves 800 by 600, the size it should return to.
  if (!FormNormal()) return;
  FNormalBounds = FForm->BoundsRect();
  FHaveNormalBounds = true;
}

// An exception ends the whole of Fn, not just one step: when LoadProperties fails during showing,
// OnRestore and the last ReapplyTopMost are skipped.
template <class F>
void THueFormPersist::Guarded(F&& Fn) {
  try {
    Fn();
  } catch (...) {
    // Runs from the form's own events: an error is shown as any event's is, and the
    // form's message handling goes on.
    if (Application) Application->HandleException(this);
  }
}

// ---- placement

void THueFormPersist::SavePosition() {
  if (Designing() || !FStorage || !FActive || !FForm) return;
  // The store has one current key shared with its other users, so it is noted here and opened
  // again at the end.
  std::string saved = FStorage->CurrentPath();
  FStorage->OpenKey(FormKey(), true);
  if (FPersistOptions.Contains(epoState)) {
    // For the main form, minimizing is read from the application rather than the window. The
    // numbers agree with TWindowState: 0 normal, 1 minimized, 2 maximized.
    int state;
    if (Application && Application->MainForm() == FForm)
      state = Application->Minimized() ? 1 : FForm->WindowState() == wsMaximized ? 2 : 0;
    else state = FForm->WindowState();
    FStorage->WriteInteger("", "State", state);
    FStorage->WriteBool("", "Topmost", FTopMost);
  }
  if (FPersistOptions.Contains(epoActiveControl)) {
    TWinControl* a = FForm->ActiveControl();
    // A control without a name could not be found again on restoring, so nothing is written and an
    // earlier entry stays.
    if (a && !a->Name().empty()) FStorage->WriteString("", "Active control", a->Name());
  }
  RECT b = FHaveNormalBounds ? FNormalBounds : FForm->BoundsRect();
  if (FPersistOptions.Contains(epoSize)) {
    FStorage->WriteInteger("", "Width", b.right - b.left);
    FStorage->WriteInteger("", "Height", b.bottom - b.top);
  }
  if (FPersistOptions.Contains(epoPosition)) {
    FStorage->WriteInteger("", "Left", b.left);
    FStorage->WriteInteger("", "Top", b.top);
  }
  FStorage->OpenKey(saved, false);
}

void THueFormPersist::RestorePosition() {
  if (Designing() || !FStorage || !FActive || !FForm) return;
  std::string saved = FStorage->CurrentPath();
  // The order below matters. Size precedes position because the placement check uses the current
  // width and height; the state comes last because size and position are applied only to a form in
  // its normal state.
  FStorage->OpenKey(FormKey(), true);
  if (FPersistOptions.Contains(epoActiveControl)) {
    std::string name;
    if (FStorage->ReadString("", "Active control", "", name)) {
      // A stored name that no longer exists, or belongs to something other than a windowed
      // control, gives null and the focus stays where it is.
      auto* w = dynamic_cast<TWinControl*>(FForm->FindComponent(name));
      if (w && w->CanFocus()) FForm->SetActiveControl(w);
    }
  }
  if (FPersistOptions.Contains(epoSize) && FormNormal()) {
    int w, h;
    bool hasW = FStorage->ReadInteger("", "Width", 0, w);
    bool hasH = FStorage->ReadInteger("", "Height", 0, h);
    // Both values must be present and not negative; a lone width or a damaged entry leaves the
    // size unchanged.
    if (hasW && hasH && w >= 0 && h >= 0) FForm->SetBounds(FForm->Left(), FForm->Top(), w, h);
  }
  if (FPersistOptions.Contains(epoPosition) && FormNormal()) {
    int l, t;
    bool hasL = FStorage->ReadInteger("", "Left", 0, l);
    bool hasT = FStorage->ReadInteger("", "Top", 0, t);
    if (hasL && hasT) {
      // A place stored on a screen that is gone (or a damaged value) would hide the
      // form: it is moved onto the work area of the nearest monitor, as much of it as fits.
      int w = FForm->Width(), h = FForm->Height();
      RECT work = Screen->MonitorWorkAreaRect(RECT{l, t, l + w, t + h});
      // Take a work area of 0 to 1920 and a form 800 wide: a stored left of 3000 becomes min(3000,
      // 1120), so 1120. At 2500 wide the inner min gives 1920, the limit is 0 and the left edge
      // stays visible. Top works the same way.
      l = std::max(static_cast<int>(work.left),
                   std::min(l, static_cast<int>(work.right) - std::min(w, static_cast<int>(work.right - work.left))));
      t = std::max(static_cast<int>(work.top),
                   std::min(t, static_cast<int>(work.bottom) - std::min(h, static_cast<int>(work.bottom - work.top))));
      FForm->SetBounds(l, t, w, h);
    }
  }
  if (FPersistOptions.Contains(epoState)) {
    int state;
    if (FStorage->ReadInteger("", "State", 0, state)) {
      if (Application && Application->MainForm() == FForm) {
        if (state == 1) {
          FForm->SetWindowState(wsNormal);
          // Minimizing is posted, so it happens after the message now being handled, which may be
          // the one showing the form.
          PostMessageW(Application->Handle(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
        } else if (state == 2) {
          FForm->SetWindowState(wsMaximized);
        } else {
          Application->Restore();
        }
      } else if (state >= wsNormal && state <= wsMaximized) {
        // The range test protects the cast: a stored 7 is ignored and the state remains as it was.
        FForm->SetWindowState(static_cast<TWindowState>(state));
      }
    }
    bool top;
    if (FStorage->ReadBool("", "Topmost", false, top)) SetTopMost(top);
  }
  FStorage->OpenKey(saved, false);
}

// ---- properties

void THueFormPersist::WalkObject(THueMTreeItem* Node, TObject* Target, bool Saving) {
  // Node must carry a record; WalkProps skips children without one before calling here.
  auto* d = static_cast<THuePropData*>(Node->Data);
  if (d->StoreAll) {
    if (Saving) SaveObjectToIni(Target, *FStorage);
    else LoadObjectFromIni(Target, *FStorage);
    return;
  }
  std::string saved = FStorage->CurrentPath();
  // Saving creates a missing key, loading does not: an object never saved keeps its present
  // values. The earlier key is reopened either way, so sibling nodes start from the same place.
  if (FStorage->OpenKey(d->Name, Saving)) WalkProps(Node, Target, Saving, false);
  FStorage->OpenKey(saved, false);
}

void THueFormPersist::WalkProps(THueMTreeItem* Node, TObject* Current, bool Saving, bool TopLevel) {
  // Recursion alternates with WalkObject. For nodes "Edit1", "Font", "Size", the first is a
  // component of the form, the second a class property of it, and the third an integer property
  // saved or loaded by the switch below.
  for (int i = 0; i < Node->Children->Count(); ++i) {
    THueMTreeItem* child = Node->Child(i);
    auto* d = static_cast<THuePropData*>(child->Data);
    if (!d) continue;
    if (d->Kind == 0) {
      TObject* target = nullptr;
      if (TopLevel) target = FForm->FindComponent(d->Name);
      else if (PPropInfo p = GetPropInfo(Current, d->Name); p && p->PropType->Kind == tkClass)
        target = GetObjectProp(Current, p);
      // A component since renamed or an empty object property gives no target, and the whole
      // branch is passed over.
      if (target) WalkObject(child, target, Saving);
    } else if (d->Kind == 2) {
      // For "Columns<2>", lt is 7 and gt is 9, so the property is "Columns" and the index text is
      // the single character at 8.
      auto lt = d->Name.find('<'), gt = d->Name.find('>');
      if (lt == std::string::npos || gt == std::string::npos || gt < lt) continue;
      PPropInfo p = GetPropInfo(Current, d->Name.substr(0, lt));
      if (!p || p->PropType->Kind != tkClass) continue;
      auto* coll = dynamic_cast<TCollection*>(GetObjectProp(Current, p));
      int index;
      // The collection may have fewer elements than when the tree was built, so an index outside
      // it is skipped instead of read.
      if (!coll || !TryStrToInt(d->Name.substr(lt + 1, gt - lt - 1), index) || index < 0 || index >= coll->Count())
        continue;
      WalkObject(child, coll->Items(index), Saving);
    } else if (d->Kind == 1) {
      PPropInfo p = GetPropInfo(Current, d->Name);
      if (!p) continue;
      switch (p->PropType->Kind) {
        case tkInteger:
        case tkChar:
        case tkWChar:
        case tkEnumeration:
        case tkInt64: Saving ? SaveIntegerProp(Current, p, *FStorage) : LoadIntegerProp(Current, p, *FStorage); break;
        case tkSet: Saving ? SaveSetProp(Current, p, *FStorage) : LoadSetProp(Current, p, *FStorage); break;
        case tkFloat: Saving ? SaveFloatProp(Current, p, *FStorage) : LoadFloatProp(Current, p, *FStorage); break;
        case tkString:
        case tkLString:
        case tkWString: Saving ? SaveStringProp(Current, p, *FStorage) : LoadStringProp(Current, p, *FStorage); break;
        case tkClass:
          // Of the class properties only string lists are stored as a value; other objects need a
          // node of kind 0 with children or StoreAll.
          if (dynamic_cast<TStrings*>(GetObjectProp(Current, p)))
            Saving ? SaveStringsProp(Current, p, *FStorage) : LoadStringsProp(Current, p, *FStorage);
          break;
        default: break;
      }
    }
  }
}

void THueFormPersist::SaveProperties() {
  // epoProperties is not among the constructor's default options, so the tree has no effect on
  // saving or loading until it is added.
  if (Designing() || !FStorage || !FForm || !FPersistOptions.Contains(epoProperties)) return;
  std::string saved = FStorage->CurrentPath();
  FStorage->OpenKey(FormKey(), true);
  WalkProps(FTree->Root(), FForm, true, true);
  FStorage->OpenKey(saved, false);
}

void THueFormPersist::LoadProperties() {
  if (Designing() || !FStorage || !FForm || !FPersistOptions.Contains(epoProperties)) return;
  std::string saved = FStorage->CurrentPath();
  if (FStorage->OpenKey(FormKey(), true)) WalkProps(FTree->Root(), FForm, false, true);
  FStorage->OpenKey(saved, false);
}

// ---- stay on top, rolling up

void THueFormPersist::SetTopMost(bool Value) {
  if (FTopMost == Value) return;
  FTopMost = Value;
  // Without a window only the flag is kept; the WM_CREATE handling applies it once a handle
  // exists.
  if (Designing() || !FForm || !FForm->HandleAllocated()) return;
  HWND h = FForm->Handle();
  LONG_PTR ex = GetWindowLongPtrW(h, GWL_EXSTYLE);
  SetWindowLongPtrW(h, GWL_EXSTYLE, Value ? (ex | WS_EX_TOPMOST) : (ex & ~static_cast<LONG_PTR>(WS_EX_TOPMOST)));
  // The zero coordinates are ignored because of the flags: only the stacking order changes, and
  // the form is not activated.
  SetWindowPos(h, Value ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void THueFormPersist::ReapplyTopMost() {
  // SetTopMost returns early on an equal value, so the field is inverted first to force the window
  // call. A flag of true becomes false and is then set to true again.
  bool v = FTopMost;
  FTopMost = !v;
  SetTopMost(v);
}

void THueFormPersist::SetFlipped(bool Value) {
  if (Designing() || ComponentState().Contains(csLoading) || !FForm) {
    FFlipped = Value;
    return;
  }
  if (Value == FFlipped) return;
  if (Value) {
    Flip(true);
    FFlipped = true;
  } else {
    // The flag must fall before the height grows: while it is set, WM_GETMINMAXINFO limits the
    // form to its present, rolled-up size.
    FFlipped = false;
    Flip(false);
  }
}

void THueFormPersist::Flip(bool RollUp) {
  if (!RollUp) {
    FForm->SetHeight(FUnflippedHeight);
    return;
  }
  // The full height is taken before shrinking, as it is the only record from which unrolling can
  // restore it.
  FUnflippedHeight = FForm->Height();
  TFormBorderStyle b = FForm->BorderStyle();
  bool tool = b == bsToolWindow || b == bsSizeToolWin;
  int caption = GetSystemMetrics(tool ? SM_CYSMCAPTION : SM_CYCAPTION);
  int frame = 0;
  if (b == bsSizeable || b == bsSizeToolWin) frame = GetSystemMetrics(SM_CYFRAME);
  else if (b == bsSingle || b == bsDialog || b == bsToolWindow) frame = GetSystemMetrics(SM_CYDLGFRAME);
  // With a caption of 23 and a sizing frame of 4 the height is 23 + 8 - 1 = 30. A borderless form
  // has frame 0 and gets 22.
  FForm->SetHeight(caption + 2 * frame - 1);
}

// ---- watching the form

void THueFormPersist::BeforeProcess(TMessage& m) {
  if (!FForm) return;
  switch (m.Msg) {
    case WM_CREATE:
      if (FActive) {
        ReapplyTopMost();
        RememberNormalBounds();
      }
      break;
    case WM_SHOWWINDOW:
      if (m.WParam && FForm->HandleAllocated() && IsZoomed(FForm->Handle()) && FForm->Position() == poScreenCenter)
        Guarded([&] { RestorePosition(); });
      break;
    case WM_GETMINMAXINFO:
      if (FActive && m.LParam) {
        auto* mmi = reinterpret_cast<MINMAXINFO*>(m.LParam);
        const THueMinMaxInfo& v = *FMinMaxInfo;
        if (v.MaxPosX) mmi->ptMaxPosition.x = v.MaxPosX;
        if (v.MaxPosY) mmi->ptMaxPosition.y = v.MaxPosY;
        if (v.MaxSizeX) mmi->ptMaxSize.x = v.MaxSizeX;
        if (v.MaxSizeY) mmi->ptMaxSize.y = v.MaxSizeY;
        if (v.MaxTrackX) mmi->ptMaxTrackSize.x = v.MaxTrackX;
        if (v.MaxTrackY) mmi->ptMaxTrackSize.y = v.MaxTrackY;
        if (v.MinTrackX) mmi->ptMinTrackSize.x = v.MinTrackX;
        if (v.MinTrackY) mmi->ptMinTrackSize.y = v.MinTrackY;
        // A rolled-up form is held at its current size, overriding any MaxTrack values set just
        // above.
        if (FFlipped) {
          mmi->ptMaxTrackSize.x = FForm->Width();
          mmi->ptMaxTrackSize.y = FForm->Height();
        }
        m.Result = 1;
      }
      break;
    default: break;
  }
}

void THueFormPersist::AfterProcess(TMessage& m) {
  if (!FForm) return;
  // A window can be hidden by either message, so both are watched, and one hiding may run the save
  // more than once.
  bool hiding = (m.Msg == WM_SHOWWINDOW && m.WParam == 0) ||
      (m.Msg == WM_WINDOWPOSCHANGED && m.LParam &&
       (reinterpret_cast<const WINDOWPOS*>(m.LParam)->flags & SWP_HIDEWINDOW));
  if (hiding) {
    Guarded([&] {
      SavePosition();
      // During destruction only the placement is saved; properties and OnSave would reach for
      // components that may already be gone.
      if (!FForm->ComponentState().Contains(csDestroying) && !Designing()) {
        SavePosition();
        SaveProperties();
        DoSave();
      }
    });
    return;
  }
  switch (m.Msg) {
    case WM_SIZE:
    case WM_MOVE: RememberNormalBounds(); break;
    case WM_ACTIVATEAPP:
    case CM_DEACTIVATE:
      if ((m.Msg == CM_DEACTIVATE || m.WParam == 0) && FTopMost && FForm->HandleAllocated() &&
          IsWindowVisible(FForm->Handle()))
        SetWindowPos(FForm->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      break;
    case WM_CREATE:
      if (FTopMost) ReapplyTopMost();
      break;
    case WM_SHOWWINDOW:
      if (m.WParam)
        Guarded([&] {
          // Placement and properties are restored before OnRestore, so its handler sees the
          // restored values. Stay-on-top is applied again last, since the steps between may have
          // disturbed it.
          ReapplyTopMost();
          RestorePosition();
          LoadProperties();
          DoRestore();
          ReapplyTopMost();
        });
      break;
    default: break;
  }
}
