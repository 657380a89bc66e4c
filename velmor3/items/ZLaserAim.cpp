/*
 * Finds where laser beams hit the world. Beams are queued with AddBeam, CustomDraw casts them all
 * and empties the queue, and GetDotPosition reads the hits, which stay until the next cast. Beams
 * therefore have to be added again for each draw.
 */
#include "velmor3/items/ZLaserAim.h"

#include "common/basic/ZLog.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZCollisionBase.h"
#include "engine/geomsbase/services/ZCollisionHit.h"
#include "engine/geomsbase/services/ZSceneServices.h"

namespace vq {

namespace laseraim {

// The record flags a beam meets; the shooter's record loses kShooterFlag for the cast.
constexpr std::uint32_t kBeamFilter = 6;
// One of the two bits in kBeamFilter (6 = 4 + 2).
constexpr std::uint32_t kShooterFlag = 2;

}  // namespace laseraim

namespace geomclass {

ZGeomClassEntry ZLaserAim(::vq::ZLaserAim::kClassConstant,
                          ZGeomClassInfo("ZLaserAim", sizeof(::vq::ZLaserAim), "ZSTDOBJ",
                                         ::vq::ZLaserAim::kClassConstant),
                          &CreateGeomOfClass<::vq::ZLaserAim>);

}  // namespace geomclass

ZGeomClassEntry& ZLaserAim::StaticClassEntry() { return geomclass::ZLaserAim; }

void ZLaserAim::OnInitStage0() {
  ZSTDOBJ::OnInitStage0();
  SetPosition(ZVec3{kParkedAt, kParkedAt, kParkedAt});
  // Publishes this object's reference under a level name, if there are scene services to hold it.
  if (ZSceneServices* scene = FindSceneServices())
    scene->SetLevelRef("rLaserAim", GetRefFromGeom(this));
}

void ZLaserAim::OnInitStage1() {
  ZSTDOBJ::OnInitStage1();
  for (ZVec3& dot : m_aDots) dot = ZVec3{kNoDot, kNoDot, kNoDot};
}

void ZLaserAim::AddBeam(const ZVec3& start, const ZVec3& end) {
  // Beams beyond kMaxBeams are dropped silently, which keeps the write inside the array.
  if (m_nBeams >= kMaxBeams) return;
  m_aBeams[m_nBeams++] = Beam{start, end};
}

bool ZLaserAim::GetDotPosition(ZVec3& out, int index) const {
  if (index < 0 || index >= kMaxBeams) return false;
  out = m_aDots[index];
  // Exact comparison works because empty slots are assigned this same constant; a dot counts as
  // missing only when all three coordinates match.
  return !(out.x == kNoDot && out.y == kNoDot && out.z == kNoDot);
}

void ZLaserAim::CastBeams(ZGEOM* ignore) {
  for (ZVec3& dot : m_aDots) dot = ZVec3{kNoDot, kNoDot, kNoDot};
  if (m_bHidden) {
    // The queue is emptied here too, so beams added while hidden are not cast later.
    m_nBeams = 0;
    return;
  }
  // The shooter's own body is left out of the tests, so a beam leaving from inside it goes on.
  ZBaseGeom* own = ignore ? ignore->GetBaseGeom() : nullptr;
  // Remembers whether the bit was set, so the restore below does not give it to a shooter that
  // lacked it.
  const std::uint32_t ownFlag = own ? own->m_Flags & laseraim::kShooterFlag : 0u;
  if (own) own->m_Flags &= ~laseraim::kShooterFlag;
  int dots = 0;
  for (int i = 0; i < m_nBeams; ++i) {
    ZVec3 delta;
    ZVec3::Sub(delta, m_aBeams[i].end, m_aBeams[i].start);
    ZCollisionHit hit;
    // A miss uses no slot: if beam 0 misses and beam 1 hits, the hit goes to dot 0, so dot indices
    // need not match beam indices.
    if (!GetCollisionWorld().LineTest(0, m_aBeams[i].start, delta, 1, int(laseraim::kBeamFilter), 1, 1, hit)) continue;
    ZVec3 at = delta;
    // A beam from x = 0 to x = 100 with fraction 0.25 puts its dot at x = 25.
    ZVec3::Scale(at, hit.fraction);
    ZVec3::Add(m_aDots[dots++], m_aBeams[i].start, at);
  }
  if (own) own->m_Flags |= ownFlag;
  m_nBeams = 0;
}

bool ZLaserAim::CustomDraw(ZDrawBufferSimple* /*draw*/, const ZCameraView* /*view*/) {
  // The cast runs on each draw, while the flag below limits the log line to the first.
  CastBeams(GetGeomFromRef(m_rShooter));
  if (!m_bToldUndrawn) {
    m_bToldUndrawn = true;
    Log("Laser aim \"%s\": the laser dots are found but not drawn (their sprites are not part of the game yet)",
        GetBaseGeom()->GetDisplayName());
  }
  return false;
}

}  // namespace vq
