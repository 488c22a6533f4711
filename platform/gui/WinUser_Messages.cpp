// Message queues: sending (also between threads), posting, retrieving with filters,
// dispatching, the text conversions between 8-bit and UTF-16 procedures, timers and
// hooks.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <unordered_map>

#include <sys/syscall.h>
#include <unistd.h>

#include "platform/core/Errors.h"
#include "platform/core/Threads.h"
#include "platform/gui/internal/WindowInternal.h"

namespace wnd {

namespace {

// One mutex guards all the process-wide tables. Queues and hooks are held as weak pointers, so an
// entry here does not keep the queue of an ended thread alive, and lock() then yields null.
struct Registry {
  core::Mutex m;
  std::unordered_map<DWORD, std::weak_ptr<ThreadQueue>> queues TAGVANE_GUARDED_BY(m);
  std::unordered_map<HHOOK, std::weak_ptr<ThreadQueue>> hooks TAGVANE_GUARDED_BY(m);
  std::uintptr_t nextHook TAGVANE_GUARDED_BY(m) = 0x20000;
  std::map<std::string, UINT> registered TAGVANE_GUARDED_BY(m);
  UINT nextRegistered TAGVANE_GUARDED_BY(m) = 0xC000;
};
// Allocated once and never deleted, so the tables still exist for thread-local destructors that
// run late in the process.
Registry& Reg() {
  static auto* r = new Registry;
  return *r;
}

// Threads that end take their windows with them, without messages: there is no
// thread left to handle them. The main thread's windows stay to the end of the process.
void ThreadEnded(const std::shared_ptr<ThreadQueue>& q) {
  DWORD self = q->threadId;
  // On Linux the main thread is the one whose thread id equals the process id.
  bool isMain = syscall(SYS_gettid) == getpid();
  if (!isMain) {
    // These strong references keep the windows alive until they have been unlinked and forgotten
    // below. An entry may be null if the window vanished in between, hence the checks in both
    // loops.
    std::vector<std::shared_ptr<Window>> doomed;
    ForEachWindow([&](Window* w) {
      if (w->thread == self) doomed.push_back(Ref(w->handle));
    });
    std::vector<HBITMAP> pictures;
    {
      // Under the table lock each window is marked destroyed and cut loose from parent and
      // children, so no surviving window keeps a pointer to it. Handles are forgotten and bitmaps
      // deleted only after the lock is released.
      std::lock_guard lock(TableLock());
      for (auto& w : doomed) {
        if (!w) continue;
        w->destroyed = true;
        if (w->parent) {
          auto& ch = w->parent->children;
          ch.erase(std::remove(ch.begin(), ch.end(), w.get()), ch.end());
        }
        // A child that belongs to another thread survives this, but has no parent from here on.
        for (Window* c : w->children) c->parent = nullptr;
        w->children.clear();
        w->parent = nullptr;
        if (w->cls) --w->cls->windows;
        if (w->backing) pictures.push_back(w->backing);
        w->backing = nullptr;
      }
    }
    for (auto& w : doomed)
      if (w) ForgetWindow(w->handle);
    for (HBITMAP b : pictures) DeleteObject(b);
  }
  std::deque<std::shared_ptr<SentMessage>> pending;
  {
    // Setting dead and taking the sent messages happen under one lock. SendCross tests dead under
    // the same lock before it queues, so a message is either refused there or found in pending and
    // answered below. Otherwise its sender could wait forever.
    core::MutexLock lock(q->m);
    q->dead = true;
    pending.swap(q->sent);
  }
  // The senders still waiting are released with result 0. Each sender's lock is taken after this
  // queue's lock was given up, so two queue locks are not held together.
  for (auto& sm : pending) {
    if (!sm->wantsReply || !sm->sender) continue;
    core::MutexLock lock(sm->sender->m);
    sm->done = true;
    sm->result = 0;
    sm->sender->cv.notify_all();
  }
  core::MutexLock lock(Reg().m);
  Reg().queues.erase(self);
}

// Owns the calling thread's queue. Its destructor runs when the thread ends and starts the
// cleanup; a thread that never asked for a queue has a null q and nothing to clean.
struct Holder {
  std::shared_ptr<ThreadQueue> q;
  ~Holder() {
    // The thread's clipboard owner renders while the thread can still answer it.
    if (q) ClipboardThreadEnding();
    if (q) ThreadEnded(q);
  }
};
thread_local Holder tHolder;

// Hands a result to the waiting sender. The first answer wins: after ReplyMessage has answered, or
// after the sender has given up and set done itself, r is dropped. The fields are guarded by the
// sender's mutex because the sender waits on its own queue's condition variable.
void Reply(SentMessage& sm, LRESULT r) {
  if (!sm.wantsReply || !sm.sender) return;
  core::MutexLock lock(sm.sender->m);
  if (!sm.done) {
    sm.result = r;
    sm.done = true;
  }
  sm.sender->cv.notify_all();
}

// Queues a message for another thread and, if a reply is wanted, waits on the caller's own queue
// until Reply sets done. ok stays false when the target has no queue, is dead or does not answer
// in time. The message is shared, so the receiver can still finish with it after the sender has
// stopped waiting.
LRESULT SendCross(const std::shared_ptr<Window>& w, UINT msg, WPARAM wParam, LPARAM lParam, bool unicode, DWORD timeout,
                  bool wantsReply, bool* ok) {
  *ok = false;
  auto target = QueueOf(w->thread);
  if (!target) return 0;
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = w->handle, sm->msg = msg, sm->wParam = wParam, sm->lParam = lParam, sm->unicode = unicode;
  sm->wantsReply = wantsReply;
  sm->sender = wantsReply ? MyQueueRef() : nullptr;
  {
    core::MutexLock lock(target->m);
    if (target->dead) return 0;
    target->sent.push_back(sm);
    ++target->generation;
  }
  Wake(*target);
  if (!wantsReply) {
    *ok = true;
    return 0;
  }
  ThreadQueue& me = *sm->sender;
  // Fixed once before the loop, so serving incoming messages does not extend the total wait. With
  // INFINITE it is not used.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  for (;;) {
    // Serving messages while waiting prevents a deadlock: if A sends to B and B's procedure sends
    // back to A, A must answer before B can. It runs without the lock because it calls window
    // procedures.
    HandleIncomingSent();
    core::MutexUniqueLock lock(me.m);
    // The reply, or a message sent to this thread meanwhile, ends the wait.
    bool timedOut = false;
    while (!sm->done && me.sent.empty() && !timedOut) {
      if (timeout == INFINITE) me.cv.wait(lock);
      else timedOut = me.cv.wait_until(lock, deadline) == std::cv_status::timeout;
    }
    // A timeout counts only if no incoming message is waiting. If one is, the loop serves it first
    // and then finds the deadline already past.
    if (!sm->done && me.sent.empty()) {
      sm->done = true;  // a late reply is dropped
      return 0;
    }
    if (sm->done) break;
  }
  *ok = true;
  return sm->result;
}

// --- text conversion between procedure kinds -------------------------------------------

bool IsCharMessage(UINT m) { return m == WM_CHAR || m == WM_SYSCHAR || m == WM_DEADCHAR || m == WM_SYSDEADCHAR; }

std::u16string Utf16Of(const void* p, bool unicode) {
  if (!p) return {};
  return unicode ? std::u16string(static_cast<const char16_t*>(p)) : FromUtf8(static_cast<const char*>(p));
}

// Copies text into a caller's buffer of `size` units, cut short at a character
// boundary, and returns the units written without the terminator.
LRESULT CopyOut(const std::u16string& text, void* buffer, WPARAM size, bool unicode) {
  // size counts the terminator, so 5 units of text in a buffer of 4 give 3 units and a zero. With
  // no room even for the terminator nothing is written.
  if (!buffer || size == 0) return 0;
  if (unicode) {
    size_t n = std::min<size_t>(text.size(), size - 1);
    // A cut right after a high surrogate would leave half a character, so that unit is left out
    // too.
    if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;
    auto* b = static_cast<char16_t*>(buffer);
    std::copy_n(text.begin(), n, b);
    b[n] = 0;
    return static_cast<LRESULT>(n);
  }
  std::string u = ToUtf8(text);
  // u[n] is the first byte left out. If it is a continuation byte the cut lies inside a character,
  // so n moves back to its lead byte. For C3 A9 and a size of 2, n goes from 1 to 0.
  size_t n = std::min<size_t>(u.size(), size - 1);
  while (n > 0 && n < u.size() && (static_cast<unsigned char>(u[n]) & 0xC0) == 0x80) --n;
  auto* b = static_cast<char*>(buffer);
  std::copy_n(u.begin(), n, b);
  b[n] = 0;
  return static_cast<LRESULT>(n);
}

}  // namespace

