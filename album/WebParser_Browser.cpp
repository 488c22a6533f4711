// The parser's routines over the page of a browser control, and the resource download.
#include <cerrno>
#include <cstdio>
#include <memory>

#include "album/WebParser.h"
#include "platform/net/WinInet.h"
#include "platform/rtl/SysUtils.h"
#include "platform/web/SHDocVw.h"
#include "tags/Unicode.h"

namespace {

// The page's elements in document order (none without a document).
std::shared_ptr<web::IHTMLElementCollection> PageElements(web::IHTMLDocument2* Document) {
  return Document ? Document->all() : nullptr;
}

web::IHTMLDocument2* DocumentOf(web::TWebBrowser* Browser) { return Browser ? Browser->Document() : nullptr; }

// Closes an Internet handle when it goes out of scope.
struct TInternetCloser {
  void operator()(void* Handle) const { InternetCloseHandle(Handle); }
};
using TInternetPtr = std::unique_ptr<void, TInternetCloser>;

// The run-time library's I/O error for the current errno (Windows codes where they exist,
// as the RTL reports them).
[[noreturn]] void RaiseInOutError(const std::string& FileName) {
  std::uint32_t code = errno == ENOENT || errno == ENOTDIR ? 3u
      : errno == EACCES || errno == EROFS                  ? 5u
                                                           : std::uint32_t(errno);
  throw EInOutError("I/O error " + std::to_string(code) + ": " + FileName, code);
}

}  // namespace

bool TWebTextParser::SetFormField(const std::u16string& Value, const std::u16string& Name, int Mode, bool Checked,
                                  web::TWebBrowser* Browser) {
  return SetFormField(Value, Name, Mode, Checked, DocumentOf(Browser));
}

bool TWebTextParser::SetFormField(const std::u16string& Value, const std::u16string& Name, int Mode, bool Checked,
                                  web::IHTMLDocument2* Document) {
  auto all = PageElements(Document);
  if (!all) return false;
  bool treated = false;
  const std::u16string trimmed = WideTrim(Value);
  for (long i = 0; i < all->length(); ++i) {
    web::IHTMLInputElement* input = all->item(i)->asInput();
    if (!input || input->name() != Name) continue;
    if (Mode == 0) {
      input->put_value(trimmed);
      treated = true;
    } else if (Mode == 1) {
      if (input->value() == Value) input->put_checked(Checked);
      treated = true;
    }
  }
  return treated;
}

std::u16string TWebTextParser::GetBodyText(web::TWebBrowser* Browser) { return GetBodyText(DocumentOf(Browser)); }

std::u16string TWebTextParser::GetBodyText(web::IHTMLDocument2* Document) {
  THTMLElementInfo info;
  GetElementInfo(Document, "BODY", info);
  return UTF8ToWide(info.InnerText);
}

void TWebTextParser::GetElementInfo(web::TWebBrowser* Browser, const std::string& Tag, THTMLElementInfo& Info) {
  GetElementInfo(DocumentOf(Browser), Tag, Info);
}

void TWebTextParser::GetElementInfo(web::IHTMLDocument2* Document, const std::string& Tag, THTMLElementInfo& Info) {
  ClearElementInfo(Info);
  auto all = PageElements(Document);
  if (!all) return;
  const std::u16string tag = UTF8ToWide(Tag);
  web::IHTMLElement* last = nullptr;
  for (long i = 0; i < all->length(); ++i)
    if (all->item(i)->tagName() == tag) last = all->item(i);
  // Only the winner's texts are made: innerText of a large page's every cell is costly.
  if (!last) return;
  Info.InnerText = WideToUTF8(last->innerText());
  Info.OuterHTML = WideToUTF8(last->outerHTML());
  Info.TagName = WideToUTF8(last->tagName());
  Info.AsString = WideToUTF8(last->toString());
}

bool TWebTextParser::SubmitForm(web::TWebBrowser* Browser, int Index) { return SubmitForm(DocumentOf(Browser), Index); }

bool TWebTextParser::SubmitForm(web::IHTMLDocument2* Document, int Index) {
  auto all = PageElements(Document);
  if (!all) return false;
  int n = 0;
  for (long i = 0; i < all->length(); ++i) {
    web::IHTMLFormElement* form = all->item(i)->asForm();
    if (form && ++n == Index) {
      form->submit();
      return true;
    }
  }
  return false;
}

bool TWebTextParser::DownloadFile(const std::string& Url, const std::string& FileName) {
  const std::string agent = RandomAgent();
  // Declared in this order so the URL handle is closed first.
  TInternetPtr session(InternetOpenA(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!session) return false;
  TInternetPtr file(InternetOpenUrlA(session.get(), Url.c_str(), nullptr, 0, 0, 0));
  if (!file) return false;
  // An HTTP error status still opens: its page is no copy of the resource. (A file:
  // address has no status to ask about.)
  DWORD status = 0, length = sizeof status;
  if (HttpQueryInfoA(file.get(), HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &length, nullptr) &&
      (status < 200 || status > 299))
    return false;

  std::FILE* out = std::fopen(FileName.c_str(), "wb");
  if (!out) RaiseInOutError(FileName);
  bool ok = true;
  char buffer[1024];
  for (;;) {
    DWORD read = 0;
    if (!InternetReadFile(file.get(), buffer, sizeof buffer, &read)) {
      ok = false;
      break;
    }
    if (read == 0) break;
    if (std::fwrite(buffer, 1, read, out) != read) {
      std::fclose(out);
      std::remove(FileName.c_str());
      RaiseInOutError(FileName);
    }
  }
  if (std::fclose(out) != 0) {
    std::remove(FileName.c_str());
    RaiseInOutError(FileName);
  }
  // A copy cut short is no picture: the file begun is removed.
  if (!ok) std::remove(FileName.c_str());
  return ok;
}
