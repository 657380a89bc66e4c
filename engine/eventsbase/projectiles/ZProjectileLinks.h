// What projectiles and shot reactions ask of the rest of the game: the level's material
// description table (by column name), weapons and their templates, the characters a shot may
// pass, the crowd, the blood switch and light switches. The character and item framework and
// the game install their answers with SetProjectileLinks; the base answers with the scene
// database's material table, the crowd's own answers (ICrowdTarget) and "nothing" for the rest
// (no weapon template, no damage figure, no characters, no light switch), so the events keep
// their own values.
#pragma once

#include <cstdint>

#include "engine/geomsbase/buffers/ZSceneRefs.h"

namespace vq {

class ZBaseGeom;
class ZGEOM;
struct ZLineTest;
struct ZVec3;

// A cell of the material table: a geom reference (value type 4), a float (type 2) or an integer.
struct ZMaterialCell {
  std::uint32_t type = 0;
  std::uint32_t word = 0;
  // The cell as a number: a float cell's value, else the integer.
  float AsFloat() const;
  ZGEOMREF AsGeom() const { return type == 4 ? word : 0; }
};

class IProjectileLinks {
 public:
  virtual ~IProjectileLinks() = default;
  // The cell of `column` for `material` (1-based); false when the level has no table, no such
  // column or no such material.
  virtual bool GetMaterialCell(const char* column, std::int32_t material, ZMaterialCell& out) const;
  // Whether the level's table has the column.
  virtual bool HasMaterialColumn(const char* column) const;
  // The weapon item's template (0 when the geom is no weapon or has none).
  virtual ZGEOMREF GetWeaponTemplate(ZGEOM* /*weapon*/) const { return 0; }
  // The sound-list id of a weapon template (its weapon sounds); 0 when it has none.
  virtual std::uint32_t GetWeaponSoundList(ZGEOM* /*weaponTemplate*/) const { return 0; }
  // The weapon template's damage at a distance flown; false when the geom is no weapon.
  virtual bool GetWeaponDamage(ZGEOM* /*weapon*/, float /*distance*/, float& /*damage*/) const { return false; }
  // The weapon's impact force at a distance flown (full up to the near range, falling linearly
  // to 0 at the far range); false when the game has no such figure for the geom.
  virtual bool GetWeaponImpactForce(ZGEOM* /*weapon*/, float /*distance*/, float& /*force*/) const { return false; }
  // Whether a weapon template plays impact sounds.
  virtual bool HasImpactSounds(ZGEOM* /*weaponTemplate*/) const { return false; }
  // Up to `capacity` characters of the game's character list; the count written.
  virtual int GetCharacters(ZGEOM** /*out*/, int /*capacity*/) const { return 0; }
  virtual bool IsCharacterDown(ZGEOM* /*character*/) const { return false; }
  // The crowd (the level value "rCrowd"): panic around a point, and its own segment test,
  // through the crowd's ICrowdTarget; nothing (no hit) for a geom that is no crowd.
  virtual void PanicAround(ZGEOM* crowd, const ZVec3& point, float radius);
  virtual bool CrowdLineTest(ZGEOM* crowd, ZLineTest& test);
  // The system's blood switch (the ini option "NoBlood" turns it off).
  virtual bool IsBloodOn() const;
  // The game's blood hook: a factor for a character and a value; 1.0 without a hook.
  virtual float BloodFactor(ZGEOM* /*character*/, float /*value*/) const { return 1.0f; }
  // Whether the character's body is drawn (blood only flies from a visible body).
  virtual bool IsBodyVisible(ZGEOM* /*character*/) const { return true; }
  // The volume of the bone at a standard channel of a linked object; 0 when unknown.
  virtual float GetBoneVolume(ZGEOM* /*character*/, int /*channel*/) const { return 0.0f; }
  // A shot-out light: its light switch turns its master off for good. False when the geom
  // carries no light switch.
  virtual bool BreakLight(ZGEOM* /*lightSwitchGeom*/) { return false; }
};

// Installs (null removes) the links; returns the previous ones.
IProjectileLinks* SetProjectileLinks(IProjectileLinks* links);
// The installed links, or the base's answers.
IProjectileLinks& GetProjectileLinks();

namespace projectile {
// The geom named by a level value (a geom reference), null when absent or stale.
ZGEOM* LevelGeom(const char* name);
// Game time now in seconds.
float NowSeconds();
// The scene's segment test from start over segment (mode 6: the walls and characters of
// categories 2 and 4) through the rooms' static geoms and the dynamic geoms; fills the test
// (hit geom, fraction, point, triangle in the record's space, material in result[0]) and
// gives the record hit (which may have no geom). False without a hit.
bool SceneLineTest(ZLineTest& test, ZBaseGeom** record = nullptr);
}  // namespace projectile

}  // namespace vq
