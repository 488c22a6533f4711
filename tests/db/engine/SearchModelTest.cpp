// Filters over a random table with NULLs in every searchable type: the whole-table
// evaluation (with and without indexes), the record-wise one and a reference evaluator
// written here from the filter rules agree on every record; each condition finds the
// same records with and without an index.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <set>

#include "db/common/ETblEngine_Collation.h"
#include "db/engine/QorTable_Search.h"
#include "db/engine/QorTable_Utils.h"
#include "platform/core/CodePages.h"
#include "platform/core/Locale.h"
#include "platform/rtl/DB.h"
#include "platform/rtl/DateTime.h"
#include "tests/db/engine/EngineTestSupport.h"
#include "tests/support/ChildProcess.h"

using enginetest::MessageOf;

namespace searchtest {

// Builds random filter trees, renders each one as filter text for the engine's parser, and
// evaluates the same tree directly on the rows kept in memory. The fixture creates a table in a
// memory store, connects this stub dataset to it and adds records as raw images, so record number
// r, rows[r] and ids[r] must stay in step. Reference never sees the rendered text: it works from
// the literals stored in the tree. Further tests pin single conditions, the byte-wise equality
// shortcut, the choice of index and the native date formats.
struct SearchDataset : TQorDataManagerClient {
  bool GetInMemory() const override { return false; }
  bool GetTemporaryMode() const override { return false; }
  std::string GetPassword() const override { return "none"; }
  bool GetEncrypted() override { return false; }
  bool GetReadOnly() const override { return false; }
  void SetReadOnly(bool) override {}
  std::int32_t GetRecordCountHint() const override { return 1000; }
  bool GetCacheEnabled() const override { return true; }
  void DoBuildIndexesProgress(bool, bool, std::int32_t) override {}
};

// These values index Names, Types and Row as well as the manager's null flags, FieldOffsets and
// FieldHeaders, so a new field needs the same place in each of them. The identity column RowNo is
// left out of this numbering.
enum Field { fName, fSmall, fQty, fCnt, fFlag, fPrice, fCost, fDay, fAt, fStamp, fTitle, fBig, FieldTotal };
const char* const Names[FieldTotal] = {"Name", "Small", "Qty", "Cnt",   "Flag",  "Price",
                                       "Cost", "Day",   "At",  "Stamp", "Title", "Big"};
const TFieldType Types[FieldTotal] = {ftString,   ftSmallint, ftInteger, ftWord,     ftBoolean,    ftFloat,
                                      ftCurrency, ftDate,     ftTime,    ftDateTime, ftWideString, ftLargeint};

// One field's value: text, number or date-time by the type.
struct Value {
  // Starting as NULL lets a test fill in just the fields it cares about; ConditionCases sets Name
  // and Qty and leaves the rest NULL.
  bool Null = true;
  std::string Text;  // String, WideString (UTF-8)
  std::int64_t Int = 0;
  double Real = 0;  // Float, Currency, and the date-time of Date, Time, DateTime
};
using Row = std::array<Value, FieldTotal>;

// Texts must fit the 8 characters SetUp declares for Name, because Image copies them without a
// length check; "smithson" fills the field exactly. Case variants and shared beginnings make the
// case and prefix rules matter.
const std::vector<std::string> TextPool = {"", "a", "abc", "ABC", "abcd", "Smith", "smithson", "b", "zeta", "Zed"};
const std::vector<std::string> WidePool = {"", "ab", "AB", "abc", "\xC3\xA9", "x", "\xC3\xA9t"};
const std::vector<std::int64_t> SmallPool = {-5, -1, 0, 3, 300};
const std::vector<std::int64_t> QtyPool = {-100, 0, 7, 10, 12, 1000};
// 65535 tells signed from unsigned handling: read as a signed 16-bit number it would be -1 and
// sort below 0.
const std::vector<std::int64_t> CntPool = {0, 1, 7, 65535};
// The outer values do not fit in 32 bits, so a path that narrows them gives a different order.
const std::vector<std::int64_t> BigPool = {-9000000000ll, 0, 5, 9000000000ll};
const std::vector<double> PricePool = {-3.5, 0, 1, 12.5, 100.25};
const std::vector<double> CostPool = {0, 2.5, 7};

std::vector<double> DayPool() {
  return {EncodeDate(2020, 1, 1), EncodeDate(2020, 1, 2), EncodeDate(1999, 12, 31), EncodeDate(1899, 12, 30)};
}
std::vector<double> TimePool() {
  return {0, EncodeTime(8, 30, 0, 0), EncodeTime(12, 0, 0, 0), EncodeTime(23, 59, 59, 0)};
}
std::vector<double> StampPool() {
  return {EncodeDate(2020, 1, 1) + EncodeTime(8, 30, 0, 0), EncodeDate(2020, 1, 1),
          EncodeDate(2020, 1, 2) + EncodeTime(12, 0, 0, 0), EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 0)};
}

