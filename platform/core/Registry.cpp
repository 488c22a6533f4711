// The registry store: per-user keys and typed values in a text file under the XDG config folder,
// loaded once; changes are held in memory and the file is written back whole at a save point
// (RegFlushKey, the end of the process).
#include "platform/core/Registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/CodePages.h"
#include "platform/core/FileTimes.h"
#include "platform/core/Files.h"
#include "platform/core/Handles.h"
#include "platform/core/KeptFiles.h"

namespace {

// Flush and RegistryStoreText write this as the first line. Parse skips a line equal to it
// wherever it stands and does not ask for it, so a file without the header loads too.
constexpr const char* kHeader = "NORLITH TAGVANE REGISTRY 1";
// A store file larger than this is taken for damage and set aside: the program's own
// settings take some kilobytes, and a value of some megabytes (twice that in the file's
// hexadecimal) still loads.
constexpr std::uint64_t kStoreLimit = 64u << 20;

// The data bytes are kept as given, with no check that their number fits the type. ValueLine deals
// with a mismatch, such as a REG_DWORD of three bytes, by falling back to its hex form.
struct Value {
  std::string name;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;  // string types as UTF-16
};

struct Key {
  std::string name;
  // The map's order is also the order in which EnumKey counts and WriteTree writes, so keys come
  // out sorted by folded name, not by age.
  std::map<std::u16string, std::unique_ptr<Key>> subkeys;  // by folded name
  std::vector<Value> values;  // in the order first set
  // Not part of the text form: after a load every key carries the time of that load.
  FILETIME lastWrite;

  Key() = default;
  // A key has one owner, its parent's map, and callers hold plain pointers into the tree while
  // they have the lock.
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  // Takes the subtree apart without recursion: keys nest without limit.
  ~Key() {
    // Descendants are moved to this list and die one at a time with no sub-keys left. For A\B\C
    // below this key, A is popped and hands over B before it is destroyed, then B hands over C, so
    // the call depth stays the same however deep the tree is.
    std::vector<std::unique_ptr<Key>> pending;
    auto detach = [&pending](Key& k) {
      for (auto& entry : k.subkeys) pending.push_back(std::move(entry.second));
      // The moved-from entries are null pointers. Left in the map, they would be collected again
      // by the sub-key's own destructor and dereferenced there.
      k.subkeys.clear();
    };
    detach(*this);
    while (!pending.empty()) {
      std::unique_ptr<Key> k = std::move(pending.back());
      pending.pop_back();
      detach(*k);
    }
  }

  // The pointer leads into the values vector, so it holds only until the next AddValue, EraseValue
  // or ClearValues.
  Value* FindValue(const std::string& n) {
    auto it = index_.find(core::FoldFileName(n));
    return it == index_.end() ? nullptr : &values[it->second];
  }
  // A value whose name is not taken yet.
  void AddValue(Value v) {
    // The index entry goes in first: values.size() is still the position the value is about to
    // take, and v.name has not been moved away yet.
    index_.emplace(core::FoldFileName(v.name), values.size());
    values.push_back(std::move(v));
  }
  bool EraseValue(const std::string& n) {
    auto it = index_.find(core::FoldFileName(n));
    if (it == index_.end()) return false;
    // Copied out because erasing the index entry ends the iterator's life.
    const size_t at = it->second;
    index_.erase(it);
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(at));
    // Values behind the erased one move down by one, and their positions must follow. With a, b, c
    // at 0, 1, 2, erasing b leaves a at 0 and takes c from 2 to 1.
    for (auto& entry : index_)
      if (entry.second > at) --entry.second;
    return true;
  }
  // Both containers must be emptied together, or FindValue would index into values that are gone.
  void ClearValues() {
    values.clear();
    index_.clear();
  }

private:
  std::unordered_map<std::u16string, size_t> index_;  // folded name → position in values
};

// A change made since the file was last written, kept so that it can be made again on
// the tree another process's write brought in.
struct Change {
  // DeleteKey applies only to a key without sub-keys, DeleteTree takes the sub-keys along, and
  // ClearKey empties a key but leaves the key itself in place.
  enum Kind { CreateKey, SetValue, DeleteValue, DeleteKey, DeleteTree, ClearKey } kind;
  // Counted from the root of the tree, one name per level. For the two deletions of keys it ends
  // with the key to remove, otherwise with the key that is changed or created.
  std::vector<std::string> path;
  Value value;  // SetValue; only the name for DeleteValue
};

// What tells one state of the file from another. The inode is included because a file renamed over
// the store can have the same size and time as the one it replaces.
struct Stamp {
  bool exists = false;
  std::uint64_t inode = 0, size = 0;
  std::int64_t mtimeNs = 0;
  bool operator==(const Stamp&) const = default;
};

// The single state behind all registry calls, used under its mutex through RegistryLock. Calls
// change the tree at root and add a matching entry to pending; Flush writes the whole tree and
// empties pending, while Refresh reloads the tree from a changed file and replays pending on it.
struct Store {
  std::mutex mutex;
  std::unique_ptr<Key> root = std::make_unique<Key>();
  std::string path;  // of the file the tree was read from
  Stamp stamp;
  std::vector<Change> pending;  // not in the file yet
  bool writeThrough = false;  // after the flush at exit: each change is written at once
  bool frozen = false;  // a refused file could not be set aside: never written over
  std::string problem;  // why the file was not read at the last load
  // Counts the successful writes of this process; RegistryStoreWrites reports it.
  std::uint64_t writes = 0;
};

// Declared ahead because TheStore registers it, while its body needs RegistryLock, which in turn
// needs TheStore.
void FlushAtExit();

