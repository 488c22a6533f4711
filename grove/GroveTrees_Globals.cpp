// Process-wide set-up of the trees, the clipboard-format registry and the worker thread.
#include <algorithm>
#include <cstring>

#include "grove/GroveTrees.h"
#include "platform/core/Errors.h"
#include "platform/gui/Forms.h"

// Keeps the state that the trees of one process share: clipboard formats, check and utility
// images, and one worker thread that validates tree caches. InitializeTreeGlobals fills the images
// and formats, and image lookups give null until it has run. The registry ties a format name to a
// tree class and a priority, and TClipboardFormats asks it which names a tree may list.
// StartWorkerThread and StopWorkerThread count users of the thread. QueueTree puts a tree in the
// waiting list, the event wakes Execute, and Execute takes one tree per wake-up and reports state
// changes through window messages.
WORD CF_GROVETREE = 0;
WORD CF_GROVETREE_REF = 0;
WORD CF_HTML = 0, CF_VRTF = 0, CF_VRTFNOOBJS = 0, CF_CSV = 0;
bool BlendingAvailable = false;
bool RunningOnNT = true, RunningOnWindows2000 = false, RunningOnWindowsXP = false;

namespace grove_globals {

bool SetupDone = false;
// Null until the first RegisterTreeClipboardFormat call creates it, so ClipboardFormatList() can
// return null before set-up.
std::unique_ptr<TClipboardFormatList> FormatRegistry;

// The nine built-in image lists, in the order of TCheckImageKind (ckCustom has none)
// with the utilities after the six strip sets.
struct TGroveImageLists {
  // Indexed directly by TCheckImageKind from 0 to ckXP.
  std::unique_ptr<TCustomImageList> Check[6];
  std::unique_ptr<TCustomImageList> Utilities;
  std::unique_ptr<TCustomImageList> System, SystemFlat;
};
// A local static is built on first use, so callers do not depend on the initialization order of
// globals in other source files.
TGroveImageLists& ImageLists() {
  static TGroveImageLists lists;
  return lists;
}
// The order must follow TCheckImageKind: set-up loads name i into Check[i], and CheckImageList
// later picks Check[Kind].
constexpr const char* CheckResourceNames[6] = {"GV_CHECK_LIGHT", "GV_CHECK_DARK", "GV_TICK_LIGHT",
                                               "GV_TICK_DARK",   "GV_FLAT",       "GV_XP"};

// The worker, its users and its wake-up event. Trees live on one thread, but the
// counter is guarded anyway: nothing else stops two threads making trees.
std::mutex WorkerLock;
std::unique_ptr<TWorkerThread> Worker;
// Raised by StartWorkerThread and lowered by StopWorkerThread; the stop that leaves it at zero
// takes the thread down.
int WorkerReferences = 0;
// Must exist before the thread starts and outlive its join, because Execute waits on it.
HANDLE WakeEvent = nullptr;

struct StandardFormat {
  WORD Format;
  const char* Description;
};
// Windows keeps no registered name for these predefined numbers, so the registry takes their names
// from here: 13 is entered as "Unicode text".
constexpr StandardFormat StandardFormats[] = {{1, "Plain text"},
                                              {2, "Windows bitmap"},
                                              {3, "Windows metafile"},
                                              {4, "Symbolic link"},
                                              {5, "Data interchange format"},
                                              {6, "Tiff image"},
                                              {7, "OEM text"},
                                              {8, "DIB image"},
                                              {9, "Palette data"},
                                              {10, "Pen data"},
                                              {11, "Riff audio data"},
                                              {12, "Wav audio data"},
                                              {13, "Unicode text"},
                                              {14, "Enhanced metafile image"},
                                              {15, "File name(s)"},
                                              {16, "Locale descriptor"}};

}  // namespace grove_globals

using namespace grove_globals;

// Defined with the linked strips and cursor; calling it keeps them in the program.
void TagvaneLinkResources_grove();

// ---------------------------------------------------------------------------------
// Set-up

