#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/drawing/_wintel/renderd3d/ZMaterialDrawContext.h"
#include "engine/drawing/material/ZRenderMaterialInstance.h"
#include "engine/drawing/material/ZRenderMaterialSubClass.h"
#include "engine/drawing/material/ZRenderObject.h"
#include "tests/engine/drawing/material/MaterialDataBuilder.h"

namespace vq {
namespace {

class CountedObject : public ZRenderObject {
 public:
  CountedObject(ZRenderMaterialInstance* material, int* deleted)
      : ZRenderObject(material, 5), m_pDeleted(deleted) {}
  // Counts through a pointer to the test's own variable, which can still be read after the object
  // is gone.
  ~CountedObject() override { ++*m_pDeleted; }
  ZRenderObjectInstance* CreateInstance(std::uint32_t owner) override;

 private:
  int* m_pDeleted;
};

class TestObjectInstance : public ZRenderObjectInstance {
 public:
  using ZRenderObjectInstance::ZRenderObjectInstance;
  void Draw(ZMaterialDrawContext&) override {}
};

// Defined down here because it needs the complete TestObjectInstance type.
ZRenderObjectInstance* CountedObject::CreateInstance(std::uint32_t owner) {
  return new TestObjectInstance(*this, owner);
}

TEST(RenderObject, InstancesCountAndTheLastOneReleasesOnlyAMarkedObject) {
  test::TestMaterialInstance material("m", nullptr, 0, {}, 3);
  // The instances are given no rank of their own; the 42 they report below comes from this
  // material.
  material.SetRank(42);
  for (bool release : {false, true}) {
    int deleted = 0;
    auto* object = new CountedObject(&material, &deleted);
    if (release) object->SetFlags(ZRenderObject::kReleaseWhenUnreferenced);
    ZRenderObjectInstance* a = object->CreateInstance(1);
    ZRenderObjectInstance* b = object->CreateInstance(2);
    EXPECT_EQ(object->GetRefCount(), 2);
    EXPECT_EQ(a->GetRank(), 42u);
    EXPECT_EQ(a->GetFlags(), ZRenderObjectInstance::kCreated);
    EXPECT_EQ(a->GetEntry(), nullptr);
    EXPECT_EQ(b->GetOwner(), 2u);
    // The count goes from 2 to 1, so even a marked object has to survive this.
    delete a;
    EXPECT_EQ(deleted, 0);
    delete b;
    EXPECT_EQ(deleted, release ? 1 : 0) << release;
    // An unmarked object outlives its instances with a count of 0 and is deleted by the test. A
    // marked one is already gone here and must not be touched.
    if (!release) {
      EXPECT_EQ(object->GetRefCount(), 0);
      delete object;
    }
  }
}

// A layer that writes what it was asked.
class LogLayer : public ZRenderMaterialLayer {
 public:
  // Both layers of the test write to the same log, which therefore shows the order of calls across
  // them.
  explicit LogLayer(std::vector<std::string>* log) : m_pLog(log) {}
  int Begin(ZRenderMaterialSubClass&, std::uint32_t argument) override {
    m_pLog->push_back("Begin " + std::to_string(argument));
    // BeginLayer hands this value back to its caller, which the test checks.
    return 3;
  }
  void End() override { m_pLog->push_back("End"); }
  void BeginPass(int pass, std::uint32_t) override { m_pLog->push_back("BeginPass " + std::to_string(pass)); }
  void EndPass() override { m_pLog->push_back("EndPass"); }
  void ApplyMaterialBinders(ZRenderMaterialInstance&, ZRenderBinderListPair& pair, ZMaterialDrawContext&) override {
    // Logging the count shows that the pair passed in is the one stored for the current layer.
    m_pLog->push_back("Apply " + std::to_string(pair.material.Count()));
  }
  void Hook() override { m_pLog->push_back("Hook"); }
  void ApplyObjectBinders(ZRenderMaterialInstance&, ZRenderBinderListPair&, ZRenderObjectInstance&,
                          ZMaterialDrawContext&) override {}
  void ObjectHook() override {}
  int GetPassCount() const override { return 3; }
  bool BuildBinders(ZRenderMaterialInstance&, ZRenderBinderListPair&) override { return true; }
  void NotifyHook() override { m_pLog->push_back("Notify"); }

