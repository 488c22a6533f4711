// The scanner thread and its file masks.
#include "app/FScanner.h"

#include <chrono>
#include <thread>
#include <utility>

#include "platform/core/FileTimes.h"
#include "platform/core/Files.h"
#include "platform/rtl/SysUtils.h"

// ---- Masks

namespace {

// Every star beyond this many (two in a row counting once) makes the mask invalid.
constexpr int kMaxSkipStates = 30;

// Folds ASCII letters only. Mask and name both pass through it, so matching ignores case for A to
// Z, while accented letters must be the same bytes on both sides.
char UpperAscii(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; }

// The byte length of the UTF-8 sequence that starts with Lead (1 for ASCII and for a
// stray continuation byte, so that every byte is consumed).
size_t SequenceLength(unsigned char Lead) {
  if (Lead < 0xC0) return 1;
  if (Lead < 0xE0) return 2;
  if (Lead < 0xF0) return 3;
  return 4;
}

// Clamped to the string's end: a name cut off after the lead byte 0xE2 would otherwise step three
// bytes and land past the end.
size_t NextChar(const std::string& S, size_t Pos) {
  const size_t n = Pos + SequenceLength(static_cast<unsigned char>(S[Pos]));
  return n > S.size() ? S.size() : n;
}

[[noreturn]] void InvalidMask(const std::string& Mask, size_t Pos) {
  // Pos counts from zero, the message from one.
  throw EMaskException("'" + Mask + "' is an invalid mask at (" + std::to_string(Pos + 1) + ")");
}

// The set is a bitmap over byte values in 64-bit words: 'A' is 65, so it sets bit 1 of word 1.
// Callers pass upper-case letters, because Accepts folds the name's character before looking it
// up.
void AddToSet(TMask::TState& State, unsigned char C) { State.Set[C >> 6] |= std::uint64_t{1} << (C & 63); }
TMask::TState NewState(TMask::TStateKind Kind) {
  TMask::TState state;
  state.Kind = Kind;
  return state;
}

bool InSet(const TMask::TState& State, unsigned char C) { return (State.Set[C >> 6] >> (C & 63)) & 1; }

// Whether the state takes the name's character at Pos (Pos == size: the end of the name).
bool Accepts(const TMask::TState& State, const std::string& Name, size_t Pos) {
  if (State.Kind == TMask::skEnd) return Pos == Name.size();
  // Must follow the skEnd test and precede the read of Name[Pos]: the end of the name satisfies
  // skEnd and no other state.
  if (Pos >= Name.size()) return false;
  const auto c = static_cast<unsigned char>(Name[Pos]);
  switch (State.Kind) {
    case TMask::skAny: return true;
    case TMask::skLiteral: return c < 0x80 && UpperAscii(static_cast<char>(c)) == State.Literal;
    case TMask::skSet:
      // A multi-byte character is never a member: sets hold single bytes only.
      return (c < 0x80 && InSet(State, static_cast<unsigned char>(UpperAscii(static_cast<char>(c))))) != State.Negate;
    case TMask::skMultiByte:
      // The second condition matters when the mask ends in a truncated sequence: a lone 0xC3 would
      // otherwise match the first half of a two-byte character in the name.
      return Name.compare(Pos, State.Sequence.size(), State.Sequence) == 0 &&
          NextChar(Name, Pos) == Pos + State.Sequence.size();
    case TMask::skEnd: break;
  }
  return false;
}

}  // namespace

