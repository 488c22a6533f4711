// The printer over QPdfWriter: one page picture per page (a memory DC's bitmap) with
// the text drawn on it recorded as text and written over the picture when the page ends.
#include "platform/gui/Printers.h"

#include <QDir>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/gui/internal/GdiInternal.h"
#include "platform/gui/internal/PrintInternal.h"

namespace gdi {
namespace {

// Held only while the map is read or changed, so it does not protect a surface after
// PrintSurfaceOf has returned it.
std::mutex& SurfaceLock() {
  static std::mutex m;
  return m;
}
// Never destroyed: a print surface may be released by another static object's destructor,
// after this map's would have run.
std::map<HDC, PrintSurface*>& Surfaces() {
  static auto* m = new std::map<HDC, PrintSurface*>;
  return *m;
}

}  // namespace

// Null for a null context and for one that has no print surface registered.
PrintSurface* PrintSurfaceOf(HDC dc) {
  if (!dc) return nullptr;
  std::lock_guard lock(SurfaceLock());
  auto it = Surfaces().find(dc);
  return it == Surfaces().end() ? nullptr : it->second;
}

// A null surface removes the entry; doing so for a context that was never registered changes
// nothing.
void SetPrintSurface(HDC dc, PrintSurface* surface) {
  std::lock_guard lock(SurfaceLock());
  if (surface) Surfaces()[dc] = surface;
  else Surfaces().erase(dc);
}

}  // namespace gdi

namespace {

constexpr int kDpi = 300;

// A4, or Letter where the locale is the United States' or Canada's.
bool LetterLocale() {
  // The first variable that is set and not empty decides alone: with LC_ALL=de_DE and LANG=en_US
  // the answer is A4, because LANG is never reached.
  for (const char* v : {"LC_ALL", "LC_PAPER", "LANG"}) {
    const char* s = std::getenv(v);
    if (!s || !*s) continue;
    std::string l(s);
    return l.find("_US") != std::string::npos || l.find("_CA") != std::string::npos;
  }
  return false;
}

struct TextItem {
  QPointF at;  // baseline start, device pixels of the printable area
  QString text;
  QFont font;
  QColor color;
};

}  // namespace

struct TPrinter::Impl : gdi::PrintSurface {
  bool letter = LetterLocale();
  int physW = letter ? 2550 : 2480, physH = letter ? 3300 : 3508;
  int offX = 75, offY = 75;  // a quarter inch the device cannot print on
  // Null until Make has run; both Make and Release test it, so repeating either does nothing.
  HDC dc = nullptr;
  HBITMAP page = nullptr;
  HGDIOBJ oldBitmap = nullptr;
  std::vector<TextItem> texts;
  std::unique_ptr<QPdfWriter> writer;
  // Declared after the writer so that it is destroyed first: a painter must not outlive the device
  // it paints on.
  std::unique_ptr<QPainter> painter;

  int W() const { return physW - 2 * offX; }
  int H() const { return physH - 2 * offY; }

  ~Impl() override { Release(); }

