// Regions made from a list of rectangles (ExtCreateRegion over RGNDATA).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gui/WinGdi.h"

namespace {

// Packs rectangles behind a 32-byte RGNDATAHEADER in one byte buffer, hands it to ExtCreateRegion,
// and compares the result with a region built by CombineRgn or expects null. The header's region
// size and bounds stay zero even in the accepted cases, so the calls must work from the count and
// the rectangles. The tests delete the regions they get.
std::vector<char> RegionData(const std::vector<RECT>& rects, DWORD type = RDH_RECTANGLES) {
  std::vector<char> buf(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  RGNDATAHEADER h{sizeof(RGNDATAHEADER), type, static_cast<DWORD>(rects.size()), 0, RECT{0, 0, 0, 0}};
  std::memcpy(buf.data(), &h, sizeof h);
  if (!rects.empty()) std::memcpy(buf.data() + sizeof h, rects.data(), rects.size() * sizeof(RECT));
  return buf;
}

TEST(ExtCreateRegion, UnionOfTheRectangles) {
  static_assert(sizeof(RGNDATAHEADER) == 32);
  // The third rectangle has no width (left and right are both 5), so the expected region is built
  // from the first two.
  auto buf = RegionData({RECT{0, 0, 2, 1}, RECT{1, 1, 2, 2}, RECT{5, 5, 5, 9}});
  HRGN r = ExtCreateRegion(nullptr, static_cast<DWORD>(buf.size()), reinterpret_cast<RGNDATA*>(buf.data()));
  ASSERT_TRUE(r);
  HRGN want = CreateRectRgn(0, 0, 2, 1);
  HRGN second = CreateRectRgn(1, 1, 2, 2);
  CombineRgn(want, want, second, RGN_OR);
  EXPECT_TRUE(EqualRgn(r, want));
  // (0, 1) lies inside the bounds 0,0 to 2,2 but in neither rectangle; keeping just the bounds
  // would fail here.
  EXPECT_FALSE(PtInRegion(r, 0, 1));
  DeleteObject(r);
  DeleteObject(want);
  DeleteObject(second);

  auto none = RegionData({});
  r = ExtCreateRegion(nullptr, static_cast<DWORD>(none.size()), reinterpret_cast<RGNDATA*>(none.data()));
  ASSERT_TRUE(r);
  RECT box;
  EXPECT_EQ(GetRgnBox(r, &box), NULLREGION);
  DeleteObject(r);
}

TEST(ExtCreateRegion, RefusesBadData) {
  auto buf = RegionData({RECT{0, 0, 2, 1}, RECT{1, 1, 2, 2}});
  auto* data = reinterpret_cast<RGNDATA*>(buf.data());
  // Rectangles reaching past the given size, a short buffer, another type, a transform.
  EXPECT_FALSE(ExtCreateRegion(nullptr, static_cast<DWORD>(buf.size() - 1), data));
  EXPECT_FALSE(ExtCreateRegion(nullptr, 16, data));
  EXPECT_FALSE(ExtCreateRegion(nullptr, 0, nullptr));
  const int xform[6] = {};
  EXPECT_FALSE(ExtCreateRegion(xform, static_cast<DWORD>(buf.size()), data));
  auto other = RegionData({RECT{0, 0, 2, 1}}, 2);
  EXPECT_FALSE(ExtCreateRegion(nullptr, static_cast<DWORD>(other.size()), reinterpret_cast<RGNDATA*>(other.data())));
  // 0x40000000 rectangles of 16 bytes make 2^34 bytes, which wraps to 0 in 32-bit arithmetic.
  data->rdh.nCount = 0x40000000u;
  EXPECT_FALSE(ExtCreateRegion(nullptr, static_cast<DWORD>(buf.size()), data));
}

}  // namespace
