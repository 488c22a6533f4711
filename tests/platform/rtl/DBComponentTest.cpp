#include <gtest/gtest.h>

#include <map>

#include "platform/rtl/Classes.h"

namespace {

std::vector<std::string>* gLog = nullptr;
// Labels by address: a component being destroyed is no longer a TProbe when the
// others hear of it.
std::map<const TComponent*, std::string> gLabels;

class TProbe : public TComponent {
public:
  explicit TProbe(TComponent* AOwner, std::string Label = "") : TComponent(AOwner), label_(std::move(Label)) {
    gLabels[this] = label_;
  }
  ~TProbe() override {
    if (gLog) gLog->push_back("destroy " + label_);
  }
  std::string ClassName() const override { return "TProbe"; }
  TComponent* Watched = nullptr;
  void FinishLoading() {
    SetLoading(true);
    Loaded();
  }
  bool LoadingSeen = false;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (gLog) {
      gLog->push_back(label_ + (Operation == opInsert ? " +" : " -") + gLabels[AComponent]);
    }
    if (Operation == opRemove && AComponent == Watched) Watched = nullptr;
  }
  void Loaded() override {
    LoadingSeen = ComponentState().Contains(csLoading);
    TComponent::Loaded();
  }

private:
  std::string label_;
};

class ComponentTest : public ::testing::Test {
protected:
  void SetUp() override { gLog = &log; }
  void TearDown() override { gLog = nullptr; }
  std::vector<std::string> log;
};

TEST_F(ComponentTest, OwnerFreesWhatItOwnsAndSiblingsHear) {
  {
    TProbe form(nullptr, "form");
    auto* a = new TProbe(&form, "a");
    auto* b = new TProbe(&form, "b");
    EXPECT_EQ(form.ComponentCount(), 2);
    EXPECT_EQ(form.Components(1), b);
    EXPECT_EQ(b->ComponentIndex(), 1);
    EXPECT_EQ(a->Owner(), &form);
    EXPECT_THROW(form.Components(2), EListError);
    log.clear();
    delete a;  // leaves its owner, whose components hear of it
    EXPECT_EQ(form.ComponentCount(), 1);
    // The owner passes the news on to what it owns before its own override runs.
    EXPECT_EQ(log, (std::vector<std::string>{"destroy a", "b -a", "form -a"}));
    log.clear();
  }
  EXPECT_EQ(log.back(), "destroy b");
}

TEST_F(ComponentTest, FreeNotificationBothWays) {
  auto* watcher = new TProbe(nullptr, "w");
  auto* target = new TProbe(nullptr, "t");
  watcher->Watched = target;
  target->FreeNotification(watcher);
  EXPECT_TRUE(target->ComponentState().Contains(csFreeNotification));
  delete target;
  EXPECT_EQ(watcher->Watched, nullptr);
  // After RemoveFreeNotification nothing is said.
  auto* other = new TProbe(nullptr, "o");
  watcher->Watched = other;
  other->FreeNotification(watcher);
  other->RemoveFreeNotification(watcher);
  delete other;
  EXPECT_NE(watcher->Watched, nullptr);
  // A watcher that goes first is forgotten by the one it watched.
  auto* third = new TProbe(nullptr, "3");
  third->FreeNotification(watcher);
  delete watcher;
  delete third;  // must not reach the freed watcher
}

TEST_F(ComponentTest, NamesAndFinding) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  a->SetName("Alpha");
  EXPECT_EQ(owner.FindComponent("ALPHA"), a);
  EXPECT_EQ(owner.FindComponent(""), nullptr);
  try {
    b->SetName("alpha");
    FAIL();
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message, "A component named alpha already exists");
  }
  EXPECT_THROW(b->SetName("1abc"), EComponentError);
  EXPECT_THROW(b->SetName("a b"), EComponentError);
  b->SetName("Beta_2");
  a->SetName("ALPHA");  // a new case of its own name is fine
  b->SetTag(42);
  EXPECT_EQ(b->Tag(), 42);

  // Moving a component to another owner.
  TComponent other(nullptr);
  other.InsertComponent(b);
  EXPECT_EQ(b->Owner(), &other);
  EXPECT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(other.FindComponent("beta_2"), b);
}

TEST_F(ComponentTest, StateFlags) {
  TProbe form(nullptr, "form");
  auto* child = new TProbe(&form, "c");
  form.SetDesigning(true);
  EXPECT_TRUE(child->ComponentState().Contains(csDesigning));
  form.SetDesigning(false);
  EXPECT_FALSE(child->ComponentState().Contains(csDesigning));
  form.FinishLoading();
  EXPECT_TRUE(form.LoadingSeen);
  EXPECT_FALSE(form.ComponentState().Contains(csLoading));
  form.Destroying();
  EXPECT_TRUE(child->ComponentState().Contains(csDestroying));
}

}  // namespace
