// The passive movement states (see the header).
#include "velmor3/characters/zvelmor3movement/ZWQ3MovementPassive.h"

#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/hands/ZCharacterVision.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "engine/zstdlib/text/ZString.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/levelcontrol/ZProfileData.h"
#include "velmor3/levelcontrol/ZWQ3LevelControl.h"
#include "velmor3/velmor3/ZWQ3GameData.h"

namespace vq {

namespace passivestates {

ZMessageId VelmorGetUp("VelmorGetUp");
ZMessageId TriggerHumanShield("TriggerHumanShield");

// The geom a level value of that name refers to; null when there is none or it is gone.
ZGEOM* NamedLevelGeom(const char* name) {
  const ZSceneServices* scene = FindSceneServices();
  std::int32_t value = 0;
  return scene && scene->FindLevelInt(name, value) && value ? GetGeomFromRef(ZGEOMREF(value)) : nullptr;
}

// A zero message or a level without a control is dropped silently.
void TellLevelControl(std::uint16_t message) {
  if (ZWQ3LevelControl* level = CurrentLevelControl(); level && message) level->OnControllerMessage(message);
}

}  // namespace passivestates

// --- Dead

ZWQ3MovementDead::ZWQ3MovementDead(ZVelmor3* player) : ZMovementBase(player, kMovementId), m_pVelmor(player) {}

bool ZWQ3MovementDead::IsActive(const ZMat3&, const ZVec3&, const ZVec3&) { return m_pVelmor->IsDown(); }

void ZWQ3MovementDead::Enter() {
  m_pVelmor->SetBoidWeight(kBoidWeight);
  // The count alone restarts the mean: old entries stay in m_avPrevious but are not read until
  // overwritten, so a new fall is not pulled toward an earlier one.
  m_nCount = 0;
}

// The bone transform is taken as relative to the player's geom, so its rows and offset are turned
// by the geom's world rotation before the origin is added. On failure neither output is written.
bool ZWQ3MovementDead::GetRagdollPelvis(ZMat3& rotation, ZVec3& position) {
  ZBones* bones = m_pVelmor->GetBones();
  if (!bones || !bones->IsRagdollActive()) return false;
  ZMat3 local;
  ZVec3 at;
  if (!m_pVelmor->GetBoneTransform(m_pVelmor->GetPelvisBone(), local, at)) return false;
  ZMat3 world;
  ZVec3 origin;
  m_pVelmor->ZGEOM::GetWorldTransform(world, origin);
  rotation = local;
  ZMat3::RotateRowsByMat3(rotation, world);
  ZVec3::RotateByMat3(at, world);
  ZVec3::Add(position, at, origin);
  return true;
}

std::uint32_t ZWQ3MovementDead::Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                     ZVec3& newPosition, ZVec3& velocity) {
  ZMat3 pelvisRotation;
  ZVec3 pelvis;
  // Without a ragdoll he stays put and the stored positions are left as they were.
  if (!GetRagdollPelvis(pelvisRotation, pelvis)) {
    newRotation = rotation;
    newPosition = position;
    velocity = ZVec3{0.0f, 0.0f, 0.0f};
    return 0;
  }
  // The raise follows the pelvis's own second row, not the world's vertical, so for a tilted body
  // it leans with the tilt.
  ZVec3::AddScaledTo(pelvis, pelvisRotation.row1, kHalfViewHeight);
  const std::uint32_t hits = ZMovementBase::Move(pelvisRotation, pelvis, newRotation, newPosition, velocity);
  // The shown position: the mean of this one and the (up to) two before it.
  const ZVec3 now = newPosition;
  // Heights 10, 16 and 22 on the first three steps are shown as 10, 13 and 16: the divisor grows
  // from 1 to 3 with the stored count.
  ZVec3 sum = now;
  for (int i = 0; i < m_nCount; ++i) ZVec3::Add(sum, sum, m_avPrevious[i]);
  const float n = float(m_nCount + 1);
  newPosition = ZVec3{sum.x / n, sum.y / n, sum.z / n};
  // The older slot is filled first, or both would hold the same position. The unaveraged position
  // is stored, so the smoothing does not feed on its own result.
  m_avPrevious[1] = m_avPrevious[0];
  m_avPrevious[0] = now;
  if (m_nCount < 2) ++m_nCount;
  return hits;
}

