/*
 * Frames a two-person conversation with a fixed camera. Setting or swapping the actors resolves
 * their references, finds both head points and tries four over-the-shoulder shots, each moved
 * forward until rays to both heads hit nothing. The better pair is stored as framing 1 and 2. The
 * per-frame query only hands back framing 1, so the picture stays still until the actors are set
 * or swapped again, or a framing is placed by hand. Entering and leaving the mode touch only the
 * active flag and the field of view, not the framing.
 */
#include "velmor3/camera/ZWQ3CameraDialog.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsbase/services/ZCollisionQuery.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"
#include "velmor3/camera/ZWQ3Camera.h"
#include "velmor3/camera/ZWQ3CameraProperties.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

namespace vq {

namespace wq3dialog {
using namespace wq3cameraprops;
using C = ZWQ3CameraDialog;

constexpr float kShort = 1.0f / 8192.0f;

void Mat3Field(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  stream->SerializeFloatArray(stream->GetKeyId(p.name), p.Member<ZMat3>(object)->Floats(), 9);
}
// Writes the four head points as one run of 12 floats, starting at the first one's x; the count
// must change with the size of m_aHeads.
void Vec3sField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  stream->SerializeFloatArray(stream->GetKeyId(p.name), &p.Member<ZVec3>(object)->x, 12);
}
void FloatsField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  stream->SerializeFloatArray(stream->GetKeyId(p.name), p.Member<float>(object), 4);
}

// Each row uses one function for both directions, and the stream key comes from the name string,
// so renaming a row changes the key its value is stored under.
const RTP::cProperty kProperties[] = {
    {"m_bActive", kSave, OffsetOf<C>(&C::m_bActive), BoolField, BoolField},
    {"m_rActor1", kSave, OffsetOf<C>(&C::m_rActor1), IntField, IntField},
    {"m_rActor2", kSave, OffsetOf<C>(&C::m_rActor2), IntField, IntField},
    {"m_aHeads", kSave, OffsetOf<C>(&C::m_aHeads), Vec3sField, Vec3sField},
    {"m_mFraming1", kSave, OffsetOf<C>(&C::m_mFraming1), Mat3Field, Mat3Field},
    {"m_mFraming2", kSave, OffsetOf<C>(&C::m_mFraming2), Mat3Field, Mat3Field},
    {"m_vFraming1", kSave, OffsetOf<C>(&C::m_vFraming1), Vec3Field, Vec3Field},
    {"m_vFraming2", kSave, OffsetOf<C>(&C::m_vFraming2), Vec3Field, Vec3Field},
    {"m_aBlend", kSave, OffsetOf<C>(&C::m_aBlend), FloatsField, FloatsField},
};
}  // namespace wq3dialog

// Identity matrices give the camera a valid rotation if it is asked for one before any framing has
// been computed.
ZWQ3CameraDialog::ZWQ3CameraDialog(ZWQ3Camera* camera) : ZWQ3CameraBase(camera) {
  ZMat3::SetIdentity(m_mFraming1);
  ZMat3::SetIdentity(m_mFraming2);
}

const RTP::cDescriptor* ZWQ3CameraDialog::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{ZWQ3CameraBase::GetPropertyDescriptor(), wq3dialog::kProperties,
                                           int(std::size(wq3dialog::kProperties))};
  return &descriptor;
}

void ZWQ3CameraDialog::GetMatrixAndPosition(ZMat3& matrix, ZVec3& position) {
  matrix = m_mFraming1;
  position = m_vFraming1;
}

// The push is not guarded by m_bActive, so each Enter needs exactly one Exit to keep the
// field-of-view stack balanced.
void ZWQ3CameraDialog::Enter() {
  m_bActive = true;
  if (s_pCamera) s_pCamera->PushFov(kFov);
}

void ZWQ3CameraDialog::Exit() {
  if (s_pCamera) s_pCamera->PopFov();
  m_bActive = false;
}

// A null actor is stored as reference 0. The actors are kept as references and resolved anew on
// every ComputeFraming, and the blend values are cleared even if that fails.
void ZWQ3CameraDialog::SetActors(ZGEOM* first, ZGEOM* second) {
  m_rActor1 = first ? GetRefFromGeom(first) : 0;
  m_rActor2 = second ? GetRefFromGeom(second) : 0;
  ComputeFraming();
  std::fill(std::begin(m_aBlend), std::end(m_aBlend), 0.0f);
}