 private:
  std::vector<std::string>* m_pLog;
};

class TestSubClass : public ZRenderMaterialSubClass {
 public:
  using ZRenderMaterialSubClass::ZRenderMaterialSubClass;
  int DrawObjects(ZRenderMaterialInstance&, ZRenderObjectInstance* const*, int, ZMaterialDrawContext&) override {
    return 0;
  }
  ZRenderMaterialInstance* CreateInstance(const ZRenderMaterialRecord&, std::string&) override { return nullptr; }
  ZRenderObject* CreateRenderObject(PrimRef, ZRenderMaterialInstance&) override { return nullptr; }
};

class OneBinder : public ZRenderBinder {
 public:
  OneBinder() : ZRenderBinder("one", kFloatValues) {}
  void Apply(ZMaterialDrawContext&) override {}
};

// Slots 1 and 5 get layers, but the instance gets a binder pair for slot 5 alone. That allows
// three situations: no layer, a layer with binders, and a layer without a pair.
TEST(RenderMaterialSubClass, ForwardsToTheCurrentLayerWithItsBinderPair) {
  std::vector<std::string> log;
  ZMaterialDrawContext context;
  LogLayer ambient(&log), lighting(&log);
  TestSubClass sub("Standard", nullptr, ZRenderMaterialSubClass::kObjectMesh, 0, 0, 0);
  sub.SetLayer(1, &ambient);
  sub.SetLayer(5, &lighting);
  test::TestMaterialInstance instance("m", &sub, 0, {}, 1);
  auto pair = std::make_unique<ZRenderBinderListPair>();
  std::vector<std::unique_ptr<ZRenderBinder>> binders;
  binders.push_back(std::make_unique<OneBinder>());
  // The null entry is dropped by Assign: three pointers go in, and the log below says "Apply 2".
  binders.push_back(nullptr);
  binders.push_back(std::make_unique<OneBinder>());
  pair->material.Assign(std::move(binders));
  instance.SetBinderPair(5, std::move(pair));
  // One bit per slot that has a binder pair; slot 1 has a layer but no pair, so its bit stays
  // clear.
  EXPECT_EQ(instance.GetLayerMask(), 1u << 5);
  EXPECT_TRUE(instance.GetBinderPair(5)->material.Get(0)->HasName("one"));
  // Binder names are compared with regard to case.
  EXPECT_FALSE(instance.GetBinderPair(5)->material.Get(0)->HasName("One"));

  // Reaches both layers without a BeginLayer, hence the two "Notify" entries.
  sub.NotifyLayers();
  EXPECT_EQ(sub.BeginLayer(2, 0), 0) << "no such layer";
  sub.EndLayer();
  // With no current layer, this call and the EndLayer before it leave nothing in the log, which
  // goes straight from "Notify" to "Begin 9".
  sub.ApplyMaterialBinders(instance, context);
  EXPECT_EQ(sub.BeginLayer(5, 9), 3);
  sub.BeginPass(1, 0);
  sub.ApplyMaterialBinders(instance, context);
  sub.LayerHook();
  sub.EndPass();
  sub.EndLayer();
  // A present layer without a binder pair applies nothing.
  sub.BeginLayer(1, 0);
  sub.ApplyMaterialBinders(instance, context);
  EXPECT_EQ(log, (std::vector<std::string>{"Notify", "Notify", "Begin 9", "BeginPass 1", "Apply 2", "Hook",
                                           "EndPass", "End", "Begin 0"}));
  // The pass number stays as BeginPass(1, 0) set it; neither EndPass, EndLayer nor the later
  // BeginLayer resets it.
  EXPECT_EQ(sub.GetCurrentPass(), 1);
}

}  // namespace
}  // namespace vq
