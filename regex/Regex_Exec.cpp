// Matching: one attempt runs the node program with an explicit backtracking stack of
// choice points and undo records, so neither the subject's length nor the number of
// loop turns reaches the call stack, and every step is counted against the budget.
#include <cstring>

#include "regex/Regex.h"
#include "regex/Regex_Internal.h"

namespace regex_internal {

namespace {

// Thrown from inside the matcher for an exhausted budget, a too deep loop or an inconsistent
// program. ExecPos catches it, clears the matches and passes Code to RaiseError, so it does not
// leave this code under its own type.
struct TExecError {
  int Code;
};

// The Frame kinds are choice points that resume matching when popped. The Undo kinds only put
// saved state back, and popping continues past them.
enum TFrameKind : std::int32_t {
  FrameAlt,  // try alternative A of branch Node at Pos
  FrameRepGreedy,  // repeat Node matched A times up to Pos: try one fewer
  FrameRepLazy,  // repeat Node matched A times up to Pos: try one more
  FrameLoopExit,  // leave loop Node at Pos
  FrameLoopTurn,  // one more turn of loop Node at Pos
  UndoGroup,  // group A was (Pos, B)
  UndoLoop,  // loop A had turn start Pos and count B
};

// One record serves all kinds. Undo frames leave Node at 0 and keep the old values in Pos and B,
// with the group or loop number in A.
struct TFrame {
  std::int32_t Kind;
  std::int32_t Node;
  std::int32_t Pos;
  std::int32_t A;
  std::int32_t B;
};

constexpr int kMaxLoopDepth = 10;

// Works on single bytes and knows only ASCII, so a byte of 0x80 or above is never a word byte.
inline bool IsWordByte(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
inline bool IsLineSeparator(char32_t c) { return c == '\n' || c == '\r'; }

// Built once per ExecPos call and reused for each start position. It keeps a pointer into the
// subject and writes groups straight into the caller's arrays, so these must outlive it and the
// subject must not change meanwhile.
class TMatcher {
public:
  TMatcher(const TProgram& Prog, const std::string& Input, const char32_t* Pair, bool HasPair, TRegexInvertCase Invert,
           int* Start, int* End, std::int64_t Budget)
      : prog_(Prog), nodes_(Prog.Nodes.data()), s_(reinterpret_cast<const unsigned char*>(Input.data())),
        n_(int(Input.size())), hasPair_(HasPair), invert_(Invert), start_(Start), end_(End), budget_(Budget),
        loopCount_(Prog.LoopCount, 0), loopTurn_(Prog.LoopCount, -1) {
    pair_[0] = Pair[0];
    pair_[1] = Pair[1];
    // The stack grows at most one frame per step; this bound keeps memory in check
    // when the budget is large.
    stackLimit_ = 16 * 1024 * 1024 + 8 * std::int64_t(n_);
  }

  bool Attempt(int Pos, int& EndPos);

private:
  // steps_ is not reset between attempts, so the budget covers the whole search and not one start
  // position. Forward steps, turns of a single-character repeat and popped frames all count.
  void Tick() {
    if (++steps_ > budget_) throw TExecError{1016};
  }
  void Push(const TFrame& f) {
    if (std::int64_t(stack_.size()) >= stackLimit_) throw TExecError{1016};
    stack_.push_back(f);
  }

  // Character at P (0 length at the end).
  int CharAt(int P, char32_t& Cp) const {
    if (P >= n_) return 0;
    return DecodeChar(s_, n_, P, Cp);
  }
  // Start of the character before P, -1 at the start.
  int CharBefore(int P, char32_t& Cp) const {
    if (P <= 0) return -1;
    int q = PrevCharStart(s_, n_, P);
    DecodeChar(s_, n_, q, Cp);
    return q;
  }

  // Returns the position after the literal or -1. Plain literals are compared as raw bytes. With
  // IgnoreCase or a malformed literal the subject is decoded, and each character must equal
  // Chars[i] or, when case is ignored, Inverted[i] at the same index.
  int MatchLiteral(const TLiteral& Lit, bool IgnoreCase, int P) const {
    if (!IgnoreCase && !Lit.Malformed) {
      std::size_t len = Lit.Bytes.size();
      if (std::size_t(n_ - P) < len || std::memcmp(s_ + P, Lit.Bytes.data(), len) != 0) return -1;
      return P + int(len);
    }
    for (std::size_t i = 0; i < Lit.Chars.size(); ++i) {
      char32_t cp;
      int len = CharAt(P, cp);
      if (!len) return -1;
      if (cp != Lit.Chars[i] && !(IgnoreCase && cp == Lit.Inverted[i])) return -1;
      P += len;
    }
    return P;
  }

  // One character through a single-character node; the position after it or -1.
  int MatchOne(const TNode& Op, int P) const {
    switch (Op.Op) {
      case TOp::Literal: return MatchLiteral(prog_.Literals[Op.Arg], Op.IgnoreCase, P);
      case TOp::Any: {
        char32_t cp;
        int len = CharAt(P, cp);
        if (!len) return -1;
        if (!Op.DotAll) {
          if (IsLineSeparator(cp)) return -1;
          // The first character of the pair is refused only when the second follows it. Standing
          // alone, it is matched like any other character.
          if (hasPair_ && cp == pair_[0]) {
            char32_t next;
            if (CharAt(P + len, next) && next == pair_[1]) return -1;
          }
        }
        return P + len;
      }
      case TOp::Class: {
        char32_t cp;
        int len = CharAt(P, cp);
        if (!len || !prog_.Classes[Op.Arg].Contains(cp)) return -1;
        return P + len;
      }
      default: throw TExecError{1000};
    }
  }

  // True when P splits a two-character line break, a place that is neither the end nor the start
  // of a line.
  bool BetweenPair(int P) const {
    if (!hasPair_ || P <= 0 || P >= n_) return false;
    char32_t before = 0, after = 0;
    return CharBefore(P, before) >= 0 && before == pair_[0] && CharAt(P, after) && after == pair_[1];
  }

  // With the pair CR LF and the subject "a\r\nb", position 2 is rejected because it lies between
  // the two, while position 3 is a line start. A pair made of characters that are not separators
  // themselves counts only when both stand before P.
  bool LineStart(int P) const {
    if (P == 0) return true;
    char32_t before = 0;
    int q = CharBefore(P, before);
    if (IsLineSeparator(before)) return !BetweenPair(P);
    if (hasPair_ && before == pair_[1]) {
      char32_t first = 0;
      return CharBefore(q, first) >= 0 && first == pair_[0];
    }
    return false;
  }

  // Mirror of LineStart: in "a\r\nb" with the pair CR LF, position 1 is a line end and position 2
  // is not. The end of the subject always qualifies.
  bool LineEnd(int P) const {
    if (P >= n_) return true;
    char32_t after = 0;
    int len = CharAt(P, after);
    if (IsLineSeparator(after)) return !BetweenPair(P);
    if (hasPair_ && after == pair_[0]) {
      char32_t second = 0;
      return CharAt(P + len, second) && second == pair_[1];
    }
    return false;
  }

  int MatchBackRef(const TNode& Node, int P) const {
    int gs = start_[Node.Arg], ge = end_[Node.Arg];
    // A group that has not taken part fails the reference. A reopened group has a new start but
    // still the end from its earlier turn, so the end may lie before the start; that fails too.
    if (gs < 0 || ge < 0 || ge < gs) return -1;
    if (!Node.IgnoreCase) {
      int len = ge - gs;
      if (n_ - P < len || std::memcmp(s_ + P, s_ + gs, std::size_t(len)) != 0) return -1;
      // A malformed byte at the group's end may be the start of a whole character here.
      if (CharStartAtOrAfter(s_, n_, P + len) != P + len) return -1;
      return P + len;
    }
    // The group and the subject advance by their own lengths, since the two cases of a letter may
    // take a different number of bytes. The returned position therefore follows the subject, not
    // the group's length.
    int g = gs;
    while (g < ge) {
      char32_t gc, sc;
      int gl = DecodeChar(s_, n_, g, gc);
      int sl = CharAt(P, sc);
      if (!sl || (sc != gc && sc != invert_(gc))) return -1;
      g += gl;
      P += sl;
    }
    return P;
  }

  // First byte of a case-sensitive literal after Node, or -1.
  int NextLiteralByte(const TNode& Node) const {
    const TNode& next = nodes_[Node.Next];
    if (next.Op != TOp::Literal || next.IgnoreCase) return -1;
    const TLiteral& lit = prog_.Literals[next.Arg];
    if (lit.Malformed) return -1;
    return static_cast<unsigned char>(lit.Bytes[0]);
  }
  bool Shows(int P, int Byte) const { return P < n_ && s_[P] == Byte; }

  // The first alternative from K on that can start at P, judged by its first byte.
  std::size_t ViableAlternative(int List, std::size_t K, int P) const {
    const std::vector<int>& bytes = prog_.AlternativeFirstBytes[std::size_t(List)];
    const int here = P < n_ ? s_[P] : -2;
    while (K < bytes.size() && bytes[K] >= 0 && bytes[K] != here) ++K;
    return K;
  }

  const TProgram& prog_;
  const TNode* nodes_;
  const unsigned char* s_;
  int n_;
  char32_t pair_[2];
  bool hasPair_;
  TRegexInvertCase invert_;
  int* start_;
  int* end_;
  std::int64_t budget_;
  std::int64_t steps_ = 0;
  std::int64_t stackLimit_;
  std::vector<TFrame> stack_;
  std::vector<int> loopCount_;
  std::vector<int> loopTurn_;
};

// Runs the program from Pos and sets EndPos on success. Loop counters need no reset here:
// LoopEntry zeroes the count, and the turn start is set before a body is entered.
bool TMatcher::Attempt(int Pos, int& EndPos) {
  for (int i = 0; i < TRegex::NSUBEXP; ++i) start_[i] = end_[i] = -1;
  stack_.clear();
  int node = prog_.Start;
  int pos = Pos;
  int entry = -1;
  for (;;) {
    Tick();
    const TNode& n = nodes_[node];
    switch (n.Op) {
      case TOp::End: EndPos = pos; return true;
      case TOp::Literal:
      case TOp::Any:
      case TOp::Class: {
        int q = MatchOne(n, pos);
        if (q < 0) goto fail;
        pos = q;
        node = n.Next;
        continue;
      }
      // Tests the start of the whole subject, not the offset where the search began.
      case TOp::Bol:
        if (pos != 0) goto fail;
        node = n.Next;
        continue;
      case TOp::Eol:
        if (pos != n_) goto fail;
        node = n.Next;
        continue;
      case TOp::MBol:
        if (!LineStart(pos)) goto fail;
        node = n.Next;
        continue;
      case TOp::MEol:
        if (!LineEnd(pos)) goto fail;
        node = n.Next;
        continue;
      case TOp::WordB:
      case TOp::NotWordB: {
        bool before = pos > 0 && IsWordByte(s_[pos - 1]);
        bool after = pos < n_ && IsWordByte(s_[pos]);
        if ((before != after) != (n.Op == TOp::WordB)) goto fail;
        node = n.Next;
        continue;
      }
      // Both bounds are saved before one is overwritten, so backtracking past this point restores
      // the group exactly. The frame must be pushed before the assignment.
      case TOp::Open:
        Push({UndoGroup, 0, start_[n.Arg], n.Arg, end_[n.Arg]});
        start_[n.Arg] = pos;
        node = n.Next;
        continue;
      case TOp::Close:
        Push({UndoGroup, 0, start_[n.Arg], n.Arg, end_[n.Arg]});
        end_[n.Arg] = pos;
        node = n.Next;
        continue;
      case TOp::BackRef: {
        int q = MatchBackRef(n, pos);
        if (q < 0) goto fail;
        pos = q;
        node = n.Next;
        continue;
      }
      case TOp::Branch: {
        const std::vector<int>& alts = prog_.Alternatives[n.Arg];
        std::size_t k = ViableAlternative(n.Arg, 0, pos);
        if (k >= alts.size()) goto fail;
        // A frame is pushed only if another alternative could start here. With first bytes a, b, a
        // at an 'a', alternative 0 runs and the frame holds 2; the last viable alternative leaves
        // nothing on the stack.
        std::size_t after = ViableAlternative(n.Arg, k + 1, pos);
        if (after < alts.size()) Push({FrameAlt, node, pos, std::int32_t(after), 0});
        node = alts[k];
        continue;
      }
      // One frame stands for all remaining counts of a single-character repeat. Giving back a turn
      // means stepping back one character, which is right only while the operand matches exactly
      // one character per turn.
      case TOp::Repeat: {
        if (n.CheckDepth && n.Depth > kMaxLoopDepth) throw TExecError{1014};
        const TNode& op = nodes_[n.Arg];
        int want = NextLiteralByte(n);
        int count = 0, p = pos;
        if (n.Greedy) {
          while (count < n.Max) {
            int q = MatchOne(op, p);
            if (q < 0) break;
            p = q;
            ++count;
            Tick();
          }
          if (count < n.Min) goto fail;
          // Gives back turns until the next literal's first byte shows. For any character repeated
          // from 0 and then 'b' on "abcbd", the run reaches 5, falls back to count 3 at position
          // 3, and a later failure resumes at count 1, position 1.
          if (want >= 0)
            while (count > n.Min && !Shows(p, want)) {
              p = PrevCharStart(s_, n_, p);
              --count;
            }
          if (count > n.Min) Push({FrameRepGreedy, node, p, count, 0});
        } else {
          while (count < n.Min) {
            int q = MatchOne(op, p);
            if (q < 0) goto fail;
            p = q;
            ++count;
            Tick();
          }
          if (want >= 0)
            while (count < n.Max && !Shows(p, want)) {
              int q = MatchOne(op, p);
              // No position reached so far shows the wanted byte, and the operand can go no
              // further, so the literal that follows cannot match and no frame is worth keeping.
              if (q < 0) goto fail;
              p = q;
              ++count;
              Tick();
            }
          Push({FrameRepLazy, node, p, count, 0});
        }
        pos = p;
        node = n.Next;
        continue;
      }
      case TOp::LoopEntry: {
        if (n.CheckDepth && n.Depth > kMaxLoopDepth) throw TExecError{1014};
        int id = n.Arg;
        // An inner loop is entered again on each turn of an outer one, so the values of its
        // previous run are saved before the count restarts.
        Push({UndoLoop, 0, loopTurn_[id], id, loopCount_[id]});
        loopCount_[id] = 0;
        entry = node;
        goto decide;
      }
      case TOp::LoopEnd: {
        int e = n.Arg;
        if (e < 0 || nodes_[e].Op != TOp::LoopEntry) throw TExecError{1015};
        int id = nodes_[e].Arg;
        // This exit applies even when the count is still below Min, since further empty turns
        // would succeed in the same way.
        if (pos == loopTurn_[id]) {
          // A turn that consumed nothing would only repeat itself: the repeat ends.
          node = nodes_[e].Next;
          continue;
        }
        Push({UndoLoop, 0, loopTurn_[id], id, loopCount_[id]});
        ++loopCount_[id];
        entry = e;
        goto decide;
      }
    }
    throw TExecError{1001};

  // Chooses between another turn and leaving. For a greedy loop of 1 to 2 turns: at count 0 the
  // turn is forced and no frame is pushed, at 1 an exit frame is pushed and a turn is taken, at 2
  // the loop is left. A lazy loop leaves first and keeps the turn as its frame.
  decide : {
    const TNode& en = nodes_[entry];
    int id = en.Arg;
    int c = loopCount_[id];
    if (c >= en.Min) {
      if (c >= en.Max) {
        node = en.Next;
        continue;
      }
      if (!en.Greedy) {
        Push({FrameLoopTurn, entry, pos, 0, 0});
        node = en.Next;
        continue;
      }
      Push({FrameLoopExit, entry, pos, 0, 0});
    }
    // Needs no undo frame of its own, because LoopEntry or LoopEnd saved the previous turn start
    // just before coming here.
    loopTurn_[id] = pos;
    node = en.Body;
    continue;
  }

  fail:
    for (;;) {
      // With no choice point left the attempt has failed, and the undo frames popped on the way
      // have put the groups back to -1.
      if (stack_.empty()) return false;
      TFrame f = stack_.back();
      stack_.pop_back();
      Tick();
      // Inside this switch, continue drops the frame and pops the next older one, while break
      // leads out of the popping loop and resumes matching at the node and pos just set.
      switch (f.Kind) {
        case UndoGroup:
          start_[f.A] = f.Pos;
          end_[f.A] = f.B;
          continue;
        case UndoLoop:
          loopTurn_[f.A] = f.Pos;
          loopCount_[f.A] = f.B;
          continue;
        case FrameAlt: {
          const std::vector<int>& alts = prog_.Alternatives[nodes_[f.Node].Arg];
          // The next viable alternative is pushed before this one runs, so each alternative of the
          // branch gets its chance in order.
          std::size_t after = ViableAlternative(nodes_[f.Node].Arg, std::size_t(f.A) + 1, f.Pos);
          if (after < alts.size()) Push({FrameAlt, f.Node, f.Pos, std::int32_t(after), 0});
          pos = f.Pos;
          node = alts[std::size_t(f.A)];
          break;
        }
        case FrameRepGreedy: {
          const TNode& rep = nodes_[f.Node];
          int want = NextLiteralByte(rep);
          // Such a frame is pushed only with a count above Min, so one turn can always be given
          // back without falling below it.
          int count = f.A - 1;
          int p = PrevCharStart(s_, n_, f.Pos);
          if (want >= 0)
            while (count > rep.Min && !Shows(p, want)) {
              p = PrevCharStart(s_, n_, p);
              --count;
            }
          if (count > rep.Min) Push({FrameRepGreedy, f.Node, p, count, 0});
          pos = p;
          node = rep.Next;
          break;
        }
        case FrameRepLazy: {
          const TNode& rep = nodes_[f.Node];
          // The repeat is already at its maximum, so this choice is spent and an older frame must
          // decide.
          if (f.A >= rep.Max) continue;
          const TNode& op = nodes_[rep.Arg];
          int want = NextLiteralByte(rep);
          int p = MatchOne(op, f.Pos);
          if (p < 0) continue;
          int count = f.A + 1;
          // The flag is needed because a continue inside the inner while would repeat that loop
          // instead of popping the next frame.
          bool ok = true;
          if (want >= 0)
            while (count < rep.Max && !Shows(p, want)) {
              int q = MatchOne(op, p);
              if (q < 0) {
                ok = false;
                break;
              }
              p = q;
              ++count;
              Tick();
            }
          if (!ok) continue;
          Push({FrameRepLazy, f.Node, p, count, 0});
          pos = p;
          node = rep.Next;
          break;
        }
        case FrameLoopExit:
          pos = f.Pos;
          node = nodes_[f.Node].Next;
          break;
        case FrameLoopTurn:
          pos = f.Pos;
          // The turn was put off when the frame was pushed, so its start is recorded only now.
          // LoopEnd compares against it to detect an empty turn.
          loopTurn_[nodes_[f.Node].Arg] = pos;
          node = nodes_[f.Node].Body;
          break;
      }
      break;
    }
  }
}

}  // namespace

}  // namespace regex_internal

using namespace regex_internal;

// Offset counts from 1, and n + 1 names the end of the subject; beyond that there is no match
// rather than an error. Old matches are cleared before the input and offset checks, so a failed
// call does not leave earlier results behind.
bool TRegex::ExecPos(int Offset) {
  EnsureProgram();
  if (program_->Magic != kProgramMagic) RaiseError(1004);
  ClearMatches();
  if (!hasInput_) RaiseError(1005);
  if (Offset < 1) RaiseError(1006);
  const int n = int(input_.size());
  if (Offset > n + 1) return false;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(input_.data());
  // An offset that falls inside a character is moved forward to the next character start.
  int from = CharStartAtOrAfter(s, n, Offset - 1);
  const TProgram& prog = *program_;
  // A cheap rejection: if the text that a match must contain does not occur from here on, no
  // attempt is made.
  if (!prog.Required.empty() && input_.find(prog.Required, std::size_t(from)) == std::string::npos) return false;

  // Without a configured budget the allowance grows with the subject: 1,000 bytes give 10,100,000
  // steps for all start positions together.
  std::int64_t budget = budget_ > 0 ? budget_ : 10'000'000 + 100 * std::int64_t(n);
  TMatcher matcher(prog, input_, pair_, hasPair_, invert_, startp_, endp_, budget);
  int endPos = 0;
  try {
    auto attempt = [&](int p) {
      if (!matcher.Attempt(p, endPos)) return false;
      // Slot 0 is filled after the attempt, because Attempt resets every slot to -1 when it
      // begins.
      startp_[0] = p;
      endp_[0] = endPos;
      return true;
    };
    if (prog.Anchored) {
      if (attempt(from)) return true;
    } else if (prog.FirstByte >= 0) {
      // memchr jumps straight to the next byte a match can begin with, and the program is run only
      // there.
      int p = from;
      while (p < n) {
        const void* hit = std::memchr(s + p, prog.FirstByte, std::size_t(n - p));
        if (!hit) break;
        p = int(static_cast<const unsigned char*>(hit) - s);
        if (attempt(p)) return true;
        ++p;
      }
    } else {
      int p = from;
      while (p < n) {
        char32_t cp;
        int len = DecodeChar(s, n, p, cp);
        // The set test comes first, so start characters that cannot begin a match cost no steps
        // from the budget.
        if (prog.FirstChars.Contains(cp) && attempt(p)) return true;
        p += len;
      }
    }
  } catch (const TExecError& e) {
    // The exception leaves Attempt without unwinding its undo frames, so half-set groups must be
    // cleared before the error is raised.
    ClearMatches();
    RaiseError(e.Code);
  }
  ClearMatches();
  return false;
}
