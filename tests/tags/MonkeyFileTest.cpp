/*
 * Checks the figures TMonkeyFile takes from Monkey's Audio headers, on small files built byte by
 * byte. One builder writes the header layout used before version 3.98, the other the descriptor
 * and header used since; zero bytes stand in for the audio, so each figure comes from header
 * fields and the file size. Each test writes a file, calls ReadStreamInfo, and only then asks for
 * the derived values. The first two tests compare with fixed numbers, the others with what mutagen
 * and ffprobe report for the same bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "tags/QUMA_MONKEY.h"
#include "tests/support/TestSupport.h"
#include "tests/tags/StreamReadersTest.h"

using streamtest::Near;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

// Appends the low `bytes` bytes of v, lowest first, and drops the rest: version 3970 (0x0F82) in
// two bytes becomes 82 0F.
void Le(std::string& s, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
}

// The 40-byte header of files older than 3.98.
std::string OldHeader(int version, int level, int flags, int channels, std::uint32_t rate, std::uint32_t frames,
                      std::uint32_t finalBlocks) {
  std::string h = "MAC ";
  Le(h, version, 2);
  Le(h, level, 2);
  Le(h, flags, 2);
  Le(h, channels, 2);
  Le(h, rate, 4);
  Le(h, 44, 4);  // WAV header bytes
  Le(h, 0, 4);
  Le(h, frames, 4);
  Le(h, finalBlocks, 4);
  // Peak level and seek elements are written whatever the flags say, so a test can tell whether
  // the reader heeds flags 0x04 and 0x10 before reporting them.
  Le(h, 0x7777, 4);  // peak level
  Le(h, 12, 4);  // seek elements
  return h;
}

// Descriptor and header of files of version 3.98 and later; `descriptorBytes` may be
// larger than the 52 bytes the fields take.
std::string NewHeader(int version, int level, std::uint32_t blocksPerFrame, std::uint32_t finalBlocks,
                      std::uint32_t frames, int bits, int channels, std::uint32_t rate,
                      std::uint32_t descriptorBytes = 52) {
  std::string d = "MAC ";
  Le(d, version, 2);
  Le(d, 0, 2);
  Le(d, descriptorBytes, 4);
  Le(d, 24, 4);  // header bytes
  // Entries take four bytes each, so these 120 bytes are the 30 seek elements the reader must
  // report.
  Le(d, 4 * 30, 4);  // seek table bytes
  Le(d, 44, 4);  // WAV header bytes
  Le(d, 100000, 4);  // frame data bytes
  Le(d, 0, 4);
  Le(d, 0, 4);  // terminating bytes
  d += std::string(16, '\x5A');  // MD5
  // Pads with zeros up to the stated length, so the header starts exactly there. A length under 52
  // would cut off fields already written.
  d.resize(descriptorBytes, '\0');
  Le(d, level, 2);
  Le(d, 0, 2);
  Le(d, blocksPerFrame, 4);
  Le(d, finalBlocks, 4);
  Le(d, frames, 4);
  Le(d, bits, 2);
  Le(d, channels, 2);
  Le(d, rate, 4);
  return d;
}

}  // namespace

// Frame size depends on version and, at 3.80, on compression level too: level 4000 gives 73728
// blocks, level 3000 gives 9216. Flag 0x01 means 8 bits, 0x08 means 24, neither means 16. One
// reader serves all cases, so a peak level left over from the second would fail the third.
TEST(MonkeyFileRead, OldHeaderBlocksPerFrameFollowTheVersion) {
  TempDir dir;
  const std::string file = dir.file("a.ape");
  TMonkeyFile ape;
  struct Case {
    int version, level, flags;
    std::uint32_t blocks;
    int bits;
  } cases[] = {
      {3970, 2000, 0, 294912, 16},   {3950, 1000, 0x04, 294912, 16}, {3900, 3000, 0x01, 73728, 8},
      {3800, 4000, 0x08, 73728, 24}, {3800, 3000, 0x10, 9216, 16},   {3700, 4000, 0, 9216, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    WriteAll(file, OldHeader(c.version, c.level, c.flags, 2, 44100, 11, 1000) + std::string(3000, '\0'));
    ASSERT_TRUE(ape.ReadStreamInfo(file));
    ASSERT_TRUE(ape.IsValid());
    EXPECT_EQ(ape.GetBlocksPerFrame(), c.blocks);
    EXPECT_EQ(ape.GetBits(), c.bits);
    // All frames but the last are full: 11 frames of 294912 blocks with 1000 in the last give 10 *
    // 294912 + 1000 = 2950120 samples.
    EXPECT_EQ(ape.GetSamples(), std::int64_t(c.blocks) * 10 + 1000);
    EXPECT_EQ(ape.PeakLevel, c.flags & 0x04 ? 0x7777u : 0u);
    EXPECT_EQ(ape.SeekElements, c.flags & 0x10 ? 12u : 0u);
    // The ratio is file size against the unpacked WAV: samples times two channels times bytes per
    // sample, plus the 44 header bytes.
    EXPECT_DOUBLE_EQ(ape.GetRatio(), double(ape.FileLength) / (ape.GetSamples() * 2.0 * c.bits / 8 + 44) * 100);
  }
  // The reader still holds the last case, version 3700 at level 4000.
  EXPECT_EQ(ape.GetVersionText(), "3.70");
  EXPECT_EQ(ape.GetCompression(), "Extra High");
  EXPECT_EQ(ape.GetChannelMode(), "Stereo");
}

TEST(MonkeyFileRead, DescriptorAndHeaderOfNewFiles) {
  TempDir dir;
  const std::string file = dir.file("a.ape");
  TMonkeyFile ape;
  // A descriptor longer than its known fields: the header is where it says.
  WriteAll(file,
           streamtest::ID3v2Tag(3000) + NewHeader(3990, 5000, 73728 * 4, 1234, 10, 24, 6, 96000, 60) +
               std::string(500, '\0'));
  ASSERT_TRUE(ape.ReadStreamInfo(file));
  ASSERT_TRUE(ape.IsValid());
  EXPECT_EQ(ape.ID3v2Size, 3000);
  EXPECT_EQ(ape.GetVersionText(), "3.99");
  EXPECT_EQ(ape.GetCompression(), "Insane");
  EXPECT_EQ(ape.GetChannelMode(), "6");
  EXPECT_EQ(ape.GetBits(), 24);
  EXPECT_EQ(ape.SampleRate, 96000u);
  EXPECT_EQ(ape.SeekElements, 30u);
  EXPECT_EQ(ape.GetSamples(), 73728ll * 4 * 9 + 1234);
  EXPECT_DOUBLE_EQ(ape.GetDuration(), (73728.0 * 4 * 9 + 1234) / 96000);

  // A descriptor pointing past the end of the file, a short file, no frames at all.
  std::string beyond = NewHeader(3990, 2000, 4096, 10, 10, 16, 2, 44100);
  // Byte 10 is the third byte of the little-endian descriptor length at offset 8, hence 65536
  // more, far beyond this file of 1076 bytes.
  beyond[10] = 1;  // 65536 + 52 descriptor bytes
  WriteAll(file, beyond + std::string(1000, '\0'));
  EXPECT_FALSE(ape.ReadStreamInfo(file));
  EXPECT_FALSE(ape.IsValid());
  // Signature and version only; the file ends before any other field.
  WriteAll(file, "MAC \xA6\x0F");
  EXPECT_FALSE(ape.ReadStreamInfo(file));
  // With no frames there is no last frame to count, so the total must be 0 and not wrap below
  // zero.
  WriteAll(file, NewHeader(3990, 2000, 4096, 0, 0, 16, 2, 44100));
  ASSERT_TRUE(ape.ReadStreamInfo(file));
  EXPECT_EQ(ape.GetSamples(), 0);
  EXPECT_EQ(ape.GetDuration(), 0);
  // Not Monkey's Audio.
  WriteAll(file, std::string(100, 'x'));
  // A readable file of another kind still returns true; only IsValid tells it apart. A missing
  // file returns false.
  ASSERT_TRUE(ape.ReadStreamInfo(file));
  EXPECT_FALSE(ape.IsValid());
  EXPECT_EQ(ape.GetBits(), 0);
  EXPECT_EQ(ape.GetRatio(), 0);
  EXPECT_FALSE(ape.ReadStreamInfo(dir.file("missing.ape")));
}

TEST(MonkeyFileRead, HandMadeFilesAgreeWithMutagen) {
  REQUIRE_TOOL("/usr/bin/python3");
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"old-3970.ape", OldHeader(3970, 2000, 0, 2, 44100, 20, 5000)},
      {"old-3800-normal.ape", OldHeader(3800, 2000, 0x01, 2, 32000, 40, 9000)},
      {"new-3990.ape", NewHeader(3990, 3000, 73728 * 4, 1234, 10, 24, 1, 48000)},
      {"new-3980.ape", NewHeader(3980, 2000, 73728, 100, 33, 16, 2, 44100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file(c.name);
    WriteAll(file, c.bytes + std::string(2000, '\0'));
    auto kv = streamtest::Mutagen("monkeysaudio",
                                  "i = m.MonkeysAudio(f).info\n"
                                  "print('version=%s' % i.version)\nprint('channels=%d' % i.channels)\n"
                                  "print('rate=%d' % i.sample_rate)\nprint('bits=%d' % i.bits_per_sample)\n"
                                  "print('length=%r' % i.length)",
                                  file);
    TMonkeyFile ape;
    ASSERT_TRUE(ape.ReadStreamInfo(file));
    ASSERT_TRUE(ape.IsValid());
    // The reader keeps the version as an integer, so 3970 becomes 3.97 to match mutagen's form.
    EXPECT_EQ(ape.Version / 1000.0, streamtest::Number(kv, "version"));
    EXPECT_EQ(ape.Channels, streamtest::Number(kv, "channels"));
    EXPECT_EQ(ape.SampleRate, streamtest::Number(kv, "rate"));
    // mutagen gives the sample size of new files only.
    if (streamtest::Number(kv, "bits") > 0) {
      EXPECT_EQ(ape.GetBits(), streamtest::Number(kv, "bits"));
    }
    EXPECT_NEAR(ape.GetDuration(), streamtest::Number(kv, "length"), 1e-6);
  }
}

// Files of versions 3.80 to 3.89 made at extra high compression have frames of 73728
// blocks. mutagen counts 9216 for them; ffprobe agrees with the reader.
TEST(MonkeyFileRead, ExtraHighFilesOfVersion380AgreeWithFFprobe) {
  REQUIRE_TOOL("ffprobe");
  TempDir dir;
  const std::string file = dir.file("old-3800-extra.ape");
  WriteAll(file, OldHeader(3800, 4000, 0, 1, 22050, 7, 300) + std::string(2000, '\0'));
  TMonkeyFile ape;
  ASSERT_TRUE(ape.ReadStreamInfo(file));
  // Seven frames make 6 * 73728 + 300 = 442668 samples, about 20.08 s at 22050 Hz; with 9216
  // blocks it would be about 2.52 s, so the duration check below tells the two apart.
  EXPECT_EQ(ape.GetBlocksPerFrame(), 73728u);
  const streamtest::Probe p = streamtest::FFprobe(file);
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(int(ape.SampleRate), p.sampleRate);
  EXPECT_EQ(ape.Channels, p.channels);
  EXPECT_NEAR(ape.GetDuration(), p.duration, 1e-5);
}
