// An allocator like Base<T> whose containers leave new items uninitialised: for storage
// whose every item is written before it is read (a list's room, an index array read from
// its file), where clearing it first cost time of its own.
#pragma once

#include <memory>
#include <new>
#include <utility>

template <template <class> class Base, class T>
struct TUninitialised : Base<T> {
  using Base<T>::Base;
  TUninitialised() = default;
  template <class U>
  TUninitialised(const TUninitialised<Base, U>& Other) noexcept : Base<T>(Other) {}
  template <class U>
  struct rebind {
    using other = TUninitialised<Base, U>;
  };
  template <class U>
  void construct(U* At) noexcept {
    ::new (static_cast<void*>(At)) U;
  }
  template <class U, class... Args>
  void construct(U* At, Args&&... Values) {
    ::new (static_cast<void*>(At)) U(std::forward<Args>(Values)...);
  }
};

template <class T>
using TUninitialisedAllocator = TUninitialised<std::allocator, T>;
