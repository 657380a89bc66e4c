/*
 * Turns the owner's world transform and the follower's look-ahead point into two navigation boxes,
 * and plays the engine's sounds through handles kept between calls. InitObstacles has to run
 * first: it stores the path finder and marks the boxes as built, and UpdateObstacles does nothing
 * before that. From then on each update works out how many boxes are wanted, then adds, moves or
 * removes them according to whether they are registered. The sound methods share the handles in
 * m_Sound and start nothing without a sound engine or an owner geom.
 */
#include "engine/shared/vehicles/movers/BaseMover.h"

#include <cmath>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/navigation/ZPathFinderAccess.h"
#include "engine/navigation/pf4/ZInterface.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/shared/vehicles/movers/ZMoverOwner.h"
#include "engine/shared/vehicles/pathfollow/PathFinderIF.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace {

// How much larger than the vehicle the body box and the warning box are (x and z).
constexpr float kBodyBoxScale = 1.03f;
constexpr float kWarningBoxScale = 1.5f;
// The warning box stands this many of its own half lengths ahead on the path.
constexpr float kWarningBoxAhead = 1.5f;
constexpr std::int32_t kBodyMask = 1;
constexpr std::int32_t kWarningMask = 2;

// Points an obstacle's u axis along the ground part of `direction`; a vertical or zero
// direction leaves it as it was.
void Orient(ZNavObstacle& obstacle, const ZVec3& direction) {
  const float length = std::sqrt(direction.x * direction.x + direction.z * direction.z);
  // The negated test also turns away a NaN length. For (3, 7, 4) the length is 5, which gives c =
  // 0.6 and s = 0.8.
  if (!(length >= BaseMover::kTiny)) return;
  obstacle.c = direction.x / length;
  obstacle.s = direction.z / length;
}

}  // namespace

BaseMover::BaseMover(ZMoverOwner* owner) : m_pOwner(owner) {
  m_Obstacles[0].Reset();
  m_Obstacles[1].Reset();
}

BaseMover::~BaseMover() {
  // A scene unloads its navigation before it deletes its geoms: boxes that stand on a path
  // finder which is gone are forgotten rather than removed from freed memory.
  const ZPathFinderAccess* access = GetPathFinderAccess();
  if (!access || access->GetPathFinder() != m_pNav) m_pNav = nullptr;
  RemoveObstacle(m_Obstacles[0]);
  RemoveObstacle(m_Obstacles[1]);
  ReleaseSounds();
}

ZGEOM* BaseMover::OwnerGeom() const { return m_pOwner ? m_pOwner->GetMoverGeom() : nullptr; }

float BaseMover::GameSeconds() {
  const ZSceneServices* scene = FindSceneServices();
  // Game time runs at 1024 units to the second, so 2560 gives 2.5.
  return scene ? float(scene->GetGameTime()) / 1024.0f : 0.0f;
}

float BaseMover::FrameSeconds() { return g_pSys ? g_pSys->FrameSeconds() : 0.0f; }

// --- Obstacles

void BaseMover::InitObstacles() {
  ZGEOM* geom = OwnerGeom();
  if (!geom) return;
  // Both boxes have to leave the old path finder before m_pNav is replaced, because RemoveObstacle
  // goes through m_pNav.
  RemoveObstacle(m_Obstacles[0]);
  RemoveObstacle(m_Obstacles[1]);
  const ZPathFinderAccess* access = GetPathFinderAccess();
  m_pNav = access ? access->GetPathFinder() : nullptr;

  const ZVec3& half = geom->m_pBaseGeom->GetSize();
  ZMat3 rotation;
  ZVec3 position;
  geom->GetWorldTransform(rotation, position);

  // m_vWarningBoxSize serves the body box first and ends up with the warning box's size, which
  // UpdateObstacles relies on. A half length of 200 gives 206 here and 300 below.
  m_vWarningBoxSize = ZVec3{kBodyBoxScale * half.x, half.y, kBodyBoxScale * half.z};
  m_Obstacles[0].MakeBox(m_vWarningBoxSize.x, m_vWarningBoxSize.z, kBodyMask);
  Orient(m_Obstacles[0], rotation.row0);
  if (m_pNav) m_pNav->AddObstacleAt(m_Obstacles[0], position);

  m_vWarningBoxSize = ZVec3{kWarningBoxScale * half.x, half.y, kWarningBoxScale * half.z};
  m_Obstacles[1].MakeBox(m_vWarningBoxSize.x, m_vWarningBoxSize.z, kWarningMask);
  // The warning box is built but not registered here; UpdateObstacles adds it once the vehicle
  // moves and has a follower.
  Orient(m_Obstacles[1], rotation.row0);
  m_nObstacles = 2;
}

