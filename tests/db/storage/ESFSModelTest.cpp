// Random operations on a container and on a plain in-memory model must always agree,
// and the free-space maps must always say exactly which pages are in use.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

#include "platform/rtl/SysUtils.h"
#include "tests/db/storage/ContainerFixture.h"
#include "tests/support/TestSupport.h"

namespace {

// Puts a container through a seeded sequence of creates, writes, resizes, renames, deletes, folder
// moves and reopens, and applies the same change to a map of plain strings. RunModel picks the
// steps. CheckAll then compares items, contents and folder listings, and ends in CheckPages, which
// ties the pages owned by files and the directory to the free-space maps. Map keys are lower case
// because container paths ignore letter case, while each node keeps its name as created. A step
// must change both sides or neither, or later comparisons fail far from the cause.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

struct Node {
  bool Dir = false;
  std::string Name;  // as created
  std::string Data;
};

struct Model {
  // Key: lower-case full path, "" for the root.
  std::map<std::string, Node> Nodes{{"", Node{true, "", ""}}};

  // Cuts at the last backslash: "\a\b" gives "\a" and "\a" gives "". The root has no backslash and
  // comes back as its own parent, so callers test for the empty key first.
  static std::string Parent(const std::string& Key) { return Key.substr(0, Key.rfind('\\')); }
  std::vector<std::string> Keys(bool Dirs) const {
    std::vector<std::string> out;
    // The map iterates in key order, so the same seed picks the same paths on another run.
    for (auto& [k, n] : Nodes)
      if (n.Dir == Dirs) out.push_back(k);
    return out;
  }
  // The path with the names' own letter case.
  std::string Display(const std::string& Key) const {
    if (Key.empty()) return "";
    return Display(Parent(Key)) + "\\" + Nodes.at(Key).Name;
  }
};

struct Config {
  const char* Storage;  // disk, memory, parts
  bool Password;
  std::int32_t PageSize, Extent;
};

// How a failure names the case (gtest would otherwise print the bytes, pointer included).
void PrintTo(const Config& c, std::ostream* os) {
  *os << c.Storage << (c.Password ? ", password" : ", plain") << ", page " << c.PageSize << ", extent " << c.Extent;
}

void CheckPages(TestContainer& C, const Model& M) {
  std::set<std::int32_t> used(C.DIR->DirPages.begin(), C.DIR->DirPages.end());
  // The set drops duplicates, so equal sizes prove that the directory lists no page twice.
  ASSERT_EQ(used.size(), C.DIR->DirPages.size());
  for (auto& [k, n] : M.Nodes) {
    if (n.Dir || k.empty()) continue;
    TDIRItem it = C.Item(C.Find(k));
    ASSERT_EQ(std::int64_t(it.Size), std::int64_t(n.Data.size())) << k;
    if (it.FirstMapPageNo == -1) {
      // A file without a map page must be of a size that needs no data pages.
      ASSERT_EQ(C.UFM->PagesForSize(it.Size), 0) << k;
      continue;
    }
    TUserFilePageMapManager::TPageList maps, data;
    C.UFM->GetMaps(it, maps, data);
    ASSERT_EQ(data->Count, C.UFM->PagesForSize(it.Size)) << k;
    // The insert fails when the directory or a file checked earlier already owns the page, so this
    // catches pages shared between owners.
    for (std::int32_t i = 0; i < maps->Count; ++i) ASSERT_TRUE(used.insert(maps->Items[i]).second) << k;
    for (std::int32_t i = 0; i < data->Count; ++i) ASSERT_TRUE(used.insert(data->Items[i]).second) << k;
  }
  // Page 0 holds the header and is left out. The test works both ways: a page in use but marked
  // free fails, and so does a page marked used that nobody owns.
  for (std::int32_t p = 1; p < C.PFM->Header.TotalPageCount; ++p) {
    bool inUse = used.count(p) != 0 || C.FSM->IsMapPage(p);
    ASSERT_EQ(C.FSM->IsPageFree(p), !inUse) << "page " << p;
  }
}

void CheckAll(TestContainer& C, const Model& M) {
  for (auto& [k, n] : M.Nodes) {
    if (k.empty()) continue;
    std::int32_t no = C.Find(M.Display(k));
    ASSERT_GE(no, 0) << k;
    ASSERT_EQ(C.Item(no).IsDirectory, n.Dir ? 1 : 0) << k;
    if (!n.Dir) {
      std::string got = C.Read(k);
      if (got != n.Data) {
        std::size_t i = 0;
        while (i < got.size() && i < n.Data.size() && got[i] == n.Data[i]) ++i;
        // Gives the offset rather than the bytes. An offset equal to the shorter length means one
        // content is the start of the other.
        FAIL() << k << ": read " << got.size() << " bytes, expected " << n.Data.size() << ", first difference at " << i;
      }
    }
  }
  for (const std::string& d : M.Keys(true)) {
    // Multisets, so that an entry the search returns twice is noticed.
    std::multiset<std::string> expect, got;
    for (auto& [k, n] : M.Nodes)
      if (!k.empty() && M.Parent(k) == d) expect.insert(n.Name);
    TESFSSearchRec rec;
    for (std::int32_t r = C.DIR->FindFirst(M.Display(d) + "\\*.*", 16, rec); r == 0; r = C.DIR->FindNext(rec))
      got.insert(rec.Name);
    C.DIR->FindClose(rec);
    ASSERT_EQ(got, expect) << "folder " << d;
  }
  CheckPages(C, M);
}

void RunModel(const Config& cfg, unsigned Seed, int Ops) {
  testsupport::TempDir dir;
  std::string name = std::string(cfg.Storage) == "memory" ? "model.cnt" : dir.file("model.cnt");
  std::string pw = cfg.Password ? "model password" : "";
  // The part size is not a whole number of pages: 2048-byte pages give 5 * 2048 + 777 = 11017. The
  // other storages pass -1.
  std::int64_t part = std::string(cfg.Storage) == "parts" ? 5 * cfg.PageSize + 777 : -1;
  bool inMemory = std::string(cfg.Storage) == "memory";
  auto c = TestContainer::Create(name, inMemory, cfg.PageSize, cfg.Extent, part, pw);
  c->DIR->SetDirThreshold(cfg.Extent);
  Model m;
  std::mt19937 rng(Seed);
  const std::int64_t d = c->DataSize();
  const char* names[] = {"a", "B", "data.dat", "Idx.IDX", "x1", "long name with spaces", "Z"};
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  // The random number is drawn before the letter test, so the draws used depend on the length of
  // the text alone.
  auto randomCase = [&](std::string s) {
    for (char& ch : s)
      if (rng() % 2 && ch >= 'a' && ch <= 'z') ch = char(ch - 32);
    return s;
  };

  for (int op = 0; op < Ops; ++op) {
    SCOPED_TRACE("op " + std::to_string(op));
    std::vector<std::string> files = m.Keys(false), dirs = m.Keys(true);
    int kind = int(rng() % 20);
    // With no files left a create is forced, so pick(files) in the branches below never divides by
    // zero. The folder list always holds the root.
    if (kind < 3 || files.empty()) {
      std::string folder = pick(dirs);
      std::string nm = names[rng() % 7];
      std::string key = folder + "\\" + Lower(nm);
      if (m.Nodes.count(key)) continue;
      ASSERT_EQ(c->DIR->CreateItem(randomCase(m.Display(folder)) + "\\" + nm, "", "", ""), 0);
      m.Nodes[key] = Node{false, nm, ""};
    } else if (kind < 9) {
      std::string f = pick(files);
      Node& n = m.Nodes[f];
      // The start can lie up to 3 * d - 1 bytes past the end, which makes the container fill a
      // gap.
      std::int64_t pos = std::int64_t(rng() % (n.Data.size() + 3 * d));
      std::size_t len = rng() % 8 == 0 ? rng() % (20 * d) + 1 : rng() % (5 * d / 2) + 1;
      std::string bytes(len, '\0');
      for (char& ch : bytes) ch = char(rng());
      ASSERT_TRUE(c->Write(randomCase(m.Display(f)), pos, bytes));
      if (n.Data.size() < std::size_t(pos)) n.Data.resize(std::size_t(pos), '\0');
      // Replaces just the bytes that exist and lets the string grow by the rest: with 10 bytes,
      // pos 8 and len 5, two bytes are replaced by five and the size becomes 13.
      n.Data.replace(std::size_t(pos), std::min(len, n.Data.size() - std::size_t(pos)), bytes);
    } else if (kind < 11) {
      std::string f = pick(files);
      Node& n = m.Nodes[f];
      std::int64_t size = std::int64_t(rng() % (n.Data.size() * 3 / 2 + d + 1));
      ASSERT_TRUE(c->SetSize(f, size));
      n.Data.resize(std::size_t(size), '\0');
    } else if (kind < 13) {
      std::string f = pick(files);
      std::string folder = pick(dirs);
      std::string nm = names[rng() % 7];
      std::string key = folder + "\\" + Lower(nm);
      // A name held by another file must be refused with nothing changed. Renaming a file to the
      // name it already has must succeed.
      if (m.Nodes.count(key) && key != f) {
        EXPECT_FALSE(c->DIR->RenameItem(m.Display(f), m.Display(folder) + "\\" + nm));
        continue;
      }
      ASSERT_TRUE(c->DIR->RenameItem(m.Display(f), m.Display(folder) + "\\" + nm));
      // Copied and erased before the insert: when key equals f, erasing last would lose the node.
      Node n = m.Nodes[f];
      n.Name = nm;
      m.Nodes.erase(f);
      m.Nodes[key] = n;
    } else if (kind < 14) {
      std::string f = pick(files);
      ASSERT_TRUE(c->Delete(m.Display(f)));
      m.Nodes.erase(f);
    } else if (kind < 16) {
      std::string folder = pick(dirs);
      std::string nm = std::string("dir") + char('0' + rng() % 4);
      std::string key = folder + "\\" + nm;
      if (m.Nodes.count(key)) continue;
      ASSERT_TRUE(c->DIR->ForceDirectories(m.Display(folder) + "\\" + nm));
      m.Nodes[key] = Node{true, nm, ""};
    } else if (kind < 17 && dirs.size() > 1) {
      // Move a folder with everything in it, never below itself.
      std::string from = pick(dirs), to = pick(dirs);
      if (from.empty()) continue;
      std::string nm = std::string("mv") + char('0' + rng() % 3);
      std::string key = to + "\\" + nm;
      // The backslash after the folder's path limits the match to real descendants.
      bool inside = to == from || to.rfind(from + "\\", 0) == 0;
      if (m.Nodes.count(key)) continue;
      ASSERT_EQ(c->DIR->RenameItem(m.Display(from), m.Display(to) + "\\" + nm), !inside);
      if (inside) continue;
      // Moved nodes are gathered apart so that the loop cannot meet a new key again. Moving
      // "\dir1" to "\mv0" turns "\dir1\a" into "\mv0\a". Just the folder itself gets a new name.
      std::map<std::string, Node> moved;
      for (auto it = m.Nodes.begin(); it != m.Nodes.end();) {
        if (it->first == from || it->first.rfind(from + "\\", 0) == 0) {
          moved[key + it->first.substr(from.size())] = it->second;
          it = m.Nodes.erase(it);
        } else {
          ++it;
        }
      }
      moved[key].Name = nm;
      m.Nodes.insert(moved.begin(), moved.end());
    } else if (kind < 18) {
      if (inMemory) {
        c->Reload();
      } else {
        // The old object must be gone before the same file is opened again, since assigning
        // directly would open it while still in use.
        c.reset();
        c = TestContainer::Open(name, pw);
      }
      c->DIR->SetDirThreshold(cfg.Extent);
    } else {
      std::string f = pick(files);
      ASSERT_TRUE(c->Read(f) == m.Nodes[f].Data) << f;
    }
    // Steps that leave by continue skip this check too; the call after the loop covers whatever
    // they passed over.
    if (op % 60 == 59) {
      CheckAll(*c, m);
      // A fatal assertion returns from CheckAll alone, so the run has to be stopped here.
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  CheckAll(*c, m);
}

}  // namespace

class ESFSModel : public ::testing::TestWithParam<Config> {};

TEST_P(ESFSModel, AgreesWithPlainModel) {
  const Config& cfg = GetParam();
  // The seed is fixed per case, so a failure repeats: plain disk with 2048-byte pages and extent 2
  // gives 2048 + 2 + 0 + 100 = 2150.
  RunModel(cfg, unsigned(cfg.PageSize + cfg.Extent + (cfg.Password ? 1000 : 0) + cfg.Storage[0]), 400);
}

INSTANTIATE_TEST_SUITE_P(AllStoragesAndPresets, ESFSModel, ::testing::ValuesIn([] {
                           std::vector<Config> v;
                           for (const char* s : {"disk", "memory", "parts"})
                             for (bool pw : {false, true})
                               for (auto [ps, ex] : {std::pair{2048, 2}, std::pair{4096, 8}, std::pair{8192, 16}})
                                 v.push_back(Config{s, pw, ps, ex});
                           return v;
                         }()),
                         [](const ::testing::TestParamInfo<Config>& i) {
                           return std::string(i.param.Storage) + (i.param.Password ? "_pw_" : "_plain_") +
                               std::to_string(i.param.PageSize);
                         });