// --- Cut sequence

ZWQ3MovementCutsequence::ZWQ3MovementCutsequence(ZVelmor3* player)
    : ZMovementBase(player, kMovementId), m_pVelmor(player) {}

bool ZWQ3MovementCutsequence::IsActive(const ZMat3&, const ZVec3&, const ZVec3&) {
  return !m_pVelmor->ZPlayer::IsTalking() && m_pVelmor->GetCutSequenceNesting() > 0;
}

// --- Dialog

ZWQ3MovementDialog::ZWQ3MovementDialog(ZVelmor3* player) : ZMovementStand(player, kMovementId), m_pVelmor(player) {}

bool ZWQ3MovementDialog::IsActive(const ZMat3&, const ZVec3&, const ZVec3&) {
  return m_pVelmor->ZPlayer::IsTalking();
}

std::uint32_t ZWQ3MovementDialog::Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                       ZVec3& newPosition, ZVec3& velocity) {
  newRotation = rotation;
  newPosition = position;
  velocity = ZVec3{0.0f, 0.0f, 0.0f};
  return 0;
}

// --- On the table

ZWQ3MovementOnTable::ZWQ3MovementOnTable(ZVelmor3* player) : ZMovementBase(player, kMovementId), m_pVelmor(player) {}

// The cast of a null database gives null, so a missing system, a missing database and one of
// another type all end in the empty name.
const char* ZWQ3MovementOnTable::CurrentSceneName() const {
  auto* database = g_pSys ? dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase()) : nullptr;
  return database ? database->Package().SceneName().c_str() : "";
}

ZGEOM* ZWQ3MovementOnTable::Table() const { return m_rTable ? GetGeomFromRef(m_rTable) : nullptr; }

bool ZWQ3MovementOnTable::IsActive(const ZMat3&, const ZVec3&, const ZVec3&) {
  if (m_bDone) return false;
  // The scene name is looked at once; the stored decision answers later asks, so the search and
  // its side effects are not repeated.
  if (m_nMissionState == kUndecided) {
    const char* scene = CurrentSceneName();
    if (scene && FindNoCase(scene, kSceneMark)) {
      m_nMissionState = kThisMission;
      ZGEOM* table = passivestates::NamedLevelGeom(kTableName);
      // A reference is kept instead of a pointer. Table() looks it up on each ask, so the state
      // stops wanting to be current once the table is gone.
      m_rTable = table ? GetRefFromGeom(table) : 0;
      if (!table) Log("Player: the scene has no \"%s\"; he does not lie on a table\n", kTableName);
      if (ICharacterVision* vision = FindCharacterVision()) vision->RemoveCharacter(*m_pVelmor);
    } else {
      m_nMissionState = kNotThisMission;
    }
  }
  return m_nMissionState == kThisMission && Table() != nullptr;
}

void ZWQ3MovementOnTable::ResolveAnimationIds() {
  // The constant serves both as the decided mission state and as the mission number compared here.
  // In another mission the pointer is null, and a waking then finishes in a single step.
  m_pWakeUp = ZProfileData::GetCurrentMission() == kThisMission ? m_pVelmor->GetAnimationByName(kWakeUpAnimation) : nullptr;
}

std::uint32_t ZWQ3MovementOnTable::Move(const ZMat3& rotation, const ZVec3& position, ZMat3& newRotation,
                                        ZVec3& newPosition, ZVec3& velocity) {
  velocity = ZVec3{0.0f, 0.0f, 0.0f};
  // The phase becomes a frame number for the root motion: with 51 frames, phase 0.4 is frame 20.
  if (m_bWaking && m_pWakeUp) {
    ZVec3 displacement;
    FollowReferenceAnimation(m_pWakeUp, m_fPhase * float(m_pWakeUp->m_nFrames - 1), rotation, position, newRotation,
                             newPosition, displacement, 0);
    return 0;
  }
  ZGEOM* table = Table();
  // Without a table, or waking without an animation, he stays where he is instead of being put
  // back on the table.
  if (!table || m_bWaking) {
    newRotation = rotation;
    newPosition = position;
    return 0;
  }
  ZMat3 tableRotation;
  ZVec3 tablePosition;
  table->GetWorldTransform(tableRotation, tablePosition);
  // Lying across the table: forward and side rows exchanged, the new side row negated.
  newRotation = tableRotation;
  // Exchanging two rows alone would mirror the matrix; negating one of them makes it a proper
  // rotation again.
  newRotation.row0 = tableRotation.row2;
  newRotation.row2 = ZVec3{-tableRotation.row0.x, -tableRotation.row0.y, -tableRotation.row0.z};
  newPosition = ZVec3{tablePosition.x, tablePosition.y + kTableRaise, tablePosition.z};
  return 0;
}

