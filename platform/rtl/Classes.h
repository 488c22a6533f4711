// The framework's non-visual base classes: root object, persistent objects with
// Assign, the pointer list, 8-bit string lists and streams.
//
// The framework reports failure by raising (the E… classes below, all derived from
// Exception). An object belongs to one thread at a time unless its class says otherwise
// (TThreadList, TThread). Ownership is explicit: a component frees the components it
// owns, a collection its items; lists and streams over handles own nothing they point to.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/WinTypes.h"
#include "platform/rtl/SysUtils.h"

// Root of the class tree.
class TObject {
public:
  virtual ~TObject() = default;
  virtual std::string ClassName() const { return "TObject"; }
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class EListError : public Exception {
public:
  using Exception::Exception;
};

class EStringListError : public Exception {
public:
  using Exception::Exception;
};

class EStreamError : public Exception {
public:
  using Exception::Exception;
};

class EFCreateError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

class EFOpenError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

class EReadError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

class EWriteError : public EStreamError {
public:
  using EStreamError::EStreamError;
};

// ---------------------------------------------------------------------------------

class TClassInfo;
class TBasicAction;
struct TPropInfo;
class TFiler;
class TReader;
class TWriter;

// An object that can copy itself from another one. Assign asks the source to
// AssignTo the target; a pairing that neither side knows raises EConvertError
// "Cannot assign a <source class> to a <target class>".
class TPersistent : public TObject {
public:
  std::string ClassName() const override { return "TPersistent"; }
  virtual void Assign(const TPersistent* Source);
  // The published properties of the object's class (platform/rtl/TypInfo.h).
  virtual const TClassInfo* ClassInfo() const;

protected:
  virtual void AssignTo(TPersistent* Dest) const;
  [[noreturn]] void AssignError(const TPersistent* Source) const;
  // Values a form stream keeps besides the published properties (Filer->DefineProperty).
  virtual void DefineProperties(TFiler* /*Filer*/) {}

private:
  friend class TReader;
  friend class TWriter;
};

namespace rtl {

// Quicksort over [L, R] with a copied pivot: setPivot(i) copies item i aside,
// comparePivot(i) compares item i with that copy, swap(i, j) exchanges two items.
// Scans are bounded, so an inconsistent comparison cannot run outside the range.
template <class SetPivot, class ComparePivot, class Swap>
void QuickSort(int L, int R, SetPivot setPivot, ComparePivot comparePivot, Swap swap) {
  while (L < R) {
    int I = L, J = R;
    setPivot(L + (R - L) / 2);
    do {
      while (I < R && comparePivot(I) < 0) ++I;
      while (J > L && comparePivot(J) > 0) --J;
      if (I <= J) {
        if (I != J) swap(I, J);
        ++I;
        --J;
      }
    } while (I <= J);
    // Recurse into the smaller part, loop on the larger one.
    if (J - L < R - I) {
      if (L < J) QuickSort(L, J, setPivot, comparePivot, swap);
      L = I;
    } else {
      if (I < R) QuickSort(I, R, setPivot, comparePivot, swap);
      R = J;
    }
  }
}

// Capacity step of the framework's growing lists.
inline int GrowDelta(int capacity) { return capacity > 64 ? capacity / 4 : capacity > 8 ? 16 : 4; }

}  // namespace rtl

// ---------------------------------------------------------------------------------

using TListSortCompare = std::function<int(void* Item1, void* Item2)>;

// A list of untyped pointers; it owns nothing they point to. An index outside
// 0..Count()-1 (0..Count() for Insert) raises EListError "List index out of bounds (n)".
class TList : public TObject {
public:
  std::string ClassName() const override { return "TList"; }

  int Add(void* Item);
  void Clear();
  void Delete(int Index);
  void Exchange(int Index1, int Index2);
  void* Extract(void* Item);  // removes the first occurrence and returns it (nullptr when absent)
  void* First() const;
  void* Last() const;
  int IndexOf(void* Item) const;
  void Insert(int Index, void* Item);
  void Move(int CurIndex, int NewIndex);
  int Remove(void* Item);  // index it had, -1 when absent
  void Pack();  // drops nullptr items
  void Sort(const TListSortCompare& Compare);

