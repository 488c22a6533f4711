// A page from untrusted bytes with a charset chosen by the first byte: decoded, parsed,
// every element's innerText and outerHTML, the whole serialisation read back, every
// form's entry list and its encodings, the serialisation parsed again, and the page laid out
// by litehtml and painted into a memory DC at width 800 (every control focused in turn
// would cost too much: the first one is). Texts must come
// out as valid UTF-8. (A serialisation need not read back to the same tree: attribute names
// with quotes, for one, are written as they are, as the standard's algorithm does.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/web/WebDocument.h"
#include "platform/web/WebForms.h"
#include "platform/web/WebPaint.h"
#include "platform/web/WebText.h"

namespace {

const char* const kCharsets[] = {"",         "utf-8",    "windows-1252", "windows-1251", "koi8-r", "shift_jis",
                                 "utf-16le", "utf-16be", "gbk",          "iso-8859-2",   "bogus"};

void CheckUtf8(const std::string& text) {
  if (web::Utf16ToUtf8(web::Utf8ToUtf16(text)) != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 1 || Size > 4096) return 0;
  const std::string charset = kCharsets[Data[0] % std::size(kCharsets)];
  const std::string bytes(reinterpret_cast<const char*>(Data + 1), Size - 1);
  std::string type = "text/html";
  if (!charset.empty()) type += "; charset=" + charset;
  auto doc = web::TWebDocument::FromBytes(bytes, type, "http://fuzz.test/dir/page.html");
  if (!doc || doc->OriginalBytes != bytes) std::abort();
  for (web::TWebNode* e : doc->Elements) {
    CheckUtf8(web::InnerText(*e));
    CheckUtf8(web::OuterHtml(*e));
    e->toString();
    if (e->Is("img")) e->nameProp();
    if (e->Is("table")) e->rows();
    if (e->Is("form")) {
      for (const web::TFormEntry& entry : web::ConstructEntryList(*e, nullptr)) {
        CheckUtf8(entry.Name);
        CheckUtf8(entry.Value);
      }
      web::TFormSubmission submission;
      web::BuildSubmission(*e, nullptr, submission);
    }
  }
  const std::string html = web::SerializeChildren(*doc->Root);
  CheckUtf8(html);
  auto again = web::TWebDocument::FromHtml(html, doc->Url);
  if (web::TWebNode* body = again->First("body")) CheckUtf8(web::InnerText(*body));

  // Layout and paint.
  static HDC dc = [] {
    HDC d = CreateCompatibleDC(nullptr);
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
    bmi.bmiHeader.biWidth = 800;
    bmi.bmiHeader.biHeight = -600;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    SelectObject(d, CreateDIBSection(d, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
    return d;
  }();
  web::TWebPage page(doc);
  page.Focused = doc->First("input");
  page.Layout(800, 600);
  RECT all{0, 0, 800, 600};
  page.Draw(dc, 0, 0, all);
  if (page.Height() > 600) page.Draw(dc, 0, page.Height() - 600, all);
  page.ElementAt(100, 100);
  return 0;
}
