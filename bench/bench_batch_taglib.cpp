// TagLib's save loop for the batch benchmark, in a source of its own so that TagLib's
// headers never meet the platform layer's.
#include "bench_batch_taglib.h"

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tdebuglistener.h>

namespace {

class BatchQuietTagLib : public TagLib::DebugListener {
public:
  void printMessage(const TagLib::String&) override {}
};

}  // namespace

int TagLibSaveTitles(const std::vector<std::string>& Files, const std::string& Title) {
  static BatchQuietTagLib quiet;
  TagLib::setDebugListener(&quiet);
  const TagLib::String title(Title, TagLib::String::UTF8);
  int saved = 0;
  for (const std::string& path : Files) {
    TagLib::MPEG::File file(path.c_str());
    if (!file.isValid()) continue;
    file.ID3v2Tag(true)->setTitle(title);
    if (file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3, TagLib::File::DoNotDuplicate))
      ++saved;
  }
  return saved;
}
