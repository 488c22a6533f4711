// BLOB compression: a memory buffer to its compressed form and back, by the table's
// compression level. Level 1 is one zlib stream; levels 2 and 3 are records of chunks
// coded by the PPM coder (ETblCompress_PPMd.h): a 32-bit length, then the coded chunk.
// No state survives a call; calls may run on any thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/rtl/SysUtils.h"

enum TCompressionLevel : std::uint8_t { clNone = 0, clFastest = 1, clDefault = 2, clMax = 3 };

// Failures of the zlib layer; their text is "error".
class EZlibError : public Exception {
public:
  using Exception::Exception;
};
class ECompressionError : public EZlibError {
public:
  using EZlibError::EZlibError;
};
class EDecompressionError : public EZlibError {
public:
  using EZlibError::EZlibError;
};

// Compresses InSize bytes at InBuf. On true OutBuf holds the OutSize compressed bytes
// (OutBuf.size() == OutSize); on false both are to be ignored. Only levels 1 to 3 are
// compressions (clNone gives false: the engine stores uncompressed data itself).
// A null InBuf raises Exception "aaCompressBuffer - inBuf = nil"; nothing else raises.
bool aaCompressBuffer(const void* InBuf, std::int32_t InSize, std::vector<std::uint8_t>& OutBuf, std::int32_t& OutSize,
                      TCompressionLevel Level);

// Decompresses InSize bytes at InBuf. On entry OutSize is the size the caller expects
// (0 gives false at once; at levels 2 and 3 nothing is decoded past it); on true OutBuf
// holds the OutSize bytes decoded. MaxOutSize,
// when not negative, caps the output: a stream that inflates past it gives false, so a
// caller that knows the exact size never holds more than that. Never raises.
bool aaDecompressBuffer(const void* InBuf, std::int32_t InSize, std::vector<std::uint8_t>& OutBuf,
                        std::int32_t& OutSize, TCompressionLevel Level, std::int32_t MaxOutSize = -1);

// One zlib stream (RFC 1950) of the input at zlib level ZLevel. Raises
// ECompressionError("error") on any zlib failure or an output past 2 GiB.
void ZlibCompressBuffer(const void* InBuf, std::int32_t InSize, std::vector<std::uint8_t>& OutBuf,
                        std::int32_t& OutSize, int ZLevel);

// Inflates one zlib stream into OutBuf, in its own memory when it has room (left empty
// on failure); OutEstimate (0: none) sizes the first output block, which then grows in
// steps of about the input's size. Raises EDecompressionError("error") on
// any zlib failure, on input that ends before the stream does, and when the output
// would pass MaxOutSize (when not negative) or 2 GiB.
void ZlibDecompressBuffer(const void* InBuf, std::int32_t InSize, std::int32_t OutEstimate, std::int32_t& OutSize,
                          std::vector<std::uint8_t>& OutBuf, std::int32_t MaxOutSize = -1);

// One zlib stream (RFC 1950) of a block built of fixed-size records, made for the BLOB
// index, which a large table compresses again at every flush: most of its records equal
// the one or two before them. Each place is matched against the same place Distances
// bytes back (those outside 1 to 32768 are left out), the rest are literals, all in
// deflate's fixed codes. About four times as fast as zlib's level 1 on such a block, at
// about twice its size; any inflater reads it. Raises ECompressionError("error") on a
// negative size, a null InBuf with bytes to read, or an output past 2 GiB.
void ZlibCompressRecords(const void* InBuf, std::int32_t InSize, std::initializer_list<std::int32_t> Distances,
                         std::vector<std::uint8_t>& OutBuf, std::int32_t& OutSize);
