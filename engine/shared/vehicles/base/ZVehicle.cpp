/*
 * Runs a vehicle's frame, messages and saved state by passing them to a mover and a move model,
 * either of which may be null. In a frame the time step is taken first, then the transforms are
 * shifted, the mover steps and the model follows, so both parts work from the same clock and
 * starting place. The path follower is owned here and only lent to the mover, so SetPathGeom must
 * detach it before replacing it. Loading depends on the same order as saving: path object, mover,
 * model.
 */
#include "engine/shared/vehicles/base/ZVehicle.h"

#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsbase/splines/ZEditorSpline.h"
#include "engine/geomsbase/splines/ZSHAPE.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZSerializeHelpers.h"
#include "engine/shared/vehicles/base/BaseMoveModel.h"
#include "engine/shared/vehicles/base/ZVehicleMessages.h"
#include "engine/shared/vehicles/movers/BaseMover.h"
#include "engine/shared/vehicles/pathfollow/SplinePathFinder.h"
#include "engine/shared/vehicles/pathfollow/StraitLinePathFinder.h"
#include "engine/shared/vehicles/pathfollow/ZEditorSplinePathFinder.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

static constexpr ZSceneValue kZVehicleValueRows[] = {
    {"m_rPathGeom", ZSceneValueType::kGeoms},
};
const ZSceneValues ZVehicle::s_SceneValues{kZVehicleValueRows, std::size(kZVehicleValueRows),
                                           &ZLNKOBJ::s_SceneValues};

ZVehicle::ZVehicle() = default;
// Defined here rather than in the header because destroying the unique_ptr needs the complete
// PathFinderIF, which the header only forward declares.
ZVehicle::~ZVehicle() = default;

bool ZVehicle::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                             const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_rPathGeom")) return ZLNKOBJ::SetSceneArray(stream, key, elements);
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, "ZVehicle")) return false;
  // Only the first reference counts, and an empty array gives 0, meaning no path object. The value
  // is just stored; SetPathGeom is what picks a follower.
  m_rPathGeomAtLoad = refs.empty() ? 0 : refs.front();
  return true;
}

void ZVehicle::OnInitStage0() {
  ZLinkBase::OnInitStage0();
  if (IsLeavingAfterInitStage()) return;
  m_pBaseGeom->GetWorldTransform(m_Current.rot, m_Current.pos);
  // All three transforms start equal, so the vehicle shows no movement before its first frame
  // update.
  m_Previous = m_Current;
  m_Initial = m_Current;
  EnableGeomUpdate(0x10);
}

float ZVehicle::GetGameSeconds() const {
  const ZSceneServices* scene = FindSceneServices();
  // Game time counts 1024 ticks a second: 1536 ticks give 1.5 s. Without scene services the time
  // is 0.
  return scene ? float(scene->GetGameTime()) / 1024.0f : 0.0f;
}

// OnFrameUpdate calls this first, so a step given through SetFrameSeconds lasts only until the
// next frame update.
void ZVehicle::TakeFrameTime() {
  if (g_pSys) {
    m_fFrameSeconds = g_pSys->FrameSeconds();
    return;
  }
  // Without a system interface (tools and tests that drive the scene clock only): the scene
  // time since the previous frame update.
  const ZSceneServices* scene = FindSceneServices();
  const std::int64_t now = scene ? std::int64_t(scene->GetGameTime()) : 0;
  // The first frame (-1 stored) and a clock that stands still or runs backwards give a step of 0.
  // From 1000 to 1512 ticks the step is 0.5 s.
  m_fFrameSeconds =
      m_LastFrameTicks >= 0 && now > m_LastFrameTicks ? float(now - m_LastFrameTicks) / 1024.0f : 0.0f;
  m_LastFrameTicks = now;
}

void ZVehicle::OnFrameUpdate() {
  TakeFrameTime();
  m_Previous = m_Current;
  m_pBaseGeom->GetWorldTransform(m_Current.rot, m_Current.pos);
  // Copied to a local before the mover runs, because members can no longer be read if the vehicle
  // is gone afterwards.
  const ZGEOMREF self = m_SelfRef;
  if (m_pMover) m_pMover->Update();
  // The mover's "PATHFINISHED" may end the vehicle's life through a handler.
  if (!GetGeomFromRef(self)) return;
  if (m_pMoveModel) m_pMoveModel->Update();
  ZLinkBase::OnFrameUpdate();
}

int ZVehicle::OnMessage(std::uint32_t message, std::uint32_t data) {
  if (message != 0) {
    if (message == vehiclemsg::ProjectileHit.Id()) {
      OnProjectileHit(data);
    } else if (message == vehiclemsg::PATHFINISHED.Id()) {
      OnPathFinished();
    }
  }
  // The link base gets the message too, after the vehicle has handled it.
  return ZLinkBase::OnMessage(message, data);
}

