// Taking a body up and dragging it: the moment of the take-up by the animation's events, the
// body carried along while the player walks, letting go, the take-up offered by the body, and
// the take-ups refused at their start.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "engine/eventsbase/actions/ZAction.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "tests/support/VqTestSupport.h"
#include "tests/velmor3/characters/BodiesTestScene.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/bodies/ZVelmorActionStartDragBody.h"

namespace vq::test {
namespace startdragbodytest {

using TakeUp = ZVelmorActionStartDragBody;
constexpr float kDragTick = 1.0f / 25.0f;

class StartDragBodyTest : public BodiesTestScene {
 protected:
  // The drag's start and end reach the body by name, as in a loaded scene.
  StartDragBodyTest() { scene->SetMessageRegistry(&messages.names); }
  ~StartDragBodyTest() override { scene->SetMessageRegistry(nullptr); }
  // The take-up of `body` with the animation `anim` (of the player's set; null for none),
  // queued through the factory; the next frame begins it.
  void TakeUpWith(ZVelmor3* player, ZGEOM* body, const char* anim) {
    ZVelmor3::ActionStart start;
    start.id = TakeUp::kActionId;
    start.anims[0] = anim ? player->GetAnimationByName(anim) : nullptr;
    start.geoms[0] = body ? GetRefFromGeom(body) : 0;
    EXPECT_TRUE(player->StartGameAction(start));
    Frame(player, kDragTick);
  }
  // A frame of the scene: the player's, then the guard's.
  void FrameWith(ZVelmor3* player, ZWQ3Actor* guard) {
    Frame(player, kDragTick);
    guard->OnFrameUpdate();
  }
  static bool Dragging(ZVelmor3* player) { return (player->GetStateFlags() & ZPlayer::kStateDragging) != 0; }
  static bool TakingUp(ZVelmor3* player) { return player->IsActionActive(TakeUp::kActionId); }
  static ZVec3 At(ZGEOM* geom) {
    ZVec3 p;
    geom->GetWorldPosition(p);
    return p;
  }
  // A world point in `geom`'s own frame.
  static ZVec3 InFrameOf(ZGEOM* geom, const ZVec3& point) {
    ZMat3 rotation;
    ZVec3 origin, local;
    geom->GetBaseGeom()->GetWorldTransform(rotation, origin);
    ZVec3::Sub(local, point, origin);
    ZMat3::InvRotateVec(local, local, rotation);
    return local;
  }
  static float Flat(const ZVec3& a, const ZVec3& b) { return std::hypot(a.x - b.x, a.z - b.z); }
  ZWQ3Actor* DownedGuard(const char* name, const ZVec3& at) {
    ZWQ3Actor* guard = MakeGuard(name, at);
    if (guard) guard->SetActorState(ZActor::kStateDown);
    return guard;
  }
};

// The body is taken at the frame span from the reach event (key 1) to the grip event (key 5);
// without both, or with the grip first, at half the animation.
TEST_F(StartDragBodyTest, TakesTheBodyUpAtTheGripOrHalfWay) {
  const struct {
    const char* anim;
    float frame;
    int tick;  // the frame (of 1/25 s) after the begin in which the drag starts
  } kCases[] = {
      {"/Drag/PickUpBody", 8.0f, 8},
      {"/Test/PickUpBodyNoEvents", 9.5f, 10},
      {"/Test/PickUpBodyGripOnly", 9.5f, 10},
      {"/Test/PickUpBodyReversed", 9.5f, 10},
  };
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.anim);
    EXPECT_FLOAT_EQ(TakeUp::TakeUpFrame(player->GetAnimationByName(c.anim)), c.frame);
    const std::string name = "Guard" + std::to_string(++n);
    ZWQ3Actor* body = DownedGuard(name.c_str(), ZVec3{0.0f, 0.0f, -60.0f});
    ASSERT_NE(body, nullptr);
    TakeUpWith(player, body, c.anim);
    ASSERT_TRUE(TakingUp(player));
    int tick = 0;
    while (!Dragging(player) && tick < 40) {
      Frame(player, kDragTick);
      ++tick;
    }
    EXPECT_EQ(tick, c.tick);
    EXPECT_EQ(player->GetDraggedBody(), GetRefFromGeom(body));
    EXPECT_EQ(body->GetCarrier(), GetRefFromGeom(player));
    EXPECT_FALSE(TakingUp(player)) << "the take-up ends with the drag's start";
    player->EndDrag(nullptr);
    EXPECT_EQ(body->GetCarrier(), 0u);
  }
}

