// The auto-aim's choice among several drawn characters, and the aim ray's stepping through
// missing frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/system/modules/ZRenderModule.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3weaponscontrol/ZWQ3AimRay.h"
#include "velmor3/characters/zvelmor3weaponscontrol/ZWQ3AimTargetFinder.h"

namespace vq::test {
namespace {

// The renderer's list of drawn geoms, as the test sets it.
class DrawList final : public ZRenderStackEntry {
 public:
  // Copies refs in list order and stops at max, so a list longer than the caller's buffer is cut
  // short; the result counts what was written, not what is drawn.
  int GetDrawnGeoms(std::uint32_t* out, int max) const override {
    int n = 0;
    for (ZGEOMREF ref : drawn)
      if (n < max) out[n++] = ref;
    return n;
  }
  std::vector<ZGEOMREF> drawn;
};

ZMat3 Identity() {
  ZMat3 m;
  ZMat3::SetIdentity(m);
  return m;
}

// A camera at (0, 150, 0) looking along +z, and five characters: A just right of the
// crosshair, B farther left, C straight ahead but beyond the finder's reach, D behind the
// camera and E outside the screen window. All are drawn.
class AimTargetFinderTest : public PlayerTestScene {
 protected:
  AimTargetFinderTest() {
    LinkGameCharacters();
    scene->SetEventStage(5);
    camera = static_cast<ZCAMERA*>(root->CreateChildGeom("Eye", geomclass::ZCAMERA.classConstant, 0));
    camera->SetWorldTransform(Identity(), ZVec3{0.0f, 150.0f, 0.0f});
    // All five stand at the camera's height, so sideways offset over depth tells how far each is
    // from the crosshair: A 30/600 = 0.05, B 100/600 = 0.17, E 400/600 = 0.67.
    a = Actor("A", ZVec3{30.0f, 150.0f, 600.0f});
    b = Actor("B", ZVec3{-100.0f, 150.0f, 600.0f});
    c = Actor("C", ZVec3{0.0f, 150.0f, 4500.0f});
    d = Actor("D", ZVec3{0.0f, 150.0f, -300.0f});
    e = Actor("E", ZVec3{400.0f, 150.0f, 600.0f});
    // A must stay first: the "A not drawn" case erases the first entry.
    for (ZWQ3Actor* actor : {a, b, c, d, e}) view.drawn.push_back(GetRefFromGeom(actor));
    finder.Init(&view, camera);
  }

  ZWQ3Actor* Actor(const char* name, const ZVec3& at) {
    ZGEOM* geom = MakeGeomOf(ZWQ3Actor::kClassConstant, name);
    ZGROUP* group = MakeGroup((std::string(name) + "Group").c_str(), root);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros work only in functions that return
    // void.
    EXPECT_TRUE(geom && group->AddChild(geom->GetBaseGeom(), 0));
    group->RunInitStages();
    auto* actor = static_cast<ZWQ3Actor*>(geom);
    actor->SetActorState(ZActor::kStateAlive);
    actor->SetWorldTransform(Identity(), at);
    return actor;
  }
  // A solid wall across the line from the camera to A.
  void WallBeforeA() {
    // The second vector holds half extents, so the wall spans x 10 to 50 at z 295 to 305. The line
    // to A passes z = 300 at x = 15 and is blocked; the line to B passes there at x = -50 and
    // stays clear.
    level->AddBox(Identity(), ZVec3{30.0f, 150.0f, 300.0f}, ZVec3{20.0f, 100.0f, 5.0f});
    ASSERT_TRUE(level->Build());
  }
  // Returns a std::string so that EXPECT_EQ compares the text and not two pointers. A ref that
  // resolves to no geom reads "none".
  std::string NameOf(ZGEOMREF ref) {
    ZGEOM* geom = GetGeomFromRef(ref);
    return geom ? geom->GetBaseGeom()->GetDisplayName() : "none";
  }