ThreadQueue& MyQueue() { return *MyQueueRef(); }

// Creates the thread's queue on first use and registers it, so other threads can reach it through
// QueueOf. Until then nothing can be sent or posted to the thread.
std::shared_ptr<ThreadQueue> MyQueueRef() {
  if (!tHolder.q) {
    auto q = std::make_shared<ThreadQueue>();
    q->threadId = GetCurrentThreadId();
    core::MutexLock lock(Reg().m);
    Reg().queues[q->threadId] = q;
    tHolder.q = q;
  }
  return tHolder.q;
}

// Null for a thread that has not yet asked for its queue, and for one that has ended.
std::shared_ptr<ThreadQueue> QueueOf(DWORD thread) {
  core::MutexLock lock(Reg().m);
  auto it = Reg().queues.find(thread);
  return it == Reg().queues.end() ? nullptr : it->second.lock();
}

std::uint64_t NowMs() { return GetTickCount64(); }

// Takes messages out one at a time and releases the lock before delivery, because a window
// procedure may send, post or retrieve messages itself. A nested call simply goes on with the
// messages that remain.
void HandleIncomingSent() {
  ThreadQueue& q = MyQueue();
  for (;;) {
    std::shared_ptr<SentMessage> sm;
    {
      core::MutexLock lock(q.m);
      if (q.sent.empty()) return;
      sm = q.sent.front();
      q.sent.pop_front();
    }
    // A stack, since deliveries can nest; its top is the message that ReplyMessage answers. The
    // raw pointer stays valid because sm outlives the entry.
    q.receiving.push_back(sm.get());
    LRESULT r = 0;
    auto w = Ref(sm->hwnd);
    // The window may have been destroyed since the message was queued. The sender still gets a
    // reply of 0 rather than being left waiting.
    if (w && !w->destroyed && w->thread == q.threadId)
      r = Deliver(w.get(), sm->msg, sm->wParam, sm->lParam, sm->unicode);
    q.receiving.pop_back();
    Reply(*sm, r);
  }
}