// The pool must not be empty, since its size is the divisor. The result refers into the pool and
// is valid just as long as the pool is.
template <class T>
const T& Pick(std::mt19937& Rng, const std::vector<T>& Pool) {
  return Pool[Rng() % Pool.size()];
}

// About one value in five is NULL. The content is drawn even then, and RandomCondition depends on
// that: it takes the content as a literal and clears the NULL mark.
Value RandomFieldValue(std::mt19937& Rng, int F) {
  Value v;
  v.Null = Rng() % 5 == 0;
  switch (F) {
    case fName: v.Text = Pick(Rng, TextPool); break;
    case fTitle: v.Text = Pick(Rng, WidePool); break;
    case fSmall: v.Int = Pick(Rng, SmallPool); break;
    case fQty: v.Int = Pick(Rng, QtyPool); break;
    case fCnt: v.Int = Pick(Rng, CntPool); break;
    case fBig: v.Int = Pick(Rng, BigPool); break;
    case fFlag: v.Int = Rng() % 2; break;
    case fPrice: v.Real = Pick(Rng, PricePool); break;
    case fCost: v.Real = Pick(Rng, CostPool); break;
    // The pool is a temporary, but it lives to the end of this statement, by which time the number
    // has been copied.
    case fDay: v.Real = Pick(Rng, DayPool()); break;
    case fAt: v.Real = Pick(Rng, TimePool()); break;
    case fStamp: v.Real = Pick(Rng, StampPool()); break;
  }
  return v;
}

// Lays out a record the way the manager stores it: null flags at NullFlagsOffset, values at
// FieldOffsets, and the row identity in four bytes at DataSize. The buffer starts zeroed, so short
// texts are followed by zero bytes and NULL fields keep zero content.
std::vector<std::uint8_t> Image(TQorDataManager& Dm, const Row& R, std::uint32_t Id) {
  std::vector<std::uint8_t> img(std::size_t(Dm.RecordSize), 0);
  for (int f = 0; f < FieldTotal; ++f) {
    SetNullFlag(img.data() + Dm.NullFlagsOffset, f, R[std::size_t(f)].Null);
    if (R[std::size_t(f)].Null) continue;
    std::uint8_t* at = img.data() + Dm.FieldOffsets[std::size_t(f)];
    const Value& v = R[std::size_t(f)];
    switch (f) {
      case fName: std::memcpy(at, v.Text.data(), v.Text.size()); break;
      case fTitle: {
        const std::u16string w = AnsiToWide(v.Text);
        for (std::size_t i = 0; i < w.size(); ++i) {
          // UTF-16 units are stored low byte first, two bytes each: U+00E9 becomes E9 00.
          at[2 * i] = std::uint8_t(w[i]);
          at[2 * i + 1] = std::uint8_t(w[i] >> 8);
        }
        break;
      }
      case fSmall:
      // Copying the first two bytes of a 64-bit integer yields its low half on a little-endian
      // machine: -5 gives FB FF, which reads back as -5 in 16 bits. The 4-byte copy for Qty relies
      // on the same layout.
      case fCnt: std::memcpy(at, &v.Int, 2); break;
      case fQty: std::memcpy(at, &v.Int, 4); break;
      case fBig: std::memcpy(at, &v.Int, 8); break;
      case fFlag: at[0] = std::uint8_t(v.Int); break;
      case fPrice:
      case fCost: std::memcpy(at, &v.Real, 8); break;
      case fDay:
      case fAt:
      case fStamp: DateTimeToNative(Types[f], at, v.Real); break;
    }
  }
  std::memcpy(img.data() + Dm.DataSize, &Id, 4);
  return img;
}

// A condition as the generator wrote it.
struct Condition {
  int FieldNo;  // -1: the row identity
  std::uint8_t Operator;
  bool Quoted;
  std::string Literal;  // as written, without quotes
  Value Search;  // the literal's value
};

// or-list of and-lists of unaries.
struct Expr;
struct Unary {
  bool Not = false;
  std::optional<Condition> Cond;
  // Expr is merely declared at this point, so the two types can contain each other just through a
  // pointer.
  std::shared_ptr<Expr> Inner;  // a bracketed expression when Cond is empty
};
struct Expr {
  std::vector<std::vector<Unary>> Terms;
};

// Indexed by the operator code, so the order has to follow the so... constants. RandomCondition
// draws codes 0 to 9, one for each entry.
const char* const OperatorText[] = {"=", "<>", "<=", ">=", "<", ">", "like", "not like", "is null", "is not null"};

