// Pictures the program copies reach the desktop's clipboard, read by xclip and opened by
// PIL:
//   1. a GIF picture: "GIF Image" as application/x-tagvane-GIF%20Image (a 32-bit length,
//      then the GIF, whose frame PIL opens to the source's pixels) and its first frame as
//      image/bmp;
//   2. a bitmap: image/bmp with its pixels.
//
//   x11gifclip            (DISPLAY set, QT_QPA_PLATFORM=xcb, xclip and python3 with PIL)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fx/GIFImage.h"
#include "platform/gui/Clipbrd.h"
#include "platform/gui/WinUser.h"
#include "platform/gui/WindowDriver.h"
#include "platform/ole/DesktopFormats.h"

namespace {

int Fail(const std::string& what) {
  std::fprintf(stderr, "x11gifclip: %s\n", what.c_str());
  return 1;
}

const TColor kColours[] = {0x000000FF, 0x0000FF00, 0x00FF0000, 0x00FFFFFF, 0x00204080, 0x00000000};

// A 6 x 3 picture of the colours above, shifted by one each row.
void Paint(TBitmap& B) {
  B.SetSize(6, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) B.Canvas()->SetPixel(x, y, kColours[(x + y) % 6]);
}

// The pixels as PIL gives them: RGB bytes in hex, after "width height ".
std::string Expected() {
  std::string hex = "6 3 ";
  char b[8];
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x) {
      const TColor c = kColours[(x + y) % 6];
      std::snprintf(b, sizeof b, "%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
      hex += b;
    }
  return hex;
}

bool Write(const std::string& Path, const std::string& Bytes) {
  FILE* f = std::fopen(Path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(Bytes.data(), 1, Bytes.size(), f) == Bytes.size();
  return std::fclose(f) == 0 && ok;
}

// What PIL reads from the file, as Expected() writes it.
std::string PilPixels(const std::string& Path) {
  std::string out;
  windriver::RunPumping(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
      "print(im.format, *im.size, im.convert('RGB').tobytes().hex())\" " +
          Path,
      &out);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

std::string XclipRead(const std::string& Target) {
  std::string out;
  if (!windriver::RunPumping("xclip -o -selection clipboard -t '" + Target + "'", &out)) return "";
  return out;
}

}  // namespace

int main() {
  if (!std::getenv("DISPLAY")) return Fail("no DISPLAY");
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"GifClipWnd";
  RegisterClassW(&wc);
  HWND w = CreateWindowExW(0, u"GifClipWnd", u"gif clip", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50, nullptr, nullptr,
                           nullptr, nullptr);
  if (!w) return Fail("no window");
  windriver::PumpFor(100);
  // What the program does at start.
  RegisterGIFImage();
  ConnectDesktopClipboard();
  char dirTemplate[] = "/tmp/x11gifclip-XXXXXX";
  const char* dir = mkdtemp(dirTemplate);
  if (!dir) return Fail("no temporary folder");
  const std::string gifPath = std::string(dir) + "/copied.gif", bmpPath = std::string(dir) + "/copied.bmp";

  // A GIF as read from a file: its frame keeps its compressed data.
  TBitmap source;
  Paint(source);
  TStringStream file;
  {
    TGIFImage made;
    made.AppendFrame(&source);
    made.SaveToStream(file);
  }
  file.SetPosition(0);
  auto gif = std::make_unique<TGIFImage>();
  gif->LoadFromStream(file);
  TPicture picture;
  picture.SetGraphic(std::move(gif));
  Clipboard()->Assign(&picture);

  std::string targets;
  windriver::RunPumping("xclip -o -selection clipboard -t TARGETS", &targets);
  for (const char* t : {"application/x-tagvane-GIF%20Image", "image/bmp"})
    if (targets.find(t) == std::string::npos)
      return Fail("the desktop is not offered " + std::string(t) + ":\n" + targets);
  const std::string prefixed = XclipRead("application/x-tagvane-GIF%20Image");
  if (prefixed.size() < 4) return Fail("xclip read no GIF Image data");
  std::uint32_t n = 0;
  std::memcpy(&n, prefixed.data(), 4);
  if (n != prefixed.size() - 4) return Fail("the length prefix is not the GIF's length");
  if (!Write(gifPath, prefixed.substr(4))) return Fail("cannot write the GIF");
  if (const std::string got = PilPixels(gifPath); got != "GIF " + Expected())
    return Fail("PIL reads the copied GIF as " + got);
  if (!Write(bmpPath, XclipRead("image/bmp"))) return Fail("cannot write the bitmap");
  if (const std::string got = PilPixels(bmpPath); got != "BMP " + Expected())
    return Fail("PIL reads the GIF's bitmap as " + got);

  // A bitmap alone.
  TPicture bitmap;
  Paint(*bitmap.Bitmap());
  Clipboard()->Assign(&bitmap);
  if (!Write(bmpPath, XclipRead("image/bmp"))) return Fail("cannot write the bitmap");
  if (const std::string got = PilPixels(bmpPath); got != "BMP " + Expected())
    return Fail("PIL reads the copied bitmap as " + got);

  std::remove(gifPath.c_str());
  std::remove(bmpPath.c_str());
  std::remove(dir);
  DestroyWindow(w);
  std::puts("x11gifclip: ok");
  return 0;
}
