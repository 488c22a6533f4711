// The event sound map: the sound a user assigned to a named event of the program,
// found the way the system's sound settings keep them (per application, event and
// scheme), in the system's sound registry or in another settings store.
#pragma once

#include <memory>
#include <string>

#include "hue/HueIni.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/ShortString.h"
#include "platform/rtl/TypInfo.h"

// The name of a sound event: a short string of at most 255 characters.
using THueSoundName = ShortString<255>;

// A component of the thread that runs the windows. Owns only the built-in store over
// the system's sound registry. Lookups never raise: a missing event has an empty sound
// and counts as enabled. The key and scheme setters raise Exception for a name with a
// character IsValidKeyName refuses.
class THueSoundMap : public TComponent {
public:
  explicit THueSoundMap(TComponent* AOwner);
  ~THueSoundMap() override;
  std::string ClassName() const override { return "THueSoundMap"; }

  // Plays the event's sound unless muted, unassigned or disabled.
  void Play(const std::string& Event);
  std::string GetEventSound(const std::string& Event);
  bool GetEventEnabled(const std::string& Event);

  bool Mute() const { return FMute; }
  void SetMute(bool Value) { FMute = Value; }
  const std::string& ApplicationName() const { return FApplicationName; }
  void SetApplicationName(const std::string& Value);
  const std::string& ApplicationKey() const { return FApplicationKey; }
  void SetApplicationKey(const std::string& Value);
  const std::string& Scheme() const { return FScheme; }
  void SetScheme(const std::string& Value);
  const std::string& StoragePath() const { return FStoragePath; }
  void SetStoragePath(const std::string& Value);
  // Not a component: the store must outlive the map, or be taken away first.
  THueIniFile* Storage() const { return FStorage; }
  void SetStorage(THueIniFile* Value);
  // The store in use: Storage, else the built-in one over the system's sound registry.
  THueIniFile* ActiveStorage() const { return FStorage ? FStorage : FBuiltIn.get(); }

  PUBLISHED(THueSoundMap, TComponent, PUBLISHED_PROPERTY(Mute, Mute, SetMute),
            PUBLISHED_PROPERTY(ApplicationName, ApplicationName, SetApplicationName),
            PUBLISHED_PROPERTY(ApplicationKey, ApplicationKey, SetApplicationKey),
            PUBLISHED_PROPERTY(Scheme, Scheme, SetScheme), PUBLISHED_PROPERTY(StoragePath, StoragePath, SetStoragePath),
            PUBLISHED_PROPERTY(Storage, Storage, SetStorage))

protected:
  void Loaded() override;
  // Where the sound is played; the platform has no sound backend.
  virtual void PlaySound(const std::string& Sound);

private:
  std::string AppKey() const;

  bool FMute = false;
  std::string FApplicationName;
  std::string FApplicationKey;
  std::string FScheme = ".current";
  std::string FStoragePath;
  THueIniFile* FStorage = nullptr;
  std::unique_ptr<THueIniFile> FBuiltIn;
};
