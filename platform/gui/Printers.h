// The framework's printer. Printing here writes a PDF: each page is drawn on the
// printer's device context (300 dpi, A4, or Letter for US and Canadian locales) and
// written to FileName when the page ends; text drawn with the text calls stays text in
// the PDF, everything else is the page's picture. Used on the GUI thread. Calls out of
// order raise EPrinter ("Printing in progress", "Printer is not currently printing").
#pragma once

#include <memory>
#include <string>

#include "platform/gui/Graphics.h"
#include "platform/rtl/SysUtils.h"

inline constexpr int PHYSICALWIDTH = 110, PHYSICALHEIGHT = 111, PHYSICALOFFSETX = 112, PHYSICALOFFSETY = 113;

class EPrinter : public Exception {
public:
  using Exception::Exception;
};

class TPrinter {
public:
  TPrinter();
  ~TPrinter();
  TPrinter(const TPrinter&) = delete;
  TPrinter& operator=(const TPrinter&) = delete;

  // The document's title (the PDF's, and the default file name's).
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }
  // Where the next document goes: when empty, $TAGVANE_PRINT_FILE, else the documents
  // folder + Title + ".pdf".
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& Value) { FFileName = Value; }
  // The file the current or last document went to.
  const std::string& OutputFile() const { return FOutput; }

  // Starts a document on page 1; raises EPrinter when one is in progress or the file
  // cannot be made.
  void BeginDoc();
  void NewPage();
  // Writes the last page and closes the file.
  void EndDoc();
  // Ends the document without finishing it; the file is removed.
  void Abort();
  bool Printing() const { return FPrinting; }

  // The printer's device context and a canvas on it; valid while printing (and made on
  // first use otherwise, for measuring).
  HDC Handle();
  TCanvas* Canvas();
  // The printable page in device pixels.
  int PageWidth() const;
  int PageHeight() const;
  // LOGPIXELSX/Y, PHYSICALWIDTH/HEIGHT, PHYSICALOFFSETX/Y, HORZRES/VERTRES.
  int GetDeviceCaps(int Index) const;

  struct Impl;

private:
  void EnsureDC();
  std::string FTitle;
  std::string FFileName;
  std::string FOutput;
  bool FPrinting = false;
  bool FAborted = false;
  int FPageNumber = 0;
  std::unique_ptr<Impl> FImpl;
  std::unique_ptr<TCanvas> FCanvas;
};

// The program's one printer, made on first use.
TPrinter* Printer();
