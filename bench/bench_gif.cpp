// GIF decoding and encoding against giflib (DGifSlurp, EGifSpew; linked into this
// benchmark only) and PIL (bench_gif_pil.py) in one run, on a 1920 x 1080 256-colour image
// and a 200-frame 320 x 240 animation, both written by giflib from generated indexes:
//   lzw       every frame's LZW data decoded to index rows (giflib: DGifSlurp)
//   bitmaps   the file loaded and every frame decoded to its bitmap (giflib: DGifSlurp)
//   encode    the 1920 x 1080 frame's indexes LZW-encoded (giflib: EGifSpew)
// Prints each side's best of TAGVANE_BENCH_REPEAT (default 5) in megapixels per second and
// the ratios this / giflib last (goals: lzw 1.5, bitmaps 3, encode 2). Report only.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fx/GIFImage.h"

namespace {

// Generates two pictures as palette indexes, has giflib turn them into GIF files in memory, and
// times both decoders and encoders on that same data. main fills pictures before the benchmarks
// run; each benchmark then leaves its best seconds in ours and giflib under the workload's name.
// Afterwards main writes the GIFs to temporary files for the PIL script, reads its seconds back
// through a pipe, and turns all three sets into megapixels per second.
struct Picture {
  int width, height, frames;
  std::vector<std::uint8_t> indexes;  // frames one after another, rows top first
  std::string gif;  // giflib's file of them
};

int WriteTo(GifFileType* f, const GifByteType* data, int n) {
  // UserData is the string given to EGifOpen; returning n tells giflib that every byte was taken.
  static_cast<std::string*>(f->UserData)->append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
  return n;
}

struct Source {
  const std::string* bytes;
  size_t pos;
};
int ReadFrom(GifFileType* f, GifByteType* data, int n) {
  auto* s = static_cast<Source*>(f->UserData);
  // Near the end giflib gets fewer bytes than it asked for: with 10 left, a request for 255
  // returns 10, and the next returns 0.
  const size_t k = std::min(static_cast<size_t>(n), s->bytes->size() - s->pos);
  std::memcpy(data, s->bytes->data() + s->pos, k);
  s->pos += k;
  return static_cast<int>(k);
}

// giflib writes the frames; one global 256-entry table.
std::string GiflibWrite(int W, int H, int Frames, const std::vector<std::uint8_t>& Ix) {
  std::string out;
  int error = 0;
  GifFileType* f = EGifOpen(&out, WriteTo, &error);
  GifColorType colors[256];
  for (int i = 0; i < 256; ++i)
    colors[i] =
        GifColorType{static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i), static_cast<GifByteType>(i * 7)};
  f->SWidth = W;
  f->SHeight = H;
  f->SColorResolution = 8;
  f->SBackGroundColor = 0;
  // giflib copies the colour table, so the local array may go out of scope.
  f->SColorMap = GifMakeMapObject(256, colors);
  for (int k = 0; k < Frames; ++k) {
    SavedImage img{};
    img.ImageDesc.Width = W;
    img.ImageDesc.Height = H;
    // The cast only satisfies giflib's field type: GifMakeSavedImage copies the raster and leaves
    // Ix unchanged.
    img.RasterBits = const_cast<GifByteType*>(Ix.data() + static_cast<size_t>(k) * W * H);
    GifMakeSavedImage(f, &img);
  }
  EGifSpew(f);  // frees f
  return out;
}

Picture Make(int W, int H, int Frames, unsigned Seed) {
  Picture p{W, H, Frames, {}, {}};
  std::mt19937 rng(Seed);
  p.indexes.resize(static_cast<size_t>(W) * H * Frames);
  // Slanted bands that move 3 pixels per frame, plus noise of 0 to 4 that breaks up long runs. In
  // frame 0, x = 600, y = 100 gives 100 + 20 = 120 before noise; larger sums wrap at 256.
  size_t i = 0;
  for (int k = 0; k < Frames; ++k)
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) p.indexes[i++] = static_cast<std::uint8_t>(((x + k * 3) / 6 + y / 5) + (rng() % 5));
  p.gif = GiflibWrite(W, H, Frames, p.indexes);
  return p;
}

// The order matters: pictures[0] is the one BM_Encode encodes and the one whose size main uses for
// the encode figure.
std::vector<Picture> pictures;
std::map<std::string, double> ours, giflib;  // best seconds per workload