// Compiles the mask to one state per character or set plus a closing skEnd. A star gets no state
// of its own; it sets Skip on the state that follows. "a*.b" becomes A, '.' with Skip, B, end.
// Throws EMaskException for a malformed mask.
TMask::TMask(const std::string& Mask) {
  int skips = 0;
  bool skip = false;
  size_t i = 0;
  auto add = [&](TState State) {
    if (skip) {
      if (++skips > kMaxSkipStates) InvalidMask(Mask, i);
      State.Skip = true;
    }
    skip = false;
    FStates.push_back(std::move(State));
  };
  while (i < Mask.size()) {
    const auto c = static_cast<unsigned char>(Mask[i]);
    if (c == '*') {
      skip = true;
      ++i;
      continue;
    }
    if (c == '?') {
      // "*?" is "*": the star already takes any character.
      if (!skip) add(NewState(skAny));
      ++i;
      continue;
    }
    if (c == '[') {
      TState state = NewState(skSet);
      ++i;
      if (i < Mask.size() && Mask[i] == '!') {
        state.Negate = true;
        ++i;
      }
      // Without members the set is refused, so "[]" and "[!]" are errors; a set holding only
      // multi-byte characters is refused too.
      bool members = false, closed = false;
      while (i < Mask.size()) {
        const auto m = static_cast<unsigned char>(Mask[i]);
        if (m == ']') {
          closed = true;
          break;
        }
        if (m >= 0x80) {
          // Multi-byte characters are left out of sets.
          i = NextChar(Mask, i);
          continue;
        }
        // A "-" needs a member before it.
        if (m == '-') InvalidMask(Mask, i);
        const auto first = static_cast<unsigned char>(UpperAscii(static_cast<char>(m)));
        members = true;
        // For "[a-c]" the loop adds A, B and C, then i moves past the 'c'. A "-" right after a
        // complete range, as in "[a-c-e]", meets the check above and is an error.
        if (i + 2 < Mask.size() && Mask[i + 1] == '-' && Mask[i + 2] != ']') {
          // A range; one whose end sorts below its start adds nothing, its start neither.
          const auto last = static_cast<unsigned char>(Mask[i + 2]);
          if (last < 0x80)
            for (int x = first; x <= static_cast<unsigned char>(UpperAscii(static_cast<char>(last))); ++x)
              AddToSet(state, static_cast<unsigned char>(x));
          i = NextChar(Mask, i + 2);
          continue;
        }
        AddToSet(state, first);
        ++i;
        if (i < Mask.size() && Mask[i] == '-') {
          // "a-]": the "-" is a member of its own.
          AddToSet(state, '-');
          ++i;
        }
      }
      if (!closed) InvalidMask(Mask, Mask.size());
      if (!members) InvalidMask(Mask, i);
      ++i;
      add(std::move(state));
      continue;
    }
    if (c >= 0x80) {
      const size_t n = NextChar(Mask, i);
      TState state = NewState(skMultiByte);
      state.Sequence = Mask.substr(i, n - i);
      add(std::move(state));
      i = n;
      continue;
    }
    TState literal = NewState(skLiteral);
    literal.Literal = UpperAscii(static_cast<char>(c));
    add(std::move(literal));
    ++i;
  }
  // The end state makes the mask cover the whole name. After a trailing star it carries Skip and
  // so swallows whatever is left; an empty mask matches only an empty name.
  add(NewState(skEnd));
}

// With "*ab" on "aab", A is taken at 0 and (state 0, position 1) is pushed; B fails on the second
// 'a'. The entry is popped, A is taken at 1, B at 2, and the end state at 3 gives the match.
bool TMask::Matches(const std::string& Name) const {
  // Backtracking: a skip state remembers where to try next; at most one entry per skip
  // state is on the stack, as a later one is always above an earlier one.
  std::vector<std::pair<size_t, size_t>> stack;  // state, name position
  size_t s = 0, pos = 0;
  for (;;) {
    bool failed = false;
    while (s < FStates.size()) {
      const TState& st = FStates[s];
      if (st.Skip) {
        while (pos < Name.size() && !Accepts(st, Name, pos)) pos = NextChar(Name, pos);
        // The retry starts one character after this hit, so each return to the star tries a longer
        // stretch. A hit at the name's end leaves nothing to retry.
        if (pos < Name.size()) stack.emplace_back(s, NextChar(Name, pos));
      }
      if (!Accepts(st, Name, pos)) {
        failed = true;
        break;
      }
      // The end state leaves pos where it is, since there is no character to step over.
      if (pos < Name.size()) pos = NextChar(Name, pos);
      ++s;
    }
    if (!failed) return true;
    if (stack.empty()) return false;
    std::tie(s, pos) = stack.back();
    stack.pop_back();
  }
}

// Splits at semicolons, trims spaces around each item and drops empty ones: "*.mp3; my song* ;"
// gives "*.mp3" and "my song*". Empty text gives no masks, and then a scan reports no entries.
std::vector<std::string> SplitMasks(const std::string& Text) {
  std::vector<std::string> out;
  std::string item;
  auto finish = [&] {
    while (!item.empty() && item.back() == ' ') item.pop_back();
    if (!item.empty()) out.push_back(item);
    item.clear();
  };
  for (char c : Text) {
    if (c == ';') finish();
    else if (c != ' ' || !item.empty()) item += c;
  }
  finish();
  return out;
}

std::unique_ptr<TMask> CompileMask(const std::string& Mask) { return std::make_unique<TMask>(Mask); }

bool MatchMask(const TMask& Mask, const std::string& Name) { return Mask.Matches(Name); }

