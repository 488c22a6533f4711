// The FROM clause of a SELECT as operators: base tables, and the joins between them
// with their key pairs taken from USING, from equalities of ON and WHERE, or from equal
// names for NATURAL.
#include "db/common/ETblExcept.h"
#include "db/sql/ETblRelationalAlgebra.h"
#include "db/sql/ETblSQLCommand.h"
#include "db/sql/ETblSQLExprNodes.h"
#include "db/sql/QorTable_Query.h"

namespace etblsqlselectfrom {

// The qualifier a USING column takes on one side: the item's alias or table name;
// none for a join item, whose inputs each have their own.
std::string ItemQualifier(const TETblTableReference& Ref) {
  if (Ref.IsJoin) return "";
  return Ref.Alias.empty() ? Ref.TableName : Ref.Alias;
}

// Looks up every field of the tree on Op, so that a name two joined tables have
// raises 1054 before the condition is handed to the one side that has it first.
void CheckNames(const TETblExprNode* Node, TQorAO& Op) {
  if (!Node) return;
  if (auto* f = dynamic_cast<const TETblExprNodeField*>(Node))
    Op.FindFields(f->FieldName, f->TableName, false, nullptr, true);
  for (const auto& c : Node->Children) CheckNames(c.get(), Op);
}

}  // namespace etblsqlselectfrom

using namespace etblsqlselectfrom;

std::unique_ptr<TQorAO> TQorSQLSelect::BuildTableReference(TETblTableReference& Ref, TQorQuery* AQuery, bool Padded) {
  if (!Ref.IsJoin)
    return std::make_unique<TQorAOTable>(
        Ref.TableName, Ref.Alias, Ref.DatabaseName.empty() ? AQuery->DatabaseName : Ref.DatabaseName,
        AQuery->DatabaseFileName, AQuery->GetSessionName(), Ref.InMemory || AQuery->InMemory, Ref.Password);
  const TJoinKind kind = Ref.JoinKind;
  const bool outer = IsOuterKind(kind);
  auto left = BuildTableReference(*Ref.Left, AQuery, Padded || KeepsRightRows(kind));
  auto right = BuildTableReference(*Ref.Right, AQuery, Padded || KeepsLeftRows(kind));
  TETblFields leftKeys, rightKeys;
  std::vector<std::string> usingNames;
  if (kind != TJoinKind::Cross && !Ref.Natural) {
    if (Ref.UsingColumns) {
      for (int i = 0; i < Ref.UsingColumns->Count(); ++i) {
        const std::string name = Ref.UsingColumns->Get(i);
        leftKeys.Add({ItemQualifier(*Ref.Left), false, name, false, nullptr, ""});
        rightKeys.Add({ItemQualifier(*Ref.Right), false, name, false, nullptr, ""});
        usingNames.push_back(name);
      }
    } else {
      if (Ref.OnCondition) Ref.OnCondition->ExtractJoinFields(left.get(), right.get(), leftKeys, rightKeys);
      // An inner join may also take WHERE's equalities between its sides; an outer
      // join may not, as WHERE filters its rows after padding, and neither may an inner
      // join an outer join pads: a row it drops would come back padded, where WHERE
      // would find the equality unknown and drop it.
      if (kind == TJoinKind::Inner && !Padded && Where)
        Where->ExtractJoinFields(left.get(), right.get(), leftKeys, rightKeys);
    }
  }
  // Without key pairs an inner join is a filtered cross join, and an outer join a
  // nested loop that pads the rows its ON condition leaves without partner.
  const bool keyless = !Ref.Natural && leftKeys.Count == 0;
  auto join = std::make_unique<TQorAOJoin>(std::move(left), std::move(right), keyless ? TJoinKind::Cross : kind,
                                           Ref.Natural, &rightKeys, &leftKeys);
  if (keyless && outer) join->SetOuterKind(kind);
  join->SetUsingColumns(usingNames);
  if (Ref.OnCondition && !Ref.OnCondition->IsEmpty()) {
    CheckNames(Ref.OnCondition->Root.get(), *join);
    // The rest of an outer join's ON decides which rows match; an inner join's rest
    // is a filter like WHERE.
    if (!outer) Ref.OnCondition->DistributeConditions(join.get());
    if (!Ref.OnCondition->IsEmpty()) {
      if (outer) join->SetJoinCondition(std::move(Ref.OnCondition));
      else join->SetCondition(std::move(Ref.OnCondition));
    }
  }
  return join;
}

std::unique_ptr<TQorAO> TQorSQLSelect::BuildFrom(TQorQuery* AQuery) {
  std::unique_ptr<TQorAO> root = BuildTableReference(*TableRefs[0], AQuery);
  for (std::size_t i = 1; i < TableRefs.size(); ++i) {
    auto next = BuildTableReference(*TableRefs[i], AQuery);
    TETblFields leftKeys, rightKeys;
    if (Where) Where->ExtractJoinFields(root.get(), next.get(), leftKeys, rightKeys);
    const TJoinKind kind = leftKeys.Count > 0 ? TJoinKind::Inner : TJoinKind::Cross;
    root = std::make_unique<TQorAOJoin>(std::move(root), std::move(next), kind, false, &rightKeys, &leftKeys);
  }
  if (!root->IsBaseTable && Where) CheckNames(Where->Root.get(), *root);
  return root;
}
