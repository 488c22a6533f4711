#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "tags/QUMA_MPEG.h"
#include "tests/support/TestSupport.h"
#include "tests/tags/StreamReadersTest.h"

using streamtest::Near;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

// `n` frames of silence with the header bytes FF b1 b2 b3, each `length` bytes long.
std::string Frames(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::size_t length, int n) {
  std::string frame(length, '\0');
  frame[0] = '\xFF';
  frame[1] = static_cast<char>(b1);
  frame[2] = static_cast<char>(b2);
  frame[3] = static_cast<char>(b3);
  std::string out;
  for (int i = 0; i < n; ++i) out += frame;
  return out;
}

void PutBE32(std::string& s, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// MPEG 1 layer III, 128 kbit/s, 44100 Hz: 417-byte frames.
constexpr std::uint8_t kM1L3 = 0xFB, kM1L3Rate = 0x90;
constexpr std::size_t kM1L3Size = 417;
// MPEG 2 layer III, 32 kbit/s, 22050 Hz: 104-byte frames.
constexpr std::uint8_t kM2L3 = 0xF3, kM2L3Rate = 0x40;
constexpr std::size_t kM2L3Size = 104;
constexpr std::uint8_t kStereo = 0x00, kMono = 0xC0;

// A Xing header with every field at `at` of the first frame.
std::string WithXing(std::string audio, std::size_t at, std::uint32_t frames, std::uint32_t bytes, const char* vendor,
                     std::uint32_t flags = 0x0F) {
  std::memcpy(&audio[at], "Xing", 4);
  PutBE32(audio, at + 4, flags);
  std::size_t pos = at + 8;
  if (flags & 1) PutBE32(audio, pos, frames), pos += 4;
  if (flags & 2) PutBE32(audio, pos, bytes), pos += 4;
  if (flags & 4) pos += 100;
  if (flags & 8) PutBE32(audio, pos, 57), pos += 4;
  std::memcpy(&audio[pos], vendor, std::strlen(vendor));
  return audio;
}

struct Reader {
  TempDir dir;
  TMPEGaudio mpeg;
  bool Read(const std::string& bytes) {
    const std::string file = dir.file("a.mp3");
    WriteAll(file, bytes);
    return mpeg.ReadStreamInfo(file);
  }
};

}  // namespace

// Frame lengths the stream layout fixes: layer I counts four-byte slots over 384
// samples in every MPEG version; layers II and III count bytes.
TEST(MPEGaudioFrame, LengthFollowsVersionLayerAndPadding) {
  struct Case {
    std::uint8_t b1, b2;
    std::uint32_t length;
  } cases[] = {
      {0xFB, 0x90, 417},  // MPEG 1 layer III 128 kbit/s 44100 Hz
      {0xFB, 0x92, 418},  // the same, padded
      {0xFF, 0x10, 32},  // MPEG 1 layer I 32 kbit/s 44100 Hz: 8 whole slots
      {0xFF, 0x12, 36},  // the same, padded by one slot
      {0xF7, 0x44, 128},  // MPEG 2 layer I 64 kbit/s 24000 Hz: 384 samples per frame
      {0xF7, 0x46, 132},  // the same, padded
      {0xF3, 0x40, 104},  // MPEG 2 layer III 32 kbit/s 22050 Hz
      {0xE3, 0x18, 72},  // MPEG 2.5 layer III 8 kbit/s 8000 Hz
      {0xFD, 0xE4, 1152},  // MPEG 1 layer II 384 kbit/s 48000 Hz
      {0xF5, 0xE8, 1440},  // MPEG 2 layer II 160 kbit/s 16000 Hz
      {0xE5, 0xE8, 2880},  // MPEG 2.5 layer II 160 kbit/s 8000 Hz
  };
  for (const auto& c : cases) {
    const std::uint8_t b[4] = {0xFF, c.b1, c.b2, 0x00};
    ASSERT_TRUE(mpeg::IsFrameHeader(b)) << std::hex << int(c.b1) << " " << int(c.b2);
    EXPECT_EQ(mpeg::FrameLengthOf(mpeg::DecodeHeader(b)), c.length) << std::hex << int(c.b1) << " " << int(c.b2);
  }
  // Free format, bad bit rate, reserved version, layer, sample rate and emphasis fail.
  for (const auto& bad : {std::vector<std::uint8_t>{0xFF, 0xFB, 0x00, 0x00},
                          {0xFF, 0xFB, 0xF0, 0x00},
                          {0xFF, 0xEB, 0x90, 0x00},
                          {0xFF, 0xF9, 0x90, 0x00},
                          {0xFF, 0xFB, 0x9C, 0x00},
                          {0xFF, 0xFB, 0x90, 0x02},
                          {0xFE, 0xFB, 0x90, 0x00}})
    EXPECT_FALSE(mpeg::IsFrameHeader(bad.data()));
}

