// ZShotActivate ("ZSTDOBJ_ShotActivate", "ShotActivate"): breaks its geom once enough damage
// arrived. Hits ("ProjectileHit": 1.0, or the weapon's damage at the distance flown) and
// splashes ("ExplosionSplash": the fourth float) count only above the threshold and come off
// the health; when it reaches 0 or less the object breaks, once: its lights go out (the
// "LightFlicker" and "AffectedByLightSwitch" events of the geom or its parent are deleted, and
// the room's first light switch is broken), the geoms of the activate list are switched on in
// place (an allocate-many group is cloned there instead; their roaming dynamic pieces move
// under the scene root and start), the delete list is deleted (the geom itself last, which
// ends the event) and the event stops. Projectiles pass a geom that will be deleted when it
// breaks. "ExplosionSplashDelayed" makes a splash of 10 damage two frames later.
//
// Each shot-activate is listed in its room's ZRoomShotActivateList (made when missing) while
// it runs; an object directly under the scene root is listed nowhere.
//
// Scene values: "m_bBroken", "m_rDuplicateReceiver" (one geom), "m_nDelay" (frames, 0 to 255),
// "m_ActivateList" and "m_DeleteList" (geoms), "m_fHealth", "m_fThreshold"; a value out of
// its range (a delay outside 0 to 255, a health or threshold that is no finite number) is
// refused with a log line. Saved games keep broken, the duplicate receiver, the delay and the
// health; a saved delay outside 0 to 255 or a health that is no finite number is refused
// with a log line and the object stays as its scene set it up.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZBaseGeom;
class ZSTDOBJ;
struct ZExplosionSplash;

class ZShotActivate final : public CBaseEvent<ZSTDOBJ>, public IScenePropertyTarget {
 public:
  static constexpr int kSplashDelayFrames = 2;
  static constexpr float kDelayedSplashDamage = 10.0f;

  ZShotActivate();
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  void Load(ISerializerStream* stream) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;

  void OnInit() override;
  void OnStart() override;
  void OnStop() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  void OnFrameUpdate() override;

  // Lists (or with `remove` unlists) the owner in its room's shot-activate list.
  void RegisterWithRoom(bool remove);

  std::vector<ZGEOMREF> m_ActivateList;
  std::vector<ZGEOMREF> m_DeleteList;
  bool m_bBroken = false;
  ZGEOMREF m_rDuplicateReceiver = 0;
  std::int32_t m_nDelay = 0;  // frames, 0 to 255
  float m_fHealth = 0.0f;
  float m_fThreshold = 0.0f;

 private:
  // The damage of a hit or splash; false for a message that does not damage.
  void TakeDamage(std::uint16_t message, std::uint32_t data);
  void Break(ZBaseGeom* struck, const ZExplosionSplash* splash);
  void PutOutLights();
  void SwitchOn(ZGEOMREF ref, ZBaseGeom* struck, const ZExplosionSplash* splash);
  bool InDeleteList(ZGEOMREF ref) const;
  bool StillHere(ZEVENTREF self) const;

  std::uint16_t m_ProjectileHit = 0, m_CanPenetrate = 0, m_AdjustSoundGraph = 0, m_NotifyDuplicate = 0,
                m_Activate = 0, m_Splash = 0, m_SplashDelayed = 0;
};

// ZShotPenetrate ("ZSTDOBJ_ShotPenetrate", "ShotPenetrate"): projectiles pass its geom.
class ZShotPenetrate final : public CBaseEvent<ZSTDOBJ> {
 public:
  ZShotPenetrate();
  int OnMessage(std::uint16_t message, std::uint32_t data) override;

 private:
  std::uint16_t m_CanPenetrate = 0;
};

void LinkShotReactions();

}  // namespace vq
