// The drag manager's clipboard model: format items and collections, and the modules that render or
// take each kind of data.
#include "shell/ClipboardObjects.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <memory>

#include "platform/core/ClipboardFormats.h"
#include "platform/core/CodePages.h"
#include "platform/core/GlobalMemory.h"
#include "platform/core/ScopeGuard.h"
#include "platform/gui/Forms.h"
#include "platform/gui/WinUser.h"
#include "platform/ole/DragDrop.h"
#include "platform/ole/DropFiles.h"
#include "platform/rtl/SysUtils.h"
#include "shell/OLEGrovePIDLTools.h"
#include "shell/uoutil.h"

namespace ClipboardObjects {

namespace {

// Copies through memcpy because a field in a received block need not be aligned for a direct
// 32-bit read. The caller must have checked that four bytes are there.
std::uint32_t CbReadDword(const std::uint8_t* P) {
  std::uint32_t V;
  std::memcpy(&V, P, 4);
  return V;
}

// The library's own manager for the ID lists the ID-list module hands out.
OLEGrovePIDLTools::TPIDLManager* ModulePIDLManager() {
  // Created on the first call and owned by this static, so callers must not delete it. They do
  // test the result for null before using it.
  static const std::unique_ptr<OLEGrovePIDLTools::TPIDLManager> manager = OLEGrovePIDLTools::TPIDLManager::Create();
  return manager.get();
}

// The size of the ID list at Offset when it ends within Size bytes; 0 when it does not.
std::size_t IDListSizeWithin(const std::uint8_t* Block, std::size_t Size, std::size_t Offset) {
  // Walks the items by their leading 16-bit sizes until the zero size that ends the list. An item
  // of 4 bytes followed by the terminator gives 4 + 2 = 6. The empty list gives 2, so 0 is free to
  // mean a bad list.
  std::size_t Pos = Offset;
  while (true) {
    if (Pos + 2 > Size) return 0;
    std::uint16_t Cb;
    std::memcpy(&Cb, Block + Pos, 2);
    if (Cb == 0) return Pos + 2 - Offset;
    // An item's size includes its own two size bytes, so 1 cannot be a real size.
    if (Cb < 2) return 0;
    Pos += Cb;
  }
}

// --- global-block modules ------------------------------------------------------------

template <class I>
class THGlobalModule : public ComObject<I> {
public:
  // Renders whatever the derived module's GetBuffer returns into a new movable block, which the
  // caller then owns. Null means either that there is nothing to render or that the allocation
  // failed.
  HGLOBAL SaveToHGlobal() override {
    const void* Buffer = nullptr;
    std::size_t Size = 0;
    this->GetBuffer(Buffer, Size);
    if (Size == 0) return nullptr;
    HGLOBAL Handle = GlobalAlloc(GHND, Size);
    if (!Handle) return nullptr;
    std::memcpy(GlobalLock(Handle), Buffer, Size);
    GlobalUnlock(Handle);
    return Handle;
  }
  // Measured within the block's own size.
  void LoadFromHGlobal(HGLOBAL Handle) override {
    // The handle stays the caller's: it is locked only while SetBuffer reads from it. A null
    // handle reaches SetBuffer as a null buffer of size 0. GlobalSize can exceed the size first
    // asked for, so a module has to find the real end of its data itself.
    void* P = Handle ? GlobalLock(Handle) : nullptr;
    this->SetBuffer(P, P ? GlobalSize(Handle) : 0);
    if (P) GlobalUnlock(Handle);
  }

protected:
  void* QueryMore(REFIID Iid) override {
    if (Iid == IID_IHGlobalModule) return static_cast<IHGlobalModule*>(this);
    return nullptr;
  }
};

// A module whose data is one owned copy of a block.
template <class I>
class TBlockModule : public THGlobalModule<I> {
public:
  // Lends a pointer into FBlock, which holds only until the block is next changed.
  void GetBuffer(const void*& Buffer, std::size_t& Size) override {
    Buffer = FBlock.data();
    Size = FBlock.size();
  }

protected:
  std::vector<std::uint8_t> FBlock;
};

// Holds one 32-bit drop effect. GetEffect and SetEffect use a numbering of their own, 0 none, 1
// move and 2 copy, while the buffer carries the OLE values, where copy is 1 and move is 2.
class TPerformedDropEffectModule : public THGlobalModule<IPerformedDropEffectModule> {
public:
  void GetBuffer(const void*& Buffer, std::size_t& Size) override {
    Buffer = &FEffect;
    Size = 4;
  }
  void SetBuffer(const void* Buffer, std::size_t Available) override {
    // A null or short buffer keeps the effect held before; bytes after the fourth are ignored.
    if (Buffer && Available >= 4) std::memcpy(&FEffect, Buffer, 4);
  }
  // The comparison is with whole values, not bits, so copy and move combined (1 | 2 = 3) reads as
  // 0.
  int GetEffect() override { return FEffect == DROPEFFECT_COPY ? 2 : FEffect == DROPEFFECT_MOVE ? 1 : 0; }
  void SetEffect(int Effect) override {
    // A number other than 0, 1 or 2 leaves the effect as it was.
    if (Effect == 0) FEffect = DROPEFFECT_NONE;
    if (Effect == 1) FEffect = DROPEFFECT_MOVE;
    if (Effect == 2) FEffect = DROPEFFECT_COPY;
  }

private:
  DWORD FEffect = DROPEFFECT_NONE;
};

// Keeps a file list as the raw DROPFILES block, ready for rendering, and decodes the names only
// when they are first asked for. Whatever replaces FBlock must also clear FNames and FCounted, or
// Names() would go on returning the old list.
class THDropModule : public TBlockModule<IHDropModule> {
public:
  void SetBuffer(const void* Buffer, std::size_t Available) override {
    // The old list is dropped before any check, so a rejected buffer leaves the module empty
    // rather than holding its previous files.
    FBlock.clear();
    FNames.clear();
    FCounted = false;
    if (!Buffer || Available < sizeof(DROPFILES)) return;
    const auto* Bytes = static_cast<const std::uint8_t*>(Buffer);
    const std::uint32_t Offset = CbReadDword(Bytes);
    // The first field of DROPFILES is the offset of the names. They may not start inside the
    // header or beyond the block; an offset equal to Available passes and yields no names.
    if (Offset < sizeof(DROPFILES) || Offset > Available) return;
    // Byte 16 of DROPFILES is the fWide flag: nonzero means UTF-16 names, zero means ANSI.
    const bool Wide = CbReadDword(Bytes + 16) != 0;
    const std::size_t Unit = Wide ? 2 : 1;
    // Up to the empty name, or to the end of the block when it has none.
    std::size_t Pos = Offset, NameStart = Offset, End = Available;
    while (Pos + Unit <= Available) {
      bool Zero = Wide ? (Bytes[Pos] == 0 && Bytes[Pos + 1] == 0) : Bytes[Pos] == 0;
      Pos += Unit;
      if (!Zero) continue;
      // A zero found right where a name should start is the empty name that closes the list. With
      // ANSI "a", 0, 0 at offset 20, the zero at 21 ends "a" and moves NameStart to 22; the zero
      // at 22 then equals NameStart, so End becomes 23.
      if (Pos - Unit == NameStart) {
        End = Pos;
        break;
      }
      NameStart = Pos;
    }
    // Only the bytes up to End are kept, which drops any padding after the list.
    FBlock.assign(Bytes, Bytes + End);
  }
  void SetFileList(const TStrings& Files) override {
    std::string Block;
    uoutil::MakeDropFilesBlock("", Files, Block);
    FBlock.assign(Block.begin(), Block.end());
    FNames.clear();
    FCounted = false;
  }
  bool LoadFromClipboard() override {
    // Without an Application object the clipboard is opened with no owner window.
    HWND Owner = Application ? Application->Handle() : nullptr;
    if (!OpenClipboard(Owner)) return false;
    HANDLE Handle = GetClipboardData(CF_HDROP);
    // The clipboard keeps ownership of the handle, so its data is copied before CloseClipboard and
    // the handle is never freed here.
    if (Handle) LoadFromHGlobal(Handle);
    CloseClipboard();
    // True needs both a CF_HDROP handle and a block that SetBuffer accepted.
    return Handle && !FBlock.empty();
  }
  int FileCount() override { return static_cast<int>(Names().size()); }
  std::u16string FileName(int Index) override {
    const auto& N = Names();
    // An index out of range gives an empty string, not an error.
    return Index >= 0 && Index < static_cast<int>(N.size()) ? N[static_cast<std::size_t>(Index)] : std::u16string();
  }
  void GetFileList(TStrings& Files) override {
    for (const auto& Name : Names()) Files.Add(WideToAnsi(Name));
  }

private:
  // The names, read once per block; a last name without its zero is left out.
  const std::vector<std::u16string>& Names() {
    // SetBuffer and SetFileList reset FCounted, so each new block is decoded once. A block shorter
    // than the header has no names to decode.
    if (FCounted || FBlock.size() < sizeof(DROPFILES)) return FNames;
    FCounted = true;
    const std::uint8_t* Bytes = FBlock.data();
    const bool Wide = CbReadDword(Bytes + 16) != 0;
    std::size_t Pos = CbReadDword(Bytes);
    std::u16string Name;
    while (Pos < FBlock.size()) {
      char16_t C;
      if (Wide) {
        if (Pos + 2 > FBlock.size()) break;
        std::memcpy(&C, Bytes + Pos, 2);
        Pos += 2;
      } else {
        C = Bytes[Pos++];
      }
      if (C != 0) {
        Name += C;
        continue;
      }
      // An empty name ends the list, the same rule by which SetBuffer finds the end.
      if (Name.empty()) break;
      // ANSI bytes were gathered one to a char16_t. They are narrowed back into a byte string
      // first, so that AnsiToWide sees multi-byte characters whole.
      FNames.push_back(Wide ? Name : AnsiToWide(std::string(Name.begin(), Name.end())));
      Name.clear();
    }
    return FNames;
  }

