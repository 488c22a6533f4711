// How clipboard formats travel to and from other programs of the desktop, which name
// their data by MIME type:
//   CF_UNICODETEXT / CF_TEXT      <-> text/plain (UTF-8)
//   "HTML Format"                 <-> text/html (the format's header removed going out,
//                                     written with its offsets coming in)
//   "Rich Text Format"            <-> text/rtf
//   CF_HDROP                      <-> text/uri-list of file URLs
//   "Preferred DropEffect" (move) <-> x-special/gnome-copied-files beginning with "cut"
//   "UniformResourceLocator"      <-  a text/uri-list of one URL that is not a file
//   CF_DIB                        <-> image/bmp (the .bmp file's header put in front)
//   any other registered name     <-> application/x-tagvane-<name, %-escaped>
// Formats without a registered name stay inside the program.
// Apart from ConnectDesktopClipboard (once per process, any thread), these are pure
// conversions over the caller's values: any thread; nothing raises but std::bad_alloc;
// bytes that do not parse travel unchanged or are left out, never read past their end.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/WinTypes.h"

// The MIME types and bytes that carry the given formats (each block's bytes).
std::map<std::string, std::string> DesktopOfferOf(const std::map<UINT, std::string>& formats);
// The MIME types the given formats travel as (the same as DesktopOfferOf gives for
// them), each with the formats its bytes are made from, so that one type can be rendered
// when a program asks for it without rendering the others.
std::map<std::string, std::vector<UINT>> DesktopTypesOf(const std::vector<UINT>& formats);
// The formats, with the bytes of their blocks, made from what the desktop offers;
// `read` gives the bytes of a MIME type, or nullopt.
template <class Reader>
std::map<UINT, std::string> FormatsFromDesktop(const std::vector<std::string>& types, Reader read);
std::map<UINT, std::string> FormatsFromDesktopData(const std::map<std::string, std::string>& data);

// Lets the classic clipboard take every mapped format from the desktop and give the
// desktop every one it holds (not only its text). Done by the OLE clipboard calls,
// RegisterDragDrop and the program's start; harmless to repeat.
void ConnectDesktopClipboard();

// The pieces, for the drag bridge and tests.
// The HTML between StartHTML and EndHTML (else between the fragment offsets) of an
// "HTML Format" block, up to its first NUL; the block as it is when its offsets do not
// fit it.
std::string HtmlFormatToHtml(const std::string& block);
// An "HTML Format" block (with its NUL) holding `html`; the fragment is what lies between
// <!--StartFragment--> and <!--EndFragment--> when both are there, else the whole.
std::string HtmlToHtmlFormat(const std::string& html);
// "file://" and the path's UTF-8 bytes, %-escaped except for "/" and unreserved bytes.
std::string FileUrlOfPath(const std::u16string& path);
// The path of a file URL of this host (empty or "localhost"); nullopt for another scheme,
// another host or a bad %-escape.
std::optional<std::u16string> PathOfFileUrl(const std::string& url);

template <class Reader>
std::map<UINT, std::string> FormatsFromDesktop(const std::vector<std::string>& types, Reader read) {
  std::map<std::string, std::string> data;
  for (const auto& t : types)
    if (auto bytes = read(t)) data[t] = std::move(*bytes);
  return FormatsFromDesktopData(data);
}
