// The services a parsed expression offers on its tree: evaluation, binding, splitting
// a condition among relational operators, extracting join keys and rendering.
#include "db/common/ETblConst.h"
#include "db/common/ETblExcept.h"
#include "db/sql/ETblSQLExprNodes.h"

namespace etblexprservices {

// Splitting operands off one by one is valid for a conjunction alone, so both the operator code
// and the node class must match. A null node gives false.
bool IsAndNode(const TETblExprNode* N) {
  return N && N->Operator == opAnd && dynamic_cast<const TETblExprNodeBoolean*>(N);
}

TETblSelectListItem FieldItem(const TETblExprNodeField& F) {
  TETblSelectListItem item;
  item.Qualifier = F.TableName;
  item.FieldName = F.FieldName;
  return item;
}

}  // namespace etblexprservices

void TETblExpression::Evaluate(TQorDataset* Dataset, TETblValue& Value) {
  if (!Root) throw ETblException(ecExpressionValueMissing);
  // The node keeps its result and overwrites it at the next evaluation, so the caller's value is
  // marked as borrowed.
  Value = Root->Evaluate(Dataset);
  Value.Borrowed = 1;
}

bool TETblExpression::IsConstant() { return Root && Root->IsConstant(); }

void TETblExpression::Bind(TQorAOInterface* Source) {
  if (Root) Root->Bind(Source);
}

std::uint8_t TETblExpression::GetResultType() { return Root ? Root->GetResultType() : 0; }

std::int32_t TETblExpression::GetResultSize() { return Root ? Root->GetResultSize() : 0; }

void TETblExpression::ResetAggregates() {
  if (Root) Root->ResetAggregates();
}

void TETblExpression::Accumulate() {
  if (Root) Root->Accumulate();
}

bool TETblExpression::ContainsAggregate() { return Root && Root->ContainsAggregate(); }

bool TETblExpression::IsFieldReference() const {
  return dynamic_cast<const TETblExprNodeField*>(Root.get()) != nullptr;
}

// Raises unless the root is a field node, leaving both strings as they were; IsFieldReference
// makes the same test without raising.
void TETblExpression::GetFieldReference(std::string& TableName, std::string& FieldName) const {
  auto* f = dynamic_cast<const TETblExprNodeField*>(Root.get());
  if (!f) throw ETblException(ecNodeNotField);
  TableName = f->TableName;
  FieldName = f->FieldName;
}

void TETblExpression::ApplySelectAliases(const TETblSelectListItem* Items, std::int32_t LastIndex) {
  if (Root) Root->ApplySelectAliases(Items, LastIndex);
}

std::string TETblExpression::GetConditionText(TQorAOInterface* Operator) {
  std::string text;
  if (Root) Root->GetConditionText(Operator, text);
  return text;
}

// Moves each conjunct to an operator that can evaluate it and leaves the rest in Root. For a plain
// join of a and b, "a.X = 1 AND b.Y = 2 AND a.X = b.Z" gives the first part to a's input, the
// second to b's and the third to the join.
void TETblExpression::DistributeConditions(TQorAOInterface* Operator) {
  if (!Operator) return;
  // The deepest operators are served first; nothing goes below an outer join, whose
  // padded rows a condition on one side would wrongly remove.
  if (!Operator->IsOuterJoin()) {
    // Left goes before right, so a conjunct both inputs could evaluate, such as one on constants,
    // ends up on the left and is applied once.
    DistributeConditions(Operator->GetLeftInput());
    DistributeConditions(Operator->GetRightInput());
  }
  if (!Root) return;
  if (etblexprservices::IsAndNode(Root.get())) {
    // Decide first, move afterwards: a failing test leaves the tree whole.
    std::vector<bool> take;
    for (auto& c : Root->Children) take.push_back(c->CanEvaluateOn(Operator));
    std::vector<std::unique_ptr<TETblExprNode>> taken, kept;
    for (std::size_t i = 0; i < take.size(); ++i) (take[i] ? taken : kept).push_back(std::move(Root->Children[i]));
    Root->Children = std::move(kept);
    if (!taken.empty()) {
      std::unique_ptr<TETblExprNode> condition;
      // A lone conjunct is handed over as it is; several get a new AND, whose Height is built up
      // by Add.
      if (taken.size() == 1) {
        condition = std::move(taken[0]);
      } else {
        condition = std::make_unique<TETblExprNodeBoolean>(opAnd);
        for (auto& t : taken) condition->Add(std::move(t));
      }
      Operator->SetCondition(CreateFromNode(std::move(condition)));
    }
    // An AND without operands would evaluate to true; dropping it shows that no condition is left.
    if (Root->Children.empty()) Root.reset();
  } else if (Root->CanEvaluateOn(Operator)) {
    // Any other root, an OR for instance, moves whole. Root is then null, which stops the callers
    // further up from placing it again.
    Operator->SetCondition(CreateFromNode(std::move(Root)));
  }
}

// Takes the equalities linking Left and Right out of the tree and returns their number. Entry i of
// what is added to LeftFields pairs with entry i added to RightFields; other conditions stay in
// Root.
std::int32_t TETblExpression::ExtractJoinFields(TQorAOInterface* Left, TQorAOInterface* Right, TETblFields& LeftFields,
                                                TETblFields& RightFields) {
  // Each pair is added with the field of Left first, whichever side of "=" it is on.
  auto addPair = [&](TETblExprNode& eq) {
    // The casts rely on IsJoinCondition having accepted this node, which requires two field
    // operands.
    auto* a = static_cast<TETblExprNodeField*>(eq.Children[0].get());
    auto* b = static_cast<TETblExprNodeField*>(eq.Children[1].get());
    // With a on the left input, "b.ID = a.ID" finds no b.ID there, so the two are swapped.
    if (FindFieldsToCount(*Left, a->FieldName, a->TableName) == 0) std::swap(a, b);
    LeftFields.Add(etblexprservices::FieldItem(*a));
    RightFields.Add(etblexprservices::FieldItem(*b));
  };
  if (!Root) return 0;
  std::int32_t pairs = 0;
  if (etblexprservices::IsAndNode(Root.get())) {
    std::vector<bool> join;
    // IsJoinCondition raises on a field found in both inputs, so the tests finish before any
    // operand is moved.
    for (auto& c : Root->Children) join.push_back(c->IsJoinCondition(Left, Right));
    std::vector<std::unique_ptr<TETblExprNode>> kept;
    for (std::size_t i = 0; i < join.size(); ++i) {
      if (join[i]) {
        addPair(*Root->Children[i]);
        ++pairs;
      } else {
        kept.push_back(std::move(Root->Children[i]));
      }
    }
    Root->Children = std::move(kept);
    if (Root->Children.empty()) Root.reset();
  } else if (Root->IsJoinCondition(Left, Right)) {
    addPair(*Root);
    Root.reset();
    pairs = 1;
  }
  return pairs;
}

std::string TETblExpression::DumpTree() {
  std::string text;
  if (Root) Root->DumpTree(0, text);
  return text;
}
