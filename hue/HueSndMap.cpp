// THueSoundMap: finding and playing the sound assigned to a named event in the sound registry or a
// settings store.
#include "hue/HueSndMap.h"

#include "hue/HueRegUtils.h"
#include "hue/HueTools.h"
#include "platform/rtl/SysUtils.h"

// Turns an event name into a sound by building a key path from storage path, application key,
// event and scheme and reading it from the active store. That store is the assigned one, or else a
// built-in registry store that the constructor sets to the current user's "\AppEvents" key. Play
// checks the mute flag, the sound and the event's disabled mark before PlaySound starts it
// asynchronously.
THueSoundMap::THueSoundMap(TComponent* AOwner) : TComponent(AOwner), FBuiltIn(std::make_unique<THueIniFile>(this)) {
  FBuiltIn->SetUseRegistry(true);
  FBuiltIn->SetRegRoot(rrtHKEY_CURRENT_USER);
  FBuiltIn->SetPath("\\AppEvents");
}

THueSoundMap::~THueSoundMap() = default;

std::string THueSoundMap::AppKey() const {
  return FStoragePath + ActiveStorage()->Delimiter() + "Schemes\\Apps\\" + FApplicationKey;
}

std::string THueSoundMap::GetEventSound(const std::string& Event) {
  std::string sound;
  ActiveStorage()->ReadString(AppKey() + "\\" + Event + "\\" + FScheme, "", "", sound);
  return sound;
}

bool THueSoundMap::GetEventEnabled(const std::string& Event) {
  bool disabled = false;
  // Only a stored true disables the event; a failed read counts as enabled.
  if (ActiveStorage()->ReadBool(AppKey() + "\\" + Event, "Disabled", false, disabled) && disabled) return false;
  return true;
}

void THueSoundMap::Play(const std::string& Event) {
  if (FMute) return;
  // Trimmed, so a value of blanks alone counts as no sound.
  std::string sound = Trim(GetEventSound(Event));
  if (!sound.empty() && GetEventEnabled(Event)) PlaySound(sound);
}

void THueSoundMap::PlaySound(const std::string& Sound) { PlaySoundFile(Sound, nullptr, SND_ASYNC); }

void THueSoundMap::SetApplicationKey(const std::string& Value) {
  if (!IsValidKeyName(Value)) throw Exception("Key name contains invalid characters");
  FApplicationKey = Value;
}

void THueSoundMap::SetScheme(const std::string& Value) {
  if (!IsValidKeyName(Value)) throw Exception("Scheme name contains invalid characters");
  FScheme = Value;
}

// Writes at once under the current AppKey, so the application key and store have to be in place
// before.
void THueSoundMap::SetApplicationName(const std::string& Value) {
  FApplicationName = Value;
  ActiveStorage()->WriteString(AppKey(), "", Value);
}

void THueSoundMap::SetStorage(THueIniFile* Value) {
  FStorage = Value;
  if (!Value) FStoragePath.clear();
}

void THueSoundMap::SetStoragePath(const std::string& Value) {
  FStoragePath = Value;
  // A path only means something inside a store of one's own.
  if (!FStorage && !ComponentState().Contains(csLoading)) FStoragePath.clear();
}

// During loading the path may arrive before Storage, so SetStoragePath keeps it then and the check
// is made here.
void THueSoundMap::Loaded() {
  TComponent::Loaded();
  if (!FStorage) FStoragePath.clear();
}
