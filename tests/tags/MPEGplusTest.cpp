#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tags/QUMA_ID3v2.h"
#include "tags/QUMA_MPEG_PLUS.h"
#include "tests/support/TestSupport.h"
#include "tests/tags/StreamReadersTest.h"

using streamtest::Near;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

std::string Le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// A stream version 7 header: rate index 0-3, profile nibble, mid/side stereo; then
// filler up to `size` bytes.
std::string SV7(std::uint32_t frames, int rateIndex, int profile, bool midSide, std::size_t size, char minor = 0x07) {
  std::string h = std::string("MP+") + minor + Le32(frames) +
      Le32((std::uint32_t(profile) << 20) | (std::uint32_t(rateIndex) << 16) | (midSide ? 1u << 30 : 0));
  h.resize(size, '\0');
  return h;
}

// Versions 4 to 6: version in bits 11-20 and bit rate in the top bits of the first word.
std::string SV4to6(int version, std::uint32_t kbits, std::uint32_t frames, bool midSide, std::size_t size) {
  std::string h = Le32((kbits << 23) | (midSide ? 1u << 21 : 0) | (std::uint32_t(version) << 11)) +
      Le32(version == 4 ? frames << 16 : frames);
  h.resize(size, '\0');
  return h;
}

std::map<std::string, std::string> MutagenMusepack(const std::string& file) {
  return streamtest::Mutagen("musepack",
                             "i = m.Musepack(f).info\n"
                             "print('version=%d' % i.version)\nprint('rate=%d' % i.sample_rate)\n"
                             "print('channels=%d' % i.channels)\nprint('length=%r' % i.length)\n"
                             "print('bitrate=%d' % i.bitrate)",
                             file);
}

}  // namespace

TEST(MPEGplusRead, StreamVersion7) {
  TempDir dir;
  const std::string file = dir.file("a.mpc");
  TMPEGplus mpc;
  WriteAll(file, SV7(1000, 1, 0xA, true, 40000));
  ASSERT_TRUE(mpc.ReadStreamInfo(file));
  ASSERT_TRUE(mpc.Valid);
  EXPECT_EQ(mpc.StreamVersion, 7);
  EXPECT_EQ(mpc.SampleRate, 48000u);
  EXPECT_EQ(mpc.GetProfile(), "Standard");  // the rate bits beside it do not hide it
  EXPECT_EQ(mpc.GetChannelMode(), "Joint Stereo");
  EXPECT_EQ(mpc.BitRate, 0);
  // Duration and bit rate at the stream's own sample rate.
  EXPECT_DOUBLE_EQ(mpc.GetDuration(), 1000.0 * 1152 / 48000);
  EXPECT_EQ(mpc.GetBitRate(), std::lround(40000.0 * 8 / 24 / 1000));

  // An ID3v1 tag is not audio.
  WriteAll(file, SV7(1000, 0, 0x8, false, 40000) + streamtest::ID3v1Tag());
  ASSERT_TRUE(mpc.ReadStreamInfo(file));
  EXPECT_TRUE(mpc.ID3v1Present);
  EXPECT_EQ(mpc.GetProfile(), "Thumb");
  EXPECT_EQ(mpc.GetChannelMode(), "Stereo");
  EXPECT_EQ(mpc.GetBitRate(), std::lround(40000.0 * 8 * 44.1 / 1000 / 1152));

  // Frame counts past 2^31 stay positive.
  WriteAll(file, SV7(0xF0000000u, 0, 0xC, false, 100, 0x17));
  ASSERT_TRUE(mpc.ReadStreamInfo(file));
  EXPECT_EQ(mpc.StreamVersion, 7);
  EXPECT_EQ(mpc.GetProfile(), "Insane");
  EXPECT_GT(mpc.GetDuration(), 0);
  EXPECT_EQ(mpc.GetBitRate(), 0);
}