// An apostrophe inside the text is doubled so that it does not end the literal: O'Brien becomes
// 'O''Brien'.
std::string Quote(const std::string& S) {
  std::string out = "'";
  for (char c : S) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Seventeen significant digits bring a double back unchanged when it is read again, so an equality
// test on Price or Cost cannot fail through rounding in the text.
std::string FormatReal(double V) {
  char b[64];
  std::snprintf(b, sizeof b, "%.17g", V);
  return b;
}

Condition RandomCondition(std::mt19937& Rng, std::int32_t RecordCount) {
  Condition c;
  // One draw beyond the last field stands for the row identity: with 12 fields the range is 0 to
  // 12, and 12 becomes -1.
  const int pick = int(Rng() % (FieldTotal + 1));
  c.FieldNo = pick == FieldTotal ? -1 : pick;
  const bool text = c.FieldNo == fName || c.FieldNo == fTitle;
  // Redraws until the operator suits the field: the parser raises an error for "like" on a field
  // that is not a text.
  do c.Operator = std::uint8_t(Rng() % 10);
  while (!text && (c.Operator == soLike || c.Operator == soNotLike));
  c.Quoted = false;
  c.Search.Null = false;
  if (c.Operator == soIsNull || c.Operator == soIsNotNull) return c;
  if (c.FieldNo < 0) {
    // The range is 0 to RecordCount + 1, two values more than there are records. With 100 records
    // that is 0 to 101, so some literals match no identity.
    c.Search.Int = std::int64_t(Rng() % std::uint32_t(RecordCount + 2));
    c.Literal = std::to_string(c.Search.Int);
    return c;
  }
  const Value v = RandomFieldValue(Rng, c.FieldNo);
  c.Search = v;
  c.Search.Null = false;
  switch (c.FieldNo) {
    case fName:
    case fTitle: {
      c.Quoted = true;
      std::string s = v.Text;
      if (c.Operator == soLike || c.Operator == soNotLike) {
        static const std::vector<std::string> patterns = {"a%", "%b%", "_bc", "%", "S%", "\xC3\xA9%", "%D", "ab"};
        s = Pick(Rng, patterns);
      } else if (Rng() % 4 == 0 && !s.empty()) {
        // Keeps at least one character, so this step cannot turn a text into the empty literal,
        // which has a meaning of its own. "Smith" may become anything from "S" to the full word.
        s = s.substr(0, 1 + Rng() % s.size());  // a prefix
      }
      // A closing star asks for a prefix compare. Matches removes it when the literal is quoted
      // and partial compare is on; otherwise it stays an ordinary character of the text.
      if (Rng() % 8 == 0) s += "*";
      if (c.FieldNo == fName && Rng() % 10 == 0) {
        // The number replaces the whole text, a star included. Being unquoted, it also skips the
        // special treatment Matches gives to quoted literals.
        c.Quoted = false;  // a number for a text field
        s = std::to_string(Rng() % 20);
      }
      c.Literal = s;
      c.Search.Text = s;
      break;
    }
    case fSmall:
    case fQty:
    case fCnt:
    case fBig: c.Literal = std::to_string(v.Int); break;
    case fFlag: c.Literal = v.Int ? (Rng() % 2 ? "TRUE" : "true") : "false"; break;
    case fPrice:
    case fCost: c.Literal = FormatReal(v.Real); break;
    case fDay:
      c.Quoted = Rng() % 2;
      c.Literal = DateToStr(v.Real);
      break;
    case fAt:
      c.Quoted = true;
      c.Literal = TimeToStr(v.Real);
      break;
    case fStamp:
      c.Quoted = true;
      c.Literal = DateTimeToStr(v.Real);
      break;
  }
  return c;
}

// Depth falls by one with each bracket and no bracket is drawn at 0, so the recursion ends. A
// start depth of 2 gives at most two levels of nesting.
std::shared_ptr<Expr> RandomExpr(std::mt19937& Rng, int Depth, std::int32_t RecordCount) {
  auto e = std::make_shared<Expr>();
  const int terms = 1 + int(Rng() % (Depth > 0 ? 3 : 2));
  for (int t = 0; t < terms; ++t) {
    std::vector<Unary> list;
    const int unaries = 1 + int(Rng() % 2);
    for (int u = 0; u < unaries; ++u) {
      Unary un;
      un.Not = Rng() % 4 == 0;
      if (Depth > 0 && Rng() % 3 == 0) un.Inner = RandomExpr(Rng, Depth - 1, RecordCount);
      else un.Cond = RandomCondition(Rng, RecordCount);
      list.push_back(std::move(un));
    }
    e->Terms.push_back(std::move(list));
  }
  return e;
}

// One word in three is written in capitals, so the parser has to accept both forms. The cast
// matters because toupper is undefined for negative char values.
std::string Keyword(std::mt19937& Rng, const char* Word) {
  std::string s = Word;
  if (Rng() % 3 == 0)
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Brackets are written for Inner expressions and nowhere else. The text therefore means the same
// as the tree just when the parser binds "not" tighter than "and", and "and" tighter than "or".
std::string Render(std::mt19937& Rng, const Expr& E, const std::string& IdName) {
  std::string out;
  for (std::size_t t = 0; t < E.Terms.size(); ++t) {
    if (t) out += " " + Keyword(Rng, "or") + " ";
    for (std::size_t u = 0; u < E.Terms[t].size(); ++u) {
      const Unary& un = E.Terms[t][u];
      if (u) out += " " + Keyword(Rng, "and") + " ";
      if (un.Not) out += Keyword(Rng, "not") + " ";
      if (un.Inner) {
        out += "(" + Render(Rng, *un.Inner, IdName) + ")";
        continue;
      }
      const Condition& c = *un.Cond;
      const std::string name = c.FieldNo < 0 ? IdName : Names[c.FieldNo];
      out += (Rng() % 5 == 0 ? "[" + name + "]" : name) + " " + Keyword(Rng, OperatorText[c.Operator]);
      if (c.Operator != soIsNull && c.Operator != soIsNotNull) out += " " + (c.Quoted ? Quote(c.Literal) : c.Literal);
    }
  }
  return out;
}

// --- The reference: the filter rules applied to the model's values. ---

struct Reference {
  // Field widths from the table's headers. Literals and patterns are cut to them before use, so a
  // search text longer than the field is compared by the part that could be stored.
  std::int32_t NameSize, TitleChars;

  // Returns the order of the literal against the record, not the reverse: negative when the
  // literal is smaller. Matches reads the sign accordingly.
  int Compare(const Condition& C, std::string Literal, const Value& Rec, bool Partial, bool Ci, std::uint32_t RecId,
              bool SearchNull) const {
    if (C.FieldNo < 0) {
      const std::uint32_t s = std::uint32_t(std::stoll(Literal));
      return s < RecId ? -1 : (s > RecId ? 1 : 0);
    }
    // NULL equals NULL and sorts below each real value. A NULL record against a real literal gives
    // 1, so it passes "<", "<=" and "<>" but fails "=", ">" and ">=".
    if (SearchNull || Rec.Null) return SearchNull == Rec.Null ? 0 : (Rec.Null ? 1 : -1);
    auto sign = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
    switch (C.FieldNo) {
      case fName: {
        const std::string s = Literal.substr(0, std::size_t(NameSize));
        int c = Partial ? (Ci ? CompareTextCollatedLen(s, Rec.Text, std::int32_t(s.size()))
                              : CompareStrCollatedLen(s, Rec.Text, std::int32_t(s.size())))
                        : (Ci ? CompareTextCollated(s, Rec.Text) : CompareStrCollated(s, Rec.Text));
        return sign(c, 0);
      }
      case fTitle: {
        std::u16string s = AnsiToWide(Literal);
        if (s.size() > std::size_t(TitleChars)) s.resize(std::size_t(TitleChars));
        std::u16string r = AnsiToWide(Rec.Text);
        // A prefix compare of wide texts shortens the record to the literal's length: "abc"
        // against the literal "ab" is compared as "ab".
        if (Partial && r.size() > s.size()) r.resize(s.size());
        // CompareStringW answers 1, 2 or 3 for less, equal and greater; taking 2 away turns that
        // into a sign around zero.
        return sign(CompareStringW(LOCALE_USER_DEFAULT, SORT_STRINGSORT | (Ci ? NORM_IGNORECASE : 0), s, r) - 2, 0);
      }
      case fSmall: return sign(std::int16_t(std::stoll(Literal)), std::int16_t(Rec.Int));
      // Both sides stay unsigned here, so 65535 sorts above 7.
      case fCnt: return sign(std::uint16_t(std::stoll(Literal)), std::uint16_t(Rec.Int));
      case fQty:
      case fBig: return sign(std::stoll(Literal), Rec.Int);
      case fFlag: {
        const bool s = AnsiSameText(Literal, "true"), r = Rec.Int != 0;
        return s == r ? 0 : (s ? 1 : -1);
      }
      case fPrice:
      case fCost: return sign(std::stod(Literal), Rec.Real);
      case fDay:
        return sign(std::max(DateTimeToTimeStamp(StrToDateTime(Literal)).Date, 1),
                    std::max(DateTimeToTimeStamp(Rec.Real).Date, 1));
      // Date fields compare the day part of the time stamp and Time fields the milliseconds within
      // the day; the other half is ignored.
      case fAt: return sign(DateTimeToTimeStamp(StrToDateTime(Literal)).Time, DateTimeToTimeStamp(Rec.Real).Time);
      case fStamp:
        // Rounding to whole milliseconds keeps tiny differences in the fraction of a day from
        // making equal moments unequal.
        return sign(std::llround(TimeStampToMSecs(DateTimeToTimeStamp(StrToDateTime(Literal)))),
                    std::llround(TimeStampToMSecs(DateTimeToTimeStamp(Rec.Real))));
    }
    return 0;
  }

  bool Matches(const Condition& C, std::uint8_t Options, const Row& R, std::uint32_t Id) const {
    std::uint8_t op = C.Operator;
    std::string literal = C.Literal;
    const bool ci = Options & 1, noPartial = Options & 2;
    // The parser: a quoted literal under partial compare.
    if (C.Quoted && !noPartial) {
      // The empty case comes first because back() needs at least one character. A literal of just
      // "*" becomes empty below and so, with "=" or "<>", ends as a NULL test too.
      if (literal.empty()) {
        if (op == soEqual) op = soIsNull;
        else if (op == soNotEqual) op = soIsNotNull;
      } else if (literal.back() == '*') {
        literal.pop_back();
      }
    }
    // The value buffer: an empty literal with "=" or "<>" is a NULL test.
    bool searchNull = false;
    if (op == soIsNull || (op == soEqual && literal.empty())) {
      op = soEqual;
      searchNull = true;
    } else if (op == soIsNotNull || (op == soNotEqual && literal.empty())) {
      op = soNotEqual;
      searchNull = true;
    }
    // The identity has no slot in Row, so this placeholder stands in. Its NULL mark has no effect,
    // because Compare returns for the identity before it looks at the record value.
    const Value none;
    const Value& rec = C.FieldNo < 0 ? none : R[std::size_t(C.FieldNo)];
    if (op == soLike || op == soNotLike) {
      // A NULL text satisfies neither "like" nor "not like". A "not" in front of the condition is
      // applied later, in Eval, and does turn this false into true.
      if (rec.Null) return false;
      bool m;
      if (C.FieldNo == fTitle) {
        std::u16string p = AnsiToWide(literal);
        if (p.size() > std::size_t(TitleChars)) p.resize(std::size_t(TitleChars));
        m = LikeMatchWide(AnsiToWide(rec.Text), p, ci);
      } else {
        m = LikeMatch(rec.Text, literal.substr(0, std::size_t(NameSize)), ci);
      }
      return op == soLike ? m : !m;
    }
    if (C.FieldNo < 0 && searchNull) return op == soNotEqual;  // no row identity is NULL
    const int c = Compare(C, literal, rec, !noPartial, ci, Id, searchNull);
    // The operators look reversed because c is the literal against the record. For "Qty < 4" and a
    // record holding 2, c is 1, and soLess accepts it.
    switch (op) {
      case soEqual: return c == 0;
      case soNotEqual: return c != 0;
      case soLessOrEqual: return c >= 0;
      case soGreaterOrEqual: return c <= 0;
      case soLess: return c > 0;
      default: return c < 0;
    }
  }

  // Logic has two values here: "not" flips the finished answer of a condition, NULL records
  // included. An or-list starts false and an and-list true, so one true term or one false unary
  // settles it.
  bool Eval(const Expr& E, std::uint8_t Options, const Row& R, std::uint32_t Id) const {
    bool any = false;
    for (const auto& term : E.Terms) {
      bool all = true;
      for (const Unary& u : term) {
        bool v = u.Inner ? Eval(*u.Inner, Options, R, Id) : Matches(*u.Cond, Options, R, Id);
        all = all && (u.Not ? !v : v);
      }
      any = any || all;
    }
    return any;
  }
};

}  // namespace searchtest

using namespace searchtest;

class SearchTable : public ::testing::Test {
protected:
  void SetUp() override {
    db = std::make_unique<TQorDatabaseManager>(registry, "MEMORY", pfsMemoryStore);
    db->OpenContainer();
    {
      // This manager exists just inside the block, so it is destroyed before dm opens the same
      // table.
      TQorDataManager create("items", db.get());
      TFieldDefs fields;
      fields.Add("RowNo", ftAutoInc);
      for (int f = 0; f < FieldTotal; ++f)
        fields.Add(Names[f], Types[f], Types[f] == ftString ? 8 : (Types[f] == ftWideString ? 6 : 0));
      TIndexDefs indexes;
      // FindIndexByFields also expects single-field indexes such as "@Name" and "@@Name", which
      // are not defined here but come with the created table.
      indexes.Add("ByNameDay", "Name;Day", TIndexOptions{});
      indexes.Add("ByQtyDesc", "Qty", TIndexOptions{ixDescending});
      create.CreateTable(fields, indexes, true, 1000);
    }
    dm = std::make_unique<TQorDataManager>("items", db.get());
    ASSERT_EQ(dm->ConnectDataset(&ds), 0);
    search = std::make_unique<TQorSearchOperations>(*dm);
  }
  // The search object was built on *dm, so it goes first, and the dataset is disconnected while dm
  // still exists. dm can be empty if SetUp failed early.
  void TearDown() override {
    search.reset();
    if (dm) dm->DisconnectDataset(&ds);
  }
  void Fill(std::mt19937& Rng, int Count) {
    for (int i = 0; i < Count; ++i) {
      Row r;
      for (int f = 0; f < FieldTotal; ++f) r[std::size_t(f)] = RandomFieldValue(Rng, f);
      // The identity is read before the record is added, because adding moves the counter on. It
      // goes both into the image and into ids, where Reference finds it.
      const std::uint32_t id = std::uint32_t(dm->TableHeader.LastAutoInc) + 1;
      dm->aaAddRecord(Image(*dm, r, id).data(), 0);
      rows.push_back(r);
      ids.push_back(id);
    }
  }
  // Runs the condition twice, once for the records and once for the count alone, and the counts
  // must agree. Starting them at -1 exposes a call that leaves them unset. The result is a set
  // because an index returns records in its own order.
  std::set<std::int32_t> Matched(const TSearchOperation& Op, std::uint8_t Options, bool Indexes) {
    search->UseIndexes = Indexes;
    std::int32_t count = -1;
    std::vector<std::int32_t> records;
    search->GetMatchedRecordsArray(Op, Options, count, records, false);
    EXPECT_EQ(count, std::int32_t(records.size()));
    std::int32_t onlyCount = -1;
    std::vector<std::int32_t> sized;
    search->GetMatchedRecordsArray(Op, Options, onlyCount, sized, true);
    EXPECT_EQ(onlyCount, count);
    search->UseIndexes = true;
    return {records.begin(), records.end()};
  }

  // Members are destroyed in reverse order, so dm goes before the dataset and the database manager
  // it was given, and db before the registry.
  TPFSManager registry;
  std::unique_ptr<TQorDatabaseManager> db;
  SearchDataset ds;
  std::unique_ptr<TQorDataManager> dm;
  std::unique_ptr<TQorSearchOperations> search;
  std::vector<Row> rows;
  std::vector<std::uint32_t> ids;
};

TEST_F(SearchTable, RandomFiltersAgreeOnEveryPath) {
  // Another seed: TAGVANE_MODEL_SEED.
  std::mt19937 rng(unsigned(testsupport::EnvInt("TAGVANE_MODEL_SEED", 20261212)));
  Fill(rng, 100);
  const Reference ref{dm->FieldHeaders[fName].Size, (dm->FieldHeaders[fTitle].Size - 2) / 2};
  TSearchParser parser(search.get());
  int indexed = 0;
  for (int round = 0; round < 800; ++round) {
    const auto expr = RandomExpr(rng, 2, std::int32_t(rows.size()));
    const std::string text = Render(rng, *expr, dm->TableHeader.IdFieldName);
    // Two option bits in the four combinations: 1 ignores case, 2 turns prefix compare off.
    const std::uint8_t options = std::uint8_t(rng() % 4);
    SCOPED_TRACE(text + " / options " + std::to_string(options));
    parser.Options = options;
    parser.SetExpression(text);
    search->UseIndexes = true;
    parser.Parse();
    // Copied because the second Parse writes its own results to ResultStack[0], and the loop below
    // needs both.
    const std::vector<std::uint8_t> withIndexes(parser.ResultStack[0]->Items.begin(),
                                                parser.ResultStack[0]->Items.begin() + std::ptrdiff_t(rows.size()));
    search->UseIndexes = false;
    parser.Parse();
    search->UseIndexes = true;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const bool expected = ref.Eval(*expr, options, rows[r], ids[r]);
      ASSERT_EQ(withIndexes[r] != 0, expected) << "record " << r << " with indexes";
      ASSERT_EQ(parser.ResultStack[0]->GetItem(std::int32_t(r)) != 0, expected) << "record " << r << " without indexes";
      ASSERT_EQ(parser.Evaluate(dm->RecordsCache->GetRecordPtr(std::int32_t(r))), expected)
          << "record " << r << " record-wise";
    }
    // Each condition alone: the same records with and without an index.
    for (std::int32_t i = 0; i < parser.OperationCount; ++i) {
      const TSearchOperation& op = parser.Operations[std::size_t(i)];
      // "like" is left out because GetMatchedRecordsArray raises an error for it, as
      // ConditionCases checks.
      if (op.Kind != skCondition || op.Operator == soLike || op.Operator == soNotLike) continue;
      // Counts conditions on a field with a suitable index while prefix compare is off. Without
      // the final check on this number, both runs could be scanning the table and agree for no
      // good reason.
      if (search->FindIndexByFields(op.FieldName, "", !(options & 1)) >= 0 && (options & 2)) ++indexed;
      ASSERT_EQ(Matched(op, options, true), Matched(op, options, false)) << op.FieldName;
    }
  }
  EXPECT_GT(indexed, 100);  // the index path was taken
}

