// Decompression of compressed ID3v2 frames (zlib stream: 2-byte header, deflate data,
// Adler-32). Untrusted input: every read is bounds-checked and the output is capped.
#include "tags/QUMA_ID3v2_Internal.h"

namespace tags::id3 {

namespace {

class Inflater {
public:
  Inflater(std::string_view in, std::size_t limit) : in_(in), limit_(limit) {}

  bool Run(std::string& out) {
    out_ = &out;
    bool last = false;
    while (!last) {
      int bit = Bits(1);
      int type = Bits(2);
      if (bit < 0 || type < 0) return false;
      last = bit == 1;
      bool ok = type == 0 ? Stored() : type == 1 ? Fixed() : type == 2 ? Dynamic() : false;
      if (!ok) return false;
    }
    return true;
  }

  // Byte offset just past the deflate data.
  std::size_t End() const { return bytePos_; }

private:
  struct Huffman {
    short counts[16] = {};
    short symbols[288] = {};
  };

  int Bits(int need) {
    long value = bitBuf_;
    while (bitCount_ < need) {
      if (bytePos_ >= in_.size()) return -1;
      value |= long(static_cast<unsigned char>(in_[bytePos_++])) << bitCount_;
      bitCount_ += 8;
    }
    bitBuf_ = value >> need;
    bitCount_ -= need;
    return static_cast<int>(value & ((1L << need) - 1));
  }

  bool Put(char c) {
    if (out_->size() >= limit_) return false;
    out_->push_back(c);
    return true;
  }

  bool Stored() {
    bitBuf_ = 0;
    bitCount_ = 0;
    if (bytePos_ + 4 > in_.size()) return false;
    unsigned len = static_cast<unsigned char>(in_[bytePos_]) | (static_cast<unsigned char>(in_[bytePos_ + 1]) << 8);
    unsigned nlen = static_cast<unsigned char>(in_[bytePos_ + 2]) | (static_cast<unsigned char>(in_[bytePos_ + 3]) << 8);
    bytePos_ += 4;
    if (len != (~nlen & 0xFFFF) || bytePos_ + len > in_.size()) return false;
    for (unsigned i = 0; i < len; ++i)
      if (!Put(in_[bytePos_ + i])) return false;
    bytePos_ += len;
    return true;
  }

  static bool Build(Huffman& h, const short* lengths, int n) {
    for (int i = 0; i < 16; ++i) h.counts[i] = 0;
    for (int i = 0; i < n; ++i) h.counts[lengths[i]]++;
    if (h.counts[0] == n) return true;  // no codes: only an error if used
    int left = 1;
    for (int len = 1; len < 16; ++len) {
      left <<= 1;
      left -= h.counts[len];
      if (left < 0) return false;  // over-subscribed
    }
    short offs[16];
    offs[1] = 0;
    for (int len = 1; len < 15; ++len) offs[len + 1] = static_cast<short>(offs[len] + h.counts[len]);
    for (int i = 0; i < n; ++i)
      if (lengths[i] != 0) h.symbols[offs[lengths[i]]++] = static_cast<short>(i);
    return true;
  }

  int Decode(const Huffman& h) {
    int code = 0, first = 0, index = 0;
    for (int len = 1; len < 16; ++len) {
      int bit = Bits(1);
      if (bit < 0) return -1;
      code |= bit;
      int count = h.counts[len];
      if (code - count < first) return h.symbols[index + (code - first)];
      index += count;
      first += count;
      first <<= 1;
      code <<= 1;
    }
    return -1;
  }

  bool Codes(const Huffman& lencode, const Huffman& distcode) {
    static const short lbase[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const short lext[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const short dbase[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static const short dext[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    for (;;) {
      int symbol = Decode(lencode);
      if (symbol < 0) return false;
      if (symbol < 256) {
        if (!Put(static_cast<char>(symbol))) return false;
      } else if (symbol == 256) {
        return true;
      } else {
        symbol -= 257;
        if (symbol >= 29) return false;
        int extra = Bits(lext[symbol]);
        if (extra < 0) return false;
        int len = lbase[symbol] + extra;
        int dsym = Decode(distcode);
        if (dsym < 0 || dsym >= 30) return false;
        int dextra = Bits(dext[dsym]);
        if (dextra < 0) return false;
        std::size_t dist = static_cast<std::size_t>(dbase[dsym] + dextra);
        if (dist > out_->size()) return false;
        for (int i = 0; i < len; ++i)
          if (!Put((*out_)[out_->size() - dist])) return false;
      }
    }
  }

  bool Fixed() {
    Huffman lencode, distcode;
    short lengths[288];
    int i = 0;
    for (; i < 144; ++i) lengths[i] = 8;
    for (; i < 256; ++i) lengths[i] = 9;
    for (; i < 280; ++i) lengths[i] = 7;
    for (; i < 288; ++i) lengths[i] = 8;
    Build(lencode, lengths, 288);
    for (i = 0; i < 30; ++i) lengths[i] = 5;
    Build(distcode, lengths, 30);
    return Codes(lencode, distcode);
  }

  bool Dynamic() {
    static const short order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int nlen = Bits(5), ndist = Bits(5), ncode = Bits(4);
    if (nlen < 0 || ndist < 0 || ncode < 0) return false;
    nlen += 257;
    ndist += 1;
    ncode += 4;
    if (nlen > 286 || ndist > 30) return false;
    short lengths[320] = {};
    for (int i = 0; i < ncode; ++i) {
      int v = Bits(3);
      if (v < 0) return false;
      lengths[order[i]] = static_cast<short>(v);
    }
    Huffman lencode, distcode;
    if (!Build(lencode, lengths, 19)) return false;
    int index = 0;
    while (index < nlen + ndist) {
      int symbol = Decode(lencode);
      if (symbol < 0) return false;
      if (symbol < 16) {
        lengths[index++] = static_cast<short>(symbol);
        continue;
      }
      int len = 0, repeat;
      if (symbol == 16) {
        if (index == 0) return false;
        len = lengths[index - 1];
        repeat = Bits(2);
        if (repeat < 0) return false;
        repeat += 3;
      } else if (symbol == 17) {
        repeat = Bits(3);
        if (repeat < 0) return false;
        repeat += 3;
      } else {
        repeat = Bits(7);
        if (repeat < 0) return false;
        repeat += 11;
      }
      if (index + repeat > nlen + ndist) return false;
      while (repeat--) lengths[index++] = static_cast<short>(len);
    }
    if (lengths[256] == 0) return false;
    if (!Build(lencode, lengths, nlen) || !Build(distcode, lengths + nlen, ndist)) return false;
    return Codes(lencode, distcode);
  }

  std::string_view in_;
  std::size_t limit_;
  std::string* out_ = nullptr;
  std::size_t bytePos_ = 0;
  long bitBuf_ = 0;
  int bitCount_ = 0;
};

}  // namespace

bool ZlibInflate(std::string_view in, std::size_t limit, std::string& out) {
  out.clear();
  if (in.size() < 6) return false;
  auto cmf = static_cast<unsigned char>(in[0]);
  auto flg = static_cast<unsigned char>(in[1]);
  if ((cmf & 0x0F) != 8 || ((cmf << 8) | flg) % 31 != 0 || (flg & 0x20)) return false;
  Inflater inflater(in.substr(2), limit);
  if (!inflater.Run(out)) return false;
  std::size_t end = 2 + inflater.End();
  if (end + 4 > in.size()) return false;
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : out) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  return BigEndian32(reinterpret_cast<const unsigned char*>(in.data()) + end) == ((b << 16) | a);
}

}  // namespace tags::id3
