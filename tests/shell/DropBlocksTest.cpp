/*
 * Checks the memory blocks in which files are passed between programs: drop-file lists and shell
 * ID-list arrays, along with clipboard formats and bitmap copies. Blocks are built by uoutil, by
 * Python or by hand, then read back through THDrop, the platform's own reader or a Python script,
 * so a mistake shared by writer and reader still shows. THDrop is also taken through a data object
 * and the clipboard. The hand-made blocks include ones whose header or names do not fit their
 * size.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/core/GlobalMemory.h"
#include "platform/gui/WinUser.h"
#include "platform/ole/DropFiles.h"
#include "platform/ole/OleData.h"
#include "shell/GroveClipboard.h"
#include "shell/GrovePIDLTools.h"
#include "shell/uoPIDL.h"
#include "shell/uoutil.h"
#include "tests/support/TestSupport.h"

namespace dropblocks_test {

using GroveClipboard::THDrop;

TStringList Names(std::initializer_list<const char*> names) {
  TStringList list;
  for (const char* n : names) list.Add(n);
  return list;
}

// The expected bytes come from stored files, so a change in the layout shows up even if writing
// and reading change together.
std::string Golden(const char* name) { return testsupport::ReadAll(testsupport::DataDir() / "shell" / name); }

// Wide blocks made from names, header (offset, x, y, non-client, wide) as given.
std::string DropBlock(std::uint32_t offset, bool wide, const std::vector<std::string>& names, bool closed = true) {
  std::string block(20, '\0');
  const std::uint32_t header[5] = {offset, 0, 0, 0, wide ? 1u : 0u};
  std::memcpy(block.data(), header, 20);
  // Pads with zeros up to the first name, so an offset of 24 leaves a gap of four bytes. An offset
  // below 20 would cut the header here, which is why the test for that case changes the finished
  // block.
  block.resize(offset, '\0');
  for (const std::string& n : names) {
    if (wide) {
      std::u16string w = AnsiToWide(n);
      block.append(reinterpret_cast<const char*>(w.data()), w.size() * 2);
      block.append(2, '\0');
    } else {
      block += n;
      block += '\0';
    }
  }
  // Takes off the last name's own terminator and leaves out the closing zero too. Wide names a and
  // bc need 20 + 4 + 6 = 30 bytes, and 28 remain. At least one name is needed, or the header
  // itself would be cut.
  if (!closed) block.resize(block.size() - (wide ? 2 : 1));  // last name unterminated
  else block.append(wide ? 2 : 1, '\0');
  return block;
}

std::vector<std::u16string> HDropNames(THDrop& drop) {
  std::vector<std::u16string> names;
  for (int i = 0; i < drop.FileCount(); ++i) names.push_back(drop.FileName(i));
  return names;
}

TEST(MakeDropFilesBlockTest, MatchesGoldenBytesAndJoinsWithSlash) {
  std::string block;
  uoutil::MakeDropFilesBlock("", Names({"/tmp/Музыка/песня.mp3", "/tmp/音楽/曲.mp3", "/tmp/my song.mp3"}), block);
  EXPECT_EQ(block, Golden("drop_fullpaths.bin"));
  // Forward and backward slashes, with or without one at the end, must all give the same joined
  // names, with one slash between folder and file.
  for (const char* folder : {"/music", "/music/", "\\music", "\\music\\"}) {
    SCOPED_TRACE(folder);
    uoutil::MakeDropFilesBlock(folder, Names({"a.mp3", "b.mp3"}), block);
    EXPECT_EQ(block, Golden("drop_folder.bin"));
  }
  // With no names the folder is not written at all: 20 bytes of header and one zero unit make 22.
  uoutil::MakeDropFilesBlock("C:\\Music", TStringList(), block);
  EXPECT_EQ(block, std::string("\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01\0\0\0\0\0", 22));  // header, one zero unit
}

TEST(MakeDropFilesBlockTest, PythonReadsTheHeaderAndNames) {
  REQUIRE_TOOL("python3");
  testsupport::TempDir dir;
  std::string block;
  uoutil::MakeDropFilesBlock("/srv/ф", Names({"a b.mp3", "曲.ogg"}), block);
  testsupport::WriteAll(dir.path() / "drop.bin", block);
  std::string out;
  ASSERT_EQ(testsupport::Run(
                "python3 -c \"import struct,sys; b=open(sys.argv[1],'rb').read(); h=struct.unpack('<5I',b[:20]); "
                "n=b[h[0]:].decode('utf-16-le').split('\\0'); print(*h); "
                "sys.stdout.buffer.write('|'.join(n).encode('utf-8'))\" '" +
                    dir.file("drop.bin") + "'",
                &out),
            0);
  // The two bars at the end come from the split: one empty piece lies between the last name's
  // terminator and the closing zero, and another follows that zero.
  EXPECT_EQ(out, "20 0 0 0 1\n/srv/ф/a b.mp3|/srv/ф/曲.ogg||");
}

TEST(HDropTest, AgreesWithDragQueryFileAndReadsEightBitBlocks) {
  REQUIRE_TOOL("python3");
  std::string block;
  uoutil::MakeDropFilesBlock("", Names({"/tmp/Музыка/песня.mp3", "/tmp/音楽/曲.mp3", "/tmp/my song.mp3"}), block);
  THDrop wide;
  wide.AssignBlock(block.data(), block.size());
  // GlobalCopy gives the caller a block of its own, freed below. DragQueryFileW reads it, so the
  // platform judges the layout independently of THDrop.
  HGLOBAL global = wide.GlobalCopy();
  ASSERT_NE(global, nullptr);
  // The index 0xFFFFFFFF asks for the number of files and not for a name.
  const UINT count = DragQueryFileW(global, 0xFFFFFFFF, nullptr, 0);
  ASSERT_EQ(static_cast<int>(count), wide.FileCount());
  for (UINT i = 0; i < count; ++i) {
    char16_t buffer[260];
    const UINT n = DragQueryFileW(global, i, buffer, 260);
    // The returned length does not count the terminator, so the string is built from exactly n
    // units.
    EXPECT_EQ(std::u16string(buffer, n), wide.FileName(static_cast<int>(i)));
  }
  GlobalFree(global);

  // The same names in an 8-bit block written by Python read the same.
  testsupport::TempDir dir;
  ASSERT_EQ(testsupport::Run(
                "python3 -c \"import struct,sys; n=['/tmp/Музыка/песня.mp3','/tmp/音楽/曲.mp3','/tmp/my song.mp3']; "
                "open(sys.argv[1],'wb').write(struct.pack('<5I',20,0,0,0,0)+b''.join(x.encode('utf-8')+b'\\0' for x in "
                "n)+b'\\0')\" '" +
                dir.file("ansi.bin") + "'"),
            0);
  const std::string ansi = testsupport::ReadAll(dir.path() / "ansi.bin");
  THDrop eight;
  // The wide flag is 0 in this block, and its names are UTF-8 bytes that must come out as the same
  // UTF-16 text.
  eight.AssignBlock(ansi.data(), ansi.size());
  EXPECT_EQ(HDropNames(eight), HDropNames(wide));
  EXPECT_EQ(eight.FileName(0).back(), u'3');  // no trailing NUL
}

TEST(HDropTest, CountsNamesAndReplacesBlocks) {
  const std::string eightChars = "abcdefgh", other = "ijklmnop";
  // The replaced first byte is the low byte of the offset. With \xFF the names would start at 255
  // in a block of 26 bytes, and with \x04 they would start inside the header. Both count as no
  // names.
  const struct {
    const char* name;
    std::string block;
    std::vector<std::u16string> names;
  } cases[] = {
      {"wide, two names", DropBlock(20, true, {eightChars, other}), {u"abcdefgh", u"ijklmnop"}},
      {"8-bit, two names", DropBlock(20, false, {eightChars, other}), {u"abcdefgh", u"ijklmnop"}},
      {"empty list", DropBlock(20, true, {}), {}},
      {"names after a gap", DropBlock(24, true, {"x"}), {u"x"}},
      // From other programs: measured within the block.
      {"offset past the end", DropBlock(20, true, {"x"}).replace(0, 1, "\xFF"), {}},
      {"offset inside the header", DropBlock(20, false, {"x"}).replace(0, 1, "\x04"), {}},
      {"wide, last name unterminated", DropBlock(20, true, {"a", "bc"}, false), {u"a"}},
      {"8-bit, only name unterminated", DropBlock(20, false, {"abc"}, false), {}},
      {"header cut short", std::string("\x14\0\0\0", 4), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    THDrop drop;
    drop.AssignBlock(c.block.data(), c.block.size());
    EXPECT_EQ(HDropNames(drop), c.names);
    // The index just past the last name is tried in each case, including those where there are no
    // names.
    EXPECT_EQ(drop.FileName(static_cast<int>(c.names.size())), u"");
    // What it holds is a well-formed block the platform reads alike.
    if (HGLOBAL copy = drop.GlobalCopy()) {
      EXPECT_EQ(ReadDropFiles(copy), c.names);
      GlobalFree(copy);
    }
  }
  THDrop drop;
  std::string first = DropBlock(20, true, {"a", "b", "c"}), second = DropBlock(20, false, {"z"});
  drop.AssignBlock(first.data(), first.size());
  EXPECT_EQ(drop.FileCount(), 3);
  // The second block replaces the first, so the count goes from 3 to 1 and the names are now read
  // as 8-bit ones.
  drop.AssignBlock(second.data(), second.size());
  EXPECT_EQ(drop.FileCount(), 1);
  EXPECT_EQ(drop.FileName(0), u"z");
  drop.Clear();
  EXPECT_EQ(drop.FileCount(), 0);
  EXPECT_EQ(drop.GlobalCopy(), nullptr);
}

TEST(HDropTest, GoesThroughADataObject) {
  std::string block = DropBlock(20, true, {"/a", "/b"});
  THDrop source;
  source.AssignBlock(block.data(), block.size());
  // The data object starts with no blocks, so what target loads later can only have come from
  // source.
  IDataObject* data = CreateBlockDataObject({});
  ASSERT_NE(data, nullptr);
  FORMATETC format;
  source.GetFormatEtc(format);
  EXPECT_EQ(format.cfFormat, CF_HDROP);
  EXPECT_EQ(format.lindex, -1);
  EXPECT_EQ(format.tymed, static_cast<DWORD>(TYMED_HGLOBAL));
  ASSERT_TRUE(source.SaveToDataObject(data));
  THDrop target;
  EXPECT_TRUE(target.LoadFromDataObject(data));
  EXPECT_EQ(HDropNames(target), HDropNames(source));
  // The names are compared first, and this gives back the reference from CreateBlockDataObject.
  data->Release();
  EXPECT_FALSE(target.LoadFromDataObject(nullptr));
}

// Putting the block on the clipboard reports the success it is.
TEST(HDropTest, GoesThroughTheClipboard) {
  std::string block = DropBlock(20, true, {"/x/Музыка.mp3", "/y z"});
  THDrop source;
  source.AssignBlock(block.data(), block.size());
  ASSERT_TRUE(OpenClipboard(nullptr));
  // Emptying the clipboard first means the names loaded below must come from this save and not
  // from earlier content. It is closed again before SaveToClipboard is called.
  EmptyClipboard();
  CloseClipboard();
  EXPECT_TRUE(source.SaveToClipboard());
  THDrop target;
  EXPECT_TRUE(target.LoadFromClipboard());
  EXPECT_EQ(HDropNames(target), HDropNames(source));
}

TEST(ClipboardFormatsTest, ShellFormatsAreRegistered) {
  EXPECT_EQ(GroveClipboard::CF_SHELLIDLIST, uoutil::ClipboardFormatFromName("Shell IDList Array"));
  // Registered formats get numbers from 0xC000 up, so a lower value would mean the registration
  // failed or a predefined format was used.
  EXPECT_GE(GroveClipboard::CF_FILEDESCRIPTORW, 0xC000);
  EXPECT_NE(GroveClipboard::CF_FILEDESCRIPTORW, GroveClipboard::CF_FILEDESCRIPTORA);
}

TEST(CopyBitmapHandleTest, CopiesSizeAndPixels) {
  EXPECT_EQ(uoutil::CopyBitmapHandle(nullptr), nullptr);
  HDC screen = GetDC(nullptr);
  HBITMAP original = CreateCompatibleBitmap(screen, 3, 2);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, original);
  // The six colours differ, so swapped rows or columns show up. The pixel 10, 20, 30 would also
  // give away red and blue changing places.
  const COLORREF colours[2][3] = {{RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)},
                                  {RGB(10, 20, 30), RGB(255, 255, 255), RGB(0, 0, 0)}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) SetPixel(dc, x, y, colours[y][x]);
  // A bitmap can be selected into one device context at a time, so it is taken out before the copy
  // is made.
  SelectObject(dc, old);
  HBITMAP copy = uoutil::CopyBitmapHandle(original);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy, original);
  BITMAP info;
  ASSERT_NE(GetObject(copy, sizeof info, &info), 0);
  EXPECT_EQ(info.bmWidth, 3);
  EXPECT_EQ(info.bmHeight, 2);
  // If the copy shared its pixels with the original, the reads below would fail once the original
  // is gone.
  DeleteObject(original);  // the copy stands alone
  old = SelectObject(dc, copy);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(GetPixel(dc, x, y), colours[y][x]) << x << "," << y;
  // The copy has to be out of the device context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(copy);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

// --- CIDA ---

class ShellIDListBlockTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A folder and a file with non-Latin names, together with a name containing a space, run
    // through the path conversions both ways.
    std::filesystem::create_directory(dir.path() / "Музыка");
    for (const char* name : {"a b.mp3", "曲.flac"}) testsupport::WriteAll(dir.path() / "Музыка" / name, "x");
  }
  // Python walks the block: count, offsets, lists that end exactly where the next begins.
  void PythonChecks(const std::string& block, unsigned count) {
    REQUIRE_TOOL("python3");
    testsupport::WriteAll(dir.path() / "cida.bin", block);
    // With n items the offsets take 4 * (n + 1) bytes after the count, so the folder list must
    // start at 8 + 4n, or 16 for two items. Each list has to end exactly where the next one
    // starts, and a single zero byte follows the last.
    const std::string script =
        "import struct,sys\n"
        "b=open(sys.argv[1],'rb').read()\n"
        "n=struct.unpack_from('<I',b,0)[0]\n"
        "offs=struct.unpack_from('<%dI'%(n+1),b,4)\n"
        "assert offs[0]==8+4*n, offs\n"
        "ends=[]\n"
        "for o in offs:\n"
        "  p=o\n"
        "  while True:\n"
        "    cb=struct.unpack_from('<H',b,p)[0]\n"
        "    if cb==0: break\n"
        "    assert cb>=2; p+=cb\n"
        "  ends.append(p+2)\n"
        "assert list(offs[1:])==ends[:-1], (offs, ends)\n"
        "assert ends[-1]+1==len(b) and b[-1]==0\n"
        "print(n)\n";
    testsupport::WriteAll(dir.path() / "cida.py", script);
    std::string out;
    ASSERT_EQ(testsupport::Run("python3 '" + dir.file("cida.py") + "' '" + dir.file("cida.bin") + "'", &out), 0);
    EXPECT_EQ(out, std::to_string(count) + "\n");
  }
  // The item lists joined with the folder list name the paths.
  std::vector<std::string> Paths(const std::string& block) {
    std::vector<std::string> paths;
    std::uint32_t count, folderOffset;
    // Numbers are copied out of the string's bytes and not read through a cast pointer, which
    // would depend on alignment.
    std::memcpy(&count, block.data(), 4);
    std::memcpy(&folderOffset, block.data() + 4, 4);
    auto folder = reinterpret_cast<LPCITEMIDLIST>(block.data() + folderOffset);
    auto manager = GrovePIDLTools::ShellPIDLManager();
    for (std::uint32_t i = 1; i <= count; ++i) {
      std::uint32_t offset;
      // Slot 0 of the table, at byte 4, is the folder, so item i has its offset at 4 + 4 * i: byte
      // 8 for the first item and 12 for the second.
      std::memcpy(&offset, block.data() + 4 + 4 * i, 4);
      LPITEMIDLIST full = manager->JoinIDLists(folder, reinterpret_cast<LPCITEMIDLIST>(block.data() + offset));
      char16_t path[MAX_PATH];
      // A list that names no path becomes a question mark, so the comparison fails visibly and the
      // number of entries stays the same.
      paths.push_back(SHGetPathFromIDListW(full, path) ? WideToAnsi(path) : "?");
      // JoinIDLists returns a new list, while folder and the item's list are still pointers into
      // the block and are not freed.
      manager->FreeIDList(full);
    }
    return paths;
  }
  testsupport::TempDir dir;
};

TEST_F(ShellIDListBlockTest, FolderWithRelativeNames) {
  const std::string folder = (dir.path() / "Музыка").string();
  std::string block;
  // The missing name sits between two good ones, so the test also shows that leaving it out closes
  // the gap in the offsets.
  uoutil::MakeShellIDListBlock(folder, Names({"a b.mp3", "missing.mp3", "曲.flac"}), block);
  PythonChecks(block, 2);  // the name that does not parse is left out
  EXPECT_EQ(Paths(block), (std::vector<std::string>{folder + "/a b.mp3", folder + "/曲.flac"}));
}

TEST_F(ShellIDListBlockTest, EmptyFolderTakesFullPathsFromTheDesktop) {
  const std::string a = (dir.path() / "Музыка" / "a b.mp3").string(), b = (dir.path() / "Музыка" / "曲.flac").string();
  std::string block;
  uoutil::MakeShellIDListBlock("", Names({a.c_str(), b.c_str()}), block);
  PythonChecks(block, 2);
  // With two items the folder list starts at byte 16. The desktop is the root of the namespace, so
  // its list is an end mark and nothing else, and the item lists carry the whole path.
  EXPECT_EQ(block.substr(16, 2), std::string("\0\0", 2));  // the desktop's list
  EXPECT_EQ(Paths(block), (std::vector<std::string>{a, b}));
}

TEST_F(ShellIDListBlockTest, UnbindableFolderGivesTheEmptyBlock) {
  // Starting from other content shows that a failed call clears the block and does not leave the
  // old one in place.
  std::string block = "old";
  uoutil::MakeShellIDListBlock(dir.file("nowhere"), Names({"a"}), block);
  EXPECT_EQ(block, "");
  uoutil::MakeShellIDListBlock(dir.file("Музыка/a b.mp3"), Names({"a"}), block);  // a file, not a folder
  EXPECT_EQ(block, "");
  // No names under a good folder is not a failure: the block has a count of 0, one offset of 8 and
  // the folder's list.
  uoutil::MakeShellIDListBlock((dir.path() / "Музыка").string(), TStringList(), block);
  PythonChecks(block, 0);
}

}  // namespace dropblocks_test
