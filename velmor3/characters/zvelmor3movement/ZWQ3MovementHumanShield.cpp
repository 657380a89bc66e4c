// The player's walk with a hostage as a human shield (see the header).
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementHumanShield.h"

#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/characters/wq3actor/ZWQ3Actor.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/gui/ZOSD.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace humanshield {

// Input bits of the state word.
constexpr std::uint32_t kShieldForwardBit = 0x1;
// Read only together with the forward bit: 0x1 alone walks forward, 0x5 walks backward, and 0x4
// alone moves nothing.
constexpr std::uint32_t kShieldBackwardBit = 0x4;
constexpr std::uint32_t kShieldLeftBit = 0x8;
constexpr std::uint32_t kShieldRightBit = 0x10;
constexpr std::uint32_t kShieldTurnLeftBit = 0x20;
constexpr std::uint32_t kShieldTurnRightBit = 0x40;
// The level's collision classes: every record's.
constexpr std::uint32_t kShieldGroundFilter = 0xFFFFFFFFu;
// Playback rate of the phases advanced by time here: an animation of 26 frames has 25 intervals
// and so lasts one second.
constexpr float kShieldFramesPerSecond = 25.0f;

float ShieldWalkSeconds() { return float(SceneGameTime()) / 1024.0f; }

// The hostage animation of each walking entry.
constexpr int kShieldHostageOfEntry[ZWQ3MovementHumanShield::kEntryCount] = {
    ZWQ3Actor::kHostageForward,   ZWQ3Actor::kHostageForward,   ZWQ3Actor::kHostageBackward,
    ZWQ3Actor::kHostageLeft,      ZWQ3Actor::kHostageRight,     ZWQ3Actor::kHostageTurnLeft,
    ZWQ3Actor::kHostageTurnRight, ZWQ3Actor::kHostageAmbient,   ZWQ3Actor::kHostageKnockOut,
};

}  // namespace humanshield

using namespace humanshield;

// Indexed by Entry, so the order must follow that enum. Plain and aiming forward share one name
// and so the same walk.
const char* const ZWQ3MovementHumanShield::kEntryNames[kEntryCount] = {
    "/Human_Shield/Walk_Forward", "/Human_Shield/Walk_Forward",  "/Human_Shield/Walk_Backwards",
    "/Human_Shield/Walk_Left",    "/Human_Shield/Walk_Right",    "/Human_Shield/Turn_Left_90",
    "/Human_Shield/Turn_Right_90", "/Human_Shield/Ambient",      "/Human_Shield/KnockOut",
};

// Indexed by Plain, where the looping reload part comes last although it plays between lowering
// and raising.
const char* const ZWQ3MovementHumanShield::kPlainNames[kPlainCount] = {
    "/Human_Shield/Aim_Start", "/Human_Shield/Reload_Down", "/Human_Shield/Reload_Up",
    "/Human_Shield/Reload_Ambient"};

ZWQ3MovementHumanShield::ZWQ3MovementHumanShield(ZVelmor3* player) : ZWQ3MovementBaseMove(player, kMovementId) {}

// Resolves the reference again on each call, so a hostage who no longer resolves, or a geom that
// is no ZWQ3Actor, gives null. Callers must test for it.
ZWQ3Actor* ZWQ3MovementHumanShield::Hostage() const {
  ZGEOM* geom = GetGeomFromRef(m_rHostage);
  return geom && geom->IsKindOf<ZWQ3Actor>() ? static_cast<ZWQ3Actor*>(geom) : nullptr;
}

