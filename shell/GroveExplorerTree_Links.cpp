// The explorer tree: the program-wide registry of change links and the tree's side of it
// (reporting its folder once per update bracket, suppression while it changes).
#include "shell/GroveExplorerTree.h"

#include "platform/core/ScopeGuard.h"

namespace GroveExplorerTree {

namespace {
// Made at module start, before anything that may report through it.
std::unique_ptr<TGveChangeDispatch> gChangeDispatcher = std::make_unique<TGveChangeDispatch>();
}  // namespace

// Must stay below gChangeDispatcher: globals of one source file are initialised in the order they
// are defined.
TGveChangeDispatch* ChangeDispatcher = gChangeDispatcher.get();

namespace {
std::unique_ptr<TGlobalViewManager> gGlobalViewManager = std::make_unique<TGlobalViewManager>();
}  // namespace

TGlobalViewManager* GlobalViewManager = gGlobalViewManager.get();

// No search for an existing pair is made, so adding the same one twice calls its handler twice per
// change.
void TGveChangeDispatch::AddLink(TObject* Server, TObject* Client, TGveOnChangeLink OnChangeLink,
                                 TGveOnChangeLinkFree OnChangeLinkFree) {
  auto link = std::make_shared<TGveChangeLink>();
  link->Server = Server;
  link->Client = Client;
  link->OnChangeLink = std::move(OnChangeLink);
  link->OnChangeLinkFree = std::move(OnChangeLinkFree);
  FLinks.push_back(std::move(link));
}

// Picks the links that a follower may pass the change on through. With A to B, A to C, B to C and
// B to D, a change from A leaves only B to D: C hears it from A already.
void TGveChangeDispatch::BuildReDispatchList(TObject* Origin) {
  FReDispatchList.clear();
  for (const auto& link : FLinks) {
    if (link->Server == Origin) continue;
    bool reachedDirectly = false;
    for (const auto& other : FLinks)
      if (other->Server == Origin && other->Client == link->Client) reachedDirectly = true;
    if (!reachedDirectly) FReDispatchList.push_back(link);
  }
}

void TGveChangeDispatch::DispatchChange(TObject* Server, LPCITEMIDLIST PIDL) {
  const bool outermost = FDispatchOrigin == nullptr;
  if (outermost) {
    FDispatchOrigin = Server;
    BuildReDispatchList(Server);
  }
  // Handlers may add or remove links: walk by index against the current count, and keep
  // each called link alive while it runs.
  auto walk = [&](std::vector<std::shared_ptr<TGveChangeLink>>& List) {
    for (std::size_t i = 0; i < List.size(); ++i) {
      std::shared_ptr<TGveChangeLink> link = List[i];
      // Skipping the origin as a client stops a change from coming back to the control that
      // started it.
      if (link->Server == Server && link->OnChangeLink && link->Client != FDispatchOrigin)
        link->OnChangeLink(Server, PIDL);
    }
  };
  // A handler that reports its own change lands here, since FDispatchOrigin is still set by the
  // outer call.
  if (!outermost) {
    walk(FReDispatchList);
    return;
  }
  auto origin = core::OnScopeExit([this] { FDispatchOrigin = nullptr; });
  walk(FLinks);
}

// Kind 0 matches the server, 1 the client, 2 both together and other values either one. Only kind
// 3 goes on after the first match, which is the newest link.
void TGveChangeDispatch::RemoveLinks(TObject* Server, TObject* Client, int Kind) {
  for (std::size_t i = FLinks.size(); i-- > 0;) {
    if (i >= FLinks.size()) continue;
    std::shared_ptr<TGveChangeLink> link = FLinks[i];
    const bool server = link->Server == Server, client = link->Client == Client;
    const bool match = Kind == 0 ? server : Kind == 1 ? client : Kind == 2 ? server && client : server || client;
    if (!match) continue;
    // Runs while Server and Client are still set, because ChangeLinkFreeing compares both.
    if (link->OnChangeLinkFree) link->OnChangeLinkFree(link.get());
    // FReDispatchList may still hold this link; emptied, it no longer matches in a walk.
    link->OnChangeLink = nullptr;
    link->OnChangeLinkFree = nullptr;
    link->Server = nullptr;
    link->Client = nullptr;
    // Searched for again, as the free handler may have changed the list and moved the index.
    for (std::size_t j = 0; j < FLinks.size(); ++j)
      if (FLinks[j] == link) {
        FLinks.erase(FLinks.begin() + static_cast<std::ptrdiff_t>(j));
        break;
      }
    if (Kind != 3) break;
  }
}

// --- tree side ---------------------------------------------------------------------

void TCustomGroveExplorerTree::SuspendChangeLinks() {
  FChangeLinksSuppressed = true;
  ++FChangeLinkSuspendCount;
}

// One call ends any number of suspensions: three suspends and one resume give a single report.
// During construction or loading the links stay suppressed.
void TCustomGroveExplorerTree::ResumeChangeLinks() {
  if (FConstructing || ComponentState().Contains(csLoading)) return;
  FChangeLinksSuppressed = false;
  if (FChangeLinkSuspendCount > 0) {
    FChangeLinkSuspendCount = 0;
    NotifyChangeLinks();
  }
}

void TCustomGroveExplorerTree::NotifyChangeLinks() {
  if (FChangeLinksSuppressed || !ChangeDispatcher || HasState(TGroveTreeState::DrawSelecting)) return;
  PGroveNode node = GetFirstSelected();
  if (!node) node = FocusedNode();
  if (TNamespace* ns = NodeNamespace(node)) ChangeDispatcher->DispatchChange(this, ns->AbsolutePIDL());
}

void TCustomGroveExplorerTree::DoChange(PGroveNode Node) {
  // The right button's passing selection is no change.
  if (FContextMenuManager && FContextMenuManager->Busy()) return;
  // While the manager is busy this is skipped too, so the base does not learn of the passing
  // selection either.
  TCustomGroveStringTree::DoChange(Node);
  NotifyChangeLinks();
}

}  // namespace GroveExplorerTree