  std::vector<std::u16string> FNames;
  bool FCounted = false;
};

// Holds a shell ID list array: a 32-bit item count N, then N + 1 offsets, then the lists. Entry 0
// is the parent folder and entries 1 to N are the items relative to it, hence the Index + 1 in the
// item methods. FCount is N and leaves the folder out.
class TShellIDListModule : public TBlockModule<IShellIDListModule> {
public:
  // The count, every offset and every list must lie within the bytes given.
  void SetBuffer(const void* Buffer, std::size_t Available) override {
    FBlock.clear();
    FCount = 0;
    if (!Buffer || Available < 4) return;
    const auto* Bytes = static_cast<const std::uint8_t*>(Buffer);
    const std::uint32_t N = CbReadDword(Bytes);
    // The header needs N + 1 offsets after the count. For 16 bytes, (16 - 4) / 4 = 3 offsets fit,
    // so N may be at most 2. When no offset fits, the subtraction wraps to a huge value and the
    // first test passes, so the second test is what rejects the block.
    if (N > (Available - 4) / 4 - 1 || (Available - 4) / 4 < 1) return;
    std::size_t End = 4 + 4 * (static_cast<std::size_t>(N) + 1);
    for (std::uint32_t i = 0; i <= N; ++i) {
      std::uint32_t Offset = CbReadDword(Bytes + 4 + 4 * i);
      std::size_t Size = IDListSizeWithin(Bytes, Available, Offset);
      if (Size == 0) return;
      // Lists may lie in any order or share bytes, so the furthest end seen decides how much is
      // kept.
      End = std::max(End, Offset + Size);
    }
    FBlock.assign(Bytes, Bytes + End);
    FCount = static_cast<int>(N);
  }
  LPITEMIDLIST AbsoluteIDList(int Index) override {
    // FCount is 0 when no block was accepted, so this test also keeps ListAt away from an empty
    // FBlock.
    if (Index < 0 || Index >= FCount || !ModulePIDLManager()) return nullptr;
    return ModulePIDLManager()->JoinIDLists(ListAt(0), ListAt(Index + 1));
  }
  void GetAbsoluteIDLists(GrovePIDLTools::TPIDLList& Lists) override {
    for (int i = 0; i < FCount; ++i) Lists.Add(AbsoluteIDList(i));
  }
  // Takes the folder as the first list and the items after it, the order in which GetIDLists gives
  // them back. A collection with one list makes a block with a folder and no items; an empty
  // collection leaves the module empty.
  void SetIDLists(const GrovePIDLTools::TPIDLList& Lists) override {
    FBlock.clear();
    FCount = 0;
    if (Lists.Count() < 1) return;
    const int N = Lists.Count() - 1;
    // The first list starts right after the count and the offsets: for three lists N is 2 and Pos
    // is 4 + 4 * 3 = 16.
    std::size_t Pos = 4 + 4 * (static_cast<std::size_t>(N) + 1);
    std::vector<std::uint8_t> Block(Pos);
    std::uint32_t Count = static_cast<std::uint32_t>(N);
    std::memcpy(Block.data(), &Count, 4);
    for (int i = 0; i <= N; ++i) {
      LPCITEMIDLIST List = Lists.Items(i);
      std::uint32_t Offset = static_cast<std::uint32_t>(Pos);
      // The insert below can move the vector's storage, so the address is taken from Block.data()
      // anew on each pass.
      std::memcpy(Block.data() + 4 + 4 * i, &Offset, 4);
      int Size = OLEGrovePIDLTools::TPIDLManager::IDListByteSize(List);
      const auto* P = reinterpret_cast<const std::uint8_t*>(List);
      if (Size > 0) Block.insert(Block.end(), P, P + Size);
      else Block.insert(Block.end(), 2, 0);  // a missing list stands as the empty one
      Pos = Block.size();
    }
    FBlock = std::move(Block);
    FCount = N;
  }
  // Tests the block and not FCount, since a folder without items is valid and has a count of 0.
  LPITEMIDLIST FolderIDList() override { return FBlock.empty() ? nullptr : Copy(ListAt(0)); }
  int Count() override { return FCount; }
  LPITEMIDLIST ItemIDList(int Index) override {
    return Index >= 0 && Index < FCount ? Copy(ListAt(Index + 1)) : nullptr;
  }
  void GetIDLists(GrovePIDLTools::TPIDLList& Lists) override {
    if (FBlock.empty()) return;
    // Runs to FCount inclusive, because the folder is entry 0.
    for (int i = 0; i <= FCount; ++i) OLEGrovePIDLTools::AddIDListCopy(Lists, ListAt(i));
  }

private:
  // Entry runs from 0 to FCount and FBlock must not be empty. The offset is not checked here:
  // SetBuffer verified it, or SetIDLists wrote it.
  LPCITEMIDLIST ListAt(int Entry) const {
    return reinterpret_cast<LPCITEMIDLIST>(FBlock.data() + CbReadDword(FBlock.data() + 4 + 4 * Entry));
  }
  static LPITEMIDLIST Copy(LPCITEMIDLIST List) {
    return ModulePIDLManager() ? ModulePIDLManager()->CopyIDList(List) : nullptr;
  }

