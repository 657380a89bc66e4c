// ZWeaponTest ("ZGROUP_WeaponTest"): a debug event on a group that shows one weapon at a time
// from a group of weapon templates. It collects the weapon templates among the group's
// children (at most kMaxTemplates, in child order; more are left out with a log line), makes a
// weapon of the current one under its own geom, trigger down, placed by its attach box at the
// origin turned a quarter turn about z, and makes it again whenever the current template
// changes. It registers the "FireShot2Control" binding script with the action manager; the
// inputs it binds are read by the game's weapon code.
//
// Scene values: "m_rTemplates" (geoms: the group of weapon templates).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"

namespace vq {

class ZGROUP;
class ZItemTemplateWeapon;

class ZWeaponTest final : public CBaseEvent<ZGROUP>, public IScenePropertyTarget {
 public:
  static constexpr int kMaxTemplates = 100;

  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // The binding script, the template table, index 0, the first weapon; per-frame updates.
  void OnInit() override;
  // A new weapon when the current template is not the weapon's.
  void OnFrameUpdate() override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  bool SetSceneProperty(ISerializerStream&, const ZPackedItem&) override { return false; }
  static const ZSceneValues s_SceneValues;

  // The weapon of the current template, made again (the old one deleted).
  void CreateTestWeapon();
  // Chooses the template the next frame shows (clamped to the table).
  void SetCurrentIndex(int index);
  int GetTemplateCount() const { return m_nTemplates; }
  ZGEOMREF GetTestWeapon() const { return m_rWeapon; }

  ZGEOMREF m_rTemplates = 0;
  ZGEOMREF m_Templates[kMaxTemplates] = {};
  int m_nTemplates = 0;
  ZGEOMREF m_rWeapon = 0;
  int m_nCurrent = 0;
};

void LinkWeaponTest();

}  // namespace vq
