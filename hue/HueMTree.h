// A small general tree: every node carries one untyped data reference and ordered
// children. It streams itself, leaving each node's data to event handlers.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "hue/HueList.h"
#include "platform/rtl/Classes.h"

struct THueMTreeItem {
  THueMTreeItem* Parent = nullptr;  // the root for top-level nodes
  void* Data = nullptr;
  std::unique_ptr<THueList> Children = std::make_unique<THueList>();  // does not own

  THueMTreeItem* Child(int Index) const { return static_cast<THueMTreeItem*>(Children->GetItem(Index)); }
};

class THueMTree;
using THueMTreeItemStreamEvent = std::function<void(THueMTree* Sender, THueMTreeItem* Item, TStream& Stream)>;
using THueMTreeItemDeleteEvent = std::function<void(THueMTree* Sender, THueMTreeItem* Item, void* Data)>;

// Not thread-safe. The tree owns its nodes, never their Data: OnItemDelete is where a
// node's data is freed. Node pointers stay valid until the node is deleted.
class THueMTree : public TObject {
public:
  THueMTree();
  ~THueMTree() override;
  THueMTree(const THueMTree&) = delete;
  THueMTree& operator=(const THueMTree&) = delete;

  std::string ClassName() const override { return "THueMTree"; }

  // Appends a node to Parent's children (the root's when Parent is nil); the tree owns it.
  THueMTreeItem* AddItem(THueMTreeItem* Parent, void* Data);
  // Deletes the item with everything below it, deepest first.
  void DeleteItem(THueMTreeItem* Item);
  void Clear();

  // Per node: a 32-bit child count, the node's data (not for the root), the children.
  // The stream's errors raise (EReadError, EWriteError); so does what an item handler raises.
  virtual void SaveToStream(TStream& Stream);
  virtual void LoadFromStream(TStream& Stream);
  virtual void SaveSubTreeToStream(THueMTreeItem* Item, TStream& Stream);
  // Adds the read nodes after Item's existing children. A stream that ends early or
  // announces more children than it can hold raises EReadError, and the nodes added
  // by this call are deleted again.
  virtual void LoadSubTreeFromStream(THueMTreeItem* Item, TStream& Stream);

  THueMTreeItem* Root() const { return FRoot.get(); }
  int Count() const { return FCount; }

  THueMTreeItemStreamEvent OnItemSave;
  THueMTreeItemStreamEvent OnItemLoad;
  THueMTreeItemDeleteEvent OnItemDelete;

protected:
  virtual void DoItemSave(THueMTreeItem* Item, TStream& Stream);
  virtual void DoItemLoad(THueMTreeItem* Item, TStream& Stream);
  virtual void DoItemDelete(THueMTreeItem* Item, void* Data);

private:
  std::unique_ptr<THueMTreeItem> FRoot;
  int FCount = 0;
};