// Compiles the mask on each call and throws if it is invalid; for many names, compile once and use
// the overload above.
bool MatchMask(const std::string& Mask, const std::string& Name) { return TMask(Mask).Matches(Name); }

// ---- The worker

TScanThread::TScanThread(bool Recursive, int AttributeMask, const std::string& Files, const std::string& Directory,
                         TScanDrives Drives, TScanStrategy Strategy, TBaseScanner* Scanner)
    : TThread(true), FScanner(Scanner), FRecursive(Recursive), FAttributeMask(AttributeMask), FFiles(Files),
      FDirectory(Directory), FDrives(Drives), FStrategy(Strategy) {}

// Runs on the worker thread. An Exception from a bad mask, the walk or a handler ends the scan
// here, with its message kept in FCurrent and FError set to -1.
void TScanThread::Execute() {
  FError = 0;
  try {
    DoScan();
  } catch (const Exception& e) {
    // Read by the application's thread only after the walk has ended.
    FCurrent = e.Message;
    FError = -1;
  }
}

void TScanThread::DoScan() {
  FMasks = std::make_unique<TCollection>([](TCollection* C) { return new TMultiMask(C); });
  // Frees the masks on every way out of DoScan, exceptions included.
  struct Release {
    std::unique_ptr<TCollection>& masks;
    ~Release() { masks.reset(); }
  } release{FMasks};
  // All masks are compiled before the first folder is opened, so an invalid one stops the scan
  // before anything is reported.
  for (const std::string& item : SplitMasks(FFiles)) {
    auto* mask = static_cast<TMultiMask*>(FMasks->Add());
    mask->FMask = CompileMask(item);
  }
  // There are no drive letters: the whole disk is the root.
  switch (FStrategy) {
    case ssGlobal:
      if (FDrives & ScanSet({sdHard})) ScanFolder("/");
      break;
    case ssSpecifiedDisk: ScanFolder("/"); break;
    case ssSpecifiedDir: ScanFolder(FDirectory); break;
  }
}

bool TScanThread::MatchesAnyMask(const std::string& Name) const {
  for (int i = 0; i < FMasks->Count(); ++i)
    if (static_cast<TMultiMask*>(FMasks->Items(i))->FMask->Matches(Name)) return true;
  return false;
}