void ZVehicle::Hook117() {
  if (m_pMoveModel) m_pMoveModel->SyncToMover();
}

void ZVehicle::AfterLocalPose() {
  if (m_pMoveModel) m_pMoveModel->ModelHook();
}

void ZVehicle::OnModelPose(float* records, int bones) {
  if (m_pMoveModel) m_pMoveModel->UpdateAnimation(records, bones);
}

void ZVehicle::AfterModelPose() {
  if (m_pMoveModel) m_pMoveModel->LateUpdate();
}

void ZVehicle::SetMoveWithPath(bool on) {
  if (m_pMoveModel) m_pMoveModel->m_bMoveWithPath = on;
}

void ZVehicle::InitMovement() {
  if (m_pMoveModel) m_pMoveModel->Init();
  if (m_pMover) m_pMover->InitObstacles();
}

void ZVehicle::OnProjectileHit(std::uint32_t data) {
  if (m_pMoveModel) m_pMoveModel->OnProjectileHit(data);
}

void ZVehicle::OnPathFinished() {
  if (!m_pMoveModel) return;
  // Cleared before the model is told, so OnPathFinished can set the flag again without it being
  // overwritten here.
  m_pMoveModel->m_bMoveWithPath = false;
  m_pMoveModel->OnPathFinished();
}

void ZVehicle::SetPathObject(ZGEOM* geom) {
  if (m_pMover) m_pMover->SetPathObject(geom);
}

void ZVehicle::PlaceAt(const ZVec3& direction, const ZVec3& position) {
  ZMat3 matrix;
  ZMat3::SetFromDirection(matrix, &direction, nullptr);
  SetTransform(matrix, position);
  if (m_pMover) m_pMover->SetStartPosition(position);
  if (m_pMoveModel) m_pMoveModel->SetTransform(direction, position);
}

void ZVehicle::SetTransform(const ZMat3& matrix, const ZVec3& position) {
  // m_Previous keeps its value; the next OnFrameUpdate moves this transform into it.
  m_Current.rot = matrix;
  m_Current.pos = position;
  m_pBaseGeom->SetWorldTransform(matrix, position);
}

void ZVehicle::GetVehicleWorldTransform(ZMat3& matrix, ZVec3& position) const {
  m_pBaseGeom->GetWorldTransform(matrix, position);
}

void ZVehicle::SetPathGeom(ZGEOM* geom) {
  m_rPathGeom = GetRefFromGeom(geom);
  // The mover lets go of the old follower before reset destroys it; otherwise it would hold a
  // dangling pointer while the new one is chosen.
  if (m_pMover) m_pMover->SetPathFinder(nullptr);
  m_pPathFinder.reset();
  if (geom && geom->IsKindOf<ZSHAPE>()) {
    m_pPathFinder = std::make_unique<SplinePathFinder>();
    m_pPathFinder->SetShape(static_cast<ZSHAPE*>(geom));
  } else if (geom && geom->IsKindOf<ZEditorSpline>()) {
    m_pPathFinder = std::make_unique<ZEditorSplinePathFinder>();
    m_pPathFinder->SetEditorSpline(static_cast<ZEditorSpline*>(geom));
  } else {
    m_pPathFinder = std::make_unique<StraitLinePathFinder>();
  }
  if (m_pMover) m_pMover->SetPathFinder(m_pPathFinder.get());
}

void ZVehicle::Exchange(ISerializerStream* stream, bool writing) {
  ZLinkBase::Exchange(stream, writing);
  ISerializerStream& s = *stream;
  // Read into a local because SetPathGeom sets m_rPathGeom itself, together with the matching
  // follower.
  std::uint32_t pathGeom = m_rPathGeom;
  bool ok = SerializeKeyedUInt(s, "m_rPathGeom", pathGeom);
  // Must come before the mover's Serialize, which reads the follower's saved fields and so needs
  // the right kind of follower in place.
  if (!writing && ok) SetPathGeom(GetGeomFromRef(pathGeom));
  // After a first failure the remaining parts are not read, since ok short-circuits the calls.
  if (m_pMover) ok = ok && m_pMover->Serialize(s);
  if (m_pMoveModel) ok = ok && m_pMoveModel->Serialize(s);
  if (writing || (ok && !s.HasError())) return;
  std::string path;
  GetPathName(path, false);
  Log("Scene state: the vehicle %s: its saved mover and move model do not fit it; the load fails",
      path.c_str());
  GetGeomBuffer().MarkLoadDamaged();
}

}  // namespace vq
