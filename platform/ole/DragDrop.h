// Drag and drop between windows: windows register a drop target, and DoDragDrop runs a
// modal loop on the calling thread's message queue that moves a data object from a
// source to the target under the pointer.
// HRESULT results, never exceptions; the source, the target and the data are called on
// the thread running the drag, which holds its own references to them while it runs.
#pragma once

#include "platform/gui/WinUser.h"
#include "platform/ole/OleData.h"

inline constexpr IID IID_IDropSource = {0x00000121, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDropTarget = {0x00000122, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

inline constexpr HRESULT DRAGDROP_E_NOTREGISTERED = MakeComError(0x80040100u);
inline constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = MakeComError(0x80040101u);
inline constexpr HRESULT DRAGDROP_E_INVALIDHWND = MakeComError(0x80040102u);
inline constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
inline constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
inline constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;

using DROPEFFECT = DWORD;
inline constexpr DROPEFFECT DROPEFFECT_NONE = 0, DROPEFFECT_COPY = 1, DROPEFFECT_MOVE = 2, DROPEFFECT_LINK = 4,
                            DROPEFFECT_SCROLL = 0x80000000u;
// The Alt key in a drag's key state (the mouse and other keys use the MK_ bits).
inline constexpr DWORD MK_ALT = 0x20;

struct POINTL {
  LONG x = 0;
  LONG y = 0;
};

struct IDropSource : IUnknown {
  static constexpr const IID& Iid = IID_IDropSource;
  // Asked whenever a key or mouse button changes: S_OK goes on, DRAGDROP_S_DROP drops,
  // DRAGDROP_S_CANCEL (or an error) ends the drag without a drop.
  virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
  // After each target answer; DRAGDROP_S_USEDEFAULTCURSORS shows the standard cursors.
  virtual HRESULT GiveFeedback(DWORD effect) = 0;
};

// Points are screen coordinates; *effect comes in as the effects the source allows and
// goes back as what the target would do. A failed call counts as DROPEFFECT_NONE. The
// data is lent for the call; a target that keeps it takes a reference of its own.
struct IDropTarget : IUnknown {
  static constexpr const IID& Iid = IID_IDropTarget;
  // The pointer came over the target's window with this data.
  virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) = 0;
  // The pointer moved, or a key changed, over the same window.
  virtual HRESULT DragOver(DWORD keyState, POINTL pt, DWORD* effect) = 0;
  // The pointer left, or the drag ended without dropping here (also when the last answer
  // was DROPEFFECT_NONE and the button came up).
  virtual HRESULT DragLeave() = 0;
  // The drop, instead of DragLeave, when the last answer allowed an effect; *effect goes
  // back as what the target did.
  virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) = 0;
};

// The target of a window, which keeps a reference to it until RevokeDragDrop or until
// the window is destroyed. DRAGDROP_E_ALREADYREGISTERED for a second registration,
// DRAGDROP_E_INVALIDHWND for no window, E_INVALIDARG for no target. Call on the
// window's thread.
HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target);
// DRAGDROP_E_NOTREGISTERED when the window has no target.
HRESULT RevokeDragDrop(HWND hwnd);

// The cursor a drag shows for a target's effect when the source's GiveFeedback asks for
// the defaults: the "no" sign for none, else the arrow with a box (move), with a plus in
// the box (copy) or with a bent arrow in it (link). Of several effects, move shows before
// copy and copy before link, as a drop chooses; the scroll bit does not change it. The
// cursors live as long as the program.
HCURSOR DragEffectCursor(DWORD effect);

// Runs the drag until the source drops or cancels; the mouse is captured and the
// thread's other messages (paints, timers) keep being dispatched. The targets are the
// registered windows under the pointer (a window without a target passes the drag to
// its nearest registered ancestor). Answers DRAGDROP_S_DROP with the effect the target's
// Drop gave, DRAGDROP_S_CANCEL with DROPEFFECT_NONE, or the source's error. A drag begun
// with no button down asks the source at once, so the usual answer drops straight away.
// A pointer that leaves all of our windows with a button held hands the drag to the
// window system where it has drags (desktop::RunDesktopDrag): other programs see the
// formats as MIME types, rendered when they read them; the source is not asked again
// (the window system's keys and cursors rule) and the answer is the action the program
// took, or DRAGDROP_S_CANCEL.
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect);
