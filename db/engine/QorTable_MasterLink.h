// TQorMasterDataLink: the link from a detail dataset of the engine to its master's data
// source. It keeps the master's field objects named in FieldNames and tells the detail
// when the master record or the linked field set changes (OnMasterChanged) and when
// the link stops having master fields (OnMasterDisabled).
//
// Failures: the framework's field-not-found error for an unknown master field name
// (LinkedFields is then empty). User-interface thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/DB.h"

class TQorDataset;

class TQorMasterDataLink : public TDetailDataLink {
public:
  using TLinkEvent = std::function<void(TQorMasterDataLink* Link)>;

  // DetailDataSet owns the link and outlives it.
  explicit TQorMasterDataLink(TQorDataset* DetailDataSet);
  std::string ClassName() const override { return "TQorMasterDataLink"; }
  TDataSet* GetDetailDataSet() override;

  const std::string& GetFieldNames() const { return FieldNames; }
  // A changed text (exact comparison) is stored and the linked fields are looked up again.
  void SetFieldNames(const std::string& Value);

  TQorDataset* DetailDataSet;
  std::string FieldNames;
  std::vector<TField*> LinkedFields;  // the master's fields, not owned
  TLinkEvent OnMasterChanged;
  TLinkEvent OnMasterDisabled;

  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override;
  void RecordChanged(TField* Field) override;
};