// The flag lets several callers ask for this while the character is added to the vision once.
void ZWQ3MovementOnTable::BecomeVisible() {
  if (m_bVisibleAgain) return;
  m_bVisibleAgain = true;
  if (ICharacterVision* vision = FindCharacterVision()) vision->AddCharacter(*m_pVelmor, ICharacterVision::kKindPlayer);
}

float ZWQ3MovementOnTable::SelectAnimation(const Animation::Header*& animation, const ZMat3&, const ZVec3&,
                                           const ZMat3&, const ZVec3&, std::uint32_t& flags) {
  // Something else took him over (a climb, a guide, an action): he gets up at once.
  if (m_pVelmor->IsInGuidedOrClimbingMode() && !m_bVisibleAgain) {
    // This sets the flag the condition tests, so the level control hears of the early rising a
    // single time.
    BecomeVisible();
    passivestates::TellLevelControl(passivestates::VelmorGetUp.Id());
  }
  flags = 0;
  animation = m_pWakeUp;
  // Before the waking he is shown in the wake-up animation's first frame, which serves as the
  // lying pose.
  if (!m_bWaking) return 0.0f;
  const int frames = m_pWakeUp ? m_pWakeUp->m_nFrames : 0;
  // With 51 frames and a step of 0.04 seconds the phase grows by 0.02, so the waking takes 2
  // seconds. Without a usable animation it jumps to the end, which also avoids dividing by zero.
  m_fPhase = frames > 1 ? m_fPhase + m_pVelmor->GetEngineFrameTime() * 25.0f / float(frames - 1) : 1.0f;
  if (m_fPhase > kVisiblePhase) BecomeVisible();
  if (m_fPhase < 1.0f) return m_fPhase;
  m_fPhase = 1.0f;
  // From here on IsActive answers false, so the state does not come back.
  m_bDone = true;
  animation = m_pVelmor->GetAnimationByName(kDoNothingAnimation);
  if (m_bHostageFollows) {
    BecomeVisible();
    passivestates::TellLevelControl(passivestates::TriggerHumanShield.Id());
  }
  return 0.0f;
}

// The priest's place is judged now and the answer kept until the animation ends, so what he does
// during the waking no longer matters.
void ZWQ3MovementOnTable::WakeUp() {
  m_bWaking = true;
  m_fPhase = 0.0f;
  m_bHostageFollows = false;
  ZGEOM* priest = m_pVelmor->FindLevelGeom(kPriestName);
  if (!priest) priest = passivestates::NamedLevelGeom(kPriestName);
  if (priest) {
    ZMat3 mine, theirs;
    ZVec3 origin, at;
    m_pVelmor->ZGEOM::GetWorldTransform(mine, origin);
    priest->GetWorldTransform(theirs, at);
    ZVec3 local;
    ZVec3::Sub(local, at, origin);
    // The offset is brought into the player's frame, where the limits apply: local x -100 with z
    // 90 passes, x -40 fails.
    ZVec3::InvRotateByMat3(local, mine);
    // A character faces against his forward row.
    ZVec3 toPlayer{origin.x - at.x, origin.y - at.y, origin.z - at.z};
    const float length = ZVec3::Length(toPlayer);
    // This is the cosine of the angle between his facing and the way to the player: 1 when he
    // looks straight at him, while 0.8 allows about 37 degrees. At zero distance it is 0, which
    // fails the test.
    const float facing = length > 0.0f ? -ZVec3::Dot(theirs.row0, toPlayer) / length : 0.0f;
    m_bHostageFollows = local.x > kPriestMinX && local.x < kPriestMaxX && local.z > kPriestMinZ &&
                        local.z < kPriestMaxZ && facing > kPriestFacing;
  }
  // The reference starts at frame 0 to match the phase set above, so the first waking step
  // measures its root motion from the beginning.
  SetReferenceAnimation(m_pWakeUp, 0.0f);
}

}  // namespace vq