// Fills the state's own entries first, then copies six of them over the engine's, then enters the
// walks into the speed table. The order matters because each step reads what the one before it
// wrote.
void ZWQ3MovementHumanShield::ResolveAnimationIds() {
  ZVelmor3& player = GetVelmor();
  // Each in its first variant: picking one at random would draw from the game's random
  // sequence at every resolve, and a level would play out differently for a walk that may
  // never be entered.
  const auto first = [&player](ZAnimSlotId id) {
    // A negative id leaves the animation null. GetMovementInput, AdvanceStatusPhase and Move each
    // handle that case.
    return id >= 0 ? player.GetAnimationVariant(id, player.m_iAnimVariationFlags, 0.0f) : nullptr;
  };
  for (int i = 0; i < kEntryCount; ++i) {
    ZMovementAnim& entry = m_aEntries[i];
    entry.m_Id = LookupAnimationId(kEntryNames[i]);
    entry.m_pAnimation = first(entry.m_Id);
    // Has to run before the copies below, which take over the whole entry as it stands at that
    // moment.
    entry.UpdateMotion();
  }
  for (int i = 0; i < kPlainCount; ++i) m_aPlain[i] = first(LookupAnimationId(kPlainNames[i]));
  // The engine's walk and turn entries become the shield's, so its step walks at their speeds.
  const struct {
    int base;
    int own;
  } kReplaced[] = {{kEntryWalkForward, kForward}, {kEntryWalkBackward, kBackward}, {kEntryWalkLeft, kLeft},
                   {kEntryWalkRight, kRight},     {kEntryTurnLeft, kTurnLeft},     {kEntryTurnRight, kTurnRight}};
  // The aiming walk, the ambient and the knock-out have no counterpart in this list and are
  // reached through m_aEntries alone.
  for (const auto& r : kReplaced) ZMovementBaseMove::GetEntry(r.base) = m_aEntries[r.own];
  // Relies on the four walk entries having consecutive ids from kEntryWalkForward on; they go to
  // slots 1 to 4.
  for (int i = 0; i < 4; ++i) SetSpeedTableEntry(m_WalkTable, &ZMovementBaseMove::GetEntry(kEntryWalkForward + i), i + 1);
}

// Works from the player's own hostage pointer, since m_rHostage is not set until Enter. The cheap
// tests come first; the line test runs only when he is off the ground.
bool ZWQ3MovementHumanShield::IsActive(const ZMat3& rotation, const ZVec3& position, const ZVec3&) {
  ZVelmor3& player = GetVelmor();
  if (!(player.m_nStanceFlags & kStanceHostage)) return false;
  ZGEOM* hostageGeom = player.m_pHostage;
  ZWQ3Actor* hostage =
      hostageGeom && hostageGeom->IsKindOf<ZWQ3Actor>() ? static_cast<ZWQ3Actor*>(hostageGeom) : nullptr;
  if (!hostage) return false;
  if (!player.IsOnGround()) {
    // The line test takes an offset from its start, not an end point: upright, row1 is (0, 1, 0)
    // and the offset becomes (0, -180, 0).
    ZVec3 down = rotation.row1;
    ZVec3::Scale(down, -kGroundProbe);
    // The two characters' own records are left out.
    ZBaseGeom* own[2] = {player.GetBaseGeom(), hostage->GetBaseGeom()};
    // Both flag bytes are put back right after the test and before its result is looked at, so
    // neither outcome leaves a character without collision.
    std::uint32_t saved[2];
    for (int i = 0; i < 2; ++i) {
      saved[i] = own[i]->m_Flags & 0xFFu;
      own[i]->m_Flags &= ~0xFFu;  // a record with a clear low flag byte collides with nothing
    }
    ZCollisionHit hit{};
    const bool ground = GetCollisionWorld().LineTest(0, position, down, 1, int(kShieldGroundFilter), 1, 1, hit);
    // Or-ing is enough because the low byte was cleared: 0x1234 saves 0x34, becomes 0x1200 and
    // returns to 0x1234.
    for (int i = 0; i < 2; ++i) own[i]->m_Flags |= saved[i];
    if (!ground) {
      ZMat3 r;
      ZVec3 feet;
      player.GetBaseGeom()->GetWorldTransform(r, feet);
      hostage->ReactToPush(feet, false);
      return false;
    }
  }
  return hostage->GetActorState() == ZActor::kStateAlive;
}

void ZWQ3MovementHumanShield::SetTraversal(bool on) {
  if (ZOSD* hud = CurrentHud()) hud->SetTraversalFlag(on);
}

