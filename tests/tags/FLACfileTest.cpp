/*
 * Checks how TFLACfile reads stream information, first from headers built by hand and then from
 * files made by real encoders. The hand-made bytes pin exact field values and separate a file that
 * cannot be read from one that is read but is not valid FLAC. The encoded files are compared with
 * what ffprobe reports, bare and behind an ID3v2 tag. There the encoders and ffprobe run as
 * parallel jobs, and a file is opened only after the job that makes it has been waited for.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "tags/QUMA_FLAC.h"
#include "tests/support/TestSupport.h"
#include "tests/tags/StreamReadersTest.h"

using streamtest::Near;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

// A metadata block header: type, last-block flag and 24-bit length.
std::string BlockHeader(int type, bool last, std::uint32_t length) {
  // The length goes high byte first: a last block of type 0 with length 34 becomes 80 00 00 22.
  return {static_cast<char>(type | (last ? 0x80 : 0)), static_cast<char>(length >> 16), static_cast<char>(length >> 8),
          static_cast<char>(length)};
}

// A stream-information block body.
std::string StreamInfo(std::uint32_t rate, int channels, int bits, std::uint64_t samples) {
  // Only bytes 10 to 17 are filled in; the block sizes, frame sizes and MD5 stay zero, and the
  // reader must accept that.
  std::string s(34, '\0');
  // The rate takes 20 bits across three bytes: 96000 is 0x17700, giving 17, 70 and a high nibble
  // of 0 in byte 12.
  s[10] = static_cast<char>(rate >> 12);
  s[11] = static_cast<char>(rate >> 4);
  // Channels and bits are stored less one, and the five bits of the latter straddle two bytes. Six
  // channels at 24 bits give 0x0B here and a high nibble of 7 in byte 13.
  s[12] = static_cast<char>(((rate & 0x0F) << 4) | ((channels - 1) << 1) | ((bits - 1) >> 4));
  s[13] = static_cast<char>((((bits - 1) & 0x0F) << 4) | ((samples >> 32) & 0x0F));
  // The sample count has 36 bits: the top four sit in byte 13, the other 32 follow here, high byte
  // first.
  for (int i = 0; i < 4; ++i) s[14 + i] = static_cast<char>(samples >> (24 - 8 * i));
  return s;
}

}  // namespace

TEST(FLACfileRead, HandMadeLayouts) {
  TempDir dir;
  const std::string file = dir.file("a.flac");
  TFLACfile flac;

  const std::string info = StreamInfo(96000, 6, 24, 96000ull * 3);
  WriteAll(file, "fLaC" + BlockHeader(0, true, 34) + info + std::string(100, '\0'));
  ASSERT_TRUE(flac.ReadStreamInfo(file));
  ASSERT_TRUE(flac.IsValid());
  EXPECT_EQ(flac.SampleRate, 96000u);
  EXPECT_EQ(flac.Channels, 6);
  EXPECT_EQ(flac.BitsPerSample, 24);
  EXPECT_DOUBLE_EQ(flac.GetDuration(), 3.0);
  // The ratio is a percentage of the raw PCM size: 142 file bytes against 6 * 96000 * 3 s * 3
  // bytes = 5184000.
  EXPECT_DOUBLE_EQ(flac.GetRatio(), double(flac.FileLength) / (6.0 * 96000 * 3 * 3) * 100);

  // More samples than 32 bits hold (a day and more at 48 kHz).
  WriteAll(file, "fLaC" + BlockHeader(0, true, 34) + StreamInfo(48000, 2, 16, 0x123456789ull));
  ASSERT_TRUE(flac.ReadStreamInfo(file));
  // Losing the four bits in byte 13 would leave 0x23456789 here.
  EXPECT_EQ(flac.Samples, 0x123456789ll);
  EXPECT_NEAR(flac.GetDuration(), 0x123456789ll / 48000.0, 1e-6);

  // Another block first: the stream information is still found behind it.
  WriteAll(file, "fLaC" + BlockHeader(1, false, 20) + std::string(20, '\xAA') + BlockHeader(0, true, 34) + info);
  ASSERT_TRUE(flac.ReadStreamInfo(file));
  EXPECT_TRUE(flac.IsValid());
  EXPECT_EQ(flac.SampleRate, 96000u);

  // Read but not FLAC: another marker with the same byte sum, a lone padding block,
  // an unknown sample count.
  for (const std::string& bytes :
       {"aCfL" + BlockHeader(0, true, 34) + info, "fLaC" + BlockHeader(1, true, 40) + std::string(40, '\0'),
        "fLaC" + BlockHeader(0, true, 34) + StreamInfo(44100, 2, 16, 0)}) {
    // The same object held valid 96 kHz values a moment ago, so the zeros below also show that
    // nothing stale survives a new read.
    WriteAll(file, bytes);
    EXPECT_TRUE(flac.ReadStreamInfo(file));
    EXPECT_FALSE(flac.IsValid());
    EXPECT_EQ(flac.GetDuration(), 0);
    EXPECT_EQ(flac.GetRatio(), 0);
  }
  // Too short to hold a header, or missing.
  WriteAll(file, "fLaC" + BlockHeader(0, true, 34) + "abc");
  // These 11 bytes fail the read itself, while the inputs above returned true and were merely not
  // valid.
  EXPECT_FALSE(flac.ReadStreamInfo(file));
  EXPECT_FALSE(flac.IsValid());
  EXPECT_FALSE(flac.ReadStreamInfo(dir.file("missing.flac")));
}

TEST(FLACfileMatrix, FlacAndFFmpegFilesAgreeWithFFprobe) {
  REQUIRE_TOOL("flac");
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("ffprobe");
  TempDir dir;
  const std::string cd = "cd " + streamtest::Quoted(dir.path().string()) + " && ";
  struct Case {
    std::string name, command;
  };
  std::vector<Case> cases;
  // The command is left open at its end, so that the caller appends the output name or further
  // options.
  auto wav = [](int rate, int channels, int bits) {
    return "ffmpeg -v error -y -f lavfi -i 'sine=frequency=330:duration=1.3:sample_rate=" + std::to_string(rate) +
        "' -ac " + std::to_string(channels) + " -c:a pcm_s" + std::to_string(bits) + "le ";
  };
  for (auto [rate, channels, bits, block] : std::vector<std::tuple<int, int, int, int>>{{8000, 1, 16, 576},
                                                                                        {22050, 2, 16, 1152},
                                                                                        {44100, 2, 16, 4096},
                                                                                        {48000, 1, 24, 4608},
                                                                                        {96000, 2, 24, 16384}}) {
    // The name carries all four parameters, which keeps the parallel jobs from writing to the same
    // file.
    const std::string base = "flac-" + std::to_string(rate) + "-" + std::to_string(channels) + "ch-" +
        std::to_string(bits) + "b-" + std::to_string(block);
    cases.push_back({base + ".flac",
                     wav(rate, channels, bits) + base + ".wav && flac -s -f -b " + std::to_string(block) + " -o " +
                         base + ".flac " + base + ".wav"});
  }
  // The later -c:a overrides the PCM codec that wav() has already put in the command.
  cases.push_back({"ffmpeg-32000.flac", wav(32000, 2, 16) + "-c:a flac ffmpeg-32000.flac"});

  std::vector<std::future<int>> jobs;
  for (const auto& c : cases)
    jobs.push_back(std::async(std::launch::async, [cmd = cd + c.command] { return testsupport::Run(cmd); }));
  std::vector<std::string> names;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // get() waits for the encoder, so the file is complete before it is copied or probed below.
    ASSERT_EQ(jobs[i].get(), 0) << cases[i].name;
    names.push_back(cases[i].name);
  }
  // Behind an ID3v2 tag, as some taggers leave them.
  for (std::size_t i = 0, n = names.size(); i < n; ++i) {
    WriteAll(dir.file("tag-" + names[i]), streamtest::ID3v2Tag(5000) + testsupport::ReadAll(dir.file(names[i])));
    names.push_back("tag-" + names[i]);
  }
  // ffprobe reads each untagged file; its twin behind the tag holds the same audio.
  std::vector<std::shared_future<streamtest::Probe>> probes;
  for (std::size_t i = 0; i < names.size() / 2; ++i)
    probes.push_back(std::async(std::launch::async, [f = dir.file(names[i])] { return streamtest::FFprobe(f); }));
  // Repeats the futures so that probes[i] matches names[i] in the tagged half too; they are shared
  // because get() is called on each twice.
  for (std::size_t i = 0, n = probes.size(); i < n; ++i) probes.push_back(probes[i]);
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const streamtest::Probe& p = probes[i].get();
    ASSERT_TRUE(p.ok);
    TFLACfile flac;
    ASSERT_TRUE(flac.ReadStreamInfo(dir.file(names[i])));
    ASSERT_TRUE(flac.IsValid());
    EXPECT_EQ(flac.ID3v2Size, names[i].rfind("tag-", 0) == 0 ? 5000 : 0);
    EXPECT_EQ(int(flac.SampleRate), p.sampleRate);
    EXPECT_EQ(flac.Channels, p.channels);
    EXPECT_EQ(flac.BitsPerSample, p.bits);
    EXPECT_TRUE(Near(flac.GetDuration(), p.duration, 0.01));
    // 1.3 seconds is the sine length requested in wav().
    EXPECT_TRUE(Near(flac.GetDuration(), 1.3, 0.001));
    const double raw = double(p.channels) * p.sampleRate * p.duration * p.bits / 8;
    EXPECT_TRUE(Near(flac.GetRatio(), double(flac.FileLength) / raw * 100, 0.01));
  }
}