// Calls a window procedure, translating between the caller's text kind and the procedure's. With
// equal kinds the message goes straight through; otherwise text, creation and character messages
// are converted and the rest pass unchanged.
LRESULT CallConverted(WNDPROC proc, bool procU, bool callerU, HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!proc) return 0;
  if (procU == callerU) return proc(h, msg, wParam, lParam);
  switch (msg) {
    case WM_SETTEXT: {
      if (!lParam) return proc(h, msg, wParam, 0);
      // The converted text lives only until the procedure returns, so a procedure that wants to
      // keep it must copy it.
      std::u16string t = Utf16Of(reinterpret_cast<const void*>(lParam), callerU);
      if (procU) return proc(h, msg, wParam, reinterpret_cast<LPARAM>(t.c_str()));
      std::string u = ToUtf8(t);
      return proc(h, msg, wParam, reinterpret_cast<LPARAM>(u.c_str()));
    }
    case WM_GETTEXT: {
      // wParam is the caller's buffer size in the caller's units, bytes or UTF-16 units, so it
      // cannot be passed on to a procedure of the other kind.
      if (!lParam || wParam == 0) return 0;
      // Ask in the procedure's size with room for the whole text, then hand it over.
      LRESULT len = proc(h, WM_GETTEXTLENGTH, 0, 0);
      size_t room = static_cast<size_t>(std::max<LRESULT>(len, 0)) + 1;
      std::u16string text;
      if (procU) {
        std::u16string buf(room, u'\0');
        LRESULT n = proc(h, WM_GETTEXT, room, reinterpret_cast<LPARAM>(buf.data()));
        // The returned length is clamped to the buffer, so a negative or too large answer cannot
        // reach outside it.
        text = buf.substr(0, static_cast<size_t>(std::clamp<LRESULT>(n, 0, static_cast<LRESULT>(room - 1))));
      } else {
        std::string buf(room, '\0');
        LRESULT n = proc(h, WM_GETTEXT, room, reinterpret_cast<LPARAM>(buf.data()));
        text = FromUtf8(buf.data(), static_cast<int>(std::clamp<LRESULT>(n, 0, static_cast<LRESULT>(room - 1))));
      }
      return CopyOut(text, reinterpret_cast<void*>(lParam), wParam, callerU);
    }
    case WM_GETTEXTLENGTH: {
      // The length must be in the caller's units, and only the text itself can tell it. A UTF-16
      // procedure holding one é reports 1, while an 8-bit caller gets 2.
      LRESULT len = proc(h, WM_GETTEXTLENGTH, 0, 0);
      size_t room = static_cast<size_t>(std::max<LRESULT>(len, 0)) + 1;
      std::u16string text;
      if (procU) {
        std::u16string buf(room, u'\0');
        LRESULT n = proc(h, WM_GETTEXT, room, reinterpret_cast<LPARAM>(buf.data()));
        text = buf.substr(0, static_cast<size_t>(std::clamp<LRESULT>(n, 0, static_cast<LRESULT>(room - 1))));
      } else {
        std::string buf(room, '\0');
        LRESULT n = proc(h, WM_GETTEXT, room, reinterpret_cast<LPARAM>(buf.data()));
        text = FromUtf8(buf.data(), static_cast<int>(std::clamp<LRESULT>(n, 0, static_cast<LRESULT>(room - 1))));
      }
      return callerU ? static_cast<LRESULT>(text.size()) : static_cast<LRESULT>(ToUtf8(text).size());
    }
    case WM_NCCREATE:
    case WM_CREATE: {
      if (!lParam) return proc(h, msg, wParam, lParam);
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      CREATESTRUCTW copy = *cs;
      // Declared outside the branches because copy points into these strings during the call. The
      // structure is treated as the wide type in both directions, with the string pointers cast.
      std::u16string name16, cls16;
      std::string name8, cls8;
      if (procU) {
        name16 = Utf16Of(cs->lpszName, false);
        copy.lpszName = cs->lpszName ? name16.c_str() : nullptr;
        // A class given as an atom is a small number in place of a pointer. It stays as it is in
        // the copy and is never read as text.
        if (cs->lpszClass && !IS_INTRESOURCE(cs->lpszClass)) {
          cls16 = Utf16Of(cs->lpszClass, false);
          copy.lpszClass = cls16.c_str();
        }
      } else {
        name8 = ToUtf8(Utf16Of(cs->lpszName, true));
        copy.lpszName = cs->lpszName ? reinterpret_cast<const WCHAR*>(name8.c_str()) : nullptr;
        if (cs->lpszClass && !IS_INTRESOURCE(cs->lpszClass)) {
          cls8 = ToUtf8(Utf16Of(cs->lpszClass, true));
          copy.lpszClass = reinterpret_cast<const WCHAR*>(cls8.c_str());
        }
      }
      LRESULT r = proc(h, msg, wParam, reinterpret_cast<LPARAM>(&copy));
      // Position and style changes made by the procedure count.
      cs->x = copy.x, cs->y = copy.y, cs->cx = copy.cx, cs->cy = copy.cy;
      cs->style = copy.style, cs->dwExStyle = copy.dwExStyle;
      return r;
    }
    default:
      if (!IsCharMessage(msg)) return proc(h, msg, wParam, lParam);
      break;
  }
  // Characters: UTF-16 units to UTF-8 bytes and back, one message per unit.
  ThreadQueue& q = MyQueue();
  if (callerU) {
    auto c = static_cast<char16_t>(wParam);
    std::u16string s;
    // A high surrogate is only half a character, so it is held until its partner arrives. D83D
    // returns 0; DE00 then completes it and the procedure is called four times, with F0, 9F, 98
    // and 80. The result of the last call is returned.
    if (c >= 0xD800 && c < 0xDC00) {
      q.pendingHigh = c;
      return 0;
    }
    if (c >= 0xDC00 && c < 0xE000 && q.pendingHigh) s = {q.pendingHigh, c};
    else s = {c};
    q.pendingHigh = 0;
    LRESULT r = 0;
    for (char b : ToUtf8(s)) r = proc(h, msg, static_cast<unsigned char>(b), lParam);
    return r;
  }
  auto b = static_cast<unsigned char>(wParam);
  // An ASCII byte is complete by itself, and any unfinished sequence before it is discarded.
  if (b < 0x80) {
    q.pendingUtf8.clear();
    return proc(h, msg, b, lParam);
  }
  q.pendingUtf8.push_back(static_cast<char>(b));
  auto& p = q.pendingUtf8;
  auto lead = static_cast<unsigned char>(p[0]);
  // The lead byte tells the length of the sequence. E2 needs three bytes, so E2 and 82 each return
  // 0 and AC leads to one call with 20AC. A stray continuation byte counts as length 1 and is
  // converted at once.
  size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (p.size() < need) return 0;
  std::u16string s = FromUtf8(p.data(), static_cast<int>(p.size()));
  p.clear();
  LRESULT r = 0;
  for (char16_t c : s) r = proc(h, msg, c, lParam);
  return r;
}

