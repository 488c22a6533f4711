// The formats as other programs of the desktop see them, and the clipboard shared with
// them (in process: the window system's clipboard of this program).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/gui/DesktopTransfer.h"
#include "platform/gui/WindowDriver.h"
#include "platform/ole/DesktopFormats.h"
#include "platform/ole/DropFiles.h"
#include "platform/ole/OleClipboard.h"

namespace {

// Converts clipboard blocks, keyed by format number, into the MIME types of the desktop and back,
// and compares the bytes. DesktopOfferOf goes outward and FormatsFromDesktopData inward, so
// several tests send a result straight back through the other. The small helpers build or read raw
// blocks: WideBytes, for example, includes the two-byte terminator, so three characters give 8
// bytes. The last two tests use the window system's clipboard and must call NeedDesktop first.
std::string WideBytes(const std::u16string& s) {
  return std::string(reinterpret_cast<const char*>(s.c_str()), (s.size() + 1) * 2);
}

// The bytes are copied while the block is locked, because DragFinish then frees it.
std::string HDropBytes(const std::vector<std::u16string>& files) {
  HDROP h = CreateDropFilesW(files);
  std::string out(static_cast<const char*>(GlobalLock(h)), GlobalSize(h));
  GlobalUnlock(h);
  DragFinish(h);
  return out;
}

// Goes the other way: the bytes are put into a global block, since ReadDropFiles takes a handle,
// and the block is freed once the names are copied out.
std::vector<std::u16string> FilesOf(const std::string& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  auto out = ReadDropFiles(h);
  GlobalFree(h);
  return out;
}

// Registering a name again returns the same number, so the tests can call this wherever they need
// the format.
UINT Named(const char* n) { return RegisterClipboardFormatA(n); }

// The desktop's clipboard needs the window system running on this thread.
void NeedDesktop() {
  // A static local, so the window is made once, on the first call, and then stays for the later
  // tests.
  static HWND keep = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "DesktopFormatsTestWnd";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "DesktopFormatsTestWnd", "d", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                           nullptr, nullptr);
  }();
  (void)keep;
  windriver::Pump();
  ASSERT_TRUE(desktop::ClipboardReachable());
}

}  // namespace

TEST(DesktopFormats, HtmlHeaderIsStrippedGoingOutAndWrittenComingIn) {
  const std::string html = "<html><body><!--StartFragment--><b>Ärger</b><!--EndFragment--></body></html>";
  std::string block = HtmlToHtmlFormat(html);
  ASSERT_EQ(block.back(), '\0');
  // Reads the up to ten digits after a header key. The values are byte offsets from the start of
  // the block, not character counts, which matters here because of the umlaut in the text.
  auto num = [&](const char* key) {
    size_t at = block.find(key) + std::strlen(key);
    return std::stoul(block.substr(at, 10));
  };
  EXPECT_EQ(block.substr(num("StartHTML:"), num("EndHTML:") - num("StartHTML:")), html);
  EXPECT_EQ(block.substr(num("StartFragment:"), num("EndFragment:") - num("StartFragment:")), "<b>Ärger</b>");
  EXPECT_EQ(HtmlFormatToHtml(block), html);
  // A header that only names its fragment gives the fragment; no header, the bytes.
  std::string fragOnly = "Version:0.9\r\nStartFragment:47\r\nEndFragment:58\r\n<p>frag</p>";
  // The header lines take 13 + 18 + 16 = 47 bytes and the fragment 11, which gives the offsets 47
  // and 58.
  EXPECT_EQ(HtmlFormatToHtml(fragOnly), "<p>frag</p>");
  EXPECT_EQ(HtmlFormatToHtml("<p>plain</p>"), "<p>plain</p>");
  // An end offset past the block makes the header unusable, so the bytes come back unchanged.
  EXPECT_EQ(HtmlFormatToHtml("StartHTML:5\r\nEndHTML:999999\r\n"), "StartHTML:5\r\nEndHTML:999999\r\n");
}