// The first call creates the store and registers the flush at exit. Initialization of a local
// static runs once even when several threads arrive together, so the flush is registered once.
Store& TheStore() {
  // Never destroyed: settings written by static destructors at exit still reach it.
  static auto* store = [] {
    std::atexit(FlushAtExit);
    return new Store;
  }();
  return *store;
}

// The process that registered the flush at exit; a forked child's exit leaves the file alone.
const pid_t kStoreOwner = getpid();

// A relative or empty XDG_CONFIG_HOME is ignored in favour of HOME. Refresh asks again at each
// lock, so a change of these variables while the program runs moves the store. Nothing is created
// here; Flush makes the folders.
std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && *xdg == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/.config";
  }
  return base + "/norlith-tagvane";
}

Stamp StampOf(const std::string& path) {
  Stamp s;
  struct stat st;
  // Any failure of stat counts as "no file". Two such stamps are equal, so a store that has no
  // file yet is not loaded again at each call.
  if (stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.inode = st.st_ino;
  s.size = static_cast<std::uint64_t>(st.st_size);
  // Seconds and nanoseconds joined in one number: 2 s and 5 ns give 2000000005. The cast comes
  // before the multiplication so that it is done in 64 bits.
  s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return s;
}

FILETIME Now() {
  FILETIME t;
  GetSystemTimeAsFileTime(&t);
  return t;
}

// --- Text form of the store ---

std::string Escape(std::string_view s) {
  std::string out;
  // Read as unsigned so that the bytes of multi-byte UTF-8 characters, 0x80 and above, do not turn
  // negative and pass the test for control characters below. They are written unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          // Room for the backslash, the x, two digits and the closing NUL: byte 0x1B becomes \x1B.
          char hex[5];
          std::snprintf(hex, sizeof hex, "\\x%02X", c);
          out += hex;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted string starting at text[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(std::string_view text, size_t& pos, std::string* out) {
  if (pos >= text.size() || text[pos] != '"') return false;
  ++pos;
  out->clear();
  while (pos < text.size()) {
    char c = text[pos++];
    // An escaped quote is consumed in the branch below, so a quote seen here ends the string.
    if (c == '"') return true;
    if (c != '\\') {
      *out += c;
      continue;
    }
    if (pos >= text.size()) return false;
    char e = text[pos++];
    switch (e) {
      case 'n': *out += '\n'; break;
      case 'r': *out += '\r'; break;
      case 't': *out += '\t'; break;
      case 'x': {
        // Both digits must be present before they are read; a string cut off inside the escape is
        // refused.
        if (pos + 2 > text.size()) return false;
        int hi = HexDigit(text[pos]), lo = HexDigit(text[pos + 1]);
        if (hi < 0 || lo < 0) return false;
        *out += static_cast<char>(hi * 16 + lo);
        pos += 2;
        break;
      }
      // Covers the escaped backslash and quote, which stand for themselves. An unknown escape
      // likewise yields its letter.
      default: *out += e;
    }
  }
  return false;
}

// An odd last byte is dropped: 5 bytes give 2 units. Terminating NULs stay in the text as ordinary
// units, and callers deal with them.
std::u16string DataAsText(const std::vector<BYTE>& data) {
  std::u16string s(data.size() / 2, u'\0');
  if (!s.empty()) std::memcpy(s.data(), data.data(), s.size() * 2);
  return s;
}

// Adds no terminator; ParseValue appends the NULs itself before it calls this.
std::vector<BYTE> TextAsData(std::u16string_view s) {
  std::vector<BYTE> data(s.size() * 2);
  if (!s.empty()) std::memcpy(data.data(), s.data(), data.size());
  return data;
}

std::string HexOf(const std::vector<BYTE>& data) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(data.size() * 2);
  for (BYTE b : data) {
    // High half first, so 0x3F becomes "3f", the order in which ParseValue puts the digits
    // together again.
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Picks a readable form only when ParseValue can rebuild the same bytes from it; everything else
// goes out as hex. The UTF-16 text Hi with its NUL, 6 bytes, becomes sz:"Hi", while the same text
// without the NUL is written in hex.
std::string ValueLine(const Value& v) {
  std::string line = "\"" + Escape(v.name) + "\"=";
  if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && v.data.size() >= 2 && v.data.size() % 2 == 0) {
    std::u16string text = DataAsText(v.data);
    // The last NUL is left out of the file because ParseValue adds one. Data that lacks it must
    // not take this form, or it would come back two bytes longer.
    if (text.back() == u'\0') {
      text.pop_back();
      // A NUL inside the text, or text that UTF-8 cannot carry, falls through to the hex form.
      if (text.find(u'\0') == std::u16string::npos && TextFitsCodePage(CP_UTF8, text))
        return line + (v.type == REG_SZ ? "sz:\"" : "expand_sz:\"") + Escape(WideToAnsi(text)) + "\"";
    }
  }
  if (v.type == REG_MULTI_SZ && v.data.size() >= 4 && v.data.size() % 2 == 0) {
    std::u16string text = DataAsText(v.data);
    if (text.size() >= 2 && text[text.size() - 1] == 0 && text[text.size() - 2] == 0 &&
        TextFitsCodePage(CP_UTF8, text)) {
      // Removes the last item's NUL and the one that closes the list. The units a, NUL, b, NUL,
      // NUL shrink to a, NUL, b and are written as "a","b".
      text.resize(text.size() - 2);
      std::string list;
      size_t start = 0;
      bool ok = true;
      for (;;) {
        size_t end = text.find(u'\0', start);
        std::u16string item = text.substr(start, end == std::u16string::npos ? end : end - start);
        if (item.empty()) ok = false;  // an empty item would end the list early
        // start is 0 only for the first item, which therefore gets no comma before it. A list with
        // no items has one empty item here, so it ends up in hex.
        list += (start ? "," : "") + ("\"" + Escape(WideToAnsi(item)) + "\"");
        if (end == std::u16string::npos) break;
        start = end + 1;
      }
      if (ok) return line + "multi_sz:" + list;
    }
  }
  char number[32];
  // The length is checked as well as the type, because a caller may store a REG_DWORD of any size.
  if (v.type == REG_DWORD && v.data.size() == 4) {
    DWORD d;
    std::memcpy(&d, v.data.data(), 4);
    std::snprintf(number, sizeof number, "%08x", d);
    return line + "dword:" + number;
  }
  if (v.type == REG_QWORD && v.data.size() == 8) {
    ULONGLONG q;
    std::memcpy(&q, v.data.data(), 8);
    std::snprintf(number, sizeof number, "%016llx", static_cast<unsigned long long>(q));
    return line + "qword:" + number;
  }
  // The form for any type and length, with the type number in decimal: type 3 with the bytes 01 ff
  // gives hex(3):01ff.
  return line + "hex(" + std::to_string(v.type) + "):" + HexOf(v.data);
}

// The keys below root, depth first, each written as its path and its values. A key with
// sub-keys and no values is left to its sub-keys' paths, so a path is written once, not at
// every level it passes. Without recursion: keys nest without limit.
void WriteTree(const Key& root, std::string& out) {
  // One level of the walk: the key whose sub-keys are being visited and the next one to visit.
  struct Frame {
    const Key* key;
    std::map<std::u16string, std::unique_ptr<Key>>::const_iterator next;
    size_t pathLength;  // of the key's own path in `path`
  };
  std::string path;
  std::vector<Frame> stack{{&root, root.subkeys.begin(), 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.key->subkeys.end()) {
      stack.pop_back();
      continue;
    }
    // The iterator moves on before the sub-key is pushed, so the walk resumes at the next sibling
    // when this level is on top again.
    const Key& key = *(top.next++)->second;
    // Cuts off what an earlier sibling's subtree appended. After A\B, the sibling C starts from
    // length 1, "A", and becomes A\C.
    path.resize(top.pathLength);
    if (!path.empty()) path += '\\';
    path += key.name;
    // A key with neither values nor sub-keys must be written too, since no other line would bring
    // it back. If A holds only B, the line for A\B is enough: Parse creates A on the way.
    if (!key.values.empty() || key.subkeys.empty()) {
      // Escape doubles the separators too, so the path A\B stands in the file as [A\\B].
      out += "[" + Escape(path) + "]\n";
      for (const auto& v : key.values) out += ValueLine(v) + "\n";
    }
    // The push may move the stack's storage, which ends the reference top; it must not be used
    // after this line.
    stack.push_back({&key, key.subkeys.begin(), path.size()});
  }
}

// Names match without regard to case, and an existing key keeps the spelling it was created with.
// The stamp goes only to a newly made key. The pointer stays good while other keys are added, but
// not after the key is deleted or Refresh loads a new tree, so it must not outlive the lock.
Key* Child(Key& parent, const std::string& name, bool create, FILETIME stamp) {
  const std::u16string folded = core::FoldFileName(name);
  auto it = parent.subkeys.find(folded);
  if (it != parent.subkeys.end()) return it->second.get();
  if (!create) return nullptr;
  auto key = std::make_unique<Key>();
  key->name = name;
  key->lastWrite = stamp;
  Key* raw = key.get();
  parent.subkeys.emplace(folded, std::move(key));
  return raw;
}

std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// May return false with *v partly filled; Parse then throws its value away.
bool ParseValue(std::string_view line, Value* v) {
  size_t pos = 0;
  if (!ReadQuoted(line, pos, &v->name) || pos >= line.size() || line[pos] != '=') return false;
  std::string_view rest = line.substr(pos + 1);
  // The first colon ends the kind, so colons inside the data do no harm.
  auto colon = rest.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view kind = rest.substr(0, colon);
  std::string_view body = rest.substr(colon + 1);
  std::string text;
  if (kind == "sz" || kind == "expand_sz") {
    size_t p = 0;
    if (!ReadQuoted(body, p, &text)) return false;
    v->type = kind == "sz" ? REG_SZ : REG_EXPAND_SZ;
    // Puts back the terminator that ValueLine left out.
    v->data = TextAsData(AnsiToWide(text) + u'\0');
    return true;
  }
  if (kind == "multi_sz") {
    std::u16string all;
    size_t p = 0;
    while (p < body.size()) {
      if (!ReadQuoted(body, p, &text)) return false;
      all += AnsiToWide(text) + u'\0';
      if (p < body.size() && body[p] == ',') ++p;
    }
    // Closes the list with the second NUL: "a","b" is rebuilt as a, NUL, b, NUL, NUL.
    all += u'\0';
    v->type = REG_MULTI_SZ;
    v->data = TextAsData(all);
    return true;
  }
  if (kind == "dword" || kind == "qword") {
    // Reading stops at the first character that is not a hexadecimal digit, and a body without
    // digits gives 0; the line is not refused for it.
    unsigned long long n = std::strtoull(std::string(body).c_str(), nullptr, 16);
    v->type = kind == "dword" ? REG_DWORD : REG_QWORD;
    v->data.resize(kind == "dword" ? 4 : 8);
    if (kind == "dword") {
      DWORD d = static_cast<DWORD>(n);
      std::memcpy(v->data.data(), &d, 4);
    } else {
      std::memcpy(v->data.data(), &n, 8);
    }
    return true;
  }
  // More than five characters means that at least one stands between the brackets.
  if (kind.size() > 5 && kind.substr(0, 4) == "hex(" && kind.back() == ')') {
    // For hex(3) the text passed is "3)", and the conversion stops at the bracket.
    v->type = static_cast<DWORD>(std::strtoul(std::string(kind.substr(4)).c_str(), nullptr, 10));
    if (body.size() % 2) return false;
    v->data.clear();
    v->data.reserve(body.size() / 2);
    for (size_t i = 0; i < body.size(); i += 2) {
      int hi = HexDigit(body[i]), lo = HexDigit(body[i + 1]);
      if (hi < 0 || lo < 0) return false;
      v->data.push_back(static_cast<BYTE>(hi * 16 + lo));
    }
    return true;
  }
  return false;
}

// Reads the store file into a fresh tree; lines it cannot read are skipped. A file that is
// not a regular one within the bound is set aside, and *problem says why.
void Parse(std::string_view content, Key& root, FILETIME stamp);

// Returns a tree in every case. A missing file gives an empty one and no problem text, as on a
// first run; a file that cannot be used gives an empty one with the reason in *problem.
std::unique_ptr<Key> Load(const std::string& path, FILETIME stamp, std::string* problem, bool* frozen) {
  auto root = std::make_unique<Key>();
  root->lastWrite = stamp;
  problem->clear();
  *frozen = false;
  core::KeptFileRead read = core::ReadKeptFile(path, kStoreLimit);
  if (!read.ok) {
    if (read.missing) return root;
    // A file that could not be read for an error (a denied access, a failing disk) stays
    // where it is, and is not written over in this run.
    const std::string aside = read.refused ? core::SetKeptFileAside(path) : std::string();
    *frozen = aside.empty();
    *problem = "The settings store \"" + path + "\" " + read.reason +
        (aside.empty() ? "; it is left as it is" : "; it was moved to \"" + aside + "\"") +
        " and the defaults are used.";
    return root;
  }
  Parse(read.bytes, *root, stamp);
  return root;
}

// Adds what the text form `content` holds to the tree at root.
void Parse(std::string_view content, Key& root, FILETIME stamp) {
  // Null until a key line has been read, and again after a key line that cannot be read, so values
  // without a known key are skipped instead of landing in the previous key.
  Key* current = nullptr;
  size_t start = 0;
  while (start < content.size()) {
    // The last line counts even when no line break follows it.
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string_view line(content.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';' || line == kHeader) continue;
    if (line[0] == '[' && line.back() == ']') {
      // The quotes are put around the path so that ReadQuoted can undo its escapes. A quote inside
      // a key name is escaped in the file and does not end the string early.
      std::string quoted = "\"" + std::string(line.substr(1, line.size() - 2)) + "\"";
      std::string keyPath;
      size_t p = 0;
      current = nullptr;
      if (!ReadQuoted(quoted, p, &keyPath)) continue;
      current = &root;
      // Creates each missing level and reuses those already there, so a key that appears twice in
      // the file is merged into one.
      for (const auto& part : SplitKeyPath(keyPath)) current = Child(*current, part, true, stamp);
      continue;
    }
    Value v;
    // The first of several lines with the same name wins. The check also keeps AddValue's
    // condition that the name is not taken.
    if (current && ParseValue(line, &v) && !current->FindValue(v.name)) current->AddValue(std::move(v));
  }
}

// An empty path gives the root itself. Without create, the first missing level ends the walk with
// null.
Key* Walk(Key& root, const std::vector<std::string>& path, bool create, FILETIME now) {
  Key* k = &root;
  for (const auto& part : path) {
    k = Child(*k, part, create, now);
    if (!k) return nullptr;
  }
  return k;
}

// Makes a change on a tree; one that no longer fits the tree (another process removed the
// key meanwhile, say) is dropped.
void Apply(Key& root, const Change& c, FILETIME now) {
  if (c.kind == Change::CreateKey) {
    Walk(root, c.path, true, now);
    return;
  }
  if (c.kind == Change::DeleteKey || c.kind == Change::DeleteTree) {
    // The root has no parent to be removed from.
    if (c.path.empty()) return;
    Key* holder = Walk(root, std::vector<std::string>(c.path.begin(), c.path.end() - 1), false, now);
    if (!holder) return;
    auto it = holder->subkeys.find(core::FoldFileName(c.path.back()));
    // The sub-key test is repeated here because a reloaded tree may have gained sub-keys since
    // DeleteKey allowed the deletion.
    if (it == holder->subkeys.end() || (c.kind == Change::DeleteKey && !it->second->subkeys.empty())) return;
    holder->subkeys.erase(it);
    holder->lastWrite = now;
    return;
  }
  // Does not create the key. If this process made it, its CreateKey entry stands earlier in the
  // pending list and has already brought it back.
  Key* k = Walk(root, c.path, false, now);
  if (!k) return;
  k->lastWrite = now;
  switch (c.kind) {
    case Change::SetValue:
      // An existing value keeps its position and the spelling of its name; only type and data
      // change.
      if (Value* existing = k->FindValue(c.value.name)) {
        existing->type = c.value.type;
        existing->data = c.value.data;
      } else {
        k->AddValue(c.value);
      }
      break;
    case Change::DeleteValue: k->EraseValue(c.value.name); break;
    case Change::ClearKey:
      k->subkeys.clear();
      k->ClearValues();
      break;
    default: break;
  }
}

// Every access to the store goes through one of these. The constructor takes the mutex and brings
// the tree up to date, so code below it works on the file's current state plus unwritten changes.
// The mutex is not recursive: a function that holds a RegistryLock must not call one that makes
// its own.
class RegistryLock {
public:
  RegistryLock() : lock_(TheStore().mutex) { Refresh(); }
  Store& store() { return TheStore(); }

  // Records a change already made on the tree; the file gets it at the next save point.
  LONG Changed(Change change) {
    Store& s = TheStore();
    // Recorded even when the write below fails, so the change is tried again at the next save.
    s.pending.push_back(std::move(change));
    return s.writeThrough ? Flush() : ERROR_SUCCESS;
  }

  // Writes the tree to the file when it holds changes the file has not: one temporary file
  // renamed over the store. On failure the changes stay pending for the next save point.
  LONG Flush() {
    Store& s = TheStore();
    if (s.pending.empty()) return ERROR_SUCCESS;
    struct stat st;
    // While the refused file is still in place nothing is written, and the changes stay pending.
    // lstat looks at the entry itself, so even a link that leads nowhere counts as present.
    if (s.frozen && lstat(s.path.c_str(), &st) == 0) return ERROR_CANTWRITE;
    s.frozen = false;  // the refused file was taken away meanwhile
    std::string folder = s.path.substr(0, s.path.rfind('/'));
    // Makes the config folder and then the program's folder in it, such as /home/u/.config and
    // /home/u/.config/norlith-tagvane. The results are not looked at, because usually both exist
    // already.
    mkdir((folder.substr(0, folder.rfind('/'))).c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    std::string content = std::string(kHeader) + "\n";
    WriteTree(*s.root, content);
    if (!core::WriteKeptFile(s.path, content).ok) return ERROR_CANTWRITE;
    ++s.writes;
    s.pending.clear();
    // Takes note of the file just written, so that the next Refresh does not mistake it for
    // another process's write and load it again.
    s.stamp = StampOf(s.path);
    return ERROR_SUCCESS;
  }

private:
  // Brings the tree up to the file when the file changed since it was read (another
  // process wrote it), with this process's unwritten changes made again on top.
  void Refresh() {
    Store& s = TheStore();
    std::string path = ConfigFolder() + "/registry";
    if (path != s.path && !s.path.empty()) {
      // The store moved (the config folder changed): what the old one had pending goes there.
      Flush();
      // Done even if that write failed: otherwise the loop below would replay the old store's
      // changes on the new one.
      s.pending.clear();
    }
    Stamp now = StampOf(path);
    // The usual case, costing one stat. At the first call s.path is still empty, so the file is
    // loaded then.
    if (path == s.path && now == s.stamp) return;
    const FILETIME time = Now();
    s.root = Load(path, time, &s.problem, &s.frozen);
    // In the order they were made, since a later change may need the key an earlier one creates.
    // Where both processes changed the same value, this one's wins.
    for (const Change& c : s.pending) Apply(*s.root, c, time);
    s.path = path;
    s.stamp = StampOf(path);  // after a set-aside, of what is there now
  }

  std::lock_guard<std::mutex> lock_;
};

// Writes what is still pending at exit, then switches to writing at once, because no later save
// point is certain to come for settings changed by code that runs after this.
void FlushAtExit() {
  if (getpid() != kStoreOwner) return;
  RegistryLock lock;
  lock.Flush();
  lock.store().writeThrough = true;
}

// --- Handles ---

enum class Root { None, CurrentUser, ReadOnlyEmpty };

// Only HKEY_CURRENT_USER is backed by the store. The other predefined keys can be opened but hold
// nothing and accept no changes.
Root RootOf(HKEY key) {
  if (key == HKEY_CURRENT_USER) return Root::CurrentUser;
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT || key == HKEY_USERS || key == HKEY_CURRENT_CONFIG)
    return Root::ReadOnlyEmpty;
  return Root::None;
}

// Holds the key's path instead of a pointer into the tree. The tree may be replaced or the key
// deleted between two calls, so each call walks the path anew and finds out whether the key still
// exists.
class KeyObject : public core::KernelObject {
public:
  Root root = Root::None;
  std::vector<std::string> path;
  REGSAM access = 0;
};

// The root and path a handle stands for; false for a handle that is not a key.
bool Locate(HKEY key, Root* root, std::vector<std::string>* path, REGSAM* access) {
  Root r = RootOf(key);
  if (r != Root::None) {
    *root = r;
    // A predefined key stands for the top of its tree and carries full access without having been
    // opened.
    path->clear();
    *access = KEY_ALL_ACCESS;
    return true;
  }
  // The cast refuses live handles of other kinds of object as well as unknown ones.
  auto object = std::dynamic_pointer_cast<KeyObject>(core::LookupHandle(reinterpret_cast<HANDLE>(key)));
  if (!object) return false;
  *root = object->root;
  *path = object->path;
  *access = object->access;
  return true;
}

Key* Walk(Store& s, Root root, const std::vector<std::string>& path, bool create) {
  if (root != Root::CurrentUser) return nullptr;
  return Walk(*s.root, path, create, Now());
}

// The key a handle stands for, under the lock; *error says why there is none.
Key* KeyOf(RegistryLock& lock, HKEY key, REGSAM needed, LONG* error, Root* rootOut = nullptr) {
  Root root;
  std::vector<std::string> path;
  REGSAM access;
  if (!Locate(key, &root, &path, &access)) {
    *error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  // Set before the remaining checks, so a caller that gets ERROR_FILE_NOT_FOUND can tell an empty
  // predefined key from other cases. For an invalid handle it stays unset.
  if (rootOut) *rootOut = root;
  // All the needed rights must have been granted when the key was opened. A handle opened with
  // KEY_READ, for instance, is refused by SetValue.
  if (needed && (access & needed) != needed) {
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  if (root == Root::ReadOnlyEmpty) {
    *error = needed & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
    return nullptr;
  }
  Key* k = Walk(lock.store(), root, path, false);
  // The handle is good but its path leads nowhere now: the key was deleted through another handle
  // or by another process.
  if (!k) *error = ERROR_KEY_DELETED;
  return k;
}

LONG OpenOrCreate(HKEY key, const std::string& subKey, REGSAM access, PHKEY result, DWORD* disposition, bool create) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  RegistryLock lock;
  Root root;
  std::vector<std::string> path;
  REGSAM parentAccess;
  if (!Locate(key, &root, &path, &parentAccess)) return ERROR_INVALID_HANDLE;
  // Without this check, creating a sub-key through a handle to a deleted key would bring the
  // deleted key back.
  if (root == Root::CurrentUser && !Walk(lock.store(), root, path, false)) return ERROR_KEY_DELETED;
  for (auto& part : SplitKeyPath(subKey)) path.push_back(std::move(part));
  bool created = false;
  if (root == Root::ReadOnlyEmpty) {
    // An empty path opens the predefined key itself, which succeeds.
    if (!path.empty()) return create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
  } else {
    Key* existing = Walk(lock.store(), root, path, false);
    if (!existing) {
      if (!create) return ERROR_FILE_NOT_FOUND;
      Walk(lock.store(), root, path, true);
      created = true;
      // The path is copied into the change, since the handle made below still needs it. All levels
      // missing on the way are covered by this one entry.
      if (LONG e = lock.Changed({Change::CreateKey, path, {}}); e != ERROR_SUCCESS) return e;
    }
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  auto object = std::make_shared<KeyObject>();
  object->root = root;
  object->path = std::move(path);
  // No rights asked for means read access.
  object->access = access ? access : KEY_READ;
  *result = reinterpret_cast<HKEY>(core::RegisterHandle(std::move(object)));
  return ERROR_SUCCESS;
}

bool IsString(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// The bytes a caller sees: string values in UTF-8 for the 8-bit forms.
std::vector<BYTE> Presented(const Value& v, bool wide) {
  // Stored strings are UTF-16 already, so the wide calls and all other types get the bytes as they
  // are.
  if (wide || !IsString(v.type)) return v.data;
  // Terminating NULs are converted along with the text, so the sizes reported to callers include
  // them.
  std::string text = WideToAnsi(DataAsText(v.data));
  return std::vector<BYTE>(text.begin(), text.end());
}

// With data null this only reports the size. If the room is too small, nothing is copied and *size
// tells what is needed: 6 bytes into room for 4 gives ERROR_MORE_DATA with *size 6.
LONG CopyData(const std::vector<BYTE>& bytes, BYTE* data, DWORD* size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  if (!size) return ERROR_SUCCESS;
  DWORD room = *size;
  *size = static_cast<DWORD>(bytes.size());
  if (!data) return ERROR_SUCCESS;
  if (room < bytes.size()) return ERROR_MORE_DATA;
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  return ERROR_SUCCESS;
}

template <typename Char>
LONG CopyName(const std::string& utf8, Char* name, DWORD* length) {
  if (!length) return ERROR_INVALID_PARAMETER;
  std::basic_string<Char> text;
  if constexpr (sizeof(Char) == 1) text = utf8;
  else text = AnsiToWide(utf8);
  // On entry *length counts the room including the NUL, on success the characters without it.
  // "abc" therefore needs 4: with 3 the call fails and reports 3, while with a null name it
  // reports 4, NUL included.
  if (!name || *length <= text.size()) {
    *length = static_cast<DWORD>(text.size()) + (name ? 0 : 1);
    return ERROR_MORE_DATA;
  }
  std::copy(text.begin(), text.end(), name);
  name[text.size()] = 0;
  *length = static_cast<DWORD>(text.size());
  return ERROR_SUCCESS;
}

// Without the terminator, in bytes of UTF-8 or units of UTF-16 depending on the caller's character
// type.
template <typename Char>
DWORD NameLength(const std::string& utf8) {
  if constexpr (sizeof(Char) == 1) return static_cast<DWORD>(utf8.size());
  else return static_cast<DWORD>(AnsiToWide(utf8).size());
}

LONG SetValue(HKEY key, const std::string& name, DWORD type, const BYTE* data, DWORD size, bool wide) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  RegistryLock lock;
  LONG error;
  Key* k = KeyOf(lock, key, KEY_SET_VALUE, &error);
  if (!k) return error;
  Value v;
  v.name = name;
  v.type = type;
  if (IsString(type) && !wide) {
    // Converts exactly size bytes, and a terminator is stored only if the caller counted it in.
    v.data = TextAsData(AnsiToWide(std::string_view(reinterpret_cast<const char*>(data), size)));
  } else {
    v.data.assign(data, data + size);
  }
  Change change{Change::SetValue, {}, std::move(v)};
  Root root;
  REGSAM access;
  // KeyOf yields the key but not its path, which the change needs for a later replay.
  Locate(key, &root, &change.path, &access);
  // The same code makes the change now and after a reload, so both give the same result.
  Apply(*lock.store().root, change, Now());
  return lock.Changed(std::move(change));
}

LONG QueryValue(HKEY key, const std::string& name, DWORD* type, BYTE* data, DWORD* size, bool wide) {
  RegistryLock lock;
  LONG error;
  Key* k = KeyOf(lock, key, KEY_QUERY_VALUE, &error);
  if (!k) return error;
  Value* v = k->FindValue(name);
  if (!v) return ERROR_FILE_NOT_FOUND;
  // Filled in before the size check, so the caller learns the type even when the buffer is too
  // small.
  if (type) *type = v->type;
  return CopyData(Presented(*v, wide), data, size);
}

template <typename Char>
LONG EnumKey(HKEY key, DWORD index, Char* name, DWORD* nameLength, FILETIME* lastWrite) {
  RegistryLock lock;
  LONG error;
  Root root;
  Key* k = KeyOf(lock, key, KEY_ENUMERATE_SUB_KEYS, &error, &root);
  // A predefined key that is empty by design reports the end of the list instead of an error, so
  // loops over its sub-keys end normally. The error is tested first because root is unset after an
  // invalid handle.
  if (!k) return error == ERROR_FILE_NOT_FOUND && root == Root::ReadOnlyEmpty ? ERROR_NO_MORE_ITEMS : error;
  if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  // Positions follow the sorted folded names. Deleting a key shifts the later ones down, so a loop
  // that deletes as it goes has to ask for index 0 again.
  auto it = std::next(k->subkeys.begin(), index);
  if (lastWrite) *lastWrite = it->second->lastWrite;
  return CopyName(it->second->name, name, nameLength);
}

template <typename Char>
LONG EnumValue(HKEY key, DWORD index, Char* name, DWORD* nameLength, DWORD* type, BYTE* data, DWORD* dataSize) {
  RegistryLock lock;
  LONG error;
  Root root;
  Key* k = KeyOf(lock, key, KEY_QUERY_VALUE, &error, &root);
  if (!k) return error == ERROR_FILE_NOT_FOUND && root == Root::ReadOnlyEmpty ? ERROR_NO_MORE_ITEMS : error;
  if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& v = k->values[index];
  // When the name does not fit, type and data are left untouched.
  if (LONG e = CopyName(v.name, name, nameLength); e != ERROR_SUCCESS) return e;
  if (type) *type = v.type;
  return CopyData(Presented(v, sizeof(Char) == 2), data, dataSize);
}

LONG DeleteValue(HKEY key, const std::string& name) {
  RegistryLock lock;
  LONG error;
  Key* k = KeyOf(lock, key, KEY_SET_VALUE, &error);
  if (!k) return error;
  // Works on the tree directly instead of through Apply, which would silently drop the deletion of
  // a missing value; here the caller is told.
  if (!k->EraseValue(name)) return ERROR_FILE_NOT_FOUND;
  k->lastWrite = Now();
  Change change{Change::DeleteValue, {}, {}};
  change.value.name = name;
  Root root;
  REGSAM access;
  Locate(key, &root, &change.path, &access);
  return lock.Changed(std::move(change));
}

LONG DeleteKey(HKEY key, const std::string& subKey, bool tree, bool nullSubKey) {
  RegistryLock lock;
  LONG error;
  // Asks for no particular right, so the access the handle was opened with is not tested.
  Key* parent = KeyOf(lock, key, 0, &error);
  if (!parent) return error;
  Change change{tree ? Change::DeleteTree : Change::DeleteKey, {}, {}};
  Root root;
  REGSAM access;
  Locate(key, &root, &change.path, &access);
  std::vector<std::string> parts = SplitKeyPath(subKey);
  if (parts.empty()) {
    // Only a tree deletion with a null sub-key means the key itself; an empty string is refused.
    if (!tree || !nullSubKey) return ERROR_INVALID_PARAMETER;
    change.kind = Change::ClearKey;
    Apply(*lock.store().root, change, Now());
    return lock.Changed(std::move(change));
  }
  Key* holder = parent;
  // Stops one short, at the parent of the key to delete: for A\B\C it steps through A and B, and C
  // is then looked up in B.
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    holder = Child(*holder, parts[i], false, FILETIME{});
    if (!holder) return ERROR_FILE_NOT_FOUND;
  }
  auto it = holder->subkeys.find(core::FoldFileName(parts.back()));
  if (it == holder->subkeys.end()) return ERROR_FILE_NOT_FOUND;
  if (!tree && !it->second->subkeys.empty()) return ERROR_ACCESS_DENIED;
  holder->subkeys.erase(it);
  holder->lastWrite = Now();
  // Completes the path from the handle's key down to the deleted one; until here it held only the
  // handle's part.
  for (auto& part : parts) change.path.push_back(std::move(part));
  return lock.Changed(std::move(change));
}

template <typename Char>
LONG QueryInfo(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* values, DWORD* maxValueNameLength,
               DWORD* maxValueLength, FILETIME* lastWrite) {
  RegistryLock lock;
  LONG error;
  Root root;
  Key* k = KeyOf(lock, key, KEY_QUERY_VALUE, &error, &root);
  DWORD nKeys = 0, maxKey = 0, nValues = 0, maxName = 0, maxData = 0;
  FILETIME stamp;
  if (k) {
    nKeys = static_cast<DWORD>(k->subkeys.size());
    for (const auto& [folded, sub] : k->subkeys) maxKey = std::max(maxKey, NameLength<Char>(sub->name));
    nValues = static_cast<DWORD>(k->values.size());
    for (const auto& v : k->values) {
      maxName = std::max(maxName, NameLength<Char>(v.name));
      // Measured as the caller will receive it: a string's size in UTF-8 for the 8-bit call
      // differs from its stored UTF-16 size.
      maxData = std::max(maxData, static_cast<DWORD>(Presented(v, sizeof(Char) == 2).size()));
    }
    stamp = k->lastWrite;
  } else if (!(error == ERROR_FILE_NOT_FOUND && root == Root::ReadOnlyEmpty)) {
    return error;
  }
  if (subKeys) *subKeys = nKeys;
  if (maxSubKeyLength) *maxSubKeyLength = maxKey;
  if (values) *values = nValues;
  if (maxValueNameLength) *maxValueNameLength = maxName;
  if (maxValueLength) *maxValueLength = maxData;
  if (lastWrite) *lastWrite = stamp;
  return ERROR_SUCCESS;
}

std::string Narrow(LPCWSTR s) { return core::NarrowArg(s); }

}  // namespace

// The options, class and security arguments are ignored, so a key asked for as volatile is saved
// in the file like the others.
LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, SECURITY_ATTRIBUTES*, PHKEY result,
                     DWORD* disposition) {
  return OpenOrCreate(key, subKey ? subKey : "", access, result, disposition, true);
}
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, SECURITY_ATTRIBUTES*, PHKEY result,
                     DWORD* disposition) {
  return OpenOrCreate(key, Narrow(subKey), access, result, disposition, true);
}
LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, PHKEY result) {
  return OpenOrCreate(key, subKey ? subKey : "", access, result, nullptr, false);
}
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
  return OpenOrCreate(key, Narrow(subKey), access, result, nullptr, false);
}

