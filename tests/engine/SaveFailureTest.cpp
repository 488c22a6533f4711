// Saves that fail say why, and saves that were killed leave nothing behind: a full file
// system during a FLAC and an Ogg save (a small tmpfs, else a loop-mounted image), and a
// save killed in a child of the test's own, whose copy the next scan or save removes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/QUMA.h"
#include "platform/core/Errors.h"
#include "tags/TagFiles.h"
#include "tests/engine/EngineFixtures.h"
#include "tests/support/WorkerRound.h"

using namespace enginetest;
using testsupport::ReadAll;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// A small file system mounted for the test: a size-limited tmpfs, else an ext2 image on a
// loop device. Reason() says why there is none.
class SmallFileSystem {
public:
  SmallFileSystem(const TempDir& dir, int kilobytes) : path_(dir.file("small")) {
    fs::create_directories(path_);
    if (getuid() != 0) {
      reason_ = "mounting a file system needs root";
      return;
    }
    if (testsupport::Run("mount -t tmpfs -o size=" + std::to_string(kilobytes) + "k tmpfs " + Quote(path_) + " 2>&1") ==
        0) {
      mounted_ = true;
      return;
    }
    const std::string image = dir.file("small.img");
    if (testsupport::Run("truncate -s " + std::to_string(kilobytes) + "K " + Quote(image) + " && mkfs.ext2 -q -F " +
                         Quote(image) + " && mount -o loop " + Quote(image) + " " + Quote(path_) + " 2>&1") == 0) {
      mounted_ = true;
      return;
    }
    reason_ = "neither a tmpfs nor a loop-mounted image can be mounted here";
  }
  ~SmallFileSystem() {
    if (mounted_) testsupport::Run("umount " + Quote(path_));
  }
  bool Mounted() const { return mounted_; }
  const std::string& Reason() const { return reason_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // Fills the file system until `room` bytes are left, with a file of its own.
  bool LeaveRoom(std::int64_t room) const {
    struct statvfs info {};
    if (statvfs(path_.c_str(), &info) != 0) return false;
    const std::int64_t free = std::int64_t(info.f_bavail) * std::int64_t(info.f_frsize);
    if (free < room) return false;
    const int fd = ::open(file("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const std::string zeros(4096, '\0');
    bool ok = true;
    for (std::int64_t left = free - room; ok && left > 0; left -= std::int64_t(zeros.size()))
      ok = ::write(fd, zeros.data(), std::size_t(std::min<std::int64_t>(left, zeros.size()))) > 0;
    return ::close(fd) == 0 && ok;
  }

private:
  std::string path_;
  bool mounted_ = false;
  std::string reason_;
};

// Names in the folder that are a rewrite's copies.
std::vector<std::string> CopiesIn(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(folder))
    if (tags::IsRewriteCopyName(e.path().filename().string())) found.push_back(e.path().filename().string());
  return found;
}

// Noise does not compress: a file of about `seconds` * 16 KB.
std::string MakeNoise(const TempDir& dir, const std::string& name, const std::string& codec, int seconds) {
  const std::string file = dir.file(name);
  const std::string quality = codec == "libvorbis" ? " -q:a 10" : codec == "flac" ? "" : " -b:a 128k";
  Must("ffmpeg -v error -y -f lavfi -i anoisesrc=d=" + std::to_string(seconds) + ":r=8000 -ac 1 -c:a " + codec +
       quality + " " + Quote(file));
  return file;
}

}  // namespace

// The copy that does not fit, and a copy that fits but not the tag grown in it: both are
// "disk full", the file is as it was and no copy is left; the batch lists it so. FLAC and
// Ogg (the companion library's writers), MP3 (the tag classes' own) and WMA.
TEST(SaveFailure, AFullDiskIsNamedForEveryFormat) {
  REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  const struct {
    const char* Name;
    const char* Codec;
    const char* Extension;
  } formats[] = {
      {"FLAC", "flac", ".flac"}, {"Ogg", "libvorbis", ".ogg"}, {"MP3", "libmp3lame", ".mp3"}, {"WMA", "wmav2", ".wma"}};
  for (const auto& format : formats) {
    SCOPED_TRACE(format.Name);
    const std::string made = MakeNoise(dir, std::string("noise") + format.Extension, format.Codec, 6);
    const std::int64_t size = std::int64_t(fs::file_size(made));
    ASSERT_GT(size, 20000);
    for (const bool copyFits : {false, true}) {
      SCOPED_TRACE(copyFits ? "the copy fits, the grown tag does not" : "the copy does not fit");
      SmallFileSystem small(dir, int(size * 3 / 1024) + 64);
      if (!small.Mounted()) GTEST_SKIP() << small.Reason();
      const std::string file = small.file(std::string("song") + format.Extension);
      fs::copy_file(made, file);
      ASSERT_TRUE(small.LeaveRoom(copyFits ? size + 16384 : size / 2));
      const std::string before = ReadAll(file);
      const std::string audio = AudioMD5(file);

      TAudioFile engine;
      engine.SetTagMode(2);  // an MP3 file's ID3v2 tag, which holds lyrics
      engine.Files.Add(W(file));
      engine.SelectNoFields(engine.Fields);
      engine.Fields[tfLyrics] = true;
      // Far more than the room left once the copy is made.
      engine.Tag.Lyrics = std::u16string(30000, u'l');
      engine.SaveTags();
      ASSERT_EQ(engine.Failures.size(), 1u);
      EXPECT_EQ(engine.Failures[0].Reason, "cannot save: disk full");
      EXPECT_EQ(engine.SaveError, DWORD(ERROR_DISK_FULL));
      EXPECT_TRUE(ReadAll(file) == before);
      EXPECT_EQ(CopiesIn(small.file("")), std::vector<std::string>{});
      // With room again the same save goes through.
      fs::remove(small.file("filler"));
      engine.SaveTags();
      EXPECT_TRUE(engine.Failures.empty());
      engine.FileName = W(file);
      ASSERT_TRUE(engine.LoadFile());
      EXPECT_EQ(engine.Tag.Lyrics.size(), 30000u);
      EXPECT_EQ(AudioMD5(file), audio);
    }
  }
}

// Other causes each get their words: a read-only file and one removed since it was read.
TEST(SaveFailure, ReadOnlyAndVanishedFilesAreNamed) {
  REQUIRE_TOOL("ffmpeg");
  TempDir dir;
  for (const char* codec : {"flac", "libvorbis"}) {
    SCOPED_TRACE(codec);
    const std::string file =
        MakeNoise(dir, std::string("song.") + (std::string(codec) == "flac" ? "flac" : "ogg"), codec, 1);
    TAudioFile engine;
    engine.FileName = W(file);
    ASSERT_TRUE(engine.LoadFile());
    engine.SelectNoFields(engine.Fields);
    engine.Fields[tfTitle] = true;
    engine.Tag.Title = u"Never";
    chmod(file.c_str(), 0444);
    EXPECT_FALSE(engine.SaveFile());
    EXPECT_EQ(engine.SaveFailure(), "cannot save: permission denied");
    chmod(file.c_str(), 0644);
    fs::remove(file);
    EXPECT_FALSE(engine.SaveFile());
    EXPECT_EQ(engine.SaveFailure(), "cannot save: file changed or removed");
    EXPECT_EQ(SaveErrorText(ERROR_DISK_FULL), "disk full");
  }
}

// A save killed while it writes its copy leaves the copy; the test's own process, older
// than the copy, leaves it too (it might be another run's save under way); the next scan
// or save by a process started after it removes it. The file itself is never touched.
TEST(SaveFailure, TheNextScanOrSaveRemovesAKilledSavesCopy) {
  REQUIRE_TOOL("ffmpeg");
  TempDir source;
  const std::string made = MakeNoise(source, "made.flac", "flac", 1);
  // Much data after the audio makes the copy slow enough to be caught in the middle.
  fs::resize_file(made, fs::file_size(made) + (96u << 20));
  for (const std::string next : {"scan", "save"}) {
    SCOPED_TRACE(next);
    TempDir dir;
    const std::string file = dir.file("song.flac");
    fs::copy_file(made, file);
    const std::string before = ReadAll(file);

    const std::optional<int> killed = testsupport::RunInChild([&] {
      std::atomic<bool> done{false};
      std::thread watcher([&] {
        while (!done)
          if (!CopiesIn(dir.path().string()).empty()) std::raise(SIGKILL);  // this child itself
      });
      TAudioFile engine;
      engine.FileName = W(file);
      int result = 2;
      if (engine.LoadFile()) {
        engine.SelectNoFields(engine.Fields);
        engine.Fields[tfTitle] = true;
        engine.Tag.Title = u"Killed";
        result = engine.SaveFile() ? 3 : 4;
      }
      done = true;
      watcher.join();
      return result;
    });
    ASSERT_TRUE(killed.has_value());
    ASSERT_TRUE(WIFSIGNALED(*killed) && WTERMSIG(*killed) == SIGKILL)
        << "the save was not caught in the middle: " << (WIFEXITED(*killed) ? WEXITSTATUS(*killed) : -1);
    ASSERT_EQ(CopiesIn(dir.path().string()).size(), 1u);
    EXPECT_TRUE(ReadAll(file) == before);

    // Every file listed, and still the copy is none of the audio files.
    TAudioFile older;
    older.SetExtensions("*");
    older.ScanFolder(W(dir.path().string()), false);
    EXPECT_EQ(older.Files.Count(), 1);
    EXPECT_EQ(CopiesIn(dir.path().string()).size(), 1u);
    // A later process: its start must fall after the copy's last write, a clock tick on.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::optional<int> after = testsupport::RunInChild([&] {
      TAudioFile engine;
      if (next == "scan") {
        engine.SetExtensions("*");
        engine.ScanFolder(W(dir.path().string()), false);
        return engine.Files.Count() == 1 ? 0 : 1;
      }
      engine.FileName = W(file);
      if (!engine.LoadFile()) return 2;
      engine.SelectNoFields(engine.Fields);
      engine.Fields[tfTitle] = true;
      engine.Tag.Title = u"Saved";
      return engine.SaveFile() ? 0 : 3;
    });
    ASSERT_TRUE(after.has_value());
    EXPECT_TRUE(WIFEXITED(*after) && WEXITSTATUS(*after) == 0) << *after;
    EXPECT_EQ(CopiesIn(dir.path().string()), std::vector<std::string>{});
    TAudioFile check;
    check.FileName = W(file);
    ASSERT_TRUE(check.LoadFile());
    EXPECT_EQ(check.Tag.Title, next == "save" ? u"Saved" : u"");
  }
}
