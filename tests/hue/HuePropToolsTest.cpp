/*
 * Saves objects through their published properties to a THueIniFile held in memory, loads them
 * back and compares the results. TThing is the main subject, with scalar, text, set and float
 * properties, a nested TInner and a collection of TItem. The tests first fix the saved text, then
 * a round trip through that text, then loading from absent or unsuitable values, and finally
 * cycles and the routines for single properties. They share no state, as every test builds its own
 * ini and objects.
 */
#include "hue/HuePropTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

PUBLISHED_ENUM(TStyle, stBold, stItalic, stUnderline)

class TInner : public TPersistent {
public:
  std::string ClassName() const override { return "TInner"; }
  int Depth = 1;
  TInner* Next = nullptr;  // may point back up: a cycle
  PUBLISHED(TInner, TPersistent, PUBLISHED_FIELD(Depth), PUBLISHED_FIELD(Next))
};

class TItem : public TCollectionItem {
public:
  using TCollectionItem::TCollectionItem;
  std::string ClassName() const override { return "TItem"; }
  std::string Text;
  double Value = 0;
  PUBLISHED(TItem, TCollectionItem, PUBLISHED_FIELD(Text), PUBLISHED_FIELD(Value))
};

class TThing : public TPersistent {
public:
  // The factory makes Items.Add return TItem objects, which is what allows the casts to TItem in
  // the tests. The pointers lead to members of the same object, so a memberwise copy would still
  // refer to the original's parts.
  TThing() : Items([](TCollection* c) { return new TItem(c); }) {
    Lines = &lines_;
    Inner = &inner_;
    ItemsRef = &Items;
  }
  std::string ClassName() const override { return "TThing"; }

  int Count = 0;
  std::uint8_t Level = 0;
  bool Flag = false;
  TStyle Style = stBold;
  TSet<TStyle> Styles;
  double Ratio = 0;
  float Small = 0;
  long double Precise = 0;
  std::string Caption;
  ShortString<10> Code;
  TStringList* Lines;
  TInner* Inner;
  TPersistent* Nothing = nullptr;
  TCollection* ItemsRef;
  std::u16string Wide = u"w";  // not handled
  TCollection Items;

  TCollection* GetItems() const { return ItemsRef; }

  // The order here differs from the saved one: Count leads here and Caption leads in the text, so
  // the comparison also proves the sorting by name.
  PUBLISHED(TThing, TPersistent, PUBLISHED_FIELD(Count), PUBLISHED_FIELD(Level), PUBLISHED_FIELD(Flag),
            PUBLISHED_FIELD(Style), PUBLISHED_FIELD(Styles), PUBLISHED_FIELD(Ratio), PUBLISHED_FIELD(Small),
            PUBLISHED_FIELD(Precise), PUBLISHED_FIELD(Caption), PUBLISHED_FIELD(Code), PUBLISHED_FIELD(Lines),
            PUBLISHED_FIELD(Inner), PUBLISHED_FIELD(Nothing), PUBLISHED_READONLY(Items, GetItems),
            PUBLISHED_FIELD(Wide))

private:
  TStringList lines_;
  TInner inner_;
};

