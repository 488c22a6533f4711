#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hue/controls/HueEditModel.h"
#include "platform/core/CodePages.h"

namespace {

// Every character 10 pixels wide; the wrap width is chosen by the test.
class FakeMeasurer : public THueEditHost {
public:
  bool HostMultiline() const override { return multiline; }
  bool HostWordWrap() const override { return wordWrap; }
  int HostTextWidth(const THueFString& S) override { return 10 * static_cast<int>(S.size()); }
  int HostFitCount(const THueFString& S, int Pixels) override {
    return std::clamp(Pixels / 10, 0, static_cast<int>(S.size()));
  }
  int HostWrapLeft() override { return 0; }
  int HostWrapRight() override { return right; }
  void HostCaretHome() override { ++caretHomes; }
  bool multiline = true, wordWrap = false;
  int right = 1000;
  int caretHomes = 0;
};

struct Model {
  explicit Model(bool wrap = false, int right = 1000) {
    host.wordWrap = wrap;
    host.right = right;
  }
  std::vector<THueFString> Lines(int para) {
    std::vector<THueFString> r;
    THueParagraph* p = lines.Paragraphs.At(para);
    for (int i = 0; i < p->Count(); ++i) r.push_back(p->Strings(i));
    return r;
  }
  FakeMeasurer host;
  THueEditStrings lines{&host};
};

TEST(HueEditModel, WrapCases) {
  // 'a b' where two characters fit: 'a ' and 'b'; the paragraph text is unchanged.
  Model m(true, 22);
  m.lines.SplitIntoLines(u"a b");
  EXPECT_EQ(m.Lines(0), (std::vector<THueFString>{u"a ", u"b"}));
  EXPECT_EQ(m.lines.Strings(0), u"a b");
  // No blank: a hard cut after the characters that fit.
  m.lines.SplitIntoLines(u"abcdefg");
  EXPECT_EQ(m.Lines(0), (std::vector<THueFString>{u"ab", u"cd", u"ef", u"g"}));
  // 'ab cd' four wide: the blank stays on the upper line.
  Model w(true, 42);
  w.lines.SplitIntoLines(u"ab cd ef");
  EXPECT_EQ(w.Lines(0), (std::vector<THueFString>{u"ab ", u"cd ", u"ef"}));
  EXPECT_EQ(w.lines.GetDisplayLineCount(), 3);
  // Nothing fits at all: still one character per line, and layout ends.
  Model z(true, 0);
  z.lines.SplitIntoLines(u"xyz");
  EXPECT_EQ(z.Lines(0), (std::vector<THueFString>{u"x", u"y", u"z"}));
  // A surrogate pair is never cut in two.
  Model e(true, 12);
  e.lines.SplitIntoLines(u"a\U0001F600b");
  for (const THueFString& l : e.Lines(0))
    EXPECT_FALSE(!l.empty() && l.back() >= 0xD800 && l.back() <= 0xDBFF) << "line ends in half a pair";
  EXPECT_EQ(e.lines.Strings(0), u"a\U0001F600b");
}

TEST(HueEditModel, SplittingAndJoining) {
  Model m;
  m.lines.SplitIntoLines(u"x\r\n");
  EXPECT_EQ(m.lines.Count(), 2);
  EXPECT_EQ(m.lines.Strings(1), u"");
  m.lines.SplitIntoLines(u"x\n");
  EXPECT_EQ(m.lines.Count(), 2);  // a lone LF also ends the paragraph
  m.lines.SplitIntoLines(u"ab\r\ncd\nef");
  EXPECT_EQ(m.lines.Count(), 3);
  EXPECT_EQ(m.lines.JoinLines(), u"ab\r\ncd\r\nef");
  // Insert through the list interface: a lone LF at the end adds nothing, CR LF one
  // paragraph that is not laid out yet.
  Model i;
  i.lines.Insert(0, u"x\n");
  EXPECT_EQ(i.lines.Count(), 1);
  i.lines.Insert(1, u"y\r\n");
  EXPECT_EQ(i.lines.Count(), 3);
  EXPECT_EQ(i.lines.Paragraphs.At(2)->Count(), 0);
  EXPECT_EQ(i.lines.Strings(2), u"");  // reading it gives it its empty display line
  EXPECT_EQ(i.lines.Paragraphs.At(2)->Count(), 1);
  // Single-line keeps CR LF inside its one display line.
  Model s;
  s.host.multiline = false;
  s.lines.SplitIntoLines(u"a\r\nb");
  EXPECT_EQ(s.lines.Count(), 1);
  EXPECT_EQ(s.lines.GetDisplayLine(0), u"a\r\nb");
  EXPECT_EQ(s.lines.JoinLines(), u"a\r\nb");
  // The same text again does nothing.
  const int homes = s.host.caretHomes;
  s.lines.SplitIntoLines(u"a\r\nb");
  EXPECT_EQ(s.host.caretHomes, homes);
}

TEST(HueEditModel, LongestLineAndMapping) {
  Model m;
  const THueFString long300(300, u'q');
  m.lines.SplitIntoLines(u"ab\r\n" + long300 + u"\r\ncd");
  EXPECT_EQ(m.lines.MaxLineLength, 300);
  EXPECT_EQ(m.lines.MaxLineIndex, 1);
  EXPECT_EQ(m.lines.MaxLineText, long300);
  // An offset at the end of a wrapped display line maps to that line's end.
  Model w(true, 42);
  w.lines.SplitIntoLines(u"ab cd ef");
  int col = 0, line = 0;
  w.lines.ParagraphToDisplay(0, 3, col, line);
  EXPECT_EQ(line, 0);
  EXPECT_EQ(col, 3);
  w.lines.ParagraphToDisplay(0, 4, col, line);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(col, 1);
  // CR LF counts two: in 'ab' CR LF 'cd' index 4 is column 0 of paragraph 1.
  Model c;
  c.lines.SplitIntoLines(u"ab\r\ncd");
  c.lines.CharIndexToDisplay(4, col, line);
  EXPECT_EQ(line, 1);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(c.lines.CharIndexOf(1, 1), 5);
  c.lines.CharIndexToDisplay(99, col, line);
  EXPECT_EQ(col, 0);
  EXPECT_EQ(line, 0);
  // An empty model: line 0 can be set, another line raises.
  Model e;
  EXPECT_EQ(e.lines.GetDisplayLine(0), u"");
  try {
    e.lines.SetDisplayLine(3, u"x");
    FAIL() << "no exception";
  } catch (const EHueEditorError& ex) {
    EXPECT_EQ(ex.Message, "List index outbound (3)");
  }
  e.lines.SetDisplayLine(0, u"x");
  EXPECT_EQ(e.lines.JoinLines(), u"x");
}

TEST(HueEditModel, UndoListLimits) {
  THueActionList list;
  list.SetMaxLevel(3);
  for (int i = 0; i < 4; ++i) list.AddAction(atInsert, POINT{i, 0}, POINT{}, u"");
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.At(0).StartPoint.x, 1);  // the oldest went
  list.SetMaxLevel(0);
  for (int i = 4; i < 6; ++i) list.AddAction(atInsert, POINT{i, 0}, POINT{}, u"");
  ASSERT_EQ(list.Count(), 5);
  list.SetMaxLevel(1);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.At(0).StartPoint.x, 5);
  list.Lock();
  list.AddAction(atInsert, POINT{}, POINT{}, u"");
  EXPECT_EQ(list.Count(), 1);
  list.Unlock();
  list.Unlock();
  EXPECT_EQ(list.LockCount(), 0);
  THueAction copy;
  copy.Assign(&list.At(0));
  EXPECT_EQ(copy.StartPoint.x, 5);
}