  int FCount = 0;
};

// --- stream modules ------------------------------------------------------------------

template <class I>
class TStreamModule : public ComObject<I> {
public:
  // Gives back the reference that SetStream took.
  ~TStreamModule() override {
    if (FStream) FStream->Release();
  }
  // A short read is not an error here: the caller gets the number of bytes in Read. The typed
  // readers go through ReadExact, which raises unless every byte arrives.
  void ReadBuffer(void* Buffer, ULONG Count, ULONG& Read) override {
    Read = 0;
    Check(Stream()->Read(Buffer, Count, &Read));
  }
  // Any nonzero byte counts as true, while WriteBoolean writes only 1 or 0.
  bool ReadBoolean() override { return ReadValue<std::uint8_t>() != 0; }
  char ReadChar() override { return static_cast<char>(ReadValue<std::uint8_t>()); }
  // The stored form is a 64-bit integer, so magnitudes above 2^53 can be rounded in the double.
  double ReadComp() override { return static_cast<double>(ReadValue<std::int64_t>()); }
  double ReadDouble() override { return ReadValue<double>(); }
  long double ReadExtended() override {
    static_assert(LDBL_MANT_DIG == 64, "10-byte values need the 80-bit extended type");
    long double V = 0;
    // An 80-bit extended value has 10 significant bytes, though the variable is larger because of
    // padding. Only those 10 are in the stream, in step with WriteExtended.
    ReadExact(&V, 10);
    return V;
  }
  std::int64_t ReadInt64() override { return ReadValue<std::int64_t>(); }
  std::int32_t ReadInteger() override { return ReadValue<std::int32_t>(); }
  std::string ReadString() override {
    std::uint32_t Length = ReadValue<std::uint32_t>();
    // Checked before the string is allocated, so a damaged length raises EReadError instead of
    // asking for up to 4 GB.
    CheckLeft(Length);
    std::string S(Length, '\0');
    ReadExact(S.data(), Length);
    return S;
  }
  std::int16_t ReadSmallInt() override { return ReadValue<std::int16_t>(); }
  std::u16string ReadWideString() override {
    std::uint32_t Length = ReadValue<std::uint32_t>();
    // The prefix counts UTF-16 units, not bytes. The doubling is done in 64 bits, since a length
    // of 0x80000000 would wrap to 0 in 32 bits and pass the check.
    CheckLeft(static_cast<std::uint64_t>(Length) * 2);
    std::u16string S(Length, u'\0');
    ReadExact(S.data(), Length * 2);
    return S;
  }
  void Seek(std::int32_t Offset, int Origin) override {
    // Origins 0, 1 and 2 are the start, the current position and the end, the same numbers as
    // STREAM_SEEK_SET, CUR and END. Any other origin is ignored without an error.
    if (Origin < 0 || Origin > 2) return;
    LARGE_INTEGER Move{};
    Move.QuadPart = Offset;
    Check(Stream()->Seek(Move, static_cast<DWORD>(Origin), nullptr));
  }
  void SetStream(IStream* Value) override {
    // The new stream gains its reference before the old one loses its own, so setting the same
    // stream again cannot destroy it. Null detaches the stream, after which reads, writes and
    // seeks raise EReadError.
    if (Value) Value->AddRef();
    if (FStream) FStream->Release();
    FStream = Value;
  }
  void WriteBuffer(const void* Buffer, ULONG Count, ULONG& Written) override {
    Written = 0;
    Check(Stream()->Write(Buffer, Count, &Written));
  }
  void WriteBoolean(bool Value) override { WriteValue<std::uint8_t>(Value ? 1 : 0); }
  void WriteChar(char Value) override { WriteValue(static_cast<std::uint8_t>(Value)); }
  // The cast drops the fraction: 2.7 is stored as 2.
  void WriteComp(double Value) override { WriteValue(static_cast<std::int64_t>(Value)); }
  void WriteDouble(double Value) override { WriteValue(Value); }
  void WriteExtended(long double Value) override { WriteExact(&Value, 10); }
  void WriteInt64(std::int64_t Value) override { WriteValue(Value); }
  void WriteInteger(std::int32_t Value) override { WriteValue(Value); }
  // A 32-bit byte count and then the bytes, with no terminator: "abc" takes 4 + 3 = 7 bytes.
  void WriteString(const std::string& Value) override {
    WriteValue(static_cast<std::uint32_t>(Value.size()));
    WriteExact(Value.data(), static_cast<ULONG>(Value.size()));
  }
  void WriteSmallInt(std::int16_t Value) override { WriteValue(Value); }
  void WriteWideString(const std::u16string& Value) override {
    // The count is in UTF-16 units while the data is twice as many bytes: "abc" stores 3 and takes
    // 4 + 6 = 10 bytes.
    WriteValue(static_cast<std::uint32_t>(Value.size()));
    WriteExact(Value.data(), static_cast<ULONG>(Value.size() * 2));
  }

protected:
  void* QueryMore(REFIID Iid) override {
    if (Iid == IID_IStreamModule) return static_cast<IStreamModule*>(this);
    return nullptr;
  }
  // IStream is answered by the wrapped stream itself.
  HRESULT QueryInterface(REFIID Iid, void** Object) override {
    // The caller receives the wrapped stream's own interface, not this module's. With no stream
    // set, the request goes to the base class like any other.
    if (Iid == IID_IStream && FStream && Object) return FStream->QueryInterface(Iid, Object);
    return ComObject<I>::QueryInterface(Iid, Object);
  }

private:
  IStream* Stream() {
    if (!FStream) throw EReadError("Stream module has no stream");
    return FStream;
  }
  static void Check(HRESULT Result) {
    if (FAILED(Result)) RaiseLastOSError(static_cast<std::uint32_t>(Result));
  }
  void ReadExact(void* Buffer, std::size_t Count) {
    ULONG Read = 0;
    Check(Stream()->Read(Buffer, static_cast<ULONG>(Count), &Read));
    // A stream may report success after delivering fewer bytes, so the count is compared as well
    // as the result code.
    if (Read != Count) throw EReadError("Stream read error");
  }
  void WriteExact(const void* Buffer, ULONG Count) {
    ULONG Written = 0;
    Check(Stream()->Write(Buffer, Count, &Written));
    if (Written != Count) throw EWriteError("Stream write error");
  }
  // A length read from the stream must fit in what is left of it.
  void CheckLeft(std::uint64_t Bytes) {
    LARGE_INTEGER Zero{};
    ULARGE_INTEGER Here{}, End{};
    // A seek by zero reports the current position. The stream must support seeking, or the
    // length-prefixed reads raise here.
    Check(Stream()->Seek(Zero, STREAM_SEEK_CUR, &Here));
    Check(Stream()->Seek(Zero, STREAM_SEEK_END, &End));
    LARGE_INTEGER Back{};
    Back.QuadPart = static_cast<LONGLONG>(Here.QuadPart);
    // The position is restored before the comparison, so it stands just after the length prefix
    // even when the check raises. With the position at 4 and the end at 10, 6 bytes are left and a
    // length of 7 is refused.
    Check(Stream()->Seek(Back, STREAM_SEEK_SET, nullptr));
    if (Bytes > End.QuadPart - Here.QuadPart) throw EReadError("Stream read error");
  }
  template <class T>
  T ReadValue() {
    T V{};
    ReadExact(&V, sizeof(T));
    return V;
  }
  template <class T>
  void WriteValue(T V) {
    WriteExact(&V, sizeof(T));
  }

