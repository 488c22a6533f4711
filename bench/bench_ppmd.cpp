// BLOB compression levels 2 and 3 (the chunked PPM coder) against zlib level 9 and xz
// presets 6 and 9, in one run: compression ratio (input / output) and MB/s of input,
// both ways. Inputs: a text corpus of about 4 MB (the unicode-data tables and generated
// tag-like text) and a 1280x960 JPEG made with libjpeg. Report only; no target.
#include <benchmark/benchmark.h>
#include <lzma.h>
#include <zlib.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/engine/ETblCompress.h"
#include "tests/db/engine/PpmSamples.h"

using ppmsamples::Bytes;

namespace {

// Both inputs are built on the first call and kept until exit, so the returned reference stays
// valid and later cases reuse the same bytes. Only 0 (text) and 1 (jpeg) exist; at() throws for
// another number.
const Bytes& Input(int Which) {
  static const std::map<int, Bytes> inputs = [] {
    std::map<int, Bytes> m;
    Bytes text;
    for (const char* f : {"UnicodeData.txt", "NamesList.txt", "LineBreak.txt", "Blocks.txt"}) {
      Bytes b = ppmsamples::UnicodeDataFile(f);
      text.insert(text.end(), b.begin(), b.end());
    }
    Bytes tags = ppmsamples::TagText(1000000);
    text.insert(text.end(), tags.begin(), tags.end());
    m[0] = text;
    m[1] = ppmsamples::Jpeg(1280, 960);
    return m;
  }();
  return inputs.at(Which);
}
const char* InputName(int Which) { return Which == 0 ? "text" : "jpeg"; }

// The values travel as plain ints through the benchmark arguments and index the names array in
// CoderName, so a new coder must take the same position in both.
enum Coder { PpmDefault, PpmMax, Zlib9, Xz6, Xz9 };
const char* CoderName(int C) {
  static const char* const names[] = {"ppm level 2", "ppm level 3", "zlib 9", "xz 6", "xz 9"};
  return names[C];
}

// Returns the packed bytes alone. The original length is not stored beside them, so the caller has
// to keep it for Unpack. A coder failure throws, and nothing here catches it, so the whole run
// ends.
Bytes Pack(int C, const Bytes& In) {
  Bytes out;
  if (C == PpmDefault || C == PpmMax) {
    std::int32_t n = 0;
    if (!aaCompressBuffer(In.data(), std::int32_t(In.size()), out, n, C == PpmDefault ? clDefault : clMax))
      throw std::runtime_error("ppm compress");
  } else if (C == Zlib9) {
    // compressBound gives the worst-case size. compress2 then overwrites n with the bytes really
    // written, and the second resize trims the buffer; without it the ratio would be computed from
    // the bound.
    uLongf n = compressBound(uLong(In.size()));
    out.resize(n);
    if (compress2(out.data(), &n, In.data(), uLong(In.size()), 9) != Z_OK) throw std::runtime_error("zlib");
    out.resize(n);
  } else {
    out.resize(lzma_stream_buffer_bound(In.size()));
    // The encoder writes from pos onwards and advances it, so it must start at 0 and ends as the
    // packed length.
    std::size_t pos = 0;
    if (lzma_easy_buffer_encode(C == Xz6 ? 6 : 9, LZMA_CHECK_CRC32, nullptr, In.data(), In.size(), out.data(), &pos,
                                out.size()) != LZMA_OK)
      throw std::runtime_error("xz");
    out.resize(pos);
  }
  return out;
}

// Size must be the exact unpacked length: it sets the output buffer for zlib and xz and is passed
// as the expected size to the PPM coder.
Bytes Unpack(int C, const Bytes& Z, std::size_t Size) {
  Bytes out;
  if (C == PpmDefault || C == PpmMax) {
    std::int32_t n = std::int32_t(Size);
    if (!aaDecompressBuffer(Z.data(), std::int32_t(Z.size()), out, n, C == PpmDefault ? clDefault : clMax))
      throw std::runtime_error("ppm decompress");
  } else if (C == Zlib9) {
    out.resize(Size);
    uLongf n = uLongf(Size);
    if (uncompress(out.data(), &n, Z.data(), uLong(Z.size())) != Z_OK) throw std::runtime_error("zlib");
  } else {
    out.resize(Size);
    // The largest limit switches off the xz decoder's memory check, so the big dictionary of
    // preset 9 cannot make it refuse.
    std::uint64_t limit = UINT64_MAX;
    std::size_t inPos = 0, outPos = 0;
    if (lzma_stream_buffer_decode(&limit, 0, nullptr, Z.data(), &inPos, Z.size(), out.data(), &outPos, out.size()) !=
        LZMA_OK)
      throw std::runtime_error("xz");
  }
  return out;
}

void Compress(benchmark::State& State) {
  const int which = int(State.range(0)), coder = int(State.range(1));
  const Bytes& in = Input(which);
  State.SetLabel(std::string(InputName(which)) + ", " + CoderName(coder));
  std::size_t packed = 0;
  for (auto _ : State) {
    // The output buffer's allocation is inside the timed loop, for every coder alike.
    Bytes z = Pack(coder, in);
    packed = z.size();
    benchmark::DoNotOptimize(z.data());
  }
  State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(in.size()));
  State.counters["ratio"] = double(in.size()) / double(packed);
  State.counters["in_bytes"] = double(in.size());
  State.counters["out_bytes"] = double(packed);
}

void Decompress(benchmark::State& State) {
  const int which = int(State.range(0)), coder = int(State.range(1));
  const Bytes& in = Input(which);
  State.SetLabel(std::string(InputName(which)) + ", " + CoderName(coder));
  // Packed once, outside the loop, so no compression time enters the decoding figure.
  const Bytes z = Pack(coder, in);
  for (auto _ : State) {
    Bytes back = Unpack(coder, z, in.size());
    // This comparison is timed too and adds the same work for each coder on a given input. After
    // SkipWithError the loop must be left by hand.
    if (back != in) {
      State.SkipWithError("round trip differs");
      break;
    }
  }
  // MB/s of decoded output, so both directions compare on the same bytes.
  State.SetBytesProcessed(std::int64_t(State.iterations()) * std::int64_t(in.size()));
  State.counters["ratio"] = double(in.size()) / double(z.size());
}

// Two inputs times five coders makes ten cases in each direction.
void Cases(benchmark::internal::Benchmark* B) {
  for (int which : {0, 1})
    for (int coder : {PpmDefault, PpmMax, Zlib9, Xz6, Xz9}) B->Args({which, coder});
  B->Unit(benchmark::kMillisecond)->MinTime(0.5);
}

}  // namespace

BENCHMARK(Compress)->Apply(Cases);
BENCHMARK(Decompress)->Apply(Cases);
BENCHMARK_MAIN();
