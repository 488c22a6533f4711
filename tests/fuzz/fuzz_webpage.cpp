// A page from untrusted bytes with a charset chosen by the first byte: decoded, parsed,
// every element's innerText and outerHTML, the whole serialisation read back, every
// form's entry list and its encodings, and the serialisation parsed again. Texts must come
// out as valid UTF-8. (A serialisation need not read back to the same tree: attribute names
// with quotes, for one, are written as they are, as the standard's algorithm does.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/web/WebDocument.h"
#include "platform/web/WebForms.h"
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
  return 0;
}