// Runs the hooks before and after the procedure. The caller must hold a reference to the window,
// since the procedure or a hook may destroy it during the call.
LRESULT Deliver(Window* w, UINT msg, WPARAM wParam, LPARAM lParam, bool unicode) {
  HWND h = w->handle;
  if (HasHook(WH_CALLWNDPROC)) {
    CWPSTRUCT c{lParam, wParam, msg, h};
    CallHooks(WH_CALLWNDPROC, HC_ACTION, 1, reinterpret_cast<LPARAM>(&c));
    // A hook may have destroyed the window, and then its procedure must not be called.
    if (!IsWindow(h)) return 0;
  }
  LRESULT r = CallConverted(w->proc, w->unicode, unicode, h, msg, wParam, lParam);
  if (HasHook(WH_CALLWNDPROCRET)) {
    CWPRETSTRUCT c{r, lParam, wParam, msg, h};
    CallHooks(WH_CALLWNDPROCRET, HC_ACTION, 1, reinterpret_cast<LPARAM>(&c));
  }
  return r;
}

// On the window's own thread the procedure is called directly, otherwise the message crosses to
// the other thread and the caller waits without limit. A missing or destroyed window gives 0 and
// last error 1400.
LRESULT Send(HWND h, UINT msg, WPARAM wParam, LPARAM lParam, bool unicode) {
  auto w = Ref(h);
  if (!w || w->destroyed) {
    SetLastError(1400);
    return 0;
  }
  if (w->thread == GetCurrentThreadId()) return Deliver(w.get(), msg, wParam, lParam, unicode);
  bool ok;
  return SendCross(w, msg, wParam, lParam, unicode, INFINITE, true, &ok);
}

// --- hooks -----------------------------------------------------------------------------

namespace {
// Number of hook procedures now running on this thread. While it is not zero, PruneHooks leaves
// removed entries in place, so the positions used by RunFrom and CallNextHookEx do not shift down.
thread_local int tHookDepth = 0;

void PruneHooks(ThreadQueue& q) {
  if (tHookDepth) return;
  q.hooks.erase(std::remove_if(q.hooks.begin(), q.hooks.end(), [](auto& h) { return h->removed; }), q.hooks.end());
}

// Calls just the first live hook of this kind at or after start. Later ones run only if that hook
// calls CallNextHookEx, which comes back here with the next position.
LRESULT RunFrom(ThreadQueue& q, size_t start, int id, int code, WPARAM wParam, LPARAM lParam) {
  for (size_t i = start; i < q.hooks.size(); ++i) {
    // The copied shared pointer keeps the hook alive even if its procedure unhooks it.
    auto hk = q.hooks[i];
    if (hk->removed || hk->id != id) continue;
    ++tHookDepth;
    LRESULT r = hk->proc(code, wParam, lParam);
    --tHookDepth;
    PruneHooks(q);
    return r;
  }
  return 0;
}
}  // namespace

bool HasHook(int id) {
  ThreadQueue& q = MyQueue();
  for (auto& h : q.hooks)
    if (!h->removed && h->id == id) return true;
  return false;
}

LRESULT CallHooks(int id, int code, WPARAM wParam, LPARAM lParam) {
  return RunFrom(MyQueue(), 0, id, code, wParam, lParam);
}

}  // namespace wnd

using namespace wnd;

