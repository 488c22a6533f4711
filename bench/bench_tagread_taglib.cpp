// The tag-reading benchmark's TagLib reader: reads the tags and stream figures of every
// file named in LIST (one path a line) and prints one line per file in the format of
// the mutagen reader: path, title, artist, album, track, year, genre, sample rate,
// channels, duration (ms), tab-separated, "-" for what it does not read.
//
//   bench_tagread_taglib LIST
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include <taglib/fileref.h>
#include <taglib/mpegfile.h>
#include <taglib/tag.h>
#include <taglib/tdebuglistener.h>

namespace {

class Quiet : public TagLib::DebugListener {
public:
  void printMessage(const TagLib::String&) override {}
};

std::string Clean(const TagLib::String& s) {
  std::string out = s.to8Bit(true);
  for (char& c : out)
    if (c == '\t' || c == '\n') c = ' ';
  return out;
}

std::string Number(unsigned int n) { return n ? std::to_string(n) : std::string(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_tagread_taglib LIST\n");
    return 2;
  }
  static Quiet quiet;
  TagLib::setDebugListener(&quiet);
  std::ifstream list(argv[1]);
  std::string path, out;
  while (std::getline(list, path)) {
    if (path.empty()) continue;
    out += path;
    const bool adts = path.size() > 4 && path.compare(path.size() - 4, 4, ".aac") == 0;
    std::unique_ptr<TagLib::File> owned;
    TagLib::FileRef ref;
    TagLib::File* file = nullptr;
    if (adts) {
      // No ADTS reader here; its ID3v2 tag is read as an MPEG file's, without figures.
      owned = std::make_unique<TagLib::MPEG::File>(path.c_str(), false);
      file = owned.get();
    } else {
      ref = TagLib::FileRef(path.c_str(), true, TagLib::AudioProperties::Average);
      file = ref.file();
    }
    const TagLib::Tag* tag = file && file->isValid() ? file->tag() : nullptr;
    if (!tag) {
      out += "\t!\t!\t!\t!\t!\t!\t!\t!\t!\n";
      continue;
    }
    out += "\t" + Clean(tag->title()) + "\t" + Clean(tag->artist()) + "\t" + Clean(tag->album()) + "\t" +
        Number(tag->track()) + "\t" + Number(tag->year()) + "\t" + Clean(tag->genre());
    const TagLib::AudioProperties* p = adts ? nullptr : file->audioProperties();
    if (p)
      out += "\t" + std::to_string(p->sampleRate()) + "\t" + std::to_string(p->channels()) + "\t" +
          std::to_string(p->lengthInMilliseconds()) + "\n";
    else out += "\t-\t-\t-\n";
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