LONG RegCloseKey(HKEY key) {
  // Predefined keys have no entry in the handle table, so closing them succeeds and does nothing.
  if (RootOf(key) != Root::None) return ERROR_SUCCESS;
  // Checks the kind first, so that a handle to some other object passed here by mistake is not
  // released.
  auto object = core::LookupHandleAs<KeyObject>(reinterpret_cast<HANDLE>(key));
  if (!object) return ERROR_INVALID_HANDLE;
  core::ReleaseHandle(reinterpret_cast<HANDLE>(key));
  return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY key) {
  Root root;
  std::vector<std::string> path;
  REGSAM access;
  // The handle is only checked for validity. The flush covers the whole store, whichever key is
  // named.
  if (!Locate(key, &root, &path, &access)) return ERROR_INVALID_HANDLE;
  RegistryLock lock;
  return lock.Flush();
}

namespace core {

std::string RegistryLoadProblem() {
  // Taking the lock loads the store if that has not happened yet, so the answer is meaningful even
  // as the first registry call.
  RegistryLock lock;
  return lock.store().problem;
}

std::string RegistryStoreText(std::string_view text) {
  // A tree of its own, so neither the lock nor the user's store is involved. The result has sorted
  // keys and leaves out the lines Parse could not read.
  Key root;
  Parse(text, root, FILETIME{});
  std::string out = std::string(kHeader) + "\n";
  WriteTree(root, out);
  return out;
}

std::uint64_t RegistryStoreWrites() {
  RegistryLock lock;
  return lock.store().writes;
}

}  // namespace core

