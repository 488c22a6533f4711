// The OLE clipboard with another program of the desktop, both ways:
//   1. the program copies text, HTML, RTF and a file list; `xclip -o -t <type>` reads
//      each back byte-exact while the program serves the selection, each format asked of
//      the data object only when xclip reads it, and once;
//   2. xclip offers a file list and HTML; the program reads them through OleGetClipboard
//      and the classic calls;
//   3. a private format ("Grove Tree Data") passes to a second process of this program,
//      which registered another name first, so the format's number differs there: the
//      name carries it;
//   4. what the program copied outlives its source: the last OleUninitialize renders it,
//      the source then goes (its object answers nothing more), and xclip still reads the
//      text, the HTML and the private format byte-exact.
//
//   x11oleclip          (DISPLAY set, QT_QPA_PLATFORM=xcb, xclip on the PATH)
//   x11oleclip --read-private <the first process's number>   (the second process)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>
#include <thread>
#include <unistd.h>

#include "platform/gui/WindowDriver.h"
#include "platform/ole/DesktopFormats.h"
#include "platform/ole/DropFiles.h"
#include "platform/ole/OleClipboard.h"
#include "tests/platform/ole/ReadNotingData.h"

namespace {

int Fail(const std::string& what) {
  std::fprintf(stderr, "x11oleclip: %s\n", what.c_str());
  return 1;
}

std::string Wide(const std::u16string& s) {
  return std::string(reinterpret_cast<const char*>(s.c_str()), (s.size() + 1) * 2);
}

// Binary bytes of a private format: NULs, bytes above 127 and no terminator.
std::string PrivateBytes() {
  std::string bytes("\x00\x01tree\x00\xff\xfe\x80node \xd0\x81", 16);
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i * 7);
  return bytes;
}

// A data object that renders only while its source is there, as a tree's does.
class SourceData final : public ComObject<IDataObject> {
public:
  SourceData(std::map<UINT, std::string> blocks, const bool* alive)
      : Blocks(ComPtr<IDataObject>::Adopt(CreateBlockDataObject(std::move(blocks)))), Alive(alive) {}
  HRESULT GetData(FORMATETC* f, STGMEDIUM* m) override { return *Alive ? Blocks->GetData(f, m) : E_FAIL; }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* f) override { return Blocks->QueryGetData(f); }
  HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) override {
    return Blocks->GetCanonicalFormatEtc(in, out);
  }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** e) override { return Blocks->EnumFormatEtc(direction, e); }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
  ComPtr<IDataObject> Blocks;
  const bool* Alive;
};