  IStream* FStream = nullptr;
};

template <class I>
class TDerivedStreamModule : public TStreamModule<I> {
protected:
  void* QueryMore(REFIID Iid) override {
    if (Iid == I::Iid) return static_cast<I*>(this);
    return TStreamModule<I>::QueryMore(Iid);
  }
};

}  // namespace

IPerformedDropEffectModule* NewPerformedDropEffectModule() { return new TPerformedDropEffectModule; }
IHDropModule* NewHDropModule() { return new THDropModule; }
IShellIDListModule* NewShellIDListModule() { return new TShellIDListModule; }
IStreamModule* NewStreamModule() { return new TStreamModule<IStreamModule>; }
ITreeviewStreamModule* NewTreeviewStreamModule() { return new TDerivedStreamModule<ITreeviewStreamModule>; }
IListviewStreamModule* NewListviewStreamModule() { return new TDerivedStreamModule<IListviewStreamModule>; }

// --- format items --------------------------------------------------------------------

TFormatCollectionItem::~TFormatCollectionItem() {
  // A medium that is merely referred to is left alone; the flag marks the one this item has to
  // release.
  if (StgMediumOwned) ReleaseStgMedium(&FStgMedium);
}

void TFormatCollectionItem::SetName(const std::string& Value) {
  FName = Value;
  // An empty name leaves cfFormat as it is, so an item can carry a format number without a name.
  if (Value.empty()) return;
  cfFormat =
      Value == "HDrop" ? static_cast<WORD>(CF_HDROP) : static_cast<WORD>(RegisterClipboardFormatA(Value.c_str()));
}

void TFormatCollectionItem::Assign(const TPersistent* Source) {
  const auto* S = dynamic_cast<const TFormatCollectionItem*>(Source);
  if (!S) return TCollectionItem::Assign(Source);
  // SetName also derives cfFormat, so it has to come before the copy of cfFormat below; that way a
  // number set apart from the name survives. The stored medium and its ownership flag are not
  // copied, which keeps two items from releasing the same data.
  SetName(S->FName);
  CanDelete = S->CanDelete;
  CanEdit = S->CanEdit;
  cfFormat = S->cfFormat;
  Dropable = S->Dropable;
  dwAspect = S->dwAspect;
  Enabled = S->Enabled;
  InternalFormat = S->InternalFormat;
  lindex = S->lindex;
  ModuleClassName = S->ModuleClassName;
  ShowInPropEditor = S->ShowInPropEditor;
  tymed = S->tymed;
  FTargetDevice = S->FTargetDevice;
}

FORMATETC TFormatCollectionItem::GetFormatEtc() const {
  // The target device is given as null, in step with Matches, which turns down a format that names
  // one.
  return FORMATETC{cfFormat, nullptr, static_cast<DWORD>(dwAspect), static_cast<LONG>(lindex),
                   static_cast<DWORD>(tymed)};
}

void TFormatCollectionItem::SetFormatEtc(const FORMATETC& Format) {
  cfFormat = Format.cfFormat;
  FTargetDevice = Format.ptd;
  dwAspect = static_cast<int>(Format.dwAspect);
  lindex = Format.lindex;
  tymed = static_cast<int>(Format.tymed);
}

// The media are bit masks and one common bit is enough: a request for TYMED_HGLOBAL |
// TYMED_ISTREAM (1 | 4 = 5) matches an item offering TYMED_HGLOBAL. The lindex plays no part here,
// though CreateModule does compare it.
bool TFormatCollectionItem::Matches(const FORMATETC& Format) const {
  return !Format.ptd && Format.cfFormat == cfFormat && Format.dwAspect == static_cast<DWORD>(dwAspect) &&
      (Format.tymed & static_cast<DWORD>(tymed)) != 0;
}

// --- collections ---------------------------------------------------------------------

TFormatsCollection::TFormatsCollection()
    : TCollection([](TCollection* C) -> TCollectionItem* { return new TFormatCollectionItem(C); }) {}

void TFormatsCollection::Assign(const TPersistent* Source) {
  const auto* S = dynamic_cast<const TFormatsCollection*>(Source);
  if (!S) return TCollection::Assign(Source);
  BeginUpdate();
  // Ends the update on every way out, including an exception while items are added.
  auto ended = core::OnScopeExit([this] { EndUpdate(); });
  Clear();
  // Disabled items are skipped, so the result can be shorter than the source and its indexes need
  // not agree with it.
  for (int i = 0; i < S->Count(); ++i)
    if (S->Items(i)->Enabled) Add()->Assign(S->Items(i));
}

TFormatsCollection* TFormatsCollection::Clone() const {
  // The caller owns the new collection. It holds the enabled items only, without their stored
  // media, as Assign copies them.
  auto* C = new TFormatsCollection;
  C->Assign(this);
  return C;
}

// Returns the first match in collection order, so the order of the items sets their priority; -1
// when there is none.
int TFormatsCollection::IndexOfFormatEtc(const FORMATETC& Format, bool EnabledOnly) const {
  for (int i = 0; i < Count(); ++i)
    if ((!EnabledOnly || Items(i)->Enabled) && Items(i)->Matches(Format)) return i;
  return -1;
}

// The item keeps its medium, so a caller that passes the data on needs CopyStgMedium to give the
// receiver something of its own to release.
TFormatCollectionItem* TFormatsCollection::FindStoredMedium(const FORMATETC& Format) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->Enabled && Items(i)->StgMediumOwned && Items(i)->Matches(Format)) return Items(i);
  return nullptr;
}

