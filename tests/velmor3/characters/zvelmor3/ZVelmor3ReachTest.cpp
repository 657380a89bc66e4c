// The player's reach tests at their limits: each distance and angle just inside and just
// outside, and the segment tests blocked by a wall; the rail, chute and bed probe.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "engine/eventsbase/actions/ZAction.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "tests/velmor3/characters/PlayerTestScene.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/items/ZWQ3Item.h"
#include "velmor3/items/ZWQ3ItemContainer.h"
#include "velmor3/items/ZWQ3ItemWeapon.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq::test {
namespace {

// Turns about the vertical axis only, so up stays up. At 180 both x and z change sign, which makes
// the result the same whichever way positive angles run; rows that turn a geom by 180 therefore do
// not depend on the sense of rotation.
ZMat3 Yaw(float degrees) {
  ZMat3 m;
  ZMat3::SetAxisAngleDeg(m, degrees, ZVec3{0.0f, 1.0f, 0.0f});
  return m;
}

// Places a player in the scene and takes three reference points from him: his eye, his origin and
// a chest point. Tests put objects at offsets from whichever point the checked method measures
// from, so a row's distance is exact whatever his height or pose.
class ReachTest : public PlayerTestScene {
 protected:
  ReachTest() {
    LinkObjectActions();
    scene->SetEventStage(5);
    player = MakePlayerOf(PlayerSetup{});
    ZMat3 rotation;
    player->GetEyeTransform(rotation, eye);
    player->GetWorldPosition(origin);
    // The eye is the fallback, so chest has a usable value even if the bone transform cannot be
    // had. Rows placed from chest would then measure from the eye.
    chest = eye;
    ZVec3 local;
    if (player->GetChannelBoneTransform(5, rotation, local)) {
      // The bone position comes back in the player's own space. It is converted in place to world
      // space, because chest is later mixed with world offsets just as eye and origin are.
      player->GetBaseGeom()->LocalToWorldPoint(local);
      chest = local;
    }
  }

  // An object at `at` (its centre; half size `half`), turned `yaw` degrees about the vertical
  // (0 faces the way the player faces, 180 faces him), with one offer of `kind`.
  ZAction* Object(const ZVec3& at, float yaw = 180.0f, std::int32_t kind = AT_GENERIC,
                  const ZVec3& half = ZVec3{10.0f, 10.0f, 10.0f}, const char* name = nullptr) {
    // The counter moves on only when no name is given, so unnamed objects become Object0, Object1
    // and so on within one test, and two of them never share a name.
    const std::string made = name ? name : "Object" + std::to_string(m_nMade++);
    ZGEOM* geom = MakeChild(made.c_str(), root);
    // With the box centre at zero the geom's origin and its centre coincide. That is what makes
    // the position given to SetWorldTransform the centre of the box, so a half size of 10 puts the
    // near face 10 closer than the row's distance.
    geom->GetBaseGeom()->SetCenter(ZVec3{0.0f, 0.0f, 0.0f});
    geom->GetBaseGeom()->SetSize(half);
    geom->GetBaseGeom()->SetWorldTransform(Yaw(yaw), at);
    ZAction* offer = SetupGeomAction(geom, "Use", nullptr, kind, 0, 0, 10, 0);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a pointer. A failed setup therefore still hands back null, and a caller that is
    // going to dereference the offer can assert on it.
    EXPECT_NE(offer, nullptr);
    return offer;
  }
  // A solid wall across the way ahead, `distance` in front of the player.
  void WallAhead(float distance) {
    // For a distance of 40 the wall's faces lie 38 and 42 ahead of the origin, since the sizes are
    // half sizes. It spans 100 below to 300 above his origin and 200 to either side, so a line to
    // something straight ahead cannot pass around it.
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    level->AddBox(identity, ZVec3{origin.x, origin.y + 100.0f, origin.z - distance}, ZVec3{200.0f, 200.0f, 2.0f});
    // The assertion leaves this helper only, not the test that called it. A failed build is
    // recorded as a fatal failure, but the caller's next lines still run.
    ASSERT_TRUE(level->Build());
  }
  // The offsets are along the world axes and do not turn with the player. They read as ahead (-z),
  // aside (x) and above (y) because he faces -z when the test begins.
  static ZVec3 At(const ZVec3& from, float x, float y, float z) { return ZVec3{from.x + x, from.y + y, from.z + z}; }

  ZVelmor3* player = nullptr;
  // Taken once in the constructor and not updated afterwards. A test that turns or moves the
  // player has to put him back at origin before these points describe him again.
  ZVec3 eye, origin, chest;

