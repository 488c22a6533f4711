// The caps on an Ogg Vorbis file's header pages: a comment header cut into very many
// pages, or one too large, is refused by the reader and the writer with its reason, in
// a bounded time; one within the caps reads as mutagen reads it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/companion/InterfaceOGG.h"
#include "platform/core/Errors.h"
#include "tags/QUMA_OGG.h"
#include "tests/platform/companion/CompanionFixtures.h"
#include "tests/support/Sanitized.h"
#include "tests/support/WorkerRound.h"

using namespace fixtures;
using testsupport::ReadAll;
using testsupport::TempDir;
using testsupport::WriteAll;

namespace {

struct Page {
  std::uint8_t Flags = 0;
  std::string Granule;  // 8 bytes as they are
  std::string Serial;  // 4 bytes
  std::vector<std::uint8_t> Lacing;
  std::string Body;
};

std::uint32_t OggCrc(const std::string& bytes) {
  static const auto table = [] {
    std::vector<std::uint32_t> t(256);
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t r = i << 24;
      for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04c11db7u : r << 1;
      t[i] = r;
    }
    return t;
  }();
  std::uint32_t crc = 0;
  for (unsigned char c : bytes) crc = (crc << 8) ^ table[((crc >> 24) & 0xff) ^ c];
  return crc;
}

void Put32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

std::string PageBytes(const Page& p, std::uint32_t sequence) {
  std::string out = "OggS";
  out += '\0';
  out += static_cast<char>(p.Flags);
  out += p.Granule + p.Serial + std::string(8, '\0');
  Put32(out, 18, sequence);
  out += static_cast<char>(p.Lacing.size());
  for (std::uint8_t l : p.Lacing) out += static_cast<char>(l);
  out += p.Body;
  Put32(out, 22, OggCrc(out));
  return out;
}

std::vector<Page> ReadPages(const std::string& bytes) {
  std::vector<Page> pages;
  std::size_t at = 0;
  while (at + 27 <= bytes.size() && bytes.compare(at, 4, "OggS") == 0) {
    Page p;
    p.Flags = static_cast<std::uint8_t>(bytes[at + 5]);
    p.Granule = bytes.substr(at + 6, 8);
    p.Serial = bytes.substr(at + 14, 4);
    const std::size_t segments = static_cast<unsigned char>(bytes[at + 26]);
    std::size_t body = 0;
    for (std::size_t i = 0; i < segments; ++i) {
      p.Lacing.push_back(static_cast<std::uint8_t>(bytes[at + 27 + i]));
      body += p.Lacing.back();
    }
    p.Body = bytes.substr(at + 27 + segments, body);
    at += 27 + segments + body;
    pages.push_back(std::move(p));
  }
  return pages;
}

// Pages carrying one packet, each with at most `segments` lacing values.
void Paginate(const std::string& packet, std::size_t segments, const Page& like, std::vector<Page>& out) {
  std::size_t at = 0;
  bool first = true;
  do {
    Page p;
    p.Flags = first ? 0 : 1;
    p.Granule = std::string(8, '\0');
    p.Serial = like.Serial;
    while (p.Lacing.size() < segments) {
      const std::size_t n = std::min<std::size_t>(255, packet.size() - at);
      p.Lacing.push_back(static_cast<std::uint8_t>(n));
      p.Body += packet.substr(at, n);
      at += n;
      if (n < 255) break;
    }
    out.push_back(std::move(p));
    first = false;
  } while (out.back().Lacing.back() == 255);
}