HRESULT TFormatsCollection::CopyStgMedium(const STGMEDIUM& Source, STGMEDIUM& Dest, bool Copy,
                                          IUnknown* ReleaseObject) {
  // Starts as a plain member copy, and the cases below replace or add a reference to what cannot
  // simply be shared. Dest counts only after S_OK: following a failure it may still hold Source's
  // handles and must not be released.
  Dest = Source;
  switch (Source.tymed) {
    case TYMED_HGLOBAL:
      if (Copy) {
        SIZE_T Size = GlobalSize(Source.hGlobal);
        HGLOBAL Block = GlobalAlloc(GHND, Size);
        if (!Block) return E_OUTOFMEMORY;
        void* From = GlobalLock(Source.hGlobal);
        // The comma puts the unlock under the same condition as the lock inside memcpy's
        // arguments.
        if (From && Size) std::memcpy(GlobalLock(Block), From, Size), GlobalUnlock(Block);
        if (From) GlobalUnlock(Source.hGlobal);
        Dest.hGlobal = Block;
        // The duplicate belongs to the receiver alone. With no release object, ReleaseStgMedium
        // frees the block itself.
        Dest.pUnkForRelease = nullptr;
      } else {
        // The handle is shared, not duplicated. With a release object set, ReleaseStgMedium
        // releases that object and leaves the block to its owner.
        Dest.pUnkForRelease = ReleaseObject;
      }
      break;
    case TYMED_FILE: {
      std::size_t Length = Source.lpszFileName ? std::char_traits<char16_t>::length(Source.lpszFileName) : 0;
      // ReleaseStgMedium frees the name with the COM allocator, so the copy must come from
      // CoTaskMemAlloc. The extra unit is for the terminating zero, and a null name becomes an
      // empty string.
      auto* Name = static_cast<LPWSTR>(CoTaskMemAlloc((Length + 1) * 2));
      if (!Name) return E_OUTOFMEMORY;
      if (Length) std::memcpy(Name, Source.lpszFileName, Length * 2);
      Name[Length] = 0;
      Dest.lpszFileName = Name;
      break;
    }
    case TYMED_ISTREAM:
      // Both media share one stream object whatever Copy says, and so share its position too.
      if (Source.pstm) Source.pstm->AddRef();
      break;
    case TYMED_ISTORAGE:
      if (Source.pstg) Source.pstg->AddRef();
      break;
    case TYMED_GDI:
    case TYMED_MFPICT:
    case TYMED_ENHMF:
      // Graphics handles are only ever shared here; a request for a true copy is refused.
      if (Copy) return DV_E_TYMED;
      Dest.pUnkForRelease = ReleaseObject;
      break;
    default: return DV_E_TYMED;
  }
  // The receiver's ReleaseStgMedium will release this object once, so one reference is taken for
  // it here.
  if (Dest.pUnkForRelease) Dest.pUnkForRelease->AddRef();
  return S_OK;
}