TEST(MPEGaudioRead, EmptyAndUnreadableFiles) {
  Reader r;
  EXPECT_FALSE(r.mpeg.ReadStreamInfo(r.dir.file("missing.mp3")));
  EXPECT_EQ(r.mpeg.GetChannelMode(), "Unknown");
  EXPECT_EQ(r.mpeg.GetSampleRate(), 0);

  // Not audio at all: the file was read, no frame found, nothing reported.
  std::string noise(10000, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919) % 251);
  EXPECT_TRUE(r.Read(noise));
  EXPECT_FALSE(r.mpeg.Frame.Found);
  EXPECT_EQ(r.mpeg.GetDuration(), 0);
  EXPECT_EQ(r.mpeg.GetBitRate(), 0);
  EXPECT_EQ(r.mpeg.GetEncoder(), "Unknown");
  EXPECT_TRUE(r.Read(""));
  EXPECT_FALSE(r.mpeg.Frame.Found);
}

TEST(MPEGaudioRead, ShortFileIsReadWithoutVbrHeader) {
  // Three frames: shorter than the search window and than the signature window.
  Reader r;
  const std::string audio = Frames(kM1L3, kM1L3Rate, kStereo, kM1L3Size, 3);
  ASSERT_TRUE(r.Read(audio));
  ASSERT_TRUE(r.mpeg.Frame.Found);
  EXPECT_EQ(r.mpeg.Frame.Position, 0);
  EXPECT_EQ(r.mpeg.GetBitRate(), 128);
  EXPECT_EQ(r.mpeg.GetSampleRate(), 44100);
  EXPECT_EQ(r.mpeg.GetChannelMode(), "Stereo");
  EXPECT_DOUBLE_EQ(r.mpeg.GetDuration(), 3.0 * kM1L3Size * 8 / 128000);

  // A single frame has no successor to confirm it.
  ASSERT_TRUE(r.Read(Frames(kM1L3, kM1L3Rate, kStereo, kM1L3Size, 1)));
  EXPECT_FALSE(r.mpeg.Frame.Found);
}

TEST(MPEGaudioRead, FalseSyncAndJunkBeforeTheAudio) {
  Reader r;
  // A lone header-looking group whose successor is not a header is passed over.
  std::string junk = std::string("\xFF\xFB\x90\x00", 4) + std::string(500, '\x11');
  std::string audio = Frames(kM1L3, kM1L3Rate, kMono, kM1L3Size, 20);
  ASSERT_TRUE(r.Read(junk + audio));
  ASSERT_TRUE(r.mpeg.Frame.Found);
  EXPECT_EQ(r.mpeg.Frame.Position, static_cast<std::int64_t>(junk.size()));
  EXPECT_EQ(r.mpeg.GetChannelMode(), "Mono");

  // More junk than the first window searches: the frame is found in the middle of the
  // rest, and the duration counts the audio from that frame on.
  junk = std::string(5000, '\x11');
  const std::string file = junk + audio;
  ASSERT_TRUE(r.Read(file));
  ASSERT_TRUE(r.mpeg.Frame.Found);
  EXPECT_GE(r.mpeg.Frame.Position, static_cast<std::int64_t>(file.size() / 2));
  EXPECT_EQ((r.mpeg.Frame.Position - std::int64_t(junk.size())) % std::int64_t(kM1L3Size), 0);
  EXPECT_DOUBLE_EQ(r.mpeg.GetDuration(), double(file.size() - r.mpeg.Frame.Position) * 8 / 128000);
}