TEST(HueEditModel, InsertTextKeepsEveryBreak) {
  Model m;
  m.lines.SplitIntoLines(u"abc");
  int col = 3, line = 0;
  m.lines.InsertText(col, line, u"x\r\n");
  EXPECT_EQ(m.lines.JoinLines(), u"abcx\r\n");
  EXPECT_EQ(line, 1);
  EXPECT_EQ(col, 0);
  col = 1, line = 0;
  m.lines.InsertText(col, line, u"1\r\n2\r\n3");
  EXPECT_EQ(m.lines.JoinLines(), u"a1\r\n2\r\n3bcx\r\n");
  EXPECT_EQ(line, 2);
  EXPECT_EQ(col, 1);
}

// The model against a plain string: random inserts (with breaks and pairs), deletions
// of ranges (which join paragraphs) and undo, wrapped and not.
TEST(HueEditModel, RandomEditingMatchesAPlainString) {
  for (int wrapWidth : {0, 55, 1000}) {
    SCOPED_TRACE(wrapWidth);
    Model m(wrapWidth != 1000, wrapWidth);
    THueActionList undo;
    std::u16string oracle;
    std::vector<std::u16string> history;
    std::mt19937 rng(1234 + static_cast<unsigned>(wrapWidth));
    const std::vector<std::u16string> bits = {u"a", u"bc", u" ", u"de f", u"\r\n", u"\U0001F600", u"gh\r\nij", u"\t"};
    // Character indexes where the caret may stand: not inside CR LF or a pair.
    const auto boundaries = [&] {
      std::vector<int> r;
      for (size_t i = 0; i <= oracle.size(); ++i) {
        if (i > 0 && i < oracle.size() && oracle[i - 1] == u'\r' && oracle[i] == u'\n') continue;
        if (i > 0 && i < oracle.size() && oracle[i] >= 0xDC00 && oracle[i] <= 0xDFFF) continue;
        r.push_back(static_cast<int>(i));
      }
      return r;
    };
    const auto pos = [&](int index) {
      int c = 0, l = 0;
      m.lines.CharIndexToDisplay(index, c, l);
      return POINT{c, l};
    };
    std::string lastOp;
    for (int step = 0; step < 400; ++step) {
      const std::u16string was = oracle;
      const int op = static_cast<int>(rng() % 10);
      const std::vector<int> b = boundaries();
      if (op < 5 || oracle.empty()) {
        const int at = b[rng() % b.size()];
        std::u16string text;
        for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k) text += bits[rng() % bits.size()];
        POINT p = pos(at);
        lastOp = "insert at " + std::to_string(at) + " (" + std::to_string(p.x) + "," + std::to_string(p.y) + ") of " +
            WideToAnsi(text);
        int c = p.x, l = p.y;
        m.lines.InsertText(c, l, text);
        history.push_back(oracle);
        oracle.insert(static_cast<size_t>(at), text);
        // Both ends as the new layout places them (wrapping may have moved the start).
        undo.AddAction(atInsert, pos(at), POINT{c, l}, text);
        // The position after the insertion is the index after the text.
        EXPECT_EQ(m.lines.CharIndexOf(c, l), at + static_cast<int>(text.size()));
      } else if (op < 8) {
        int a = b[rng() % b.size()], z = b[rng() % b.size()];
        if (a > z) std::swap(a, z);
        if (a == z) continue;
        const POINT from = pos(a), to = pos(z);
        lastOp = "delete " + std::to_string(a) + ".." + std::to_string(z);
        const std::u16string removed = m.lines.DeleteRange(from, to);
        EXPECT_EQ(removed, oracle.substr(static_cast<size_t>(a), static_cast<size_t>(z - a)));
        history.push_back(oracle);
        oracle.erase(static_cast<size_t>(a), static_cast<size_t>(z - a));
        // The deletion point as the new layout places it.
        undo.AddAction(atDeleteSelection, to, pos(a), removed);
      } else if (undo.CanUndo()) {
        auto a = undo.PopAction();
        lastOp = "undo " + std::to_string(a->ActionType) + " (" + std::to_string(a->StartPoint.x) + "," +
            std::to_string(a->StartPoint.y) + ")-(" + std::to_string(a->EndPoint.x) + "," +
            std::to_string(a->EndPoint.y) + ") " + WideToAnsi(a->Text);
        POINT caret{}, selEnd{};
        HueApplyUndo(m.lines, undo, *a, caret, selEnd);
        oracle = history.back();
        history.pop_back();
        if (a->ActionType == atDeleteSelection) {
          // The re-inserted text comes back selected.
          const bool caretFirst = caret.y < selEnd.y || (caret.y == selEnd.y && caret.x < selEnd.x);
          EXPECT_EQ(caretFirst ? m.lines.GetRangeText(caret, selEnd) : m.lines.GetRangeText(selEnd, caret), a->Text);
        }
      }
      ASSERT_EQ(m.lines.JoinLines(), oracle) << "step " << step << " " << lastOp << " on " << WideToAnsi(was);
      // FirstLine follows the display line counts.
      int first = 0;
      for (int k = 0; k < m.lines.Count(); ++k) {
        ASSERT_EQ(m.lines.Paragraphs.At(k)->FirstLine, first) << "step " << step;
        ASSERT_GE(m.lines.Paragraphs.At(k)->Count(), 1);
        first += m.lines.Paragraphs.At(k)->Count();
      }
      EXPECT_EQ(m.lines.GetDisplayLineCount(), first);
      // Character indexes and display positions round-trip.
      for (int i : boundaries()) {
        const POINT p = pos(i);
        ASSERT_EQ(m.lines.CharIndexOf(p.x, p.y), i) << "step " << step << " index " << i;
      }
    }
  }
}

}  // namespace