// --- the registry --------------------------------------------------------------------

void TClipboardModuleList::RegisterModuleClass(const std::string& Name, TClipboardModuleClass Class) {
  // Registering a name again replaces its factory, also for the formats already listed under that
  // name.
  FClasses[Name] = std::move(Class);
}

const TClipboardModuleClass* TClipboardModuleList::FindModuleClass(const std::string& Name) const {
  auto It = FClasses.find(Name);
  return It == FClasses.end() ? nullptr : &It->second;
}

IUnknown* TClipboardModuleList::CreateModule(const FORMATETC& Format) const {
  if (Format.ptd) return nullptr;
  for (int i = 0; i < Count(); ++i) {
    const TFormatCollectionItem* Item = Items(i);
    // Format, aspect and index must be equal, while the media need only one bit in common. Enabled
    // is not looked at, so the disabled built-in entries still create modules.
    if (Item->cfFormat != Format.cfFormat || static_cast<DWORD>(Item->dwAspect) != Format.dwAspect ||
        Item->lindex != Format.lindex || !(static_cast<DWORD>(Item->tymed) & Format.tymed))
      continue;
    const TClipboardModuleClass* Class = FindModuleClass(Item->ModuleClassName);
    // The first matching row decides: if its class is unknown or its factory is empty, the result
    // is null and later rows are not tried.
    return Class && *Class ? (*Class)() : nullptr;
  }
  return nullptr;
}