TEST(HuePropTools, SavedValuesInNameOrder) {
  THueIniFile ini;
  // Saving starts at the open key, so the sections below all begin with Form\Thing, and that key
  // must still be open afterwards.
  ini.OpenKey("\\Form\\Thing", true);
  TThing t;
  t.Count = -3;
  t.Flag = true;
  t.Style = stUnderline;
  // Ordinals 0 and 2 give 1 + 4, hence Styles=5 below.
  t.Styles = {stBold, stUnderline};
  // In the 10-byte little-endian form 1.5 has the mantissa C000000000000000 and the exponent word
  // 3FFF, which gives the bytes ending in C0 FF 3F. The A in front is the byte count in hex.
  t.Ratio = 1.5;
  t.Caption = "Hi";
  t.Lines->Add("a");
  t.Inner->Depth = 7;
  static_cast<TItem*>(t.Items.Add())->Text = "x";
  static_cast<TItem*>(t.Items.Add())->Text = "y";
  static_cast<TItem*>(t.Items.Add())->Text = "z";
  SaveObjectToIni(&t, ini);
  EXPECT_EQ(ini.CurrentPath(), "\\Form\\Thing");
  // Booleans as 0/1, sets as their bit mask, floats as 10-byte blocks; a nil object
  // writes nothing; the nested object and the collection get keys of their own (a key
  // holding keys only is written through their paths).
  EXPECT_EQ(ini.SaveToText(),
            ";Automatically generated file. DO NOT MODIFY!!!\r\n"
            "\r\n[Form\\Thing]\r\n"
            "Caption=Hi\r\nCode=\r\nCount=-3\r\nFlag=1\r\nLevel=0\r\nLines[0]=a\r\n"
            "Precise=454C A 00 00 00 00 00 00 00 00 00 00 \r\n"
            "Ratio=454C A 00 00 00 00 00 00 00 C0 FF 3F \r\n"
            "Small=454C A 00 00 00 00 00 00 00 00 00 00 \r\n"
            "Style=2\r\nStyles=5\r\n"
            "\r\n[Form\\Thing\\Inner]\r\nDepth=7\r\n"
            "\r\n[Form\\Thing\\Items\\Item0]\r\nText=x\r\nValue=454C A 00 00 00 00 00 00 00 00 00 00 \r\n"
            "\r\n[Form\\Thing\\Items\\Item1]\r\nText=y\r\nValue=454C A 00 00 00 00 00 00 00 00 00 00 \r\n"
            "\r\n[Form\\Thing\\Items\\Item2]\r\nText=z\r\nValue=454C A 00 00 00 00 00 00 00 00 00 00 \r\n");
}

