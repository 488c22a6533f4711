// The clipboard as a data object. It shares one content with the classic calls
// (OpenClipboard, GetClipboardData, ...): setting a data object puts its global-memory
// and stream formats there with their rendering delayed, and offers them to the desktop
// as MIME types; a format's bytes are asked of the object only when someone (a classic
// reader, another window, another program) first reads it. OleFlushClipboard renders
// the rest, so the data stays after the object is gone; the setting thread's last
// OleUninitialize, or its end, flushes the same way.
// HRESULT results, never exceptions. Any thread may call; what a thread sets is owned by a
// hidden window of that thread, which answers the delayed renderings, so that thread must
// keep its message queue running (or flush) for others to read the data.
#pragma once

#include "platform/ole/OleData.h"

inline constexpr HRESULT CLIPBRD_E_CANT_OPEN = MakeComError(0x800401D0u);
inline constexpr HRESULT CLIPBRD_E_CANT_EMPTY = MakeComError(0x800401D1u);
inline constexpr HRESULT CLIPBRD_E_CANT_SET = MakeComError(0x800401D2u);
inline constexpr HRESULT CLIPBRD_E_BAD_DATA = MakeComError(0x800401D3u);
inline constexpr HRESULT CLIPBRD_E_CANT_CLOSE = MakeComError(0x800401D4u);

// Empties the clipboard and puts the formats of `data` there (null only empties it).
// The clipboard keeps a reference to `data` until another content replaces it, or until
// OleFlushClipboard or the next OLE clipboard call notices that one did.
// CLIPBRD_E_CANT_OPEN while another thread holds the clipboard open.
HRESULT OleSetClipboard(IDataObject* data);
// The current content: the object set last while it still is the content, otherwise a
// data object that reads the clipboard when asked. The caller owns the reference.
HRESULT OleGetClipboard(IDataObject** data);
// Renders what no one has read yet, then lets go of the object set last; its data
// stays on the clipboard. CLIPBRD_E_CANT_OPEN (the object kept) while another thread
// holds the clipboard open.
HRESULT OleFlushClipboard();
// S_OK when `data` is the clipboard's content, S_FALSE otherwise.
HRESULT OleIsCurrentClipboard(IDataObject* data);
