// The player character's health, the least of it: damage lowers m_fHealth and a player whose
// health runs out dies (the dead state bit). The near-death state, hit reactions, the pain
// voice, the vest's protection, the weapons' damage by distance and the HUD's health bar come
// with the rest of the health code.
#include <cstdint>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "velmor3/characters/zvelmor3actions/ZDamageInfo.h"

namespace vq {

bool ZVelmor3::ApplyDamage(float amount) {
  if (IsDead()) return false;
  m_fHealth -= amount;
  if (m_fHealth <= 0.0f) OnDeath(true, false);
  return true;
}

void ZVelmor3::ApplyHit(float amount, const ZVec3& point, const ZVec3& direction) {
  (void)point;
  (void)direction;
  ApplyDamage(amount);
}

void ZVelmor3::ApplyProjectileHit(const ZDamageInfo& hit) {
  if (IsDead()) return;
  ZGEOM* attacker = hit.m_rAttacker ? GetGeomFromRef(hit.m_rAttacker) : nullptr;
  if (!attacker) {
    Log("Player: a projectile hit from an attacker that no longer exists is ignored\n");
    return;
  }
  if (attacker == this) return;
  const ZSceneServices* scene = FindSceneServices();
  const std::int32_t now = scene ? std::int32_t(scene->GetGameTime()) : 0;
  if (now < m_tInvulnerableUntil) return;
  ApplyHit(hit.m_fAmount, hit.m_Hit.hitPoint, hit.m_Hit.segment);
}

bool ZVelmor3::OnDeath(bool presentation, bool forceRagdoll) {
  (void)presentation;
  (void)forceRagdoll;
  if (IsDead()) return false;
  ChangeStateFlags(kStateDown, 0);
  std::string path;
  GetPathName(path, false);
  Log("Player %s dies\n", path.c_str());
  return true;
}

}  // namespace vq