// The second process: reads the private format the first one put on the clipboard.
int ReadPrivate(UINT theirNumber) {
  RegisterClipboardFormatA("x11oleclip shifts the numbers");
  const UINT format = RegisterClipboardFormatA("grove tree data");  // names match without case
  if (format == theirNumber) return Fail("the second process has the same number; the check proves nothing");
  IDataObject* got = nullptr;
  if (OleGetClipboard(&got) != S_OK) return Fail("second process: OleGetClipboard");
  FORMATETC f;
  f.cfFormat = static_cast<CLIPFORMAT>(format);
  STGMEDIUM m;
  const HRESULT hr = got->GetData(&f, &m);
  got->Release();
  if (hr != S_OK) return Fail("second process: no \"Grove Tree Data\"");
  const std::string read(static_cast<const char*>(GlobalLock(m.hGlobal)), GlobalSize(m.hGlobal));
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  if (read != PrivateBytes())
    return Fail("second process: \"Grove Tree Data\" differs (" + std::to_string(read.size()) + " bytes)");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) return Fail("no DISPLAY");
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "OleClipWnd";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "OleClipWnd", "clip", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr, nullptr,
                           nullptr);
  if (!w) return Fail("no window");
  windriver::PumpFor(100);
  if (argc == 3 && std::string(argv[1]) == "--read-private") return ReadPrivate(static_cast<UINT>(std::atoi(argv[2])));

  const std::string html = "<b>Привет</b> <i>東京</i>";
  const std::string rtf = "{\\rtf1\\ansi caf\\'e9}";
  const std::u16string file = u"/home/u/Музыка/雨 1.mp3";
  HDROP drop = CreateDropFilesW({file});
  std::string dropBytes(static_cast<const char*>(GlobalLock(drop)), GlobalSize(drop));
  GlobalUnlock(drop);
  DragFinish(drop);
  const CLIPFORMAT htmlFormat = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("HTML Format"));
  const CLIPFORMAT rtfFormat = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Rich Text Format"));
  auto* data = new ReadNotingData({{CF_UNICODETEXT, Wide(u"Ёжик ✓")},
                                   {htmlFormat, HtmlToHtmlFormat(html)},
                                   {rtfFormat, rtf + '\0'},
                                   {CF_HDROP, dropBytes}});
  if (OleSetClipboard(data) != S_OK) return Fail("OleSetClipboard");
  const std::vector<std::tuple<std::string, std::string, CLIPFORMAT>> expect = {
      {"text/html", html, htmlFormat},
      {"UTF8_STRING", "Ёжик ✓", CF_UNICODETEXT},
      {"text/rtf", rtf, rtfFormat},
      {"text/uri-list", FileUrlOfPath(file) + "\r\n", CF_HDROP}};
  std::vector<UINT> asked;
  if (data->Read != asked) return Fail("setting the clipboard asked the object for data");
  for (const auto& [type, bytes, format] : expect) {
    std::string read;
    if (!windriver::RunPumping("xclip -o -selection clipboard -t " + type, &read)) return Fail("xclip -o -t " + type);
    if (read != bytes) return Fail(type + " read back as \"" + read + "\"");
    // Read again: the rendered block is kept.
    if (!windriver::RunPumping("xclip -o -selection clipboard -t " + type, &read) || read != bytes)
      return Fail(type + " differs when read again");
    asked.push_back(format);
    if (data->Read != asked) return Fail("reading " + type + " asked the object for other formats, or twice");
  }
  data->Release();

  const std::u16string theirs = u"/tmp/Дождь/曲.flac";
  char path[] = "/tmp/x11oleclip-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return Fail("no temporary file");
  std::string list = FileUrlOfPath(theirs) + "\r\n";
  if (write(fd, list.data(), list.size()) != static_cast<ssize_t>(list.size())) return Fail("write");
  close(fd);
  bool given = windriver::RunPumping(
      "xclip -i -selection clipboard -t text/uri-list < " + std::string(path) + " >/dev/null 2>&1", nullptr);
  std::remove(path);
  if (!given) return Fail("xclip -i failed");
  windriver::PumpFor(200);
  IDataObject* got = nullptr;
  if (OleGetClipboard(&got) != S_OK) return Fail("OleGetClipboard");
  FORMATETC f;
  f.cfFormat = CF_HDROP;
  STGMEDIUM m;
  if (got->GetData(&f, &m) != S_OK) return Fail("no CF_HDROP through OLE");
  char16_t name[MAX_PATH];
  UINT n = DragQueryFileW(m.hGlobal, 0, name, MAX_PATH);
  ReleaseStgMedium(&m);
  got->Release();
  if (std::u16string(name, n) != theirs) return Fail("the dropped name differs");
  if (!OpenClipboard(w)) return Fail("cannot open the clipboard");
  HANDLE h = GetClipboardData(CF_HDROP);
  char a[MAX_PATH] = {};
  if (h) DragQueryFileA(h, 0, a, MAX_PATH);
  CloseClipboard();
  if (std::string(a) != "/tmp/Дождь/曲.flac") return Fail("the classic calls do not see the file list");

  const UINT tree = RegisterClipboardFormatA("Grove Tree Data");
  auto* mine = CreateBlockDataObject({{tree, PrivateBytes()}, {CF_UNICODETEXT, Wide(u"rows")}});
  if (OleSetClipboard(mine) != S_OK) return Fail("OleSetClipboard of the private format");
  mine->Release();
  if (OleFlushClipboard() != S_OK) return Fail("OleFlushClipboard");
  if (!windriver::RunPumping("/proc/" + std::to_string(getpid()) + "/exe --read-private " + std::to_string(tree)))
    return Fail("the private format did not pass to a second process");

  // The source goes after the program's OLE: everything it offered stays readable.
  bool alive = true;
  const std::string rows = PrivateBytes() + "after";
  const std::string html2 = "<p>Строка 木</p>";
  auto* source = new SourceData(
      {{tree, rows}, {CF_UNICODETEXT, Wide(u"Строка 木 ✓")}, {htmlFormat, HtmlToHtmlFormat(html2)}}, &alive);
  OleInitialize(nullptr);
  if (OleSetClipboard(source) != S_OK) return Fail("OleSetClipboard of the source");
  source->Release();
  OleUninitialize();
  alive = false;
  if (OleIsCurrentClipboard(nullptr) != S_FALSE) return Fail("the object outlived the program's OLE");
  const std::vector<std::pair<std::string, std::string>> kept = {
      {"UTF8_STRING", "Строка 木 ✓"}, {"text/html", html2}, {"application/x-tagvane-Grove%20Tree%20Data", rows}};
  for (const auto& [type, bytes] : kept) {
    std::string read;
    if (!windriver::RunPumping("xclip -o -selection clipboard -t " + type, &read))
      return Fail("xclip -o -t " + type + " after the source went");
    if (read != bytes) return Fail(type + " after the source went read back as \"" + read + "\"");
  }
  DestroyWindow(w);
  std::puts("x11oleclip: ok");
  return 0;
}