// An APEv2 tag of `items` bytes of items, with a header and a footer.
std::string APEv2Tag(std::uint32_t items) {
  auto part = [&](std::uint32_t flags) {
    std::string p = "APETAGEX";
    for (std::uint32_t v : {2000u, items + 32, 0u, flags})
      for (int i = 0; i < 4; ++i) p += static_cast<char>(v >> (8 * i));
    return p + std::string(8, '\0');
  };
  return part(0xA0000000u) + std::string(items, 'i') + part(0x80000000u);
}

TEST(MPEGaudioRead, TagsAroundTheAudioAreLeftOut) {
  const std::string audio = Frames(kM1L3, kM1L3Rate, kStereo, kM1L3Size, 30);
  struct Case {
    const char* name;
    std::string after;  // what follows the audio
    std::int64_t ape;  // the APEv2 tag's bytes
    bool v1;
  };
  for (const Case& c : {Case{"ID3v1", streamtest::ID3v1Tag(), 0, true}, Case{"APEv2", APEv2Tag(50000), 50064, false},
                        Case{"APEv2 and ID3v1", APEv2Tag(3000) + streamtest::ID3v1Tag(), 3064, true}}) {
    SCOPED_TRACE(c.name);
    Reader r;
    ASSERT_TRUE(r.Read(streamtest::ID3v2Tag(20000) + audio + c.after));
    ASSERT_TRUE(r.mpeg.Frame.Found);
    EXPECT_EQ(r.mpeg.ID3v2Size, 20000);
    EXPECT_EQ(r.mpeg.ID3v1Present, c.v1);
    EXPECT_EQ(r.mpeg.APEv2Size, c.ape);
    EXPECT_EQ(r.mpeg.Frame.Position, 20000);
    EXPECT_DOUBLE_EQ(r.mpeg.GetDuration(), double(audio.size()) * 8 / 128000);
  }
}

TEST(MPEGaudioRead, XingHeader) {
  Reader r;
  // 1000 frames at 44100 Hz, MPEG 1 layer III: 1000 × 1152 / 44100 s.
  std::string audio = WithXing(Frames(kM1L3, kM1L3Rate, kStereo, kM1L3Size, 10), 36, 1000, 1000 * 300, "LAME3.90");
  ASSERT_TRUE(r.Read(audio));
  ASSERT_TRUE(r.mpeg.VBR.Found);
  EXPECT_EQ(r.mpeg.VBR.ID, "Xing");
  EXPECT_EQ(r.mpeg.VBR.Frames, 1000u);
  EXPECT_EQ(r.mpeg.VBR.Scale, 57);
  EXPECT_NEAR(r.mpeg.GetDuration(), 26.12, 0.005);
  EXPECT_EQ(r.mpeg.GetBitRate(), 92);  // 300 bytes a frame
  EXPECT_EQ(r.mpeg.GetEncoder(), "LAME 3.90");

  // A mono MPEG 2 frame has shorter side information: the header is 13 bytes in.
  audio = WithXing(Frames(kM2L3, kM2L3Rate, kMono, kM2L3Size, 10), 13, 500, 500 * 80, "GOGO1.0");
  ASSERT_TRUE(r.Read(audio));
  ASSERT_TRUE(r.mpeg.VBR.Found);
  EXPECT_DOUBLE_EQ(r.mpeg.GetDuration(), 500.0 * 576 / 22050);
  EXPECT_EQ(r.mpeg.GetEncoder(), "GoGo");
  // ...and not at the stereo offset.
  audio = WithXing(Frames(kM2L3, kM2L3Rate, kMono, kM2L3Size, 10), 21, 500, 500 * 80, "GOGO1.0");
  ASSERT_TRUE(r.Read(audio));
  EXPECT_FALSE(r.mpeg.VBR.Found);

  // Fields follow the flags: without a frame count the size gives the duration.
  audio = WithXing(Frames(kM1L3, kM1L3Rate, kStereo, kM1L3Size, 10), 36, 0, 4170, "", 0x02);
  ASSERT_TRUE(r.Read(audio));
  ASSERT_TRUE(r.mpeg.VBR.Found);
  EXPECT_EQ(r.mpeg.VBR.Frames, 0u);
  EXPECT_EQ(r.mpeg.VBR.Bytes, 4170u);
  EXPECT_DOUBLE_EQ(r.mpeg.GetDuration(), 10.0 * kM1L3Size * 8 / 128000);
  EXPECT_EQ(r.mpeg.GetEncoder(), "Xing");
}