// Starts the state from a clean slate. The reference taken here is what the later methods use, so
// it still finds the hostage after the player's own pointer is cleared.
void ZWQ3MovementHumanShield::Enter() {
  ZVelmor3& player = GetVelmor();
  m_rHostage = GetRefFromGeom(player.m_pHostage);
  m_fPhase = 0.0f;
  m_fHostagePhase = 0.0f;
  m_fTurnInput = 0.0f;
  m_pChosen = nullptr;
  m_nChosen = -1;
  m_nDistancePushes = 0;
  // Counts only a push the camera accepted, so that Leave pops exactly as many distances as were
  // pushed.
  if (player.m_pCamera && player.m_pCamera->PushConsoleDistance(kFollowDistance)) ++m_nDistancePushes;
  player.SetBoidWeight(kBoidWeight);
  m_eStatus = kWalking;
  m_bReleaseOnLeave = 1;
  player.m_nPromptFlags |= kPromptBit;
  SetTraversal(true);
  m_bReloadCameraPushed = 0;
}

// Clearing the stance bit makes IsActive answer false from now on. m_rHostage is left alone
// because Leave still needs it to tell the hostage he is released.
bool ZWQ3MovementHumanShield::Reset(bool) {
  ZVelmor3& player = GetVelmor();
  player.m_nStanceFlags &= ~kStanceHostage;
  player.SetHumanShieldHostage(nullptr);
  player.m_nPromptFlags &= std::uint8_t(~kPromptBit);
  SetTraversal(false);
  return true;
}

// Undoes what Enter and BeginReload set up. The release message has to go out before m_rHostage is
// zeroed, or Hostage() would find nobody.
void ZWQ3MovementHumanShield::Leave() {
  ZVelmor3& player = GetVelmor();
  // The reload's distance too, when the reload did not get to pop it.
  for (; m_nDistancePushes > 0; --m_nDistancePushes)
    if (player.m_pCamera) player.m_pCamera->PopConsoleDistance();
  m_bReloadCameraPushed = 0;
  player.EndForcedConsoleCamera();
  if (m_bReleaseOnLeave)
    if (ZWQ3Actor* hostage = Hostage()) hostage->HandleMessage(kMsgReleased, 0, nullptr);
  player.SetBoidWeight(1.0f);
  player.m_nPromptFlags &= std::uint8_t(~kPromptBit);
  player.m_fLastShieldTime = ShieldWalkSeconds();
  SetTraversal(false);
  m_rHostage = 0;
  m_nHostageShown = -1;
}

// Accepts statuses 0 and 2 to 5. During the knock-out or a running reload it returns false and
// changes nothing, so a second request cannot restart the lowering.
bool ZWQ3MovementHumanShield::BeginReload() {
  if (m_eStatus != kWalking && (m_eStatus < kTurnFirst || m_eStatus > kTurnLast)) return false;
  ZVelmor3& player = GetVelmor();
  m_eStatus = kReloadDown;
  // The walk and the status animations share this phase; without the reset the lowering would
  // start wherever the last step stopped.
  m_fPhase = 0.0f;
  player.m_nPromptFlags &= std::uint8_t(~kPromptBit);
  if (player.m_pCamera && player.m_pCamera->PushConsoleDistance(kReloadFollowDistance)) {
    ++m_nDistancePushes;
    m_bReloadCameraPushed = 1;
  }
  return true;
}