TEST(DesktopFormats, FileListsAndUrls) {
  const std::vector<std::u16string> files = {u"/home/u/Музыка/песня 1.mp3", u"/tmp/a#b%c.ogg"};
  // Format 15 is CF_HDROP. Each path becomes one file: address ended by CR LF, with # and %
  // escaped as %23 and %25 so that they are not read as a fragment or an escape.
  auto offer = DesktopOfferOf({{15, HDropBytes(files)}});
  EXPECT_EQ(offer["text/uri-list"],
            "file:///home/u/%D0%9C%D1%83%D0%B7%D1%8B%D0%BA%D0%B0/%D0%BF%D0%B5%D1%81%D0%BD%D1%8F%201.mp3\r\n"
            "file:///tmp/a%23b%25c.ogg\r\n");
  EXPECT_EQ(offer["x-special/gnome-copied-files"].substr(0, 5), "copy\n");

  // A cut marks the copied files, and comes back as a move.
  DWORD move = 2;
  // The value 2 is DROPEFFECT_MOVE, stored as a 4-byte block beside the file list.
  offer = DesktopOfferOf(
      {{15, HDropBytes(files)}, {Named("Preferred DropEffect"), std::string(reinterpret_cast<char*>(&move), 4)}});
  EXPECT_EQ(offer["x-special/gnome-copied-files"].substr(0, 4), "cut\n");
  auto back = FormatsFromDesktopData(offer);
  EXPECT_EQ(FilesOf(back[15]), files);
  ASSERT_EQ(back[Named("Preferred DropEffect")].size(), 4u);
  // The low byte comes first, so the first of the four bytes holds the 2.
  EXPECT_EQ(back[Named("Preferred DropEffect")][0], 2);

  // A single web address is a URL, not a file list; a remote host's file is not ours.
  back = FormatsFromDesktopData({{"text/uri-list", "https://example.org/x?y=1\r\n"}});
  // Uses count because operator[] would insert an empty entry for 15.
  EXPECT_FALSE(back.count(15));
  // The address has 25 characters; the explicit length 26 keeps the terminating zero in the
  // expected value.
  EXPECT_EQ(back[Named("UniformResourceLocator")], std::string("https://example.org/x?y=1\0", 26));
  back = FormatsFromDesktopData({{"text/uri-list", "file://otherhost/etc/passwd\n"}});
  EXPECT_FALSE(back.count(15));
  EXPECT_EQ(PathOfFileUrl("file:///bad%zz"), std::nullopt);
  // The host localhost means this machine, so the address gives a path, unlike the one for
  // otherhost.
  EXPECT_EQ(PathOfFileUrl("file://localhost/a%20b"), std::u16string(u"/a b"));
}

TEST(DesktopFormats, TextRtfAndPrivateFormats) {
  const UINT tree = Named("Grove Tree Data");
  // The explicit length keeps the leading zero byte, which would otherwise end the string at once.
  const std::string rows("\0\1\2tree", 7);
  // Wide text (13) wins over narrow text (1), and both would travel as text/plain.
  auto offer = DesktopOfferOf({{13, WideBytes(u"Grüße ✓")},
                               {1, "ignored when wide text is there"},
                               {Named("Rich Text Format"), std::string("{\\rtf1 x}\0", 10)},
                               {tree, rows},
                               {0x00FF, "stays inside"}});
  EXPECT_EQ(offer["text/plain"], "Grüße ✓");
  EXPECT_EQ(offer["text/rtf"], "{\\rtf1 x}");
  EXPECT_EQ(offer["application/x-tagvane-Grove%20Tree%20Data"], rows);
  // Text, RTF and the named private format make three types. The unnamed number 0x00FF got none.
  EXPECT_EQ(offer.size(), 3u);
  auto back = FormatsFromDesktopData(offer);
  EXPECT_EQ(back[13], WideBytes(u"Grüße ✓"));
  EXPECT_EQ(back[tree], rows);
  // The terminator dropped on the way out is put back on the way in.
  EXPECT_EQ(back[Named("Rich Text Format")], std::string("{\\rtf1 x}\0", 10));
}

// CF_DIB travels as a .bmp file: the file header in front, its pixel offset past the
// info header, the bit-field masks and the colour table; a DIB whose table runs past its
// bytes is not offered.
TEST(DesktopFormats, DibsTravelAsBmpFiles) {
  struct Case {
    const char* what;
    std::uint32_t header;
    std::uint16_t bits;
    std::uint32_t compression, used;
    size_t pixels;
    // Expected offset: 14 bytes of file header, the info header, then masks or colour table. An
    // 8-bit DIB with no colour count has 256 entries of 4 bytes, so 14 + 40 + 1024 = 1078; three
    // used colours give 54 + 12 = 66. The version-5 header holds its masks itself, so 14 + 124 =
    // 138.
    std::uint32_t offset;  // 0: not offered
  } cases[] = {
      {"32-bit", 40, 32, 0, 0, 16, 54},
      {"8-bit, whole table", 40, 8, 0, 0, 1024 + 4, 54 + 1024},
      {"1-bit, two colours", 40, 1, 0, 2, 8 + 4, 62},
      {"4-bit, three used", 40, 4, 0, 3, 12 + 4, 66},
      {"bit fields after a version-1 header", 40, 32, 3, 0, 12 + 4, 66},
      {"version-5 header", 124, 32, 3, 0, 4, 138},
      {"table past the bytes", 40, 8, 0, 0, 100, 0},
  };
  for (const Case& c : cases) {
    std::string dib(c.header, '\0');
    // Fills in just the header fields that decide the offset: header size at 0, bit count at 14,
    // compression at 16 and colours used at 32.
    std::memcpy(dib.data(), &c.header, 4);
    std::memcpy(dib.data() + 14, &c.bits, 2);
    std::memcpy(dib.data() + 16, &c.compression, 4);
    std::memcpy(dib.data() + 32, &c.used, 4);
    // The filler stands for masks and table as well as pixels. In the last case its 100 bytes are
    // fewer than the 1024 the table needs.
    dib += std::string(c.pixels, '\x5A');
    auto offer = DesktopOfferOf({{CF_DIB, dib}});
    if (!c.offset) {
      EXPECT_EQ(offer.count("image/bmp"), 0u) << c.what;
      continue;
    }
    const std::string& file = offer["image/bmp"];
    ASSERT_EQ(file.size(), 14 + dib.size()) << c.what;
    std::uint32_t size = 0, offset = 0;
    // In a BMP file header the file size is at byte 2 and the pixel offset at byte 10.
    std::memcpy(&size, file.data() + 2, 4);
    std::memcpy(&offset, file.data() + 10, 4);
    EXPECT_EQ(file.substr(0, 2), "BM") << c.what;
    EXPECT_EQ(size, file.size()) << c.what;
    EXPECT_EQ(offset, c.offset) << c.what;
    EXPECT_EQ(FormatsFromDesktopData({{"image/bmp", file}})[CF_DIB], dib) << c.what;
  }
  EXPECT_EQ(DesktopTypesOf({CF_DIB})["image/bmp"], std::vector<UINT>{CF_DIB});
  // Seven bytes cannot hold the 14-byte file header, so no DIB comes out.
  EXPECT_EQ(FormatsFromDesktopData({{"image/bmp", "BMshort"}}).count(CF_DIB), 0u);
}