TEST_F(SearchTable, ConditionCases) {
  auto addName = [&](std::optional<std::string> Name, std::int64_t Qty) {
    Row r;
    r[fName].Null = !Name;
    r[fName].Text = Name.value_or("");
    r[fQty].Null = false;
    r[fQty].Int = Qty;
    const std::uint32_t id = std::uint32_t(dm->TableHeader.LastAutoInc) + 1;
    dm->aaAddRecord(Image(*dm, r, id).data(), 0);
  };
  addName("Smith", 1);
  addName("Smithson", 2);
  addName(std::nullopt, 3);
  addName("Jones", 4);
  TSearchParser p(search.get());
  // Gives one digit per record in the order added: Smith, Smithson, NULL, Jones. Along the way it
  // checks that the record-wise answer equals the whole-table one.
  auto flags = [&](const std::string& Text, std::uint8_t Options) {
    p.Options = Options;
    p.SetExpression(Text);
    p.Parse();
    std::string out;
    for (std::int32_t r = 0; r < dm->TableHeader.RecordCount; ++r) {
      out += p.ResultStack[0]->GetItem(r) ? '1' : '0';
      EXPECT_EQ(p.Evaluate(dm->RecordsCache->GetRecordPtr(r)), p.ResultStack[0]->GetItem(r) != 0) << Text << " " << r;
    }
    return out;
  };
  struct Case {
    const char* Text;
    std::uint8_t Options;
    const char* Flags;
  } cases[] = {
      {"Name = 'Smith'", 0, "1100"},
      {"Name = 'Smith'", 2, "1000"},
      {"Name = 'smith'", 1, "1100"},
      {"Name = 'smith'", 0, "0000"},
      {"Name <> 'Brown'", 2, "1111"},  // nothing equal: every record, NULL included
      {"Name is null", 0, "0010"},
      {"Name = ''", 0, "0010"},
      {"Name is not null", 0, "1101"},
      {"Name like 'S%'", 0, "1100"},
      {"Name not like 'S%'", 0, "0001"},  // NULL matches neither
      {"not Name like 'S%'", 0, "0011"},
      {"Name > 'Smith' and Qty < 4", 2, "0100"},
      {"(Qty = 1 or Qty = 4) and not Name like 'J%'", 0, "1000"},
  };
  for (const auto& c : cases) EXPECT_EQ(flags(c.Text, c.Options), c.Flags) << c.Text << " / " << int(c.Options);
  // The same condition through GetMatchedRecordsArray: in index order with an index.
  p.Options = 2;  // a literal without the prefix mark
  p.SetExpression("Name >= 'J'");
  std::int32_t count = 0;
  std::vector<std::int32_t> records;
  search->GetMatchedRecordsArray(p.Operations[0], 3, count, records, false);
  // Index order is by name: Jones (3), Smith (0), Smithson (1). The NULL record sorts below 'J'
  // and stays out. Without an index the same records come in record order, 0, 1, 3.
  EXPECT_EQ(records, (std::vector<std::int32_t>{3, 0, 1}));
  // A prefix compare of a text takes no index.
  search->GetMatchedRecordsArray(p.Operations[0], 0, count, records, false);
  EXPECT_EQ(records, (std::vector<std::int32_t>{0, 1, 3}));
  search->UseIndexes = false;
  search->GetMatchedRecordsArray(p.Operations[0], 3, count, records, false);
  EXPECT_EQ(records, (std::vector<std::int32_t>{0, 1, 3}));
  search->UseIndexes = true;
  p.SetExpression("Name like 'S%'");
  EXPECT_EQ(MessageOf([&] { search->GetMatchedRecordsArray(p.Operations[0], 2, count, records, false); }),
            "TQorDataSet.GetMatchedRecordsArray - Like operator is not supported in GetMatchedRecordsArray procedure.");
  // The error comes from SetExpression, before Parse: operators and literals are checked against
  // the field type while the operations are built.
  EXPECT_EQ(MessageOf([&] { p.SetExpression("Qty like '1'"); }),
            "Error in TQorDataSet.PrepareValueBuffer - 'like / not like' operation call with not string field!");
  EXPECT_EQ(MessageOf([&] { p.SetExpression("Qty = 1.5"); }), "'1.5' is not a valid integer value");
}

