// TComponent's ownership, names and free notifications: the component tree every form and control
// hangs in.
#include <algorithm>

#include "platform/rtl/Classes.h"

namespace {

// Accepts ASCII letters, digits and underscore, with no digit first: "Edit1" passes, while "1Edit"
// and an empty string fail. The casts to unsigned char keep bytes above 127 from being compared as
// negative values.
bool IsIdentifier(const std::string& s) {
  if (s.empty()) return false;
  auto alpha = [](unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!alpha(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(),
                     [&](char c) { return alpha(static_cast<unsigned char>(c)) || (c >= '0' && c <= '9'); });
}

}  // namespace

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  Destroying();
  // Everyone that asked about this component forgets it now. The list shrinks as
  // each one answers by removing itself.
  while (!notifications_.empty()) {
    TComponent* other = notifications_.back();
    notifications_.pop_back();
    auto& back = other->notifications_;
    // The link is held on both sides, so the other side's entry goes too. Otherwise it would keep
    // a pointer to a destroyed component.
    back.erase(std::remove(back.begin(), back.end(), this), back.end());
    other->Notification(this, opRemove);
  }
  // Runs while this object still has its owner, so the owned components are gone before the owner
  // hears of this one's removal.
  DestroyComponents();
  if (owner_) owner_->RemoveComponent(this);
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return components_[static_cast<std::size_t>(Index)];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

TComponent* TComponent::FindComponent(const std::string& AName) const {
  // Unnamed components can't be looked up, so an empty name matches none of them and several may
  // share one owner.
  if (AName.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameText(c->name_, AName)) return c;
  return nullptr;
}

void TComponent::SetName(const std::string& NewName) {
  if (name_ == NewName) return;
  if (!NewName.empty() && !IsIdentifier(NewName))
    throw EComponentError(Format("'%s' is not a valid component name", {NewName}));
  if (owner_) owner_->ValidateRename(this, name_, NewName);
  else ValidateRename(nullptr, name_, NewName);
  name_ = NewName;
}

void TComponent::ValidateRename(TComponent* AComponent, const std::string& CurName, const std::string& NewName) {
  // A change of case alone, such as "Edit1" to "EDIT1", skips the search. An empty new name passes
  // as well, because FindComponent returns null for it.
  if (AComponent && !SameText(CurName, NewName)) {
    TComponent* other = FindComponent(NewName);
    if (other && other != AComponent) throw EComponentError(Format("A component named %s already exists", {NewName}));
  }
}

void TComponent::Insert(TComponent* AComponent) {
  components_.push_back(AComponent);
  AComponent->owner_ = this;
}

void TComponent::Remove(TComponent* AComponent) {
  components_.erase(std::remove(components_.begin(), components_.end(), AComponent), components_.end());
  AComponent->owner_ = nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->owner_ == this) return;
  // Checked before the old owner lets go, so a name clash throws with the ownership unchanged.
  // Passing "" as the current name makes a named component go through the duplicate search.
  ValidateRename(AComponent, "", AComponent->name_);
  if (AComponent->owner_) AComponent->owner_->RemoveComponent(AComponent);
  Insert(AComponent);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->owner_ != this) return;
  // Sent while the component is still in the list and still has its owner, so handlers can use
  // both.
  Notification(AComponent, opRemove);
  Remove(AComponent);
}

void TComponent::DestroyComponents() {
  // Newest first, as each one leaves the list while it is destroyed.
  while (!components_.empty()) {
    TComponent* c = components_.back();
    // Unlinking first clears owner_, so the destructor of c doesn't call back into
    // RemoveComponent, and the loop is sure to get shorter.
    Remove(c);
    delete c;
  }
}

void TComponent::Destroying() {
  // Stops a second pass: a child destroyed later calls this again from its own destructor.
  if (state_.Contains(csDestroying)) return;
  state_.Include(csDestroying);
  for (TComponent* c : components_) c->Destroying();
}

void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (owner_ && AComponent->owner_ == owner_) return;  // siblings hear of each other anyway
  if (std::find(notifications_.begin(), notifications_.end(), AComponent) == notifications_.end()) {
    notifications_.push_back(AComponent);
    // Registered on both sides, so whichever of the two dies first can tell the other.
    AComponent->notifications_.push_back(this);
  }
  state_.Include(csFreeNotification);
}

void TComponent::RemoveNotification(TComponent* AComponent) {
  notifications_.erase(std::remove(notifications_.begin(), notifications_.end(), AComponent), notifications_.end());
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent) return;
  RemoveNotification(AComponent);
  AComponent->RemoveNotification(this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // Once the removal is announced the link has served its purpose. The call does nothing to the
  // lists if the two were not linked.
  if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
  // Pass it on to what this component owns; a handler may free components, so
  // walk by index and re-check the bound.
  for (int i = ComponentCount() - 1; i >= 0; --i) {
    // With five components the walk starts at 4. If a handler frees two of them, index 3 is
    // skipped and the walk goes on at 2.
    if (i >= ComponentCount()) continue;
    TComponent* c = components_[static_cast<std::size_t>(i)];
    if (c != AComponent) c->Notification(AComponent, Operation);
  }
}

void TComponent::Loaded() { state_.Exclude(csLoading); }

void TComponent::SetLoading(bool Value) {
  if (Value) state_.Include(csLoading);
  else state_.Exclude(csLoading);
}

void TComponent::SetDesigning(bool Value, bool SetChildren) {
  if (Value) state_.Include(csDesigning);
  else state_.Exclude(csDesigning);
  if (SetChildren)
    for (TComponent* c : components_) c->SetDesigning(Value, true);
}
