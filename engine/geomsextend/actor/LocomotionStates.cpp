/*
 * Implements the locomotion programs that decide how an actor and its walker move: along a path,
 * by full-body root motion, standing idle, or not at all when dead or wounded. The state objects
 * are shared by the actors through a table indexed by program number, so what belongs to one actor
 * is kept in the ZActor and its boid. Without force, the Enter functions here refuse and change
 * nothing, and of the Exit functions only the path follower's can agree.
 */
#include "engine/geomsextend/actor/LocomotionStates.h"

#include <cmath>

#include "common/basic/ZAssert.h"
#include "engine/geomsextend/actor/ZActor.h"
#include "engine/geomsextend/animation/controller/ActiveAnimation.h"
#include "engine/boids/ZHumanBoid.h"

namespace vq {
namespace Locomotion {

namespace {

ZFollowPath s_FollowPath;
ZFullBody s_FullBody;
ZDead s_Dead;
ZWounded s_Wounded;
ZSpecialLink s_SpecialLink;
ZIdle s_Idle;

// The position is the program number: 0 follow path, 1 full body, 2 dead, 3 wounded, 4 special
// link, 5 idle. Reordering the entries would change what the numbers in s_PathActions select.
ZState* s_States[kStateCount] = {&s_FollowPath, &s_FullBody, &s_Dead, &s_Wounded, &s_SpecialLink, &s_Idle};

// Flag 0 follows the path, every link flag the special-link state (program 4).
int s_PathActions[kPathActionCount] = {0, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};

// Root-motion channels (looping or once) not kept through path changes.
constexpr std::uint32_t kLocomotionKeepChannel = 0x2000;

bool LocomotionInView(const ZActor& actor) {
  return (actor.m_pBaseGeom->m_Flags & ZActor::kRecordInView) != 0;
}

}  // namespace

// A program outside the table gives null, so callers must check the answer before using it.
ZState* GetState(int program) { return program >= 0 && program < kStateCount ? s_States[program] : nullptr; }

void SetState(int program, ZState* state) {
  VQ_ASSERT_MSG(program >= 0 && program < kStateCount, "locomotion program outside the table");
  s_States[program] = state;
}

int GetPathActionProgram(int flag) {
  // A flag outside the table is treated as a special link rather than as plain path following.
  return flag >= 0 && flag < kPathActionCount ? s_PathActions[flag] : ZActor::kProgramSpecialLink;
}

void SetPathActionProgram(int flag, int program) {
  VQ_ASSERT_MSG(flag >= 0 && flag < kPathActionCount, "path action outside the table");
  VQ_ASSERT_MSG(program >= 0 && program < kStateCount, "path action's program outside the state table");
  s_PathActions[flag] = program;
}

// ---- the base ----

bool ZState::Enter(ZActor&, bool force) { return force; }
bool ZState::Exit(ZActor&, bool force) { return force; }
float ZState::GetEntrySpeed(ZActor&) { return 0.0f; }
float ZState::ReservedA(ZActor&, float) { return 0.0f; }
bool ZState::CanRequestPath(ZActor&) { return true; }
bool ZState::CanBeInterrupted(ZActor&) { return true; }
void ZState::OnAnimationEnded(ZActor&, Animation::ActiveAnimation*) {}

// ---- follow path ----

bool ZFollowPath::Enter(ZActor& actor, bool force) {
  if (!force) return false;
  for (int i = 0; i < ZLnkAnimController::kChannels; ++i) {
    Animation::ActiveAnimation* c = actor.GetChannel(i);
    const std::uint32_t state = c->GetState();
    // A channel is stopped only if it is playing, carries root motion and lacks the keep bit;
    // other animations run on into the path movement.
    if ((state == Animation::kStateLoop || state == Animation::kStateOnce) &&
        (c->m_Mode & Animation::kModeRootMotion) && !(c->m_Mode & kLocomotionKeepChannel)) {
      actor.StopActiveAnimation(c);
      c->m_Mode = 0;
    }
  }
  // Read before EnterFollowPath, so the test below judges the program the actor came from, even if
  // that call changes m_Action0.
  const std::uint8_t current = actor.m_Action0;
  actor.EnterFollowPath(actor.m_iQuePos + 1);
  // Coming from follow path or idle, the chosen cycle and transition stay; from another program
  // both are reset to 255.
  if (current != ZActor::kProgramFollowPath && current != ZActor::kProgramIdle) {
    actor.m_ChosenCycle = 255;
    actor.m_ChosenTransition = 255;
  }
  return true;
}

bool ZFollowPath::Exit(ZActor& actor, bool force) {
  if (force) return true;
  // Finished at the segment's last waypoint only: a walker that stands on a waypoint on the
  // way (it reached it this frame and gets the next one at its next update) is not done.
  const ZHumanBoid& walker = *actor.GetBoid();
  if (!walker.GetCurrentWaypoint().final) return false;
  // On the final waypoint, a walker 0.4 away is done and one exactly 0.5 away is not.
  return walker.GetDistanceToTarget() < 0.5f;
}

void ZFollowPath::Update(ZActor& actor, float frameTime) {
  // While the full-body bit is set the path does not move the actor, so the two kinds of movement
  // do not add up.
  if ((actor.m_Mask1 & ZActor::kMask1FullBody) || !actor.HasRoute()) return;
  actor.UpdateFollowPath(frameTime, LocomotionInView(actor));
}

// ---- full body ----

bool ZFullBody::Enter(ZActor& actor, bool force) {
  if (!force) return false;
  actor.m_Mask1 |= ZActor::kMask1FullBody;
  // An actor that was in path movement takes over its walker's tracker position, adjusted by the
  // ground contact, and both are put there so that they start the full-body phase from the same
  // point.
  if ((actor.m_Mask1 & ZActor::kMask1PathMovement) && !actor.IsInCutSequence()) {
    ZVec3 p = actor.GetBoid()->GetTracker();
    actor.UpdateGroundContact(p, true, true);
    actor.SetWorldPosition(p);
    actor.GetBoid()->MoveTo(p);
  }
  actor.m_pGaitAnimation = nullptr;
  return true;
}

bool ZFullBody::Exit(ZActor& actor, bool force) {
  if (!force) return false;
  // The last root motion is applied once.
  const bool full = ZActor::s_bFullUpdate;
  // The flag is static and thus shared by all actors, so its old value is put back right after the
  // call. Forcing it on makes Update apply the root delta even in a frame without a full update.
  ZActor::s_bFullUpdate = true;
  Update(actor, 0.0f);
  ZActor::s_bFullUpdate = full;
  actor.m_Mask1 &= ~ZActor::kMask1FullBody;
  return true;
}

// Starts from the actor's transform, adds the root motion on a full update, optionally fits the
// result to the ground, and then brings the walker and, where needed, the actor to that position.
void ZFullBody::Update(ZActor& actor, float frameTime) {
  ZMat3 m;
  ZVec3 p;
  actor.GetActorTransform(m, p);
  ZMat3 rotation = m;
  if (ZActor::s_bFullUpdate) {
    ZVec3 delta;
    // The root delta is relative to the actor, so it is turned by the actor's matrix before it is
    // added to the world position.
    ZMat3::RotateVec(delta, actor.m_RootDeltaPosition, m);
    ZVec3::AddTo(p, delta);
    ZMat3 turned = actor.m_RootDeltaRotation;
    ZMat3::RotateRowsByMat3(turned, m);
    rotation = turned;
  }
  const bool ragdoll = actor.GetBones() && actor.GetBones()->IsRagdollActive();
  bool corrected = false;
  if ((actor.m_Mask1 & ZActor::kMask1FollowGroundInFullBody) && !ragdoll) {
    actor.FollowGround(p, false, false, frameTime);
    corrected = true;
  }
  ZHumanBoid& walker = *actor.GetBoid();
  if (ZActor::s_bFullUpdate) {
    walker.PlaceAt(p);
  } else {
    walker.MoveTo(p);
  }
  // An inactive walker keeps its state and speed. Any other is stopped, so that it does not walk
  // on by itself while the animation moves the actor.
  if (walker.m_eState != ZBoid::kInactive) {
    walker.m_eState = ragdoll ? ZBoid::kNotPushed : ZBoid::kIdle;
    walker.SetSpeed(0.0f);
  }
  // Without a full update or a ground correction, p is still the position read from the actor, so
  // nothing needs writing back.
  if (ZActor::s_bFullUpdate) {
    actor.PlaceAtFacing(p, rotation.row0);
  } else if (corrected) {
    actor.SetWorldPosition(p);
  }
}

// ---- dead and wounded ----

bool ZDead::Enter(ZActor& actor, bool force) {
  if (force) {
    actor.GetBoid()->m_eState = ZBoid::kNotPushed;
    actor.m_pGaitAnimation = nullptr;
  }
  return force;
}

// Set again at every update, so a walker state changed elsewhere in between does not last.
void ZDead::Update(ZActor& actor, float) { actor.GetBoid()->m_eState = ZBoid::kNotPushed; }

void ZWounded::Update(ZActor& actor, float) {
  actor.m_pGaitAnimation = nullptr;
  actor.GetBoid()->m_eState = ZBoid::kNotPushed;
}

// ---- idle ----

bool ZIdle::Enter(ZActor& actor, bool force) {
  // Only a transition or stop gait is replaced by the standing one; other gaits go on. During
  // full-body animation the gait is left alone, yet a forced entry still succeeds.
  if (force && !(actor.m_Mask1 & ZActor::kMask1FullBody)) {
    const int mode = actor.GetGaitMode();
    if (mode == ZActor::kGaitTransition || mode == ZActor::kGaitStop) actor.StartStandingGait();
  }
  return force;
}

void ZIdle::Update(ZActor& actor, float frameTime) {
  if (actor.m_Mask1 & ZActor::kMask1FullBody) return;
  ZHumanBoid& walker = *actor.GetBoid();
  // Standing: the walker does not go on along waypoints left from a route.
  walker.m_eState = ZBoid::kConstructed;
  ZMat3 m;
  ZVec3 here;
  actor.GetActorTransform(m, here);
  ZVec3 p = walker.GetTracker();
  // Only x and z are compared. With the walker at 2,0,5 and the actor at 2,1,5 the walker just
  // takes height 1; the ground is followed only when the two differ horizontally.
  if (p.x != here.x || p.z != here.z) {
    actor.FollowGround(p, false, false, frameTime);
  } else {
    p.y = here.y;
  }
  walker.MoveTo(p);
  // An actor in view gets the full path movement, whose position and facing results are not used
  // here; one out of view gets the simpler update.
  if (LocomotionInView(actor)) {
    ZVec3 walkerPosition, facing;
    actor.UpdatePathMovement(here, m.row0, walkerPosition, facing, false, frameTime);
  } else {
    actor.UpdatePathMovementSimple(frameTime);
  }
  // Set once more, so the standing state holds whatever the movement calls above did to it.
  walker.m_eState = ZBoid::kConstructed;
  actor.ApplyWalkerPush();
}

}  // namespace Locomotion
}  // namespace vq
