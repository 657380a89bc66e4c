// ZPlayer: pushes by moving geoms ("MSG_MOVEMODIFY"). A moving level object asks, before it
// moves, whether and how far it may move into the player. A free push (share above 1.0) is
// the player's to resolve: it steps out of the way in its next move, sweeping against the
// geom's box at the end of the geom's move, or stands on the geom when the geom would carry
// it more than 50 units. A limited move (share up to 1.0) is answered with the share of the
// move that keeps the geom clear of the player, found by halving steps.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "common/basic/ZAssert.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZSTDOBJ.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/buffers/ZMoveModifyRecord.h"
#include "engine/geomsextend/player/ZPlayer.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/zstdlib/math/ZLineTest.h"

namespace vq {

namespace playerpush {

constexpr float kMinMove = 1.0f / 8192.0f;
constexpr float kSlabHalfThickness = 20.0f;
constexpr float kCarryDistance = 50.0f;
constexpr float kMinStep = 0.0001f;
constexpr float kMaxStep = 0.5f;
// The search's step keeps each probe within about one degree of turn or half a unit of move.
constexpr float kOneDegree = 0.017453292f;
constexpr float kMaxProbeMove = 0.5f;
constexpr std::uint32_t kCollisionFilter = 32;

// (outer) after (inner): p' = outer.rot * (inner.rot * p + inner.pos) + outer.pos.
void Compose(ZMat3& rotation, ZVec3& position, const ZMat3& outerRotation, const ZVec3& outerPosition,
             const ZMat3& innerRotation, const ZVec3& innerPosition) {
  ZMat3 r = innerRotation;
  ZMat3::RotateRowsByMat3(r, outerRotation);
  ZVec3 p;
  ZMat3::RotateVec(p, innerPosition, outerRotation);
  ZVec3::Add(p, p, outerPosition);
  rotation = r;
  position = p;
}

// The inverse of a rigid transform.
void Invert(ZMat3& rotation, ZVec3& position, const ZMat3& inRotation, const ZVec3& inPosition) {
  ZMat3 r;
  ZMat3::Transpose(r, inRotation);
  ZVec3 p;
  ZMat3::InvRotateVec(p, inPosition, inRotation);
  rotation = r;
  position = ZVec3{-p.x, -p.y, -p.z};
}

// Whether the name holds "ground" in any case.
bool NamesGround(const char* name) {
  static const char kWord[] = "ground";
  for (const char* at = name; at && *at; ++at) {
    int i = 0;
    while (kWord[i] && at[i] && std::tolower(static_cast<unsigned char>(at[i])) == kWord[i]) ++i;
    if (!kWord[i]) return true;
  }
  return false;
}

// The world position of the head bone (standard channel 7) raised by 20, else the origin.
ZVec3 HeadPoint(ZIKLNKOBJ& body) {
  ZMat3 rotation;
  ZVec3 position{0.0f, 0.0f, 0.0f};
  const int bone = body.GetChannelBone(7);
  if (bone >= 0 && body.GetBoneTransform(bone, rotation, position)) body.m_pBaseGeom->LocalToWorldPoint(position);
  else body.GetWorldPosition(position);
  position.y += 20.0f;
  return position;
}

constexpr int kMaxGroundCandidates = 64;
// The collision world's selectors are render node types. The ground search asks for groups
// (3), but the world keeps no group among its dynamic records: a character's body is a record
// of its own (node type 0), so the search asks for those too, or it would never find one.
constexpr std::uint32_t kGroundSelectors[] = {3, 0};
constexpr int kGroundLineMode = 34;
// The line between the two heads is tested against the rooms' standard objects (walls, floors,
// crates): the world's line test walks the static tree of one node type, and "every type"
// (0xFFFFFFFF) names no tree at all.
constexpr std::uint32_t kGroundLineNodeType = 0;

}  // namespace playerpush

void ZPlayer::SetContactTransform(const ZMat3& viewRotation, const ZVec3& viewPosition) {
  ZGEOM* contact = GetGeomFromRef(GetContactGeom());
  m_ContactRotation = viewRotation;
  m_vContactPosition = viewPosition;
  if (!contact) {
    ZMat3::SetIdentity(m_ContactRotation);
    m_vContactPosition = ZVec3{0.0f, 0.0f, 0.0f};
    return;
  }
  contact->m_pBaseGeom->TransformToLocal(m_ContactRotation, m_vContactPosition);
}

void ZPlayer::OnMoveModify(ZMoveModifyRecord& push) {
  ZBaseGeom* record = push.record;
  if (!record) return;
  ZMat3 viewRotation;
  ZVec3 viewPosition;
  GetViewTransform(viewRotation, viewPosition);

  if (push.share <= 1.0f) {
    ZVec3 position;
    ZMat3 rotation;
    push.resultShare = ComputeMoveModifyShare(position, rotation, record, push.startRotation, push.startPosition,
                                              push.endRotation, push.endPosition, viewRotation, viewPosition);
    push.endPosition = position;
    push.endRotation = rotation;
    push.handled = 1;
    return;
  }

  // A free push.
  ZGEOM* geom = record->GetGeom();
  const ZGEOMREF geomRef = geom ? GetRefFromGeom(geom) : 0;
  if (geomRef != 0 && geomRef == GetContactGeom()) return;
  ZCollisionBase& world = GetCollisionWorld();
  ZCollisionQuery* query = world.IsQueryActive() ? nullptr : world.BeginQuery(0);
  if (!query) return;

  // The geom's poses in the world.
  ZMat3 startRotation = push.startRotation, endRotation = push.endRotation;
  ZVec3 startPosition = push.startPosition, endPosition = push.endPosition;
  if (ZBaseGeom* parent = record->GetParent()) {
    parent->TransformToWorld(startRotation, startPosition);
    parent->TransformToWorld(endRotation, endPosition);
  }
  // The record's box need not be centred on its origin.
  const ZVec3 boxCentre = record->GetCenter();
  ZVec3 endCentre;
  ZMat3::RotateVec(endCentre, boxCentre, endRotation);
  ZVec3::AddTo(endCentre, endPosition);
  SetQueryBoxAroundMove(*query, viewPosition, viewPosition);
  query->SetObstacleBox(endRotation, endCentre, push.halfSize);
  ZVec3 pushedOut = viewPosition;
  if (!query->PushPointOutOfObstacle(pushedOut, m_vCollisionHalfSize)) {
    world.EndQuery(query);
    return;
  }

  ZVec3 motion;
  ZVec3::Sub(motion, push.endPosition, push.startPosition);
  if (m_bMovementFree && ZVec3::LengthSq(motion) > playerpush::kMinMove * playerpush::kMinMove) {
    // The face of the geom's box that leads its motion, as a slab: a player already against
    // it cannot be pushed out of the way, the move is refused.
    ZVec3 local;
    ZMat3::InvRotateVec(local, motion, push.startRotation);
    const float c[3] = {local.x, local.y, local.z};
    int k = c[1] > c[0] ? 1 : 0;
    if (c[2] > c[k]) k = 2;
    ZVec3 slab = push.halfSize;
    float* slabAxes[3] = {&slab.x, &slab.y, &slab.z};
    const float halfK = *slabAxes[k];
    *slabAxes[k] = playerpush::kSlabHalfThickness;
    ZVec3 face = boxCentre;
    float* faceAxes[3] = {&face.x, &face.y, &face.z};
    *faceAxes[k] += c[k] > 0.0f ? halfK : -halfK;
    ZMat3 geomRotation;
    ZVec3 geomPosition;
    record->GetWorldTransform(geomRotation, geomPosition);
    ZVec3 centre;
    ZMat3::RotateVec(centre, face, geomRotation);
    ZVec3::Add(centre, centre, geomPosition);
    query->SetObstacleBox(geomRotation, centre, slab);
    ZVec3 probe = viewPosition;
    if (query->PushPointOutOfObstacle(probe, slab)) {
      world.EndQuery(query);
      return;
    }
    ReservedE(&push);
  }

  ZVec3 carried;
  ZVec3::Sub(carried, pushedOut, viewPosition);
  if (ZVec3::Length(carried) > playerpush::kCarryDistance) {
    SetContactGeom(geomRef);
    world.EndQuery(query);
    return;
  }
  m_Push.startRotation = startRotation;
  m_Push.startPosition = startPosition;
  m_Push.endRotation = endRotation;
  m_Push.endPosition = endPosition;
  m_Push.halfSize = push.halfSize;
  m_Push.record = record;
  m_Push.endCentre = endCentre;
  m_Push.active = true;
  world.EndQuery(query);
}

float ZPlayer::ComputeMoveModifyShare(ZVec3& position, ZMat3& rotation, ZBaseGeom* record, const ZMat3& startRotation,
                                      const ZVec3& startPosition, const ZMat3& endRotation,
                                      const ZVec3& endPosition, const ZMat3& playerRotation,
                                      const ZVec3& playerPosition) {
  // 1. The smallest step: about one degree of turn or half a unit of move.
  const float m = std::min({ZVec3::Dot(startRotation.row0, endRotation.row0),
                            ZVec3::Dot(startRotation.row1, endRotation.row1),
                            ZVec3::Dot(startRotation.row2, endRotation.row2)});
  const float u = (1.0f - m) * 0.5f;
  const float v = (1.0f - std::cos(playerpush::kOneDegree)) * 0.5f;
  const float stepRotation = u == 0.0f ? 1.0f : v / u;
  ZVec3 move;
  ZVec3::Sub(move, endPosition, startPosition);
  const float d = ZVec3::Length(move);
  const float stepPosition = d == 0.0f ? 1.0f : playerpush::kMaxProbeMove / d;
  const float limit = std::clamp(std::min(stepRotation, stepPosition), playerpush::kMinStep, playerpush::kMaxStep);

  // 2.-3.
  rotation = startRotation;
  position = startPosition;
  float result = 0.0f;
  ZGEOM* geom = record ? record->GetGeom() : nullptr;
  VQ_ASSERT_MSG(!(geom && geom->IsKindOf<ZGROUP>()), "a group cannot ask to push the player");
  if (!geom || !geom->IsKindOf<ZSTDOBJ>()) return 0.0f;

  // 4. The player in the space of the geom's poses.
  ZMat3 playerLocalRotation = playerRotation;
  ZVec3 playerLocalPosition = playerPosition;
  if (ZBaseGeom* parent = record->GetParent()) parent->TransformToLocal(playerLocalRotation, playerLocalPosition);
  ZMat3 geomWorldRotation;
  ZVec3 geomWorldPosition;
  record->GetWorldTransform(geomWorldRotation, geomWorldPosition);
  ZCollisionBase& world = GetCollisionWorld();

  // 5. Halving steps towards the end pose; at most log2(1 / 0.0001) + 1 probes.
  float step = 1.0f;
  float share = 0.0f;
  while (step > limit) {
    share += step;
    ZMat3 probeRotation;
    ZMat3::Interpolate(probeRotation, startRotation, endRotation, share);
    ZVec3 probePosition = move;
    ZVec3::Scale(probePosition, share);
    ZVec3::Add(probePosition, probePosition, startPosition);
    // The player relative to the geom at the probe pose, carried to where the geom's
    // collision is now.
    ZMat3 inverseRotation, relativeRotation, testRotation;
    ZVec3 inversePosition, relativePosition, testPosition;
    playerpush::Invert(inverseRotation, inversePosition, probeRotation, probePosition);
    playerpush::Compose(relativeRotation, relativePosition, inverseRotation, inversePosition, playerLocalRotation,
                        playerLocalPosition);
    playerpush::Compose(testRotation, testPosition, geomWorldRotation, geomWorldPosition, relativeRotation,
                        relativePosition);
    if (world.TestObjectBox(record, playerpush::kCollisionFilter, testPosition, testRotation,
                            m_vCollisionHalfSize)) {
      share -= step;
    } else {
      rotation = probeRotation;
      position = probePosition;
      result = share;
    }
    step *= 0.5f;
    if (share >= 1.0f) break;
  }
  return result;
}

ZGEOMREF ZPlayer::FindGround(const ZVec3& offset, const ZVec3& halfExtents) {
  ZMat3 viewRotation;
  ZVec3 viewPosition;
  GetViewTransform(viewRotation, viewPosition);
  ZVec3 centre;
  ZMat3::RotateVec(centre, offset, viewRotation);
  ZVec3::Add(centre, centre, viewPosition);
  ZGEOMREF found[playerpush::kMaxGroundCandidates];
  int count = 0;
  for (std::uint32_t selector : playerpush::kGroundSelectors)
    count += GetCollisionWorld().FindObjectsInBox(found + count, playerpush::kMaxGroundCandidates - count,
                                                  int(selector), viewRotation, centre, halfExtents, 2, false, true,
                                                  true);
  const ZSceneServices* scene = FindSceneServices();
  ZGEOM* rootGeom = scene ? scene->GetRootGeom() : nullptr;
  ZTreeGroup* root = rootGeom && rootGeom->IsKindOf<ZTreeGroup>() ? static_cast<ZTreeGroup*>(rootGeom) : nullptr;
  const ZVec3 from = playerpush::HeadPoint(*this);
  float best = 1e38f;
  ZGEOMREF result = 0;
  auto consider = [&](ZGEOM* geom) {
    if (!geom || geom == this || !playerpush::NamesGround(geom->GetName())) return;
    if (!geom->IsKindOf(&geomclass::ZActor) || !IsValidInteractionTarget(geom)) return;
    ZVec3 boxCentre = geom->m_pBaseGeom->GetCenter();
    geom->m_pBaseGeom->LocalToWorldPoint(boxCentre);
    boxCentre.y += 25.0f;
    ZVec3 local;
    ZVec3::Sub(local, boxCentre, centre);
    ZMat3::InvRotateVec(local, local, viewRotation);
    if (std::fabs(local.x) > halfExtents.x || std::fabs(local.y) > halfExtents.y || std::fabs(local.z) > halfExtents.z)
      return;
    ZVec3 to = playerpush::HeadPoint(*static_cast<ZIKLNKOBJ*>(geom));
    if (root) {
      ZLineTest test;
      test.start = from;
      ZVec3::Sub(test.segment, to, from);
      if (root->LineTestWorld(test, playerpush::kGroundLineNodeType, playerpush::kGroundLineMode, 1, 0)) return;
    }
    ZVec3 apart;
    ZVec3::Sub(apart, boxCentre, viewPosition);
    const float distance = ZVec3::Length(apart);
    if (distance < best) {
      best = distance;
      result = GetRefFromGeom(geom);
    }
  };
  for (int i = 0; i < count; ++i) {
    ZGEOM* geom = GetGeomFromRef(found[i]);
    if (!geom) continue;
    consider(geom);
    // The collision object may stand for one part of a body: its siblings are asked too.
    if (ZGROUP* group = geom->m_pBaseGeom->GetParentGroup())
      for (ZBaseGeom* sibling = group->GetFirstChild(); sibling; sibling = sibling->GetNextSibling())
        if (sibling->GetGeom() != geom) consider(sibling->GetGeom());
  }
  return result;
}

}  // namespace vq