namespace {

// Two zeros mean no filter; otherwise both ends are included.
bool MatchRange(UINT m, UINT mn, UINT mx) {
  if (mn == 0 && mx == 0) return true;
  return m >= mn && m <= mx;
}

bool MatchWindow(HWND h, HWND filter) {
  if (!filter) return true;
  // A filter of -1 selects messages without a window. A real window as filter also lets its
  // children through.
  if (filter == reinterpret_cast<HWND>(-1)) return h == nullptr;
  return h == filter || IsChild(filter, h);
}

// Last step for each message retrieved. It is recorded before the hook runs, so GetMessageTime and
// GetMessagePos report it as it was found, while the hook's changes reach only the caller's copy.
// Messages made on the spot have no time yet and get the current one.
bool Finish(ThreadQueue& q, MSG* out, MSG m, UINT flags) {
  if (!m.time) m.time = GetTickCount();
  q.last = m;
  if (HasHook(WH_GETMESSAGE)) {
    CallHooks(WH_GETMESSAGE, HC_ACTION, flags & PM_REMOVE, reinterpret_cast<LPARAM>(&m));
  }
  if (out) *out = m;
  return true;
}

// Looks for the next message in a fixed order: sent messages are served first, then come posted
// messages and input, quit, paint and timers. Each later source is reached only when the ones
// before it have nothing that matches.
bool PeekCore(MSG* out, HWND filter, UINT mn, UINT mx, UINT flags) {
  ThreadQueue& q = MyQueue();
  ProcessQtEvents();
  HandleIncomingSent();
  CheckHover(q);

  // Posted messages and input, oldest first.
  size_t i = 0;
  for (;;) {
    Posted* p;
    {
      core::MutexLock lock(q.m);
      if (i >= q.posted.size()) break;
      p = &q.posted[i];
    }
    if (p->raw && !p->raw->cooked) {
      // Turning input into a message may call window procedures, which may take
      // messages themselves: hold the input and find its entry again afterwards.
      std::shared_ptr<RawInput> raw = p->raw;
      MSG cooked = p->msg;
      bool keep = Cook(q, *raw, cooked);
      core::MutexLock lock(q.m);
      auto it = std::find_if(q.posted.begin(), q.posted.end(), [&](const Posted& e) { return e.raw == raw; });
      // A nested retrieval may have taken the entry during cooking; the search then continues at
      // the same index.
      if (it == q.posted.end()) continue;
      size_t at = static_cast<size_t>(it - q.posted.begin());
      if (!keep) {
        q.posted.erase(it);
        continue;
      }
      // Marks the input so that a later look at the same entry, after a peek without removal or a
      // filter mismatch, does not cook it again.
      raw->cooked = true;
      it->msg = cooked;
      if (at != i) continue;  // messages were put before it (a mouse leave): take those first
      p = &*it;
    }
    MSG m = p->msg;
    bool input = p->raw != nullptr;
    // Messages for windows that no longer exist are dropped even without PM_REMOVE. The next entry
    // moves to index i, so i does not advance.
    if (m.hwnd && !IsWindow(m.hwnd)) {
      core::MutexLock lock(q.m);
      q.posted.erase(q.posted.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    if (!MatchWindow(m.hwnd, filter) || !MatchRange(m.message, mn, mx)) {
      ++i;
      continue;
    }
    if (flags & PM_REMOVE) {
      {
        core::MutexLock lock(q.m);
        q.posted.erase(q.posted.begin() + static_cast<std::ptrdiff_t>(i));
      }
      // Consume is called only for input that is really taken out. If it returns false the input
      // yields no message and the search goes on.
      if (input && !Consume(q, m)) continue;
    }
    return Finish(q, out, m, flags);
  }

  // Reached only when no posted message matches, so messages already queued come first. Neither
  // filter applies to it, and without PM_REMOVE the flag stays set.
  if (q.quit) {
    MSG m;
    m.message = WM_QUIT;
    m.wParam = static_cast<WPARAM>(q.quitCode);
    if (flags & PM_REMOVE) q.quit = false;
    return Finish(q, out, m, flags);
  }

  // Paint messages are not stored but derived from the windows' state. Retrieving one clears
  // nothing, so it keeps coming until the window's update state is empty.
  if (MatchRange(WM_PAINT, mn, mx)) {
    HWND found = nullptr;
    DWORD self = q.threadId;
    ForEachWindow([&](Window* w) {
      if (found || w->thread != self || !Visible(w)) return;
      if ((w->update.isEmpty() && !w->ncPaint && !w->internalPaint) || !MatchWindow(w->handle, filter)) return;
      found = w->handle;
    });
    if (found) {
      MSG m;
      m.hwnd = found;
      m.message = WM_PAINT;
      return Finish(q, out, m, flags);
    }
  }

  if (MatchRange(WM_TIMER, mn, mx)) {
    std::uint64_t now = NowMs();
    for (auto& t : q.timers) {
      if (t.due > now || !MatchWindow(t.hwnd, filter)) continue;
      MSG m;
      m.hwnd = t.hwnd;
      m.message = WM_TIMER;
      m.wParam = t.id;
      m.lParam = reinterpret_cast<LPARAM>(t.proc);
      // The next tick counts from now, not from the missed due time, so late ticks merge. A 100 ms
      // timer due at 1000 and retrieved at 1350 gives one message and is next due at 1450.
      if (flags & PM_REMOVE) t.due = now + t.elapse;
      return Finish(q, out, m, flags);
    }
  }
  return false;
}

// Milliseconds the thread may sleep before a timer is due: 0 if one already is, INFINITE if there
// is nothing to wait for. While hover is tracked the sleep is at most 20 ms, so that PeekCore gets
// to run CheckHover.
DWORD NextTimeout(ThreadQueue& q) {
  std::uint64_t now = NowMs();
  std::uint64_t best = UINT64_MAX;
  for (auto& t : q.timers) best = std::min(best, t.due);
  if (q.trackFlags & TME_HOVER) best = std::min(best, now + 20);
  if (best == UINT64_MAX) return INFINITE;
  // The upper limit keeps a very distant timer from being mistaken for INFINITE.
  return best <= now ? 0 : static_cast<DWORD>(std::min<std::uint64_t>(best - now, 0x7FFFFFFF));
}

std::uint64_t Generation(ThreadQueue& q) {
  core::MutexLock lock(q.m);
  return q.generation;
}

BOOL GetCore(MSG* msg, HWND filter, UINT mn, UINT mx) {
  ThreadQueue& q = MyQueue();
  MSG m;
  for (;;) {
    // The generation is read before looking. A message that arrives between a fruitless look and
    // the wait changes the number, so the wait is skipped and the queue searched again; without
    // this the wakeup could be missed.
    std::uint64_t gen = Generation(q);
    if (PeekCore(&m, filter, mn, mx, PM_REMOVE)) break;
    DWORD t = NextTimeout(q);
    if (Generation(q) == gen && t != 0) WaitForInput(t, gen);
  }
  if (msg) *msg = m;
  return m.message == WM_QUIT ? FALSE : TRUE;
}

BOOL PostTo(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    // The temporary message lives until EnumWindows returns, which covers all callbacks. The
    // result is TRUE even if some windows could not be posted to.
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
          auto* m = reinterpret_cast<MSG*>(p);
          PostMessageA(h, m->message, m->wParam, m->lParam);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(std::make_unique<MSG>(MSG{nullptr, msg, wParam, lParam, 0, {}, 0}).get()));
    return TRUE;
  }
  if (!hwnd) return PostThreadMessageA(GetCurrentThreadId(), msg, wParam, lParam);
  auto w = Ref(hwnd);
  if (!w || w->destroyed) {
    SetLastError(1400);
    return FALSE;
  }
  auto q = QueueOf(w->thread);
  if (!q) return FALSE;
  Posted p;
  p.msg.hwnd = hwnd, p.msg.message = msg, p.msg.wParam = wParam, p.msg.lParam = lParam;
  p.msg.time = GetTickCount();
  GetCursorPos(&p.msg.pt);
  {
    // The entry and the new generation become visible together under the lock, and the thread is
    // woken only after it is released. A dead queue accepts nothing, since no thread would read
    // it.
    core::MutexLock lock(q->m);
    if (q->dead) return FALSE;
    q->posted.push_back(std::move(p));
    ++q->generation;
  }
  Wake(*q);
  return TRUE;
}

}  // namespace