TEST(DesktopFormats, TheClipboardIsSharedWithTheDesktopBothWays) {
  NeedDesktop();
  ConnectDesktopClipboard();
  // Another program's file list and HTML arrive through the classic calls and OLE.
  const std::vector<std::u16string> files = {u"/home/u/日本/曲.mp3"};
  {
    // What another program offers, as the desktop's clipboard holds it.
    std::map<std::string, std::string> theirs = {{"text/uri-list", FileUrlOfPath(files[0]) + "\r\n"},
                                                 {"text/html", "<i>hi</i>"}};
    windriver::SetDesktopClipboard(theirs);
  }
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE h = GetClipboardData(15);
  ASSERT_TRUE(h);
  char16_t name[MAX_PATH];
  UINT n = DragQueryFileW(h, 0, name, MAX_PATH);
  // DragQueryFileW returns the length without the terminator, which bounds the string. The handle
  // still belongs to the clipboard, so it is read before the clipboard is closed and not freed
  // here.
  EXPECT_EQ(std::u16string(name, n), files[0]);
  CloseClipboard();
  IDataObject* d = nullptr;
  ASSERT_EQ(OleGetClipboard(&d), S_OK);
  FORMATETC f;
  f.cfFormat = static_cast<CLIPFORMAT>(Named("HTML Format"));
  STGMEDIUM m;
  ASSERT_EQ(d->GetData(&f, &m), S_OK);
  // The block is copied out before ReleaseStgMedium gives the memory back.
  std::string block(static_cast<const char*>(GlobalLock(m.hGlobal)), GlobalSize(m.hGlobal));
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  EXPECT_EQ(HtmlFormatToHtml(block), "<i>hi</i>");
  d->Release();
}

TEST(DesktopFormats, WhatTheProgramCopiesTheDesktopReadsInItsTypes) {
  NeedDesktop();
  const std::string html = "<table><tr><td>1</td></tr></table>";
  auto* data = CreateBlockDataObject({{13, WideBytes(u"один")},
                                      {Named("HTML Format"), HtmlToHtmlFormat(html)},
                                      {Named("Grove Tree Data"), std::string("\0\1", 2)},
                                      {15, HDropBytes({u"/m/ü.mp3"})}});
  ASSERT_EQ(OleSetClipboard(data), S_OK);
  // The clipboard holds its own reference, so the object lives on and the pointer can still be
  // compared at the end of the test.
  data->Release();
  EXPECT_EQ(desktop::ClipboardData("text/plain"), std::optional<std::string>("один"));
  EXPECT_EQ(desktop::ClipboardData("text/html"), std::optional<std::string>(html));
  EXPECT_EQ(desktop::ClipboardData("text/uri-list"), std::optional<std::string>("file:///m/%C3%BC.mp3\r\n"));
  EXPECT_EQ(desktop::ClipboardData("application/x-tagvane-Grove%20Tree%20Data"),
            std::optional<std::string>(std::string("\0\1", 2)));
  // Our own offer does not count as news from the desktop: the object stays current.
  EXPECT_EQ(OleIsCurrentClipboard(data), S_OK);
  // Takes the object off the clipboard, so that it does not stay there for later tests.
  OleSetClipboard(nullptr);
}
