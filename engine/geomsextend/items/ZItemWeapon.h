// ZItemWeapon, the item made from a weapon template: a gun, knife or grenade a character holds.
// It keeps the loaded ammunition template and the rounds in the clip, the fire mode and the
// trigger, and maps the item states to the weapon's activities: IS_ACTIVATE fires, IS_EXTRA1
// reloads, IS_EXTRA2 chambers, each until IS_NORMAL.
//
// Rules:
// - Firing runs in per-frame updates between StartFiring and the end of the burst (or a stop
//   request). A burst is 1 shot in WO_MANUAL and WO_SEMIAUTO, 3 in WO_FULLAUTO3 and the whole
//   clip in WO_FULLAUTO, never more than the rounds in the clip.
// - Shots come from the loaded ammunition template's ring of pre-made projectiles, each sent
//   "Activate" with a ZProjectileLaunch record; the holder gets "WeaponFired" after each shot.
// - A shot starts at the template's muzzle exit box while the holder is in view (its record's
//   flag 0x1000), else 125 up and 200 ahead of the holder's right-hand hold. Only a holder in
//   view shows the muzzle effects (smoke, fire, the ejected cartridge, or a clone of an
//   allocate-many effects group); the muzzle light flashes for the frame of every shot.
// - Set-up clones the template's part templates, its "Slide" and "Clip" onto the weapon and its
//   muzzle light ("Omni01" of the effects group) under the scene root; they go with the weapon.
// - Weapons not held by a player fire at most kMaxShotsPerFrame shots together in one frame; a
//   weapon over the limit waits for the next frame. A frame is one value of the game clock.
// - While the infinite-ammunition flag is set the clip reads 999; rounds still go down.
// - Saved games: the properties. Rounds, burst and fire mode are checked when restored: a
//   value the weapon cannot hold is logged and refused (the safe value is kept).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/geomsextend/items/ZItem.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZItemTemplateWeapon;

class ZItemWeapon : public ZItem {
  VQ_GEOM_CLASS(ZItemWeapon)

 public:
  static constexpr std::int32_t kClassConstant = 0x1007D2;
  // Non-player shots in one frame, all weapons together.
  static constexpr int kMaxShotsPerFrame = 3;
  // What the clip reads while the infinite-ammunition flag is set.
  static constexpr std::uint32_t kInfiniteRounds = 999;
  // After a reload the next shot waits this long (about 0.1 s) whatever the shot interval.
  static constexpr std::int32_t kReloadPauseTicks = 102;
  // Per-frame update request bit of the firing updates.
  static constexpr std::uint32_t kFiringUpdate = 0x10;

  ZItemWeapon();
  ~ZItemWeapon() override;

  // The item's, then the weapon's (saved games; the rounds in both channels).
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  // The item's state, then the restored values checked (see the file comment).
  void Exchange(ISerializerStream* stream, bool writing) override;
  // Only the pickup action: a weapon asks for per-frame updates when it fires.
  void OnInitStage1() override;
  // The item's; a restored firearm takes its effects' emitters again (they are not saved).
  void OnInitStage3() override;
  // Firing: bursts, the shot limiter, the end of a burst or a stop request.
  void OnFrameUpdate() override;
  // The item's template and holder, and from another weapon its loaded ammunition.
  void CopyFrom(ZGEOM* other) override;
  bool AcceptsTemplate(const ZGEOM* templ) const override;
  // The item's, then "rounds=N mode=N ammo=NAME parts=N light=0|1".
  void DescribeSelf(std::string& out) const override;
  // Scene values: the item's, and "m_RoundsInClip" (int, 0 to 100000; a firearm fills its clip
  // at set-up whatever the level says).
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  ZItemTemplateAmmo* GetLoadedAmmoTemplate() const override { return GetAmmoTemplate(); }
  int GetPickupPriority() const override;
  // The item's set-up, then: the first compatible ammunition loaded, the first allowed fire
  // mode, trigger up, the attach box ("PosBox_Hand" first) and, for a firearm, a full clip.
  void UpdateStates() override;
  // Starts or ends the activities (see the file comment); IS_HIDE disables the weapon and any
  // other state enables it. A state outside the six handled ones is a programmer error.
  bool SetState(ITEMSTATE state, ZItemStateMessage* data = nullptr) override;