void InitializeTreeGlobals() {
  if (SetupDone) return;
  // Set before the work, so a nested call returns at once instead of loading everything twice.
  SetupDone = true;
  // Blending works on plain integer rows here; every processor can do it.
  BlendingAvailable = true;
  // Fixed values; the running system is not asked.
  RunningOnNT = true;
  RunningOnWindows2000 = false;
  RunningOnWindowsXP = false;
  // Registered with Windows only. It gets no registry entry here, so LookupFormat does not learn
  // of it from this call.
  CF_GROVETREE_REF = static_cast<WORD>(RegisterClipboardFormatA("Grove Tree Reference"));
  TagvaneLinkResources_grove();
  TGroveImageLists& lists = ImageLists();
  for (int i = 0; i < 6; ++i) {
    lists.Check[i] = std::make_unique<TCustomImageList>(16, 16);
    // The XP images keep their own colours.
    LoadImageStrip(lists.Check[i].get(), CheckResourceNames[i], i != ckXP);
  }
  lists.Utilities = std::make_unique<TCustomImageList>(16, 16);
  LoadImageStrip(lists.Utilities.get(), "GV_UTILITIES", true);
  lists.System = CreateSystemCheckImages(false);
  lists.SystemFlat = CreateSystemCheckImages(true);
  Screen->SetCursors(crHeaderSplit, LoadCursorA(HInstance(), "GV_HEADERSPLIT"));
  // Tied to the base class, so every tree class derived from it is offered this format, whereas
  // those below need a string tree.
  CF_GROVETREE = RegisterTreeClipboardFormat("Grove Tree Data", &TBaseGroveTree::StaticClassInfo(), 50);
  // The string tree renders its texts in these (lower priorities are offered first).
  const TClassInfo* strings = &TCustomGroveStringTree::StaticClassInfo();
  CF_HTML = RegisterTreeClipboardFormat("HTML Format", strings, 80);
  CF_VRTFNOOBJS = RegisterTreeClipboardFormat("Rich Text Format Without Objects", strings, 84);
  CF_VRTF = RegisterTreeClipboardFormat("Rich Text Format", strings, 85);
  CF_CSV = RegisterTreeClipboardFormat("CSV", strings, 90);
  // The last two are predefined numbers and go through the WORD overload. A string tree is thus
  // offered priorities 50, 80, 84, 85, 90, 95 and 100 in that order, with plain text last.
  RegisterTreeClipboardFormat(CF_UNICODETEXT, strings, 95);
  RegisterTreeClipboardFormat(CF_TEXT, strings, 100);
}

// Returns null for ckCustom, which has no built-in list. The lists stay owned by ImageLists(), so
// callers must not delete the result.
TCustomImageList* CheckImageList(TCheckImageKind Kind) {
  TGroveImageLists& lists = ImageLists();
  if (Kind <= ckXP) return lists.Check[Kind].get();
  if (Kind == ckSystem) return lists.System.get();
  if (Kind == ckSystemFlat) return lists.SystemFlat.get();
  return nullptr;
}

TCustomImageList* UtilityImages() { return ImageLists().Utilities.get(); }

void ReloadSystemColorImages() {
  TGroveImageLists& lists = ImageLists();
  // Set-up creates Utilities after the six check lists, so a non-null Utilities means that those
  // can be used below as well.
  if (!lists.Utilities) return;
  // Stops before index 5, the XP strip, which is loaded without colour mapping and so does not
  // depend on the system colours.
  for (int i = 0; i < 5; ++i) LoadImageStrip(lists.Check[i].get(), CheckResourceNames[i], true);
  LoadImageStrip(lists.Utilities.get(), "GV_UTILITIES", true);
}

// ---------------------------------------------------------------------------------
// Registry

TClipboardFormatList* ClipboardFormatList() { return FormatRegistry.get(); }

void TClipboardFormatList::Add(const std::string& FormatString, const TClassInfo* AClass, int Priority,
                               const FORMATETC& AFormatEtc) {
  auto e = std::make_unique<TClipboardFormatListEntry>();
  e->Description = FormatString;
  e->TreeClass = AClass;
  e->Priority = Priority;
  e->FormatEtc = AFormatEtc;
  FList.push_back(std::move(e));
  // Sorting on each insertion keeps the list ready to be read in priority order. The sort is
  // stable, so entries of equal priority stay in the order of registration.
  std::stable_sort(FList.begin(), FList.end(), [](const auto& a, const auto& b) { return a->Priority < b->Priority; });
}

// Walks backwards, so for a name registered twice the entry with the higher priority number wins,
// and the later one among equals: of 80 and 90, the 90 entry is returned. Without a match the
// result is null and *Format is left untouched.
const TClassInfo* TClipboardFormatList::LookupFormat(const std::string& FormatString, WORD* Format) const {
  for (auto it = FList.rbegin(); it != FList.rend(); ++it) {
    if (AnsiCompareText((*it)->Description, FormatString) == 0) {
      if (Format) *Format = (*it)->FormatEtc.cfFormat;
      return (*it)->TreeClass;
    }
  }
  return nullptr;
}

// Results follow the registry's priority order, not the order of Allowed: for a string tree with
// "CSV" and "HTML Format" allowed, HTML (80) comes before CSV (90). A null Allowed means no
// filter, a null TreeClass gives an empty result.
TFormatEtcArray TClipboardFormatList::ListFormatsForClass(const TClassInfo* TreeClass,
                                                          const TClipboardFormats* Allowed) const {
  TFormatEtcArray result;
  for (const auto& e : FList) {
    if (!TreeClass || !TreeClass->InheritsFrom(e->TreeClass)) continue;
    if (Allowed && Allowed->IndexOf(e->Description) < 0) continue;
    result.push_back(e->FormatEtc);
  }
  return result;
}

