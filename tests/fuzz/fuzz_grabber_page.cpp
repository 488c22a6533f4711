// A page from untrusted bytes, parsed into a document that both grabber windows read in
// place of their browser's: the album page test, the three album parsers, both link
// followers, the cover search, "Get Tables", the record getters, and the lyrics table
// search, title link and grabs of the lyrics grabber. Links and forms lead nowhere (the
// document has no view), and no cover is fetched (the cover option is off). Every text out
// must be valid UTF-8 and the records within their bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "album/form_lyr_grabber.h"
#include "album/form_web_grabber.h"
#include "platform/web/WebDocument.h"
#include "tags/Unicode.h"

namespace {

void CheckUtf8(const std::string& Text) {
  if (WideToUTF8(UTF8ToWide(Text)) != Text) std::abort();
}
void CheckWide(const std::u16string& Text) { CheckUtf8(WideToUTF8(Text)); }

template <class Form>
class TFuzzed : public Form {
public:
  using Form::Form;
  web::IHTMLDocument2* PageDocument() const override { return Doc.get(); }
  std::shared_ptr<web::TWebDocument> Doc;
};

struct Windows {
  Windows() {
    // No display, and the browser's agent token goes to a scratch store.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    char folder[] = "/tmp/fuzz_grabber_XXXXXX";
    if (mkdtemp(folder)) setenv("XDG_CONFIG_HOME", folder, 1);
    Album = std::make_unique<TFuzzed<TForm_WebGrabber>>(nullptr);
    Lyrics = std::make_unique<TFuzzed<TForm_LyricsGrabber>>(nullptr);
    Album->SetSearchInfo(u"The Testers", u"Blue Sky Songs");
    Album->AMG_Comment->SetChecked(true);
    Album->AMG_Performer->SetChecked(true);
    Album->AMG_Art->SetChecked(false);
    Lyrics->SetSongInfo(u"The Testers", u"Blue Sky Songs", u"Morning Light");
    Lyrics->ed_Start->SetText(u"Morning");
    Lyrics->ed_End->SetText(u"still");
  }
  std::unique_ptr<TFuzzed<TForm_WebGrabber>> Album;
  std::unique_ptr<TFuzzed<TForm_LyricsGrabber>> Lyrics;
};

void CheckRecords(TForm_WebGrabber& G) {
  const TWebAlbum& a = G.WebAlbum();
  if (a.TrackCount < 0 || a.TrackCount > WebTrackMax) std::abort();
  CheckWide(a.Artist);
  CheckWide(a.Album);
  CheckWide(a.Review);
  CheckUtf8(a.Year);
  CheckUtf8(a.Month);
  CheckUtf8(a.Day);
  CheckUtf8(a.Genre);
  TAlbumFull album;
  G.GetAlbum(album);
  for (int n = 1; n <= a.TrackCount + 1; ++n) {
    TTagFull tag;
    G.GetTrack(n, tag);
    // Every counted track has a record; the getter never invents one.
    if (n <= a.TrackCount && !tag.ExistsV1) std::abort();
    CheckWide(tag.Title);
    CheckWide(tag.OrArtist);
    CheckUtf8(tag.Track);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 1 || Size > 4096) return 0;
  // Made once and never freed: the windows must not outlive the window system's thread
  // state at exit.
  static Windows& w = *new Windows;
  const std::string bytes(reinterpret_cast<const char*>(Data), Size);
  auto doc = web::TWebDocument::FromBytes(bytes, "text/html", "http://fuzz.test/dir/page.html");
  if (!doc) return 0;
  TForm_WebGrabber& g = *w.Album;
  w.Album->Doc = doc;
  g.LOG->Lines()->Clear();
  g.RB_AMG->SetChecked(true);
  g.IsAlbumPage();
  g.FollowMusicGuideAlbumLink();
  CheckWide(g.FollowCDDatabaseAlbumLink(u"The Testers", u"Blue Sky Songs"));
  g.ParseMusicGuideAlbum();
  CheckRecords(g);
  g.FindCoverImage();
  CheckWide(g.WebAlbum().ImageURL);
  g.ParseCDDatabaseAlbum();
  CheckRecords(g);
  g.RB_OTHER->SetChecked(true);
  g.ParseCustomPage();
  CheckRecords(g);
  g.LOG->Lines()->Clear();
  g.GetTables();
  CheckWide(g.LOG->Text());
  w.Album->Doc = nullptr;

  TForm_LyricsGrabber& l = *w.Lyrics;
  w.Lyrics->Doc = doc;
  l.FindLyricsTable();
  l.FollowTitleLink(false);
  l.FollowTitleLink(true);
  for (TRadioButton* site : {l.RB_LyrDot, l.RB_Astra, l.RB_OTHER}) {
    site->SetChecked(true);
    l.ParsePage();
    CheckWide(l.GetLyrics());
    CheckWide(l.LOG->Text());
  }
  w.Lyrics->Doc = nullptr;
  return 0;
}