// Reports the folder, then lists it depth first, calling itself for subfolders when FRecursive is
// set.
void TScanThread::ScanFolder(const std::string& Folder) {
  if (FError != 0) return;
  core::FileInfo info;
  if (core::StatFile(Folder, &info)) {
    // Device and inode identify a folder whatever path led to it. Skipping those already seen
    // keeps a link back to a parent from recursing forever, and a folder reachable twice is listed
    // once. A folder that cannot be queried is still tried, but not remembered.
    const std::pair<std::uint64_t, std::uint64_t> id{info.device, info.inode};
    for (const auto& seen : FSeen)
      if (seen == id) return;
    FSeen.push_back(id);
  }
  // Synchronize blocks until the application's thread has run the lambda, which is why capturing
  // Folder by reference works.
  Synchronize([this, &Folder] {
    FCurrent = Folder;
    CallProcess();
  });
  // Avoids a doubled separator: "/" stays "/", while "/music" becomes "/music/".
  const std::string prefix = !Folder.empty() && (Folder.back() == '/' || Folder.back() == '\\') ? Folder : Folder + "/";
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA((prefix + "*.*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    // Stop takes effect here, at the next entry. Once a subfolder's call returns, the enclosing
    // loops reach this same test and end too.
    if (Terminated()) break;
    const std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    // An entry must have every bit of FAttributeMask; a mask of 0 lets all entries through.
    // Folders are tested like files, so one whose name matches is reported itself.
    if ((data.dwFileAttributes & static_cast<DWORD>(FAttributeMask)) == static_cast<DWORD>(FAttributeMask) &&
        MatchesAnyMask(name)) {
      FEntryName = name;
      FEntryAttr = data.dwFileAttributes;
      FEntrySize = static_cast<std::int64_t>((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow);
      FEntryTime = data.ftLastWriteTime;
      FFolder = Folder;
      if (FError == 0) {
        try {
          FileFound();
        } catch (...) {
          // The search handle has no owning object, so each level of the recursion closes its own
          // before passing the exception on.
          FindClose(search);
          throw;
        }
      }
    }
    // Independent of the masks and the attribute test: with "*.mp3" the subfolders are still
    // entered.
    if (FRecursive && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      try {
        ScanFolder(prefix + name);
      } catch (...) {
        FindClose(search);
        throw;
      }
    }
  } while (FindNextFileA(search, &data));
  FindClose(search);
}

// Hands over the entry through the FEntry fields and FFolder; the worker waits meanwhile, so they
// cannot change under the handler.
void TScanThread::FileFound() {
  Synchronize([this] { CallFileFound(); });
}

void TScanThread::CallFileFound() {
  // After a return from a subfolder FCurrent still names that subfolder, so it is set back to the
  // entry's own folder.
  FCurrent = FFolder;
  // Tested before counting: an entry without a handler to receive it is not in the totals.
  if (!FScanner || FScanner->FDestroying || !FScanner->OnFileFound) return;
  ++FCount;
  FTotal += static_cast<std::uint64_t>(FEntrySize);
  // Local time cut to two seconds, without the DOS form, whose years end at 1980.
  TDateTime when = 0;
  FILETIME local;
  SYSTEMTIME st;
  TDateTime date = 0, time = 0;
  // A TDateTime before day 0 keeps its time as a positive fraction, so the time is subtracted
  // there: day -1 at 06:00 is -1.25. If any conversion fails, the handler gets 0.
  if (FileTimeToLocalFileTime(&FEntryTime, &local) && FileTimeToSystemTime(&local, &st) &&
      TryEncodeDate(st.wYear, st.wMonth, st.wDay, date) &&
      TryEncodeTime(st.wHour, st.wMinute, static_cast<WORD>(st.wSecond & ~1u), 0, time))
    when = date < 0 ? date - time : date + time;
  FScanner->OnFileFound(FEntryName, FCurrent, static_cast<int>(FEntryAttr), FEntrySize, when);
}

void TScanThread::CallProcess() {
  if (!FScanner || FScanner->FDestroying || !FScanner->OnProcess) return;
  FScanner->OnProcess(FCount, FTotal, FCurrent, 0, 0);
}

// ---- The component

TBaseScanner::TBaseScanner(TComponent* AOwner) : TComponent(AOwner) {
  // The default handlers forward to the Default methods; assigning another function to the event
  // replaces that call.
  OnProcess = [this](std::uint64_t C, std::uint64_t S, const std::string& F, std::uint64_t A, std::uint64_t B) {
    DefaultProcess(C, S, F, A, B);
  };
  OnFileFound = [this](const std::string& N, const std::string& P, int A, std::int64_t S, TDateTime D) {
    DefaultFileFound(N, P, A, S, D);
  };
}

TBaseScanner::~TBaseScanner() {
  // The flag goes first, so that callbacks still pending are dropped. The worker holds a plain
  // pointer to this object, hence the wait for its end before destruction goes on.
  FDestroying = true;
  Stop();
  WaitForEnd();
}

TScanThread* TBaseScanner::CreateScanThread() {
  return new TScanThread(Recursive, AttributeMask(), Files, Directory, ScanDrives, ScanStrategy, this);
}

// Does nothing while a scan is under way. OnTerminate is set before the thread runs, because
// ScanDone is what clears FThread.
void TBaseScanner::Start() {
  if (FThread) return;
  TScanThread* thread = CreateScanThread();
  if (!thread) return;
  FThread = thread;
  thread->OnTerminate = [this](TObject* Sender) { ScanDone(static_cast<TScanThread*>(Sender)); };
  thread->FreeOnTerminate = true;
  thread->SetPriority(Priority);
  thread->Start();
}

void TBaseScanner::Stop() {
  // Only a request: FThread stays set until ScanDone has run.
  if (FThread) FThread->Terminate();
}

// For the application's thread. CheckSynchronize runs the calls the worker is blocked on, ScanDone
// among them; a plain wait would leave both threads waiting for each other.
void TBaseScanner::WaitForEnd() {
  while (FThread)
    if (!CheckSynchronize()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TBaseScanner::ScanDone(TScanThread* Thread) {
  if (!FDestroying && OnProcessDone) {
    try {
      OnProcessDone(Thread->Count(), Thread->TotalSize());
    } catch (...) {
      // FThread must be cleared even when the handler throws, or WaitForEnd would never return and
      // Start would refuse every later scan.
      FThread = nullptr;
      throw;
    }
  }
  // Cleared before OnScanEnded, so that handler may call Start again; in OnProcessDone a Start is
  // still ignored.
  FThread = nullptr;
  if (!FDestroying && OnScanEnded) OnScanEnded(this);
}
