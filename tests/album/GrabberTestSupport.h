// What the grabber windows' tests share: the fixture sites of tests/data/web/sites served
// from a scratch copy (variants made by rewriting one file of a site), the site lists
// pointed at them as TAGVANE_SITES would, the program's data folder and the registry
// store in scratch folders, and pumping until a road ends.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "album/WebParser.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/WindowDriver.h"
#include "tags/Unicode.h"
#include "uni/UniStdCtrls.h"
#include "tests/album/CatalogueTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WebFixtureServer.h"

namespace grabbertest {

namespace fs = std::filesystem;

// One rewrite of a variant site: in File, From becomes To (every occurrence).
struct Rewrite {
  std::string File, From, To;
};

// Replaces every occurrence of From in Text.
inline std::string ReplaceAll(std::string Text, const std::string& From, const std::string& To) {
  for (std::size_t at = Text.find(From); at != std::string::npos; at = Text.find(From, at + To.size()))
    Text.replace(at, From.size(), To);
  return Text;
}

class Sites {
public:
  // Variants: site name → (base site, rewrites). Made before the server starts.
  struct Variant {
    std::string Name, Base;
    std::vector<Rewrite> Rewrites;
  };
  explicit Sites(const std::vector<Variant>& Variants = {}) {
    fs::copy(testsupport::DataDir() / "web" / "sites", root_.path(), fs::copy_options::recursive);
    for (const Variant& v : Variants) {
      fs::copy(root_.path() / v.Base, root_.path() / v.Name, fs::copy_options::recursive);
      for (const Rewrite& r : v.Rewrites) {
        const fs::path file = root_.path() / v.Name / r.File;
        testsupport::WriteAll(file, ReplaceAll(testsupport::ReadAll(file), r.From, r.To));
      }
    }
    server_ = std::make_unique<testsupport::WebFixtureServer>(root_.path().string());
  }
  bool Ok() const { return server_->Ok(); }
  std::string Home(const std::string& Site) const { return server_->Url(Site, "/"); }
  std::string Url(const std::string& Site, const std::string& Path) const { return server_->Url(Site, Path); }
  testsupport::WebFixtureServer& Server() { return *server_; }
  fs::path Root() const { return root_.path(); }
  // The requests whose path is Path.
  std::vector<testsupport::LoggedRequest> RequestsFor(const std::string& Path) const {
    std::vector<testsupport::LoggedRequest> out;
    for (auto& r : server_->Requests())
      if (r.Path == Path) out.push_back(r);
    return out;
  }

private:
  testsupport::TempDir root_;
  std::unique_ptr<testsupport::WebFixtureServer> server_;
};

// The site lists pointed at Spec (TAGVANE_SITES' form) for a scope, then put back.
class SiteLists {
public:
  explicit SiteLists(const std::string& Spec) {
    album_ = AlbumSiteAddresses().Text();
    lyrics_ = LyricsSiteAddresses().Text();
    SetSiteAddresses(Spec);
  }
  ~SiteLists() {
    AlbumSiteAddresses().SetText(album_);
    LyricsSiteAddresses().SetText(lyrics_);
  }

private:
  std::string album_, lyrics_;
};

// The program's data folder and the registry store in a scratch folder.
class Scratch {
public:
  Scratch() : data_(dir_.path()) { setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1); }
  ~Scratch() {
    SetDialogAnswerer({});
    windriver::Pump();
    unsetenv("XDG_CONFIG_HOME");
  }
  fs::path Path() const { return dir_.path(); }
  fs::path Temp() const { return dir_.path() / "Temp"; }
  fs::path Setup() const { return dir_.path() / "Setup"; }

private:
  testsupport::TempDir dir_;
  cataloguetest::DataFolder data_;
};

// Pumps until Done answers true (at most about 20 s of pumping); answers Done's last value.
inline bool PumpUntil(const std::function<bool()>& Done) {
  for (int i = 0; i < 1000; ++i) {
    if (Done()) return true;
    windriver::PumpFor(20);
  }
  return Done();
}

// The lines a window logs, as UTF-8.
struct LogLines {
  std::vector<std::string> Lines;
  std::function<void(const std::u16string&)> Sink() {
    return [this](const std::u16string& L) { Lines.push_back(WideToUTF8(L)); };
  }
  bool Has(const std::string& Line) const {
    for (const std::string& l : Lines)
      if (l == Line) return true;
    return false;
  }
};

// Memo holds Line, wrapped across its shown lines or not.
inline bool MemoShows(TUniMemo* Memo, const std::string& Line) {
  std::string text = WideToUTF8(Memo->Text());
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text.find(Line) != std::string::npos;
}

// The bytes of a scratch settings file holding Lines (each ended by CR LF).
inline void WriteSettings(const fs::path& File, const std::vector<std::string>& Lines) {
  std::string text;
  for (const std::string& l : Lines) text += l + "\r\n";
  fs::create_directories(File.parent_path());
  testsupport::WriteAll(File, text);
}

// A loopback port with nothing listening (bound, then closed).
inline int ClosedPort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = 0;
  if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  if (s >= 0) ::close(s);
  return port;
}

}  // namespace grabbertest
