// Keeps the published properties of an object (and of the objects and collections
// it holds) as values in the current key of a settings store.
#pragma once

#include <string>

#include "hue/HueIni.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"

// All of these run on the thread that owns Obj and the store. A value the object refuses
// (EComponentError) keeps the current one; what the store raises on saving passes on.
// Every handled property of Obj, in name order, as values of the store's current key:
// ordinals and sets as integers, floats as 10-byte binary values, strings, string lists;
// a collection under the key of its property name with one "Item<i>" key per element,
// any other object in the subkey of its property name. An object already being
// written further up (a cycle of references) is not entered again.
void SaveObjectToIni(TObject* Obj, THueIniFile& Storage);
// Reads the same values back; what the store lacks leaves the property as it is.
void LoadObjectFromIni(TObject* Obj, THueIniFile& Storage);

// Key Name (created) with key "Item" + index (created) for each element.
void SaveCollectionToIni(TCollection* Collection, const std::string& Name, THueIniFile& Storage);
// The same keys, only those that exist, only for the elements the collection has.
void LoadCollectionFromIni(TCollection* Collection, const std::string& Name, THueIniFile& Storage);

void SaveIntegerProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage);
void LoadIntegerProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage);
void SaveSetProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage);
void LoadSetProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage);
void SaveStringProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage);
void LoadStringProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage);
// The 80-bit form; reading accepts only a binary value of exactly 10 bytes.
void SaveFloatProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage);
void LoadFloatProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage);
void SaveStringsProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage);
void LoadStringsProp(TObject* Obj, PPropInfo Prop, THueIniFile& Storage);