WORD RegisterTreeClipboardFormat(const std::string& Description, const TClassInfo* TreeClass, int Priority) {
  if (!FormatRegistry) FormatRegistry = std::make_unique<TClipboardFormatList>();
  FORMATETC f;
  // Windows returns the same number for the same name in every process, which is what lets two
  // programs exchange the format.
  f.cfFormat = static_cast<WORD>(RegisterClipboardFormatA(Description.c_str()));
  FormatRegistry->Add(Description, TreeClass, Priority, f);
  return f.cfFormat;
}

WORD RegisterTreeClipboardFormat(WORD Format, const TClassInfo* TreeClass, int Priority) {
  if (!FormatRegistry) FormatRegistry = std::make_unique<TClipboardFormatList>();
  std::string name;
  // The table covers 1 to 16, so in this branch only 0 stays without a name; it is refused with 0
  // and nothing is registered.
  if (Format <= 16) {
    for (const auto& s : StandardFormats)
      if (s.Format == Format) name = s.Description;
    if (name.empty()) return 0;
  } else {
    char buffer[2049];
    int n = GetClipboardFormatNameA(Format, buffer, sizeof buffer);
    name.assign(buffer, static_cast<std::size_t>(std::max(n, 0)));
  }
  FORMATETC f;
  f.cfFormat = Format;
  FormatRegistry->Add(name, TreeClass, Priority, f);
  return Format;
}

// ---------------------------------------------------------------------------------
// TClipboardFormats

TClipboardFormats::TClipboardFormats(TBaseGroveTree* AOwner) : FOwner(AOwner) {
  SetSorted(true);
  SetDuplicates(dupIgnore);
}

namespace {
// The entry that LookupFormat picks decides. With no registry, an unknown name or a null tree the
// answer is no.
bool OfferedToTree(const TBaseGroveTree* Tree, const std::string& S) {
  const TClassInfo* cls = FormatRegistry ? FormatRegistry->LookupFormat(S) : nullptr;
  return cls && Tree && Tree->ClassInfo()->InheritsFrom(cls);
}
}  // namespace

// Returns -1 for a format the owner's class does not offer, and the list stays as it was.
int TClipboardFormats::Add(const std::string& S) {
  if (!OfferedToTree(FOwner, S)) return -1;
  return TStringList::Add(S);
}

void TClipboardFormats::Insert(int Index, const std::string& S) {
  if (OfferedToTree(FOwner, S)) TStringList::Insert(Index, S);
}

// ---------------------------------------------------------------------------------
// Worker thread

TWorkerThread* WorkerThread() { return Worker.get(); }
// The handle to signal after QueueTree; null while no worker has been started.
HANDLE WorkerEvent() { return WakeEvent; }

void StartWorkerThread() {
  std::lock_guard lock(WorkerLock);
  if (!Worker) {
    // Auto-reset and initially unsignalled: one SetEvent lets one wait through. If creation fails,
    // the exception leaves before the count is raised, so no matching stop is due.
    WakeEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!WakeEvent) RaiseLastOSError();
    Worker = std::make_unique<TWorkerThread>();
  }
  ++WorkerReferences;
}

void StopWorkerThread(TBaseGroveTree* Tree) {
  std::unique_ptr<TWorkerThread> finished;
  {
    std::lock_guard lock(WorkerLock);
    // A stop without a matching start is ignored, which keeps the count from going negative.
    if (WorkerReferences == 0) return;
    --WorkerReferences;
  }
  // Runs without WorkerLock, so other threads may start or stop the worker meanwhile. That is why
  // the count is read again below.
  if (Tree) Tree->InterruptValidation();
  {
    std::lock_guard lock(WorkerLock);
    if (WorkerReferences > 0) return;
    // Moved out under the lock but destroyed after it, so that joining the thread does not hold up
    // others who need WorkerLock.
    finished = std::move(Worker);
  }
  finished.reset();  // tells the thread to end, wakes it and joins it
  std::lock_guard lock(WorkerLock);
  if (WakeEvent && !Worker) {
    CloseHandle(WakeEvent);
    WakeEvent = nullptr;
  }
}

TWorkerThread::TWorkerThread() {
  // Started in the constructor body, when the members that Execute uses have been initialized.
  FThread = std::thread([this] { Execute(); });
}

TWorkerThread::~TWorkerThread() {
  // The flag must be set before the event. The other way round, the thread could wake, see no end
  // requested and go back to an endless wait, and the join would never return.
  FTerminated = true;
  SetEvent(WakeEvent);
  if (FThread.joinable()) FThread.join();
}