// The fastest of n runs, which leaves out runs slowed by other work on the machine. A setting of 0
// or of text that is no number still gives one run.
double Best(const std::function<void()>& Run) {
  const char* r = std::getenv("TAGVANE_BENCH_REPEAT");
  const int n = r ? std::max(1, std::atoi(r)) : 5;
  double best = 1e30;
  for (int i = 0; i < n; ++i) {
    const auto start = std::chrono::steady_clock::now();
    Run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Receives the decoded rows one at a time, each overwriting the last, so no whole frame is stored.
// A row must hold at least W indexes.
class RowCopy : public TGIFRowSink {
public:
  explicit RowCopy(int W) : row_(static_cast<size_t>(W)) {}
  void Row(int, const std::uint8_t* Ix) override { std::memcpy(row_.data(), Ix, row_.size()); }

private:
  std::vector<std::uint8_t> row_;
};

void GiflibSlurp(const std::string& Bytes) {
  Source s{&Bytes, 0};
  int error = 0;
  GifFileType* f = DGifOpen(&s, ReadFrom, &error);
  // A failed decode ends the program, so that it can't pass for a fast one.
  if (!f || DGifSlurp(f) != GIF_OK) std::abort();
  benchmark::DoNotOptimize(f->SavedImages[0].RasterBits[0]);
  DGifCloseFile(f, &error);
}

void BM_Lzw(benchmark::State& state) {
  for (auto _ : state) {
    double mine = 0, theirs = 0;
    for (const Picture& p : pictures) {
      TGIFImage g;
      TStringStream s(p.gif);
      // Loaded once outside the timed part, so this side's figure covers only the LZW decoding of
      // the frames.
      g.LoadGIF(s.Size(), s, false);
      mine += Best([&] {
        for (int k = 0; k < g.FrameCount(); ++k) {
          RowCopy sink(p.width);
          DecodeGIFData(g.Frame(k)->Item->ImageData, p.width, p.height, 8, false, sink, nullptr);
        }
      });
      theirs += Best([&] { GiflibSlurp(p.gif); });
    }
    ours["lzw"] = mine;
    giflib["lzw"] = theirs;
  }
}

void BM_Bitmaps(benchmark::State& state) {
  for (auto _ : state) {
    double mine = 0, theirs = 0;
    for (const Picture& p : pictures) {
      mine += Best([&] {
        // A new image for each run, so loading is timed too and no bitmap from an earlier run can
        // be reused.
        TGIFImage g;
        TStringStream s(p.gif);
        g.LoadFromStream(s);
        for (int k = 0; k < g.FrameCount(); ++k) benchmark::DoNotOptimize(g.Frame(k)->Bitmap());
      });
      theirs += Best([&] { GiflibSlurp(p.gif); });
    }
    ours["bitmaps"] = mine;
    giflib["bitmaps"] = theirs;
  }
}

void BM_Encode(benchmark::State& state) {
  for (auto _ : state) {
    const Picture& p = pictures[0];
    ours["encode"] =
        Best([&] { benchmark::DoNotOptimize(EncodeGIFData(p.indexes.data(), p.width, p.height, 8, nullptr)); });
    // giflib's time covers building the whole file, with its own copy of the indexes, not just the
    // LZW step.
    giflib["encode"] = Best([&] { benchmark::DoNotOptimize(GiflibWrite(p.width, p.height, 1, p.indexes)); });
  }
}

}  // namespace

// One iteration is enough, since Best does the repeating inside it.
BENCHMARK(BM_Lzw)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bitmaps)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Encode)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  pictures.push_back(Make(1920, 1080, 1, 5));
  pictures.push_back(Make(320, 240, 200, 9));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // PIL's decoding and encoding of the same files.
  std::map<std::string, double> pil;
  const auto dir = std::filesystem::temp_directory_path();
  std::string args;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const auto f = dir / ("tagvane-bench-gif-" + std::to_string(i) + ".gif");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // script opens it.
    std::ofstream(f, std::ios::binary) << pictures[i].gif;
    args += ' ';
    args += f.string();
  }
  std::string out;
  std::string command = "/usr/bin/python3 ";
  command += TAGVANE_GIF_PIL_BENCH;
  command += args;
  // If the pipe can't be opened, out stays empty and the PIL column prints 0.
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  for (size_t i = 0; i < pictures.size(); ++i)
    std::filesystem::remove(dir / ("tagvane-bench-gif-" + std::to_string(i) + ".gif"));
  std::istringstream in(out);
  std::string name;
  double seconds = 0;
  while (in >> name >> seconds) pil[name] = seconds;

  double all = 0, first = 0;
  // 2,073,600 pixels for the still and 15,360,000 for the animation make 17,433,600; decoding them
  // in 0.1 s prints 174.3.
  for (const Picture& p : pictures) all += static_cast<double>(p.width) * p.height * p.frames;
  first = static_cast<double>(pictures[0].width) * pictures[0].height;
  std::printf("\nmegapixels per second, best of runs (1920x1080 + 200 x 320x240 decoded; 1920x1080 encoded)\n");
  std::printf("  %-8s %12s %12s %12s\n", "workload", "this", "giflib", "PIL");
  for (const char* w : {"lzw", "bitmaps", "encode"}) {
    const double px = std::string(w) == "encode" ? first : all;
    const double p = pil.count(w) ? px / pil[w] / 1e6 : 0;
    std::printf("  %-8s %12.1f %12.1f %12.1f\n", w, px / ours[w] / 1e6, px / giflib[w] / 1e6, p);
  }
  std::printf("\ntime this / giflib (goals: lzw 1.5, bitmaps 3, encode 2)\n");
  // Seconds over seconds, so below 1 this side is faster: 0.50 means half of giflib's time.
  for (const char* w : {"lzw", "bitmaps", "encode"}) std::printf("  %-8s %6.2f\n", w, ours[w] / giflib[w]);
  return 0;
}