  // The finder gets this list's address in Init and the cases edit the list afterwards, so it is
  // declared before the finder and destroyed after it.
  DrawList view;
  ZCAMERA* camera = nullptr;
  ZWQ3Actor *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr;
  ZWQ3AimTargetFinder finder;
};

TEST_F(AimTargetFinderTest, ChoosesTheVisibleCandidateNearestTheCrosshair) {
  // The crate stands there in every case but is not in the drawn list, so it can win only where a
  // case adds it as an extra target.
  ZGEOM* crate = MakeChild("Crate", root);
  crate->GetBaseGeom()->SetCenter(ZVec3{0.0f, 0.0f, 0.0f});
  crate->GetBaseGeom()->SetSize(ZVec3{10.0f, 10.0f, 10.0f});
  crate->GetBaseGeom()->SetWorldTransform(Identity(), ZVec3{0.0f, 150.0f, 500.0f});
  // Lives outside the loop because the cases capture it by reference; each pass assigns a fresh
  // value to this same object.
  ZWQ3AimTargetFinder::Context context;
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* chosen;
  } kCases[] = {
      {"all alive: the one nearest the crosshair", [] {}, "A"},
      {"A dead", [&] { a->SetActorState(ZActor::kStateDead); }, "B"},
      {"A held by someone", [&] { a->m_nInteractionBlock = 1; }, "B"},
      {"A out of the selection", [&] { a->m_bExcluded = true; }, "B"},
      {"A hidden", [&] { a->GetBaseGeom()->SetHidden(true); }, "B"},
      {"A excluded", [&] { finder.AddExcluded(GetRefFromGeom(a)); }, "B"},
      {"A the player's hostage", [&] { context.hostage = GetRefFromGeom(a); }, "B"},
      {"A the player himself", [&] { context.player = GetRefFromGeom(a); }, "B"},
      {"A not drawn", [&] { view.drawn.erase(view.drawn.begin()); }, "B"},
      {"A behind a wall", [&] { WallBeforeA(); }, "B"},
      {"A behind a wall but under the aim ray", [&] { WallBeforeA(); context.aimedGeom = GetRefFromGeom(a); }, "A"},
      {"only the far, the one behind and the one off the screen alive",
       [&] {
         // C, D and E are alive again from the loop's reset, so "none" shows that each of them is
         // turned down for its place alone.
         a->SetActorState(ZActor::kStateDead);
         b->SetActorState(ZActor::kStateDead);
       },
       "none"},
      {"an extra target on the crosshair", [&] { finder.AddExtra(GetRefFromGeom(crate)); }, "Crate"},
      {"the camera turned to face the other way",
       [&] {
         // Half a turn about y makes the camera look along -z: D is now 300 straight ahead and the
         // other four are behind.
         ZMat3 back;
         ZMat3::SetAxisAngleDeg(back, 180.0f, ZVec3{0.0f, 1.0f, 0.0f});
         camera->SetWorldTransform(back, ZVec3{0.0f, 150.0f, 0.0f});
       },
       "D"},
  };
  // Kept whole because one case erases from the list; each pass restores it from here.
  const std::vector<ZGEOMREF> drawn = view.drawn;
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.what);
    // Undoes whatever the previous case did to the characters, so the order of the rows does not
    // matter.
    for (ZWQ3Actor* actor : {a, b, c, d, e}) {
      actor->SetActorState(ZActor::kStateAlive);
      actor->m_nInteractionBlock = 0;
      actor->m_bExcluded = false;
      actor->GetBaseGeom()->SetHidden(false);
    }
    camera->SetWorldTransform(Identity(), ZVec3{0.0f, 150.0f, 0.0f});
    view.drawn = drawn;
    level->Clear();
    ASSERT_TRUE(level->Build());
    // Reset and Init together drop the exclusions and extras of earlier cases; without that, A
    // could not win again after the "A excluded" row.
    finder.Reset();
    finder.Init(&view, camera);
    context = ZWQ3AimTargetFinder::Context{};
    // Has to follow the resets above, which would wipe out its changes, and come before Update,
    // which makes the choice.
    k.arrange();
    finder.Update(context);
    EXPECT_EQ(NameOf(finder.GetBestTarget()), k.chosen);
  }
}

TEST_F(AimTargetFinderTest, ResetTurnsTheFinderOffUntilTheNextInit) {
  finder.Update(ZWQ3AimTargetFinder::Context{});
  // Shows there is a target to lose, so the 0 after Reset means it was dropped and that Update
  // picked no new one.
  EXPECT_EQ(finder.GetBestTarget(), GetRefFromGeom(a));
  finder.Reset();
  EXPECT_FALSE(finder.IsEnabled());
  finder.Update(ZWQ3AimTargetFinder::Context{});
  EXPECT_EQ(finder.GetBestTarget(), 0u);
}

// A wall 1500 ahead: the first quarter of the ray (1000) misses, so the tested quarter moves
// out a step each frame until it reaches the wall; a wall taken away is kept as the aimed geom
// through three missing frames, and the fourth resets the ray to its far end.
TEST_F(AimTargetFinderTest, AimRayStepsOutwardAndForgetsAfterFourMisses) {
  ZBaseGeom* wall = level->AddBox(Identity(), ZVec3{0.0f, 0.0f, 1500.0f}, ZVec3{200.0f, 200.0f, 5.0f});
  ASSERT_TRUE(level->Build());
  ZWQ3AimRay ray(true, true, false);
  ray.SetSegment(ZVec3{0.0f, 0.0f, 0.0f}, ZVec3{0.0f, 0.0f, 10000.0f});
  // Taken while the wall stands; the later rows compare only this value, after the level has been
  // cleared.
  const ZGEOMREF wallRef = GetRefFromGeom(wall->GetGeom());
  struct Step {
    const char* what;
    bool wallThere;
    std::int32_t misses;
    ZGEOMREF aimed;
    float hitZ;
  } kSteps[] = {
      {"near quarter: nothing", true, 1, 0, 0.0f},
      {"second quarter: the wall", true, 0, wallRef, 1495.0f},
      {"the same tick again: no test", true, 0, wallRef, 1495.0f},
      {"wall gone, miss 1", false, 1, wallRef, 1495.0f},
      {"miss 2", false, 2, wallRef, 1495.0f},
      {"miss 3", false, 3, wallRef, 1495.0f},
      {"miss 4: back to the far end", false, 0, 0, 10000.0f},
  };
  // The rows run at ticks 101, 102, 102, 103, 104, 105 and 106.
  EngineTicks now = 100;
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    if (!step.wallThere) {
      level->Clear();
      ASSERT_TRUE(level->Build());
    }
    // The row's label steers the test: the text "same tick" keeps the clock still, so rewording
    // that row changes what is tested.
    if (std::string(step.what).find("same tick") == std::string::npos) ++now;
    ray.Update(now);
    // The count is 0 both after a hit and after the fourth miss; the aimed geom tells the two
    // apart.
    EXPECT_EQ(ray.GetMissCount(), step.misses);
    EXPECT_EQ(ray.GetAimedGeom(), step.aimed);
    // A hitZ of 0 means the row does not check the hit point. The wall's 1495 is its near face,
    // 1500 - 5.
    if (step.hitZ != 0.0f) {
      EXPECT_NEAR(ray.GetHitPoint().z, step.hitZ, 0.5f);
    }
  }
  // The ray starts at the origin and runs along z, so after the reset the distance equals the far
  // end's z.
  EXPECT_NEAR(ray.GetHitDistance(), 10000.0f, 0.5f);
}

}  // namespace
}  // namespace vq::test