  int Capacity() const { return static_cast<int>(items_.size()); }
  void SetCapacity(int NewCapacity);
  int Count() const { return count_; }
  void SetCount(int NewCount);
  void* Get(int Index) const;
  void Put(int Index, void* Item);
  void* Items(int Index) const { return Get(Index); }
  void** List() { return items_.data(); }

private:
  [[noreturn]] static void Error(const char* Template, int Value);
  void Grow();

  std::vector<void*> items_;  // its size is the capacity
  int count_ = 0;
};

// ---------------------------------------------------------------------------------

class TStream;

enum TDuplicates { dupIgnore, dupAccept, dupError };

// A pointer list behind a lock of its own, for lists that several threads share.
// LockList takes the lock (which the same thread may take again) and hands out the
// list; every LockList needs its UnlockList. The other calls take the lock themselves.
class TThreadList : public TObject {
public:
  TThreadList() = default;
  TThreadList(const TThreadList&) = delete;
  TThreadList& operator=(const TThreadList&) = delete;
  std::string ClassName() const override { return "TThreadList"; }

  // dupIgnore (the default): an item already listed is not added again; dupAccept
  // adds it; dupError raises EListError "List does not allow duplicates ($<item>)".
  void Add(void* Item);
  void Clear();
  void Remove(void* Item);  // the first occurrence; nothing when absent
  TList* LockList();
  void UnlockList();

  TDuplicates Duplicates = dupIgnore;

private:
  std::recursive_mutex lock_;
  TList list_;
};

// A thread running Execute. A subclass creates it suspended and calls Start at the end
// of its own constructor (so Execute never sees a half-built object), and stops it
// (Terminate, whatever wakes it, WaitFor) in its own destructor before its members go.
// The destructor here only waits for a thread still running.
enum TThreadPriority : std::uint8_t { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

using TThreadMethod = std::function<void()>;

class TThread : public TObject {
public:
  explicit TThread(bool CreateSuspended);
  ~TThread() override;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;
  std::string ClassName() const override { return "TThread"; }

  void Start();  // once; nothing for a thread already started
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  bool Finished() const { return finished_; }
  // Waits for Execute to end; its ReturnValue. 0 at once for a thread never started.
  int WaitFor();
  TThreadPriority Priority() const { return priority_; }
  void SetPriority(TThreadPriority Value);
  DWORD ThreadID() const { return threadId_; }
  int ReturnValue = 0;
  // Runs after Execute, through Synchronize, before the thread counts as finished.
  TNotifyEvent OnTerminate;
  // The thread deletes itself once Execute and OnTerminate have run; nobody else may.
  bool FreeOnTerminate = false;

  // Runs Method on the thread that runs the application while this thread waits (at once
  // when called there); what Method raises is raised again in the caller.
  void Synchronize(const TThreadMethod& Method) { Synchronize(this, Method); }
  static void Synchronize(TThread* Thread, const TThreadMethod& Method);

protected:
  virtual void Execute() = 0;
  virtual void DoTerminate();

private:
  static DWORD Entry(void* Self);
  void* handle_ = nullptr;
  DWORD threadId_ = 0;
  bool started_ = false;
  std::atomic<bool> terminated_{false}, finished_{false};
  TThreadPriority priority_ = tpNormal;
};

// The thread that runs the application: the one that started the program.
extern const DWORD MainThreadID;
// Runs the calls waiting in Synchronize, in order; on the application's thread only
// (elsewhere nothing). True when any ran. The message loop calls it when woken.
bool CheckSynchronize();
// Called each time a call starts waiting in Synchronize, from the waiting thread: the
// message loop installs a hook that wakes the application's thread (a posted null message).
void SetWakeMainThread(std::function<void()> Hook);

// Abstract list of 8-bit (UTF-8) lines, each with an object reference it does not own.
class TStrings : public TPersistent {
public:
  std::string ClassName() const override { return "TStrings"; }

