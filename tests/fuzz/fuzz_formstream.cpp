// Arbitrary bytes read as a component stream into a component with properties of
// every kind, a collection and both wide string lists: errors only, no crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "hue/HueUnicodeStrings.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"
#include "tags/Unicode.h"

namespace {

// Reads the input as a component stream into a root component on the stack, then writes the result
// out again if reading succeeded. The root publishes plain values, a set, a link, an event, a
// nested object, a collection and two wide string lists, so the reader meets many property kinds
// in one class. That class is also registered by name, which lets a stream ask for further
// instances of it as children.
PUBLISHED_ENUM(TFuzzMode, fmOne, fmTwo, fmThree)

class TFuzzItem : public TCollectionItem {
public:
  using TCollectionItem::TCollectionItem;
  std::string Text;
  double Value = 0;
  PUBLISHED(TFuzzItem, TCollectionItem, PUBLISHED_FIELD(Text), PUBLISHED_FIELD(Value))
};

class TFuzzNested : public TPersistent {
public:
  int Depth = 0;
  std::u16string Wide;
  PUBLISHED(TFuzzNested, TPersistent, PUBLISHED_FIELD(Depth), PUBLISHED_FIELD(Wide))
};

class TFuzzComponent : public TComponent {
public:
  // The collection makes its items through this factory, so entries in a stream become TFuzzItem
  // objects with their own Text and Value.
  explicit TFuzzComponent(TComponent* AOwner)
      : TComponent(AOwner), items_([](TCollection* c) { return new TFuzzItem(c); }) {}
  std::string ClassName() const override { return "TFuzzComponent"; }

  int Number = 0;
  std::int64_t Big = 0;
  std::uint8_t Small = 0;
  bool Flag = false;
  char Letter = 0;
  char16_t WideLetter = 0;
  TFuzzMode Mode = fmOne;
  TSet<TFuzzMode> Modes;
  float Single = 0;
  long double Extended = 0;
  std::string Text;
  TComponent* Link = nullptr;
  TNotifyEvent OnEvent;

  // These getters lend pointers to members of the component; callers must not free them. The
  // const_cast lets a const getter give the reader an object it can fill in place.
  TFuzzNested* GetNested() const { return const_cast<TFuzzNested*>(&nested_); }
  TCollection* GetItems() const { return const_cast<TCollection*>(&items_); }
  TWideStringList* GetWide() const { return const_cast<TWideStringList*>(&wide_); }
  THueWideStringList* GetHue() const { return const_cast<THueWideStringList*>(&hue_); }

  PUBLISHED(TFuzzComponent, TComponent, PUBLISHED_FIELD(Number), PUBLISHED_FIELD(Big), PUBLISHED_FIELD(Small),
            PUBLISHED_FIELD(Flag), PUBLISHED_FIELD(Letter), PUBLISHED_FIELD(WideLetter), PUBLISHED_FIELD(Mode),
            PUBLISHED_FIELD(Modes), PUBLISHED_FIELD(Single), PUBLISHED_FIELD(Extended), PUBLISHED_FIELD(Text),
            PUBLISHED_FIELD(Link), PUBLISHED_FIELD(OnEvent), PUBLISHED_READONLY(Nested, GetNested),
            PUBLISHED_READONLY(Items, GetItems), PUBLISHED_READONLY(Wide, GetWide), PUBLISHED_READONLY(Hue, GetHue))

protected:
  // The blob is sized from the stream before the read, so the bytes fit. With no write callback
  // and false as the last argument, "Data" is read but not written back.
  void DefineProperties(TFiler* Filer) override {
    Filer->DefineBinaryProperty(
        "Data",
        [this](TStream& S) {
          blob_.resize(static_cast<std::size_t>(S.Size()));
          S.Read(blob_.data(), S.Size());
        },
        nullptr, false);
  }

private:
  TFuzzNested nested_;
  TCollection items_;
  TWideStringList wide_;
  THueWideStringList hue_;
  std::string blob_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  // A static initializer runs once per process, so the class is registered on the first input and
  // not again.
  static const bool registered = [] {
    RegisterClass("TFuzzComponent", [](TComponent* Owner) { return new TFuzzComponent(Owner); });
    return true;
  }();
  (void)registered;
  TFuzzComponent root(nullptr);
  TStringStream stream(std::string(reinterpret_cast<const char*>(Data), Size));
  TReader reader(stream);
  try {
    reader.ReadRootComponent(&root);
    // What was read can be written again.
    TStringStream out;
    TWriter writer(out);
    // Shares the try with the read, so a failed read skips it. Only Exception is caught: another
    // type, such as std::bad_alloc, would escape and end the run.
    writer.WriteRootComponent(&root);
  } catch (const Exception&) {
  }
  return 0;
}
