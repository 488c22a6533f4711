// Regular expressions over 8-bit (UTF-8) text: TRegex compiles an expression into a
// node program and matches it by backtracking; ERegex is its exception. The one-shot
// helpers RegexMatches and RegexReplaceAll serve the page parser and the web grabber.
//
// Text is UTF-8, so the engine works on characters: a UTF-8 sequence is one character
// for ".", classes, quantifiers, back-references and case inversion, and a malformed
// byte is a character of its own. Positions count bytes from 1 and never fall inside a
// character.
//
// Backtracking keeps its state on a heap stack, never on the call stack, and one
// ExecPos (Exec, ExecNext) takes at most a budget of steps (SetExecBudget); past it the
// attempt raises ERegex 1016 "TRegex(exec): Match Too Complex".
//
// A TRegex is not thread-safe: use one object per thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/rtl/SysUtils.h"

// Raised for every compile and run-time error. ErrorNumber is the code of the message
// table (TRegex::ErrorText); ErrorPos is the 1-based byte position in the expression
// where compilation stopped, 0 for run-time errors.
class ERegex : public Exception {
public:
  ERegex(std::string message, int errorNumber, int errorPos)
      : Exception(std::move(message)), ErrorNumber(errorNumber), ErrorPos(errorPos) {}

  int ErrorNumber;
  int ErrorPos;
};

// Maps a character (Unicode code point) to its case-inverted form.
using TRegexInvertCase = char32_t (*)(char32_t);

// Default inverter: the simple upper-case mapping of the character, or its lower-case
// mapping when upper-casing leaves it unchanged.
char32_t RegexInvertCaseDefault(char32_t C);

namespace regex_internal {
struct TProgram;
}

class TRegex {
public:
  // Group 0 is the whole match, 1..14 the parenthesised groups.
  static constexpr int NSUBEXP = 15;

  // Modifier indexes for SetModifier / GetModifier.
  static constexpr int ModI = 1;  // ignore case
  static constexpr int ModR = 2;  // Cyrillic ranges а-я, А-Я take ё, Ё
  static constexpr int ModS = 3;  // "." also matches line separators
  static constexpr int ModG = 4;  // quantifiers greedy (else all lazy)
  static constexpr int ModM = 5;  // "^" and "$" also at line breaks
  static constexpr int ModX = 6;  // blanks and "#" comments ignored in the expression

  // Defaults: modifiers r, s, g on; i, m, x off; line separators CR and LF, the paired
  // separator CR LF; no expression, no input.
  TRegex();
  ~TRegex();
  TRegex(const TRegex&) = delete;
  TRegex& operator=(const TRegex&) = delete;

  // Keeps a copy up to the first NUL; a different text drops the compiled program.
  // Nothing is compiled here: errors in the expression surface at the first match.
  void SetExpression(std::string_view Value);
  const std::string& Expression() const { return expression_; }

  // Index 1..6 (ModI..ModX); any other index raises ERegex 1013. A change drops the
  // program.
  void SetModifier(int Index, bool Value);
  bool GetModifier(int Index) const;

  // Two different characters, or "" for no pair; anything else raises ERegex 128.
  void SetLinePairedSeparator(std::string_view Value);
  std::string LinePairedSeparator() const;

  // Replaces the case inverter (nullptr restores the default); drops the program.
  void SetInvertCase(TRegexInvertCase Value);

  // Steps one ExecPos may take; 0 (the default) means 10,000,000 plus 100 per byte of
  // the input.
  void SetExecBudget(std::int64_t Steps) { budget_ = Steps < 0 ? 0 : Steps; }

  // Keeps a copy up to the first NUL and clears the match table.
  void SetInputString(std::string_view Value);
  const std::string& InputString() const { return input_; }

  // SetInputString, then ExecPos(1).
  bool Exec(std::string_view Input);
  // Searches from the 1-based byte Offset (moved forward to a character start).
  // True and the match table filled on a match; false when none. Raises ERegex for
  // compile errors, without expression (1003) or input (1005), an Offset below 1
  // (1006), general loops nested more than 10 deep (1014), or past the budget (1016).
  bool ExecPos(int Offset);
  // The next match after the last one (one character further after an empty match);
  // raises 1007 when there is no last match.
  bool ExecNext();

  // Text of group N of the last match; "" when N is out of range, there is no input or
  // the group did not take part.
  std::string GetMatch(int N) const;
  // 1-based byte start and byte length of group N; -1 where GetMatch gives "".
  int MatchStart(int N) const;
  int MatchLength(int N) const;

  // The template with "$n", "${n}" (group n), "$&", "${&}" (whole match) and "\c"
  // (the character c) replaced from the last match. Raises as ExecPos without a
  // program or input.
  std::string ExpandTemplate(std::string_view Template);
  // Input with every match replaced (through ExpandTemplate when UseTemplates).
  std::string ReplaceMatches(std::string_view Input, std::string_view Replacement, bool UseTemplates);

  // Message of an error code; "Unknown error" for codes outside the table.
  static std::string ErrorText(int Code);
  // The code of the last error raised by this object (0 when none).
  int LastError() const { return lastError_; }

private:
  void Compile();
  void EnsureProgram();
  void DropProgram();
  void ClearMatches();
  [[noreturn]] void RaiseError(int Code, int Pos = 0);

  std::string expression_;
  std::string input_;
  bool hasInput_ = false;
  std::unique_ptr<regex_internal::TProgram> program_;
  unsigned modifiers_;
  char32_t pair_[2];
  bool hasPair_;
  TRegexInvertCase invert_;
  std::int64_t budget_ = 0;
  int lastError_ = 0;
  int startp_[NSUBEXP];
  int endp_[NSUBEXP];
};

// SetExpression, then Exec on Input, on a temporary TRegex; errors raise ERegex.
bool RegexMatches(std::string_view Expression, std::string_view Input);
// SetExpression, then Result := ReplaceMatches, on a temporary TRegex.
void RegexReplaceAll(std::string_view Expression, std::string_view Input, std::string_view Replacement,
                     std::string& Result, bool UseTemplates);
