// The clipboard-format registry and a tree's own list of offered formats.
#include <cstring>

#include "tests/grove/GroveTestSupport.h"

using namespace grovetest;

namespace {

// TFormatTreeB descends from TFormatTreeA, while TFormatTreeOther is a sibling branch under
// TBaseGroveTree. That shape lets the tests tell formats inherited from an ancestor apart from
// those of a descendant or an unrelated class.
class TFormatTreeA : public TBaseGroveTree {
public:
  using TBaseGroveTree::TBaseGroveTree;
  std::string ClassName() const override { return "TFormatTreeA"; }
  PUBLISHED(TFormatTreeA, TBaseGroveTree)
};

class TFormatTreeB : public TFormatTreeA {
public:
  using TFormatTreeA::TFormatTreeA;
  std::string ClassName() const override { return "TFormatTreeB"; }
  PUBLISHED(TFormatTreeB, TFormatTreeA)
};

class TFormatTreeOther : public TBaseGroveTree {
public:
  using TBaseGroveTree::TBaseGroveTree;
  std::string ClassName() const override { return "TFormatTreeOther"; }
  PUBLISHED(TFormatTreeOther, TBaseGroveTree)
};

// Keeps the order of the array, so comparing the result checks the sorting as well as the
// contents.
std::vector<WORD> Numbers(const TFormatEtcArray& a) {
  std::vector<WORD> n;
  for (auto& f : a) n.push_back(f.cfFormat);
  return n;
}

// Registered once for the whole binary: the registry lives as long as the process.
struct Registered {
  // unicode and plain hold the results for CF_OEMTEXT and CF_HDROP; again holds the result of
  // registering the name of a90 a second time.
  WORD a90, b70, other60, unicode, plain, again;
  Registered() {
    TBaseGroveTree first(nullptr);  // runs the global set-up
    a90 = RegisterTreeClipboardFormat("Format test A", &TFormatTreeA::StaticClassInfo(), 90);
    b70 = RegisterTreeClipboardFormat("Format test B", &TFormatTreeB::StaticClassInfo(), 70);
    other60 = RegisterTreeClipboardFormat("Format test other", &TFormatTreeOther::StaticClassInfo(), 60);
    // Standard formats the string tree does not register, so its own names stay its own.
    unicode = RegisterTreeClipboardFormat(CF_OEMTEXT, &TFormatTreeB::StaticClassInfo(), 95);
    plain = RegisterTreeClipboardFormat(CF_HDROP, &TFormatTreeB::StaticClassInfo(), 100);
    // Same name, another class and priority: the number is shared, yet the entry for TFormatTreeA
    // stays beside this one.
    again = RegisterTreeClipboardFormat("Format test A", &TFormatTreeOther::StaticClassInfo(), 99);
  }
};
// The static is built on the first call, so each test that relies on these registrations calls
// this first and works alone or in any order.
const Registered& Formats() {
  static Registered r;
  return r;
}

}  // namespace

TEST(ClipboardFormatNumbers, OneNumberPerNameFromC000) {
  UINT a = RegisterClipboardFormatA("Grove test format x");
  UINT b = RegisterClipboardFormatA("grove TEST format X");
  UINT c = RegisterClipboardFormatA("Grove test format y");
  EXPECT_GE(a, 0xC000u);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(RegisterClipboardFormatA(""), 0u);
  char name[8];
  // Eight bytes hold seven characters and the terminator, so the name is cut to "Grove t" and 7 is
  // returned.
  EXPECT_EQ(GetClipboardFormatNameA(a, name, sizeof name), 7);
  EXPECT_STREQ(name, "Grove t");
  EXPECT_EQ(GetClipboardFormatNameA(1, name, sizeof name), 0);
}