// The references stay exchanged even when one does not resolve and the old framing remains. Unlike
// SetActors, this leaves the blend values alone.
void ZWQ3CameraDialog::SwapActors() {
  std::swap(m_rActor1, m_rActor2);
  ComputeFraming();
}

// Framing 2 and the actor references are untouched, so a later SwapActors replaces this placement
// if both actors resolve.
void ZWQ3CameraDialog::SetFrom(const ZVec3& position, const ZVec3& lookAt) {
  std::fill(std::begin(m_aBlend), std::end(m_aBlend), 0.0f);
  m_vFraming1 = position;
  ZVec3 direction;
  ZVec3::Sub(direction, lookAt, position);
  ZMat3::SetFromDirection(m_mFraming1, &direction, nullptr);
}

// The actor must not be null; ComputeFraming checks that first. An actor that is no character, or
// has no neck bone, yields its own origin.
ZVec3 ZWQ3CameraDialog::HeadOf(ZGEOM* actor) const {
  ZVec3 head{0.0f, 0.0f, 0.0f};
  // The player looking through his own eyes, or crouched low, is framed at a fixed low head.
  if (ZVelmor3* player = GetPlayer(); player && static_cast<ZGEOM*>(player) == actor) {
    if (player->IsInFirstPersonCamera() || (player->m_nStanceFlags & ZVelmor3::kStanceCrouchSneak) != 0) {
      // Clearing the flag changes the player's state, so a later call takes the neck bone instead,
      // unless he is in first person or the flag has been set again.
      player->m_nStanceFlags &= ~ZVelmor3::kStanceCrouchSneak;
      return kPlayerLowHead;
    }
  }
  if (actor->IsKindOf<ZIKLNKOBJ>()) {
    auto* character = static_cast<ZIKLNKOBJ*>(actor);
    const int neck = character->GetNeckBone();
    if (neck >= 0) character->GetBonePosition(neck, head);
  }
  return head;
}

bool ZWQ3CameraDialog::ComputeFraming() {
  ZGEOM* first = GetGeomFromRef(m_rActor1);
  ZGEOM* second = GetGeomFromRef(m_rActor2);
  if (!first || !second) return false;
  m_aHeads[0] = HeadOf(first);
  m_aHeads[1] = HeadOf(second);
  ZGEOM* actors[2] = {first, second};
  for (int i = 0; i < 2; ++i) {
    ZMat3 rotation;
    ZVec3 origin, local = m_aHeads[i];
    // The rise is added in the actor's own frame, before the rotation, so it tilts with the actor.
    // The low player head at 154 becomes 164.
    local.y += kHeadRise;
    actors[i]->GetWorldTransform(rotation, origin);
    ZMat3::RotateVec(m_aHeads[2 + i], local, rotation);
    ZVec3::AddTo(m_aHeads[2 + i], origin);
  }
  const ZVec3& h1 = m_aHeads[2];
  const ZVec3& h2 = m_aHeads[3];
  ZVec3 line;
  ZVec3::Sub(line, h2, h1);
  ZMat3 across;
  ZMat3::SetFromDirection(across, &line, nullptr);
  float bias1 = 0.0f, bias2 = 0.0f;
  if (ZVec3::Dot(across.row2, h1) < 0.0f)
    bias1 = kPairBias;
  else
    bias2 = kPairBias;

  ZMat3 r[4];
  ZVec3 p[4];
  // Right from one head and left from the other lie on the same side of the line between them, so
  // both shots of a pair keep the actors on the same sides of the picture.
  const float s1 = Shot(h1, h2, true, r[0], p[0]);
  const float s2 = Shot(h2, h1, false, r[1], p[1]);
  const float s3 = Shot(h1, h2, false, r[2], p[2]);
  const float s4 = Shot(h2, h1, true, r[3], p[3]);
  // A pair is worth its worse shot. With scores 1.0 and 0.4 against 0.8 and 0.6 and the bias on
  // the second pair, 0.4 beats 0.1 and the first pair wins. Scores move in steps of 0.2, so the
  // biased pair needs a lead of at least 0.6.
  const int pair = std::min(s1, s2) + bias1 > std::min(s3, s4) + bias2 ? 0 : 2;
  m_mFraming1 = r[pair];
  m_vFraming1 = p[pair];
  m_mFraming2 = r[pair + 1];
  m_vFraming2 = p[pair + 1];
  return true;
}

