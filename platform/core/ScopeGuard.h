// Runs a clean-up step on every way out of a scope.
//
// The end of a begin/end pair (EndUpdate, a lock count, a flag) goes here instead of into a
// `catch (...) { cleanup; throw; }` block followed by a second copy of the clean-up: one copy,
// run whether the scope ends normally or by an exception. A step taken only when the scope
// fails (undoing a half-made change) uses `OnScopeFailure` instead of a catch-and-rethrow.
// Not thread-safe in itself; a guard belongs to the scope (and so the thread) that made it.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

namespace core {

// Which ways out run the clean-up.
enum class ScopeExit { Always, OnFailure };

template <typename Cleanup, ScopeExit When = ScopeExit::Always>
class ScopeGuard {
public:
  explicit ScopeGuard(Cleanup cleanup) noexcept(std::is_nothrow_move_constructible_v<Cleanup>)
      : cleanup_(std::move(cleanup)), exceptions_(std::uncaught_exceptions()) {}
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;
  // Destructors are noexcept by default; a clean-up that throws while no other exception is
  // in flight must still reach the caller (EndUpdate may raise), so this one is not.
  ~ScopeGuard() noexcept(false) {
    if (!active_) return;
    if (std::uncaught_exceptions() <= exceptions_) {
      if constexpr (When == ScopeExit::Always) cleanup_();
      return;
    }
    // The scope is being left by an exception: that one is what the caller must see, and a
    // second one thrown from here would end the program.
    try {
      cleanup_();
    } catch (...) {
      // Dropped on purpose: the error already unwinding is the one the caller sees.
    }
  }
  // The clean-up will not run: the scope took another way out on purpose.
  void Dismiss() noexcept { active_ = false; }

private:
  Cleanup cleanup_;
  int exceptions_;
  bool active_ = true;
};

// `auto guard = core::OnScopeExit([&] { EndUpdate(); });`
template <typename Cleanup>
[[nodiscard]] ScopeGuard<Cleanup> OnScopeExit(Cleanup cleanup) {
  return ScopeGuard<Cleanup>(std::move(cleanup));
}

// `auto undo = core::OnScopeFailure([&] { state_ = dsBrowse; });` runs only when an exception
// leaves the scope; what the undo itself throws is dropped, so the first error goes on.
template <typename Cleanup>
[[nodiscard]] ScopeGuard<Cleanup, ScopeExit::OnFailure> OnScopeFailure(Cleanup cleanup) {
  return ScopeGuard<Cleanup, ScopeExit::OnFailure>(std::move(cleanup));
}

}  // namespace core
