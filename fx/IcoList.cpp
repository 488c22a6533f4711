// TIconList: adding, moving and deleting icons with change notices, and its "Icons" stream form.
#include "fx/IcoList.h"

#include <cstdint>
#include <utility>

#include "platform/rtl/SysUtils.h"

namespace {

// Closes an update on every way out, so a failing read still notifies once.
class TIconListUpdate {
public:
  explicit TIconListUpdate(TIconList& List) : list_(List) { list_.BeginUpdate(); }
  // A copied guard would run EndUpdate a second time for a single BeginUpdate, so copying is ruled
  // out.
  TIconListUpdate(const TIconListUpdate&) = delete;
  TIconListUpdate& operator=(const TIconListUpdate&) = delete;
  ~TIconListUpdate() { list_.EndUpdate(); }

private:
  TIconList& list_;
};

// Assembles the value byte by byte, low byte first, whatever the machine's byte order: 2C 01 00 00
// gives 0x2C + (1 << 8) = 300. The top byte is made unsigned before its shift because 0x80 or more
// would not fit a signed int; FF FF FF FF comes back as -1.
std::int32_t ReadIconInt(TStream& Stream) {
  std::uint8_t b[4];
  Stream.ReadBuffer(b, 4);
  return static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
}

void WriteIconInt(TStream& Stream, std::int32_t Value) {
  auto v = static_cast<std::uint32_t>(Value);
  std::uint8_t b[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
  Stream.WriteBuffer(b, 4);
}

}  // namespace

TIconList::~TIconList() {
  // The handler is dropped before Clear, so its owner hears nothing from a list that is being
  // destroyed.
  OnChange = nullptr;
  Clear();
}

void TIconList::NotifyChange() {
  if (FUpdateCount == 0 && OnChange) OnChange(this);
}

// Limit is exclusive: access to an entry passes Count(), while Insert passes Count() + 1 to allow
// the place after the last one.
void TIconList::CheckIndex(int Index, int Limit) const {
  if (Index < 0 || Index >= Limit) throw EListError(Format("List index out of bounds (%d)", {Index}));
}

TIcon* TIconList::IconAt(int Index) const {
  CheckIndex(Index, Count());
  return FList[static_cast<std::size_t>(Index)].get();
}

// Replaces whatever handler the icon had, so a later edit of the icon itself is reported as a
// change of the list. The handler holds this list's address, which is why Delete detaches it.
void TIconList::Watch(TIcon* Icon) {
  if (Icon) Icon->OnChange = [this](TObject* Sender) { IconModified(Sender); };
}

void TIconList::SetIconAt(int Index, const TIcon* Icon) {
  // Appending, Watch and Assign can each report a change; the open update folds them into one
  // notice at the end.
  TIconListUpdate update(*this);
  if (Index == Count()) AdoptIcon(std::make_unique<TIcon>());
  CheckIndex(Index, Count());
  auto& entry = FList[static_cast<std::size_t>(Index)];
  if (!entry) entry = std::make_unique<TIcon>();
  Watch(entry.get());
  entry->Assign(Icon);
}

int TIconList::Add(const TIcon* Icon) {
  auto copy = std::make_unique<TIcon>();
  // Filled before AdoptIcon starts watching it, so the copying itself raises no notice.
  copy->Assign(Icon);
  return AdoptIcon(std::move(copy));
}

int TIconList::AddFromResource(HINSTANCE Instance, const char* ResourceName) {
  auto icon = std::make_unique<TIcon>();
  icon->SetHandle(LoadIconA(Instance, ResourceName));
  return AdoptIcon(std::move(icon));
}

void TIconList::Clear() {
  TIconListUpdate update(*this);
  // Going from the back means no remaining entry has to shift.
  for (int i = Count() - 1; i >= 0; --i) Delete(i);
}

void TIconList::Delete(int Index) {
  CheckIndex(Index, Count());
  auto it = FList.begin() + Index;
  // Detached first: freeing an icon must not report a change of a list it has left.
  if (*it) (*it)->OnChange = nullptr;
  FList.erase(it);
  NotifyChange();
}

void TIconList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1, Count());
  CheckIndex(Index2, Count());
  std::swap(FList[static_cast<std::size_t>(Index1)], FList[static_cast<std::size_t>(Index2)]);
  NotifyChange();
}

void TIconList::Move(int CurIndex, int NewIndex) {
  // Equal indices return before the range checks and without a notice.
  if (CurIndex == NewIndex) return;
  CheckIndex(CurIndex, Count());
  CheckIndex(NewIndex, Count());
  auto icon = std::move(FList[static_cast<std::size_t>(CurIndex)]);
  FList.erase(FList.begin() + CurIndex);
  // NewIndex is the final place, counted after the removal: moving 0 to 2 in A B C D leaves B C D,
  // then gives B C A D.
  FList.insert(FList.begin() + NewIndex, std::move(icon));
  NotifyChange();
}