float ZWQ3CameraDialog::Shot(const ZVec3& speaker, const ZVec3& listener, bool right, ZMat3& rotation,
                             ZVec3& position) const {
  ZVec3 line;
  ZVec3::Sub(line, listener, speaker);
  ZMat3 frame;
  ZMat3::SetFromDirection(frame, &line, nullptr);
  position = speaker;
  ZVec3::AddScaledTo(position, frame.row2, right ? kShoulderSide : -kShoulderSide);
  ZVec3::AddScaledTo(position, frame.row0, -kShoulderBack);
  // The listener is turned a quarter of the view's width off the middle of the picture.
  ZCAMERA* camera = s_pCamera ? s_pCamera->GetCameraGeom() : nullptr;
  // Without a camera geom the angle is zero and the shot looks straight at the listener.
  const float quarter = (camera ? camera->m_fFov : 0.0f) * 0.25f;
  ZMat3 turn;
  ZMat3::SetAxisAngle(turn, right ? -quarter : quarter, ZVec3{0.0f, 1.0f, 0.0f});
  ZVec3 toListener, aim;
  ZVec3::Sub(toListener, listener, position);
  ZMat3::RotateVec(aim, toListener, turn);
  ZMat3::SetFromDirection(rotation, &aim, nullptr);
  int steps = 0;
  for (int i = 0; i < kMaxSteps; ++i) {
    if (IsViewClear(position, speaker) && IsViewClear(position, listener)) break;
    // The step follows the turned view direction, and the rotation is not recomputed. Two steps
    // move the camera 20 forward and score 0.6; after five the score is 0 and the last position is
    // used untested.
    ZVec3::AddScaledTo(position, rotation.row0, kStep);
    ++steps;
  }
  return float(kMaxSteps - steps) * kStepScore;
}

bool ZWQ3CameraDialog::IsViewClear(const ZVec3& from, const ZVec3& to) {
  ZVec3 segment;
  ZVec3::Sub(segment, to, from);
  const float length = ZVec3::Length(segment);
  // Points this close together give no usable direction, so they count as clear.
  if (length < wq3dialog::kShort) return true;
  const float reach = length + kClearLengthen;
  ZMat3 frame;
  ZMat3::SetFromDirection(frame, &segment, nullptr);
  ZVec3 delta;
  ZVec3::ScaleTo(delta, frame.row0, reach);
  ZVec3 centre;
  ZVec3::AddScaled(centre, from, delta, 0.5f);
  ZCollisionBase& world = GetCollisionWorld();
  ZCollisionQuery* query = world.BeginQuery(std::size_t(kQueryBufferBytes));
  // Without a query nothing can be tested, and the view counts as clear. Past this point the query
  // must reach EndQuery.
  if (!query) return true;
  query->SetBox(frame, centre, ZVec3{kClearOffset, kClearOffset, 0.5f * reach});
  // The level is gathered once, and all five rays are cast against that result.
  query->Collect(kCollectFlags);
  const ZVec3 offsets[5] = {{0.0f, 0.0f, 0.0f},
                            {kClearOffset, 0.0f, 0.0f},
                            {-kClearOffset, 0.0f, 0.0f},
                            {0.0f, kClearOffset, 0.0f},
                            {0.0f, -kClearOffset, 0.0f}};
  float nearest = 1.0f;
  for (const ZVec3& offset : offsets) {
    ZVec3 start;
    ZMat3::RotateVec(start, offset, frame);
    ZVec3::AddTo(start, from);
    ZCollisionHit hit;
    if (query->RayCast(hit, start, delta, false)) nearest = std::min(nearest, hit.fraction);
  }
  world.EndQuery(query);
  // The rays run 10 past the target, so a hit just behind the head also blocks: at length 190 the
  // reach is 200, and a hit at 194 gives 0.97.
  return nearest >= 1.0f;
}

}  // namespace vq
