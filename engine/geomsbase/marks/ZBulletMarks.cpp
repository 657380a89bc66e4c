/*
 * Makes square bullet holes; slots, ageing and fading are left to ZProjectMarks, and nothing is
 * kept per mark here.
 */
#include "engine/geomsbase/marks/ZBulletMarks.h"

#include "engine/geomsbase/marks/ZMarksLinks.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"

namespace vq {

ZGeomClassEntry& ZBulletMarks::StaticClassEntry() { return geomclass::ZBulletMarks; }

ZBulletMarks::ZBulletMarks() { Configure(64, 32, 32, 0); }

int ZBulletMarks::AddBulletMark(const ZLineTest& hit, std::int32_t material, float size, std::uint32_t flag) {
  static const float kNoOffsets[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const int slot = AddMark(hit, material, size, size, kNoOffsets, flag);
  // Announced whether or not a decal was made.
  MaybeAnnounce(hit, kAnnounceBulletMark);
  return slot;
}

}  // namespace vq