TEST(MPEGaudioRead, VbriHeaderSits32BytesAfterTheHeaderInEveryMode) {
  Reader r;
  for (std::uint8_t mode : {kStereo, kMono}) {
    std::string audio = Frames(kM2L3, kM2L3Rate, mode, kM2L3Size, 10);
    std::memcpy(&audio[36], "VBRI", 4);
    audio[36 + 9] = 75;
    PutBE32(audio, 36 + 10, 1234 * 90);
    PutBE32(audio, 36 + 14, 1234);
    ASSERT_TRUE(r.Read(audio));
    ASSERT_TRUE(r.mpeg.VBR.Found) << int(mode);
    EXPECT_EQ(r.mpeg.VBR.ID, "VBRI");
    EXPECT_EQ(r.mpeg.VBR.Scale, 75);
    EXPECT_DOUBLE_EQ(r.mpeg.GetDuration(), 1234.0 * 576 / 22050);
    EXPECT_EQ(r.mpeg.GetEncoder(), "FhG");
  }
}

TEST(MPEGaudioRead, EncoderSignatureNearTheEnd) {
  Reader r;
  std::string audio = Frames(kM1L3, kM1L3Rate, kStereo, kM1L3Size, 20);
  std::memcpy(&audio[audio.size() - 300], "LAME3.90", 8);
  ASSERT_TRUE(r.Read(audio));
  EXPECT_EQ(r.mpeg.EncoderID, "LAME3.90");
  EXPECT_EQ(r.mpeg.GetEncoder(), "LAME 3.90");
  // Behind an ID3v1 tag the signature window ends where the tag starts.
  ASSERT_TRUE(r.Read(audio + streamtest::ID3v1Tag()));
  EXPECT_EQ(r.mpeg.GetEncoder(), "LAME 3.90");
  // Further back than five frames it is out of reach.
  audio = Frames(kM1L3, kM1L3Rate, kStereo, kM1L3Size, 20);
  std::memcpy(&audio[audio.size() - 6 * kM1L3Size], "LAME3.90", 8);
  ASSERT_TRUE(r.Read(audio));
  EXPECT_EQ(r.mpeg.EncoderID, "");
}

TEST(MPEGaudioRead, ConstantBitRateEncoderGuess) {
  Reader r;
  struct Case {
    std::uint8_t b1, b3;
    const char* encoder;
  } cases[] = {
      {0xFA, 0x44, "LAME"},  // protected and original, joint stereo
      {0xFB, 0x44, "FhG"},  // original only
      {0xFB, 0x00, "Blade"},  // stereo at 128 kbit/s or less
      {0xFB, 0x4C, "Xing"},  // copyright and original, unprotected
      {0xFA, 0x80, "Shine"},  // dual channel, protected
  };
  for (const auto& c : cases) {
    std::string audio = Frames(c.b1, kM1L3Rate, c.b3, kM1L3Size, 12);
    for (std::size_t i = 0; i < audio.size(); i += kM1L3Size) audio[i + 6] = 1;  // not an empty frame
    ASSERT_TRUE(r.Read(audio));
    ASSERT_TRUE(r.mpeg.Frame.Found);
    EXPECT_EQ(r.mpeg.GetEncoder(), c.encoder) << c.encoder;
  }
  ASSERT_TRUE(r.Read(Frames(0xFD, 0x80, 0x44, 417, 12)));  // layer II
  EXPECT_EQ(r.mpeg.GetEncoder(), "QDesign");
}

