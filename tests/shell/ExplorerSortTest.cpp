// Sorting the explorer tree by the kind of the sort column, over a folder of files with
// known sizes, times, types and attributes: the built-in columns, the shell's columns
// (by the shell column each keeps), columns the application compares, both directions,
// folders before files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/gui/Forms.h"
#include "shell/GroveExplorerColumns.h"
#include "tests/shell/ExplorerTestSupport.h"
#include "tests/shell/NamespaceTestSupport.h"

namespace explorer_sort_test {

using namespace nstest;
using namespace GroveExplorerTree;
using Names = std::vector<std::string>;

class TSortTree : public TNamedTree<TGroveExplorerTree> {
public:
  TGveColumn* Column(int i) { return static_cast<TGveColumn*>((*Header()->Columns())[i]); }
  Names SortedBy(TColumnIndex Column, TSortDirection Direction) {
    Sort(GetFirst(), Column, Direction, false);
    return ChildNames(GetFirst());
  }
};

// Sets a path's access and modification times (seconds since the epoch).
void SetTimes(const fs::path& Path, std::time_t Access, std::time_t Modified) {
  const timespec times[2] = {{Access, 0}, {Modified, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Path.c_str(), times, 0), 0) << Path;
}

class ExplorerSort : public ::testing::Test {
protected:
  void SetUp() override {
    root = fs::path(home.Real()) / "sorted";
    // Created one after another, so birth times (where the file system keeps them) follow
    // this order: dirB, dirA, d.aq2, b, c.zq1, a.aq2, _e.zq1.
    const std::pair<const char*, int> files[] = {
        {"d.aq2", 10}, {"b", 5000}, {"c.zq1", 300}, {"a.aq2", 10}, {"_e.zq1", 20}};
    fs::create_directories(root / "dirB");
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    fs::create_directories(root / "dirA");
    for (const auto& [name, size] : files) {
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
      testsupport::WriteAll(root / name, std::string(static_cast<std::size_t>(size), 'x'));
    }
    // Modified: d, b, c, a, _e (files), dirB before dirA; accessed: _e, a, c, d, b, and
    // dirA before dirB. The folders' access times stay after their write times (and within
    // a day), so listing a folder does not move them.
    const std::time_t T = std::time(nullptr) - 8 * 3600, h = 3600;
    SetTimes(root / "d.aq2", T + 3 * h, T);
    SetTimes(root / "b", T + 4 * h, T + 1 * h);
    SetTimes(root / "c.zq1", T + 2 * h, T + 2 * h);
    SetTimes(root / "a.aq2", T + 1 * h, T + 3 * h);
    SetTimes(root / "_e.zq1", T, T + 4 * h);
    SetTimes(root / "dirA", T - 10 * h, T - 15 * h);
    SetTimes(root / "dirB", T - 5 * h, T - 20 * h);
    fs::permissions(root / "c.zq1", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    ShowFolderTree(tree, form, root);
  }
  void TearDown() override {
    tree.SetParent(nullptr);
    fs::permissions(root / "c.zq1", fs::perms::owner_all);
  }
  // Each row's order ascending and, turned round, descending.
  void ExpectOrder(TColumnIndex Column, const Names& Ascending, const std::string& What) {
    EXPECT_EQ(tree.SortedBy(Column, sdAscending), Ascending) << What;
    EXPECT_EQ(tree.SortedBy(Column, sdDescending), Names(Ascending.rbegin(), Ascending.rend())) << What;
  }

  ScratchHome home;
  fs::path root;
  TForm form{nullptr};
  TSortTree tree;
};

TEST_F(ExplorerSort, BuiltInColumnsSortByTheirKindFoldersFirst) {
  tree.SetColumnDetails(cdGveColumns);
  // Unknown extensions give the types "AQ2 File" and "ZQ1 File"; no extension "File".
  TNamespace* e = tree.NodeNamespace(tree.Child(tree.GetFirst(), "_e.zq1"));
  ASSERT_EQ(e->FileType(), u"ZQ1 File");
  ASSERT_EQ(tree.NodeNamespace(tree.Child(tree.GetFirst(), "b"))->FileType(), u"File");
  ASSERT_EQ(tree.NodeNamespace(tree.Child(tree.GetFirst(), "c.zq1"))->AttributesString(), u"AR");
  ASSERT_EQ(e->AttributesString(), u"A");
  const TColumnDetails kinds[] = {cdFileName, cdSize,    cdType,    cdModified, cdAttributes,
                                  cdAccessed, cdCreated, cdDOSName, cdPath};
  for (int i = 0; i < 9; ++i) ASSERT_EQ(tree.Column(i)->ColumnDetails(), kinds[i]);

  const struct {
    TColumnIndex Column;
    Names Ascending;
  } rows[] = {
      {0, {"dirA", "dirB", "_e.zq1", "a.aq2", "b", "c.zq1", "d.aq2"}},  // names, case folded
      {1, {"dirA", "dirB", "a.aq2", "d.aq2", "_e.zq1", "c.zq1", "b"}},  // equal sizes by name
      {2, {"dirA", "dirB", "a.aq2", "d.aq2", "b", "_e.zq1", "c.zq1"}},  // AQ2 File, File, ZQ1 File
      {3, {"dirB", "dirA", "d.aq2", "b", "c.zq1", "a.aq2", "_e.zq1"}},
      {4, {"dirA", "dirB", "_e.zq1", "a.aq2", "b", "d.aq2", "c.zq1"}},  // "A" before "AR"
      {5, {"dirA", "dirB", "_e.zq1", "a.aq2", "c.zq1", "d.aq2", "b"}},
      {7, {"dirA", "dirB", "a.aq2", "b", "c.zq1", "d.aq2", "_e.zq1"}},  // upper case: '_' after 'D'
      {8, {"dirA", "dirB", "_e.zq1", "a.aq2", "b", "c.zq1", "d.aq2"}},  // whole paths
  };
  for (const auto& row : rows) ExpectOrder(row.Column, row.Ascending, "column " + std::to_string(row.Column));

  // Birth times exist only where the file system keeps them.
  const Names created = {"dirB", "dirA", "d.aq2", "b", "c.zq1", "a.aq2", "_e.zq1"};
  std::vector<std::int64_t> births;
  for (const std::string& name : created) {
    const FILETIME t = tree.NodeNamespace(tree.Child(tree.GetFirst(), name))->CreationTimeRaw();
    births.push_back((static_cast<std::int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
  }
  if (std::is_sorted(births.begin() + 2, births.end()) &&
      std::adjacent_find(births.begin() + 2, births.end()) == births.end() && births[0] < births[1])
    ExpectOrder(6, created, "created");

  // By extension instead of type name: none, ".aq2", ".zq1"; a change of FileSort sorts
  // again when the type column is the sort column.
  tree.Header()->SetSortColumn(2);
  tree.Header()->SetSortDirection(sdAscending);
  tree.SetFileSort(GroveNamespace::fsFileExtension);
  EXPECT_EQ(tree.ChildNames(tree.GetFirst()), (Names{"dirA", "dirB", "b", "a.aq2", "d.aq2", "_e.zq1", "c.zq1"}));
  ExpectOrder(2, {"dirA", "dirB", "b", "a.aq2", "d.aq2", "_e.zq1", "c.zq1"}, "extension");
}

TEST_F(ExplorerSort, ShellColumnsSortByTheShellColumnEachKeeps) {
  tree.SetColumnDetails(cdShellColumns);
  ASSERT_EQ(tree.Header()->Columns()->Count(), 4);
  const Names modified = {"dirB", "dirA", "d.aq2", "b", "c.zq1", "a.aq2", "_e.zq1"};
  ExpectOrder(0, {"dirA", "dirB", "_e.zq1", "a.aq2", "b", "c.zq1", "d.aq2"}, "name");
  ExpectOrder(1, {"dirA", "dirB", "a.aq2", "d.aq2", "_e.zq1", "c.zq1", "b"}, "size");
  ExpectOrder(2, {"dirA", "dirB", "a.aq2", "d.aq2", "b", "_e.zq1", "c.zq1"}, "type");
  ExpectOrder(3, modified, "modified");
  tree.SetFileSort(GroveNamespace::fsFileExtension);
  ExpectOrder(2, {"dirA", "dirB", "b", "a.aq2", "d.aq2", "_e.zq1", "c.zq1"}, "extension");
  // A header column standing for another shell column (as after a skipped repeated
  // title) sorts by that column, not by its header index.
  tree.Column(1)->SetShellColumn(3);
  ExpectOrder(1, modified, "header 1 showing shell column 3");
}

TEST_F(ExplorerSort, TheApplicationComparesItsOwnColumnsAndWithUserSortEverything) {
  // Columns beyond the shell's, and custom built-in ones, go to OnCustomColumnCompare:
  // here, longest name first.
  tree.SetColumnDetails(cdShellColumns);
  auto* extra = static_cast<TGveColumn*>(tree.Header()->Columns()->AddColumn());
  std::vector<TColumnIndex> asked;
  tree.OnCustomColumnCompare = [&](TCustomGroveExplorerTree*, TColumnIndex Column, PGroveNode A, PGroveNode B,
                                   int& Result) {
    asked.push_back(Column);
    const std::size_t a = tree.Name(A).size(), b = tree.Name(B).size();
    Result = a == b ? N(tree.Name(A)).compare(N(tree.Name(B))) : (a > b ? -1 : 1);
  };
  const Names longestFirst = {"_e.zq1", "a.aq2", "c.zq1", "d.aq2", "dirA", "dirB", "b"};
  ExpectOrder(extra->Index(), longestFirst, "shell-mode extra column");
  ASSERT_FALSE(asked.empty());
  EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), [&](TColumnIndex c) { return c == extra->Index(); }));

  tree.SetColumnDetails(cdGveColumns);
  auto* custom = static_cast<TGveColumn*>(tree.Header()->Columns()->AddColumn());
  custom->SetColumnDetails(cdCustom);
  ExpectOrder(custom->Index(), longestFirst, "custom kind");

  // toUserSort: the base comparison (OnCompareNodes) for every column, the name's too.
  tree.TreeOptions()->SetGveMiscOptions(tree.TreeOptions()->GveMiscOptions() + TGveMiscOptions{toUserSort});
  tree.OnCompareNodes = [&](TBaseGroveTree*, PGroveNode A, PGroveNode B, TColumnIndex, int& Result) {
    Result = -N(tree.Name(A)).compare(N(tree.Name(B)));  // byte order, reversed
  };
  ExpectOrder(0, {"dirB", "dirA", "d.aq2", "c.zq1", "b", "a.aq2", "_e.zq1"}, "user sort");
}

}  // namespace explorer_sort_test
