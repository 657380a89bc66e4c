// The player's footsteps: the walking state's cycle sets each foot down (ZMovementBase counts
// the first foot 0 and places its footprint on the first foot bone); the sound plays at that
// foot, in the room he stands in, on the floor material he last stood on, unless his stance
// keeps him quiet.
#include "velmor3/characters/zvelmor3/ZVelmor3.h"

#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/services/ZCollisionBase.h"

namespace vq {

namespace velmor3steps {
// The state flag of sneaking (the movement modes' walk table).
constexpr std::uint32_t kStateSneak = 0x400;
// Units above the feet where the room he stands in is looked for (above a floor's own slab).
constexpr float kRoomProbeHeight = 50.0f;
}  // namespace velmor3steps

bool ZVelmor3::AreFootstepsSilent() const {
  const std::int32_t stance = m_nStanceFlags;
  if (stance & (kStanceCrouch | kStanceCrouchMove)) return true;
  if (stance & kStanceCrouchedAny) return true;
  const bool sneaking = (GetStateFlags() & velmor3steps::kStateSneak) != 0 || (stance & kStanceSneak) != 0;
  return sneaking && !(stance & kStanceCrouchMove);
}

void ZVelmor3::OnFootstep(std::uint32_t foot) {
  // The character's feet are numbered the other way round: its foot 0 is the second foot
  // bone, its foot 1 the first.
  PlayFootstepSound(foot == 0 ? 1 : 0);
}

ZSoundInstanceHandle ZVelmor3::PlayFootstepSound(std::int32_t foot) {
  if (AreFootstepsSilent()) return 0;
  return ZPlayer::PlayFootstepSound(foot);
}

ZGEOM* ZVelmor3::GetFootstepSoundGeom() {
  // The rooms around a point a little above his feet; a backdrop gives way to the room inside
  // it.
  ZMat3 rotation;
  ZVec3 centre;
  GetViewTransform(rotation, centre);
  centre.y += velmor3steps::kRoomProbeHeight;
  ZROOM* rooms[2] = {};
  const int found = GetCollisionWorld().FindRoomsAtPoint(centre, rooms, 2);
  if (found <= 0 || !rooms[0]) return nullptr;
  if (found == 2 && rooms[1] && rooms[0]->IsKindOf<ZBackdrop>()) return rooms[1];
  return rooms[0];
}

}  // namespace vq