int BaseMover::GetWantedObstacles() const {
  const ZGEOM* geom = OwnerGeom();
  if (!geom || (geom->m_pBaseGeom->GetFlags() & kGeomDisabled)) return 0;
  // The product is the distance covered in the look-ahead time. With the default 6 s, speeds below
  // about 0.00002 units per second count as rest, and so do negative ones.
  return GetSpeed() * m_fLookAheadTime < kTiny ? 1 : 2;
}

void BaseMover::PlaceObstacle(ZNavObstacle& obstacle, const ZVec3& position, const ZVec3& direction,
                              bool moving) {
  // The axis is set first, so that the box is added or moved with its new heading. A registered
  // box at rest is left where it is, while an unregistered one is added at any speed. The caller
  // has to make sure that m_pNav is set.
  Orient(obstacle, direction);
  if (!obstacle.IsRegistered())
    m_pNav->AddObstacleAt(obstacle, position);
  else if (moving)
    m_pNav->MoveObstacleTo(obstacle, position);
}

void BaseMover::RemoveObstacle(ZNavObstacle& obstacle) {
  if (m_pNav && obstacle.IsRegistered()) m_pNav->RemoveObstacle(obstacle);
}

void BaseMover::UpdateObstacles() {
  if (m_nObstacles == 0 || !m_pNav) return;
  const int wanted = GetWantedObstacles();
  const bool moving = GetSpeed() > 0.0f;
  if (wanted >= 1) {
    ZMat3 rotation;
    ZVec3 position;
    // The geom cannot be null here, since GetWantedObstacles answers 0 without one.
    OwnerGeom()->GetWorldTransform(rotation, position);
    PlaceObstacle(m_Obstacles[0], position, rotation.row0, moving);
  } else {
    RemoveObstacle(m_Obstacles[0]);
  }
  PathFinderIF* follower = GetPathFinder();
  if (wanted < 2 || !follower) {
    RemoveObstacle(m_Obstacles[1]);
    return;
  }
  // With a warning half length of 300 the box is placed 450 units ahead along the path.
  const float ahead = kWarningBoxAhead * m_vWarningBoxSize.z;
  ZVec3 point{0.0f, 0.0f, 0.0f}, direction{0.0f, 0.0f, 0.0f};
  follower->GetPointAhead(point, ahead);
  follower->GetDirectionAhead(direction, ahead);
  PlaceObstacle(m_Obstacles[1], point, direction, moving);
}

void BaseMover::Update() { UpdateObstacles(); }

bool BaseMover::SerializeWarningBox(ISerializerStream& stream, ZVec3& size) {
  // The three floats are handled as an array starting at x, so x, y and z must stay adjacent and
  // in this order. Values are range-checked on reading only.
  const bool ok = SerializeKeyedFloats(stream, "m_vWarningBoxSize", &size.x, 3);
  if (stream.IsWriting()) return ok;
  return ok && std::isfinite(size.x) && std::isfinite(size.y) && std::isfinite(size.z) && size.x >= 0.0f &&
         size.y >= 0.0f && size.z >= 0.0f;
}

void BaseMover::RegisterBodyAfterLoad() {
  ZGEOM* geom = OwnerGeom();
  if (m_nObstacles == 0 || !m_pNav || !geom) return;
  // The box is taken out and added again because a load may have put the vehicle elsewhere, and
  // PlaceObstacle would not move a registered box while the speed is 0.
  RemoveObstacle(m_Obstacles[0]);
  ZMat3 rotation;
  ZVec3 position;
  geom->GetWorldTransform(rotation, position);
  Orient(m_Obstacles[0], rotation.row0);
  m_pNav->AddObstacleAt(m_Obstacles[0], position);
}

