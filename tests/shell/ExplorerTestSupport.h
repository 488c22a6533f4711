// What the explorer tree tests share: a tree class of any explorer base that finds its
// nodes by name, lists children and the selection, and paints itself onto a canvas.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/gui/Forms.h"
#include "shell/GroveExplorerTree.h"
#include "tests/platform/gui/Golden.h"
#include "tests/shell/NamespaceTestSupport.h"

namespace nstest {

template <class Base>
class TNamedTree : public Base {
public:
  TNamedTree() : Base(nullptr) {}
  std::u16string Name(PGroveNode Node) { return this->GetText(Node, -1); }
  // The child of Node named Name; nil when there is none.
  PGroveNode Child(PGroveNode Node, const std::string& Name) {
    for (PGroveNode c = this->GetFirstChild(Node); c; c = this->GetNextSibling(c))
      if (N(this->Name(c)) == Name) return c;
    return nullptr;
  }
  std::vector<std::string> ChildNames(PGroveNode Node) {
    std::vector<std::string> out;
    for (PGroveNode c = this->GetFirstChild(Node); c; c = this->GetNextSibling(c)) out.push_back(N(Name(c)));
    return out;
  }
  std::set<std::string> ChildSet(PGroveNode Node) {
    std::vector<std::string> names = ChildNames(Node);
    return {names.begin(), names.end()};
  }
  std::vector<std::string> SelectedNames() {
    std::vector<std::string> out;
    for (PGroveNode n = this->GetFirstSelected(); n; n = this->GetNextSelected(n)) out.push_back(N(Name(n)));
    return out;
  }
  void PaintAt(goldens::Canvas& C, int W, int H) {
    TCanvas canvas;
    canvas.SetHandle(C.dc());
    this->PaintTree(&canvas, RECT{0, 0, W, H}, POINT{0, 0}, 0x3F);
    canvas.SetHandle(nullptr);
  }
};

// Shows Tree on Form (620 × 280 in 640 × 300) over the files and folders of Root, filled
// and with its top node expanded; without images, so no icon thread runs.
template <class Tree>
void ShowFolderTree(Tree& T, TForm& Form, const std::filesystem::path& Root) {
  T.SetFileObjects({GroveExplorerTree::foFolders, GroveExplorerTree::foNonFolders});
  T.TreeOptions()->SetGveImageOptions({});
  T.SetRootFolderCustomPath(W(Root.string()));
  Form.SetBounds(40, 40, 640, 300);
  T.SetParent(&Form);
  T.SetBounds(0, 0, 620, 280);
  Form.Show();
  T.SetActive(true);
  T.SetExpanded(T.GetFirst(), true);
}

}  // namespace nstest
