/*
 * Exercises the COM layer: reference counts, interface lookup, class registration, initialisation
 * counts, the task allocator and streams over global memory. A small class factory that counts its
 * live instances serves as the test object, and what it creates are memory streams. The stream
 * tests follow the block behind a stream through seeking, growing, shrinking and cloning, and
 * check who frees it in the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/core/Com.h"

namespace {

// Live rises in the constructor and falls in the destructor, so a test can see that the last
// Release really destroyed the object.
struct ComTestCounted : ComObject<IClassFactory> {
  static inline int Live = 0;
  ComTestCounted() { ++Live; }
  ~ComTestCounted() override { --Live; }
  // The new stream starts with one reference. QueryInterface adds the caller's, and the Release
  // drops the first, which also frees the stream when the requested interface is not supported.
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (outer) return CLASS_E_NOAGGREGATION;
    IStream* stream = nullptr;
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (FAILED(hr)) return hr;
    hr = stream->QueryInterface(iid, object);
    stream->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

constexpr CLSID ComTestClass = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};

// The three-byte buffer forces several reads: "hello" arrives as "hel" and "lo". Reading starts at
// the current position and leaves the stream at its end.
std::string ReadAll(IStream* s) {
  std::string out;
  char buf[3];
  ULONG got = 0;
  while (SUCCEEDED(s->Read(buf, sizeof buf, &got)) && got) out.append(buf, got);
  return out;
}

LARGE_INTEGER Li(LONGLONG v) {
  LARGE_INTEGER l;
  l.QuadPart = v;
  return l;
}

}  // namespace

TEST(Com, ReferenceCountsAndInterfaceLookup) {
  auto* f = new ComTestCounted;
  EXPECT_EQ(ComTestCounted::Live, 1);
  IUnknown* unk = nullptr;
  ASSERT_EQ(f->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
  // Preset to a non-null value to prove that a failed lookup clears the pointer.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(f->QueryInterface(IID_IStream, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(f->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
  // Release returns what is left: creation and the lookup made two references, so this gives 1 and
  // the next 0.
  EXPECT_EQ(unk->Release(), 1u);
  EXPECT_EQ(f->Release(), 0u);
  EXPECT_EQ(ComTestCounted::Live, 0);
}

TEST(Com, ClassRegistryCreatesRegisteredClassesOnly) {
  void* obj = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &obj),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(obj, nullptr);
  auto factory = ComPtr<ComTestCounted>::Adopt(new ComTestCounted);
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(ComTestClass, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  IStream* s = nullptr;
  ASSERT_EQ(CoCreateInstance(ComTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IStream, reinterpret_cast<void**>(&s)),
            S_OK);
  ASSERT_TRUE(s);
  s->Release();
  // Any non-null outer object would do here; the factory just happens to be at hand. The refusal
  // comes from its own CreateInstance.
  EXPECT_EQ(CoCreateInstance(ComTestClass, factory.Get(), CLSCTX_INPROC_SERVER, IID_IStream, &obj),
            CLASS_E_NOAGGREGATION);
  EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
  // A cookie is good for one revocation.
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  EXPECT_EQ(CoCreateInstance(ComTestClass, nullptr, CLSCTX_INPROC_SERVER, IID_IStream, &obj), REGDB_E_CLASSNOTREG);
}

TEST(Com, InitialisationIsCountedPerThread) {
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  // The first OleInitialize reports S_OK although COM is already initialised on the thread; only
  // its repetition gives S_FALSE.
  EXPECT_EQ(OleInitialize(nullptr), S_OK);
  EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
  OleUninitialize();
  OleUninitialize();
  // The first CoInitialize still stands after both OleUninitialize calls, hence S_FALSE. Two
  // CoUninitialize calls then bring the count to zero, and the next start is a fresh S_OK.
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
  CoUninitialize();
  CoUninitialize();
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  CoUninitialize();
}

TEST(Com, TaskAllocatorKeepsSizes) {
  IMalloc* m = nullptr;
  ASSERT_EQ(CoGetMalloc(1, &m), S_OK);
  // Zero bytes still yield a real pointer, with a recorded size of 0.
  void* p = CoTaskMemAlloc(0);
  ASSERT_TRUE(p);
  EXPECT_EQ(m->GetSize(p), 0u);
  EXPECT_EQ(m->DidAlloc(p), 1);
  p = CoTaskMemRealloc(p, 100);
  std::memset(p, 7, 100);
  EXPECT_EQ(m->GetSize(p), 100u);
  m->Free(p);
  CoTaskMemFree(nullptr);
  // For null the answer is -1, neither yes nor no.
  EXPECT_EQ(m->DidAlloc(nullptr), -1);
  m->Release();
  EXPECT_EQ(CoGetMalloc(0, &m), E_INVALIDARG);
}

TEST(Com, StreamOnGlobalMemorySeeksReadsWritesAndGrows) {
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 5);
  std::memcpy(GlobalLock(mem), "hello", 5);
  GlobalUnlock(mem);
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(mem, FALSE, &s), S_OK);
  HGLOBAL back = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(s, &back), S_OK);
  EXPECT_EQ(back, mem);
  EXPECT_EQ(ReadAll(s), "hello");

  ULARGE_INTEGER pos{};
  // Two back from the end of five bytes is position 3. Going back ten from there would be negative
  // and is refused, and the position stays at 3: the nine bytes written next end at 12.
  ASSERT_EQ(s->Seek(Li(-2), STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 3u);
  EXPECT_EQ(s->Seek(Li(-10), STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION);
  ULONG written = 0;
  ASSERT_EQ(s->Write("LO, world", 9, &written), S_OK);
  EXPECT_EQ(written, 9u);
  STATSTG st;
  ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.type, STGTY_STREAM);
  EXPECT_EQ(st.cbSize.QuadPart, 12u);
  // The stream grew the caller's own block, so the original handle shows the new size.
  EXPECT_EQ(GlobalSize(mem), 12u);

  // A clone shares the bytes and starts at the same place, then moves on its own.
  s->Seek(Li(3), STREAM_SEEK_SET, nullptr);
  IStream* c = nullptr;
  ASSERT_EQ(s->Clone(&c), S_OK);
  EXPECT_EQ(ReadAll(c), "LO, world");
  // Reading the clone to its end has not moved this stream.
  EXPECT_EQ(ReadAll(s), "LO, world");

  // Seeking past the end and writing there fills the gap with zeros.
  ULARGE_INTEGER size;
  size.QuadPart = 2;
  ASSERT_EQ(c->SetSize(size), S_OK);
  c->Seek(Li(4), STREAM_SEEK_SET, nullptr);
  c->Write("x", 1, nullptr);
  c->Seek(Li(0), STREAM_SEEK_SET, nullptr);
  // The length is given because the text contains NULs: "he" is left after the cut to 2, bytes 2
  // and 3 are the gap, and "x" lands at 4.
  EXPECT_EQ(ReadAll(c), std::string("he\0\0x", 5));

  // Reading at the end gives nothing and S_FALSE.
  char b;
  ULONG got = 9;
  EXPECT_EQ(c->Read(&b, 1, &got), S_FALSE);
  EXPECT_EQ(got, 0u);
  c->Release();
  s->Release();
  EXPECT_EQ(GlobalSize(mem), 5u);  // not freed: the stream did not own it
  EXPECT_EQ(GlobalFree(mem), nullptr);
}

TEST(Com, StreamWithoutBlockOwnsANewOne) {
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  s->Write("abc", 3, nullptr);
  IStream* c = nullptr;
  s->Clone(&c);
  HGLOBAL mem = nullptr;
  // The block is asked for through the clone, since the original stream is released next.
  GetHGlobalFromStream(c, &mem);
  s->Release();
  EXPECT_EQ(GlobalSize(mem), 3u);  // the clone keeps the block alive
  c->Release();  // the sanitizer build sees the block freed here
  EXPECT_EQ(GetHGlobalFromStream(nullptr, &mem), E_INVALIDARG);
  ISequentialStream* seq = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  EXPECT_EQ(s->QueryInterface(IID_ISequentialStream, reinterpret_cast<void**>(&seq)), S_OK);
  seq->Release();
  s->Release();
}