namespace wnd {

// Queues input before it is known which message it becomes. Only the time and screen position are
// fixed at arrival; the owning thread lets Cook fill in the rest when it retrieves the entry.
void PostRaw(HWND surfaceWindow, std::unique_ptr<RawInput> raw) {
  auto w = Ref(surfaceWindow);
  if (!w) return;
  auto q = QueueOf(w->thread);
  if (!q) return;
  Posted p;
  p.msg.time = GetTickCount();
  p.msg.pt = raw->screen;
  raw->surfaceWindow = surfaceWindow;
  p.raw = std::move(raw);
  {
    core::MutexLock lock(q->m);
    q->posted.push_back(std::move(p));
    ++q->generation;
  }
  Wake(*q);
}

// Works on the calling thread's timers, so it has effect only on the thread that owns the window.
void KillWindowTimers(HWND h) {
  auto& t = MyQueue().timers;
  t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == h; }), t.end());
}

void DropWindowMessages(HWND h) {
  ThreadQueue& q = MyQueue();
  core::MutexLock lock(q.m);
  // Entries that came from input stay, as the window they lead to is settled by cooking. PeekCore
  // drops them later if their window is gone.
  q.posted.erase(
      std::remove_if(q.posted.begin(), q.posted.end(), [&](const Posted& p) { return p.msg.hwnd == h && !p.raw; }),
      q.posted.end());
}

}  // namespace wnd

// --- sending and posting ---------------------------------------------------------------

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    // The handles are collected before anything is sent, so windows created or destroyed by the
    // procedures do not disturb the enumeration.
    for (auto h : [] {
           std::vector<HWND> v;
           EnumWindows(
               [](HWND h, LPARAM p) -> BOOL {
                 reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
                 return TRUE;
               },
               reinterpret_cast<LPARAM>(&v));
           return v;
         }())
      Send(h, msg, wParam, lParam, false);
    return 1;
  }
  return Send(hwnd, msg, wParam, lParam, false);
}
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return Send(hwnd, msg, wParam, lParam, true);
}

LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT, UINT timeout, ULONG_PTR* result) {
  auto w = Ref(hwnd);
  if (!w || w->destroyed) {
    SetLastError(1400);
    return 0;
  }
  LRESULT r;
  // On the caller's own thread the procedure runs directly and the timeout has no effect. The
  // procedure's answer goes to result, because the return value only tells success from failure.
  if (w->thread == GetCurrentThreadId()) {
    r = Deliver(w.get(), msg, wParam, lParam, false);
  } else {
    bool ok;
    r = SendCross(w, msg, wParam, lParam, false, timeout, true, &ok);
    if (!ok) {
      SetLastError(258);  // the wait timed out
      return 0;
    }
  }
  if (result) *result = static_cast<ULONG_PTR>(r);
  return 1;
}