namespace {

WORD RegisterInto(TClipboardModuleList* List, const TClipboardModuleRegistration& R) {
  // Both checks come before the first change, so a rejected registration leaves the list
  // untouched.
  if (!R.Class || R.ClassName.empty())
    throw Exception("Error registering clipboard format: ClipboardModule class invalid.");
  if (R.Name.empty()) throw Exception("Error registering clipboard format: Invalid format name.");
  List->RegisterModuleClass(R.ClassName, R.Class);
  TFormatCollectionItem* Item = List->Add();
  Item->CanDelete = R.CanDelete;
  Item->CanEdit = R.CanEdit;
  Item->Dropable = R.Dropable;
  Item->Enabled = R.Enabled;
  Item->InternalFormat = R.InternalFormat;
  Item->ShowInPropEditor = R.ShowInPropEditor;
  Item->dwAspect = R.dwAspect;
  Item->lindex = R.lindex;
  Item->tymed = R.tymed;
  // The class name is the only link between this row and its factory; CreateModule looks the
  // factory up by it.
  Item->ModuleClassName = R.ClassName;
  // Sets cfFormat from the name, which is why the number can be returned just below.
  Item->SetName(R.Name);
  return Item->cfFormat;
}

}  // namespace

WORD RegisterClipboardModule(const TClipboardModuleRegistration& Registration) {
  return RegisterInto(ClipboardModuleList(), Registration);
}

