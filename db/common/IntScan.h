// A pass over an array of 32-bit integers for two values, several items at a compare
// where the processor compares so: the index arrays of a table of up to about 128k
// records are passed over instead of searched by key (see TaaIntArray::FindTwo).
#pragma once

#include <cstdint>

namespace dbcommon {

// Items a step of the pass takes; the step that holds a value is then searched one item
// at a time.
constexpr std::int32_t ScanStep = 32;

// The first whole step from From (steps that end by N) holding A or B, else where the
// whole steps end (From itself when the processor has no such compares).
std::int32_t ScanStepHolding(const std::int32_t* P, std::int32_t From, std::int32_t N, std::int32_t A, std::int32_t B);

// The same by each kind of compare the pass chooses from, for the tests: four items a
// compare and eight (only when CanScanEightAtOnce()).
bool CanScanFourAtOnce();
bool CanScanEightAtOnce();
std::int32_t ScanStepHoldingFour(const std::int32_t* P, std::int32_t From, std::int32_t N, std::int32_t A,
                                 std::int32_t B);
std::int32_t ScanStepHoldingEight(const std::int32_t* P, std::int32_t From, std::int32_t N, std::int32_t A,
                                  std::int32_t B);

}  // namespace dbcommon