  // Storage, supplied by the descendant.
  virtual std::string Get(int Index) const = 0;
  virtual int GetCount() const = 0;
  virtual TObject* GetObject(int Index) const;
  virtual void Put(int Index, const std::string& S);
  virtual void PutObject(int Index, TObject* AObject);
  virtual void Insert(int Index, const std::string& S) = 0;
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;
  virtual int GetCapacity() const { return GetCount(); }
  virtual void SetCapacity(int /*NewCapacity*/) {}

  virtual int Add(const std::string& S);
  virtual int AddObject(const std::string& S, TObject* AObject);
  void Append(const std::string& S) { Add(S); }
  virtual void AddStrings(const TStrings& Strings);
  void Assign(const TPersistent* Source) override;
  void BeginUpdate();
  void EndUpdate();
  bool Equals(const TStrings& Strings) const;
  virtual void Exchange(int Index1, int Index2);
  virtual int IndexOf(const std::string& S) const;
  int IndexOfName(const std::string& Name) const;
  int IndexOfObject(TObject* AObject) const;
  void InsertObject(int Index, const std::string& S, TObject* AObject);
  virtual void Move(int CurIndex, int NewIndex);

  virtual void LoadFromFile(const std::string& FileName);
  virtual void LoadFromStream(TStream& Stream);
  virtual void SaveToFile(const std::string& FileName) const;
  virtual void SaveToStream(TStream& Stream) const;

  int Count() const { return GetCount(); }
  int Capacity() const { return GetCapacity(); }
  std::string Strings(int Index) const { return Get(Index); }
  TObject* Objects(int Index) const { return GetObject(Index); }
  // Every line followed by CR LF; setting splits at CR, LF or CR LF.
  std::string Text() const { return GetTextStr(); }
  void SetText(std::string_view Value) { SetTextStr(Value); }
  // Lines separated by commas; a line with blanks, commas or quotes is quoted.
  std::string CommaText() const;
  void SetCommaText(std::string_view Value);
  // "name=value" lines: the part before the first "=", the line's value by name.
  std::string Names(int Index) const;
  std::string Values(const std::string& Name) const;
  void SetValue(const std::string& Name, const std::string& Value);  // "" deletes the line
  std::string ValueFromIndex(int Index) const;

protected:
  virtual std::string GetTextStr() const;
  virtual void SetTextStr(std::string_view Value);
  virtual void SetUpdateState(bool /*Updating*/) {}
  // Locale comparison used by IndexOf; the string list makes it follow CaseSensitive.
  virtual int CompareStrings(const std::string& S1, const std::string& S2) const;
  [[noreturn]] static void Error(const char* Template, int Value);
  [[noreturn]] static void Error(const char* Message);
  int UpdateCount() const { return updateCount_; }

private:
  int updateCount_ = 0;
};

struct TStringItem {
  std::string FString;
  TObject* FObject = nullptr;
};

// The storage string list, optionally sorted in locale order.
class TStringList : public TStrings {
public:
  ~TStringList() override;
  std::string ClassName() const override { return "TStringList"; }

  std::string Get(int Index) const override;
  int GetCount() const override { return count_; }
  TObject* GetObject(int Index) const override;
  void Put(int Index, const std::string& S) override;
  void PutObject(int Index, TObject* AObject) override;
  void Insert(int Index, const std::string& S) override;
  void Delete(int Index) override;
  void Clear() override;
  int GetCapacity() const override { return static_cast<int>(list_.size()); }
  void SetCapacity(int NewCapacity) override;

  int Add(const std::string& S) override;
  void Exchange(int Index1, int Index2) override;
  // Binary search of a sorted list: true when found; Index is the first match or
  // the insertion point.
  virtual bool Find(const std::string& S, int& Index) const;
  int IndexOf(const std::string& S) const override;
  virtual void Sort();