// An equality of String texts is decided from the bytes when they are equal, or both
// printable ASCII without hyphens and apostrophes and compared with case; the
// collation's compare agrees wherever the bytes decide.
TEST_F(SearchTable, PlainTextsAreToldEqualByTheirBytes) {
  struct Case {
    std::optional<std::string> Record;
    const char* Value;
    std::uint8_t Options;  // 1: ignore case; 2: no prefix compare
    // No value means the bytes cannot decide and the collation has to. "Smith" and "smith" differ
    // for certain when case counts (options 2) but are undecided when it is ignored (options 3).
    std::optional<bool> Equal;
  } cases[] = {
      {"Smith", "Smith", 2, true},
      {"Smith", "Smyth", 2, false},
      {"Smith", "smith", 2, false},
      {"Smith", "smith", 3, std::nullopt},
      {"Smith", "Smith", 3, true},
      {"Smithson", "Smith", 0, true},
      {"Smithson", "Smith", 2, false},
      {"Smi", "Smith", 0, false},
      {"co-op", "coop", 2, std::nullopt},
      {"O'Brien", "OBrien", 2, std::nullopt},
      {"\xC3\x84"
       "b",
       "Ab", 2, std::nullopt},
      {"\xC3\x84"
       "b",
       "\xC3\x84"
       "b",
       2, true},
      {"a\tb", "a b", 2, std::nullopt},
      {std::nullopt, "Smith", 2, std::nullopt},
  };
  // Adds one record per case, in order, so the case number below is also the record number.
  for (const Case& c : cases) {
    Row r;
    r[fName].Null = !c.Record;
    r[fName].Text = c.Record.value_or("");
    const std::uint32_t id = std::uint32_t(dm->TableHeader.LastAutoInc) + 1;
    dm->aaAddRecord(Image(*dm, r, id).data(), 0);
  }
  TSearchParser p(search.get());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.Record.value_or("NULL")) + " / " + c.Value + " / " + std::to_string(c.Options));
    p.Options = c.Options;
    p.SetExpression(std::string("Name = '") + c.Value + "'");
    const TSearchOperation& op = p.Operations[0];
    const std::uint8_t* record = dm->RecordsCache->GetRecordPtr(std::int32_t(i));
    const std::optional<bool> equal = search->TextsEqualWithoutCollation(op, c.Options, record);
    EXPECT_EQ(equal, c.Equal);
    // The compare is by prefix when the condition carries its own mark or the option does not
    // forbid it. Using the same rule here puts the same question to the shortcut and to the
    // collation.
    const bool partial = op.PartialMatch != 0 || !(c.Options & FilterNoPartialCompare);
    if (equal) {
      EXPECT_EQ(*equal, search->CompareWithRecord(op, c.Options, partial, record) == 0);
    }
  }
}

