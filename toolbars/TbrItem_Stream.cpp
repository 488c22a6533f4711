// Items in form streams: children are written nested under their parent item (or the
// toolbar or popup menu owning the root), and read back into it.
#include <algorithm>
#include <vector>

#include "toolbars/TbrItem.h"

namespace {

struct TbrContainerEntry {
  TTbrClassTest IsInstance;
  TTbrItemContainerAddProc Callback;
  void* Data;
  int RefCount;
};

std::vector<TbrContainerEntry>& TbrContainers() {
  // Never destroyed: windows and controls leave it as they go, some in static destructors.
  static auto* list = new std::vector<TbrContainerEntry>;
  return *list;
}

}  // namespace

void TbrRegisterItemContainer(TTbrClassTest IsInstance, TTbrItemContainerAddProc Callback, void* Data) {
  for (TbrContainerEntry& e : TbrContainers())
    if (e.IsInstance == IsInstance && e.Callback == Callback && e.Data == Data) {
      ++e.RefCount;
      return;
    }
  TbrContainers().push_back({IsInstance, Callback, Data, 1});
}

void TbrUnregisterItemContainer(TTbrClassTest IsInstance, TTbrItemContainerAddProc Callback, void* Data) {
  auto& list = TbrContainers();
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->IsInstance == IsInstance && it->Callback == Callback && it->Data == Data) {
      if (--it->RefCount == 0) list.erase(it);
      return;
    }
}

void TbrRegisterControlItemClass() {
  static const bool once = [] {
    RegisterClass("TTbrControlItem", [](TComponent* Owner) -> TComponent* { return new TTbrControlItem(Owner); });
    return true;
  }();
  (void)once;
}

void TbrRegisterItemClasses() {
  static const bool once = [] {
    RegisterClass("TTbrItem", [](TComponent* Owner) -> TComponent* { return new TTbrItem(Owner); });
    RegisterClass("TTbrSubmenuItem", [](TComponent* Owner) -> TComponent* { return new TTbrSubmenuItem(Owner); });
    RegisterClass("TTbrSeparatorItem", [](TComponent* Owner) -> TComponent* { return new TTbrSeparatorItem(Owner); });
    return true;
  }();
  (void)once;
}

TComponent* TTbrCustomItem::GetParentComponent() const {
  if (FParent && FParent->FParentComponent) return FParent->FParentComponent;
  return FParent;
}

void TTbrCustomItem::SetParentComponent(TComponent* Value) {
  if (FParent) FParent->Remove(this);
  if (!Value) return;
  if (auto* item = dynamic_cast<TTbrCustomItem*>(Value)) {
    item->Add(this);
    return;
  }
  // The most recent registration first.
  const auto list = TbrContainers();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->IsInstance(Value)) {
      it->Callback(it->Data, Value, this);
      return;
    }
}

void TTbrCustomItem::GetChildren(const TGetChildProc& Proc, TComponent* Root) {
  (void)Root;
  // A copy: the writer does not change the tree, but a child's writing must not see a
  // moved vector.
  const std::vector<TTbrCustomItem*> kids = FItems;
  for (TTbrCustomItem* c : kids) Proc(c);
}

void TTbrCustomItem::SetChildOrder(TComponent* Child, int Order) {
  auto* item = dynamic_cast<TTbrCustomItem*>(Child);
  if (!item) return;
  int cur = IndexOf(item);
  if (cur >= 0 && Order >= 0 && Order < Count()) Move(cur, Order);
}

void TTbrCustomItem::SetName(const std::string& NewName) {
  const std::string old = Name();
  TComponent::SetName(NewName);
  if (old != Name() && FParent) FParent->Notify(icRenamed, FParent->IndexOf(this), this);
}