  bool Sorted() const { return sorted_; }
  void SetSorted(bool Value);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates Value) { duplicates_ = Value; }
  bool CaseSensitive() const { return caseSensitive_; }
  void SetCaseSensitive(bool Value);

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

protected:
  virtual void Changed();
  virtual void Changing();
  void SetUpdateState(bool Updating) override;
  int CompareStrings(const std::string& S1, const std::string& S2) const override;
  void InsertItem(int Index, const std::string& S);

private:
  void CheckIndex(int Index) const;
  void ExchangeItems(int Index1, int Index2);

  std::vector<TStringItem> list_;  // its size is the capacity
  int count_ = 0;
  bool sorted_ = false;
  TDuplicates duplicates_ = dupIgnore;
  bool caseSensitive_ = false;
};

// ---------------------------------------------------------------------------------
// Streams

inline constexpr int soFromBeginning = 0;
inline constexpr int soFromCurrent = 1;
inline constexpr int soFromEnd = 2;

// A position in a sequence of bytes. Read/Write report short counts instead of raising;
// the Buffer forms and CopyFrom raise EReadError/EWriteError when a count falls short.
class TStream : public TObject {
public:
  std::string ClassName() const override { return "TStream"; }

  // Return the number of bytes moved, which may be short at the end of the data.
  virtual std::int64_t Read(void* Buffer, std::int64_t Count) = 0;
  virtual std::int64_t Write(const void* Buffer, std::int64_t Count) = 0;
  // Returns the new position.
  virtual std::int64_t Seek(std::int64_t Offset, int Origin) = 0;

  // All or nothing: EReadError "Stream read error" / EWriteError "Stream write error".
  void ReadBuffer(void* Buffer, std::int64_t Count);
  void WriteBuffer(const void* Buffer, std::int64_t Count);
  // Copies Count bytes from Source's position; Count 0 copies the whole of Source
  // from its start. Returns the bytes copied.
  std::int64_t CopyFrom(TStream& Source, std::int64_t Count);

  std::int64_t Position() { return Seek(0, soFromCurrent); }
  void SetPosition(std::int64_t Pos) { Seek(Pos, soFromBeginning); }
  virtual std::int64_t Size();
  virtual void SetSize(std::int64_t NewSize);
};

// A growable block of memory.
class TMemoryStream : public TStream {
public:
  std::string ClassName() const override { return "TMemoryStream"; }

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, int Origin) override;
  std::int64_t Size() override { return size_; }
  void SetSize(std::int64_t NewSize) override;

  void* Memory() { return data_.data(); }
  const void* Memory() const { return data_.data(); }
  void Clear();
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const std::string& FileName);
  void SaveToStream(TStream& Stream);
  void SaveToFile(const std::string& FileName);

private:
  std::vector<std::uint8_t> data_;  // its size is the capacity
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
};

// A stream over an 8-bit string.
class TStringStream : public TStream {
public:
  explicit TStringStream(std::string AString = {}) : data_(std::move(AString)) {}
  std::string ClassName() const override { return "TStringStream"; }

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, int Origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
  void SetSize(std::int64_t NewSize) override;

  std::string ReadString(std::int64_t Count);
  void WriteString(std::string_view AString);
  const std::string& DataString() const { return data_; }

private:
  std::string data_;
  std::int64_t position_ = 0;
};

// A stream over an open file handle, which it does not close.
class THandleStream : public TStream {
public:
  explicit THandleStream(HANDLE AHandle) : handle_(AHandle) {}
  std::string ClassName() const override { return "THandleStream"; }

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  // -1 when the system refuses the seek.
  std::int64_t Seek(std::int64_t Offset, int Origin) override;
  std::int64_t Size() override;
  // Truncates or extends the file (EOSError on failure); the position stays where it
  // was unless it is now past the end.
  void SetSize(std::int64_t NewSize) override;

  HANDLE Handle() const { return handle_; }

protected:
  HANDLE handle_;
};