// Clears StopValidation before listing the tree, because Execute skips the validation of a tree in
// that state. It does not signal the event itself; until someone does, the tree just waits in the
// list.
void TWorkerThread::QueueTree(TBaseGroveTree* Tree) {
  Assert(Tree != nullptr, "Tree must not be nil.");
  Tree->FWorkerOff = false;
  Tree->DoStateChange({}, {TGroveTreeState::StopValidation});
  std::lock_guard lock(FListLock);
  if (std::find(FWaiterList.begin(), FWaiterList.end(), Tree) == FWaiterList.end()) FWaiterList.push_back(Tree);
}

// Removes the tree from the waiting list, but cannot take it from a pass in progress. True means
// Execute still holds the pointer, so the tree must not be destroyed yet.
bool TWorkerThread::UnqueueTree(TBaseGroveTree* Tree) {
  Assert(Tree != nullptr, "Tree must not be nil.");
  std::lock_guard lock(FListLock);
  FWaiterList.erase(std::remove(FWaiterList.begin(), FWaiterList.end(), Tree), FWaiterList.end());
  return FCurrentTree == Tree;
}

TBaseGroveTree* TWorkerThread::CurrentTree() const {
  std::lock_guard lock(FListLock);
  return FCurrentTree;
}

// False for the tree being validated right now, since Execute removes it from the list first;
// CurrentTree() covers that case.
bool TWorkerThread::IsQueued(TBaseGroveTree* Tree) const {
  std::lock_guard lock(FListLock);
  return std::find(FWaiterList.begin(), FWaiterList.end(), Tree) != FWaiterList.end();
}

// Sends the states to enter in wParam and those to leave in lParam. SendMessage blocks the worker
// until the window's thread has handled the message, so that thread must not wait for the worker
// without letting sent messages through.
void TWorkerThread::NotifyTreeState(TBaseGroveTree* Tree, TGroveTreeStates Enter, TGroveTreeStates Leave) {
  auto code = [](TGroveTreeStates s) {
    WPARAM w = 0;
    if (s.Contains(TGroveTreeState::StopValidation)) w |= CHANGESTATE_StopValidation;
    if (s.Contains(TGroveTreeState::UseCache)) w |= CHANGESTATE_UseCache;
    if (s.Contains(TGroveTreeState::Validating)) w |= CHANGESTATE_Validating;
    if (s.Contains(TGroveTreeState::ValidationNeeded)) w |= CHANGESTATE_ValidationNeeded;
    return w;
  };
  HWND window = Tree->FWorkerWindow.load();
  // A window destroyed meanwhile simply does not answer.
  if (window) SendMessageA(window, WM_CHANGESTATE, code(Enter), static_cast<LPARAM>(code(Leave)));
}

void TWorkerThread::Execute() {
  while (!FTerminated) {
    WaitForSingleObject(WakeEvent, INFINITE);
    if (FTerminated) break;
    TBaseGroveTree* tree = nullptr;
    {
      std::lock_guard lock(FListLock);
      if (!FWaiterList.empty()) {
        tree = FWaiterList.front();
        FWaiterList.erase(FWaiterList.begin());
        // The event resets itself after one wait, so it is set again while trees remain. With
        // three trees queued and one signal, passes one and two signal again and the third does
        // not.
        if (!FWaiterList.empty()) SetEvent(WakeEvent);
      }
      // Set under the same lock as the removal, so UnqueueTree cannot miss a tree that is no
      // longer listed but not yet current.
      FCurrentTree = tree;
    }
    if (!tree) continue;
    TGroveTreeStates result;
    try {
      NotifyTreeState(tree, {TGroveTreeState::Validating}, {TGroveTreeState::UseCache});
      // Held to the end of the try block only. The closing NotifyTreeState, which blocks on the
      // tree's thread, runs without it.
      std::lock_guard validation(FValidationLock);
      if (!tree->HasState(TGroveTreeState::StopValidation) && tree->DoValidateCache())
        result = {TGroveTreeState::UseCache};
    } catch (...) {
      // Nothing may leave the worker thread; a validation that fails leaves the cache unused.
      result = {};
    }
    TGroveTreeStates leave{TGroveTreeState::StopValidation, TGroveTreeState::Validating};
    // ValidationNeeded is left only after a successful pass; an interrupted or failed one keeps
    // the request standing.
    if (result.Contains(TGroveTreeState::UseCache)) leave.Include(TGroveTreeState::ValidationNeeded);
    NotifyTreeState(tree, result, leave);
    ++FValidations;
    std::lock_guard lock(FListLock);
    // Cleared only after the last message, so the tree counts as current as long as this loop uses
    // its pointer.
    FCurrentTree = nullptr;
  }
}
