// The scan's loader ring: every file comes out once, in order, whatever the number of
// files and threads against the ring's window and the batch its loaders are woken by.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/ScanLoader.h"
#include "engine/QUMA.h"

namespace {

std::atomic<int> loads{0};

// Loads nothing: the file's type is its position, so the writer can tell what it got.
void NumberStep(TAudioFile&, TLoadedFile& File) {
  File.FileType = std::stoi(File.Name);
  ++loads;
}

TEST(ScanLoader, EveryFileComesOutOnceInOrderAcrossTheWindowAndItsWakeBatch) {
  const std::size_t window = TScanLoader::kWindow, batch = TScanLoader::kWakeBatch;
  const struct {
    std::size_t Files;
    int Threads;
  } cases[] = {{1, 1},      {2, 8},          {batch - 1, 3},          {batch + 1, 8},
               {window, 2}, {window + 1, 8}, {window + batch + 7, 1}, {5 * window + 3, 8}};
  std::vector<std::unique_ptr<TAudioFile>> owned;
  for (int i = 0; i < 8; ++i) owned.push_back(std::make_unique<TAudioFile>(TAudioFile::TReaderOnly{}));
  for (const auto& c : cases) {
    std::vector<TAudioFile*> engines;
    for (int i = 0; i < c.Threads; ++i) engines.push_back(owned[static_cast<std::size_t>(i)].get());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < c.Files; ++i) names.push_back(std::to_string(i));
    loads = 0;
    std::size_t inOrder = 0;
    {
      TScanLoader loader(names, engines, &NumberStep);
      ASSERT_EQ(loader.Count(), c.Files);
      for (std::size_t i = 0; i < loader.Count(); ++i) {
        const TLoadedFile file = loader.Take(i);
        inOrder += file.Name == names[i] && file.FileType == static_cast<int>(i);
      }
    }
    EXPECT_EQ(inOrder, c.Files) << c.Files << " files, " << c.Threads << " threads";
    EXPECT_EQ(loads.load(), static_cast<int>(c.Files)) << c.Files << " files, " << c.Threads << " threads";
  }
}

// A writer that stops half-way leaves no loader waiting for room: the ring's end joins them.
TEST(ScanLoader, AStopWhileTheLoadersWaitForRoomEndsThem) {
  std::vector<std::unique_ptr<TAudioFile>> owned;
  std::vector<TAudioFile*> engines;
  for (int i = 0; i < 4; ++i) {
    owned.push_back(std::make_unique<TAudioFile>(TAudioFile::TReaderOnly{}));
    engines.push_back(owned.back().get());
  }
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 3 * TScanLoader::kWindow; ++i) names.push_back(std::to_string(i));
  loads = 0;
  {
    TScanLoader loader(names, engines, &NumberStep);
    for (std::size_t i = 0; i < TScanLoader::kWindow + 1; ++i) EXPECT_EQ(loader.Take(i).FileType, static_cast<int>(i));
    loader.Stop();
  }
  // The loaders never ran more than a window (and the files they held) past the writer.
  EXPECT_LE(loads.load(), static_cast<int>(2 * TScanLoader::kWindow + 1 + 4));
}

}  // namespace