// The Ogg Vorbis file with its comment header replaced by one comment of `size` bytes,
// cut into pages of `segments` lacing values each (one gives pages of 255 bytes).
std::string WithCommentHeader(const std::string& original, std::size_t size, std::size_t segments) {
  const std::vector<Page> pages = ReadPages(original);
  // The identification header has the first page to itself; the comment and setup
  // headers end on a page boundary, as encoders write them.
  std::vector<std::string> packets(1);
  std::size_t firstAudio = 0;
  for (std::size_t i = 0; i < pages.size() && firstAudio == 0; ++i) {
    std::size_t at = 0;
    for (std::uint8_t l : pages[i].Lacing) {
      packets.back() += pages[i].Body.substr(at, l);
      at += l;
      if (l < 255) packets.emplace_back();
    }
    if (packets.size() == 4) firstAudio = i + 1;
  }
  EXPECT_EQ(packets.size(), 4u);
  EXPECT_TRUE(packets[3].empty()) << "the setup header shares its last page";
  std::string comment = std::string("\x03vorbis", 7);
  const std::string vendor = "caps";
  comment += std::string(4, '\0') + vendor + std::string(4, '\0');
  Put32(comment, 7, static_cast<std::uint32_t>(vendor.size()));
  Put32(comment, 11 + vendor.size(), 1);
  std::string entry = "PAD=" + std::string(size, 'p');
  comment += std::string(4, '\0');
  Put32(comment, comment.size() - 4, static_cast<std::uint32_t>(entry.size()));
  comment += entry + '\x01';

  std::vector<Page> out = {pages[0]};
  Paginate(comment, segments, pages[0], out);
  Paginate(packets[2], 255, pages[0], out);
  for (std::size_t i = firstAudio; i < pages.size(); ++i) out.push_back(pages[i]);
  std::string bytes;
  for (std::size_t i = 0; i < out.size(); ++i) bytes += PageBytes(out[i], static_cast<std::uint32_t>(i));
  return bytes;
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

TEST(OGGCaps, HeadersWithinTheCapsReadAsMutagenReadsThem) {
  REQUIRE_TOOL("oggenc");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string file = dir.file("spread.ogg");
  // 3,000 pages of 255 bytes each.
  WriteAll(file, WithCommentHeader(ReadAll(Pristine("oggenc")), 3000 * 255, 1));
  const OggDump expected = DumpOgg(file);
  ASSERT_EQ(expected.Comments.size(), 1u);
  TOGGFile f;
  ASSERT_TRUE(f.LoadTag(file)) << OGG_GetCapError();
  EXPECT_STREQ(OGG_GetCapError(), "");
  ASSERT_EQ(f.OtherComments.Count(), 1);
  EXPECT_EQ(f.OtherComments[0].Value, expected.Comments[0].Value);
  f.Title = u"Within";
  ASSERT_TRUE(f.SaveTag(file));
  EXPECT_EQ(DumpOgg(file).Comments[0], (Comment{"TITLE", "Within"}));
}

// AddressSanitizer's shadow memory and quarantine double a process's peak: the memory bound
// is the release build's; the sanitizer build checks the same loads and saves without it.
constexpr bool kPeakIsMeaningful = !testsupport::kSanitized;

// Just under each cap a load and a save stay within 256 MB: 16,000 pages of 255 bytes, and
// 15 MiB of comments. Each runs in a child of the test's own, whose peak it reports.
TEST(OGGCaps, HeadersJustUnderTheCapsLoadAndSaveInBoundedMemory) {
  REQUIRE_TOOL("oggenc");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string original = ReadAll(Pristine("oggenc"));
  const struct {
    const char* Name;
    std::size_t Size, Segments;
  } cases[] = {{"pages", 16000 * 255, 1}, {"bytes", 15u << 20, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir.file(std::string(c.Name) + ".ogg");
    WriteAll(file, WithCommentHeader(original, c.Size, c.Segments));
    const std::optional<int> status = testsupport::RunInChild([&] {
      TOGGFile f;
      if (!f.LoadTag(file) || f.OtherComments.Count() != 1 || f.OtherComments[0].Value.size() != c.Size) return 1;
      f.Title = u"Under";
      if (!f.SaveTag(file)) return 2;
      TOGGFile back;
      if (!back.LoadTag(file) || back.Title != u"Under") return 3;
      // Exit codes 10 and up: the peak in units of 32 MB.
      return 10 + int(PeakKilobytes() / 32768);
    });
    ASSERT_TRUE(status && WIFEXITED(*status)) << (status ? *status : -1);
    const int code = WEXITSTATUS(*status);
    ASSERT_GE(code, 10) << "the child's load or save failed at step " << code;
    if (kPeakIsMeaningful) {
      EXPECT_LT(code - 10, 8) << "peak of " << (code - 10) * 32 << " MB or more";
    }
    RecordProperty(std::string(c.Name) + "_peak_mb_below", std::to_string((code - 9) * 32));
  }
}

// A comment header of 100,000 pages of 255 bytes (26 MB), and one of more than 16 MiB in
// large pages. Both are refused, loading and saving, without a change to the file.
TEST(OGGCaps, TooManyPagesOrBytesAreRefusedWithTheReason) {
  REQUIRE_TOOL("oggenc");
  REQUIRE_MUTAGEN();
  TempDir dir;
  const std::string original = ReadAll(Pristine("oggenc"));
  const struct {
    const char* Name;
    std::size_t Size, Segments;
    const char* Error;
  } cases[] = {
      {"pages", 100000 * 255, 1, "Ogg headers span more than 16384 pages"},
      {"bytes", (16u << 20) + 1, 255, "Ogg headers hold more than 16 MiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir.file(std::string(c.Name) + ".ogg");
    const std::string bytes = WithCommentHeader(original, c.Size, c.Segments);
    WriteAll(file, bytes);
    const auto start = std::chrono::steady_clock::now();
    TOGGFile f;
    EXPECT_FALSE(f.LoadTag(file));
    EXPECT_STREQ(OGG_GetCapError(), c.Error);
    f.Title = u"Never";
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(f.SaveTag(file));
    EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
    EXPECT_STREQ(OGG_GetCapError(), c.Error);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A hang guard only: the refusal reads page headers, not the pages' bytes.
    EXPECT_LT(seconds, 60.0);
    RecordProperty(std::string(c.Name) + "_seconds", std::to_string(seconds));
    EXPECT_TRUE(ReadAll(file) == bytes);
  }
  // The test's own buffers of the files are the most of it.
  RecordProperty("peak_kb", std::to_string(PeakKilobytes()));
}
