// The ID3 synchronisation cases shared by the engine's and its window's tests: a file whose
// two tags disagree, every mode with every rule, and what eyeD3 must read afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "engine/QUMA.h"
#include "tests/engine/EngineFixtures.h"

namespace enginetest {

struct SyncCase {
  int mode, rule;
  const char *v1title, *v2title, *v2artist;
};

// ID3v1 title "One", ID3v2 title "Two", ID3v2 artist blank, ID3v1 artist "V1 artist".
inline constexpr SyncCase kSyncCases[] = {
    {1, 1, "One", "One", "V1 artist"}, {1, 2, "One", "Two", "V1 artist"}, {1, 3, "One", "Two", ""},
    {2, 1, "Two", "Two", ""},          {2, 2, "One", "Two", ""},          {2, 3, "One", "Two", ""},
    {3, 1, "One", "One", "V1 artist"}, {3, 2, "One", "Two", "V1 artist"}, {3, 3, "One", "Two", ""},
};

// A copy of the ID3v1 fixture given those two tags; Files holds only it.
inline std::string SyncFixture(TAudioFile& engine, const testsupport::TempDir& dir, const SyncCase& c) {
  engine.SetTagMode(1);
  const std::string file = CopyOf("mp3v1", dir, "sync" + std::to_string(c.mode) + std::to_string(c.rule));
  engine.FileName = W(file);
  TTagSynchronizator s;
  engine.ReadSync(s);
  s.TagV1.Title = u"One";
  s.TagV1.Artist = u"V1 artist";
  s.TagV2.Title = u"Two";
  s.TagV2.Artist = u"  ";
  s.FieldsV1[tfTitle] = s.FieldsV1[tfArtist] = s.FieldsV2[tfTitle] = s.FieldsV2[tfArtist] = true;
  s.ExistsV1 = s.ExistsV2 = true;
  engine.WriteSync(s);
  engine.Files.Clear();
  engine.Files.Add(W(file));
  return file;
}

// What eyeD3 reads from each tag after the cases ran, Files[i] the file of kSyncCases[i]:
// one eyeD3 a tag for all the files, as its start costs more than a file's read. Its report
// of each file begins with the file's name (each case's file has a name of its own).
inline void ExpectSynced(const std::vector<std::string>& Files) {
  ASSERT_EQ(Files.size(), std::size(kSyncCases));
  std::string all;
  for (const std::string& file : Files) all += " " + Quote(file);
  const std::string reports[] = {Must("eyeD3 -1" + all), Must("eyeD3 -2" + all)};
  std::vector<std::string> v1, v2;
  for (int tag = 0; tag < 2; ++tag) {
    std::vector<std::string>& each = tag ? v2 : v1;
    std::size_t from = 0;
    for (const std::string& file : Files) {
      const std::size_t at = reports[tag].find(std::filesystem::path(file).filename().string(), from);
      ASSERT_NE(at, std::string::npos) << file << " not in " << reports[tag];
      if (!each.empty()) each.back() = reports[tag].substr(from, at - from);
      each.push_back(reports[tag].substr(at));
      from = at;
    }
  }
  for (std::size_t i = 0; i < Files.size(); ++i) {
    const SyncCase& c = kSyncCases[i];
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " rule " + std::to_string(c.rule));
    EXPECT_NE(v1[i].find(std::string("title: ") + c.v1title), std::string::npos) << v1[i];
    EXPECT_NE(v2[i].find(std::string("title: ") + c.v2title), std::string::npos) << v2[i];
    EXPECT_EQ(v2[i].find("artist: V1 artist") != std::string::npos, *c.v2artist != 0) << v2[i];
  }
}

}  // namespace enginetest