TEST(MPEGplusRead, HandMadeFilesAgreeWithMutagen) {
  REQUIRE_TOOL("/usr/bin/python3");
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"sv7-44k.mpc", SV7(1500, 0, 0xA, true, 50000)}, {"sv7-48k.mpc", SV7(1200, 1, 0xB, false, 30000)},
      {"sv7-32k.mpc", SV7(800, 3, 0x9, false, 20000)}, {"sv7-1.mpc", SV7(900, 2, 0xA, false, 20000, 0x17)},
      {"sv4.mpc", SV4to6(4, 192, 1500, false, 3000)},  {"sv5.mpc", SV4to6(5, 128, 1600, true, 3000)},
      {"sv6.mpc", SV4to6(6, 0, 1700, false, 30000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file(c.name);
    WriteAll(file, c.bytes);
    const auto kv = MutagenMusepack(file);
    TMPEGplus mpc;
    ASSERT_TRUE(mpc.ReadStreamInfo(file));
    ASSERT_TRUE(mpc.Valid);
    EXPECT_EQ(mpc.StreamVersion, streamtest::Number(kv, "version"));
    EXPECT_EQ(mpc.SampleRate, streamtest::Number(kv, "rate"));
    EXPECT_EQ(streamtest::Number(kv, "channels"), 2);
    EXPECT_NE(mpc.GetChannelMode(), "Unknown");
    // The reader counts whole frames; mutagen leaves out the half frame the decoder
    // drops at the start (and, before version 6, one frame more), well under 1% here.
    EXPECT_TRUE(Near(mpc.GetDuration(), streamtest::Number(kv, "length"), 0.01));
    // Versions 4 and 5 carry the bit rate in kbit/s, and mutagen passes it on as it is;
    // otherwise both work it out from the size, mutagen in bit/s, the reader in whole kbit/s.
    if (mpc.StreamVersion <= 5) {
      EXPECT_EQ(mpc.GetBitRate(), streamtest::Number(kv, "bitrate"));
    } else {
      EXPECT_NEAR(mpc.GetBitRate(), streamtest::Number(kv, "bitrate") / 1000, 0.5 + mpc.GetBitRate() * 0.01);
    }
  }
}

TEST(MPEGplusRead, StreamVersion8FiguresAgreeWithMutagen) {
  REQUIRE_TOOL("mpcenc");
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("/usr/bin/python3");
  TempDir dir;
  const std::string cd = "cd " + streamtest::Quoted(dir.path().string()) + " && ";
  ASSERT_EQ(testsupport::Run(cd +
                             "ffmpeg -v error -f lavfi -i 'sine=frequency=440:duration=3:sample_rate=44100' "
                             "-ac 2 -y in.wav && mpcenc --silent --overwrite in.wav sv8.mpc && "
                             "ffmpeg -v error -f lavfi -i 'sine=frequency=440:duration=2:sample_rate=48000' "
                             "-ac 1 -y mono.wav && mpcenc --silent --overwrite mono.wav mono.mpc"),
            0);
  WriteAll(dir.file("tag-sv8.mpc"), streamtest::ID3v2Tag(2000) + testsupport::ReadAll(dir.file("sv8.mpc")));
  for (const char* name : {"sv8.mpc", "mono.mpc", "tag-sv8.mpc"}) {
    SCOPED_TRACE(name);
    const std::string file = dir.file(name);
    const auto kv = MutagenMusepack(file);
    TMPEGplus mpc;
    ASSERT_TRUE(mpc.ReadStreamInfo(file));
    ASSERT_TRUE(mpc.Valid);
    EXPECT_EQ(mpc.StreamVersion, 8);
    EXPECT_EQ(streamtest::Number(kv, "version"), 8);
    EXPECT_EQ(mpc.SampleRate, streamtest::Number(kv, "rate"));
    EXPECT_EQ(mpc.Channels, streamtest::Number(kv, "channels"));
    EXPECT_TRUE(Near(mpc.GetDuration(), streamtest::Number(kv, "length"), 0.01));
    EXPECT_EQ(mpc.GetChannelMode(), streamtest::Number(kv, "channels") == 2 ? "Joint Stereo" : "Mono");
    // mutagen counts the whole file, a tag in front of the stream included.
    const double tag = std::string(name) == "tag-sv8.mpc" ? 2000 * 8 / streamtest::Number(kv, "length") : 0;
    const double kbps = (streamtest::Number(kv, "bitrate") - tag) / 1000;
    EXPECT_NEAR(mpc.GetBitRate(), kbps, kbps * 0.02 + 0.5);
  }
  // The tag in front of it is still found by the tag reader.
  TDID3v2 tag;
  ASSERT_TRUE(tag.LoadTag(dir.file("tag-sv8.mpc")));
  EXPECT_TRUE(tag.Exists);
  EXPECT_EQ(tag.Title, "x");
}
