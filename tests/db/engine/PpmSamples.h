// Sample inputs shared by the PPM coder's tests and its benchmark: text of several
// kinds, the tables of Debian's unicode-data, and a JPEG made here with libjpeg.
#pragma once

// jpeglib.h uses size_t and FILE without including what declares them.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace ppmsamples {

using Bytes = std::vector<std::uint8_t>;

inline Bytes FromText(const std::string& S) { return Bytes(S.begin(), S.end()); }

// English prose, made of sentences drawn from a small stock.
inline Bytes Prose(std::size_t Size, unsigned Seed = 1) {
  static const char* const words[] = {"the",   "river", "was",   "quiet", "and",     "we",    "walked",
                                      "along", "its",   "bank",  "until", "evening", "came",  "over",
                                      "hills", "with",  "a",     "soft",  "light",   "that",  "made",
                                      "every", "stone", "shine", "like",  "old",     "silver"};
  std::mt19937 rng(Seed);
  std::string out;
  while (out.size() < Size) {
    std::size_t n = 5 + rng() % 12;
    std::string sentence;
    for (std::size_t i = 0; i < n; ++i) {
      if (i) sentence += ' ';
      sentence += words[rng() % std::size(words)];
    }
    sentence[0] = char(sentence[0] - 32);
    out += sentence + (rng() % 5 == 0 ? ".\n" : ". ");
  }
  out.resize(Size);
  return FromText(out);
}

// Song lines in several scripts, UTF-8.
inline Bytes Lyrics(std::size_t Size, unsigned Seed = 2) {
  static const char* const lines[] = {
      "Sing me the song of the northern sea\n",
      "Über die Brücke gehen wir heute Nacht\n",
      "Мы идём домой по тихой улице\n",
      "夜空に光る星を数えて\n",
      "Η θάλασσα τραγουδά στο σκοτάδι\n",
      "שיר של לילה ושל ים\n",
      "사랑의 노래를 불러요\n",
      "Là-bas, près de la fontaine, ô mon cœur\n",
  };
  std::mt19937 rng(Seed);
  std::string out;
  while (out.size() < Size) out += lines[rng() % std::size(lines)];
  out.resize(Size);
  return FromText(out);
}

// Tag-like text: the kind of values a music catalogue keeps.
inline Bytes TagText(std::size_t Size, unsigned Seed = 3) {
  static const char* const artists[] = {"Nordlys", "The Quiet Pines", "Åsa Lind", "Marina Kovač", "DJ Tern"};
  static const char* const genres[] = {"Folk", "Jazz", "Ambient", "Rock", "Classical", "Electronic"};
  std::mt19937 rng(Seed);
  std::string out;
  for (int n = 0; out.size() < Size; ++n) {
    out += "TITLE=Track " + std::to_string(n % 20 + 1) + "\nARTIST=" + artists[rng() % 5] + "\nALBUM=Songs of the " +
        std::to_string(1960 + rng() % 60) + "s\nGENRE=" + genres[rng() % 6] +
        "\nTRACKNUMBER=" + std::to_string(n % 20 + 1) + "\nLENGTH=" + std::to_string(120 + rng() % 400) + "\n";
  }
  out.resize(Size);
  return FromText(out);
}

inline Bytes Random(std::size_t Size, unsigned Seed = 4) {
  std::mt19937 rng(Seed);
  Bytes out(Size);
  for (auto& b : out) b = std::uint8_t(rng());
  return out;
}

// A file of Debian's unicode-data package; empty when it is missing.
inline Bytes UnicodeDataFile(const std::string& Name) {
  std::ifstream f("/usr/share/unicode/" + Name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A photo-like JPEG: smooth shading with grain, quality 90.
inline Bytes Jpeg(int Width = 640, int Height = 480) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = JDIMENSION(Width);
  cinfo.image_height = JDIMENSION(Height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  std::mt19937 rng(5);
  std::vector<unsigned char> row(std::size_t(Width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    int y = int(cinfo.next_scanline);
    for (int x = 0; x < Width; ++x) {
      int grain = int(rng() % 24);
      row[std::size_t(x) * 3] = std::uint8_t((x * 255 / Width + grain) & 0xFF);
      row[std::size_t(x) * 3 + 1] = std::uint8_t((y * 255 / Height + grain) & 0xFF);
      row[std::size_t(x) * 3 + 2] = std::uint8_t(((x + y) % 256 + grain) & 0xFF);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  Bytes out(mem, mem + size);
  jpeg_destroy_compress(&cinfo);
  std::free(mem);
  return out;
}

}  // namespace ppmsamples
