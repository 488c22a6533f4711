// The independent readers of the engine's exports: Python's csv module for CSV and text
// exports, Python's html.parser (after Python's codec) for HTML reports.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/EngineFixtures.h"

namespace enginetest {

// The rows Python's csv reader gives for an export of the format (0 ",", 1 ";" quoted;
// 2 TAB, 3 "|" as they are), each cell as UTF-8.
inline std::vector<std::vector<std::string>> PythonCsvRows(const testsupport::TempDir& dir, const std::string& file,
                                                           int format) {
  static const char* reader = R"(
import csv, sys
fmt = sys.argv[2]
delimiter = {"0": ",", "1": ";", "2": "\t", "3": "|"}[fmt]
quoting = csv.QUOTE_MINIMAL if fmt in "01" else csv.QUOTE_NONE
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    for row in csv.reader(f, delimiter=delimiter, quoting=quoting):
        print(",".join(x.encode().hex() for x in row))
)";
  testsupport::WriteAll(dir.file("csv_reader.py"), reader);
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(
      Must(kPython + " " + Quote(dir.file("csv_reader.py")) + " " + Quote(file) + " " + std::to_string(format)));
  std::string line;
  while (std::getline(in, line)) {
    rows.emplace_back();
    std::size_t start = 0;
    for (;;) {
      const auto comma = line.find(',', start);
      rows.back().push_back(Unhex(line.substr(start, comma - start)));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  return rows;
}

// What Python's html.parser reads from a report decoded by the codec: the table rows
// (cell texts), the paragraphs' texts, the page title, and the pictures (IMG src) and links
// (A href) it names.
struct ParsedReport {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> paragraphs;
  std::string title;
  std::vector<std::string> images, links;
};

inline ParsedReport PythonHtmlReport(const testsupport::TempDir& dir, const std::string& file,
                                     const std::string& codec) {
  static const char* parser = R"(
import html.parser, sys
class P(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.cell = None
        self.row = None
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "img": print("img:" + (a.get("src") or "").encode().hex())
        if tag == "a": print("a:" + (a.get("href") or "").encode().hex())
        if tag == "tr": self.row = []
        if tag in ("td", "th", "p", "title"): self.cell = ""
    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.row is not None: self.row.append(self.cell)
        if tag == "p": print("p:" + self.cell.encode().hex())
        if tag == "title": print("title:" + self.cell.encode().hex())
        if tag == "tr": print("row:" + ",".join(c.encode().hex() for c in self.row)); self.row = None
        if tag in ("td", "th", "p", "title"): self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
p = P()
p.feed(open(sys.argv[1], "rb").read().decode(sys.argv[2]))
p.close()
)";
  testsupport::WriteAll(dir.file("html_parser.py"), parser);
  ParsedReport out;
  std::istringstream in(Must(kPython + " " + Quote(dir.file("html_parser.py")) + " " + Quote(file) + " " + codec));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("p:", 0) == 0) out.paragraphs.push_back(Unhex(line.substr(2)));
    if (line.rfind("title:", 0) == 0) out.title = Unhex(line.substr(6));
    if (line.rfind("img:", 0) == 0) out.images.push_back(Unhex(line.substr(4)));
    if (line.rfind("a:", 0) == 0) out.links.push_back(Unhex(line.substr(2)));
    if (line.rfind("row:", 0) == 0) {
      out.rows.emplace_back();
      std::istringstream cells(line.substr(4));
      std::string cell;
      while (std::getline(cells, cell, ',')) out.rows.back().push_back(Unhex(cell));
    }
  }
  return out;
}

}  // namespace enginetest