TEST(ClipboardFormatRegistry, OffersEachClassItsOwnAndItsAncestorsFormatsByPriority) {
  const Registered& r = Formats();
  ASSERT_NE(CF_GROVETREE, 0);
  EXPECT_EQ(r.unicode, CF_OEMTEXT);
  EXPECT_EQ(r.again, r.a90);
  TClipboardFormatList* list = ClipboardFormatList();
  // Lower priority numbers come first: 70, 90, 95, 100, with the format inherited from
  // TFormatTreeA sorted in among the class's own.
  EXPECT_EQ(Numbers(list->ListFormatsForClass(&TFormatTreeB::StaticClassInfo())),
            (std::vector<WORD>{CF_GROVETREE, r.b70, r.a90, CF_OEMTEXT, CF_HDROP}));
  EXPECT_EQ(Numbers(list->ListFormatsForClass(&TFormatTreeA::StaticClassInfo())),
            (std::vector<WORD>{CF_GROVETREE, r.a90}));
  EXPECT_EQ(Numbers(list->ListFormatsForClass(&TBaseGroveTree::StaticClassInfo())), (std::vector<WORD>{CF_GROVETREE}));
  auto formats = list->ListFormatsForClass(&TFormatTreeOther::StaticClassInfo());
  // Here r.a90 ranks by the 99 given for this class, after 60; the 90 belongs to TFormatTreeA.
  EXPECT_EQ(Numbers(formats), (std::vector<WORD>{CF_GROVETREE, r.other60, r.a90}));
  EXPECT_EQ(formats[0].dwAspect, DVASPECT_CONTENT);
  EXPECT_EQ(formats[0].lindex, -1);
  EXPECT_EQ(formats[0].tymed, TYMED_HGLOBAL);
}

TEST(ClipboardFormatRegistry, LookupFindsTheLastRegisteredIgnoringCase) {
  const Registered& r = Formats();
  WORD number = 0;
  EXPECT_EQ(ClipboardFormatList()->LookupFormat("FORMAT TEST A", &number), &TFormatTreeOther::StaticClassInfo());
  EXPECT_EQ(number, r.a90);
  EXPECT_EQ(ClipboardFormatList()->LookupFormat("oem TEXT", &number), &TFormatTreeB::StaticClassInfo());
  EXPECT_EQ(number, CF_OEMTEXT);
  EXPECT_EQ(ClipboardFormatList()->LookupFormat("Grove Tree Data", &number), &TBaseGroveTree::StaticClassInfo());
  EXPECT_EQ(number, CF_GROVETREE);
  EXPECT_EQ(ClipboardFormatList()->LookupFormat("never registered"), nullptr);
  // WORD{0} picks the overload that takes a number; format 0 is refused and 0 comes back.
  EXPECT_EQ(RegisterTreeClipboardFormat(WORD{0}, &TFormatTreeA::StaticClassInfo(), 1), 0);
}

TEST(ClipboardFormatRegistry, ATreeAcceptsOnlyNamesOfferedToItsClass) {
  // Called for its registrations; the values in r are not needed.
  const Registered& r = Formats();
  TFormatTreeB b(nullptr);
  TFormatTreeA a(nullptr);
  EXPECT_GE(b.ClipboardFormats()->Add("File name(s)"), 0);
  EXPECT_GE(b.ClipboardFormats()->Add("Grove Tree Data"), 0);
  // CF_HDROP was registered for TFormatTreeB, and formats pass down to descendants, not up to
  // TFormatTreeA.
  EXPECT_EQ(a.ClipboardFormats()->Add("File name(s)"), -1);
  EXPECT_EQ(a.ClipboardFormats()->Add("not a format"), -1);
  a.ClipboardFormats()->Insert(0, "OEM text");
  // The refused names, including the inserted one, leave no entry behind.
  EXPECT_EQ(a.ClipboardFormats()->Count(), 0);
  // Sorted by priority, not by the order of adding: "File name(s)" went in first but comes out
  // last.
  EXPECT_EQ(Numbers(b.CollectClipboardFormats()), (std::vector<WORD>{CF_GROVETREE, CF_HDROP}));
  (void)r;
}
