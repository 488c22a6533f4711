// Form placement and property persistence: dropped on a form, the component saves the
// form's state, position, size, active control and stay-on-top setting (and a chosen
// set of component properties) into a settings store when the form is hidden, and
// restores them when it is shown. It can also keep the form on top, roll it up to its
// caption, and limit its tracking size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "hue/HueHook.h"
#include "hue/HueIni.h"
#include "hue/HueMTree.h"
#include "platform/gui/Forms.h"

PUBLISHED_ENUM(THuePersistOption, epoState, epoPosition, epoProperties, epoActiveControl, epoSize)
using THuePersistOptions = TSet<THuePersistOption>;

// The minimum/maximum information of a window; 0 leaves the system's value.
class THueMinMaxInfo : public TPersistent {
public:
  std::string ClassName() const override { return "THueMinMaxInfo"; }
  // Another THueMinMaxInfo hands over all its values.
  void Assign(const TPersistent* Source) override;

  int MaxPosX = 0, MaxPosY = 0, MaxSizeX = 0, MaxSizeY = 0;
  int MaxTrackX = 0, MaxTrackY = 0, MinTrackX = 0, MinTrackY = 0;

  PUBLISHED(THueMinMaxInfo, TPersistent, PUBLISHED_FIELD(MaxPosX), PUBLISHED_FIELD(MaxPosY), PUBLISHED_FIELD(MaxSizeX),
            PUBLISHED_FIELD(MaxSizeY), PUBLISHED_FIELD(MaxTrackX), PUBLISHED_FIELD(MaxTrackY),
            PUBLISHED_FIELD(MinTrackX), PUBLISHED_FIELD(MinTrackY))
};

// One node of the stored-property tree.
struct THuePropData {
  // 0 an object (a component of the form at the top level), 1 a property,
  // 2 one element of a collection property, named "Property<index>".
  std::uint8_t Kind = 0;
  bool StoreAll = false;  // every property of the object
  std::string Name;
};

// The type of the StoredProps property: a handle for design tools.
class THueStoredProps : public TPersistent {
public:
  std::string ClassName() const override { return "THueStoredProps"; }
};

// A component of the thread that runs the windows; it works on the first form among its
// owners (none: it does nothing). Owns its hook, tree and min/max record, never the store.
// Errors raised while it saves or restores from the form's own messages go to the
// application's exception handler; the public Save/Restore/Load calls pass them on.
class THueFormPersist : public TComponent {
public:
  explicit THueFormPersist(TComponent* AOwner);
  ~THueFormPersist() override;
  std::string ClassName() const override { return "THueFormPersist"; }

  // The store is not a component and sends no notification: it must outlive this
  // component, or be taken away (SetStorage(nullptr)) before it is freed.
  THueIniFile* Storage() const { return FStorage; }
  void SetStorage(THueIniFile* Value) { FStorage = Value; }
  const std::string& StoragePath() const { return FStoragePath; }
  void SetStoragePath(const std::string& Value) { FStoragePath = Value; }
  THueMinMaxInfo* MinMaxInfo() const { return FMinMaxInfo.get(); }
  void SetMinMaxInfo(THueMinMaxInfo* Value) { FMinMaxInfo->Assign(Value); }
  bool Active() const { return FActive; }
  void SetActive(bool Value);
  THuePersistOptions PersistOptions() const { return FPersistOptions; }
  void SetPersistOptions(THuePersistOptions Value) { FPersistOptions = Value; }
  THueStoredProps* StoredProps() const { return FStoredProps.get(); }
  bool TopMost() const { return FTopMost; }
  void SetTopMost(bool Value);
  bool Flipped() const { return FFlipped; }
  void SetFlipped(bool Value);

  TNotifyEvent OnSave;
  TNotifyEvent OnRestore;

  TCustomForm* Form() const { return FForm; }
  // The stored-property tree; AddStoredProp makes a node under Parent (the root when nullptr).
  THueMTree* PropsTree() const { return FTree.get(); }
  THueMTreeItem* AddStoredProp(THueMTreeItem* Parent, std::uint8_t Kind, const std::string& Name,
                               bool StoreAll = false);

  // Do nothing without a store, while inactive or at design time. The previous current
  // key of the store is given back.
  void SavePosition();
  void RestorePosition();
  void SaveProperties();
  void LoadProperties();

  PUBLISHED(THueFormPersist, TComponent, PUBLISHED_PROPERTY(Storage, Storage, SetStorage),
            PUBLISHED_PROPERTY(StoragePath, StoragePath, SetStoragePath),
            PUBLISHED_PROPERTY(MinMaxInfo, MinMaxInfo, SetMinMaxInfo), PUBLISHED_PROPERTY(Active, Active, SetActive),
            PUBLISHED_PROPERTY(PersistOptions, PersistOptions, SetPersistOptions),
            PUBLISHED_READONLY(StoredProps, StoredProps), PUBLISHED_PROPERTY(TopMost, TopMost, SetTopMost),
            PUBLISHED_PROPERTY(Flipped, Flipped, SetFlipped))

protected:
  virtual void DoSave();
  virtual void DoRestore();
  void DefineProperties(TFiler* Filer) override;
  void Loaded() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  friend bool HueFormPersistAppHook(TMessage& Message);
  void BeforeProcess(TMessage& Msg);
  void AfterProcess(TMessage& Msg);
  bool Designing() const;
  bool FormNormal() const;
  void RememberNormalBounds();
  void ReapplyTopMost();
  void Flip(bool RollUp);
  std::string FormKey() const;
  void WalkProps(THueMTreeItem* Node, TObject* Current, bool Saving, bool TopLevel);
  void WalkObject(THueMTreeItem* Node, TObject* Target, bool Saving);
  template <class F>
  void Guarded(F&& Fn);

  std::unique_ptr<THueHook> FHook;
  TCustomForm* FForm = nullptr;
  THueIniFile* FStorage = nullptr;
  std::string FStoragePath;
  std::unique_ptr<THueMinMaxInfo> FMinMaxInfo;
  bool FActive = true;
  THuePersistOptions FPersistOptions;
  std::unique_ptr<THueStoredProps> FStoredProps;
  bool FTopMost = false;
  bool FFlipped = false;
  RECT FNormalBounds{};
  bool FHaveNormalBounds = false;
  int FUnflippedHeight = 0;
  std::unique_ptr<THueMTree> FTree;
};
