// Type names of files: the comment shared-mime-info gives an extension's type.
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "platform/shell/ShellFolders.h"

namespace {

std::string TypesLower(std::string s) {
  // Goes through unsigned char because tolower is undefined for negative values, which bytes above
  // 127 can be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "*.ext" globs of globs2 ("weight:type:glob" lines) by lower-case extension.
const std::map<std::string, std::string>& TypesByExtension() {
  // Built on first use and kept for the life of the process. Without the globs file it stays
  // empty.
  static const std::map<std::string, std::string> table = [] {
    std::map<std::string, std::string> t;
    std::ifstream in("/usr/share/mime/globs2");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      const auto a = line.find(':'), b = line.find(':', a + 1);
      if (a == std::string::npos || b == std::string::npos) continue;
      // For "50:text/plain:*.txt" the colons are at 2 and 13, so the type is the ten characters
      // from 3, "text/plain", and the glob is "*.txt". The entry is stored under "txt", without
      // the dot.
      std::string glob = line.substr(b + 1);
      // Cuts off a further field, such as flags, after the glob.
      glob = glob.substr(0, glob.find(':'));
      // Plain suffixes stay, including double ones such as "*.tar.gz"; a glob with more wildcards
      // cannot be looked up by extension.
      if (glob.rfind("*.", 0) != 0 || glob.find_first_of("*?[", 2) != std::string::npos) continue;
      // The first line has the highest weight: it wins.
      t.emplace(TypesLower(glob.substr(2)), line.substr(a + 1, b - a - 1));
    }
    return t;
  }();
  return table;
}

// The untranslated <comment> of "/usr/share/mime/<type>.xml".
std::string TypesComment(const std::string& type) {
  std::ifstream in("/usr/share/mime/" + type + ".xml");
  std::string line;
  while (std::getline(in, line)) {
    // Translated comments carry a language attribute inside the tag, so this exact text does not
    // match them. Both tags must stand on one line.
    const auto open = line.find("<comment>");
    if (open == std::string::npos) continue;
    const auto close = line.find("</comment>", open);
    if (close == std::string::npos) continue;
    std::string text = line.substr(open + 9, close - open - 9);
    for (const auto& [entity, ch] : {std::pair<std::string, std::string>{"&amp;", "&"},
                                     {"&lt;", "<"},
                                     {"&gt;", ">"},
                                     {"&quot;", "\""},
                                     {"&apos;", "'"}}) {
      for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at + ch.size()))
        text.replace(at, entity.size(), ch);
    }
    return text;
  }
  return {};
}

}  // namespace

namespace shell {

// Expects the extension without its dot, in any case. Empty results are cached too, so an unknown
// extension is looked up once. The lock is held while the files are read, so two threads never
// load the same type together.
std::string MimeComment(const std::string& extension) {
  static std::mutex lock;
  static std::map<std::string, std::string> cache;
  const std::string key = TypesLower(extension);
  std::lock_guard guard(lock);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const auto& table = TypesByExtension();
  const auto it = table.find(key);
  std::string comment = it == table.end() ? std::string() : TypesComment(it->second);
  cache.emplace(key, comment);
  return comment;
}

}  // namespace shell
