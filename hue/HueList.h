// Growable lists and stacks of untyped references used throughout the themed
// control family: the children of a settings-store node, control hooks, the
// registered persistence components, undo histories.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

class EHueListError : public Exception {
public:
  using Exception::Exception;
};

class EHueStackError : public Exception {
public:
  using Exception::Exception;
};

// Fired for every item that leaves a THueList (Sender is the list).
using THueListDeleteEvent = std::function<void(TObject* Sender, void* Item)>;

// Largest capacity or count of a list or stack.
inline constexpr int HueMaxListSize = 134217727;

// Not thread-safe. An index, count or capacity out of range raises EHueListError and
// changes nothing. The list owns its items only with OwnsItems; OnDelete hears of each
// item that leaves by Delete, DeleteRange or Clear, not by DeleteSilent.
class THueList : public TPersistent {
public:
  THueList() = default;
  ~THueList() override;
  THueList(const THueList&) = delete;
  THueList& operator=(const THueList&) = delete;

  std::string ClassName() const override { return "THueList"; }

  int Add(void* Item);
  void Insert(int Index, void* Item);
  virtual void* GetItem(int Index) const;
  virtual void SetItem(int Index, void* Item);
  void* Last() const;
  int IndexOf(const void* Item) const;
  void Exchange(int I, int J);
  void Move(int From, int To);
  virtual void Delete(int Index);
  virtual void DeleteRange(int First, int Last);
  void DeleteSilent(int Index);
  int Remove(void* Item);
  virtual void Clear();
  void Assign(const TPersistent* Source) override;

  int Count() const { return FCount; }
  int Capacity() const { return static_cast<int>(FItems.size()); }
  void SetCapacity(int N);
  void SetCount(int N);
  void* operator[](int Index) const { return GetItem(Index); }

  // When true, items removed by Delete or Clear are TObject descendants that the list frees.
  bool OwnsItems = false;
  THueListDeleteEvent OnDelete;

protected:
  virtual void Grow();
  virtual void TriggerDeleteEvent(void* Item);

private:
  [[noreturn]] static void Error(int Value);
  void CheckIndex(int Index) const;
  void CloseGap(int Index, int Length);
  void Shrink();
  void Reallocate(int NewCapacity);
  void FreeItem(void* Item);

  std::vector<void*> FItems;  // Capacity slots
  int FCount = 0;
};

// Not thread-safe; owns nothing it holds. Pop or Shift past the bottom and a capacity
// below the count raise EHueStackError.
class THueStack {
public:
  THueStack() = default;
  THueStack(const THueStack&) = delete;
  THueStack& operator=(const THueStack&) = delete;

  void Push(void* Item);
  void* Pop();
  // Drops the N bottom items.
  void Shift(int N);
  // Item counted from the bottom; nil outside the stack.
  void* GetItem(int Index) const;
  bool IsEmpty() const { return FCount == 0; }
  int Count() const { return FCount; }
  int Capacity() const { return static_cast<int>(FItems.size()); }
  void SetCapacity(int N);

private:
  std::vector<void*> FItems;  // Capacity slots
  int FCount = 0;
};
