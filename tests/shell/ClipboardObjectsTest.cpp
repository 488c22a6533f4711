// Clipboard format modules: the registry's six formats, the file-drop, ID-list, drop-effect
// and stream modules, and copying stored media. Dropped blocks that lie about their sizes
// are measured within their global block (ASan sees any read past it).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/GlobalMemory.h"
#include "platform/ole/DragDrop.h"
#include "platform/ole/DropFiles.h"
#include "shell/ClipboardObjects.h"
#include "shell/OLEGrovePIDLTools.h"

namespace clipboard_objects_test {

using namespace ClipboardObjects;

// Holds one COM reference and releases it at the end of the scope. The constructor takes over the
// caller's reference without AddRef, and a null pointer is allowed.
template <class I>
struct Ref {
  explicit Ref(I* p) : ptr(p) {}
  ~Ref() {
    if (ptr) ptr->Release();
  }
  // A copy would release the same reference a second time.
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  I* operator->() const { return ptr; }
  I* ptr;
};

// A global block of exactly these bytes.
HGLOBAL Block(const std::string& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  // The copy is skipped for an empty string, so no lock is taken on a block of no bytes.
  if (!bytes.empty()) std::memcpy(GlobalLock(h), bytes.data(), bytes.size()), GlobalUnlock(h);
  return h;
}

std::string Bytes(HGLOBAL h) {
  // The length is what GlobalSize reports, so comparing the result also checks the size of the
  // block. The block stays with the caller.
  std::string s(GlobalSize(h), '\0');
  std::memcpy(s.data(), GlobalLock(h), s.size());
  GlobalUnlock(h);
  return s;
}

// The four bytes are in the machine's own order, as a program storing a DWORD in the block would
// leave them.
std::string Dword(std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

template <class I>
I* Query(IUnknown* unknown) {
  // On success the caller owns the reference that QueryInterface added. A null object and an
  // unsupported interface both give null.
  void* p = nullptr;
  return unknown && SUCCEEDED(unknown->QueryInterface(I::Iid, &p)) ? static_cast<I*>(p) : nullptr;
}

TEST(ClipboardObjects, RegistryHoldsTheSixDisabledFormats) {
  TClipboardModuleList* list = ClipboardModuleList();
  // The registry is shared by the whole process and may hold more, so the six are expected at its
  // start and not as its full content.
  ASSERT_GE(list->Count(), 6);
  const char* names[] = {"HDrop",         "Shell IDList Array",     "Performed DropEffect",
                         "oledm_IStream", "oledm_Treeview_IStream", "oledm_Listview_IStream"};
  const int tymeds[] = {TYMED_HGLOBAL, TYMED_HGLOBAL, TYMED_HGLOBAL, TYMED_ISTREAM, TYMED_ISTREAM, TYMED_ISTREAM};
  for (int i = 0; i < 6; ++i) {
    TFormatCollectionItem* item = list->Items(i);
    EXPECT_EQ(item->Name(), names[i]);
    EXPECT_EQ(item->tymed, tymeds[i]);
    EXPECT_FALSE(item->Enabled);
    EXPECT_TRUE(item->InternalFormat);
    EXPECT_FALSE(item->CanDelete);
    // Index 2, the performed drop effect, is the one that is kept out of the property editor.
    EXPECT_EQ(item->ShowInPropEditor, i != 2);
  }
  EXPECT_EQ(list->Items(0)->cfFormat, CF_HDROP);
  EXPECT_EQ(list->Items(1)->cfFormat, RegisterClipboardFormatA("Shell IDList Array"));
  // Every registered item is disabled, so an assigned copy is empty.
  TFormatsCollection copy;
  copy.Assign(list);
  EXPECT_EQ(copy.Count(), 0);
  // The same name twice: one number, two items.
  const int before = list->Count();
  TClipboardModuleRegistration r;
  r.Name = "Shell IDList Array";
  r.ClassName = "TShellIDListModule";
  r.Class = [] { return static_cast<IUnknown*>(NewShellIDListModule()); };
  // Both calls must return the same format number although each adds its own item.
  EXPECT_EQ(RegisterClipboardModule(r), RegisterClipboardModule(r));
  EXPECT_EQ(list->Count(), before + 2);
  // The later item goes first. Deleting index before first would move the other one down into its
  // place.
  list->Delete(before + 1);
  list->Delete(before);
  // The class is still set here, so it is the empty name that gets refused.
  r.Name.clear();
  EXPECT_THROW(
      {
        try {
          RegisterClipboardModule(r);
        } catch (const Exception& e) {
          EXPECT_STREQ(e.what(), "Error registering clipboard format: Invalid format name.");
          // The exception is caught to compare its message and thrown again so that EXPECT_THROW
          // sees its type.
          throw;
        }
      },
      Exception);
  // The name is still empty as well, so this message shows that the class is checked before the
  // name.
  r.Class = nullptr;
  try {
    RegisterClipboardModule(r);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Error registering clipboard format: ClipboardModule class invalid.");
  }
  // Neither refused registration may leave a half-made item behind.
  EXPECT_EQ(list->Count(), before);
}

TEST(ClipboardObjects, RegistryMakesModulesForMatchingRequests) {
  TClipboardModuleList* list = ClipboardModuleList();
  // The request offers two media while the registered item has one of them. Sharing one bit is
  // enough for a match.
  FORMATETC hdrop{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL | TYMED_ISTREAM};
  IUnknown* module = list->CreateModule(hdrop);
  Ref<IHDropModule> drop(Query<IHDropModule>(module));
  EXPECT_TRUE(drop.ptr);
  Ref<IHGlobalModule> global(Query<IHGlobalModule>(module));
  EXPECT_TRUE(global.ptr);
  // This drops the reference CreateModule returned. The object lives on through the references
  // held by drop and global.
  module->Release();
  FORMATETC other = hdrop;
  other.lindex = 0;  // the registry compares the index too
  EXPECT_EQ(list->CreateModule(other), nullptr);
  other = hdrop;
  // TYMED_FILE shares no bit with the item's TYMED_HGLOBAL, so no module is made.
  other.tymed = TYMED_FILE;
  EXPECT_EQ(list->CreateModule(other), nullptr);
  FORMATETC tree{static_cast<CLIPFORMAT>(RegisterClipboardFormatA("oledm_Treeview_IStream")), nullptr, DVASPECT_CONTENT,
                 -1, TYMED_ISTREAM};
  module = list->CreateModule(tree);
  Ref<ITreeviewStreamModule> treeStream(Query<ITreeviewStreamModule>(module));
  Ref<IStreamModule> stream(Query<IStreamModule>(module));
  EXPECT_TRUE(treeStream.ptr && stream.ptr);
  // The tree view module answers for its own interface and the plain stream one, but not for file
  // drops.
  EXPECT_EQ(Query<IHDropModule>(module), nullptr);
  module->Release();
  // A formats collection matches without the index.
  TFormatsCollection formats;
  TFormatCollectionItem* item = formats.Add();
  item->SetName("HDrop");
  // The request has index -1 and still finds this item. SetName has also filled in the format
  // number, since the match is made against CF_HDROP.
  item->lindex = 5;
  EXPECT_EQ(formats.IndexOfFormatEtc(hdrop, true), 0);
  item->Enabled = false;
  // The second argument limits the search to enabled items, which is why the same request gives -1
  // here and 0 on the next line.
  EXPECT_EQ(formats.IndexOfFormatEtc(hdrop, true), -1);
  EXPECT_EQ(formats.IndexOfFormatEtc(hdrop, false), 0);
}

TEST(ClipboardObjects, FileListsAreWideBlocks) {
  Ref<IHDropModule> drop(NewHDropModule());
  TStringList files;
  files.Add("a");
  files.Add("bc");
  drop->SetFileList(files);
  EXPECT_EQ(drop->FileCount(), 2);
  EXPECT_EQ(drop->FileName(1), u"bc");
  // Index 2 is one past the last name and must be answered without reading beyond the list.
  EXPECT_EQ(drop->FileName(2), u"");
  HGLOBAL h = drop->SaveToHGlobal();
  ASSERT_TRUE(h);
  // 20 bytes of header, "a" and "bc" with their zeros in UTF-16, and the final zero unit.
  EXPECT_EQ(GlobalSize(h), 20u + 2 * (2 + 3) + 2);
  std::string bytes = Bytes(h);
  // The fifth header field, at byte 16, says whether the names are wide.
  EXPECT_EQ(bytes.substr(16, 4), Dword(1));  // wide
  EXPECT_EQ(ReadDropFiles(h), (std::vector<std::u16string>{u"a", u"bc"}));
  GlobalFree(h);
  // Non-Latin names survive, and a name whose units have a zero byte is measured in steps
  // of two bytes.
  files.Clear();
  // The strings are UTF-8 going in and UTF-16 in the block. The slash before U+0100 is stored as
  // 2F 00 and the letter as 00 01, so two zero bytes meet in the middle of the name. A search that
  // moved one byte at a time would take them for the end.
  files.Add("/\xD0\xBC\xD0\xB8\xD1\x80/\xC4\x80\xF0\x9F\x98\x80");
  drop->SetFileList(files);
  ASSERT_EQ(drop->FileCount(), 1);
  EXPECT_EQ(drop->FileName(0), u"/\u043C\u0438\u0440/\u0100\U0001F600");
  TStringList back;
  drop->GetFileList(back);
  EXPECT_EQ(back.Get(0), files.Get(0));
}

TEST(ClipboardObjects, DroppedFileBlocksAreMeasuredWithinTheirSize) {
  // Five fields of four bytes: the offset of the names, two for the point, the non-client flag and
  // the wide flag. The two headers differ in the last one alone.
  const std::string header8 = Dword(20) + Dword(0) + Dword(0) + Dword(0) + Dword(0);
  const std::string headerW = Dword(20) + Dword(0) + Dword(0) + Dword(0) + Dword(1);
  // The literals carry explicit lengths because they contain zero bytes. In "ab\0cd" the block
  // ends before cd is closed, so ab alone counts. In "p\0\0" the three bytes make one unit and a
  // stray byte, which leaves no room for a terminator.
  struct Case {
    const char* what;
    std::string block;
    std::vector<std::u16string> names;
  } cases[] = {
      {"8-bit names are UTF-8", header8 + std::string("x\xC3\xA9\0y\0\0", 7), {u"x\u00E9", u"y"}},
      {"a last name without its zero is left out", header8 + std::string("ab\0cd", 5), {u"ab"}},
      {"wide names", headerW + std::string("p\0\0\0q\0\0\0\0\0", 10), {u"p", u"q"}},
      {"an odd byte after wide names", headerW + std::string("p\0\0", 3), {}},
      {"names offset past the block", Dword(64) + header8.substr(4) + std::string("a\0\0", 3), {}},
      {"names offset inside the header", Dword(8) + header8.substr(4) + std::string("a\0\0", 3), {}},
      {"shorter than a header", std::string("\x14\0\0", 3), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<IHDropModule> drop(NewHDropModule());
    HGLOBAL h = Block(c.block);
    drop->LoadFromHGlobal(h);
    // The block is freed before anything is read back, so the module has to work from its own
    // copy.
    GlobalFree(h);
    ASSERT_EQ(drop->FileCount(), static_cast<int>(c.names.size()));
    for (std::size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(drop->FileName(static_cast<int>(i)), c.names[i]);
  }
}

// Synthetic item ID lists: items of (size, bytes), ended by a zero size.
std::string IDList(const std::vector<std::string>& items) {
  std::string s;
  for (const auto& i : items) {
    // The stored size includes its own two bytes, so "home" gets 6. A list of home and music takes
    // 6 + 7 + 2 = 15 bytes.
    std::uint16_t cb = static_cast<std::uint16_t>(i.size() + 2);
    s.append(reinterpret_cast<const char*>(&cb), 2);
    s += i;
  }
  return s + std::string(2, '\0');
}

TEST(ClipboardObjects, IDListArraysRoundTripAndRefuseLyingOffsets) {
  const std::string folder = IDList({"home", "music"}), a = IDList({"a.mp3"}), b = IDList({"bb.flac", "x"});
  GrovePIDLTools::TPIDLList lists;
  // The first list is the folder and those after it are its items, so three lists give a Count of
  // 2.
  for (const std::string* s : {&folder, &a, &b}) lists.AddCopy(reinterpret_cast<LPCITEMIDLIST>(s->data()));
  Ref<IShellIDListModule> ids(NewShellIDListModule());
  ids->SetIDLists(lists);
  EXPECT_EQ(ids->Count(), 2);
  HGLOBAL h = ids->SaveToHGlobal();
  std::string block = Bytes(h);
  GlobalFree(h);
  // The header takes 4 bytes for the count and 12 for three offsets, so the folder starts at 16.
  // With lists of 15, 9 and 14 bytes the offsets are 16, 31 and 40, and the block is 54 bytes
  // long.
  EXPECT_EQ(block,
            Dword(2) + Dword(16) + Dword(16 + folder.size()) + Dword(16 + folder.size() + a.size()) + folder + a + b);
  // Lists returned by the module belong to the caller, so the helper frees each one after copying
  // its bytes, end mark included.
  auto bytesOf = [](LPITEMIDLIST list) {
    std::string s(reinterpret_cast<const char*>(list),
                  static_cast<std::size_t>(OLEGrovePIDLTools::TPIDLManager::IDListByteSize(list)));
    CoTaskMemFree(list);
    return s;
  };
  EXPECT_EQ(bytesOf(ids->ItemIDList(1)), b);
  EXPECT_EQ(bytesOf(ids->FolderIDList()), folder);
  // Joining drops the folder's end mark, so the three items form one list with a single end.
  EXPECT_EQ(bytesOf(ids->AbsoluteIDList(0)), IDList({"home", "music", "a.mp3"}));
  EXPECT_EQ(ids->ItemIDList(2), nullptr);
  GrovePIDLTools::TPIDLList absolute;
  ids->GetAbsoluteIDLists(absolute);
  EXPECT_EQ(absolute.Count(), 2);
  // Dropped blocks: the count, every offset and every list must lie within the block.
  const std::string good = block;
  // A count of 9 needs 4 + 10 * 4 = 44 bytes of table, which still fits in 54, so comparing the
  // table with the block size alone does not catch it. With 0xFFFFFFFF, adding the folder's slot
  // in 32 bits wraps to 0. Cutting three bytes removes the last end mark and the x before it.
  struct Case {
    const char* what;
    std::string block;
    int count;
  } cases[] = {
      {"as made", good, 2},
      {"count beyond the offsets", Dword(9) + good.substr(4), 0},
      {"huge count", Dword(0xFFFFFFFF) + good.substr(4), 0},
      {"offset past the end", good.substr(0, 8) + Dword(4000) + good.substr(12), 0},
      {"list running off the end", good.substr(0, good.size() - 3), 0},
      {"item size below 2", good.substr(0, 16) + std::string("\1\0", 2) + good.substr(18), 0},
      {"three bytes", std::string("\0\0\0", 3), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<IShellIDListModule> m(NewShellIDListModule());
    HGLOBAL g = Block(c.block);
    m->LoadFromHGlobal(g);
    GlobalFree(g);
    EXPECT_EQ(m->Count(), c.count);
    // A refused block must leave no folder either, so the module never shows half of it.
    if (c.count == 0) {
      EXPECT_EQ(m->FolderIDList(), nullptr);
    }
  }
}

TEST(ClipboardObjects, PerformedDropEffect) {
  Ref<IPerformedDropEffectModule> effect(NewPerformedDropEffectModule());
  // The module's numbers are not the OLE ones: 1 is move and 2 is copy, while DROPEFFECT_COPY is 1
  // and DROPEFFECT_MOVE is 2.
  effect->SetEffect(1);
  HGLOBAL h = effect->SaveToHGlobal();
  EXPECT_EQ(Bytes(h), Dword(DROPEFFECT_MOVE));
  GlobalFree(h);
  effect->SetEffect(7);  // unchanged
  EXPECT_EQ(effect->GetEffect(), 1);
  // Link and no effect at all both read back as 0.
  const std::pair<DWORD, int> table[] = {{DROPEFFECT_COPY, 2}, {DROPEFFECT_MOVE, 1}, {DROPEFFECT_LINK, 0}, {0, 0}};
  for (auto [stored, expected] : table) {
    HGLOBAL g = Block(Dword(stored));
    effect->LoadFromHGlobal(g);
    GlobalFree(g);
    EXPECT_EQ(effect->GetEffect(), expected) << stored;
  }
}

TEST(ClipboardObjects, StreamModuleWritesWhatItReads) {
  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  Ref<IStreamModule> m(NewStreamModule());
  m->SetStream(stream);
  // The module holds its own reference, so the raw pointer stays usable below for as long as m
  // lives.
  stream->Release();
  m->WriteWideString(u"a\u00E9\U0001F600");  // four UTF-16 units
  m->WriteWideString(u"xyz");
  m->WriteBoolean(true);
  m->WriteChar('q');
  m->WriteComp(-12345.0);
  m->WriteDouble(2.5);
  m->WriteExtended(1.25L);
  m->WriteInt64(-(1LL << 40));
  m->WriteInteger(-7);
  // The literal is taken up to its first zero byte, so two bytes are written and the x is not.
  m->WriteString("\xD0\xBC\0x");
  m->WriteSmallInt(-2);
  STATSTG stat;
  ASSERT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
  // Strings have a four-byte length in front and the other values have no tag or padding. Extended
  // takes 10 bytes whatever the size of long double. The sum is 70.
  EXPECT_EQ(stat.cbSize.QuadPart, (4 + 8) + (4 + 6) + 1 + 1 + 8 + 8 + 10 + 8 + 4 + (4 + 2) + 2);
  // Nothing in the stream tells the types apart, so the reads have to follow the order of the
  // writes.
  m->Seek(0, 0);
  EXPECT_EQ(m->ReadWideString(), u"a\u00E9\U0001F600");
  EXPECT_EQ(m->ReadWideString(), u"xyz");
  EXPECT_TRUE(m->ReadBoolean());
  EXPECT_EQ(m->ReadChar(), 'q');
  EXPECT_EQ(m->ReadComp(), -12345.0);
  EXPECT_EQ(m->ReadDouble(), 2.5);
  EXPECT_EQ(m->ReadExtended(), 1.25L);
  EXPECT_EQ(m->ReadInt64(), -(1LL << 40));
  EXPECT_EQ(m->ReadInteger(), -7);
  EXPECT_EQ(m->ReadString(), "\xD0\xBC");
  EXPECT_EQ(m->ReadSmallInt(), -2);
  EXPECT_THROW(m->ReadInteger(), EReadError);  // nothing left
  // A length beyond what is left of the stream is refused before anything is allocated.
  m->Seek(0, 2);
  // Taken as a count of UTF-16 units, this length doubled no longer fits in a signed 32-bit
  // integer. The second value leaves just four bytes after it.
  m->WriteInteger(0x7FFFFFF0);
  m->WriteInteger(1);
  m->Seek(-8, 2);
  EXPECT_THROW(m->ReadWideString(), EReadError);
  m->Seek(-4, 1);  // back over the length the refused read took
  EXPECT_THROW(m->ReadString(), EReadError);
  m->Seek(-4, 1);
  m->Seek(100, 9);  // an unknown origin does nothing
  // Reading the length once more shows that the seek with the unknown origin left the position
  // where it was.
  EXPECT_EQ(m->ReadInteger(), 0x7FFFFFF0);
  // IStream comes from the wrapped stream itself.
  IStream* again = Query<IStream>(m.ptr);
  EXPECT_EQ(again, stream);
  if (again) again->Release();
}

TEST(ClipboardObjects, StoredMediaAreCopiedOrShared) {
  struct Releaser : ComObject<IUnknown> {};
  // A new object starts with one reference, the creator's, which the last line of the test gives
  // back.
  auto* owner = new Releaser;
  STGMEDIUM source{};
  source.tymed = TYMED_HGLOBAL;
  source.hGlobal = Block("payload");
  STGMEDIUM copy{};
  // With the copy flag set, the block is duplicated and no owner is recorded, so ReleaseStgMedium
  // frees the new block itself.
  ASSERT_EQ(TFormatsCollection::CopyStgMedium(source, copy, true, owner), S_OK);
  EXPECT_NE(copy.hGlobal, source.hGlobal);
  EXPECT_EQ(Bytes(copy.hGlobal), "payload");
  EXPECT_EQ(copy.pUnkForRelease, nullptr);
  ReleaseStgMedium(&copy);
  STGMEDIUM shared{};
  // Without the copy flag, both media name the same block and the owner gets one more reference,
  // which stands for the sharing.
  ASSERT_EQ(TFormatsCollection::CopyStgMedium(source, shared, false, owner), S_OK);
  EXPECT_EQ(shared.hGlobal, source.hGlobal);
  EXPECT_EQ(shared.pUnkForRelease, owner);
  EXPECT_EQ(owner->AddRef(), 3u);  // the creator's, the shared medium's, this one
  owner->Release();
  ReleaseStgMedium(&shared);  // releases the owner's reference, not the block
  EXPECT_EQ(Bytes(source.hGlobal), "payload");
  GlobalFree(source.hGlobal);
  // A medium kind that cannot be duplicated gives DV_E_TYMED, and a medium holding nothing is
  // refused even when it would just be shared.
  STGMEDIUM gdi{};
  gdi.tymed = TYMED_GDI;
  STGMEDIUM out{};
  EXPECT_EQ(TFormatsCollection::CopyStgMedium(gdi, out, true, owner), DV_E_TYMED);
  STGMEDIUM none{};
  EXPECT_EQ(TFormatsCollection::CopyStgMedium(none, out, false, owner), DV_E_TYMED);
  STGMEDIUM file{};
  file.tymed = TYMED_FILE;
  std::u16string name = u"/tmp/\u043C";
  file.lpszFileName = name.data();
  ASSERT_EQ(TFormatsCollection::CopyStgMedium(file, out, true, nullptr), S_OK);
  EXPECT_NE(out.lpszFileName, file.lpszFileName);
  EXPECT_EQ(std::u16string(out.lpszFileName), name);
  // The duplicated name is task memory of its own and is freed by the test, while the source name
  // still belongs to the string.
  CoTaskMemFree(out.lpszFileName);
  owner->Release();
}

TEST(ClipboardObjects, ItemAssignCopiesTheNumberAfterTheName) {
  TFormatsCollection formats;
  TFormatCollectionItem* a = formats.Add();
  a->SetName("Shell IDList Array");
  // SetName looks up a number for the name, so Assign must set the name first and the number after
  // it. In the other order b would end up with the looked-up number and not 77.
  a->cfFormat = 77;  // as a designer stored it
  a->lindex = 3;
  a->ModuleClassName = "TShellIDListModule";
  TFormatCollectionItem* b = formats.Add();
  b->Assign(a);
  EXPECT_EQ(b->Name(), "Shell IDList Array");
  EXPECT_EQ(b->cfFormat, 77);
  EXPECT_EQ(b->lindex, 3);
  EXPECT_EQ(b->ModuleClassName, "TShellIDListModule");
  // Clone returns a new collection that the caller owns.
  std::unique_ptr<TFormatsCollection> clone(formats.Clone());
  EXPECT_EQ(clone->Count(), 2);
}

}  // namespace clipboard_objects_test
