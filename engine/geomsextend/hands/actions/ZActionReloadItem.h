// ZActionReloadItem (types 12 left hand, 13 right hand): the character loads rounds from the
// ammunition it carries into the weapon in its hand. The reload animation is held pose by pose
// along the game clock. An animation with a single-round loop (its events 1 and 2 mark the
// loop's start and end) loads GetRoundsPerLoadStep rounds each time round the loop and repeats
// the loop until the clip is full, the character carries no more, or finishing was asked for;
// any other animation loads the whole clip at its end. Without an animation the clip is filled
// at the first update. The character hears "Reload" when the reload begins and "ReloadDone"
// when it ends, however it ends. A reload with nothing to load does not start.
#pragma once

#include <cstdint>

#include "engine/geomsextend/actions/ZLnkAction.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"

namespace vq {

class ZIKHAND;
class ZItemTemplateWeapon;
class ZItemWeapon;
class ZLNKWHANDS;

// What a weapon with a model of its own offers a looped reload: its model's reload animation
// and its timed load effect restart at the loop's start each time round. The game's weapons
// implement it; an engine weapon has no model to restart.
class IReloadLoopWeapon {
 public:
  virtual void PlayWeaponAnimationAt(float frame) = 0;
  virtual void RestartLoadEvent(float seconds) = 0;

 protected:
  ~IReloadLoopWeapon() = default;
};

class ZActionReloadItem : public ZLnkAction {
 public:
  // The event keys of the loop's start and end.
  static constexpr int kLoopStartEventKey = 1;
  static constexpr int kLoopEndEventKey = 2;
  // Blend of the held pose, seconds.
  static constexpr float kPoseBlendSeconds = 0.08f;
  // GetAnimationIndex / GetAnimationByIndex numbering.
  enum AnimIndex : int {
    kIndexRevolver = 1,
    kIndexPistol = 2,
    kIndexSubMachineGun = 3,
    kIndexRifle = 4,
    kIndexShotgun = 5,
    kIndexPumpgun = 6,
    kIndexRocketLauncher = 7,
  };

  // The seven reload animations by weapon: revolver, pistol, submachine gun, rifle, pump gun,
  // shotgun, rocket launcher; each may be null.
  ZActionReloadItem(std::int32_t type, ZLNKWHANDS* character, ZIKHAND* hand, const Animation::Header* revolver,
                    const Animation::Header* pistol, const Animation::Header* subMachineGun,
                    const Animation::Header* rifle, const Animation::Header* pumpgun,
                    const Animation::Header* shotgun, const Animation::Header* rocketLauncher);
  // One fixed animation for any weapon (the game's reload action); the seven stay empty.
  ZActionReloadItem(std::int32_t type, ZLNKWHANDS* character, ZIKHAND* hand, const Animation::Header* current,
                    bool mirror);

  // False when the hand holds no weapon or there is nothing to load.
  bool Begin() override;
  bool Update() override;
  // "ReloadDone" to the character; a weapon still in the hand returns to IS_NORMAL.
  void OnEnd() override;
  const char* GetName() const override { return "ZActionReloadItem"; }
  bool IsConsistent() const override;
  // "pGeom", "handID", the seven animations, "m_pCurrentReloadAnim", "m_fReloadStartTime",
  // "m_fCycleTime", "m_fSingleLoadTimeStart", "m_fSingleLoadTimeEnd", "m_bMirrorAnim",
  // "m_bFinishInNextCycle", "m_bFinishCycle".
  bool Serialize(ISerializerStream& stream, bool saving) override;

  // The animation for the weapon's kind (see the table in the .cpp); may be null.
  virtual const Animation::Header* SelectReloadAnimation(const ZItemTemplateWeapon* weapon) const;
  // 1..7 (AnimIndex) of one of the seven animations; another is a programming error.
  virtual int GetAnimationIndex(const Animation::Header* anim) const;
  virtual const Animation::Header* GetAnimationByIndex(int index) const;
  virtual float GetReloadStartTime() const { return m_fReloadStartTime; }
  virtual ZIKHAND* GetHand() const { return m_pHand; }
  virtual ZLNKWHANDS* GetCharacter() const { return m_pCharacter; }

  // The clip is full, the character carries nothing for the weapon, or finishing began.
  bool IsReloadComplete(ZItemWeapon* weapon) const;
  // Moves up to `limit` rounds (0: as many as fit) from the character to the clip.
  void LoadRounds(ZItemWeapon* weapon, std::int32_t limit);
  // The loop's start and end from the current animation's events 1 and 2 (both 0 without).
  void ComputeSingleLoadTimes();

  ZLNKWHANDS* m_pCharacter;
  ZIKHAND* m_pHand;
  const Animation::Header* m_pAnimReloadRevolver;
  const Animation::Header* m_pAnimReloadPistol;
  const Animation::Header* m_pAnimReloadSubMachineGun;
  const Animation::Header* m_pAnimReloadRifle;
  const Animation::Header* m_pAnimReloadPumpgun;
  const Animation::Header* m_pAnimReloadShotgun;
  const Animation::Header* m_pAnimReloadRPG;
  const Animation::Header* m_pCurrentReloadAnim = nullptr;
  float m_fReloadStartTime = 0.0f;       // game seconds
  float m_fCycleTime = 0.0f;             // seconds into the current loading cycle
  float m_fSingleLoadTimeStart = 0.0f;   // seconds of animation; 0 = no loop
  float m_fSingleLoadTimeEnd = 0.0f;
  bool m_bMirrorAnim = false;
  bool m_bFinishInNextCycle = false;  // asked: stop after the running cycle
  bool m_bFinishCycle = false;        // finishing: the running cycle is the last
};

}  // namespace vq