// Turns the input bits into an entry, a step and a turn. Later tests override earlier ones, so
// forward or backward beats sideways, which beats turning: forward with left moves diagonally but
// plays the forward walk.
void ZWQ3MovementHumanShield::GetMovementInput(const ZMat3& rotation, const ZVec3&, ZVec3& step, ZVec3& turn) {
  ZVelmor3& player = GetVelmor();
  const std::uint32_t flags = player.GetStateFlags();
  step = ZVec3{0.0f, 0.0f, 0.0f};
  turn = ZVec3{0.0f, 0.0f, 0.0f};
  m_fTurnInput = 0.0f;
  int chosen = -1;
  if (flags & (kShieldTurnLeftBit | kShieldTurnRightBit)) {
    const float amount = std::fabs(player.GetScaledTurnInput());
    // Left is negative and wins when both turn bits are set. The turn is still applied while he
    // walks, even though a walking entry then replaces the turning one.
    m_fTurnInput = (flags & kShieldTurnLeftBit) ? -amount : amount;
    turn.y = m_fTurnInput;
    chosen = (flags & kShieldTurnLeftBit) ? kTurnLeft : kTurnRight;
  }
  ZVec3 local{0.0f, 0.0f, 0.0f};
  if (flags & kShieldLeftBit) {
    // Row2 points to his left and row0 behind him, so right and forward are subtracted.
    ZVec3::AddTo(local, rotation.row2);
    chosen = kLeft;
  } else if (flags & kShieldRightBit) {
    ZVec3::SubFrom(local, rotation.row2);
    chosen = kRight;
  }
  if (flags & kShieldForwardBit) {
    if (flags & kShieldBackwardBit) {
      ZVec3::AddTo(local, rotation.row0);
      chosen = kBackward;
    } else {
      ZVec3::SubFrom(local, rotation.row0);
      chosen = player.IsAiming() ? kForwardAiming : kForward;
    }
  }
  if (chosen < 0) chosen = kAmbient;
  m_bTurning = (chosen == kTurnLeft || chosen == kTurnRight) ? 1 : 0;
  m_nChosen = chosen;
  m_pChosen = &m_aEntries[chosen];
  // Standing and turning on the spot leave the step at zero.
  if (chosen == kAmbient || chosen == kTurnLeft || chosen == kTurnRight) return;
  ZVec3 way = local;
  // Outside first person the direction of the step comes from GetDesiredDirection, while the
  // animation stays the one chosen from the bits.
  if (!player.IsInFirstPersonCamera()) player.GetDesiredDirection(way);
  const float length = ZVec3::Length(way);
  // Keeps the division below away from zero; written negated, it also stops on a NaN length.
  if (!(length > 1e-6f)) return;
  const float speed = m_pChosen->m_pAnimation ? m_pChosen->m_fSpeed * kStepScale : kStepScale;
  // Dividing by the length makes the step independent of how long the direction is: with an entry
  // speed of 50 the step is 60 long, so a direction of length 2 is scaled by 30.
  ZVec3::ScaleTo(step, way, speed / length);
}

// Walking goes through the base's move and is the one status that reports hits. The turning poses
// change the rotation alone, and the knock-out takes its transform from the animation.
std::uint32_t ZWQ3MovementHumanShield::Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                           ZVec3& newPosition, ZVec3& velocity) {
  ZVelmor3& player = GetVelmor();
  // True for status 2 and for 6 to 9; walking and statuses 3 to 5 switch the HUD flag off.
  const bool display = m_eStatus == kTurnFirst || (m_eStatus >= kKnockingOut && m_eStatus <= kReloadUp);
  SetTraversal(display);
  if (display) player.m_nPromptFlags &= std::uint8_t(~kPromptBit);

  std::uint32_t hits = 0;
  // The statuses that do not move him, such as the three reload parts, keep this unchanged
  // transform.
  newRotation = rotation;
  newPosition = position;
  if (m_eStatus == kWalking) {
    hits = ZWQ3MovementBaseMove::Move(rotation, position, newRotation, newPosition, velocity);
  } else if (m_eStatus >= kTurnFirst && m_eStatus <= kTurnLast) {
    ZVec3 look;
    if (player.m_pCamera && player.m_pCamera->GetViewDirection(look)) {
      // The camera looks along -look; the player faces along -row0: bring row0 onto look.
      const float have = std::atan2(rotation.row0.x, rotation.row0.z);
      const float want = std::atan2(look.x, look.z);
      // Wraps the difference into half a turn either way: from 3.0 to -3.0 is -6.0, which becomes
      // about 0.28, the short way round.
      const float delta = std::remainder(want - have, 6.2831855f);
      // Between 5 and 90 degrees he turns only if m_bTurning is already set, by this test or by a
      // turn entry chosen in GetMovementInput.
      if (std::fabs(delta) > kPoseTurnStart) m_bTurning = 1;
      if (std::fabs(delta) <= kPoseTurnDone) {
        m_bTurning = 0;
        m_eStatus = kWalking;
      } else if (m_bTurning) {
        // Capped at the remaining angle so that he does not overshoot: a frame of 0.04 seconds
        // allows about 0.35 radians, but with 0.2 left he turns 0.2.
        const float step = std::fmin(GetFrameTime() * kPoseTurnRate, std::fabs(delta));
        // Whichever way round brings him closer.
        for (const float sign : {1.0f, -1.0f}) {
          // Each try starts from the unturned rotation; otherwise the second sign would merely
          // undo the first.
          newRotation = rotation;
          ZMat3::RotateEuler(newRotation, ZVec3{0.0f, sign * step, 0.0f});
          const float left = std::remainder(want - std::atan2(newRotation.row0.x, newRotation.row0.z), 6.2831855f);
          if (std::fabs(left) < std::fabs(delta)) break;
        }
      }
    } else {
      m_eStatus = kWalking;
    }
  } else if (m_eStatus == kKnockingOut) {
    if (const Animation::Header* knockOut = m_aEntries[kKnockOut].m_pAnimation) {
      ZVec3 displacement{0.0f, 0.0f, 0.0f};
      // The phase becomes a frame number: 0.5 of a 31-frame animation is frame 15.
      FollowReferenceAnimation(knockOut, m_fPhase * float(knockOut->m_nFrames - 1), rotation, position, newRotation,
                               newPosition, displacement, 0);
    }
  }
  // Comes after all the branches so that the hostage gets this frame's final transform and does
  // not trail behind.
  PlaceHostage(newRotation, newPosition);
  return hits;
}

