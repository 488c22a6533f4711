// Data transfer objects: format descriptors, storage media, IDataObject and its format
// enumerator, and data-change notification. The clipboard (OleClipboard.h) and drag and
// drop (DragDrop.h) carry data as IDataObjects.
//
// As in Com.h: HRESULT results, never exceptions; an interface pointer handed out through
// an out-parameter carries one reference the receiver releases; reference counts are safe
// from any thread, but an object's other calls belong to the thread that uses it (nothing
// here marshals between threads). A null out-parameter is E_INVALIDARG.
#pragma once

#include <map>
#include <string>

#include "platform/core/Com.h"
#include "platform/gui/WinGdi.h"

using CLIPFORMAT = WORD;

inline constexpr IID IID_IDataObject = {0x0000010E, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IEnumFORMATETC = {0x00000103, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IEnumSTATDATA = {0x00000105, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IAdviseSink = {0x0000010F, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDataAdviseHolder = {0x00000110, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IStorage = {0x0000000B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

inline constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = MakeComError(0x80040003u);
inline constexpr HRESULT OLE_E_NOCONNECTION = MakeComError(0x80040004u);
inline constexpr HRESULT OLE_S_USEREG = 0x00040000;
inline constexpr HRESULT DV_E_FORMATETC = MakeComError(0x80040064u);
inline constexpr HRESULT DV_E_DVTARGETDEVICE = MakeComError(0x80040065u);
inline constexpr HRESULT DV_E_STGMEDIUM = MakeComError(0x80040066u);
inline constexpr HRESULT DV_E_STATDATA = MakeComError(0x80040067u);
inline constexpr HRESULT DV_E_LINDEX = MakeComError(0x80040068u);
inline constexpr HRESULT DV_E_TYMED = MakeComError(0x80040069u);
inline constexpr HRESULT DV_E_CLIPFORMAT = MakeComError(0x8004006Au);
inline constexpr HRESULT DV_E_DVASPECT = MakeComError(0x8004006Bu);
inline constexpr HRESULT DATA_S_SAMEFORMATETC = 0x00040130;

inline constexpr DWORD TYMED_NULL = 0, TYMED_HGLOBAL = 1, TYMED_FILE = 2, TYMED_ISTREAM = 4, TYMED_ISTORAGE = 8,
                       TYMED_GDI = 16, TYMED_MFPICT = 32, TYMED_ENHMF = 64;
inline constexpr DWORD DVASPECT_CONTENT = 1, DVASPECT_THUMBNAIL = 2, DVASPECT_ICON = 4, DVASPECT_DOCPRINT = 8;
inline constexpr DWORD DATADIR_GET = 1, DATADIR_SET = 2;
inline constexpr DWORD ADVF_NODATA = 1, ADVF_PRIMEFIRST = 2, ADVF_ONLYONCE = 4, ADVF_DATAONSTOP = 64;

// A target device description; only ever compared by address here.
struct DVTARGETDEVICE {
  DWORD tdSize = 0;
};

// Names one rendering of the data: its clipboard format, aspect, index (-1 for all) and the
// media the asker accepts (TYMED_ bits). The defaults describe a whole global block.
struct FORMATETC {
  CLIPFORMAT cfFormat = 0;
  DVTARGETDEVICE* ptd = nullptr;
  DWORD dwAspect = DVASPECT_CONTENT;
  LONG lindex = -1;
  DWORD tymed = TYMED_HGLOBAL;
};

// Structured storage is not offered; the interface exists so media can name it.
struct IStorage : IUnknown {
  static constexpr const IID& Iid = IID_IStorage;
};

// Data in one of several kinds of medium. Who frees it: the receiver calls
// ReleaseStgMedium, which releases pUnkForRelease when set (the sender keeps the data)
// and otherwise frees the data itself.
struct STGMEDIUM {
  DWORD tymed = TYMED_NULL;
  union {
    HBITMAP hBitmap;
    HANDLE hMetaFilePict;
    HANDLE hEnhMetaFile;
    HGLOBAL hGlobal = nullptr;
    LPWSTR lpszFileName;
    IStream* pstm;
    IStorage* pstg;
  };
  IUnknown* pUnkForRelease = nullptr;
};

// Frees a medium as said above and leaves it empty (TYMED_NULL). A file medium's file is
// left on disk; only its name is freed.
void ReleaseStgMedium(STGMEDIUM* medium);

struct IEnumFORMATETC : IUnknown {
  static constexpr const IID& Iid = IID_IEnumFORMATETC;
  // Up to `count` descriptors from the current place; S_OK when all asked for came,
  // S_FALSE when fewer (fetched may be null only when count is 1).
  virtual HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) = 0;
  // S_FALSE, not moving, when fewer than `count` remain.
  virtual HRESULT Skip(ULONG count) = 0;
  // Back to the first descriptor; S_OK.
  virtual HRESULT Reset() = 0;
  // A second enumerator over the same descriptors at the same place.
  virtual HRESULT Clone(IEnumFORMATETC** copy) = 0;
};

struct IAdviseSink;
struct IEnumSTATDATA;

// The data of a clipboard entry or a drag, in the formats it offers. Implementations
// answer for themselves which calls they support; an unsupported one is E_NOTIMPL (or
// OLE_E_ADVISENOTSUPPORTED for the advise calls), never an exception.
struct IDataObject : IUnknown {
  static constexpr const IID& Iid = IID_IDataObject;
  // The data in a medium the object fills; the receiver owns the filled medium
  // (ReleaseStgMedium). A failure says why (DV_E_…) and hands out nothing to free.
  virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
  // The data written into a medium the caller made and keeps owning.
  virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
  // S_OK when GetData would succeed, else the DV_E_ error that says why not.
  virtual HRESULT QueryGetData(FORMATETC* format) = 0;
  // DATA_S_SAMEFORMATETC when the format is its own canonical form (out then has no
  // target device).
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
  // With release TRUE the object takes the medium; otherwise it copies it.
  virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
  // A new enumerator of the formats offered for DATADIR_GET (or accepted for
  // DATADIR_SET, where the object supports that).
  virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) = 0;
  // Change notification as IDataAdviseHolder describes it.
  virtual HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) = 0;
  virtual HRESULT DUnadvise(DWORD connection) = 0;
  virtual HRESULT EnumDAdvise(IEnumSTATDATA** advise) = 0;
};

// Hears of changes to data it advised on. Called on the thread that sends the change; a
// medium passed in belongs to the caller and is valid only during the call.
struct IAdviseSink : IUnknown {
  static constexpr const IID& Iid = IID_IAdviseSink;
  virtual void OnDataChange(FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual void OnViewChange(DWORD aspect, LONG index) = 0;
  virtual void OnRename(IUnknown* moniker) = 0;
  virtual void OnSave() = 0;
  virtual void OnClose() = 0;
};

// One advise connection: the format, the ADVF_ flags, the sink (whoever hands the record
// out holds a reference to it for the receiver) and the connection number.
struct STATDATA {
  FORMATETC formatetc;
  DWORD advf = 0;
  IAdviseSink* pAdvSink = nullptr;
  DWORD dwConnection = 0;
};

struct IEnumSTATDATA : IUnknown {
  static constexpr const IID& Iid = IID_IEnumSTATDATA;
  // Each fetched entry holds a reference to its sink for the caller.
  // S_OK when all asked for came, S_FALSE when fewer.
  virtual HRESULT Next(ULONG count, STATDATA* entries, ULONG* fetched) = 0;
  // S_FALSE, not moving, when fewer than `count` remain.
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumSTATDATA** copy) = 0;
};

struct IDataAdviseHolder : IUnknown {
  static constexpr const IID& Iid = IID_IDataAdviseHolder;
  // Keeps a reference to the sink; connections count from 1. With ADVF_PRIMEFIRST the
  // sink hears at once (with data from `data` unless ADVF_NODATA).
  virtual HRESULT Advise(IDataObject* data, FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) = 0;
  // OLE_E_NOCONNECTION for an unknown connection.
  virtual HRESULT Unadvise(DWORD connection) = 0;
  // An enumerator over the connections as they are now.
  virtual HRESULT EnumAdvise(IEnumSTATDATA** advise) = 0;
  // Tells every sink; ADVF_ONLYONCE sinks are dropped after.
  virtual HRESULT SendOnDataChange(IDataObject* data, DWORD reserved, DWORD flags) = 0;
};

// A new, empty holder; one reference for the caller. A sink may unadvise while it hears a
// change.
HRESULT CreateDataAdviseHolder(IDataAdviseHolder** holder);

// An enumerator over a copy of `count` descriptors (formats may be null when count is 0).
HRESULT SHCreateStdEnumFmtEtc(UINT count, const FORMATETC* formats, IEnumFORMATETC** enumerator);

// Copies a medium for another holder: a global block is duplicated, a file name copied,
// a stream or storage shared; E_INVALIDARG or DV_E_TYMED for what cannot be copied.
// The copy carries no release object.
HRESULT CopyStgMedium(const STGMEDIUM* from, STGMEDIUM* to);

// A data object over fixed blocks: GetData hands out a copy of a format's bytes in global
// memory (TYMED_HGLOBAL, DVASPECT_CONTENT, lindex -1); SetData of a global block sets a
// format's bytes. It starts with one reference, which the caller owns.
IDataObject* CreateBlockDataObject(std::map<UINT, std::string> Blocks);