// Open modes of TFileStream: one access mode or'ed with one share mode, or fmCreate
// (create or truncate, read and write) with an optional share mode.
inline constexpr WORD fmOpenRead = 0x0000;
inline constexpr WORD fmOpenWrite = 0x0001;
inline constexpr WORD fmOpenReadWrite = 0x0002;
inline constexpr WORD fmShareCompat = 0x0000;  // as exclusive
inline constexpr WORD fmShareExclusive = 0x0010;
inline constexpr WORD fmShareDenyWrite = 0x0020;
inline constexpr WORD fmShareDenyRead = 0x0030;
inline constexpr WORD fmShareDenyNone = 0x0040;
inline constexpr WORD fmCreate = 0xFF00;

// A file opened by name, closed with the stream. Failure raises EFOpenError
// "Cannot open file "<name>". <reason>" or EFCreateError "Cannot create file ...".
class TFileStream : public THandleStream {
public:
  TFileStream(const std::string& FileName, WORD Mode);
  TFileStream(const std::u16string& FileName, WORD Mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  std::string ClassName() const override { return "TFileStream"; }

  const std::string& FileName() const { return fileName_; }

private:
  std::string fileName_;
};

// ---------------------------------------------------------------------------------
// Small sets of enumeration values, as the framework's set types are used.

template <class E>
class TSet {
public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> Items) {
    for (E e : Items) bits_ |= Bit(e);
  }
  static constexpr TSet FromBits(std::uint64_t Bits) {
    TSet s;
    s.bits_ = Bits;
    return s;
  }

  constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr std::uint64_t Bits() const { return bits_; }
  constexpr TSet& Include(E e) {
    bits_ |= Bit(e);
    return *this;
  }
  constexpr TSet& Exclude(E e) {
    bits_ &= ~Bit(e);
    return *this;
  }
  constexpr TSet operator+(TSet o) const { return FromBits(bits_ | o.bits_); }
  constexpr TSet operator-(TSet o) const { return FromBits(bits_ & ~o.bits_); }
  constexpr TSet operator*(TSet o) const { return FromBits(bits_ & o.bits_); }
  constexpr bool operator==(const TSet&) const = default;

private:
  static constexpr std::uint64_t Bit(E e) { return std::uint64_t{1} << static_cast<unsigned>(e); }
  std::uint64_t bits_ = 0;
};

// ---------------------------------------------------------------------------------
// Components

class EComponentError : public Exception {
public:
  using Exception::Exception;
};

enum TOperation { opInsert, opRemove };

enum TComponentStateItem {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance
};
using TComponentState = TSet<TComponentStateItem>;

// A component owns the components created with it as owner and frees them with
// itself. Components that refer to one another ask for a free notification, so
// each learns (Notification with opRemove) when the other goes away.
class TComponent : public TPersistent {
public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  std::string ClassName() const override { return "TComponent"; }
  const TClassInfo* ClassInfo() const override;  // publishes Name and Tag

  TComponent* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  // A name is empty or an identifier, unique among the owner's components
  // (compared without case); EComponentError otherwise.
  virtual void SetName(const std::string& NewName);
  std::intptr_t Tag() const { return tag_; }
  void SetTag(std::intptr_t Value) { tag_ = Value; }
  TComponentState ComponentState() const { return state_; }

  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int Index) const;  // EListError outside 0..ComponentCount-1
  int ComponentIndex() const;  // position in the owner's list, -1 without owner
  TComponent* FindComponent(const std::string& AName) const;

  // Moves ownership: AComponent leaves its old owner and joins this one.
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  void DestroyComponents();
  void Destroying();

  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // Marks this component (and what it owns) as being designed.
  void SetDesigning(bool Value, bool SetChildren = true);

  // An action offered to this component as its target: true when it carried the
  // action out (or brought it up to date). By default the action decides, through
  // HandlesTarget and ExecuteTarget / UpdateTarget.
  virtual bool ExecuteAction(TBasicAction* Action);
  virtual bool UpdateAction(TBasicAction* Action);

  // Components that live inside another component of the form (not the form itself)
  // answer true: a form stream writes them nested under that component, and reading
  // gives them back to it through SetParentComponent.
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }

  using TGetChildProc = std::function<void(TComponent* Child)>;