TClipboardModuleList* ClipboardModuleList() {
  // The initialiser runs once, on the first call, so the built-in formats stand ahead of anything
  // registered later and win when both match.
  static TClipboardModuleList* list = [] {
    static TClipboardModuleList registry;
    struct Entry {
      const char* Name;
      const char* Class;
      TClipboardModuleClass Make;
      int Tymed;
      bool Shown;
    };
    const Entry entries[] = {
        {"HDrop", "THDropModule", [] { return static_cast<IUnknown*>(NewHDropModule()); }, TYMED_HGLOBAL, true},
        {"Shell IDList Array", "TShellIDListModule", [] { return static_cast<IUnknown*>(NewShellIDListModule()); },
         TYMED_HGLOBAL, true},
        {"Performed DropEffect", "TPerformedDropEffectModule",
         [] { return static_cast<IUnknown*>(NewPerformedDropEffectModule()); }, TYMED_HGLOBAL, false},
        {"oledm_IStream", "TStreamModule", [] { return static_cast<IUnknown*>(NewStreamModule()); }, TYMED_ISTREAM,
         true},
        {"oledm_Treeview_IStream", "TTreeviewStreamModule",
         [] { return static_cast<IUnknown*>(NewTreeviewStreamModule()); }, TYMED_ISTREAM, true},
        {"oledm_Listview_IStream", "TListviewStreamModule",
         [] { return static_cast<IUnknown*>(NewListviewStreamModule()); }, TYMED_ISTREAM, true},
    };
    for (const Entry& E : entries) {
      TClipboardModuleRegistration R;
      // The aspect and index keep the defaults of TClipboardModuleRegistration; the table supplies
      // only what differs between the entries.
      R.Name = E.Name;
      R.CanDelete = R.CanEdit = false;
      R.Enabled = false;
      R.InternalFormat = true;
      R.ShowInPropEditor = E.Shown;
      R.tymed = E.Tymed;
      R.ClassName = E.Class;
      R.Class = E.Make;
      // Goes to RegisterInto directly because RegisterClipboardModule calls ClipboardModuleList,
      // which would enter the initialisation of list again while it is still running.
      RegisterInto(&registry, R);
    }
    return &registry;
  }();
  return list;
}

}  // namespace ClipboardObjects