// Files made by independent encoders, checked against ffprobe.
namespace {

struct Encoded {
  std::string name;  // file name, also the case's label
  std::string command;  // shell command writing the file, run in the matrix folder
};

std::vector<Encoded> Encodings() {
  const std::string lame = "lame --silent ";
  const std::string ff = "ffmpeg -v error -y -i in.wav ";
  return {
      {"lame-cbr128-44k.mp3", lame + "-b 128 in.wav lame-cbr128-44k.mp3"},
      {"lame-v2-44k.mp3", lame + "-V 2 in.wav lame-v2-44k.mp3"},
      {"lame-cbr64-48k-mono.mp3", lame + "-b 64 -m m --resample 48 in.wav lame-cbr64-48k-mono.mp3"},
      {"lame-cbr32-22k-mono.mp3", lame + "-b 32 -m m --resample 22.05 in.wav lame-cbr32-22k-mono.mp3"},
      {"lame-v5-16k-mono.mp3", lame + "-V 5 -m m --resample 16 in.wav lame-v5-16k-mono.mp3"},
      {"lame-v4-24k.mp3", lame + "-V 4 --resample 24 in.wav lame-v4-24k.mp3"},
      {"lame-cbr16-8k.mp3", lame + "-b 16 -m s --resample 8 in.wav lame-cbr16-8k.mp3"},
      {"lame-v6-11k-mono.mp3", lame + "-V 6 -m m --resample 11.025 in.wav lame-v6-11k-mono.mp3"},
      {"lame-cbr96-nohdr.mp3", lame + "-t -b 96 in.wav lame-cbr96-nohdr.mp3"},
      {"ff-lame-cbr192-48k.mp3", ff + "-ar 48000 -c:a libmp3lame -b:a 192k ff-lame-cbr192-48k.mp3"},
      {"ff-lame-vbr-32k.mp3", ff + "-ar 32000 -c:a libmp3lame -q:a 3 ff-lame-vbr-32k.mp3"},
      {"ff-shine-128-44k.mp3", ff + "-c:a libshine -b:a 128k ff-shine-128-44k.mp3"},
      {"ff-mp2-192-48k.mp2", ff + "-ar 48000 -c:a mp2 -b:a 192k ff-mp2-192-48k.mp2"},
      {"ff-mp2-64-24k-mono.mp2", ff + "-ar 24000 -ac 1 -c:a mp2 -b:a 64k ff-mp2-64-24k-mono.mp2"},
      {"ff-twolame-160-32k.mp2", ff + "-ar 32000 -c:a libtwolame -b:a 160k ff-twolame-160-32k.mp2"},
      {"ff-twolame-48-16k-mono.mp2", ff + "-ar 16000 -ac 1 -c:a libtwolame -b:a 48k ff-twolame-48-16k-mono.mp2"},
      // ffmpeg's defaults write the "Info" frame of a mono file at 56 kbit/s before
      // 64 kbit/s audio.
      {"ff-info-64-44k-mono.mp3", "ffmpeg -v error -y -f lavfi -i sine=d=3 ff-info-64-44k-mono.mp3"},
      {"ff-info-128-44k.mp3", "ffmpeg -v error -y -f lavfi -i sine=d=3 -ac 2 ff-info-128-44k.mp3"},
  };
}

// Hand-made streams of silent frames for what no Debian tool writes: layer I and VBRI.
void WriteHandMade(const TempDir& dir) {
  // 128 kbit/s at 44100 Hz: 34 whole slots, 136 bytes, in every unpadded frame.
  WriteAll(dir.file("hand-l1-m1-44k.mp1"), Frames(0xFF, 0x40, 0x00, 136, 200));
  WriteAll(dir.file("hand-l1-m2-24k-mono.mp1"), Frames(0xF7, 0x44, kMono, 128, 150));
  std::string vbri = Frames(kM1L3, kM1L3Rate, kStereo, kM1L3Size, 80);
  std::memcpy(&vbri[36], "VBRI", 4);
  vbri[36 + 5] = 1;  // version
  PutBE32(vbri, 36 + 10, static_cast<std::uint32_t>(vbri.size()));
  PutBE32(vbri, 36 + 14, 80);
  WriteAll(dir.file("hand-vbri-44k.mp3"), vbri);
}

}  // namespace

