// Field and index definitions and the database error helpers: what a dataset describes before it
// has field objects.
#include <memory>

#include "platform/rtl/DB.h"

#include "platform/core/Locale.h"

using namespace dbconsts;

void DatabaseError(const std::string& Message, const TComponent* Component) {
  // Prefixes the component's name when it has one, so the message shows where it came from.
  // Neither this function nor DatabaseErrorFmt returns, and callers rely on that instead of
  // handling a failed check further.
  if (Component && !Component->Name().empty()) throw EDatabaseError(Component->Name() + ": " + Message);
  throw EDatabaseError(Message);
}

void DatabaseErrorFmt(std::string_view Template, std::initializer_list<TVarRec> Args, const TComponent* Component) {
  DatabaseError(Format(Template, Args), Component);
}

std::vector<std::string> ExtractFieldNames(std::string_view Fields) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // Splits at semicolons, trims each piece and drops empty ones: "Id; Name;" gives Id and Name.
  // When no semicolon is left, end becomes the length, so start passes it and the loop ends.
  while (start <= Fields.size()) {
    std::size_t end = Fields.find(';', start);
    if (end == std::string_view::npos) end = Fields.size();
    std::string name = Trim(Fields.substr(start, end - start));
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  return names;
}

// ---------------------------------------------------------------------------------
// Name searches

std::string TNameKeys::Prepare(const std::string& Name, std::size_t Count) const {
  const LCID locale = GetUserDefaultLCID();
  // Collation keys are only comparable within one locale, so a change of the user's locale
  // discards all that were made.
  if (locale != locale_) {
    entries_.clear();
    locale_ = locale;
  }
  // Entries past Count stay: a list built again (at each open of a table) adds the
  // names it had, whose keys are then at hand.
  if (entries_.size() < Count) entries_.resize(Count);
  // The slot at Count is tried first: when a list is rebuilt in the same order, the name about to
  // be added as number Count had its key made there last time.
  if (Count < entries_.size() && entries_[Count].Made && entries_[Count].Name == Name) return entries_[Count].Key;
  for (const TEntry& e : entries_)
    if (e.Made && e.Name == Name) return e.Key;
  // A key computed here is returned without being stored.
  return CollationKeyA(locale, NORM_IGNORECASE, Name);
}

void TNameKeys::Remake(TEntry& Entry, const std::string& Name) const {
  Entry.Name = Name;
  // Uses the locale last set by Prepare, not the current one, so that all stored keys stay
  // comparable with each other.
  Entry.Key = CollationKeyA(locale_, NORM_IGNORECASE, Name);
  Entry.Made = true;
}

// ---------------------------------------------------------------------------------
// Field definitions

TField* TFieldDef::CreateField(TComponent* AOwner) const {
  // Owned here until it is set up: a field that fails half-way is freed (and leaves its owner).
  std::unique_ptr<TField> f{CreateFieldOfType(DataType, AOwner)};
  if (!f) DatabaseErrorFmt("Field '%s' is of an unknown type", {Name});
  switch (DataType) {
    // Only these types take their size from the definition as it stands. BCD takes it only when
    // positive, and other types keep what their field class set.
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftBytes:
    case ftVarBytes: f->SetSize(Size); break;
    case ftBCD:
      if (Size > 0) f->SetSize(Size);
      break;
    default: break;
  }
  f->SetFieldName(Name);
  f->SetRequired(Required);
  f->fieldNo_ = FieldNo;
  // Attached last, so the dataset receives a field that already has its name, size and number.
  if (owner_ && owner_->DataSet()) f->SetDataSet(owner_->DataSet());
  // Ownership is given up only here, after every step that could throw.
  return f.release();
}

void TFieldDef::Assign(const TPersistent* Source) {
  // FieldNo and owner_ are not copied: they describe the place in a list, which AddFieldDef has
  // set for the target.
  if (auto* d = dynamic_cast<const TFieldDef*>(Source)) {
    Name = d->Name;
    DataType = d->DataType;
    Size = d->Size;
    Required = d->Required;
    Precision = d->Precision;
    return;
  }
  TPersistent::Assign(Source);
}

TFieldDef* TFieldDefs::AddFieldDef() {
  items_.push_back(std::make_unique<TFieldDef>());
  items_.back()->owner_ = this;
  // Counted after the push, so numbers start at 1: the first definition gets 1 although its index
  // is 0.
  items_.back()->FieldNo = Count();
  updated_ = false;
  return items_.back().get();
}

TFieldDef* TFieldDefs::Add(const std::string& Name, TFieldType DataType, int Size, bool Required) {
  // Checked before AddFieldDef, so a refused duplicate leaves no blank definition behind.
  if (IndexOf(Name) >= 0) DatabaseErrorFmt(SDuplicateFieldName, {Name}, dataSet_);
  TFieldDef* d = AddFieldDef();
  d->Name = Name;
  d->DataType = DataType;
  d->Size = Size;
  d->Required = Required;
  return d;
}

void TFieldDefs::Clear() {
  items_.clear();
  updated_ = false;
}

void TFieldDefs::Delete(int Index) {
  // Called only for its range check, which raises EListError before erase could be given a bad
  // position.
  Items(Index);
  items_.erase(items_.begin() + Index);
  // Keeps FieldNo equal to index + 1: removing the second of four leaves 1, 2, 3.
  Renumber();
}

void TFieldDefs::Renumber() {
  for (std::size_t i = 0; i < items_.size(); ++i) items_[i]->FieldNo = static_cast<int>(i) + 1;
}