protected:
  // Hands the components nested under this one to a form writer, in order.
  virtual void GetChildren(const TGetChildProc& Proc, TComponent* Root) {
    (void)Proc;
    (void)Root;
  }
  // The reader puts a component that HasParent under the component it was nested in.
  virtual void SetParentComponent(TComponent* Value) { (void)Value; }
  // Moves a nested child to a position among this component's children.
  virtual void SetChildOrder(TComponent* Child, int Order) {
    (void)Child;
    (void)Order;
  }
  // Called once the component has been read; clears csLoading.
  virtual void Loaded();
  // Told about components inserted into or removed from the owner, and about the
  // end of components this one asked to be notified of.
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  virtual void ValidateRename(TComponent* AComponent, const std::string& CurName, const std::string& NewName);
  void SetLoading(bool Value);

private:
  friend class TReader;
  friend class TWriter;

  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  void RemoveNotification(TComponent* AComponent);

  TComponent* owner_ = nullptr;
  std::string name_;
  std::intptr_t tag_ = 0;
  TComponentState state_;
  std::vector<TComponent*> components_;  // owned
  std::vector<TComponent*> notifications_;  // not owned, both ways
};

// ---------------------------------------------------------------------------------
// Actions: a command that clients (controls, menu items) are linked to, so that they
// show its state and run it.

// The tie between an action and one client. The action tells its links of every
// change; a link outlives neither its client nor (it is cleared then) its action.
class TBasicActionLink : public TObject {
public:
  explicit TBasicActionLink(TObject* AClient) { (void)AClient; }
  ~TBasicActionLink() override;
  std::string ClassName() const override { return "TBasicActionLink"; }
  // Runs the action (with the client as its component); false when it did nothing.
  virtual bool Execute(TComponent* AComponent = nullptr);
  virtual bool Update();
  TBasicAction* Action() const { return FAction; }
  virtual void SetAction(TBasicAction* Value);
  // Called when the action changes (the client copies what it shows from it).
  TNotifyEvent OnChange;

protected:
  friend class TBasicAction;
  virtual void Change();
  TBasicAction* FAction = nullptr;
};

class TBasicAction : public TComponent {
public:
  explicit TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}
  ~TBasicAction() override;
  std::string ClassName() const override { return "TBasicAction"; }

  // Whether the action can work on a target, and doing so.
  virtual bool HandlesTarget(TObject* Target) {
    (void)Target;
    return false;
  }
  virtual void UpdateTarget(TObject* Target) { (void)Target; }
  virtual void ExecuteTarget(TObject* Target) { (void)Target; }
  // OnExecute / OnUpdate; true when there was a handler.
  virtual bool Execute();
  virtual bool Update();
  // The component that caused the execution (a control, a menu item), while it runs.
  TComponent* ActionComponent() const { return FActionComponent; }
  void SetActionComponent(TComponent* Value);

  void RegisterChanges(TBasicActionLink* Link);
  void UnRegisterChanges(TBasicActionLink* Link);

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Tells every link.
  virtual void Change();
  std::vector<TBasicActionLink*> FClients;

private:
  TComponent* FActionComponent = nullptr;
};

// ---------------------------------------------------------------------------------
// Collections

class TCollection;

// One element of a TCollection; it joins its collection when created with one and
// leaves it when destroyed.
class TCollectionItem : public TPersistent {
public:
  explicit TCollectionItem(TCollection* ACollection);
  ~TCollectionItem() override;
  TCollectionItem(const TCollectionItem&) = delete;
  TCollectionItem& operator=(const TCollectionItem&) = delete;
  std::string ClassName() const override { return "TCollectionItem"; }

