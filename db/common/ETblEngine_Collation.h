// Collated compares of 8-bit (UTF-8) text and LIKE matching of 8-bit and UTF-16 text,
// by the user's locale.
//
// The rank tables describe the 256 codes of a single-byte page, built at start-up
// from the locale (Turkish has built-in tables). The text here is UTF-8, where one
// byte is not one character, so every compare goes through the locale's collation of
// the decoded text: that keeps one total order over all scripts. Comparing ASCII-only
// pairs by ranks and the rest by the collation would not be transitive ("Ab" > "ac" by
// ranks, yet "Ab" < "Äb" < "ac" by the collation), and sorted indexes need transitivity.
//
// Threads: the first compare builds the tables under a lock, so any thread may compare
// and match. Nothing here raises; a locale that fails a compare falls back to byte order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/core/Locale.h"
#include "platform/core/WinTypes.h"

extern LCID CollationLCID;  // the locale the tables were built for
extern std::array<std::uint8_t, 256> SortRank;  // rank of each code
extern std::array<std::uint8_t, 256> SortChar;  // code of each rank
extern std::array<std::uint8_t, 256> UpperRank;  // by rank: the rank of the upper-case code
extern bool RankCollation;  // SortRank is a strict order of all 256 codes

// Builds the tables for the user's default locale, or for Locale. The compares build
// them on first use; call this again only while no compare runs (start-up, tests).
void InitCollation();
void InitCollation(LCID Locale);

// Negative, zero or positive. A nullptr string counts as empty. The Str forms order by
// the locale and then, where it weighs two different texts alike, by their bytes (the
// order of their code points): zero only for the same text. The Text forms ignore case
// and keep the locale's ties. The Len forms look at no more than MaxLen bytes of each
// text (never splitting a character); MaxLen 0 gives 0.
std::int32_t CompareStrCollated(const char* S1, const char* S2);
std::int32_t CompareStrCollatedLen(const char* S1, const char* S2, std::int32_t MaxLen);
std::int32_t CompareTextCollated(const char* S1, const char* S2);
std::int32_t CompareTextCollatedLen(const char* S1, const char* S2, std::int32_t MaxLen);
std::int32_t CompareStrCollated(std::string_view S1, std::string_view S2);
std::int32_t CompareStrCollatedLen(std::string_view S1, std::string_view S2, std::int32_t MaxLen);
std::int32_t CompareTextCollated(std::string_view S1, std::string_view S2);
std::int32_t CompareTextCollatedLen(std::string_view S1, std::string_view S2, std::int32_t MaxLen);

// Appends to Out bytes that order texts as CompareStrCollated (IgnoreCase: as
// CompareTextCollated) does, compared byte by byte with a run that is the start of
// another first: the locale's sort key of the text with hyphens and apostrophes set
// aside, a zero byte, the key of the whole text, a zero byte, and without IgnoreCase the
// text's own bytes and a zero byte (the tie-break). Equal bytes: the compare finds the
// texts equal. No such bytes end where another's go on, so what follows them orders
// only texts the compare finds equal. False, with Out as it was, when the compares fall
// back on byte order (the locale has no collator).
bool AppendCollatedSortKey(std::string_view Text, bool IgnoreCase, std::string& Out);
// Changes each time the collation is set up (InitCollation): bytes from
// AppendCollatedSortKey hold only while it stays the same.
std::uint32_t CollationGeneration();

// CompareStrCollated (or CompareTextCollated) of one fixed text against many others,
// as the search for a key's place in an index needs: the fixed text is prepared once
// and ASCII pairs are collated without converting either side, with the same result.
// Fixed must outlive the object. Use on one thread, within one search.
class TCollatedFixedText {
public:
  TCollatedFixedText(std::string_view Fixed, bool IgnoreCase);
  // The same as Compare{Str,Text}Collated(Fixed, Other).
  std::int32_t CompareTo(std::string_view Other);

private:
  std::string_view Fixed_;
  DWORD Flags_;
  std::optional<TFixedTextCompare> Compare_;
};

// SQL LIKE without an escape character: "%" matches any run of characters (none
// included), "_" exactly one character, any other character one character equal to it
// by the collation (ignoring case when asked). Linear in practice: a failed match only
// backtracks to the last "%".
bool LikeMatch(std::string_view Text, std::string_view Pattern, bool IgnoreCase);
bool LikeMatch(const char* Text, const char* Pattern, bool IgnoreCase);
bool LikeMatchWide(std::u16string_view Text, std::u16string_view Pattern, bool IgnoreCase);
