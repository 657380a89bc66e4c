/*
 * Spawns test objects in the IK test scene and checks the list each one keeps, where its copies
 * are placed, and what those copies draw and play. Each test first loads an animation set through
 * Animations, then builds its object with Make, which attaches that set before running the init
 * stages. The copies come from SpawnCopy or from the first update of a cast object, and are
 * reached again through the list or through their parent group. The spawn counter and the cast
 * registration belong to the classes, not to an object, so tests that depend on them reset them
 * first.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsextend/animation/linked/ZCastLnkObj.h"
#include "engine/geomsextend/animation/linked/ZSpeedTestLnkObj.h"
#include "tests/engine/geomsextend/ik/IKTestScene.h"

namespace vq {
namespace {

using Animation::ActiveAnimation;
using test::IKTest;
using test::Plain;

class TestObjectTest : public IKTest {
 protected:
  // Animations by name: "/Special_moves/Test" when `withTest`, "Idle" when `withIdle`, always an
  // upper-body "UBWave" and a "Walker" that moves away.
  void Animations(bool withTest, bool withIdle) {
    ZAnimResourceDesc d;
    ZAnimResourceDesc::AnimationSet set;
    set.name = "Sets\\Hero";
    auto add = [&](const char* name, float displacement) {
      ZAnimResourceDesc::Animation a = Plain(name, 12);
      a.rootDisplacement[2] = displacement;
      // Both numbers are read before the push, ids counting from 1 and indices from 0. The third
      // animation added gets id 3 and index 2, so Anim(2) below means the test animation or
      // "Idle", whichever was loaded.
      const std::int16_t id = std::int16_t(d.animations.size() + 1);
      set.slots.push_back({id, {{0, std::int32_t(d.animations.size())}}});
      d.nameTable.push_back({name, id});
      d.animations.push_back(a);
    };
    add("UBWave", 0.0f);
    add("Walker", -120.0f);
    if (withTest) add("/Special_moves/Test", 0.0f);
    // A displacement of 5 still counts as staying in place while the Walker's -120 does not, so
    // the fallback test has an animation on each side of that limit.
    if (withIdle) add("Idle", 5.0f);
    d.sets.push_back(set);
    LoadAnimations(d);
  }
  // Each call points `hero` at the new group, so a later hero->SetPosition moves the most recently
  // made object only.
  template <class T>
  T* Make(std::int32_t constant, const char* group = "Hero") {
    hero = MakeGroup(group, root);
    ZGEOM* geom = MakeGeomOf(constant, "Body");
    EXPECT_TRUE(geom && geom->IsKindOf<T>());
    EXPECT_TRUE(hero->AddChild(geom->m_pBaseGeom, 0));
    geom->m_pBaseGeom->SetRenderPrim(skeletonPrim);
    T* object = static_cast<T*>(geom);
    object->SetAnimationSet("Sets\\Hero");
    object->m_NameTable.Locate();
    hero->RunInitStages();
    return object;
  }
  int CountLights() const {
    int n = 0;
    // Looks at direct children of the root only, and tests the name for null first because strcmp
    // needs a string.
    for (ZBaseGeom* r = root->GetFirstChild(); r; r = r->GetNextSibling())
      n += r->GetName() && std::strcmp(r->GetName(), "Light") == 0;
    return n;
  }
};

// Gives the lowest channel that is not free, or nullptr when the object plays nothing.
const ActiveAnimation* Playing(const ZLNKOBJ* object) {
  for (int i = 0; i < ZLnkAnimController::kChannels; ++i) {
    if (object->GetChannel(i)->GetState() != Animation::kStateFree) return object->GetChannel(i);
  }
  return nullptr;
}

// The object is its list's first entry; the ninth entry doubles the capacity of 8.
TEST_F(TestObjectTest, ListGrowsByDoubling) {
  Animations(true, false);
  ZSpeedTestLnkObj* object = Make<ZSpeedTestLnkObj>(ZSpeedTestLnkObj::kClassConstant);
  EXPECT_EQ(object->GetListCount(), 1);
  EXPECT_EQ(object->GetListCapacity(), 8);
  EXPECT_EQ(object->GetListEntry(0), Ref(object));
  // The object already holds entry 0, so seven more make 1 + 7 = 8 and fill the list exactly.
  // Adding the same object again is not filtered out.
  for (int i = 0; i < 7; ++i) object->AddToList(object);
  EXPECT_EQ(object->GetListCapacity(), 8);
  object->AddToList(object);
  EXPECT_EQ(object->GetListCount(), 9);
  EXPECT_EQ(object->GetListCapacity(), 16);
  EXPECT_EQ(object->GetListEntry(8), Ref(object));
  // Checked again after the growth: the old entries must survive the move to the larger list.
  EXPECT_EQ(object->GetListEntry(0), Ref(object));
}

// Copies fill a grid six wide, 200 apart, each drawing its detail level and looping the test
// animation.
TEST_F(TestObjectTest, CopiesFillAGrid) {
  Animations(true, false);
  // Without the reset the cells would depend on how many copies earlier tests had spawned.
  ZSpeedTestLnkObj::ResetSpawnCounter();
  ZSpeedTestLnkObj* object = Make<ZSpeedTestLnkObj>(ZSpeedTestLnkObj::kClassConstant);
  hero->SetPosition(ZVec3{10.0f, 0.0f, 0.0f});
  // The first argument ends up in m_RenderVariant; the second decides whether the copy plays an
  // animation.
  ZLNKOBJ* first = object->SpawnCopy(2, true);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->IsKindOf<ZSpeedTestLnkObj>());
  EXPECT_NE(first, object);
  EXPECT_EQ(first->m_RenderVariant, 2u);
  ZMat3 rotation;
  ZVec3 place;
  first->GetBaseGeom()->m_pParent->GetWorldTransform(rotation, place);
  // The first copy takes cell 1, one column along from the group: 10 + 1 * 200 = 210.
  EXPECT_FLOAT_EQ(place.x, 210.0f);
  EXPECT_FLOAT_EQ(place.z, 0.0f);
  const std::uint32_t groupFlags = first->GetBaseGeom()->m_pParent->GetFlags();
  EXPECT_TRUE(groupFlags & kGeomDynamic);
  EXPECT_TRUE(groupFlags & kGeomRoaming);
  const ActiveAnimation* channel = Playing(first);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel->m_pHeader, Anim(2));
  EXPECT_EQ(channel->GetState(), Animation::kStateLoop);
  EXPECT_EQ(object->GetListCount(), 2);
  EXPECT_EQ(object->GetListEntry(1), Ref(first));

  ZLNKOBJ* last = nullptr;
  // Five more copies take cells 2 to 6. Cell 6 is column 6 % 6 = 0 and row 6 / 6 = 1, and the
  // counter is left at 7.
  for (int i = 0; i < 5; ++i) last = object->SpawnCopy(1, false);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(ZSpeedTestLnkObj::GetSpawnCounter(), 7);
  last->GetBaseGeom()->m_pParent->GetWorldTransform(rotation, place);
  EXPECT_FLOAT_EQ(place.x, 10.0f);  // cell 6: the second row
  EXPECT_FLOAT_EQ(place.z, 200.0f);
  EXPECT_EQ(Playing(last), nullptr);
}

// Without the test animation a copy plays a random whole-body animation that stays in place;
// when none qualifies the search ends after its tries, without an animation.
TEST_F(TestObjectTest, FallbackAnimationSearchEnds) {
  Animations(false, true);
  ZSpeedTestLnkObj* object = Make<ZSpeedTestLnkObj>(ZSpeedTestLnkObj::kClassConstant);
  // "UBWave" is upper-body and "Walker" moves away, so the random choice can only settle on
  // "Idle".
  ZLNKOBJ* copy = object->SpawnCopy(1, true);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(Playing(copy), nullptr);
  EXPECT_EQ(Playing(copy)->m_pHeader, Anim(2));  // "Idle", the first name in order

  Animations(false, false);
  ZSpeedTestLnkObj* other = Make<ZSpeedTestLnkObj>(ZSpeedTestLnkObj::kClassConstant, "Other");
  ZLNKOBJ* still = other->SpawnCopy(1, true);
  ASSERT_NE(still, nullptr);
  // The copy itself is still made; only its animation is missing.
  EXPECT_EQ(Playing(still), nullptr);
}

// A cast object shows each further detail level 100 apart along z; the first cast object of a
// scene makes the two test lights, a second one makes none.
TEST_F(TestObjectTest, CastObjectsShareOnePairOfLights) {
  Animations(true, false);
  ZCastLnkObj::ResetRegistration();
  // Three levels mean the cast object shows level 1 and needs two copies, for levels 2 and 3.
  render.SetDetailLevelCount(skeletonPrim, 3);
  ZCastLnkObj* cast = Make<ZCastLnkObj>(ZCastLnkObj::kClassConstant, "CastA");
  hero->SetPosition(ZVec3{7.0f, 3.0f, -50.0f});
  Step(cast, 32);
  EXPECT_FALSE(cast->m_bFirstUpdate);
  EXPECT_EQ(cast->m_RenderVariant, 1u);
  EXPECT_EQ(CountLights(), 2);
  EXPECT_EQ(ZCastLnkObj::GetRegistered(), Ref(cast));
  ASSERT_EQ(cast->GetListCount(), 3);
  for (int level = 2; level <= 3; ++level) {
    ZGEOM* copy = GetGeomFromRef(cast->GetListEntry(level - 1));
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(copy->IsKindOf<ZCastLnkObj>());
    // The copies have not been stepped, yet their flag is already clear, so they do not go through
    // the first update and spawn copies in turn.
    EXPECT_FALSE(static_cast<ZCastLnkObj*>(copy)->m_bFirstUpdate);
    EXPECT_EQ(static_cast<ZLNKOBJ*>(copy)->m_RenderVariant, std::uint32_t(level));
    ZMat3 rotation;
    ZVec3 place;
    copy->GetBaseGeom()->m_pParent->GetWorldTransform(rotation, place);
    EXPECT_FLOAT_EQ(place.x, 7.0f);
    EXPECT_FLOAT_EQ(place.y, 3.0f);
    // Level 2 stands at 100 and level 3 at 200. The group's x and y carry over, but its z of -50
    // does not.
    EXPECT_FLOAT_EQ(place.z, 100.0f * float(level - 1));
  }
  // With one level the second object has no copies to make, which leaves only the lights and the
  // registration to check.
  render.SetDetailLevelCount(skeletonPrim, 1);
  ZCastLnkObj* second = Make<ZCastLnkObj>(ZCastLnkObj::kClassConstant, "CastB");
  Step(second, 32);
  Step(cast, 32);
  EXPECT_EQ(CountLights(), 2);
  EXPECT_EQ(ZCastLnkObj::GetRegistered(), Ref(cast));
}

}  // namespace
}  // namespace vq