TFieldDef* TFieldDefs::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return items_[static_cast<std::size_t>(Index)].get();
}

int TFieldDefs::IndexOf(const std::string& Name) const {
  // Names are read through the function at search time, since Name is a plain member that can
  // change without the list hearing of it.
  return keys_.IndexOf(Name, items_.size(), [this](std::size_t k) -> const std::string& { return items_[k]->Name; });
}

TFieldDef* TFieldDefs::Find(const std::string& Name) const {
  int i = IndexOf(Name);
  // An unknown name is an error here; use IndexOf, which gives a negative result, where absence is
  // expected.
  if (i < 0) DatabaseErrorFmt(SFieldNotFound, {Name}, dataSet_);
  return items_[static_cast<std::size_t>(i)].get();
}

void TFieldDefs::Update() {
  if (dataSet_ && !updated_) {
    dataSet_->InitFieldDefs();
    // Set after the call for two reasons: adding definitions clears the flag, and if InitFieldDefs
    // throws, the next Update tries again.
    updated_ = true;
  }
}

void TFieldDefs::Assign(const TPersistent* Source) {
  if (auto* d = dynamic_cast<const TFieldDefs*>(Source)) {
    // Without this test, clearing items_ would destroy the very definitions about to be copied.
    if (d == this) return;
    items_.clear();
    for (const auto& item : d->items_) AddFieldDef()->Assign(item.get());
    // Copied definitions do not count as read from the dataset, so a later Update still asks it.
    updated_ = false;
    return;
  }
  TPersistent::Assign(Source);
}

bool FieldDefExists(const TFieldDefs& FieldDefs, const std::string& Name) { return FieldDefs.IndexOf(Name) >= 0; }

// ---------------------------------------------------------------------------------
// Index definitions

void TIndexDef::Assign(const TPersistent* Src) {
  if (auto* d = dynamic_cast<const TIndexDef*>(Src)) {
    Name = d->Name;
    Fields = d->Fields;
    Options = d->Options;
    DescFields = d->DescFields;
    CaseInsFields = d->CaseInsFields;
    Expression = d->Expression;
    Source = d->Source;
    return;
  }
  TPersistent::Assign(Src);
}

TIndexDef* TIndexDefs::AddIndexDef() {
  items_.push_back(std::make_unique<TIndexDef>());
  updated_ = false;
  return items_.back().get();
}

TIndexDef* TIndexDefs::Add(const std::string& Name, const std::string& Fields, TIndexOptions Options) {
  TIndexDef* d = AddIndexDef();
  d->Name = Name;
  d->Fields = Fields;
  d->Options = Options;
  return d;
}

void TIndexDefs::Clear() {
  items_.clear();
  updated_ = false;
}

void TIndexDefs::Delete(int Index) {
  // Range check only, as in TFieldDefs::Delete; index definitions carry no number, so nothing is
  // renumbered.
  Items(Index);
  items_.erase(items_.begin() + Index);
}

TIndexDef* TIndexDefs::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return items_[static_cast<std::size_t>(Index)].get();
}

int TIndexDefs::IndexOf(const std::string& Name) const {
  // The searched name is prepared once and then compared with each definition; the first match
  // wins.
  TAnsiSameTextWith same(Name);
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (same.Matches(items_[i]->Name)) return static_cast<int>(i);
  return -1;
}

TIndexDef* TIndexDefs::Find(const std::string& Name) const {
  int i = IndexOf(Name);
  if (i < 0) DatabaseErrorFmt(SIndexNotFound, {Name}, dataSet_);
  return items_[static_cast<std::size_t>(i)].get();
}

// Finds the first index whose leading fields are the wanted ones in the same order. "A;B" is
// served by an index on "A;B;C", but not by one on "B;A" or on "A" alone. Null means that none
// fits.
TIndexDef* TIndexDefs::GetIndexForFields(const std::string& Fields, bool CaseInsensitive) const {
  std::vector<std::string> wanted = ExtractFieldNames(Fields);
  if (wanted.empty()) return nullptr;
  for (const auto& def : items_) {
    // An expression index is not described by a plain list of fields, so it cannot be compared
    // here.
    if (def->Options.Contains(ixExpression)) continue;
    // Case handling must agree both ways: a case-insensitive index is not offered for a
    // case-sensitive request either.
    if (CaseInsensitive != def->Options.Contains(ixCaseInsensitive)) continue;
    std::vector<std::string> have = ExtractFieldNames(def->Fields);
    // Also keeps have[i] below within range.
    if (have.size() < wanted.size()) continue;
    bool match = true;
    for (std::size_t i = 0; i < wanted.size() && match; ++i) match = AnsiSameText(have[i], wanted[i]);
    if (match) return def.get();
  }
  return nullptr;
}

void TIndexDefs::Update() {
  if (dataSet_ && !updated_) {
    dataSet_->UpdateIndexDefs();
    // Set only on success, so an error in UpdateIndexDefs leaves the list due for another attempt.
    updated_ = true;
  }
}

void TIndexDefs::Assign(const TPersistent* Source) {
  if (auto* d = dynamic_cast<const TIndexDefs*>(Source)) {
    // Assigning a list to itself must not reach clear(), which would empty the source as well.
    if (d == this) return;
    items_.clear();
    for (const auto& item : d->items_) AddIndexDef()->Assign(item.get());
    updated_ = false;
    return;
  }
  TPersistent::Assign(Source);
}
