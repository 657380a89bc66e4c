/*
 * Checks three routines that do their work at once and then end: two publish a geom reference as a
 * level value, and one moves its geom to another group. The fixture gives the scene its own value
 * store before an event runs, and Level() reads the published references back from it. Because
 * these events end at init, Start returns null on success, and the tests look at the store or at
 * the lamp's parent instead.
 */
#include <gtest/gtest.h>

#include "engine/eventsbase/routines/CRegisterSceneValName.h"
#include "engine/eventsbase/routines/ZMoveTo.h"
#include "engine/eventsbase/routines/ZSetZDefine.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/zstdlib/containers/CCom.h"
#include "tests/engine/eventsbase/EventTestSupport.h"

namespace vq {
namespace {

// The routines that act once at init and end: publishing level values and moving a geom.
class InitOnceRoutinesTest : public test::EventSceneTest {
 protected:
  void SetUp() override {
    LinkSetZDefine();
    LinkRegisterSceneValName();
    LinkMoveTo();
    scene->SetLevelValues(&levelValues);
    house = MakeGroup("house", root);
    lamp = MakeChild("lamp", house);
  }
  ZGEOMREF Level(const char* name) { return ZGEOMREF(levelValues.MakeValueRef(name).Get()); }

  CCom levelValues;
  ZGROUP* house = nullptr;
  test::TestGeom* lamp = nullptr;
};

TEST_F(InitOnceRoutinesTest, SetZDefinePublishesItsGeomOrParentUnderAName) {
  // `published` is the name the reference is expected under and `geom` the geom it must refer to:
  // the lamp itself, or its group when `useParent` is set.
  struct Case {
    bool useParent;
    const char* name;
    const char* published;
    ZGEOM* geom;
  } cases[] = {
      {false, "", "lamp", lamp},
      {false, "rLamp", "rLamp", lamp},
      {true, "rHouse", "rHouse", house},
  };
  for (const Case& c : cases) {
    // A new event for each row, since the one before has ended by the time Start returns.
    auto* define = Create<ZSetZDefine>("ZSetZDefine");
    define->m_bUseParent = c.useParent;
    define->m_sName = c.name;
    EXPECT_EQ(Start(lamp, define), nullptr) << "ends at init";
    EXPECT_EQ(Level(c.published), Ref(c.geom)) << c.published;
  }
}

TEST_F(InitOnceRoutinesTest, RegisterSceneValNamePublishesWhenNamed) {
  auto* reg = Create<CRegisterSceneValName>("RegisterSceneValName");
  // Attached without init, so that the effect of SetName can be seen by itself. It has to be
  // attached first, because the value published is the reference of the geom it belongs to.
  ASSERT_TRUE(lamp->AttachEvent(reg));
  reg->SetName("rDesk");
  EXPECT_EQ(Level("rDesk"), Ref(lamp)) << "at once, before init";
  // Now init runs, and the null result shows that the event ended there.
  EXPECT_EQ(AdvanceEventToStage(reg, 5, true), nullptr) << "ends at init";
}

TEST_F(InitOnceRoutinesTest, MoveToTakesItsGeomIntoAGroupOnly) {
  test::TestGeom* shelf = MakeChild("shelf", root);
  auto* move = Create<ZMoveTo>("MoveTo");
  // The shelf is a plain child, so the routine must refuse it as a target and leave the lamp in
  // the house.
  move->m_rGroup = Ref(shelf);
  EXPECT_EQ(Start(lamp, move), nullptr);
  EXPECT_EQ(lamp->GetBaseGeom()->GetParentGroup(), house) << "not a group: it stays";
  ZGROUP* attic = MakeGroup("attic", root);
  move = Create<ZMoveTo>("MoveTo");
  move->m_rGroup = Ref(attic);
  EXPECT_EQ(Start(lamp, move), nullptr);
  EXPECT_EQ(lamp->GetBaseGeom()->GetParentGroup(), attic);
}

}  // namespace
}  // namespace vq
