// Input methods: a text committed on the window system comes to the focus window as
// the composition messages, and the default procedure turns the result into WM_CHAR.
#include "platform/gui/Imm.h"

#include <QGuiApplication>
#include <QInputMethod>

#include <cstring>

#include "platform/core/Threads.h"
#include "platform/gui/internal/WindowInternal.h"

namespace wnd {

namespace {

struct ImeContext {
  std::u16string result;
  std::u16string composing;
  HWND window = nullptr;  // where the composition form was last set
  COMPOSITIONFORM form;
  bool hasForm = false;
};

thread_local ImeContext tIme;

HIMC ContextHandle() { return reinterpret_cast<HIMC>(&tIme); }

}  // namespace

void DeliverImeCommit(HWND focus, const std::u16string& text) {
  if (text.empty()) return;
  tIme.result = text;
  tIme.composing.clear();
  Send(focus, WM_IME_STARTCOMPOSITION, 0, 0, true);
  if (!IsWindow(focus)) return;
  Send(focus, WM_IME_COMPOSITION, text.back(), static_cast<LPARAM>(GCS_RESULTSTR), true);
  if (!IsWindow(focus)) return;
  Send(focus, WM_IME_ENDCOMPOSITION, 0, 0, true);
}

QRect ImeCursorRect(HWND top) {
  ImeContext& c = tIme;
  if (!c.hasForm || !IsWindow(c.window)) return {};
  Window* w = Get(c.window);
  Window* t = Get(top);
  if (!w || !t || TopOf(w) != t) return {};
  POINT o = ClientOrigin(w), to = WindowOrigin(t);
  int h = 16;
  return QRect(o.x - to.x + c.form.ptCurrentPos.x, o.y - to.y + c.form.ptCurrentPos.y, 1, h);
}

}  // namespace wnd

using namespace wnd;

HIMC ImmGetContext(HWND hwnd) {
  Window* w = Get(hwnd);
  if (!w || w->thread != GetCurrentThreadId()) return nullptr;
  return ContextHandle();
}

BOOL ImmReleaseContext(HWND, HIMC himc) { return himc == ContextHandle(); }

LONG ImmGetCompositionStringW(HIMC himc, DWORD index, void* buffer, DWORD bytes) {
  if (himc != ContextHandle()) return IMM_ERROR_GENERAL;
  const std::u16string* s = index == GCS_RESULTSTR ? &tIme.result : index == GCS_COMPSTR ? &tIme.composing : nullptr;
  if (!s) return IMM_ERROR_GENERAL;
  auto need = static_cast<DWORD>(s->size() * sizeof(char16_t));
  if (buffer && bytes > 0) {
    if (bytes < need) return IMM_ERROR_GENERAL;
    std::memcpy(buffer, s->data(), need);
  }
  return static_cast<LONG>(need);
}

BOOL ImmSetCompositionWindow(HIMC himc, const COMPOSITIONFORM* form) {
  if (himc != ContextHandle() || !form) return FALSE;
  tIme.form = *form;
  tIme.hasForm = true;
  tIme.window = GetFocus();
  // The window system asks the surface where the cursor is; tell it that it moved.
  if (OnQtThread() && QGuiApplication::instance())
    if (QInputMethod* im = QGuiApplication::inputMethod()) im->update(Qt::ImCursorRectangle);
  return TRUE;
}

BOOL ImmGetCompositionWindow(HIMC himc, COMPOSITIONFORM* form) {
  if (himc != ContextHandle() || !form || !tIme.hasForm) return FALSE;
  *form = tIme.form;
  return TRUE;
}
