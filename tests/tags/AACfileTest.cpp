/*
 * Checks what TAACfile::ReadStreamInfo reports for raw AAC files. BitWriter packs header fields
 * bit by bit; AdtsFrame uses it to build frames for the ADTS test, while the ADIF test writes its
 * header with it directly. Those streams go to a temporary file and are read back, so the expected
 * values follow from the fields written. The last test instead encodes sine tones with ffmpeg and
 * takes its expected values from ffprobe, for plain files and for copies behind an ID3v2 tag.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <string>
#include <vector>

#include "tags/QUMA_AAC.h"
#include "tests/support/TestSupport.h"
#include "tests/tags/StreamReadersTest.h"

using streamtest::Near;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

// Bits appended most significant first.
class BitWriter {
public:
  void Put(std::uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      // A zero byte is added just before its first bit, so back() below exists and a last, partly
      // filled byte is padded with zero bits.
      if (bits_ % 8 == 0) bytes_ += '\0';
      if ((value >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (0x80 >> (bits_ % 8)));
      ++bits_;
    }
  }
  void Put(const char* text) {
    while (*text) Put(static_cast<std::uint8_t>(*text++), 8);
  }
  const std::string& Bytes() const { return bytes_; }

private:
  std::string bytes_;
  std::size_t bits_ = 0;
};

// One ADTS frame of `length` bytes in the current layout.
std::string AdtsFrame(std::uint32_t length, std::uint32_t fullness, int object = 1, int rateIndex = 4, int channels = 2,
                      bool mpeg2 = false) {
  // The fields add up to 56 bits, exactly the 7 bytes of an ADTS header without CRC. With the
  // defaults the second byte is 0xF1; mpeg2 sets one more bit and makes it 0xF9.
  BitWriter w;
  w.Put(0xFFF, 12);
  w.Put(mpeg2, 1);
  w.Put(0, 2);  // layer
  w.Put(1, 1);  // no CRC
  w.Put(object, 2);
  w.Put(rateIndex, 4);
  w.Put(0, 1);
  w.Put(channels, 3);
  w.Put(0, 4);  // original, home, copyright bits
  w.Put(length, 13);
  w.Put(fullness, 11);
  w.Put(0, 2);  // one raw data block
  std::string frame = w.Bytes();
  // The frame is never cut below its header: length 0 still gives 7 bytes, whose length field says
  // 0.
  frame.resize(std::max<std::size_t>(length, frame.size()), '\0');
  return frame;
}

}  // namespace

TEST(AACfileRead, AdtsFramesAreAveraged) {
  TempDir dir;
  const std::string file = dir.file("a.aac");
  // One object serves every read below, so values left over from an earlier file would fail the
  // later checks.
  TAACfile aac;

  // 500 variable-bit-rate frames, then an ID3v1 tag.
  std::string audio;
  // Lengths run from 200 to 349 bytes, so the first frame alone would give a wrong average. A
  // fullness field with all 11 bits set marks a variable bit rate.
  for (int i = 0; i < 500; ++i) audio += AdtsFrame(200 + (i * 37) % 150, 0x7FF);
  WriteAll(file, audio + streamtest::ID3v1Tag());
  ASSERT_TRUE(aac.ReadStreamInfo(file));
  ASSERT_TRUE(aac.IsValid());
  EXPECT_EQ(aac.GetHeaderType(), "ADTS");
  EXPECT_EQ(aac.MPEGVersionID, AAC_MPEG_VERSION_4);
  EXPECT_EQ(aac.GetProfile(), "AAC LC");
  EXPECT_EQ(aac.SampleRate, 44100u);
  EXPECT_EQ(aac.Channels, 2);
  EXPECT_EQ(aac.BitRateTypeID, AAC_BITRATE_TYPE_VBR);
  const double seconds = 500 * 1024 / 44100.0;
  // audio leaves out the 128-byte ID3v1 tag; counting it would raise the rate by about 88 bit/s.
  EXPECT_EQ(aac.BitRate, std::lround(audio.size() * 8 / seconds));
  EXPECT_NEAR(aac.GetDuration(), seconds, 0.001);

  // A constant bit rate is taken from the first frame alone.
  audio = AdtsFrame(300, 0x120, 0, 3, 1, true) + AdtsFrame(600, 0x120, 0, 3, 1, true);
  WriteAll(file, streamtest::ID3v2Tag(4000) + audio);
  ASSERT_TRUE(aac.ReadStreamInfo(file));
  EXPECT_EQ(aac.ID3v2Size, 4000);
  EXPECT_EQ(aac.BitRateTypeID, AAC_BITRATE_TYPE_CBR);
  EXPECT_EQ(aac.MPEGVersionID, AAC_MPEG_VERSION_2);
  EXPECT_EQ(aac.GetProfile(), "AAC Main");
  EXPECT_EQ(aac.SampleRate, 48000u);
  EXPECT_EQ(aac.Channels, 1);
  // 300 bytes per 1024 samples at 48000 Hz is 112500 bit/s; averaging in the 600-byte frame would
  // give 168750.
  EXPECT_EQ(aac.BitRate, std::lround(300 * 8 * 48000 / 1024.0));
  // 900 is both frames without the 4000-byte tag: 7200 bits at 112500 bit/s, or 0.064 s.
  EXPECT_NEAR(aac.GetDuration(), 900.0 * 8 / aac.BitRate, 1e-9);

  // Frame lengths shorter than a header end the walk instead of looping on the spot.
  WriteAll(file, AdtsFrame(0, 0x7FF) + std::string(100, '\0'));
  ASSERT_TRUE(aac.ReadStreamInfo(file));
  EXPECT_EQ(aac.HeaderTypeID, AAC_HEADER_TYPE_ADTS);
  EXPECT_FALSE(aac.IsValid());
  EXPECT_EQ(aac.GetDuration(), 0);

  // Neither header, or no file.
  WriteAll(file, std::string(1000, '\x12'));
  // The result tells that the file could be read, not that a stream was found in it; IsValid()
  // tells that.
  ASSERT_TRUE(aac.ReadStreamInfo(file));
  EXPECT_EQ(aac.GetHeaderType(), "Unknown");
  EXPECT_FALSE(aac.IsValid());
  EXPECT_FALSE(aac.ReadStreamInfo(dir.file("missing.aac")));
}

TEST(AACfileRead, AdifHeader) {
  TempDir dir;
  const std::string file = dir.file("a.aac");
  TAACfile aac;
  for (bool copyright : {false, true}) {
    for (bool variable : {false, true}) {
      SCOPED_TRACE(std::string(copyright ? "copyright " : "") + (variable ? "variable" : "constant"));
      BitWriter w;
      w.Put("ADIF");
      w.Put(copyright, 1);
      // Nine characters of 8 bits move the later fields by whole bytes.
      if (copyright) w.Put("abcdefghi");  // 72-bit identifier
      w.Put(0, 2);  // original, home
      w.Put(variable, 1);
      w.Put(96000, 23);
      w.Put(0, 4);  // one program configuration
      // These 20 bits are there for a constant rate alone and shift what follows by half a byte,
      // so the fields after them are tested at two alignments.
      if (!variable) w.Put(0x12345, 20);  // buffer fullness
      w.Put(0, 4);  // element tag
      w.Put(1, 2);  // LC
      w.Put(6, 4);  // 24000 Hz
      w.Put(1, 4);  // front, side, back and LFE elements
      w.Put(1, 4);
      w.Put(0, 4);
      w.Put(1, 2);
      // The zeros stand for audio: 12000 bytes at 96000 bit/s last one second, and the header adds
      // a little, as the duration is expected to count the whole file.
      WriteAll(file, w.Bytes() + std::string(12000, '\0'));
      ASSERT_TRUE(aac.ReadStreamInfo(file));
      ASSERT_TRUE(aac.IsValid());
      EXPECT_EQ(aac.GetHeaderType(), "ADIF");
      EXPECT_EQ(aac.BitRateTypeID, variable ? AAC_BITRATE_TYPE_VBR : AAC_BITRATE_TYPE_CBR);
      EXPECT_EQ(aac.BitRate, 96000u);
      EXPECT_EQ(aac.MPEGVersionID, AAC_MPEG_VERSION_4);
      EXPECT_EQ(aac.GetProfile(), "AAC LC");
      EXPECT_EQ(aac.SampleRate, 24000u);
      // One front, one side, no back and one LFE element make 3.
      EXPECT_EQ(aac.Channels, 3);
      EXPECT_DOUBLE_EQ(aac.GetDuration(), double(aac.FileLength) * 8 / 96000);
    }
  }
}

TEST(AACfileMatrix, FFmpegAdtsFilesAgreeWithFFprobe) {
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("ffprobe");
  TempDir dir;
  const std::string cd = "cd " + streamtest::Quoted(dir.path().string()) + " && ";
  std::vector<std::string> names;
  // Declared after dir, so on an early return these futures are destroyed first, and that waits
  // for commands still running in the directory.
  std::vector<std::future<int>> jobs;
  for (auto [rate, channels, kbits] : std::vector<std::tuple<int, int, int>>{
           {8000, 1, 24}, {16000, 1, 32}, {22050, 2, 64}, {44100, 2, 128}, {48000, 2, 160}, {96000, 2, 256}}) {
    const std::string name = "ff-" + std::to_string(rate) + "-" + std::to_string(channels) + "ch.aac";
    names.push_back(name);
    const std::string cmd = cd +
        "ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:duration=1.4:sample_rate=" + std::to_string(rate) +
        "' -ac " + std::to_string(channels) + " -c:a aac -b:a " + std::to_string(kbits) + "k -f adts " + name;
    jobs.push_back(std::async(std::launch::async, [cmd] { return testsupport::Run(cmd); }));
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) ASSERT_EQ(jobs[i].get(), 0) << names[i];
  // n is fixed beforehand because the loop appends to names. The six plain names stay in front,
  // and the twin of names[i] lands at i + 6.
  for (std::size_t i = 0, n = names.size(); i < n; ++i) {
    WriteAll(dir.file("tag-" + names[i]), streamtest::ID3v2Tag(8000) + testsupport::ReadAll(dir.file(names[i])));
    names.push_back("tag-" + names[i]);
  }
  // ffprobe reads each untagged file; its twin behind the tag holds the same audio.
  std::vector<std::shared_future<streamtest::Probe>> probes;
  for (std::size_t i = 0; i < names.size() / 2; ++i)
    probes.push_back(std::async(std::launch::async, [f = dir.file(names[i])] { return streamtest::FFprobe(f); }));
  // Copies of a shared_future share one result, so probes[i + 6] answers for the tagged twin
  // without another ffprobe run.
  for (std::size_t i = 0, n = probes.size(); i < n; ++i) probes.push_back(probes[i]);
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const streamtest::Probe& p = probes[i].get();
    ASSERT_TRUE(p.ok);
    ASSERT_GT(p.packets, 0);
    TAACfile aac;
    ASSERT_TRUE(aac.ReadStreamInfo(dir.file(names[i])));
    ASSERT_TRUE(aac.IsValid());
    EXPECT_EQ(aac.GetHeaderType(), "ADTS");
    EXPECT_EQ(int(aac.SampleRate), p.sampleRate);
    EXPECT_EQ(aac.Channels, p.channels);
    // ffprobe only estimates the length of a raw ADTS stream; its frame count times
    // 1024 samples is the exact one.
    const double seconds = p.packets * 1024.0 / p.sampleRate;
    // Without the tag's bytes both twins have the same amount of audio and must give the same bit
    // rate.
    const double audio = double(aac.FileLength - aac.ID3v2Size);
    EXPECT_TRUE(Near(aac.GetDuration(), seconds, 0.01));
    EXPECT_TRUE(Near(aac.BitRate, audio * 8 / seconds, 0.01));
  }
}
