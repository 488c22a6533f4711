// A tree that opens its protected parts to the tests, keeps an 8-byte key per node in
// its user data and records the events the tests look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "grove/GroveTrees.h"
#include "grove/ThemeSrv.h"

namespace grovetest {

class TTestTree : public TBaseGroveTree {
public:
  explicit TTestTree(TComponent* AOwner = nullptr);
  // The worker must be off the tree, and its clipboard data rendered (the node streams
  // carry this class's keys), before this class's part of it goes.
  ~TTestTree() override {
    InterruptValidation();
    FlushOwnClipboardData();
  }
  std::string ClassName() const override { return "TTestTree"; }
  PUBLISHED(TTestTree, TBaseGroveTree)

  using TBaseGroveTree::AllocateInternalData;
  using TBaseGroveTree::Animate;
  using TBaseGroveTree::DoStateChange;
  using TBaseGroveTree::DoValidateCache;
  using TBaseGroveTree::InvalidateNode;
  using TBaseGroveTree::InvalidateToBottom;
  using TBaseGroveTree::StructureChanged;

  std::uint64_t Key(PGroveNode Node) const {
    std::uint64_t k;
    std::memcpy(&k, GetNodeData(Node), sizeof k);
    return k;
  }
  void SetKey(PGroveNode Node, std::uint64_t K) { std::memcpy(GetNodeData(Node), &K, sizeof K); }
  // Node streams (saving, drag and clipboard data) carry each node's key.
  void KeepKeysInStreams() {
    OnSaveNode = [this](TBaseGroveTree*, PGroveNode Node, TStream* S) {
      std::uint64_t k = Key(Node);
      S->WriteBuffer(&k, 8);
    };
    OnLoadNode = [this](TBaseGroveTree*, PGroveNode Node, TStream* S) {
      std::uint64_t k = 0;
      S->ReadBuffer(&k, 8);
      SetKey(Node, k);
    };
  }
  // The keys of a node's children (nil: the top level).
  std::vector<std::uint64_t> ChildKeys(PGroveNode Parent = nullptr) {
    std::vector<std::uint64_t> out;
    for (PGroveNode n = GetFirstChild(Parent); n; n = GetNextSibling(n)) out.push_back(Key(n));
    return out;
  }

  // Builds the position cache here and now and lets the tree use it (the worker is
  // kept off the tree meanwhile).
  void BuildCacheNow();

  // What the events said. Kept apart from the tree: the base class frees the nodes
  // after this class's members are gone.
  struct Records {
    std::vector<PGroveNode> Initialised, Freed;
    std::vector<std::pair<PGroveNode, TChangeReason>> Structure;
  };
  std::shared_ptr<Records> Rec = std::make_shared<Records>();
  std::vector<PGroveNode>& Initialised = Rec->Initialised;
  std::vector<PGroveNode>& Freed = Rec->Freed;
  std::vector<std::pair<PGroveNode, TChangeReason>>& Structure = Rec->Structure;
  std::uint64_t NextKey = 1;
};

// Themes on: every theme handle is a new number, its class recorded in Classes.
class TTestThemes : public ThemeProvider {
public:
  BOOL IsThemeActive() override { return 1; }
  BOOL IsAppThemed() override { return 1; }
  DWORD GetThemeAppProperties() override { return 3; }
  HTHEME OpenThemeData(HWND, const std::u16string& ClassList) override {
    Classes.push_back(ClassList);
    return reinterpret_cast<HTHEME>(static_cast<std::uintptr_t>(Classes.size()));
  }
  const std::u16string& ClassOf(HTHEME Theme) const { return Classes[reinterpret_cast<std::uintptr_t>(Theme) - 1]; }
  std::vector<std::u16string> Classes;
};

// Installs a provider with fresh theme services, and puts both back afterwards.
template <class TProvider>
struct TThemeScope {
  TProvider Themes;
  TThemeScope() {
    FreeThemeServices();
    SetThemeProvider(&Themes);
  }
  ~TThemeScope() {
    FreeThemeServices();
    SetThemeProvider(nullptr);
  }
  TThemeScope(const TThemeScope&) = delete;
  TThemeScope& operator=(const TThemeScope&) = delete;
};

// Whether two bitmaps hold the same colours over W x H pixels.
bool SamePixels(HBITMAP A, HBITMAP B, int W, int H);

// The first-to-last nodes of a walk.
std::vector<PGroveNode> Forward(TBaseGroveTree& T, bool VisibleOnly);
std::vector<PGroveNode> Backward(TBaseGroveTree& T, bool VisibleOnly);

}  // namespace grovetest
