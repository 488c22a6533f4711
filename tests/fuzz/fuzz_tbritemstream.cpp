// Arbitrary bytes read as a form stream with toolbar items nested in two bars: errors
// only, no crash, no loop in the item tree; what was read can be written again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/Classes.h"
#include "toolbars/TbrItem.h"

namespace {

class TFuzzBar : public TComponent {
public:
  explicit TFuzzBar(TComponent* AOwner) : TComponent(AOwner), Root(std::make_unique<TTbrRootItem>(nullptr)) {
    Root->SetRootParentComponent(this);
  }
  std::string ClassName() const override { return "TFuzzBar"; }
  std::unique_ptr<TTbrRootItem> Root;

protected:
  void GetChildren(const TGetChildProc& Proc, TComponent*) override {
    for (int i = 0; i < Root->Count(); ++i) Proc(Root->GetItem(i));
  }
};

void FuzzAddItem(void*, TComponent* Container, TTbrCustomItem* Item) {
  static_cast<TFuzzBar*>(Container)->Root->Add(Item);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const bool registered = [] {
    TbrRegisterItemClasses();
    TbrRegisterControlItemClass();
    TbrRegisterItemContainer(&typinfo::IsInstanceOf<TFuzzBar>, FuzzAddItem, nullptr);
    RegisterClass("TFuzzBar", [](TComponent* Owner) -> TComponent* { return new TFuzzBar(Owner); });
    return true;
  }();
  (void)registered;
  TComponent form(nullptr);
  form.SetName("Form1");
  (new TFuzzBar(&form))->SetName("Bar1");
  (new TFuzzBar(&form))->SetName("Bar2");
  TStringStream stream(std::string(reinterpret_cast<const char*>(Data), Size));
  TReader reader(stream);
  try {
    reader.ReadRootComponent(&form);
    TStringStream out;
    TWriter writer(out);
    writer.WriteRootComponent(&form);
  } catch (const Exception&) {
  }
  return 0;
}