TEST(HuePropTools, EveryKindRoundTripsFloatsBitForBit) {
  THueIniFile ini;
  TThing t;
  t.Count = std::numeric_limits<int>::min();
  t.Level = 255;
  t.Flag = true;
  t.Style = stItalic;
  t.Styles = {stItalic, stUnderline};
  t.Ratio = -0.1;
  // The smallest float is denormal, so it has to survive widening to the 10-byte form and
  // narrowing back.
  t.Small = std::numeric_limits<float>::denorm_min();
  // One step above a third in long double, so a detour through double would lose it where long
  // double is wider.
  t.Precise = std::nextafter(1.0L / 3, 1.0L);
  t.Caption = "a;b \"c\"";
  t.Code = "0123456789";
  t.Lines->Add("one");
  t.Lines->Add("");
  t.Inner->Depth = 99;
  static_cast<TItem*>(t.Items.Add())->Value = std::numeric_limits<double>::quiet_NaN();
  static_cast<TItem*>(t.Items.Add())->Value = -std::numeric_limits<double>::infinity();
  SaveObjectToIni(&t, ini);

  // Through the text file and back.
  THueIniFile copy;
  ASSERT_TRUE(copy.LoadFromText(ini.SaveToText()));
  TThing r;
  // Loading fills existing elements and adds none, so both must be there before the call.
  r.Items.Add();
  r.Items.Add();
  LoadObjectFromIni(&r, copy);
  EXPECT_EQ(r.Count, std::numeric_limits<int>::min());
  EXPECT_EQ(r.Level, 255);
  EXPECT_TRUE(r.Flag);
  EXPECT_EQ(r.Style, stItalic);
  EXPECT_EQ(r.Styles, (TSet<TStyle>{stItalic, stUnderline}));
  EXPECT_EQ(std::memcmp(&r.Ratio, &t.Ratio, sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(&r.Small, &t.Small, sizeof(float)), 0);
  // Compares the 10 value bytes, because a long double can take more storage and its padding has
  // no defined content.
  EXPECT_EQ(ExtendedToBytes(r.Precise), ExtendedToBytes(t.Precise));
  EXPECT_EQ(r.Caption, "a;b \"c\"");
  EXPECT_EQ(r.Code, "0123456789");
  EXPECT_EQ(r.Lines->Text(), "one\r\n\r\n");
  EXPECT_EQ(r.Inner->Depth, 99);
  // NaN is unequal to itself, so a comparison of the bytes is needed to show that it came back.
  double nan = static_cast<TItem*>(r.Items.Items(0))->Value, tnan = static_cast<TItem*>(t.Items.Items(0))->Value;
  EXPECT_EQ(std::memcmp(&nan, &tnan, sizeof(double)), 0);
  EXPECT_EQ(static_cast<TItem*>(r.Items.Items(1))->Value, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(r.Wide, u"w");
}

TEST(HuePropTools, MissingOrMismatchedValuesLeavePropertiesAlone) {
  THueIniFile ini;
  ini.WriteInteger("", "Count", 5);
  ini.WriteString("", "Flag", "maybe");  // not a Boolean
  ini.WriteInteger("", "Style", 7);  // names no value
  ini.WriteBinary("", "Ratio", "\x01\x02", 2);  // not 10 bytes
  ini.WriteString("", "Precise", "1.5");  // not binary
  ini.WriteInteger("", "Level", 0x1234);  // a byte keeps the low 8 bits
  ini.OpenKey("Items", true);
  ini.OpenKey("Item3", true);  // beyond the collection's elements
  ini.WriteString("", "Text", "ignored");
  // Back to the root, as loading reads from the open key and would otherwise look inside Item3.
  ini.OpenKey("\\", false);
  TThing t;
  // These differ from the initial values, so a load that reset a property instead of leaving it
  // alone would be noticed.
  t.Flag = true;
  t.Style = stItalic;
  t.Ratio = 2.5;
  t.Precise = 3;
  t.Caption = "keep";
  for (int i = 0; i < 3; ++i) t.Items.Add();
  LoadObjectFromIni(&t, ini);
  EXPECT_EQ(t.Count, 5);
  EXPECT_TRUE(t.Flag);
  EXPECT_EQ(t.Style, stItalic);
  EXPECT_EQ(t.Ratio, 2.5);
  EXPECT_EQ(t.Precise, 3);
  EXPECT_EQ(t.Level, 0x34);
  EXPECT_EQ(t.Caption, "keep");
  EXPECT_EQ(t.Items.Count(), 3);
  EXPECT_FALSE(ini.KeyExists("\\Inner"));  // reading creates nothing
  EXPECT_EQ(ini.CurrentPath(), "\\");

  ini.WriteBool("", "Flag", false);
  LoadObjectFromIni(&t, ini);
  EXPECT_FALSE(t.Flag);
  ini.WriteInteger("", "Flag", 2);
  LoadObjectFromIni(&t, ini);
  EXPECT_TRUE(t.Flag);
  EXPECT_EQ(GetOrdProp(&t, "Flag"), 1);
}

TEST(HuePropTools, CyclesEndAndSinglePropertyRoutines) {
  THueIniFile ini;
  TThing t;
  t.Inner->Next = t.Inner;  // refers to itself
  SaveObjectToIni(&t, ini);
  // Inner is written with its Depth; Next leads back to the object being saved and is dropped.
  EXPECT_TRUE(ini.KeyExists("\\Inner"));
  EXPECT_FALSE(ini.KeyExists("\\Inner\\Next"));
  // Loading meets the same cycle, and its return is the check.
  LoadObjectFromIni(&t, ini);

  SaveIntegerProp(&t, GetPropInfo(&t, "Count"), ini);
  t.Caption = "one";
  SaveStringProp(&t, GetPropInfo(&t, "Caption"), ini);
  t.Styles = {stBold};
  SaveSetProp(&t, GetPropInfo(&t, "Styles"), ini);
  t.Ratio = 0.25;
  SaveFloatProp(&t, GetPropInfo(&t, "Ratio"), ini);
  TThing r;
  LoadStringProp(&r, GetPropInfo(&r, "Caption"), ini);
  LoadSetProp(&r, GetPropInfo(&r, "Styles"), ini);
  LoadFloatProp(&r, GetPropInfo(&r, "Ratio"), ini);
  EXPECT_EQ(r.Caption, "one");
  EXPECT_EQ(r.Styles, TSet<TStyle>{stBold});
  EXPECT_EQ(r.Ratio, 0.25);

  TCollection coll([](TCollection* c) { return new TItem(c); });
  static_cast<TItem*>(coll.Add())->Text = "first";
  SaveCollectionToIni(&coll, "List", ini);
  static_cast<TItem*>(coll.Items(0))->Text = "";
  LoadCollectionFromIni(&coll, "List", ini);
  EXPECT_EQ(static_cast<TItem*>(coll.Items(0))->Text, "first");
  LoadCollectionFromIni(&coll, "Missing", ini);
  EXPECT_FALSE(ini.KeyExists("\\Missing"));
}

}  // namespace