TEST(MPEGaudioMatrix, IndependentEncodersAgreeWithFFprobe) {
  REQUIRE_TOOL("ffmpeg");
  REQUIRE_TOOL("ffprobe");
  REQUIRE_TOOL("lame");
  TempDir dir;
  const std::string cd = "cd " + streamtest::Quoted(dir.path().string()) + " && ";
  ASSERT_EQ(testsupport::Run(cd +
                             "ffmpeg -v error -f lavfi -i 'sine=frequency=440:duration=1.5:sample_rate=44100'"
                             " -ac 2 -y in.wav"),
            0);
  std::vector<std::string> names;
  std::vector<std::future<int>> jobs;
  for (const auto& e : Encodings()) {
    names.push_back(e.name);
    jobs.push_back(std::async(std::launch::async, [cmd = cd + e.command] { return testsupport::Run(cmd); }));
  }
  for (std::size_t i = 0; i < jobs.size(); ++i) ASSERT_EQ(jobs[i].get(), 0) << names[i];
  WriteHandMade(dir);
  for (const char* hand : {"hand-l1-m1-44k.mp1", "hand-l1-m2-24k-mono.mp1", "hand-vbri-44k.mp3"}) names.push_back(hand);
  // Every file once more behind a large ID3v2 tag, and once more before a large APEv2
  // tag that mutagen adds (a cover of 100 KB).
  const std::string tag = streamtest::ID3v2Tag(30000);
  const std::size_t untagged = names.size();
  std::string apeFiles;
  for (std::size_t i = 0; i < untagged; ++i) {
    WriteAll(dir.file("tag-" + names[i]), tag + testsupport::ReadAll(dir.file(names[i])));
    names.push_back("tag-" + names[i]);
  }
  for (std::size_t i = 0; i < untagged; ++i) {
    WriteAll(dir.file("ape-" + names[i]), testsupport::ReadAll(dir.file(names[i])));
    apeFiles += " " + streamtest::Quoted(dir.file("ape-" + names[i]));
    names.push_back("ape-" + names[i]);
  }
  ASSERT_EQ(testsupport::Run("/usr/bin/python3 -c 'import sys\nfrom mutagen.apev2 import APEv2, APEBinaryValue\n"
                             "for f in sys.argv[1:]:\n  t = APEv2()\n  t[\"Title\"] = \"x\"\n"
                             "  t[\"Cover Art (Front)\"] = APEBinaryValue(b\"c.png\\0\" + bytes(100000))\n"
                             "  t.save(f)'" +
                             apeFiles),
            0);

  // ffprobe reads each untagged file (it counts a trailing APEv2 tag as audio); its twins
  // around the tags hold the same audio.
  std::vector<std::shared_future<streamtest::Probe>> probes;
  for (std::size_t i = 0; i < untagged; ++i)
    probes.push_back(std::async(std::launch::async, [f = dir.file(names[i])] { return streamtest::FFprobe(f); }));
  for (std::size_t i = untagged; i < names.size(); ++i) probes.push_back(probes[i % untagged]);
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const streamtest::Probe& p = probes[i].get();
    ASSERT_TRUE(p.ok);
    TMPEGaudio mpeg;
    ASSERT_TRUE(mpeg.ReadStreamInfo(dir.file(names[i])));
    ASSERT_TRUE(mpeg.Frame.Found);
    EXPECT_EQ(mpeg.GetSampleRate(), p.sampleRate);
    EXPECT_EQ(mpeg.GetChannelMode() == "Mono" ? 1 : 2, p.channels);
    if (names[i].rfind("tag-", 0) == 0) {
      EXPECT_EQ(mpeg.ID3v2Size, 30000);
    }
    if (names[i].rfind("ape-", 0) == 0) {
      EXPECT_GT(mpeg.APEv2Size, 100000);
    }
    EXPECT_TRUE(Near(mpeg.GetDuration(), p.duration, 0.01));
    // Bit rates are whole kbit/s: at low rates the rounding is more than 1%.
    EXPECT_NEAR(mpeg.GetBitRate() * 1000.0, p.bitRate, std::max(p.bitRate * 0.01, 500.0));
    if (names[i].find("ff-info-") != std::string::npos) {
      EXPECT_EQ(mpeg.VBR.ID, "Info");
      EXPECT_EQ(mpeg.GetBitRate() * 1000.0, p.bitRate);
    }
    if (names[i].find("lame") != std::string::npos && names[i].find("ff-") == std::string::npos) {
      EXPECT_EQ(mpeg.GetEncoder().substr(0, 4), "LAME");
    }
  }
}