// Compares addresses, not pictures, so the source passed to Add is not found; nil finds the first
// nil entry.
int TIconList::IndexOf(const TIcon* Icon) const {
  for (std::size_t i = 0; i < FList.size(); ++i)
    if (FList[i].get() == Icon) return static_cast<int>(i);
  return -1;
}

void TIconList::Insert(int Index, const TIcon* Icon) {
  CheckIndex(Index, Count() + 1);
  auto copy = std::make_unique<TIcon>();
  copy->Assign(Icon);
  Watch(copy.get());
  FList.insert(FList.begin() + Index, std::move(copy));
  NotifyChange();
}

void TIconList::InsertFromResource(int Index, HINSTANCE Instance, const char* ResourceName) {
  TIcon icon;
  icon.SetHandle(LoadIconA(Instance, ResourceName));
  Insert(Index, &icon);
}

void TIconList::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  // A nested close stays silent: Clear inside Assign brings the count from 2 to 1, and the outer
  // close then notifies once.
  if (FUpdateCount == 0) NotifyChange();
}

int TIconList::AdoptIcon(std::unique_ptr<TIcon> Icon) {
  Watch(Icon.get());
  FList.push_back(std::move(Icon));
  NotifyChange();
  return Count() - 1;
}

void TIconList::IconModified(TObject*) { NotifyChange(); }

void TIconList::Assign(const TPersistent* Source) {
  if (!Source) {
    Clear();
    return;
  }
  if (auto* list = dynamic_cast<const TIconList*>(Source)) {
    // Without this check, Clear would empty the source before it is copied.
    if (list == this) return;
    TIconListUpdate update(*this);
    Clear();
    for (const auto& icon : list->FList) {
      // Nil entries are carried over too, so every index matches the source list.
      if (icon) Add(icon.get());
      else AdoptIcon(nullptr);
    }
    return;
  }
  if (auto* icon = dynamic_cast<const TIcon*>(Source)) {
    TIconListUpdate update(*this);
    Clear();
    Add(icon);
    return;
  }
  TPersistent::Assign(Source);
}

void TIconList::DefineProperties(TFiler* Filer) {
  bool hasData = Count() > 0;
  auto* ancestor = dynamic_cast<const TIconList*>(Filer->Ancestor());
  if (hasData && ancestor && ancestor->Count() == Count()) {
    hasData = false;
    for (int i = 0; i < Count() && !hasData; ++i) hasData = IconAt(i) != ancestor->IconAt(i);
  }
  Filer->DefineBinaryProperty(
      "Icons", [this](TStream& S) { ReadIconsData(S); }, [this](TStream& S) { WriteIconsData(S); }, hasData);
}

void TIconList::ReadIconsData(TStream& Stream) {
  TIconListUpdate update(*this);
  Clear();
  // A zero or negative count leaves the list empty. The check below multiplies in 64 bits, since
  // 0x40000000 * 4 would overflow 32.
  std::int32_t count = ReadIconInt(Stream);
  // Every entry takes at least its size field: a count the rest cannot hold is damage,
  // refused before a single entry is made.
  if (count > 0 && static_cast<std::int64_t>(count) * 4 > Stream.Size() - Stream.Position())
    throw EReadError("Stream read error");
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t size = ReadIconInt(Stream);
    if (size <= 0) {
      AdoptIcon(nullptr);
      continue;
    }
    // A size past the end would otherwise allocate whatever the stream claims.
    if (size > Stream.Size() - Stream.Position()) throw EReadError("Stream read error");
    // The icon loads from its own block, so it cannot read into the next entry, and Stream already
    // stands at that entry however much the loader consumes.
    TMemoryStream data;
    data.SetSize(size);
    Stream.ReadBuffer(data.Memory(), size);
    data.SetPosition(0);
    auto icon = std::make_unique<TIcon>();
    icon->LoadFromStream(data);
    // Adopted only after loading succeeded; an icon that throws never enters the list.
    AdoptIcon(std::move(icon));
  }
}

void TIconList::WriteIconsData(TStream& Stream) const {
  WriteIconInt(Stream, Count());
  for (const auto& icon : FList) {
    if (!icon || icon->Empty()) {
      WriteIconInt(Stream, 0);
      continue;
    }
    // The size goes in front of the data, so the icon is saved to memory first to learn it. A nil
    // entry and a 100-byte icon take 4 + 4 + 4 + 100 = 112 bytes in all.
    TMemoryStream data;
    icon->SaveToStream(data);
    WriteIconInt(Stream, static_cast<std::int32_t>(data.Size()));
    Stream.WriteBuffer(data.Memory(), data.Size());
  }
}