  TCollection* Collection() const { return collection_; }
  void SetCollection(TCollection* Value);
  int ID() const { return id_; }
  int Index() const;  // -1 outside a collection
  virtual void SetIndex(int Value);
  virtual std::string GetDisplayName() const { return ClassName(); }

protected:
  // Tells the collection that this item (or, with AllItems, every item) changed.
  void Changed(bool AllItems);

private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
  int id_ = 0;
};

// Makes a new item inside the collection, the stand-in for the collection's item class.
using TCollectionItemClass = std::function<TCollectionItem*(TCollection* Collection)>;

// An owning, ordered list of items of one item class.
class TCollection : public TPersistent {
public:
  explicit TCollection(TCollectionItemClass ItemClass);
  ~TCollection() override;
  TCollection(const TCollection&) = delete;
  TCollection& operator=(const TCollection&) = delete;
  std::string ClassName() const override { return "TCollection"; }

  TCollectionItem* Add();
  TCollectionItem* Insert(int Index);
  void Delete(int Index);
  void Clear();
  // Items are copied with Assign, so the item classes must agree.
  void Assign(const TPersistent* Source) override;
  void BeginUpdate();
  void EndUpdate();
  TCollectionItem* FindItemID(int ID) const;

  int Count() const { return static_cast<int>(items_.size()); }
  TCollectionItem* Items(int Index) const;  // EListError outside 0..Count-1
  int UpdateCount() const { return updateCount_; }
  const TCollectionItemClass& ItemClass() const { return itemClass_; }

protected:
  // After a change of Item (nullptr: of the whole collection) outside BeginUpdate.
  virtual void Update(TCollectionItem* /*Item*/) {}
  void Changed();

private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);

  TCollectionItemClass itemClass_;
  std::vector<TCollectionItem*> items_;  // owned
  int nextID_ = 0;
  int updateCount_ = 0;
};

// ---------------------------------------------------------------------------------
// Form streaming: components and their properties as a binary stream
// ("TPF0", then per component its class name, name, properties and children).

enum TValueType : std::uint8_t {
  vaNull,
  vaList,
  vaInt8,
  vaInt16,
  vaInt32,
  vaExtended,
  vaString,
  vaIdent,
  vaFalse,
  vaTrue,
  vaBinary,
  vaSet,
  vaLString,
  vaNil,
  vaCollection,
  vaSingle,
  vaCurrency,
  vaDate,
  vaWString,
  vaInt64,
  vaUTF8String
};

class EClassNotFound : public EStreamError {
public:
  using EStreamError::EStreamError;
};

using TReaderProc = std::function<void(TReader& Reader)>;
using TWriterProc = std::function<void(TWriter& Writer)>;
using TStreamProc = std::function<void(TStream& Stream)>;

// What a reader and a writer share: the stream, the root component, and (when a
// writer compares with an inherited form) the ancestor of the object being written.
class TFiler : public TObject {
public:
  explicit TFiler(TStream& Stream) : stream_(Stream) {}
  std::string ClassName() const override { return "TFiler"; }

  // A value the object keeps itself: written by WriteData when HasData, read by ReadData.
  virtual void DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                              bool HasData) = 0;
  // The same for a block of bytes (vaBinary, 32-bit length, bytes).
  virtual void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                                    bool HasData) = 0;

  TStream& Stream() const { return stream_; }
  TComponent* Root() const { return root_; }
  void SetRoot(TComponent* Value) { root_ = Value; }
  const TPersistent* Ancestor() const { return ancestor_; }
  void SetAncestor(const TPersistent* Value) { ancestor_ = Value; }

protected:
  TStream& stream_;
  TComponent* root_ = nullptr;
  const TPersistent* ancestor_ = nullptr;
};

// Classes the reader can make by name (a component that is not yet in the root).
using TComponentFactory = std::function<TComponent*(TComponent* Owner)>;
void RegisterClass(const std::string& AClassName, TComponentFactory Factory);
void UnRegisterClass(const std::string& AClassName);
// The factory of a registered class; EClassNotFound "Class <name> not found" otherwise.
const TComponentFactory& FindClass(const std::string& AClassName);

