// ZIKLNKOBJ: bone access, the eyes and the head height, hit zones, the move-speed query, foot
// dust, the sound engine's tracking, and the pelvis position packed with the pose.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/enginedata/particles/ZParticleController.h"
#include "engine/enginedata/particles/ZParticleTemplate.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZGeomSoundEngine.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/containers/CCom.h"

namespace vq {

namespace iklinkedbones {

// The eyes sit this far above the root bone.
constexpr float kEyeHeight = 115.0f;
// Foot dust: the sideways spread and the rise of a particle's velocity.
constexpr float kDustSpread = 200.0f;
constexpr float kDustRise = 5.0f;
// The pelvis position is packed halved into signed bytes.
constexpr float kPelvisPackScale = 0.5f;

// A uniform number in [0, 1]; the middle without a system interface.
float DustRandom() { return g_pSys ? g_pSys->RandomUnit(__FILE__, __LINE__) : 0.5f; }

}  // namespace iklinkedbones

using namespace iklinkedbones;

bool ZIKLNKOBJ::GetBoneTransform(int bone, ZMat3& rotation, ZVec3& position) {
  if (!m_pBones || bone < 0) return false;
  return m_pBones->GetBoneTransform(rotation, position, unsigned(bone), *this);
}

bool ZIKLNKOBJ::GetBoneRotation(int bone, ZMat3& rotation) {
  ZVec3 position;
  return GetBoneTransform(bone, rotation, position);
}

bool ZIKLNKOBJ::GetBonePosition(int bone, ZVec3& position) {
  ZMat3 rotation;
  return GetBoneTransform(bone, rotation, position);
}

ZVec3& ZIKLNKOBJ::GetHeadHeightPoint(ZVec3& out) const {
  out = ZVec3{0.0f, m_fHeadHeight, 0.0f};
  m_pBaseGeom->LocalToWorldPoint(out);
  return out;
}

void ZIKLNKOBJ::GetEyeTransform(ZMat3& rotation, ZVec3& position) {
  ZMat3 bone;
  ZVec3 bonePosition{0.0f, 0.0f, 0.0f};
  if (!GetBoneTransform(0, bone, bonePosition)) ZMat3::SetIdentity(bone);
  position = bonePosition;
  position.y += kEyeHeight;
  // Levelled: up is the world's, forward keeps only its heading.
  rotation = bone;
  rotation.row1 = ZVec3{0.0f, 1.0f, 0.0f};
  ZVec3::Cross(rotation.row0, rotation.row2, rotation.row1);
  ZVec3::Normalize(rotation.row0);
  ZVec3::Cross(rotation.row2, rotation.row1, rotation.row0);
  ZVec3::Normalize(rotation.row2);
  m_pBaseGeom->RotateToWorld(rotation);
  m_pBaseGeom->LocalToWorldPoint(position);
}

std::uint16_t& ZIKLNKOBJ::GetHitZoneAtPoint(std::uint16_t& out, const ZVec3& point, const ZVec3& direction) {
  out = 0;
  ZVec3 local = point;
  m_pBaseGeom->WorldToLocalPoint(local);
  const ZSkeletonPrim* skeleton = GetSkeleton();
  const int bone = FindBoneAtPoint(local);
  if (skeleton && bone >= 0 && bone < skeleton->BoneCount())
    out = skeleton->definitions[std::size_t(bone)].hitZone;
  ZMat3 world;
  ZVec3 origin;
  m_pBaseGeom->GetWorldTransform(world, origin);
  if (ZVec3::Dot(direction, world.row0) >= 0.0f) out = std::uint16_t(out | 0x100);
  return out;
}

float ZIKLNKOBJ::QueryMoveSpeed() {
  ZSceneServices* scene = FindSceneServices();
  ZROOM* room = ZROOM::EnclosingRoomOf(m_pBaseGeom);
  if (!scene || !room) return 0.0f;
  const std::uint16_t message = scene->RegisterMessageName("MSG_CANMOVE");
  if (message == 0) return 0.0f;
  CCom block;
  ZMessagePayload<CCom*> payload(&block);
  SendMessageTo(room, message, payload.Handle());
  float speed = 0.0f;
  block.GetFloatKind("fcmpersecond", &speed);
  return speed;
}

void ZIKLNKOBJ::PlaceFootprint(float seconds, int footBone) {
  if (!GetRenderEntry()) return;
  ZGEOM* dust = GetGeomFromRef(m_pFootDustTemplate);
  if (!dust || !dust->IsKindOf<ZParticleTemplate>()) return;
  const std::uint32_t index = static_cast<ZParticleTemplate*>(dust)->m_ControllerIndex;
  ZSceneServices* scene = FindSceneServices();
  ZGEOM* controller = scene ? GetGeomFromRef(scene->GetParticleController()) : nullptr;
  if (index == 0 || !controller || !controller->IsKindOf<ZParticleController>()) return;
  ZVec3 foot{0.0f, 0.0f, 0.0f};
  ZVec3 bonePosition;
  if (footBone >= 0 && GetBonePosition(footBone, bonePosition)) foot.y = bonePosition.y;
  m_pBaseGeom->LocalToWorldPoint(foot);
  const ZVec3 velocity{kDustSpread * (DustRandom() - 0.5f), kDustRise, kDustSpread * (DustRandom() - 0.5f)};
  static_cast<ZParticleController*>(controller)->EmitParticle(index, foot, velocity, SecondsToTicks(seconds));
}

void ZIKLNKOBJ::PackPose(const float* records, const ZBoneDefinition* definitions) {
  ZLNKOBJ::PackPose(records, definitions);
  const int pelvis = GetPelvisBone();
  if (pelvis < 0 || m_PackedPose.size() < std::size_t(pelvis + 1) * 4) return;
  // Halved into signed bytes: the pelvis may stand up to 254 units from the root. Further out
  // it is held at the edge rather than wrapping round to the other side; a position that is
  // not a number packs as the root's own.
  const float* position = records + Animation::kBoneRecordFloats * pelvis + 9;
  for (int axis = 0; axis < 3; ++axis) {
    const float v = std::isfinite(position[axis]) ? position[axis] : 0.0f;
    const float halved = std::clamp(v * kPelvisPackScale, -128.0f, 127.0f);
    m_PackedPose[std::size_t(axis)] = std::int8_t(halved);
  }
}

void ZIKLNKOBJ::UnpackPose(float* records, int first, const ZSkeletonPrim& skeleton) const {
  const int pelvis = GetPelvisBone();
  if (first != 0 || pelvis != 1 || skeleton.BoneCount() < 2 || m_PackedPose.size() < 8) {
    ZLNKOBJ::UnpackPose(records, first, skeleton);
    return;
  }
  float* root = records;
  std::fill(root, root + 2 * Animation::kBoneRecordFloats, 0.0f);
  ZMat3 identity;
  ZMat3::SetIdentity(identity);
  std::memcpy(root, &identity, sizeof identity);
  const std::int8_t* in = m_PackedPose.data() + 4;
  ZQuat q{float(in[0]), float(in[1]), float(in[2]), float(in[3])};
  if (in[0] == 0 && in[1] == 0 && in[2] == 0 && in[3] == 0) q = ZQuat{0.0f, 0.0f, 0.0f, 1.0f};
  ZQuat::Normalize(q);
  ZMat3 rotation;
  ZMat3::FromQuat(rotation, q);
  const ZVec3 position{float(m_PackedPose[0]) / kPelvisPackScale, float(m_PackedPose[1]) / kPelvisPackScale,
                       float(m_PackedPose[2]) / kPelvisPackScale};
  float* record = records + Animation::kBoneRecordFloats;
  std::memcpy(record, &rotation, sizeof rotation);
  std::memcpy(record + 9, &position, sizeof position);
  ZLNKOBJ::UnpackPose(records, 2, skeleton);
}

void ZIKLNKOBJ::RegisterWithSoundEngine(bool on) {
  if (ZGeomSoundEngine* engine = FindGeomSoundEngine()) engine->TrackGeom(this, on);
}

}  // namespace vq