TEST_F(SearchTable, FindIndexByFields) {
  struct Case {
    const char* Fields;
    // Names the fields sorted downwards. Qty with "Qty" here selects ByQtyDesc, while an empty
    // list selects "@Qty".
    const char* Desc;
    bool CaseSensitive;
    const char* Index;  // "" for none
  } cases[] = {
      {"Name", "", true, "@Name"},   {"name", "", false, "@@Name"},
      {"Day", "", true, "@Day"},     {"Name;Day", "", true, "ByNameDay"},
      {"Day;Name", "", true, ""},    {"Qty", "*", true, "@Qty"},
      {"Qty", "", true, "@Qty"},     {"Qty", "Qty", true, "ByQtyDesc"},
      {"Qty", "", false, "@Qty"},  // not a text: the case rule does not matter
      {"RowNo", "", true, "@RowNo"}, {"", "", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Fields);
    const std::int32_t i = search->FindIndexByFields(c.Fields, c.Desc, c.CaseSensitive);
    EXPECT_EQ(i < 0 ? std::string() : dm->IndexHeaders[std::size_t(i)].Name, c.Index);
  }
}

TEST(DatasetUtils, StreamGraphicAndNativeDateTimes) {
  struct Case {
    // The explicit length 8 is needed because the bytes contain zeros, at which a plain C string
    // would end. A graphic needs the right first four bytes and "BM" straight after the eight-byte
    // header; a lone "B" is too short.
    std::string Bytes;
    bool Graphic;
  } cases[] = {
      {std::string("\x01\x00\x00\x01\xFF\xFF\xFF\xFF", 8) + "BM", true},
      {std::string("\x01\x00\x00\x01\x00\x00\x00\x00", 8) + "BMxyz", true},
      {std::string("\x01\x00\x00\x01\x00\x00\x00\x00", 8) + "B", false},
      {std::string("\x01\x00\x00\x02\x00\x00\x00\x00", 8) + "BM", false},
      {std::string("\x01\x00\x00\x01\x00\x00\x00\x00", 8) + "PM", false},
      {"", false},
  };
  for (const auto& c : cases) {
    TStringStream s(c.Bytes);
    // Starting away from the beginning shows that the check does not depend on the current
    // position, and that it leaves the stream at 0.
    s.SetPosition(3);
    EXPECT_EQ(IsStreamGraphic(s), c.Graphic);
    EXPECT_EQ(s.Position(), 0);
  }
  std::uint8_t b[8] = {};
  std::int32_t i32;
  DateTimeToNative(ftTime, b, 1.5);  // noon on day 1
  std::memcpy(&i32, b, 4);
  // Half of a day's 86400000 milliseconds; the whole day in 1.5 is dropped.
  EXPECT_EQ(i32, 43200000);
  DateTimeToNative(ftDate, b, 1.5);
  std::memcpy(&i32, b, 4);
  EXPECT_EQ(i32, DateDelta + 1);
  double ms;
  DateTimeToNative(ftDateTime, b, 1.5);
  std::memcpy(&ms, b, 8);
  // A DateTime is a double counting milliseconds: DateDelta + 1 whole days plus the half day.
  EXPECT_EQ(ms, double(DateDelta + 1) * 86400000.0 + 43200000.0);
}