// While he drags it the body keeps its place beside him as he walks; let go, it stays where it
// was dropped and he walks on alone. The view toggle is withheld for the drag and comes back.
TEST_F(StartDragBodyTest, TheBodyFollowsHimUntilHeLetsGo) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* body = DownedGuard("Guard", ZVec3{30.0f, 0.0f, -50.0f});
  ASSERT_NE(body, nullptr);
  TakeUpWith(player, body, "/Drag/PickUpBody");
  RunWhile(player, [&] { return !Dragging(player); }, 40);
  ASSERT_TRUE(Dragging(player));
  EXPECT_FALSE(player->m_bViewToggleAllowed);
  const ZVec3 startPlayer = At(player);
  const ZVec3 held = InFrameOf(player, At(body));

  // Forward input; the state's drag bit is the drag's own. Then a still frame, in which the
  // body (whose frame follows his) catches up with his last step.
  SetInput(player, 0x1 | ZPlayer::kStateDragging, ZVec3{0.0f, 0.0f, -1.0f});
  for (int i = 0; i < 50; ++i) FrameWith(player, body);
  SetInput(player, ZPlayer::kStateDragging, ZVec3{0.0f, 0.0f, 0.0f});
  FrameWith(player, body);
  const ZVec3 walked = At(player);
  ASSERT_GT(Flat(walked, startPlayer), 40.0f) << "he walks while dragging";
  ASSERT_TRUE(Dragging(player)) << "the body is held within the leash";
  const ZVec3 now = InFrameOf(player, At(body));
  EXPECT_NEAR(now.x, held.x, 0.05f);
  EXPECT_NEAR(now.y, held.y, 0.05f);
  EXPECT_NEAR(now.z, held.z, 0.05f);

  player->DropItem(nullptr);
  EXPECT_FALSE(Dragging(player));
  EXPECT_EQ(body->GetCarrier(), 0u);
  EXPECT_TRUE(player->m_bViewToggleAllowed);
  const ZVec3 dropped = At(body);
  SetInput(player, 0x1, ZVec3{0.0f, 0.0f, -1.0f});
  for (int i = 0; i < 25; ++i) FrameWith(player, body);
  EXPECT_GT(Flat(At(player), walked), 20.0f);
  EXPECT_NEAR(Flat(At(body), dropped), 0.0f, 1e-3f) << "a dropped body stays";
}

// The drag the body offers starts the take-up with the player's own animation.
TEST_F(StartDragBodyTest, TheOfferedDragTakesTheBodyUp) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* body = DownedGuard("Guard", ZVec3{0.0f, 0.0f, -60.0f});
  ASSERT_NE(body, nullptr);
  ZAction* offer = SetupGeomAction(body, "Drag", nullptr, AT_DRAG, 0, 0, 150, 0);
  ASSERT_NE(offer, nullptr);
  ASSERT_TRUE(player->UseGeomAction(offer));
  Frame(player, kDragTick);
  ASSERT_TRUE(TakingUp(player));
  RunWhile(player, [&] { return TakingUp(player); }, 40);
  EXPECT_EQ(player->GetDraggedBody(), GetRefFromGeom(body));
}

// A take-up cancelled before the grip gives the view back, and its callback reaches nothing.
TEST_F(StartDragBodyTest, ACancelledTakeUpLeavesNoDragBehind) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  ZWQ3Actor* body = DownedGuard("Guard", ZVec3{0.0f, 0.0f, -60.0f});
  TakeUpWith(player, body, "/Drag/PickUpBody");
  ASSERT_TRUE(TakingUp(player));
  EXPECT_FALSE(player->m_bViewToggleAllowed);
  player->CancelQueuedActions();
  EXPECT_TRUE(player->m_bViewToggleAllowed);
  for (int i = 0; i < 20; ++i) Frame(player, kDragTick);
  EXPECT_FALSE(Dragging(player));
  EXPECT_EQ(body->GetCarrier(), 0u);
}

// Refused at the start, with a log line: nothing is dragged and the action is over.
TEST_F(StartDragBodyTest, RefusedTakeUps) {
  ZVelmor3* player = MakePlayer();
  ASSERT_NE(player, nullptr);
  enum Fault { kGone, kNoCharacter, kNotHuman, kNoAnimation };
  const struct {
    Fault fault;
    const char* what;
    const char* log;
  } kCases[] = {
      {kGone, "the body is gone", "is gone"},
      {kNoCharacter, "no character", "no human body"},
      {kNotHuman, "no human", "no human body"},
      {kNoAnimation, "no animation", "is missing"},
  };
  int n = 0;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string name = "Body" + std::to_string(++n);
    ZGEOM* target = nullptr;
    const char* anim = "/Drag/PickUpBody";
    if (c.fault == kNoCharacter) {
      target = MakeGroup(name.c_str(), root);
    } else {
      ZWQ3Actor* guard = DownedGuard(name.c_str(), ZVec3{0.0f, 0.0f, -60.0f});
      ASSERT_NE(guard, nullptr);
      if (c.fault == kNotHuman) guard->m_eActorSpecies = 1;
      if (c.fault == kNoAnimation) anim = nullptr;
      target = guard;
    }
    ZVelmor3::ActionStart start;
    start.id = TakeUp::kActionId;
    start.anims[0] = anim ? player->GetAnimationByName(anim) : nullptr;
    start.geoms[0] = GetRefFromGeom(target);
    if (c.fault == kGone) ZGEOM::DeleteGeom(target->GetBaseGeom()->GetParentGroup());
    ScopedLogCapture log;
    ASSERT_TRUE(player->StartGameAction(start));
    for (int i = 0; i < 3; ++i) Frame(player, kDragTick);
    EXPECT_TRUE(log.Contains(c.log));
    EXPECT_FALSE(TakingUp(player));
    EXPECT_FALSE(Dragging(player));
    EXPECT_TRUE(player->m_bViewToggleAllowed);
  }
}

}  // namespace startdragbodytest
}  // namespace vq::test
