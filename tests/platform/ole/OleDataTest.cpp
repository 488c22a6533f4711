/*
 * Checks the OLE data helpers and the drop-file calls by comparing bytes, return codes and
 * reference counts. The OleData tests follow ownership: who frees a block, when a stream or sink
 * loses a reference, and where an enumerator stands after each call. The DropFiles tests build
 * blocks by hand or through CreateDropFilesW, then read them as wide and 8-bit names, including
 * blocks that are too short or cut off. Small helpers turn strings into global memory and back, so
 * expectations can be written as plain strings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ole/DropFiles.h"
#include "platform/ole/OleData.h"

namespace {

// A sink that logs each data change as "format:none" or "format:data", while Live counts the
// instances not yet destroyed, so a test can prove that the last reference went.
struct OleTestUnknown : ComObject<IAdviseSink> {
  static inline int Live = 0;
  std::vector<std::string> Heard;
  OleTestUnknown() { ++Live; }
  ~OleTestUnknown() override { --Live; }
  void OnDataChange(FORMATETC* f, STGMEDIUM* m) override {
    Heard.push_back(std::to_string(f->cfFormat) + (m->tymed == TYMED_NULL ? ":none" : ":data"));
  }
  void OnViewChange(DWORD, LONG) override {}
  void OnRename(IUnknown*) override {}
  void OnSave() override {}
  void OnClose() override {}
};

// The caller owns the returned handle and must pass it on or free it. An empty string skips the
// copy, so no pointer into a zero-size block is used.
HGLOBAL BlockOf(const std::string& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!bytes.empty()) std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

std::string BytesOf(HGLOBAL h) {
  std::string s(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
  GlobalUnlock(h);
  return s;
}

FORMATETC Fmt(CLIPFORMAT f) {
  FORMATETC e;
  e.cfFormat = f;
  return e;
}

}  // namespace

TEST(OleData, ReleaseStgMediumFreesDataOrReleasesItsOwner) {
  STGMEDIUM m;
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = BlockOf("abc");
  HGLOBAL h = m.hGlobal;
  ReleaseStgMedium(&m);
  EXPECT_EQ(m.tymed, TYMED_NULL);
  EXPECT_EQ(m.hGlobal, nullptr);
  EXPECT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);

  // With a release object the block stays the sender's.
  auto* owner = new OleTestUnknown;
  // One reference goes with the medium and one stays here, so the Release below must reach zero.
  owner->AddRef();
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = BlockOf("xyz");
  m.pUnkForRelease = owner;
  h = m.hGlobal;
  ReleaseStgMedium(&m);
  EXPECT_EQ(BytesOf(h), "xyz");
  EXPECT_EQ(owner->Release(), 0u);
  EXPECT_EQ(OleTestUnknown::Live, 0);
  GlobalFree(h);

  // A stream medium gives back its reference; a file name is freed.
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  s->AddRef();
  // pUnkForRelease is not set again, so this step relies on the previous call having cleared it; a
  // stale pointer would name the deleted owner.
  m.tymed = TYMED_ISTREAM;
  m.pstm = s;
  ReleaseStgMedium(&m);
  EXPECT_EQ(s->Release(), 0u);
  m.tymed = TYMED_FILE;
  m.lpszFileName = static_cast<LPWSTR>(CoTaskMemAlloc(4));
  ReleaseStgMedium(&m);
  ReleaseStgMedium(nullptr);
}

TEST(OleData, CopyStgMediumDuplicatesBlocksAndSharesStreams) {
  STGMEDIUM a;
  a.tymed = TYMED_HGLOBAL;
  // The explicit length 5 keeps the leading NUL from ending the string, so a copy that stopped at
  // NUL would be caught.
  a.hGlobal = BlockOf(std::string("\0bin\xff", 5));
  STGMEDIUM b;
  ASSERT_EQ(CopyStgMedium(&a, &b), S_OK);
  EXPECT_NE(a.hGlobal, b.hGlobal);
  EXPECT_EQ(BytesOf(b.hGlobal), BytesOf(a.hGlobal));
  ReleaseStgMedium(&a);
  ReleaseStgMedium(&b);
  a.tymed = TYMED_GDI;
  EXPECT_EQ(CopyStgMedium(&a, &b), DV_E_TYMED);
}

TEST(OleData, FormatEnumeratorStepsSkipsAndClones) {
  std::vector<FORMATETC> list;
  for (CLIPFORMAT f = 1; f <= 7; ++f) list.push_back(Fmt(f));
  IEnumFORMATETC* e = nullptr;
  ASSERT_EQ(SHCreateStdEnumFmtEtc(7, list.data(), &e), S_OK);
  list[0].cfFormat = 99;  // the enumerator keeps its own copy
  // A skip past the end must leave the position alone: the Skip(6) that follows succeeds only from
  // the start, and leaves just format 7.
  EXPECT_EQ(e->Skip(8), S_FALSE);
  EXPECT_EQ(e->Skip(6), S_OK);
  FORMATETC out[3];
  ULONG got = 9;
  EXPECT_EQ(e->Next(3, out, &got), S_FALSE);
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(out[0].cfFormat, 7);
  EXPECT_EQ(e->Next(1, out, &got), S_FALSE);
  EXPECT_EQ(got, 0u);
  e->Reset();
  e->Skip(1);
  IEnumFORMATETC* c = nullptr;
  ASSERT_EQ(e->Clone(&c), S_OK);
  // Reading formats 2 and 3 here moves only the original.
  EXPECT_EQ(e->Next(2, out, &got), S_OK);
  EXPECT_EQ(out[0].cfFormat, 2);
  EXPECT_EQ(c->Next(1, out, nullptr), S_OK);
  EXPECT_EQ(out[0].cfFormat, 2);  // the clone kept the place it was made at
  // Without a count pointer the caller could not learn of a short read, so only single-element
  // requests may omit it.
  EXPECT_EQ(c->Next(2, out, nullptr), E_INVALIDARG);
  c->Release();
  e->Release();
}

TEST(OleData, AdviseHolderTellsSinksAndDropsOneShotOnes) {
  IDataAdviseHolder* holder = nullptr;
  ASSERT_EQ(CreateDataAdviseHolder(&holder), S_OK);
  auto* sink = new OleTestUnknown;
  FORMATETC f = Fmt(13);
  DWORD c1 = 0, c2 = 0;
  ASSERT_EQ(holder->Advise(nullptr, &f, ADVF_NODATA, sink, &c1), S_OK);
  f.cfFormat = 1;
  ASSERT_EQ(holder->Advise(nullptr, &f, ADVF_ONLYONCE, sink, &c2), S_OK);
  EXPECT_NE(c1, c2);
  holder->SendOnDataChange(nullptr, 0, 0);
  holder->SendOnDataChange(nullptr, 0, 0);
  // With a null data object, even the sink without ADVF_NODATA hears ":none". The one-shot entry
  // for format 1 is gone by the second send.
  EXPECT_EQ(sink->Heard, (std::vector<std::string>{"13:none", "1:none", "13:none"}));
  IEnumSTATDATA* en = nullptr;
  ASSERT_EQ(holder->EnumAdvise(&en), S_OK);
  STATDATA sd;
  ULONG got = 0;
  EXPECT_EQ(en->Next(1, &sd, &got), S_OK);
  EXPECT_EQ(sd.dwConnection, c1);
  // The enumerator hands out a counted sink pointer; keeping it would make the final Release check
  // fail.
  sd.pAdvSink->Release();
  EXPECT_EQ(en->Next(1, &sd, &got), S_FALSE);
  en->Release();
  EXPECT_EQ(holder->Unadvise(c2), OLE_E_NOCONNECTION);
  EXPECT_EQ(holder->Unadvise(c1), S_OK);
  holder->Release();
  EXPECT_EQ(sink->Release(), 0u);
}

TEST(DropFiles, WideAndEightBitBlocksReadThroughBothCalls) {
  const std::vector<std::u16string> names = {u"/home/u/Music/Ünïcödé.mp3", u"/tmp/日本語/曲.flac", u"/x"};
  HDROP wide = CreateDropFilesW(names, POINT{12, 34});
  ASSERT_TRUE(wide);
  EXPECT_EQ(ReadDropFiles(wide), names);

  // The same names as an 8-bit block: UTF-8 bytes.
  std::string eight(sizeof(DROPFILES), '\0');
  DROPFILES h;
  h.pt = {5, 6};
  h.fNC = TRUE;
  std::memcpy(eight.data(), &h, sizeof h);
  // The literal is split because a hex escape takes every hex digit after it: the "c" and "d"
  // would otherwise join the escapes before them.
  eight +=
      "/home/u/Music/\xC3\x9Cn\xC3\xAF"
      "c\xC3\xB6"
      "d\xC3\xA9.mp3";
  eight += '\0';
  eight += "/tmp/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E/\xE6\x9B\xB2.flac";
  eight += '\0';
  eight += "/x";
  eight += '\0';
  // The second NUL is an empty name, which ends the list.
  eight += '\0';
  HDROP narrow = BlockOf(eight);

  for (HDROP d : {wide, narrow}) {
    ASSERT_EQ(DragQueryFileW(d, 0xFFFFFFFF, nullptr, 0), 3u);
    for (UINT i = 0; i < 3; ++i) {
      char16_t w[MAX_PATH];
      UINT n = DragQueryFileW(d, i, w, MAX_PATH);
      EXPECT_EQ(std::u16string(w, n), names[i]);
      EXPECT_EQ(DragQueryFileW(d, i, nullptr, 0), names[i].size());
      char a[MAX_PATH];
      n = DragQueryFileA(d, i, a, MAX_PATH);
      EXPECT_EQ(std::string(a, n), std::string(a));
      EXPECT_EQ(DragQueryFileA(d, i, nullptr, 0), n);
    }
    char a[MAX_PATH];
    DragQueryFileA(d, 1, a, MAX_PATH);
    EXPECT_STREQ(a, "/tmp/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E/\xE6\x9B\xB2.flac");
    char16_t cut[4];
    // Four units hold three characters and the NUL, and the count leaves out the NUL.
    EXPECT_EQ(DragQueryFileW(d, 0, cut, 4), 3u);
    EXPECT_EQ(std::u16string(cut), u"/ho");
    EXPECT_EQ(DragQueryFileW(d, 3, cut, 4), 0u);
  }
  POINT pt;
  EXPECT_TRUE(DragQueryPoint(wide, &pt));
  EXPECT_EQ(pt.x, 12);
  EXPECT_EQ(pt.y, 34);
  // With fNC set the answer is FALSE, yet the point is still filled in.
  EXPECT_FALSE(DragQueryPoint(narrow, &pt));
  EXPECT_EQ(pt.x, 5);
  DragFinish(wide);
  DragFinish(narrow);
}

TEST(DropFiles, DamagedBlocksGiveNothingOrWhatFits) {
  HDROP tiny = BlockOf("abc");
  EXPECT_EQ(DragQueryFileW(tiny, 0xFFFFFFFF, nullptr, 0), 0u);
  POINT pt;
  EXPECT_FALSE(DragQueryPoint(tiny, &pt));
  DragFinish(tiny);

  DROPFILES h;
  h.pFiles = 1000;  // past the end
  std::string s(reinterpret_cast<const char*>(&h), sizeof h);
  HDROP far = BlockOf(s + "a");
  EXPECT_EQ(DragQueryFileA(far, 0xFFFFFFFF, nullptr, 0), 0u);
  DragFinish(far);

  // A list without its closing NULs still yields its names, and no byte past the block.
  h.pFiles = sizeof h;
  h.fWide = TRUE;
  s.assign(reinterpret_cast<const char*>(&h), sizeof h);
  const char16_t tail[] = u"a\0bc";
  // Eight bytes hold a, NUL, b, c; the ninth is a lone half unit that must not become part of
  // "bc".
  s.append(reinterpret_cast<const char*>(tail), 4 * sizeof(char16_t) + 1);  // and half a unit
  HDROP open = BlockOf(s);
  EXPECT_EQ(ReadDropFiles(open), (std::vector<std::u16string>{u"a", u"bc"}));
  DragFinish(open);
  EXPECT_EQ(DragQueryFileW(nullptr, 0xFFFFFFFF, nullptr, 0), 0u);
}