void ZWQ3MovementHumanShield::PlaceHostage(const ZMat3& rotation, const ZVec3& position) {
  ZWQ3Actor* hostage = Hostage();
  if (!hostage) return;
  ZVec3 feet = position;
  // The position is at eye height; going down his own up axis by the height offset gives the feet,
  // which is where the hostage's transform sits.
  ZVec3::AddScaledTo(feet, rotation.row1, -GetVelmor().GetHeightOffset());
  hostage->SetWorldTransform(rotation, feet);
}

bool ZWQ3MovementHumanShield::AdvanceStatusPhase(const Animation::Header* animation, bool loop) {
  // Phase 0 to 1 spans one interval fewer than there are frames. A null or single-frame animation
  // counts as one interval, which avoids dividing by zero and ends it after 1/25 of a second.
  const float frames = animation && animation->m_nFrames > 1 ? float(animation->m_nFrames - 1) : 1.0f;
  m_fPhase += GetFrameTime() * kShieldFramesPerSecond / frames;
  if (loop) {
    // Keeps the overshoot, so the loop runs on without a jerk; a looping animation does not report
    // an end.
    m_fPhase = std::fmod(m_fPhase, 1.0f);
    return false;
  }
  if (m_fPhase >= kPhaseEnd) {
    m_fPhase = kPhaseEnd;
    return true;
  }
  return false;
}

// With ownPhase the hostage runs on m_fHostagePhase and the phase passed in is ignored; without it
// he shows the player's phase, which keeps the pair in step.
void ZWQ3MovementHumanShield::ShowOnHostage(int which, float phase, bool ownPhase) {
  ZWQ3Actor* hostage = Hostage();
  m_nHostageShown = hostage ? which : -1;
  if (!hostage) return;
  const Animation::Header* animation = hostage->GetHostageAnimation(which);
  if (!animation) return;
  if (ownPhase) {
    const float frames = animation->m_nFrames > 1 ? float(animation->m_nFrames - 1) : 1.0f;
    m_fHostagePhase = std::fmod(m_fHostagePhase + GetFrameTime() * kShieldFramesPerSecond / frames, 1.0f);
    phase = m_fHostagePhase;
  }
  hostage->SetPoseFromAnimation(animation, phase, GetBlendSeconds(animation), false, 0);
}