  virtual void DeleteViaTemplate();
  // Null or an ammunition template (anything else is a programmer error).
  virtual void SetAmmoTemplate(ZItemTemplateAmmo* ammo);
  virtual ZItemTemplateAmmo* GetAmmoTemplate() const;
  // By reference, unchecked: GetAmmoTemplate answers null for anything but ammunition.
  void SetLoadedAmmoTemplate(ZGEOMREF ammo) { m_rAmmoTemplate = ammo; }
  virtual void SetShotOffset(const ZVec3& offset) { m_vShotOffset = offset; }
  // The offset; true when it is not zero.
  virtual bool GetShotOffset(ZVec3& out) const;
  virtual const ZVec3& GetShotOffsetVector() const { return m_vShotOffset; }
  virtual WEAPONOPERATION GetFireMode() const { return m_FireMode; }
  virtual void SetFireMode(WEAPONOPERATION mode) { m_FireMode = mode; }
  virtual void CycleFireMode();
  // The template's muzzle exit box in the weapon's space; identity without one.
  virtual void GetMuzzleTransform(ZMat3& rotation, ZVec3& position) const;
  virtual ZGEOM* GetMuzzleBox() const;
  // The muzzle exit box carried into world space by the carry transform.
  virtual void GetMuzzleWorldPosition(ZVec3& out);
  virtual ZItemTemplateWeapon* GetWeaponTemplate() const;
  virtual bool IsTriggerDown() const { return m_bTriggerDown; }
  // Down only when asked and the clip is not empty.
  virtual void SetTriggerDown(bool on);
  // kInfiniteRounds while the infinite-ammunition flag is set, else the rounds.
  virtual std::uint32_t GetRoundsInClip() const;
  virtual void SetRoundsInClip(std::uint32_t rounds) { m_RoundsInClip = rounds; }
  // The template's clip capacity, else the loaded ammunition's clip size; -1 without either.
  virtual std::int32_t GetClipCapacity() const;
  // Always for a weapon that is not a firearm; else trigger down and the shot interval passed.
  virtual bool CanFireNow() const;
  virtual void SetCountsRounds(bool on) { m_bCountsRounds = on; }
  virtual int GetRoundsPerLoadStep() const { return 1; }
  virtual void OnReloadStarted();
  // Trigger down; the next shot comes kReloadPauseTicks from now.
  virtual void OnReloadFinished();
  virtual void AnimateReloadParts();
  virtual void OnChamberStarted();
  virtual void OnChamberFinished();
  // Sizes the burst by the fire mode and asks for per-frame updates; OnCannotFire when there
  // is no burst or the trigger is up. Nothing without ammunition.
  virtual void StartFiring();
  // Sets the stop request when the firing updates run; returns their event, else null.
  virtual ZEventBase* StopFiring();
  // One shot: the ammunition's projectiles launched from the muzzle, the slide animated and
  // the holder told. Nothing without a holder.
  virtual void Fire();
  virtual void OnCannotFire() {}
  virtual void AnimateSlide();
  virtual void OnProjectileLaunched(ZGEOM* /*projectile*/) {}
  // The message the weapon sends its holder after each shot ("WeaponFired"; 0 when the scene
  // had no message registry as the weapon was made).
  std::uint16_t GetWeaponFiredMessage() const { return m_MsgWeaponFired; }
  // A clone of `source` under `parent` (enabled when asked) without the source's own state
  // event, at the local transform of `transformSource`, initialised; null when the clone or
  // its init stages fail.
  virtual ZGEOM* CreatePart(ZGEOM* source, ZGEOM* transformSource, ZGROUP* parent, bool enable);
  // Where a shot starts and which way it faces (see Fire).
  void GetShotTransform(ZMat3& rotation, ZVec3& position);

  // The cheat menu's infinite-ammunition flag, shared by every weapon.
  static void SetInfiniteAmmo(bool on);
  static bool IsInfiniteAmmo();
  // Shots fired by all weapons in the current frame (the limiter's count).
  static int ShotsThisFrame();

  // The parts cloned at set-up (their references, in template order).
  REFTAB& GetParts() { return *m_pParts; }
  ZGEOM* GetSlide() const { return GetGeomFromRef(m_rSlide); }
  ZGEOM* GetClip() const { return GetGeomFromRef(m_rClip); }
  ZGEOM* GetMuzzleLight() const { return GetGeomFromRef(m_rMuzzleLight); }
  bool IsFiring() const { return m_bFiring; }
  bool IsReloading() const { return m_bReloading; }
  bool IsChambering() const { return m_bChambering; }
  std::uint32_t GetBurstLeft() const { return m_BurstLeft; }

  // Properties (declaration order = saved order).
  ZVec3 m_vShotOffset{0.0f, 0.0f, 0.0f};
  ZGEOMREF m_rAmmoTemplate = 0;
  std::uint32_t m_RoundsInClip = 0;
  bool m_bTriggerDown = false;
  std::uint32_t m_BurstLeft = 0;
  bool m_bStopRequested = false;
  bool m_bReloading = false;
  bool m_bChambering = false;
  bool m_bFiring = false;
  WEAPONOPERATION m_FireMode = WEAPONOPERATION(0);
  std::unique_ptr<REFTAB> m_pParts;  // ZGEOMREFs of the part clones
  ZGEOMREF m_rMuzzleLight = 0;
  ZGEOMREF m_rSlide = 0;
  ZGEOMREF m_rClip = 0;
  bool m_bCountsRounds = true;
  bool m_bGameFlag = true;

 private:
  // Whether the limiter holds this weapon back in the current frame.
  bool HeldBackThisFrame() const;
  bool HolderIsPlayer() const;
  void SendPartMessages(ZGEOMREF part, std::int32_t mode, std::int32_t direction);
  // Game time in ticks.
  static EngineTicks NowTicks();

  // The muzzle effects: smoke, fire and the ejected cartridge, each from its emitter of the
  // particle controller; the light, placed at the offset in the template.
  void EmitMuzzleEffects(const ZMat3& shotRotation, const ZVec3& shotPosition);
  void SetUpFirearm(ZItemTemplateWeapon& templ);
  // The emitters of the template's effects and the light's place in the template.
  void TakeMuzzleEffects(ZItemTemplateWeapon& templ);
  bool HolderInView() const;

  EngineTicks m_LastShot = 0;  // game time of the last shot; run time only
  // Run time, set up again with the weapon: the particle controller (0 = none) and the 1-based
  // emitters of the smoke, the muzzle fire and the cartridge (0 = none); the muzzle light's
  // place in the template.
  ZGEOMREF m_rParticleController = 0;
  std::uint32_t m_SmokeEmitter = 0;
  std::uint32_t m_FireEmitter = 0;
  std::uint32_t m_CartridgeEmitter = 0;
  ZVec3 m_vLightOffset{0.0f, 0.0f, 0.0f};
  std::uint16_t m_MsgActivate = 0;
  std::uint16_t m_MsgWeaponFired = 0;
};

}  // namespace vq
