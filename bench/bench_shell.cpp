// The explorer tree over real folders: filling a folder node with 1,000 and 10,000
// sub-folders (enumeration, namespaces, nodes, sort) and re-reading the 10,000 after 100
// changes (50 made, 50 removed), each against a plain readdir + lstat + sort of the same
// folder. Goal: no quadratic step (10,000 within about 13 times 1,000).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/GroveExplorerTree.h"

namespace {

namespace fs = std::filesystem;
using namespace GroveExplorerTree;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point Start) { return std::chrono::duration<double, std::milli>(Clock::now() - Start).count(); }

// The plain loop a file manager could run instead.
double PlainListing(const fs::path& Dir) {
  const auto start = Clock::now();
  std::vector<std::string> names;
  DIR* d = opendir(Dir.c_str());
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2]))) continue;
    struct stat st;
    if (lstat((Dir / e->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) names.emplace_back(e->d_name);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return Ms(start);
}

std::u16string Wide(const std::string& S) { return {S.begin(), S.end()}; }  // ASCII paths only

// Fills a tree rooted at a folder of Count sub-folders; the time of the fill.
double Fill(TCustomGroveExplorerTree& Tree, const fs::path& Dir) {
  Tree.SetRootFolderCustomPath(Wide(Dir.string()));
  const auto start = Clock::now();
  Tree.SetActive(true);
  if (Tree.ChildCount(Tree.GetFirst()) == 0) std::abort();
  return Ms(start);
}

}  // namespace

int main() {
  char pattern[] = "/tmp/bench_shell.XXXXXX";
  const fs::path base = mkdtemp(pattern);
  double fill[2] = {};
  for (int i = 0; i < 2; ++i) {
    const int count = i == 0 ? 1000 : 10000;
    const fs::path dir = base / std::to_string(count);
    for (int k = 0; k < count; ++k) fs::create_directories(dir / ("folder" + std::to_string(k)));
    const double plain = PlainListing(dir);
    TCustomGroveExplorerTree tree(nullptr);
    fill[i] = Fill(tree, dir);
    std::printf("EnumerateFolder %5d sub-folders: %8.1f ms (plain readdir+lstat+sort %6.2f ms, ratio %.0f)\n", count,
                fill[i], plain, fill[i] / plain);
    if (count == 10000) {
      for (int k = 0; k < 50; ++k) {
        fs::create_directories(dir / ("new" + std::to_string(k)));
        fs::remove(dir / ("folder" + std::to_string(k * 7)));
      }
      const double plainAfter = PlainListing(dir);
      const auto start = Clock::now();
      tree.ReReadAndRefreshNode(tree.GetFirst(), true);
      const double reread = Ms(start);
      if (tree.ChildCount(tree.GetFirst()) != 10000) std::abort();
      std::printf("ReReadAndRefreshNode 10000 after 100 changes: %8.1f ms (plain %6.2f ms, ratio %.0f)\n", reread,
                  plainAfter, reread / plainAfter);
    }
  }
  std::printf("10,000 against 1,000: %.1f times (goal: about 13 at most)\n", fill[1] / fill[0]);
  fs::remove_all(base);
  return 0;
}