BOOL SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = Ref(hwnd);
  if (!w || w->destroyed) {
    SetLastError(1400);
    return FALSE;
  }
  if (w->thread == GetCurrentThreadId()) {
    Deliver(w.get(), msg, wParam, lParam, false);
    return TRUE;
  }
  bool ok;
  // The INFINITE is not used: without a wanted reply SendCross returns as soon as the message is
  // queued.
  SendCross(w, msg, wParam, lParam, false, INFINITE, false, &ok);
  return ok;
}

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return PostTo(hwnd, msg, wParam, lParam); }
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { return PostTo(hwnd, msg, wParam, lParam); }

BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The caller's own queue is created if needed, but another thread must already have one,
  // otherwise the call fails.
  auto q = threadId == GetCurrentThreadId() ? MyQueueRef() : QueueOf(threadId);
  if (!q) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Posted p;
  p.msg.message = msg, p.msg.wParam = wParam, p.msg.lParam = lParam, p.msg.time = GetTickCount();
  GetCursorPos(&p.msg.pt);
  {
    core::MutexLock lock(q->m);
    if (q->dead) return FALSE;
    q->posted.push_back(std::move(p));
    ++q->generation;
  }
  Wake(*q);
  return TRUE;
}

// Sets a flag instead of queueing a message, which lets PeekCore hand out the remaining posted
// messages first. A second call before retrieval replaces the exit code.
void PostQuitMessage(int exitCode) {
  ThreadQueue& q = MyQueue();
  q.quit = true;
  q.quitCode = exitCode;
}

// --- retrieving ---------------------------------------------------------------------------

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT mn, UINT mx) { return GetCore(msg, hwnd, mn, mx); }
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT mn, UINT mx) { return GetCore(msg, hwnd, mn, mx); }
BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT mn, UINT mx, UINT flags) { return PeekCore(msg, hwnd, mn, mx, flags); }
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT mn, UINT mx, UINT flags) { return PeekCore(msg, hwnd, mn, mx, flags); }