bool BaseMover::Serialize(ISerializerStream& stream) {
  if (stream.IsWriting()) return SerializeWarningBox(stream, m_vWarningBoxSize) && !stream.HasError();
  ZVec3 size = m_vWarningBoxSize;
  if (!SerializeWarningBox(stream, size) || stream.HasError()) {
    Log("vehicles: a saved mover does not load: its warning box is missing or out of range");
    return false;
  }
  // The loaded size only changes how far ahead the warning box is placed; both boxes keep the
  // dimensions InitObstacles gave them.
  m_vWarningBoxSize = size;
  RegisterBodyAfterLoad();
  return true;
}

// --- Engine sounds

void BaseMover::StartEngineLoop() {
  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  ZGEOM* geom = OwnerGeom();
  if (!engine || !geom || m_Sound.loopPlaying) return;
  // The loop is played afresh: an instance left over from before (faded out, or never
  // started) goes first.
  if (m_Sound.loopInstance) engine->ReleaseInstance(m_Sound.loopInstance);
  const ZVec3 origin{0.0f, 0.0f, 0.0f};
  m_Sound.loopInstance =
      geom->PlaySound(nullptr, origin, m_pOwner->GetEngineSound(kEngineSoundLoop), 0, 0, 0);
  if (m_Sound.loopInstance) engine->FadeInInstance(m_Sound.loopInstance, kLoopFadeIn, 1.0f);
  // Set even if PlaySound returned 0, so that later calls do not try again until StopEngine clears
  // it.
  m_Sound.loopPlaying = true;
}

void BaseMover::PlayOnce(std::int32_t variation) {
  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  ZGEOM* geom = OwnerGeom();
  if (!engine || !geom) return;
  // m_pOwner is valid at this point, because OwnerGeom got the geom through it.
  const std::int32_t sound = m_pOwner->GetEngineSound(variation);
  if (!sound) return;
  // Played at the vehicle and left to end on its own.
  geom->PlaySound(nullptr, ZVec3{0.0f, 0.0f, 0.0f}, sound, 0, 0, 0);
}

void BaseMover::StartEngine() {
  // The start sound plays on every call, even when the loop is already running and StartEngineLoop
  // leaves it alone.
  PlayOnce(kEngineSoundStart);
  StartEngineLoop();
}

void BaseMover::StopEngine() {
  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  if (!engine || !OwnerGeom()) return;
  std::uint32_t flags = 0;
  if (m_Sound.loopPlaying && m_Sound.loopInstance && engine->GetInstanceFlags(m_Sound.loopInstance, flags) &&
      (flags & kInstanceActive))
    engine->FadeOutInstance(m_Sound.loopInstance, kLoopFadeOut);
  // The handle is kept so that the fade can run to its end; StartEngineLoop or ReleaseSounds
  // releases it later.
  m_Sound.loopPlaying = false;
  PlayOnce(kEngineSoundStop);
}

void BaseMover::KeepTurnSound() {
  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  ZGEOM* geom = OwnerGeom();
  if (!engine || !geom) return;
  std::uint32_t flags = 0;
  // An instance whose flags can't be read counts as finished. TurnStep calls this each frame of a
  // turn, so a sound shorter than the turn is played again.
  if (m_Sound.turnInstance &&
      (!engine->GetInstanceFlags(m_Sound.turnInstance, flags) || !(flags & kInstanceActive))) {
    engine->ReleaseInstance(m_Sound.turnInstance);
    m_Sound.turnInstance = 0;
  }
  if (!m_Sound.turnInstance) {
    const ZVec3 origin{0.0f, 0.0f, 0.0f};
    m_Sound.turnInstance =
        geom->PlaySound(nullptr, origin, m_pOwner->GetEngineSound(kEngineSoundTurn), 0, 0, 0);
  }
}

void BaseMover::ReleaseSounds() {
  ZGeomSoundEngine* engine = FindGeomSoundEngine();
  if (engine) {
    if (m_Sound.loopInstance) engine->ReleaseInstance(m_Sound.loopInstance);
    if (m_Sound.turnInstance) engine->ReleaseInstance(m_Sound.turnInstance);
  }
  // The handles are forgotten even when there is no engine left to release them to.
  m_Sound = EngineSound{};
}

}  // namespace vq