 private:
  int m_nMade = 0;
};

// The player faces -z. Each row places one object and asks one test; the pairs stand just
// inside and just outside a limit.
TEST_F(ReachTest, DistancesAndAnglesAtTheirLimits) {
  using Test = std::function<bool(ZVelmor3&, ZAction&)>;
  const Test touching = [](ZVelmor3& p, ZAction& o) { return p.IsTouchingGeom(o.GetOwnerGeom(), 1.0f); };
  // The second argument scales the probe, not the box. At half scale the forward probe of 90
  // becomes 45, and with the box's 10 the limit is 55, so the rows at 50 and 60 stand on either
  // side of it.
  const Test touchingHalf = [](ZVelmor3& p, ZAction& o) { return p.IsTouchingGeom(o.GetOwnerGeom(), 0.5f); };
  const Test inFront = [](ZVelmor3& p, ZAction& o) { return p.IsInFrontWithin100(o.GetOwnerGeom()); };
  const Test near45 = [](ZVelmor3& p, ZAction& o) { return p.IsNearAndFacing45(o.GetOwnerGeom()); };
  const Test ahead30 = [](ZVelmor3& p, ZAction& o) { return p.IsNearAndAhead30(&o); };
  const Test facing60 = [](ZVelmor3& p, ZAction& o) { return p.IsFacingWithin(&o, 60.0f); };
  const Test faceToFace = [](ZVelmor3& p, ZAction& o) { return p.IsFaceToFace60(&o); };
  const Test reach80 = [](ZVelmor3& p, ZAction& o) { return p.IsReachable(&o, 80.0f); };
  const Test sight = [](ZVelmor3& p, ZAction& o) { return p.HasLineOfSightWithin100(o.GetOwnerGeom()); };
  const Test overhead = [](ZVelmor3& p, ZAction& o) { return p.IsOverheadReachable(&o); };
  const Test frontOfOwner = [](ZVelmor3& p, ZAction& o) { return p.IsInFrontOfOwner80(o.GetOwnerGeom(), &o); };
  const Test grab = [](ZVelmor3& p, ZAction& o) { return p.CanGrab(o.GetOwnerGeom()); };
  // Both switch tests share one method and differ only in the kind passed. The object itself keeps
  // the generic offer that Object gives it, so the difference between the light switch and fire
  // alarm rows comes from this argument.
  const Test lightSwitch = [](ZVelmor3& p, ZAction& o) {
    return p.IsAtSwitch80(o.GetOwnerGeom(), &o, AT_USELIGHTSWITCH);
  };
  const Test fireAlarm = [](ZVelmor3& p, ZAction& o) { return p.IsAtSwitch80(o.GetOwnerGeom(), &o, AT_USEFIREALARM); };
  // The overhead limit depends on the player's view height, so its rows are computed from it. The
  // ceiling is 2 * view - 30: a centre at 2 * view - 40 is 10 under it and one at 2 * view - 25 is
  // 5 over.
  const float view = player->GetHeightOffset();
  struct Case {
    const char* what;
    ZVec3 at;
    float yaw;
    // Points at one of the local test functions above, so a row costs no copy of the
    // std::function. Those locals have to outlive the table, which they do by being declared
    // before it in the same body.
    const Test* test;
    bool expected;
  };
  // The reach rows show that 80 is a ground distance with height judged apart: 150 up and 40 ahead
  // passes though it is about 155 in a straight line. The fire alarm row 55 low and 75 ahead is
  // about 93 away in a straight line, so it passes only because its centre is counted as raised by
  // 55. For the 55 and 65 degree rows, x and z are 100 times the sine and cosine of the angle.
  const Case kCases[] = {
      {"touching: 95 ahead (probe 90 + box 10)", At(eye, 0, 0, -95), 180, &touching, true},
      {"touching: 105 ahead", At(eye, 0, 0, -105), 180, &touching, false},
      {"touching: 45 behind (probe 40 + box 10)", At(eye, 0, 0, 45), 180, &touching, true},
      {"touching: 55 behind", At(eye, 0, 0, 55), 180, &touching, false},
      {"touching: 55 above, the box 20 higher", At(eye, 0, 65, -20), 180, &touching, true},
      {"touching: 75 above", At(eye, 0, 75, -20), 180, &touching, false},
      {"touching at half scale: 50 ahead", At(eye, 0, 0, -50), 180, &touchingHalf, true},
      {"touching at half scale: 60 ahead", At(eye, 0, 0, -60), 180, &touchingHalf, false},
      {"in front within 100: 95", At(origin, 0, 0, -95), 180, &inFront, true},
      {"in front within 100: 105", At(origin, 0, 0, -105), 180, &inFront, false},
      {"in front within 100: behind", At(origin, 0, 0, 50), 180, &inFront, false},
      {"near and facing 45: heading 40", At(origin, 0, 0, -95), 40, &near45, true},
      {"near and facing 45: heading 50", At(origin, 0, 0, -95), 50, &near45, false},
      {"near and facing 45: 105 away", At(origin, 0, 0, -105), 0, &near45, false},
      {"near and ahead 30: 190, heading 25", At(eye, 0, 0, -190), -25, &ahead30, true},
      {"near and ahead 30: heading 35", At(eye, 0, 0, -190), 35, &ahead30, false},
      {"near and ahead 30: 210 away", At(eye, 0, 0, -210), 0, &ahead30, false},
      {"facing within 60: 55 off", At(origin, 100 * 0.8192f, 0, -100 * 0.5736f), 180, &facing60, true},
      {"facing within 60: 65 off", At(origin, 100 * 0.9063f, 0, -100 * 0.4226f), 180, &facing60, false},
      {"face to face: 100, facing him", At(eye, 0, 0, -100), 180, &faceToFace, true},
      {"face to face: 120", At(eye, 0, 0, -120), 180, &faceToFace, false},
      {"face to face: turned 70 away", At(eye, 0, 0, -100), 110, &faceToFace, false},
      {"reach 80: 75 on the ground", At(chest, 0, 0, -75), 180, &reach80, true},
      {"reach 80: 85 on the ground", At(chest, 0, 0, -85), 180, &reach80, false},
      {"reach: 150 above the hand", At(chest, 0, 150, -40), 180, &reach80, true},
      {"reach: 160 above the hand", At(chest, 0, 160, -40), 180, &reach80, false},
      {"reach: 115 below the hand", At(chest, 0, -115, -40), 180, &reach80, true},
      {"reach: 125 below the hand", At(chest, 0, -125, -40), 180, &reach80, false},
      {"line of sight: 90 from the chest", At(chest, 0, 0, -90), 180, &sight, true},
      {"line of sight: 110 from the chest", At(chest, 0, 0, -110), 180, &sight, false},
      {"overhead: 25 ahead, high", At(origin, 0, 2 * view - 40, -25), 180, &overhead, true},
      {"overhead: 35 ahead", At(origin, 0, 2 * view - 40, -35), 180, &overhead, false},
      {"overhead: above 2 x view height - 30", At(origin, 0, 2 * view - 25, -25), 180, &overhead, false},
      {"overhead: below his origin", At(origin, 0, -5, -25), 180, &overhead, false},
      {"in front of owner: 75", At(chest, 0, 0, -75), 180, &frontOfOwner, true},
      {"in front of owner: 85", At(chest, 0, 0, -85), 180, &frontOfOwner, false},
      {"in front of owner: behind its front", At(chest, 0, 0, -75), 0, &frontOfOwner, false},
      {"switch: 75, facing him within 25", At(chest, 0, 0, -75), 155, &lightSwitch, true},
      {"switch: 85", At(chest, 0, 0, -85), 180, &lightSwitch, false},
      {"switch: turned 35 away", At(chest, 0, 0, -75), 145, &lightSwitch, false},
      {"fire alarm: its centre 55 lower counts", At(chest, 0, -55, -75), 180, &fireAlarm, true},
      {"fire alarm: 85 once raised", At(chest, 0, -55, -85), 180, &fireAlarm, false},
      {"grab: 45 apart", At(origin, 0, 0, -45), 20, &grab, true},
      {"grab: 55 apart", At(origin, 0, 0, -55), 0, &grab, false},
      {"grab: heading 110", At(origin, 0, 0, -45), 110, &grab, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ZAction* offer = Object(c.at, c.yaw);
    // Stops the whole test when an object could not be set up, because the next line dereferences
    // the offer.
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ((*c.test)(*player, *offer), c.expected);
    // Removes the row's object before the next is placed, so an earlier box cannot stand in the
    // way of a later row's lines. The offer must not be used after this.
    ZGEOM::DeleteGeom(offer->GetOwnerGeom());
  }
}

// A wall between the player and an object blocks the reach lines and the line of sight; the
// object itself in the way does not.
TEST_F(ReachTest, WallsBlockTheReachLines) {
  // Its near face is 60 ahead of the chest, beyond the wall that follows. Both checks are first
  // made with nothing between, so when they turn false afterwards the wall is the only thing that
  // has changed.
  ZAction* offer = Object(At(chest, 0, 0, -70));
  EXPECT_TRUE(player->IsReachable(offer, 80.0f));
  EXPECT_TRUE(player->HasLineOfSightWithin100(offer->GetOwnerGeom()));
  WallAhead(40.0f);
  EXPECT_FALSE(player->IsReachable(offer, 80.0f));
  EXPECT_FALSE(player->HasLineOfSightWithin100(offer->GetOwnerGeom()));
}

// Only while he stands in an elevator, within the control's box widened by 30 and not above
// its top.
TEST_F(ReachTest, ElevatorControlFromBelow) {
  // Widened by 30, the half size of 20 reaches 50 aside, which the boxes at 45 and 55 bracket. The
  // third box has its centre 30 below the eye and so its top 10 below it, which makes the player
  // stand too high for it.
  const ZVec3 half{20.0f, 20.0f, 20.0f};
  ZAction* inside = Object(At(eye, 45, 10, 0), 180, AT_CLIMBHATCH, half);
  ZAction* aside = Object(At(eye, 55, 10, 0), 180, AT_CLIMBHATCH, half);
  ZAction* below = Object(At(eye, 0, -30, 0), 180, AT_CLIMBHATCH, half);
  EXPECT_FALSE(player->IsUnderElevatorControl(inside->GetOwnerGeom())) << "not in an elevator";
  // Being in an elevator is just this reference being set, and here the lower box's geom fills it.
  // The same control that was refused a line earlier is now accepted, so the elevator condition
  // alone made the difference.
  player->m_rElevator = GetRefFromGeom(below->GetOwnerGeom());
  EXPECT_TRUE(player->IsUnderElevatorControl(inside->GetOwnerGeom()));
  EXPECT_FALSE(player->IsUnderElevatorControl(aside->GetOwnerGeom()));
  EXPECT_FALSE(player->IsUnderElevatorControl(below->GetOwnerGeom()));
}

// A hiding place is entered from inside its box, facing the way it faces.
TEST_F(ReachTest, InsideAndFacingAHidingPlace) {
  // The sideways rows at 35 and 45 bracket the half width of 40. In depth, 35 is accepted although
  // the half depth is 30, and 45 is refused, so the depth check is not simply the bare box.
  const ZVec3 half{40.0f, 100.0f, 30.0f};
  // The place's floor 20 above his origin, its centre 20 ahead of his eye unless moved.
  const ZVec3 centre = At(origin, 0, 120, -20);
  struct Case {
    const char* what;
    ZVec3 at;
    float yaw;
    bool expected;
  };
  // Turning the place by 70 does not take the player out of it: with the centre 20 away he is
  // about 19 aside and 7 deep in the box's own axes. That row is therefore refused for the angle
  // and not for the position.
  const Case kCases[] = {{"inside, facing its way", centre, 0, true},
                         {"turned 55", centre, 55, true},
                         {"turned 70", centre, 70, false},
                         {"35 deep", At(centre, 0, 0, -15), 0, true},
                         {"45 deep", At(centre, 0, 0, -25), 0, false},
                         {"35 aside", At(centre, 35, 0, 0), 0, true},
                         {"45 aside", At(centre, 45, 0, 0), 0, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ZAction* offer = Object(c.at, c.yaw, AT_HIDECLOSET, half);
    EXPECT_EQ(player->IsInsideFacing(offer->GetOwnerGeom()), c.expected);
    ZGEOM::DeleteGeom(offer->GetOwnerGeom());
  }
}

// A body goes onto a table within 100 ahead and 30 aside, only while he drags one.
TEST_F(ReachTest, PuttingADraggedBodyOntoATable) {
  // Placed 25 aside and 90 ahead, inside both limits at once, so the first refusal can come only
  // from his dragging nothing.
  ZAction* table = Object(At(origin, 25, 0, -90), 180, AT_HIDEBODYTABLE);
  EXPECT_FALSE(player->CanPutBodyInto(table)) << "dragging nothing";
  ZGEOM* body = MakeChild("Body_01", root);
  // Dragging is held in two places, the reference to the body and the state flag set on the next
  // line. The test sets both before it expects the table to be accepted.
  player->m_rDraggedBody = GetRefFromGeom(body);
  player->ChangeStateFlags(ZPlayer::kStateDragging, 0);
  EXPECT_TRUE(player->CanPutBodyInto(table));
  // Each place breaks one condition and keeps the others: 110 ahead is too far, 35 aside is too
  // wide, and 20 behind is on the wrong side of him.
  for (const ZVec3& at : {At(origin, 25, 0, -110), At(origin, 35, 0, -90), At(origin, 0, 0, 20)}) {
    ZAction* away = Object(at, 180, AT_HIDEBODYTABLE);
    EXPECT_FALSE(player->CanPutBodyInto(away)) << at.x << " " << at.z;
  }
  // The body reference and the dragging state are left as they were, and the table is the one
  // accepted above. What refuses it now is the body's hidden flag.
  body->GetBaseGeom()->ChangeFlags(kGeomHidden, 0);
  EXPECT_FALSE(player->CanPutBodyInto(table)) << "a body put away";
}

// An offer overhead: a lying character is reached 20 higher, and a pick-up counts only for an
// item a template makes.
TEST_F(ReachTest, OverheadOffersOfCharactersAndItems) {
  // The same ceiling as in the table of distances, named here because the rows count up or down
  // from it. Its lower counterpart is the player's own origin, at height 0.
  const float top = 2.0f * player->GetHeightOffset() - 30.0f;
  ZGEOM* geom = MakeGeomOf(ZWQ3Actor::kClassConstant, "Sleeper");
  ASSERT_TRUE(geom && MakeGroup("SleeperGroup", root)->AddChild(geom->GetBaseGeom(), 0));
  auto* sleeper = static_cast<ZWQ3Actor*>(geom);
  ZAction* offer = SetupGeomAction(sleeper, "Use", nullptr, AT_GENERIC, 0, 0, 10, 0);
  ASSERT_NE(offer, nullptr);
  const struct {
    const char* what;
    float height;  // of his centre above the player's origin, 25 ahead
    std::int32_t position;
    // Raising a lying character by 20 works at both ends. At 10 below the top he counts as 10
    // above it and is refused; at 10 below the origin he counts as 10 above it and is accepted.
    // Seated (1) and standing (0) get no such raise.
    bool expected;
  } kCases[] = {
      {"standing, 10 below the top", top - 10, 0, true},
      {"lying, 10 below the top: raised past it", top - 10, 3, false},
      {"seated, 10 below the top", top - 10, 1, true},
      {"standing, 10 below his origin", -10, 0, false},
      {"lying, 10 below his origin: raised above it", -10, 3, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    sleeper->m_eBodyPosition = c.position;
    sleeper->SetWorldTransform(Yaw(0.0f), At(origin, 0, c.height, -25));
    EXPECT_EQ(player->IsOverheadReachable(offer), c.expected);
  }

  ZItemTemplate* templ = AddTemplate(ZWQ3ItemTemplate::kClassConstant, "KeyT");
  ASSERT_NE(templ, nullptr);
  // Made through the template, which is what separates this item from the plain box below. Both
  // carry a pick-up offer at the same height and distance, yet only this one is accepted.
  ZItem* key = templ->CreateItem(root, 0, false, false);
  ASSERT_NE(key, nullptr);
  key->SetWorldTransform(Yaw(0.0f), At(origin, 0, top - 10, -25));
  ZAction* pickup = SetupGeomAction(key, "Take", nullptr, AT_PICKUP, 0, 0, 10, 0);
  ASSERT_NE(pickup, nullptr);
  EXPECT_TRUE(player->IsOverheadReachable(pickup)) << "an item of a template";
  ZAction* plain = Object(At(origin, 0, top - 10, -25), 180, AT_PICKUP);
  EXPECT_FALSE(player->IsOverheadReachable(plain)) << "a pick-up of no item";
  // The same place as the refused pick-up, with another kind of offer. It passes, so the refusal
  // came from a pick-up without an item and not from the box or its position.
  ZAction* generic = Object(At(origin, 0, top - 10, -25), 180, AT_GENERIC);
  EXPECT_TRUE(player->IsOverheadReachable(generic)) << "an operation of its own";
}

// A rifle case is reached for at its handle (its template's hand box), not its centre.
TEST_F(ReachTest, ARifleCaseIsReachedAtItsHandle) {
  ZItemTemplate* templ = AddTemplate(ZWQ3ItemTemplate::kClassConstant, "RifleCaseT");
  ASSERT_NE(templ, nullptr);
  // The hand box is a child of the template, not of the item made from it. Its offset has to be
  // worked out from the template's transform and then applied to wherever the item lies.
  ZGEOM* handle = MakeChild("PosBox_Hand", templ);
  ASSERT_NE(handle, nullptr);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  // The template stands elsewhere; only the handle's place relative to it counts.
  templ->SetWorldTransform(identity, ZVec3{500.0f, 0.0f, 500.0f});
  // The handle ends up 40 above the template's origin, both being at 500 in x and z. An item of a
  // rifle case type whose origin is 110 above the hand therefore has its handle at 150.
  handle->SetWorldTransform(identity, ZVec3{500.0f, 40.0f, 500.0f});
  ZItem* made = templ->CreateItem(root, 0, false, false);
  ASSERT_TRUE(made && made->IsKindOf<ZWQ3Item>());
  auto* item = static_cast<ZWQ3Item*>(made);
  // Puts the item's centre on its origin, so the height in a row is also the height of the centre
  // for the types that are reached there.
  item->GetBaseGeom()->SetCenter(ZVec3{0.0f, 0.0f, 0.0f});
  ZAction* offer = SetupGeomAction(item, "Take", nullptr, AT_PICKUP, 0, 0, 10, 0);
  ASSERT_NE(offer, nullptr);
  const struct {
    const char* what;
    std::int32_t type;
    float height;  // of the item's origin above the hand point, 40 ahead
    // The accepted height ends between 150 and 160 above the hand and between 115 and 125 below
    // it. An origin at 120 gives a handle at 160 and is refused for types 195 and 96, while types
    // 61 and 50 pass because their centre at 120 counts. An origin at -155 gives -115, which
    // passes; -165 gives -125, which does not.
    bool expected;
  } kCases[] = {
      {"a rifle case, its handle 150 above the hand", 195, 110, true},
      {"a rifle case, its handle 160 above the hand", 195, 120, false},
      {"another rifle case kind, handle 160 above", 96, 120, false},
      {"a briefcase is reached at its centre, 120 above", 61, 120, true},
      {"a plain item, 120 above", 50, 120, true},
      {"a rifle case, its handle 115 below the hand", 195, -155, true},
      {"a rifle case, its handle 125 below the hand", 195, -165, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // One item and one offer serve all the rows, and only the type is changed, so the switch
    // between handle and centre is shown to follow from the type. At 40 ahead the ground distance
    // is well within 80, which leaves the height to decide.
    item->SetItemType(c.type);
    item->SetWorldTransform(identity, At(chest, 0, c.height, -40));
    EXPECT_EQ(player->IsReachable(offer, 80.0f), c.expected);
  }
}

// An item where it lies: a take flag of its game template, no holder but a container, its
// centre raised by half its height -10 .. 165 above the player and within 150 on the ground.
TEST_F(ReachTest, AnItemWithinReachWhereItLies) {
  auto* templ = static_cast<ZWQ3ItemTemplate*>(AddTemplate(ZWQ3ItemTemplate::kClassConstant, "CakeT"));
  auto* weaponTempl = static_cast<ZWQ3ItemTemplateWeapon*>(AddTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, "GunT"));
  // The casts above leave a null pointer null, so checking here, after them, still catches a
  // template that was not made.
  ASSERT_TRUE(templ && weaponTempl);
  weaponTempl->m_CarryKind = IH_ONEHANDED;
  ZItem* cake = templ->CreateItem(root, 0, false, false);
  ZItem* gun = weaponTempl->CreateItem(root, 0, false, false);
  // Two containers of different classes: an item in the game's own container can still be taken,
  // one in the base class container cannot. The class of the holder decides, not the mere fact of
  // being held.
  ZGEOM* box = MakeGeomOf(ZWQ3ItemContainer::kClassConstant, "Box");
  ZGEOM* crate = MakeGeomOf(ZItemContainer::kClassConstant, "Crate");
  ASSERT_TRUE(cake && gun && box && crate);
  for (ZGEOM* geom : {static_cast<ZGEOM*>(cake), static_cast<ZGEOM*>(gun)}) {
    geom->GetBaseGeom()->SetCenter(ZVec3{0.0f, 0.0f, 0.0f});
    geom->GetBaseGeom()->SetSize(ZVec3{10.0f, 10.0f, 10.0f});  // raised by 10
  }
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  const struct {
    const char* what;
    ZItem* item;
    ZVec3 at;  // the item's centre, from the player's origin
    // Runs after the loop has restored the defaults, so a row states only its difference from
    // them. The lambdas capture by reference and act on the templates and items themselves.
    std::function<void()> change;
    // Heights are judged after adding half the item's height, so a centre at 150 counts as 160 and
    // passes, and one at -25 counts as -15 and fails. The row at 145 aside and 55 ahead is about
    // 155 away on the ground, just past 150, while neither offset alone would be too far.
    bool expected;
  } kCases[] = {
      {"on a table, 100 ahead", cake, {0, 70, -100}, [] {}, true},
      {"raised to 160", cake, {0, 150, -100}, [] {}, true},
      {"raised to 170", cake, {0, 160, -100}, [] {}, false},
      {"raised to -5", cake, {0, -15, -100}, [] {}, true},
      {"raised to -15", cake, {0, -25, -100}, [] {}, false},
      {"145 away on the ground", cake, {-145, 70, 0}, [] {}, true},
      {"155 away on the ground", cake, {-145, 70, -55}, [] {}, false},
      {"behind him counts as well", cake, {0, 70, 100}, [] {}, true},
      {"no take flag", cake, {0, 70, -100}, [&] { templ->m_bTakeFlag1 = false; }, false},
      {"the second take flag alone",
       cake,
       {0, 70, -100},
       [&] {
         templ->m_bTakeFlag1 = false;
         templ->m_bTakeFlag2 = true;
       },
       true},
      {"held by the player",
       cake,
       {0, 70, -100},
       [&] { cake->SetHolder(GetRefFromGeom(player), root, false, false); },
       false},
      {"in a game container",
       cake,
       {0, 70, -100},
       [&] { cake->SetHolder(GetRefFromGeom(box), root, false, false); },
       true},
      {"in another container",
       cake,
       {0, 70, -100},
       [&] { cake->SetHolder(GetRefFromGeom(crate), root, false, false); },
       false},
      {"a weapon with a take flag", gun, {0, 70, -100}, [] {}, true},
      {"a weapon without", gun, {0, 70, -100}, [&] { weaponTempl->m_bTakeFlag2 = false; }, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Undoes what an earlier row may have changed: both flags of both templates and the cake's
    // holder. The cake starts with its first take flag and the gun with its second, so either flag
    // is shown to be enough by itself.
    templ->m_bTakeFlag1 = true;
    templ->m_bTakeFlag2 = false;
    weaponTempl->m_bTakeFlag1 = false;
    weaponTempl->m_bTakeFlag2 = true;
    cake->SetHolder(0, root, false, false);
    c.change();
    // Placed after the change, so an item that has just been given a holder still lies at the
    // row's position when it is asked about.
    c.item->SetWorldTransform(identity, At(origin, c.at.x, c.at.y, c.at.z));
    // A value no row can produce. On success the method must overwrite it with the raised height
    // above the player's origin, for example 70 + 10 = 80; on refusal it must leave it untouched.
    float height = -1000.0f;
    EXPECT_EQ(player->IsItemWithinReach(c.item, height), c.expected);
    EXPECT_NEAR(height, c.expected ? c.at.y + 10.0f : -1000.0f, 0.01f);
  }
  float height = 0.0f;
  EXPECT_FALSE(player->IsItemWithinReach(nullptr, height));
}

// A push: the actor's flag byte, the sight line from the eye and, when allowed, the low line
// beneath it.
TEST_F(ReachTest, PushingACharacter) {
  ZGEOM* geom = MakeGeomOf(ZWQ3Actor::kClassConstant, "Guard");
  ASSERT_TRUE(geom && MakeGroup("GuardGroup", root)->AddChild(geom->GetBaseGeom(), 0));
  auto* guard = static_cast<ZWQ3Actor*>(geom);
  // The guard's centre is put 90 above his feet, so a line aimed at his centre does not run along
  // the floor.
  guard->GetBaseGeom()->SetCenter(ZVec3{0.0f, 90.0f, 0.0f});
  guard->SetWorldTransform(Yaw(0.0f), At(origin, 0, 0, -60));
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  EXPECT_TRUE(player->CanPushActor(guard, false)) << "nothing between them";
  // Bit 0 forbids the push even with the low line allowed and nothing in between. The value 2 set
  // next has bit 0 clear and stays for the rest of the test, so the later results depend on the
  // lines alone.
  guard->m_nFlagByte = 1;
  EXPECT_FALSE(player->CanPushActor(guard, true)) << "flag bit 0";
  guard->m_nFlagByte = 2;
  EXPECT_TRUE(player->CanPushActor(guard, false)) << "another flag bit";
  // A wall behind him: the sight line runs on to it, but he is met first.
  level->AddBox(identity, At(origin, 0, 100, -100), ZVec3{200.0f, 200.0f, 2.0f});
  ASSERT_TRUE(level->Build());
  EXPECT_TRUE(player->CanPushActor(guard, false)) << "a wall behind him";
  // A beam hanging between them across the eye's line, clear below 90.
  level->AddBox(identity, At(origin, 0, 190, -30), ZVec3{200.0f, 100.0f, 2.0f});
  ASSERT_TRUE(level->Build());
  EXPECT_FALSE(player->CanPushActor(guard, false)) << "the sight line blocked";
  EXPECT_TRUE(player->CanPushActor(guard, true)) << "the low line passes beneath";
  // A wall between them from the floor up blocks both.
  level->AddBox(identity, At(origin, 0, 100, -40), ZVec3{200.0f, 200.0f, 2.0f});
  ASSERT_TRUE(level->Build());
  EXPECT_FALSE(player->CanPushActor(guard, true));
  EXPECT_FALSE(player->CanPushActor(nullptr, true));
}

// The level's answers, set by the test.
class TestLevelControl final : public ZWQ3LevelControl {
 public:
  std::int32_t GetSyringeCount(std::int32_t) override { return count; }
  bool AllowItemUse(ZGEOM*, ZItem*) override { return allow; }
  std::int32_t count = kUnlimited;
  bool allow = true;
};

// An item on a character: the level's count and consent, the character's state and pose, and
// where the player stands. Each row changes one thing from a guard 60 ahead, facing away.
TEST_F(ReachTest, UsingAnItemOnACharacter) {
  ZGEOM* geom = MakeGeomOf(ZWQ3Actor::kClassConstant, "Guard");
  ASSERT_TRUE(geom && MakeGroup("GuardGroup", root)->AddChild(geom->GetBaseGeom(), 0));
  auto* guard = static_cast<ZWQ3Actor*>(geom);
  ZGEOM* made = MakeGeomOf(ZWQ3Item::kClassConstant, "Syringe");
  ASSERT_TRUE(made && made->IsKindOf<ZWQ3Item>());
  auto* syringe = static_cast<ZWQ3Item*>(made);
  ZWQ3GameData data;
  TestLevelControl levelControl;
  ZGameData* previous = g_pGameData;
  // The global points at a local object until the end of the test. Nothing between here and the
  // line that restores it may return early, which is why the checks in the loop are EXPECT and not
  // ASSERT.
  g_pGameData = &data;
  ZMat3 away, facing, faceDown, faceUp;
  ZMat3::SetIdentity(away);
  facing = Yaw(180.0f);
  // Half a turn about x flips the facing as well as the up axis, so a guard lying face down here
  // also faces the player. He is accepted all the same, which shows that for a lying man the up
  // axis counts and not which way he faces.
  ZMat3::SetAxisAngleDeg(faceDown, 180.0f, ZVec3{1.0f, 0.0f, 0.0f});  // his up axis points down
  faceUp = away;

  const struct {
    const char* what;
    std::function<void()> change;
    // Turned by 80, the guard's facing is 180 - 80 = 100 degrees off the direction to the player
    // and he is accepted; turned by 100 it is 80 degrees off and he is refused. The two rows
    // bracket a right angle. For a dead man the side no longer matters, but type 51 is refused
    // where type 50 is accepted.
    bool expected;
  } kCases[] = {
      {"behind him", [] {}, true},
      {"no mission controller", [&] { data.m_pLevelControl = nullptr; }, false},
      {"none of the type left", [&] { levelControl.count = 0; }, false},
      {"the level refuses", [&] { levelControl.allow = false; }, false},
      {"hands off (flag bit 0)", [&] { guard->m_nFlagByte = 1; }, false},
      {"another flag bit", [&] { guard->m_nFlagByte = 2; }, true},
      {"an interaction holds him", [&] { guard->m_nInteractionBlock = 1; }, false},
      {"down", [&] { guard->SetActorState(ZActor::kStateDown); }, false},
      {"body position 2", [&] { guard->m_eBodyPosition = 2; }, false},
      {"body position 4", [&] { guard->m_eBodyPosition = 4; }, false},
      {"in front of him", [&] { guard->SetWorldTransform(facing, ZVec3{0.0f, 0.0f, -60.0f}); }, false},
      {"his back 100 degrees from the player", [&] { guard->SetWorldTransform(Yaw(80.0f), ZVec3{0.0f, 0.0f, -60.0f}); },
       true},
      {"his back 80 degrees from the player", [&] { guard->SetWorldTransform(Yaw(100.0f), ZVec3{0.0f, 0.0f, -60.0f}); },
       false},
      {"the player facing away", [&] { player->SetWorldTransform(Yaw(180.0f), origin); }, false},
      {"dead, in front: a syringe is refused", [&] {
         guard->SetActorState(ZActor::kStateDead);
         guard->SetWorldTransform(facing, ZVec3{0.0f, 0.0f, -60.0f});
       }, false},
      {"dead, in front: another item", [&] {
         guard->SetActorState(ZActor::kStateDead);
         guard->SetWorldTransform(facing, ZVec3{0.0f, 0.0f, -60.0f});
         syringe->SetItemType(50);
       }, true},
      {"lying face down, in front", [&] {
         guard->m_eBodyPosition = 3;
         guard->SetWorldTransform(faceDown, ZVec3{0.0f, 0.0f, -60.0f});
       }, true},
      {"lying face up", [&] {
         guard->m_eBodyPosition = 3;
         guard->SetWorldTransform(faceUp, ZVec3{0.0f, 0.0f, -60.0f});
       }, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Every setting a row can touch is put back before its change runs, including the controller
    // pointer that one row clears and the player whom another turns round. A new row that alters
    // something else needs its reset added here.
    data.m_pLevelControl = &levelControl;
    // Assigning a fresh object restores count and consent together and leaves the address in data
    // valid.
    levelControl = TestLevelControl{};
    guard->m_nFlagByte = 0;
    guard->m_nInteractionBlock = 0;
    guard->m_eBodyPosition = 0;
    guard->SetActorState(ZActor::kStateAlive);
    guard->SetWorldTransform(away, ZVec3{0.0f, 0.0f, -60.0f});
    player->SetWorldTransform(away, origin);
    syringe->SetItemType(51);
    c.change();
    EXPECT_EQ(player->CanUseItemOnActor(guard, syringe), c.expected);
  }
  EXPECT_FALSE(player->CanUseItemOnActor(nullptr, syringe));
  EXPECT_FALSE(player->CanUseItemOnActor(guard, nullptr));
  g_pGameData = previous;
}

// A collision world whose box query answers the geoms it is given.
class ListedGeomsWorld final : public ZCollisionBase {
 public:
  ListedGeomsWorld() : m_pPrevious(SetCollisionWorld(this)) {}
  ~ListedGeomsWorld() override { SetCollisionWorld(m_pPrevious); }
  int CollectGeomsInBox(ZGEOMREF* out, int capacity, std::uint32_t, const ZMat3&, const ZVec3& centre,
                        const ZVec3& half, std::uint32_t, std::uint32_t) override {
    askedAt = centre;
    askedHalf = half;
    int n = 0;
    // Keeps the listed order and never writes past capacity. References beyond it are dropped, and
    // the returned count covers only those written.
    for (ZGEOMREF ref : listed)
      if (n < capacity) out[n++] = ref;
    return n;
  }
  std::vector<ZGEOMREF> listed;
  ZVec3 askedAt{}, askedHalf{};

 private:
  // Declared last, so its initialiser, which installs this object, runs after the list and the
  // recorded box have been initialised.
  ZCollisionBase* m_pPrevious;
};

// The hatch victim: the fibre wire in hand, in an elevator, the other elevator's hatch ahead
// within 150; then the last standing NPC in an elevator among the characters in its box.
TEST_F(ReachTest, AHatchVictimBelow) {
  auto* wireTemplate =
      static_cast<ZWQ3ItemTemplateWeapon*>(AddTemplate(ZWQ3ItemTemplateWeapon::kClassConstant, "WireT"));
  ASSERT_NE(wireTemplate, nullptr);
  wireTemplate->m_CarryKind = IH_ONEHANDED;
  ZItem* wire = wireTemplate->CreateItem(root, 0, false, false);
  ASSERT_NE(wire, nullptr);
  // A box of half size 100 around the player, used as the elevator he is in. Its height matters
  // again at the end, where the query's vertical half size is checked against it.
  ZAction* own = Object(At(origin, 0, 100, 0), 180, AT_GENERIC, ZVec3{100.0f, 100.0f, 100.0f});
  ZAction* below = Object(At(eye, 0, -40, -100), 180, AT_STRANGELINELEVATOR, ZVec3{50.0f, 50.0f, 50.0f});
  ZGEOM* elevator = below->GetOwnerGeom();
  // Builds an NPC with a skeleton, in a group whose init stages have been run, because the bone
  // positions are read further down. He is then stood 300 below the player's origin and assigned
  // to the lower elevator.
  auto guard = [&](const char* name) {
    ZGEOM* geom = MakeGeomOf(ZWQ3Actor::kClassConstant, name);
    ZGROUP* group = MakeGroup((std::string(name) + "Group").c_str(), root);
    EXPECT_TRUE(geom && group->AddChild(geom->GetBaseGeom(), 0));
    geom->GetBaseGeom()->SetRenderPrim(skeletonPrim);
    group->RunInitStages();
    auto* npc = static_cast<ZWQ3Actor*>(geom);
    npc->SetWorldTransform(Yaw(0.0f), At(origin, 0, -300, -100));
    npc->m_rElevator = GetRefFromGeom(elevator);
    return npc;
  };
  ZWQ3Actor* first = guard("First");
  ZWQ3Actor* second = guard("Second");
  ZMat3 head;
  ZVec3 headAt;
  ASSERT_TRUE(second->GetChannelBoneTransform(7, head, headAt));
  // The head position is in the NPC's own space, so his being 300 down does not count here. The
  // rows take the NPCs to be standing, and the test stops if the skeleton does not give that.
  ASSERT_GE(headAt.y, 120.0f) << "the standard skeleton stands";
  // Installed after the geoms exist, and it stays the collision world until the test ends, when
  // its destructor restores the former one.
  ListedGeomsWorld world;

  const struct {
    const char* what;
    std::function<void()> change;
    // The rows for the hatch aside keep it 100 away on the ground, 100 times the sine and cosine
    // of 55 and 65 degrees, so only the angle decides. The row at 145 is accepted although, 40
    // lower, it is just over 150 in a straight line, so the distance is taken on the ground.
    ZWQ3Actor* victim;
  } kCases[] = {
      {"the last of two", [] {}, second},
      {"the last one dead", [&] { second->SetActorState(ZActor::kStateDead); }, first},
      {"the last one in no elevator", [&] { second->m_rElevator = 0; }, first},
      {"a weapon of another type", [&] { wireTemplate->m_lItemType = 39; }, nullptr},
      {"empty-handed", [&] { player->AttachToRightHand(0); }, nullptr},
      {"the player in no elevator", [&] { player->m_rElevator = 0; }, nullptr},
      {"his eye below the hatch", [&] { elevator->SetWorldTransform(Yaw(0.0f), At(eye, 0, 5, -100)); }, nullptr},
      {"the hatch 145 away", [&] { elevator->SetWorldTransform(Yaw(0.0f), At(eye, 0, -40, -145)); }, second},
      {"the hatch 155 away", [&] { elevator->SetWorldTransform(Yaw(0.0f), At(eye, 0, -40, -155)); }, nullptr},
      {"the hatch 55 degrees aside", [&] { elevator->SetWorldTransform(Yaw(0.0f), At(eye, 81.9f, -40, -57.4f)); },
       second},
      {"the hatch 65 degrees aside", [&] { elevator->SetWorldTransform(Yaw(0.0f), At(eye, 90.6f, -40, -42.3f)); },
       nullptr},
      {"nobody in the box", [&] { world.listed.clear(); }, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    wireTemplate->m_lItemType = 38;
    player->AttachToRightHand(GetRefFromGeom(wire));
    player->m_rElevator = GetRefFromGeom(own->GetOwnerGeom());
    elevator->SetWorldTransform(Yaw(0.0f), At(eye, 0, -40, -100));
    for (ZWQ3Actor* npc : {first, second}) {
      npc->SetActorState(ZActor::kStateAlive);
      npc->m_rElevator = GetRefFromGeom(elevator);
    }
    // The elevator itself sits between the two guards, so the search has to pass over a geom that
    // is no character. With both guards fit the later one is the victim; when he is dead or in no
    // elevator the earlier one is.
    world.listed = {GetRefFromGeom(first), GetRefFromGeom(below->GetOwnerGeom()), GetRefFromGeom(second)};
    c.change();
    // Neither a guard's reference nor zero is expected to equal this by chance, so the check below
    // shows that a failed search clears the field and does not leave an old victim in it.
    player->m_rHatchVictim = 12345;
    EXPECT_EQ(player->FindHatchVictim(elevator), c.victim != nullptr);
    EXPECT_EQ(player->m_rHatchVictim, c.victim ? GetRefFromGeom(c.victim) : 0u);
  }
  // The box asked: the elevator's, 30 wider each way and twice as high as his own.
  EXPECT_NEAR(world.askedHalf.x, 80.0f, 0.01f);
  EXPECT_NEAR(world.askedHalf.z, 80.0f, 0.01f);
  EXPECT_NEAR(world.askedHalf.y, 200.0f, 0.01f);
}

// The probe's segment: a rail reports the hit point and the hit triangle in world space, a
// chute control and a bed by their names; anything else, or nothing, leaves all three clear.
TEST_F(ReachTest, RailChuteAndBedAhead) {
  struct Case {
    const char* name;
    bool rail, chute, bed;
  };
  // The names overlap on purpose. A rail name wins over a bed name, so BedRail_01 reports no bed,
  // but a rail and a chute control are both reported for the same geom.
  const Case kCases[] = {{"Balcony_Rail_02", true, false, false},
                         {"Laundry_ChuteControl", false, true, false},
                         {"HotelBed_02", false, false, true},
                         {"BedRail_01", true, false, false},
                         {"Rail_ChuteControl", true, true, false},
                         {"Wall", false, false, false}};
  const float kFace = 60.0f;  // the near face of the solid, ahead of the player
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ZGEOM* solid = MakeGeomOf(geomclass::ZSTDOBJ.classConstant, c.name);
    level->room->AddChild(solid->GetBaseGeom(), 0);
    solid->GetBaseGeom()->ChangeFlags(CollisionBoxLevel::kBoxFlags, 0);
    ZMat3 identity;
    ZMat3::SetIdentity(identity);
    // With a half depth of 10 and the centre 70 ahead, the near face lies at 60. The box runs from
    // 25 below to 75 above the origin, so the probe at 25 meets it well away from its edges.
    solid->GetBaseGeom()->SetWorldTransform(identity, At(origin, 0, 25, -(kFace + 10)));
    level->AddRecordBox(solid->GetBaseGeom(), ZVec3{100.0f, 50.0f, 10.0f});
    ASSERT_TRUE(level->Build());
    // All three start non-zero, so a zero afterwards proves that the probe cleared the field and
    // did not merely leave it alone.
    player->m_rBed = player->m_rChute = player->m_RailInfo.pRailGeom = 12345;

    player->ProbeRailAhead();
    const ZGEOMREF ref = GetRefFromGeom(solid);
    EXPECT_EQ(player->m_RailInfo.pRailGeom, c.rail ? ref : 0);
    EXPECT_EQ(player->m_rChute, c.chute ? ref : 0);
    EXPECT_EQ(player->m_rBed, c.bed ? ref : 0);
    if (c.rail) {
      EXPECT_NEAR(player->m_RailInfo.vColiPt.z, origin.z - kFace, 0.01f);
      EXPECT_NEAR(player->m_RailInfo.vColiPt.y, origin.y + 25.0f, 0.01f);
      // In the solid's own space the near face is at z = 10, so corners left unconverted would not
      // match. The three share one z because the hit triangle lies flat in that face.
      for (const ZVec3* corner : {&player->m_RailInfo.vP1, &player->m_RailInfo.vP2, &player->m_RailInfo.vP3})
        EXPECT_NEAR(corner->z, origin.z - kFace, 0.01f) << "a corner of the near face, in world space";
    }
    // The level is emptied before the solid is deleted, since its collision record was made for
    // that geom. It also leaves the next row with its own box and nothing else.
    level->Clear();
    ZGEOM::DeleteGeom(solid);
  }
  // Built again with nothing in it, so the probe's segment meets no geom at all, unlike the row
  // where it meets one whose name means nothing to it.
  ASSERT_TRUE(level->Build());
  player->ProbeRailAhead();
  EXPECT_EQ(player->m_rBed, 0u);
}

}  // namespace
}  // namespace vq::test