// Picks the player's animation, advances its phase and drives the status changes. A new status
// shows from the next frame, because this frame's animation has been chosen before the change.
float ZWQ3MovementHumanShield::SelectAnimation(const Animation::Header*& animation, const ZMat3& rotation,
                                              const ZVec3& position, const ZMat3&, const ZVec3& newPosition,
                                              std::uint32_t&) {
  ZVelmor3& player = GetVelmor();
  animation = nullptr;
  switch (m_eStatus) {
    case kKnockingOut: {
      animation = m_aEntries[kKnockOut].m_pAnimation;
      const bool done = AdvanceStatusPhase(animation, false);
      ShowOnHostage(ZWQ3Actor::kHostageKnockOut, m_fPhase, false);
      if (done) {
        m_eStatus = kWalking;
        // With the bit gone IsActive turns false, which ends the state. The message still finds
        // its receiver through m_rHostage, not through the pointer cleared here.
        player.m_nStanceFlags &= ~kStanceHostage;
        player.SetHumanShieldHostage(nullptr);
        if (ZWQ3Actor* hostage = Hostage()) hostage->HandleMessage(kMsgKnockedOut, 0, nullptr);
      }
      return m_fPhase;
    }
    case kReloadDown: {
      animation = m_aPlain[kReloadDownAnim];
      const bool done = AdvanceStatusPhase(animation, false);
      ShowOnHostage(ZWQ3Actor::kHostageReloadDown, m_fPhase, false);
      if (done) {
        m_eStatus = kReloading;
        m_fPhase = 0.0f;
        // The status is already kReloading, so a BeginReload made from within this call is
        // refused. The qualified name calls the weapons control's version without virtual
        // dispatch.
        player.ZWQ3WeaponsControl::StartReload(nullptr, true);
      }
      return m_fPhase;
    }
    case kReloading: {
      animation = m_aPlain[kReloadLoopAnim];
      AdvanceStatusPhase(animation, true);
      ShowOnHostage(ZWQ3Actor::kHostageReloadLoop, m_fPhase, false);
      // Tested after the loop has advanced, so the loop shows for at least one frame even if the
      // reload action has ended by then.
      if (player.GetCurrentActionId() != kReloadActionType) {
        m_eStatus = kReloadUp;
        m_fPhase = 0.0f;
      }
      return m_fPhase;
    }
    case kReloadUp: {
      animation = m_aPlain[kReloadUpAnim];
      const bool done = AdvanceStatusPhase(animation, false);
      ShowOnHostage(ZWQ3Actor::kHostageReloadUp, m_fPhase, false);
      if (done) {
        m_eStatus = kWalking;
        m_fPhase = 0.0f;
        // Lowering the count along with the pop keeps Leave from popping the same distance again.
        if (m_bReloadCameraPushed && m_nDistancePushes > 0) {
          if (player.m_pCamera) player.m_pCamera->PopConsoleDistance();
          --m_nDistancePushes;
        }
        player.m_nPromptFlags |= kPromptBit;
        m_bReloadCameraPushed = 0;
      }
      return m_fPhase;
    }
    default:
      break;
  }
  if (m_eStatus != kWalking) {
    // A turning pose shows the aim start while the player turns.
    animation = m_aPlain[kAimStart];
    // Not looped: the aim start plays once and then holds at kPhaseEnd while he goes on turning,
    // and the hostage idles on his own phase.
    AdvanceStatusPhase(animation, false);
    ShowOnHostage(ZWQ3Actor::kHostageAmbient, 0.0f, true);
    return m_fPhase;
  }
  // Since Enter no input has chosen an entry yet, so there is no animation to show.
  if (!m_pChosen) return m_fPhase;
  animation = m_pChosen->m_pAnimation;
  const int hostageAnim = kShieldHostageOfEntry[m_nChosen];
  // The player's phase stays where the last step left it, while the hostage's ambient keeps
  // running.
  if (m_nChosen == kAmbient) {
    ShowOnHostage(hostageAnim, 0.0f, true);
    return m_fPhase;
  }
  if (m_bTurning) {
    // The phase follows the angle turned, not time: at 0.1 radians a frame the animation loops
    // once in ten frames, and a slower turn plays slower.
    m_fPhase = std::fmod(m_fPhase + std::fabs(m_fTurnInput), 1.0f);
  } else {
    AdvancePhase(animation, m_pChosen->m_vDisplacement, position, rotation, newPosition);
  }
  ShowOnHostage(hostageAnim, m_fPhase, false);
  return m_fPhase;
}

void ZWQ3MovementHumanShield::Serialize(ISerializerStream* stream) {
  ZMovementBaseMove::Serialize(stream);
  // Read into a local so that a damaged value does not reach m_eStatus before it has been checked.
  std::int32_t status = m_eStatus;
  const bool ok = SerializeKeyedInt(*stream, "m_eStatus", status);
  if (stream->IsWriting() || m_bLoadRefused) return;
  // Valid are 0 and 2 to 9; 1 lies inside the range but names no status, hence the separate test.
  if (!ok || stream->HasError() || status < kWalking || status > kReloadUp || status == 1) {
    Log("Save game: the player's human-shield walk is damaged; the load fails");
    m_pPlayer->RefuseMovementLoad();
    m_bLoadRefused = true;
    return;
  }
  m_eStatus = status;
}

}  // namespace vq