// Writes components to the stream in the framework's binary form; the stream's own
// errors (EWriteError) pass through, and a failure leaves the components as they were.
class TWriter : public TFiler {
public:
  using TFiler::TFiler;
  std::string ClassName() const override { return "TWriter"; }

  void DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                            bool HasData) override;

  // The signature, the root with its properties, then the components it owns.
  void WriteRootComponent(TComponent* Root);
  void WriteComponent(TComponent* Component);
  void WriteProperties(const TPersistent* Instance);
  void WriteCollection(const TCollection* Value);

  void WriteSignature();
  void WriteListBegin();
  void WriteListEnd();
  void WriteValue(TValueType Value);
  void WriteStr(std::string_view Value);  // length byte and at most 255 bytes, no value type
  void WriteBoolean(bool Value);
  void WriteChar(char Value);
  void WriteWideChar(char16_t Value);
  void WriteInteger(std::int64_t Value);  // the smallest of vaInt8, vaInt16, vaInt32, vaInt64
  void WriteSingle(float Value);
  void WriteString(std::string_view Value);  // vaString up to 255 bytes, else vaLString
  void WriteWideString(std::u16string_view Value);
  // "False", "True", "nil" and "Null" become their own value types.
  void WriteIdent(std::string_view Ident);

private:
  void WriteProperty(const TPersistent* Instance, const TPropInfo* PropInfo);
  void WritePropName(const std::string& Name);
  void WriteBuffer(const void* Buffer, std::int64_t Count) { stream_.WriteBuffer(Buffer, Count); }

  std::string propPath_;
};

// Reads what TWriter wrote. Malformed or truncated input raises EReadError (no length
// is trusted beyond what the stream holds), an unknown property EReadError naming it, an
// unregistered class EClassNotFound; on failure no component stays marked as loading.
class TReader : public TFiler {
public:
  using TFiler::TFiler;
  ~TReader() override;
  std::string ClassName() const override { return "TReader"; }

  void DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                            bool HasData) override;

  // Reads a stream made by WriteRootComponent into Root: its properties, then each
  // child, found among Root's components by name or made from its registered class.
  // Every component read gets Loaded once the whole stream is in.
  void ReadRootComponent(TComponent* Root);
  void ReadProperties(TPersistent* Instance);  // up to and including the list end
  void ReadCollection(TCollection* Collection);

  void ReadSignature();  // EReadError "Invalid stream format" when absent
  TValueType ReadValue();
  TValueType NextValue();
  bool EndOfList();
  void ReadListBegin();
  void ReadListEnd();
  std::string ReadStr();  // length byte and bytes, no value type
  bool ReadBoolean();
  char ReadChar();
  char16_t ReadWideChar();
  int ReadInteger();
  std::int64_t ReadInt64();
  std::string ReadString();  // any string value; wide text as UTF-8
  std::u16string ReadWideString();  // any string value; 8-bit text widened from UTF-8
  std::string ReadIdent();
  void SkipValue();

private:
  // Existing: the root; else the component is found by name or made. Parent: the
  // component it is nested in.
  void ReadComponent(TComponent* Existing, TComponent* Parent);
  void ReadProperty(TPersistent* Instance);
  void ReadPropValue(TPersistent* Instance, const TPropInfo* PropInfo);
  void ReadBuffer(void* Buffer, std::int64_t Count);
  std::int32_t ReadLength();  // a 32-bit length that the rest of the stream can hold
  [[noreturn]] void PropertyError(const std::string& Name);
  [[noreturn]] static void ReadError(const std::string& Message);

  std::string propName_;
  bool propHandled_ = false;
  std::vector<TComponent*> loaded_;
  struct TFixup {
    TPersistent* Instance;
    const TPropInfo* PropInfo;
    std::string Name;
  };
  std::vector<TFixup> fixups_;
};
