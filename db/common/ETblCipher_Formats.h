// Text encodings of binary data (copy, hexadecimal, Base64, UU, XX), chosen by number.
// The format classes are used as classes only: each is one constant instance, and a
// "class reference" is a pointer to it. The instances are constant: any thread may use
// them. An unknown format number, or input that is not valid in the format asked for,
// raises EStringFormat.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/SysUtils.h"

class EStringFormat : public Exception {
public:
  using Exception::Exception;
};

class TStringFormat;
using TStringFormatClass = const TStringFormat*;

// 1: bytes copied unchanged.
class TStringFormat {
public:
  virtual ~TStringFormat() = default;
  virtual std::string ClassName() const { return "TStringFormat"; }

  virtual std::string DecodeText(const char* Value, std::int32_t Len) const;
  virtual std::string EncodeText(const char* Value, std::int32_t Len) const;
  virtual std::string DisplayName() const;
  virtual std::int32_t FormatId() const { return 1; }
  virtual bool IsValidInput(const char* Value, std::int32_t Len, bool Decoding) const;

  static TStringFormatClass Class();
};

// 16: upper-case hexadecimal; decoding accepts either case, "$" and "0x" prefixes and
// common separators.
class TStringFormat_HEX : public TStringFormat {
public:
  std::string ClassName() const override { return "TStringFormat_HEX"; }
  std::string DecodeText(const char* Value, std::int32_t Len) const override;
  std::string EncodeText(const char* Value, std::int32_t Len) const override;
  std::string DisplayName() const override { return "Hexadecimal"; }
  std::int32_t FormatId() const override { return 16; }
  bool IsValidInput(const char* Value, std::int32_t Len, bool Decoding) const override;
  // The digits, in value order.
  virtual const char* Alphabet() const { return "0123456789ABCDEF"; }

  static TStringFormatClass Class();

protected:
  // Further characters that decoding passes over.
  virtual const char* Skipped() const;
  virtual const char* Prefixes() const { return "X$"; }
  virtual char Pad() const { return 0; }
};

// 1016: lower-case hexadecimal.
class TStringFormat_HEXL : public TStringFormat_HEX {
public:
  std::string ClassName() const override { return "TStringFormat_HEXL"; }
  std::string DisplayName() const override { return "Hexadecimal lowercase"; }
  std::int32_t FormatId() const override { return 1016; }
  const char* Alphabet() const override { return "0123456789abcdef"; }

  static TStringFormatClass Class();

protected:
  const char* Skipped() const override;
};

// 4196: Base64 (the default format).
class TStringFormat_MIME64 : public TStringFormat_HEX {
public:
  std::string ClassName() const override { return "TStringFormat_MIME64"; }
  std::string DecodeText(const char* Value, std::int32_t Len) const override;
  std::string EncodeText(const char* Value, std::int32_t Len) const override;
  std::string DisplayName() const override { return "MIME Base 64"; }
  std::int32_t FormatId() const override { return 4196; }
  const char* Alphabet() const override { return "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"; }

  static TStringFormatClass Class();

protected:
  const char* Skipped() const override;
  const char* Prefixes() const override { return ""; }
  char Pad() const override { return '='; }
};

// 21845: UU coding (lines of up to 45 bytes, each led by its count character).
class TStringFormat_UU : public TStringFormat {
public:
  std::string ClassName() const override { return "TStringFormat_UU"; }
  std::string DecodeText(const char* Value, std::int32_t Len) const override;
  std::string EncodeText(const char* Value, std::int32_t Len) const override;
  std::string DisplayName() const override { return "UU Coding"; }
  std::int32_t FormatId() const override { return 21845; }
  bool IsValidInput(const char* Value, std::int32_t Len, bool Decoding) const override;
  virtual const char* Alphabet() const;

  static TStringFormatClass Class();

protected:
  virtual const char* Skipped() const { return " \t\n\r"; }
};

// 22616: XX coding, the UU rules with another alphabet.
class TStringFormat_XX : public TStringFormat_UU {
public:
  std::string ClassName() const override { return "TStringFormat_XX"; }
  std::string DisplayName() const override { return "XX Coding"; }
  std::int32_t FormatId() const override { return 22616; }
  const char* Alphabet() const override { return "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"; }

  static TStringFormatClass Class();

protected:
  const char* Skipped() const override { return " \"()[]'\t\n\r"; }
};

inline constexpr std::int32_t DefaultStringFormat = 4196;

// Bytes to text and text to bytes in the format numbered Format (-1 = the default,
// 0 = no conversion: empty result). Len -1 means up to the first zero byte.
// An unknown number or unconvertible input raises EStringFormat.
std::string EncodeToFormat(const void* Value, std::int32_t Len, std::int32_t Format);
std::string DecodeFromFormat(const void* Value, std::int32_t Len, std::int32_t Format);
inline std::string EncodeToFormat(std::string_view Value, std::int32_t Format) {
  return EncodeToFormat(Value.data(), std::int32_t(Value.size()), Format);
}
inline std::string DecodeFromFormat(std::string_view Value, std::int32_t Format) {
  return DecodeFromFormat(Value.data(), std::int32_t(Value.size()), Format);
}

// The registered format with that number (-1 = the default), or nullptr.
TStringFormatClass FindStringFormat(std::int32_t Format);
// Registers the classes; one with an already registered number replaces that entry.
void AddStringFormats(const TStringFormatClass* Classes, std::int32_t Count);
