// The compiled form of a TRegex expression, shared by the compiler and the matcher.
// Not part of the library's interface.
#pragma once

#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace regex_internal {

// A malformed byte B (80..FF) is the character kMalformedBase + B: a lone surrogate, which
// no well-formed sequence decodes to, so it never meets a real character.
constexpr char32_t kMalformedBase = 0xDC00;
constexpr char32_t kMaxChar = 0x10FFFF;

// Length (1..4) of the character at byte P (P < N) and its code point.
int DecodeChar(const unsigned char* S, int N, int P, char32_t& Cp);
// Start of the character that ends at byte P (0 < P <= N, P a character start).
int PrevCharStart(const unsigned char* S, int N, int P);
// P itself when it starts a character (or is N), else the start of the next one.
int CharStartAtOrAfter(const unsigned char* S, int N, int P);
// Appends the UTF-8 form of Cp; a malformed-byte character becomes its byte again.
void AppendChar(std::string& Out, char32_t Cp);

// A set of characters: a bit set below 256, sorted disjoint ranges above.
struct TCharSet {
  std::bitset<256> Low;
  std::vector<std::pair<char32_t, char32_t>> High;
  bool All = false;

  bool Contains(char32_t C) const;
  void Add(char32_t C);
  void AddRange(char32_t Lo, char32_t Hi);
  void AddSet(const TCharSet& Other);
  void Normalize();  // sorts and merges High
  void Negate();  // complement over 0..kMaxChar; Normalize first
  // True when the set holds no character but NUL.
  bool EmptyButNul() const;
};

enum class TOp : std::uint8_t {
  End,
  Literal,
  Any,
  Class,
  Bol,  // start of input
  Eol,  // end of input
  MBol,  // start of input or of a line
  MEol,  // end of input or of a line
  WordB,
  NotWordB,
  Open,
  Close,
  BackRef,
  Branch,
  Repeat,  // a single-character operand repeated, one choice point for all counts
  LoopEntry,  // any other operand: one turn of Body per pass, ending at LoopEnd
  LoopEnd,
};

struct TNode {
  TOp Op = TOp::End;
  bool IgnoreCase = false;
  bool Greedy = true;
  bool DotAll = false;
  bool CheckDepth = false;  // the node is a nesting level of its own (1014 past 10)
  int Next = -1;
  int Arg = 0;  // literal, class, group, alternative list, loop, operand or entry index
  int Body = -1;  // LoopEntry: first node of the body
  int Min = 0;
  int Max = 0;
  int Depth = 0;  // nesting level of general loops
};

struct TLiteral {
  std::string Bytes;
  std::u32string Chars;
  std::u32string Inverted;
  bool Malformed = false;  // holds a malformed byte: compared character by character
};

// Format mark of a program, checked before every run.
constexpr std::uint8_t kProgramMagic = 216;

struct TProgram {
  std::uint8_t Magic = kProgramMagic;
  std::vector<TNode> Nodes;
  int Start = -1;
  std::vector<TLiteral> Literals;
  std::vector<TCharSet> Classes;
  std::vector<std::vector<int>> Alternatives;
  // Per alternative, the byte it must start with (a case-sensitive literal), else -1.
  std::vector<std::vector<int>> AlternativeFirstBytes;
  int LoopCount = 0;

  // Search hints.
  TCharSet FirstChars;  // characters a match can begin with
  bool Anchored = false;  // starts with a single-line "^"
  int FirstByte = -1;  // starts with a case-sensitive literal: its first byte
  std::string Required;  // a literal every match holds
};

struct TCompileOptions {
  unsigned Modifiers;
  char32_t (*Invert)(char32_t);
};

// Builds the program; on an error sets Code and Pos and returns nullptr (codes above 0,
// or -1 for a class that holds no character).
std::unique_ptr<TProgram> CompileProgram(const std::string& Expression, const TCompileOptions& Options, int& Code,
                                         int& Pos);

}  // namespace regex_internal
