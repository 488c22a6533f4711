// A component that keeps every published property of its descendant in a settings
// store: the registry, a profile file, or a THueIniFile.
#pragma once

#include <string>
#include <string_view>

#include "hue/HueIni.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"

PUBLISHED_ENUM(THueStorageType, eosRegistry, eosIni, eosElIni)

namespace hue {

// Property names compared byte by byte with bit 0x20 cleared (letters without regard
// to case, "_" after every letter); a name that begins another sorts first.
int ComparePropNames(std::string_view A, std::string_view B);
// The published properties of Instance whose kind is in Kinds, in that name order.
TPropList SortedPropList(const TObject* Instance, TTypeKinds Kinds);

}  // namespace hue

// A component of the thread that runs the windows. Does not own Storage (a component
// that must outlive it or be taken away first); owns the registry or profile store it
// makes for one Load or Save.
class THueOptions : public TComponent {
public:
  explicit THueOptions(TComponent* AOwner);
  // Saves first when AutoSave is on (see SaveOnDestroy); a failure there is dropped.
  ~THueOptions() override;
  std::string ClassName() const override { return "THueOptions"; }

  // Reads every handled property from the store; a value the store lacks, or one its
  // property cannot hold, leaves the property as it is. Then the after-loading hook.
  virtual void Load();
  // Writes every handled property to the store (with eosElIni only in memory: saving
  // the file is the store's own Save). What the store raises when it cannot write passes on.
  virtual void Save();

  bool AutoSave() const { return FAutoSave; }
  virtual void SetAutoSave(bool Value) { FAutoSave = Value; }
  THueIniFile* Storage() const { return FStorage; }
  void SetStorage(THueIniFile* Value) { FStorage = Value; }
  bool Loading() const { return FLoading; }

  std::string IniName;
  std::string IniSection = "Options";
  THueStorageType StorageType = eosRegistry;

  PUBLISHED(THueOptions, TComponent, PUBLISHED_PROPERTY(AutoSave, AutoSave, SetAutoSave), PUBLISHED_FIELD(IniName),
            PUBLISHED_FIELD(IniSection), PUBLISHED_PROPERTY(Storage, Storage, SetStorage), PUBLISHED_FIELD(StorageType))

protected:
  // The save of AutoSave, run once. A descendant with published fields of its own
  // calls it from its destructor, while those fields still exist.
  void SaveOnDestroy();

private:
  bool FAutoSave = false;
  THueIniFile* FStorage = nullptr;
  bool FLoading = false;
  bool FDestroySaved = false;
};