// A null name means the key's unnamed value, which is stored under the empty name.
LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  return SetValue(key, name ? name : "", type, data, size, false);
}
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  return SetValue(key, Narrow(name), type, data, size, true);
}
LONG RegQueryValueExA(HKEY key, LPCSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  return QueryValue(key, name ? name : "", type, data, size, false);
}
LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  return QueryValue(key, Narrow(name), type, data, size, true);
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, DWORD* nameLength, DWORD*, LPSTR, DWORD* classLength,
                   FILETIME* lastWrite) {
  // Key classes are not kept, so the length is reported as 0.
  if (classLength) *classLength = 0;
  return EnumKey(key, index, name, nameLength, lastWrite);
}
LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, DWORD* nameLength, DWORD*, DWORD* type, BYTE* data,
                   DWORD* dataSize) {
  return EnumValue(key, index, name, nameLength, type, data, dataSize);
}

LONG RegDeleteValueA(HKEY key, LPCSTR name) { return DeleteValue(key, name ? name : ""); }
LONG RegDeleteValueW(HKEY key, LPCWSTR name) { return DeleteValue(key, Narrow(name)); }
LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) { return DeleteKey(key, subKey ? subKey : "", false, false); }
// Passes on whether the sub-key was null, since DeleteKey could not tell that from an empty string
// afterwards.
LONG RegDeleteTreeA(HKEY key, LPCSTR subKey) { return DeleteKey(key, subKey ? subKey : "", true, subKey == nullptr); }

LONG RegQueryInfoKeyA(HKEY key, LPSTR keyClass, DWORD* classLength, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLength,
                      DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                      DWORD* securityDescriptor, FILETIME* lastWrite) {
  if (keyClass && classLength && *classLength) keyClass[0] = '\0';
  if (classLength) *classLength = 0;
  if (maxClassLength) *maxClassLength = 0;
  if (securityDescriptor) *securityDescriptor = 0;
  return QueryInfo<char>(key, subKeys, maxSubKeyLength, values, maxValueNameLength, maxValueLength, lastWrite);
}
// Differs from the 8-bit form in its units: name lengths count UTF-16 units, and string data is
// measured as stored.
LONG RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, DWORD* classLength, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLength,
                      DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength, DWORD* maxValueLength,
                      DWORD* securityDescriptor, FILETIME* lastWrite) {
  if (keyClass && classLength && *classLength) keyClass[0] = u'\0';
  if (classLength) *classLength = 0;
  if (maxClassLength) *maxClassLength = 0;
  if (securityDescriptor) *securityDescriptor = 0;
  return QueryInfo<char16_t>(key, subKeys, maxSubKeyLength, values, maxValueNameLength, maxValueLength, lastWrite);
}