// Looks without removing, so the message that ends the wait is still there for the next retrieval.
BOOL WaitMessage() {
  ThreadQueue& q = MyQueue();
  for (;;) {
    std::uint64_t gen = Generation(q);
    if (PeekCore(nullptr, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
    DWORD t = NextTimeout(q);
    if (Generation(q) == gen && t != 0) WaitForInput(t, gen);
  }
}

// Waits for handles and messages together by polling: the handles are tested without waiting, then
// the queue, then it sleeps for a short slice. Handles therefore win over messages when both are
// ready.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, DWORD wakeMask) {
  ThreadQueue& q = MyQueue();
  auto start = NowMs();
  for (;;) {
    if (count) {
      DWORD r = WaitForMultipleObjects(count, handles, waitAll, 0);
      if (r != WAIT_TIMEOUT) return r;
    }
    std::uint64_t gen = Generation(q);
    if (wakeMask) {
      // Messages from other threads are handled inside the wait, so their senders need not wait
      // until the caller retrieves messages again.
      if (wakeMask & QS_SENDMESSAGE) HandleIncomingSent();
      // Input is reported as the index just past the handles, so with two handles the result is
      // WAIT_OBJECT_0 + 2.
      if (GetQueueStatus(wakeMask) >> 16) return WAIT_OBJECT_0 + count;
    }
    std::uint64_t elapsed = NowMs() - start;
    if (milliseconds != INFINITE && elapsed >= milliseconds) return WAIT_TIMEOUT;
    DWORD slice = 10;
    // The last slice is shortened to the time left: a wait of 25 ms sleeps about 10, 10 and 5.
    if (milliseconds != INFINITE) slice = static_cast<DWORD>(std::min<std::uint64_t>(slice, milliseconds - elapsed));
    if (wakeMask) WaitForInput(slice, gen);
    else Sleep(slice);
  }
}

DWORD GetQueueStatus(UINT flags) {
  ThreadQueue& q = MyQueue();
  ProcessQtEvents();
  DWORD have = 0;
  {
    core::MutexLock lock(q.m);
    if (!q.sent.empty()) have |= QS_SENDMESSAGE;
    for (auto& p : q.posted) {
      if (!p.raw) have |= QS_POSTMESSAGE;
      else if (p.raw->kind == RawInput::KeyDown || p.raw->kind == RawInput::KeyUp) have |= QS_KEY;
      else if (p.raw->kind == RawInput::MouseMove) have |= QS_MOUSEMOVE;
      else have |= QS_MOUSEBUTTON;
    }
  }
  if (q.quit) have |= QS_POSTMESSAGE;
  std::uint64_t now = NowMs();
  for (auto& t : q.timers)
    if (t.due <= now) have |= QS_TIMER;
  DWORD self = q.threadId;
  ForEachWindow([&](Window* w) {
    if (w->thread == self && Visible(w) && (!w->update.isEmpty() || w->ncPaint || w->internalPaint)) have |= QS_PAINT;
  });
  have &= flags;
  // Both halves carry the same bits, as what is new and what was already there are not told apart.
  // A due timer alone gives 0x00100010.
  return (have << 16) | have;
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (!msg) return 0;
  ThreadQueue& q = MyQueue();
  // A timer with a procedure bypasses the window altogether. A message for a timer killed after
  // retrieval finds no match and does nothing.
  if (msg->message == WM_TIMER && msg->lParam) {
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    // Only a procedure of a live timer is called.
    bool live = std::any_of(q.timers.begin(), q.timers.end(), [&](const Timer& t) {
      return t.proc == proc && t.id == msg->wParam && t.hwnd == msg->hwnd;
    });
    if (live) proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  auto w = Ref(msg->hwnd);
  if (!w || w->destroyed || w->thread != q.threadId) return 0;
  // Passing the window's own kind twice means no text conversion: the procedure gets the message
  // as it is. Deliver is not involved, so the hooks for sent messages do not run.
  return CallConverted(w->proc, w->unicode, w->unicode, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
LRESULT DispatchMessageW(const MSG* msg) { return DispatchMessageA(msg); }

// Answers the innermost sent message while its procedure is still running, which frees the sender
// early; what the procedure returns later is dropped by Reply. Fails if nothing is being received,
// no reply is wanted or one was already given.
BOOL ReplyMessage(LRESULT result) {
  ThreadQueue& q = MyQueue();
  if (q.receiving.empty()) return FALSE;
  SentMessage* sm = q.receiving.back();
  if (!sm->wantsReply || !sm->sender) return FALSE;
  {
    // This lock must be released before Reply, which takes the same mutex.
    core::MutexLock lock(sm->sender->m);
    if (sm->done) return FALSE;
  }
  Reply(*sm, result);
  return TRUE;
}

DWORD GetMessageTime() { return MyQueue().last.time; }
DWORD GetMessagePos() {
  POINT pt = MyQueue().last.pt;
  // x goes in the low word and y in the high word. A negative coordinate keeps its low 16 bits, so
  // -5 becomes FFFB and must be read back as signed.
  return static_cast<DWORD>(MAKELONG(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
}

UINT RegisterWindowMessageA(const char* name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  core::MutexLock lock(Reg().m);
  // Names are compared in upper case, and the same name gives the same number throughout the
  // process.
  auto key = Upper(name);
  auto it = Reg().registered.find(key);
  if (it != Reg().registered.end()) return it->second;
  // Numbers run from 0xC000 to 0xFFFF, which is enough for 16384 names. After that new names get
  // 0, while known ones are still found above.
  if (Reg().nextRegistered > 0xFFFF) return 0;
  UINT id = Reg().nextRegistered++;
  Reg().registered[key] = id;
  return id;
}
UINT RegisterWindowMessageW(const WCHAR* name) {
  if (!name) return 0;
  return RegisterWindowMessageA(ToUtf8(name).c_str());
}

// --- timers -----------------------------------------------------------------------------------

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  ThreadQueue& q = MyQueue();
  if (hwnd) {
    Window* w = Get(hwnd);
    if (!w || w->IsDesktop() || w->thread != q.threadId) {
      SetLastError(1400);
      return 0;
    }
  }
  // Intervals under 10 ms, including 0, become 10.
  elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);
  // Without a window the given id counts only if it names an existing timer of this kind, which is
  // then replaced. Otherwise a new number is drawn from a counter shared by all threads, and the
  // caller must use the returned id.
  if (!hwnd) {
    bool exists =
        id && std::any_of(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == id; });
    if (!exists) {
      static std::atomic<UINT_PTR> next{0x7000};
      id = next++;
    }
  }
  auto it =
      std::find_if(q.timers.begin(), q.timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  Timer t{hwnd, id, elapse, proc, NowMs() + elapse};
  // Setting the same window and id again replaces the timer and restarts its interval.
  if (it != q.timers.end()) *it = t;
  else q.timers.push_back(t);
  // A window's timer may have id 0, but 0 as a result means failure, so 1 is returned instead.
  // KillTimer and WM_TIMER still use 0 for it.
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto& t = MyQueue().timers;
  auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
  if (it == t.end()) return FALSE;
  // Timer messages are not stored in the queue, so removing the entry is enough to stop them.
  t.erase(it);
  return TRUE;
}

// --- hooks ---------------------------------------------------------------------------------------

HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A thread id of 0 means the calling thread here, not all threads.
  auto q = threadId == 0 || threadId == GetCurrentThreadId() ? MyQueueRef() : QueueOf(threadId);
  if (!q) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto hk = std::make_shared<Hook>();
  hk->id = idHook;
  hk->proc = proc;
  {
    core::MutexLock lock(Reg().m);
    hk->handle = reinterpret_cast<HHOOK>(Reg().nextHook);
    Reg().nextHook += 4;
    Reg().hooks[hk->handle] = q;
  }
  // The newest hook goes to the front and so is called first; it decides through CallNextHookEx
  // whether older ones run.
  q->hooks.insert(q->hooks.begin(), hk);
  return hk->handle;
}
HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId) {
  return SetWindowsHookExA(idHook, proc, module, threadId);
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  std::shared_ptr<ThreadQueue> q;
  {
    core::MutexLock lock(Reg().m);
    auto it = Reg().hooks.find(hook);
    if (it == Reg().hooks.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    q = it->second.lock();
    Reg().hooks.erase(it);
  }
  // The thread has ended and its hooks went with the queue, so there is nothing left to remove.
  if (!q) return TRUE;
  // Only marked here, since the hook may be running right now. The entry is erased by PruneHooks
  // on the owning thread, at once or after the outermost running hook returns.
  for (auto& h : q->hooks)
    if (h->handle == hook) h->removed = true;
  if (q.get() == &MyQueue()) PruneHooks(*q);
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  ThreadQueue& q = MyQueue();
  // Finds the caller's place in the list by its handle and goes on behind it. This works even for
  // a hook that has just unhooked itself, because its entry stays while it runs.
  for (size_t i = 0; i < q.hooks.size(); ++i)
    if (q.hooks[i]->handle == hook) return RunFrom(q, i + 1, q.hooks[i]->id, code, wParam, lParam);
  return 0;
}