  void Make() {
    if (dc) return;
    dc = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = W();
    // A negative height makes the bitmap top-down, with row 0 at the top of the page.
    bmi.bmiHeader.biHeight = -H();
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    page = CreateDIBSection(dc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    oldBitmap = SelectObject(dc, page);
    gdi::SetPrintSurface(dc, this);
    ClearPage();
  }
  void Release() {
    if (!dc) return;
    // Unregistered before anything is freed, so that a lookup cannot find a surface whose context
    // is going away. The bitmap is then selected out, since it must not be deleted while a context
    // holds it.
    gdi::SetPrintSurface(dc, nullptr);
    SelectObject(dc, oldBitmap);
    DeleteObject(page);
    DeleteDC(dc);
    dc = nullptr;
  }
  // White is also what Flush takes to mean "nothing drawn". The picture and the recorded texts are
  // emptied together, so neither carries over to another page.
  void ClearPage() {
    RECT r{0, 0, W(), H()};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    texts.clear();
  }

  int Caps(int index) const override {
    switch (index) {
      case LOGPIXELSX:
      case LOGPIXELSY: return kDpi;
      case PHYSICALWIDTH: return physW;
      case PHYSICALHEIGHT: return physH;
      case PHYSICALOFFSETX: return offX;
      case PHYSICALOFFSETY: return offY;
      case HORZRES: return W();
      case VERTRES: return H();
      // Millimetres, rounded down: 2330 * 254 / 3000 gives 197 for A4.
      case HORZSIZE: return W() * 254 / (kDpi * 10);
      case VERTSIZE: return H() * 254 / (kDpi * 10);
      case TECHNOLOGY: return 2;  // a raster printer
      case BITSPIXEL: return 32;
      case PLANES: return 1;
      default: return 0;
    }
  }

  // Records the text for Flush instead of drawing it into the bitmap; false only when the handle
  // has no context behind it.
  bool Text(HDC h, int x, int y, UINT options, const RECT* rc, std::u16string_view text, const int* dx) override {
    (void)dx;
    gdi::DC* d = gdi::DCOf(h);
    if (!d) return false;
    // The background box goes into the bitmap, even when the text is empty, and so ends up under
    // the text in the PDF.
    if ((options & ETO_OPAQUE) && rc) {
      HBRUSH b = CreateSolidBrush(d->s.bkColor);
      FillRect(h, rc, b);
      DeleteObject(b);
    }
    if (text.empty()) return true;
    const gdi::Font* font = d->s.font ? d->s.font : gdi::StockFont(SYSTEM_FONT);
    const gdi::FontFace& face = gdi::Face(font, false);
    SIZE size{};
    GetTextExtentPoint32W(h, text.data(), static_cast<int>(text.size()), &size);
    UINT align = d->s.textAlign;
    // The current position replaces the given point and then moves on by the text's width, so that
    // successive calls continue the line.
    if (align & TA_UPDATECP) {
      x = d->s.curPos.x;
      y = d->s.curPos.y;
      d->s.curPos.x += size.cx;
    }
    // TA_CENTER contains the bit of TA_RIGHT, as TA_BASELINE does that of TA_BOTTOM, so the wider
    // value has to be tested first.
    int sx = (align & TA_CENTER) == TA_CENTER ? -size.cx / 2 : (align & TA_RIGHT) ? -size.cx : 0;
    // Turns the aligned edge into a baseline: with an ascent of 40, top-aligned text at y 100 is
    // recorded at 140.
    int by = (align & TA_BASELINE) == TA_BASELINE ? 0 : (align & TA_BOTTOM) ? -face.tm.tmDescent : face.tm.tmAscent;
    TextItem item;
    item.at = QPointF(gdi::DevX(*d, x) + sx, gdi::DevY(*d, y) + by);
    item.text = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    item.font = face.qfont;
    // The em height is the cell height without its internal leading: 50 - 9 gives 41. Qt needs a
    // pixel size above zero.
    item.font.setPixelSize(std::max(1, static_cast<int>(face.tm.tmHeight - face.tm.tmInternalLeading)));
    item.font.setUnderline(font->lf.lfUnderline != 0);
    item.font.setStrikeOut(font->lf.lfStrikeOut != 0);
    COLORREF c = d->s.textColor;
    item.color = QColor(GetRValue(c), GetGValue(c), GetBValue(c));
    texts.push_back(std::move(item));
    return true;
  }

  // Writes the page: its picture where anything was drawn, then its text.
  void Flush() {
    auto* bm = gdi::GetBitmap(page);
    bool drawn = false;
    if (bm) {
      // Stops at the first pixel that is not white, ignoring the top byte. A page holding only
      // text therefore gets no picture.
      for (int yy = 0; yy < bm->height && !drawn; ++yy)
        for (int xx = 0; xx < bm->width && !drawn; ++xx) drawn = (bm->Get(xx, yy) & 0xFFFFFF) != 0xFFFFFF;
      if (drawn) painter->drawImage(QPointF(offX, offY), bm->image);
    }
    for (const TextItem& t : texts) {
      painter->setFont(t.font);
      painter->setPen(t.color);
      painter->drawText(t.at + QPointF(offX, offY), t.text);
    }
    ClearPage();
  }
};

TPrinter::TPrinter() : FImpl(std::make_unique<Impl>()) {}

// An unfinished document is dropped and its file removed. The canvas, declared after FImpl, is
// destroyed before the device context it draws on.
TPrinter::~TPrinter() {
  if (FPrinting) Abort();
}

// The context is kept from one document to the next, so the canvas needs its handle set only once.
void TPrinter::EnsureDC() {
  FImpl->Make();
  if (!FCanvas) {
    FCanvas = std::make_unique<TCanvas>();
    FCanvas->SetHandle(FImpl->dc);
  }
}

HDC TPrinter::Handle() {
  EnsureDC();
  return FImpl->dc;
}

TCanvas* TPrinter::Canvas() {
  EnsureDC();
  return FCanvas.get();
}

int TPrinter::PageWidth() const { return FImpl->W(); }
int TPrinter::PageHeight() const { return FImpl->H(); }
int TPrinter::GetDeviceCaps(int Index) const { return FImpl->Caps(Index); }

void TPrinter::BeginDoc() {
  if (FPrinting) throw EPrinter("Printing in progress");
  std::string file = FFileName;
  if (file.empty()) {
    const char* env = std::getenv("TAGVANE_PRINT_FILE");
    if (env && *env) {
      file = env;
    } else {
      std::string name = FTitle.empty() ? "Document" : FTitle;
      // A slash would otherwise be read as a folder: "A/B" becomes "A_B.pdf".
      for (char& c : name)
        if (c == '/') c = '_';
      QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
      QDir().mkpath(docs);
      file = docs.toStdString() + "/" + name + ".pdf";
    }
  }
  EnsureDC();
  auto writer = std::make_unique<QPdfWriter>(QString::fromStdString(file));
  writer->setResolution(kDpi);
  writer->setPageSize(FImpl->letter ? QPageSize(QPageSize::Letter) : QPageSize(QPageSize::A4));
  // With no margins the painter's origin is the corner of the sheet, which is why Flush adds the
  // unprintable offset itself.
  writer->setPageMargins(QMarginsF(0, 0, 0, 0));
  writer->setTitle(QString::fromStdString(FTitle));
  writer->setCreator(QStringLiteral("Norlith Tagvane"));
  auto painter = std::make_unique<QPainter>();
  // Members change only after this succeeds, so a failure leaves the printer not printing and
  // OutputFile as it was.
  if (!painter->begin(writer.get())) throw EPrinter("Cannot write " + file);
  FImpl->writer = std::move(writer);
  FImpl->painter = std::move(painter);
  // Discards whatever was drawn on the canvas before the document began, for instance while
  // measuring.
  FImpl->ClearPage();
  FOutput = file;
  FPrinting = true;
  FAborted = false;
  FPageNumber = 1;
}

void TPrinter::NewPage() {
  if (!FPrinting) throw EPrinter("Printer is not currently printing");
  // Has to come before newPage, because the painter writes to the writer's current page.
  FImpl->Flush();
  FImpl->writer->newPage();
  ++FPageNumber;
}

void TPrinter::EndDoc() {
  if (!FPrinting) throw EPrinter("Printer is not currently printing");
  FImpl->Flush();
  FImpl->painter->end();
  FImpl->painter.reset();
  FImpl->writer.reset();
  FPrinting = false;
}

void TPrinter::Abort() {
  if (!FPrinting) throw EPrinter("Printer is not currently printing");
  // The page in progress is not flushed. Painter and writer are closed before the file they were
  // writing is removed.
  FImpl->painter->end();
  FImpl->painter.reset();
  FImpl->writer.reset();
  std::remove(FOutput.c_str());
  FImpl->ClearPage();
  FPrinting = false;
  FAborted = true;
}

TPrinter* Printer() {
  // Never destroyed: its destructor would release its device context into the GDI and print
  // surface tables at exit, when they may already be gone.
  static auto* printer = new TPrinter;
  return printer;
}
