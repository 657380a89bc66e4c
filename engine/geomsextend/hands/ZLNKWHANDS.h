// ZLNKWHANDS: the character with hands, the base of every human character (the actors and the
// player). On top of the controlled IK linked object it has two hands that hold items
// (ZIKHAND), an aim target, the list of object actions within reach, a speech sound, footstep
// and contact-material settings, recoil, and class-wide damage multipliers per body part.
//
// Rules:
// - A hand is empty or holds one item; taking one attaches its record to the hand bone and
//   makes the character its holder, letting go lays it at the hand. Every change sends the
//   hand's inventory message ("MSG_INVERTORYSETACTIVELEFT" / "...RIGHT") to the character.
// - Item movements that take time (pick up, put away, get out, drop, swap, reload, chamber) are
//   item actions of types 3..15 made by CreateAction and run by the action dispatcher; they
//   change the hands at their animation events. TakeIn*Hand, Destroy*HandItem and
//   PlaceItemInFront act at once.
// - Class-wide data (damage multipliers, shared animation ids, material columns) is shared by
//   all characters. The multipliers are saved with every character, so the last one loaded
//   sets them for all; the shared animation ids are resolved by the first character after
//   InvalidateSharedAnimationIds (scene start, or any character destroyed).
// - Message data wider than a word travels as a payload handle: the item messages
//   ("MSG_DROPITEM", "MSG_USEITEM", "MSG_PICKUPITEM", "MSG_CANPICKUPITEM", "MSG_RELOADWEAPON")
//   carry a ZMessagePayload<CCom*> whose store holds "rItem" (or "lItems", a reference list,
//   and "lItemType"); "MSG_CANPICKUPITEM" answers in the store's "lGrey" (0 allowed, 1 not).
//   The sound notifications carry the sound instance as their data word.
//
// Where the operations live:
//   ZLNKWHANDS.cpp       construction, init stages, hands, damage multipliers, animation ids,
//                        actions in reach, persistence, the item-message senders
//   ZLNKWHANDSItems.cpp  item handling: CreateAction, DoItemAction, SelectItem, TakeItem,
//                        DropItem, TakeIn*Hand, reload / chamber / refill, PlaceItemInFront,
//                        OnMessage
//   ZLNKWHANDSAim.cpp    aiming and recoil, hit-reaction names, talking, speech, facial pose,
//                        footsteps, the vision refresh, the saved bone records
//   ZIKHAND.cpp          the hand
// The item action classes (types 3..15) have their own files under actions/.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/hands/ZIKHAND.h"
#include "engine/audio/soundengine/ZSoundTrigger.h"
#include "engine/geomsextend/ik/ZCTRLIKLNKOBJ.h"

namespace vq {

// A sound instance of the sound engine (ZGeomSoundEngine); 0 = none.
using ZSoundInstanceHandle = std::uint32_t;

class REFTAB;
class ZItem;
class ZItemTemplateWeapon;
class ZItemWeapon;
class ZCollisionBase;
class ZMaterialDescriptionDB;

// A hit as the hit reactions read it: the hit zone (0 left shoulder, 1 torso, 2 and 3 head,
// 4 and 5 left arm, 6 left leg, 7 and 8 right arm, 9 right leg) and whether it came from the
// front.
struct ZHitZoneRecord {
  std::uint8_t zone = 0;
  bool front = false;
};

// One of the two bone records a character keeps across the renderer's bone composition, in
// the renderer's 48-byte layout: rotation quaternion (floats 0-3), position (4-6), blend
// frames (7), packed animation id (word 8, an i32), position (9-11).
struct ZSavedBoneRecord {
  std::array<float, 12> words{};
  ZSavedBoneRecord();
};

class ZLNKWHANDS : public ZCTRLIKLNKOBJ {
  VQ_GEOM_CLASS(ZLNKWHANDS)

 public:
  static constexpr std::int32_t kClassConstant = 0x200073;
  using Callback = ZIKTargetOwner::Callback;

  // Body parts of GetDamageMultiplier.
  enum BodyPart : std::uint8_t {
    kPartDefault = 0,
    kPartTorso = 1,
    kPartHead = 2,
    kPartFace = 3,
    kPartLeftHand = 4,
    kPartLeftArm = 5,
    kPartLeftLeg = 6,
    kPartRightHand = 7,
    kPartRightArm = 8,
    kPartRightLeg = 9,
  };
  // Item action types (the actions' ids).
  enum ItemAction : std::int32_t {
    kActPickupLeft = 3,
    kActPickupRight = 4,
    kActPutLeft = 5,
    kActPutRight = 6,
    kActGetLeft = 7,
    kActGetRight = 8,
    kActDropLeft = 9,
    kActDropRight = 10,
    kActSwap = 11,
    kActReloadLeft = 12,
    kActReloadRight = 13,
    kActChamberRight = 14,
    kActChamberLeft = 15,
  };
  // Standard bone channels of the hands, and the finer ones a skeleton may map instead.
  static constexpr std::int32_t kLeftHandChannel = 20;
  static constexpr std::int32_t kRightHandChannel = 25;
  static constexpr std::int32_t kLeftHandItemChannel = 32;
  static constexpr std::int32_t kRightHandItemChannel = 31;
  // m_Mask1 bits.
  static constexpr std::uint8_t kMaskTalking = 0x01;
  static constexpr std::uint8_t kMaskAimDisabled = 0x02;
  static constexpr std::uint8_t kMaskAimHold = 0x04;

  // The per-character animation-slot ids (m_AnimIds), in order.
  enum AnimSlot : int {
    kAnimExtra = 0,
    kAnimGetItem,
    kAnimPickupLeft,
    kAnimPickupRight,
    kAnimSwap,
    kAnimReloadRevolverLeft,
    kAnimReloadRevolverRight,
    kAnimReloadPistol,
    kAnimReloadRifle,
    kAnimReloadSubMachineGun,
    kAnimReloadShotgun,
    kAnimReloadPumpgun,
    kAnimReloadRocketLauncher,
    kAnimReloadOneHanded,
    kAnimSlotCount
  };
  // The class-wide animation-slot ids, -1 = none.
  struct SharedAnimIds {
    ZAnimSlotId getWeapon = -1;
    ZAnimSlotId putItemLeft = -1, putItemRight = -1;
    ZAnimSlotId putWeaponLeft = -1, putWeaponRight = -1;
    ZAnimSlotId dropLeft = -1, dropRight = -1;
    ZAnimSlotId chamberHandgunLeft = -1, chamberHandgunRight = -1;
    ZAnimSlotId chamberRifle = -1, chamberPumpgun = -1, chamberShotgun = -1;
    ZAnimSlotId chamberRocketLauncher = -1, chamberGrenade = -1;
    ZAnimSlotId twoWeaponHold = -1;
    ZAnimSlotId listen1 = -1, listen2 = -1, talk1 = -1, talk2 = -1;
    bool resolved = false;
  };

  ZLNKWHANDS();
  // Deletes the actions-in-reach list and clears the shared animation ids' resolved flag.
  ~ZLNKWHANDS() override;

  // --- ZGEOM, ZLNKOBJ and ZIKLNKOBJ
  // The controlled object's state, then the character's (see ZLNKWHANDS.cpp); a load fails
  // cleanly (the buffer marked damaged) for a damaged field, hand or target.
  void Exchange(ISerializerStream* stream, bool writing) override;
  // The linked object's scene values and "m_bFootStepSoundsEnabled" (bool), which lets a
  // scene's character make footstep sounds (none is made unless a scene or a derived class
  // asks for them).
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;
  // Picks the hand channels 32 / 31 when the skeleton maps them.
  void OnInitStage0() override;
  void OnInitStage1() override;
  int OnMessage(std::uint32_t message, std::uint32_t data) override;
  void OnRagdollStarted() override;
  void OnBonesPassive() override;
  void ResolveAnimationIds() override;
  // The base reset, then the aim target reset, the aim hold cleared and no recoil.
  void ResetState() override;
  // The item actions of types 3..15; null for another type or when the action pool is full.
  ZLnkAction* CreateAction(std::int32_t actionType) override;
  // The base update, the aim, then the hands' completions.
  void UpdateIK() override;
  void OnResetState() override {}
  void PrepareForCutSequence() override {}

  // --- Its own operations
  virtual void AddActionInReach(ZGEOMREF actionGeom);
  virtual void RemoveActionInReach(ZGEOMREF actionGeom);
  virtual void ReservedA() {}
  virtual void ReservedB() {}
  virtual bool IsAimTargetInLineOfFire();
  virtual ZGEOMREF GetLineOfFireHit();
  virtual void SetAimHold(bool on);
  // Starts item action `actionType` (3..15; another type is a programming error); types 3, 4,
  // 7 and 8 take `item`. False when the action could not be made or started.
  virtual bool DoItemAction(std::int32_t actionType, ZGEOMREF item);
  // An animation-name pattern for the hit.
  virtual const char* GetHitAnimationName(const ZHitZoneRecord* hit, bool heavy, ZItemTemplateWeapon* weapon);
  // Fills the weapon's clip from the rounds the character carries.
  virtual void RefillWeapon(ZItemWeapon* weapon);
  virtual void PutDownItem(ZItem* item);
  virtual bool CanLoadNextRound(ZItemWeapon*) { return true; }
  virtual bool CanChamberRound(ZItemWeapon*) { return true; }
  // The pickup code: 0 busy, 1 the left hand takes it, 2 the right hand (see ZLNKWHANDSItems).
  virtual std::int32_t TakeItem(ZItem* item);
  virtual void UseItem(ZGEOMREF item);
  virtual void SelectItem(ZGEOMREF item);
  virtual void UseItemOfType(ZGEOMREF first, ZGEOMREF second);
  virtual void DropItem(ZItem* item);
  virtual void ReservedC();
  virtual void ReservedD() {}
  virtual bool ReservedE() { return false; }
  // The hold animation (null when none); the recoil animation and hold flags come back in the
  // outputs.
  virtual const Animation::Header* GetHoldAnimation(const Animation::Header*& recoil, std::uint32_t& holdFlags);
  virtual void UpdateFacialPose(std::uint32_t, std::uint32_t);
  virtual void SetPoseLayer(std::int32_t layer, const ZVec3* vector, float weight);
  virtual std::uint32_t GetRenderBoneMask() { return 0; }
  virtual void ReleaseLeftHandIK(float seconds, Callback callback);
  virtual void ReleaseRightHandIK(float seconds, Callback callback);
  // The aim-hold bit after this frame's aim.
  virtual bool UpdateAimIK();
  // `point` in the character's local space; `boneChannel` of the target geom to aim at.
  virtual void StartAim(ZGEOMREF geom, const ZVec3* point, float seconds, Callback callback,
                        std::int32_t boneChannel);
  virtual void StartAimAtPoint(const ZVec3* point, float seconds, Callback callback);
  virtual void StopAim(float seconds, Callback callback);
  virtual bool FreezeAim();
  virtual void DisableAim();
  virtual void EnableAim();
  virtual ZGEOMREF GetAimTargetGeom();
  virtual bool GetAimTargetGeomRef(ZGEOMREF& out);
  virtual bool GetAimTargetPosition(ZVec3& out);
  // 0.8 + 0.4 x a random unit: in [0.8, 1.2).
  virtual float GetRandomAnimSpeed();
  virtual bool IsAiming();
  virtual void ReservedF() {}
  virtual void KickRecoil();
  virtual void SetExtraAnimValue(std::int32_t value) { m_lExtraAnimValue = value; }
  virtual void SetExtraAnimId(const ZAnimSlotId* id) { m_AnimIds[kAnimExtra] = id ? *id : ZAnimSlotId(-1); }
  // "MSG_USEITEM" / "MSG_DROPITEM" / "MSG_PICKUPITEM" to the character's own OnMessage.
  virtual void SendUseItemMessage(ZGEOM* item, std::int32_t itemType);
  virtual void SendDropItemMessage(ZGEOM* item);
  virtual void SendPickupItemMessage(ZGEOM* item);
  virtual void StartReload(ZItemWeapon* weapon);
  virtual void StartChamber(ZItem* weapon);
  // Lays the item down in front of the character without pushing it into the level; with
  // `physical` it gets a rigid body with a small spin.
  virtual void PlaceItemInFront(ZItem* item, bool physical, std::uint8_t value);
  virtual ZIKHAND* GetRightHandIK() { return &m_RightHand; }
  virtual ZIKHAND* GetLeftHandIK() { return &m_LeftHand; }
  virtual ZItem* GetLeftHandItem();
  virtual ZItem* GetRightHandItem();
  virtual ZItemWeapon* GetLeftHandWeapon();
  virtual ZItemWeapon* GetRightHandWeapon();
  virtual std::int32_t GetRightHandItemKind();
  virtual std::int32_t GetLeftHandItemKind();
  virtual void SetRightHandItemState(std::int32_t state);
  virtual void SetLeftHandItemState(std::int32_t state);
  // `hand` must be one of the two hands (programming error otherwise).
  virtual void AttachToHand(ZIKHAND* hand, ZGEOMREF item);
  // Returns the previous item reference.
  virtual ZGEOMREF AttachToRightHand(ZGEOMREF item);
  virtual ZGEOMREF AttachToLeftHand(ZGEOMREF item);
  // Null before the first addition.
  virtual REFTAB* GetActionsInReach() { return m_pActionsInReach.get(); }
  virtual REFTAB* GetActionsInReachAlt() { return m_pActionsInReach.get(); }
  virtual void SetTalking(bool on);
  virtual bool IsTalking();
  // Play ids; the index is clamped to 0..1.
  virtual std::int32_t PlayListenAnimation(std::int32_t index);
  virtual std::int32_t PlayTalkAnimation(std::int32_t index);
  virtual void DetachRightHandItem();
  virtual void DetachLeftHandItem();
  virtual void TakeInLeftHand(ZItem* item, bool force);
  virtual void TakeInRightHand(ZItem* item, bool force);
  // The hand must hold an item (programming error otherwise): it is taken, freed and deleted.
  virtual void DestroyRightHandItem();
  virtual void DestroyLeftHandItem();
  virtual void EmptyHands();
  // The rounds the character carries for the weapon; the game's characters answer.
  virtual std::int32_t GetAmmoForWeapon(ZItemWeapon* weapon);
  virtual void SetAmmoForWeapon(ZItemWeapon* weapon, std::int32_t rounds);
  virtual void ReachWithLeftHand(const ZMat3* rotation, const ZVec3* position, float seconds, Callback callback);
  virtual void ReachWithRightHand(const ZMat3* rotation, const ZVec3* position, float seconds, Callback callback);
  virtual void ReservedG();
  virtual void ReservedH();
  virtual ZSoundInstanceHandle PlaySpeechByIndex(std::int32_t index, std::int32_t flags, std::uint32_t ignored);
  virtual ZSoundInstanceHandle PlayFootstepSound(std::int32_t foot);
  // The geom a footstep is played by; null (this class) for the character's parent group.
  virtual ZGEOM* GetFootstepSoundGeom() { return nullptr; }
  virtual bool IsInFirstPersonCamera() { return false; }
  virtual float GetThreatValue() { return 0.0f; }

  // --- Not virtual
  // Aiming, speech, the vision refresh and the saved bone records (ZLNKWHANDSAim.cpp).
  // The world point aimed at on a geom: a character's bone of that standard channel (its
  // origin raised by 30 when the bone has no transform), any other geom's origin; `offset` is
  // taken in that frame.
  static ZVec3 GetAimPoint(ZGEOM* geom, std::int32_t boneChannel, const ZVec3& offset);
  // The animation-name pattern of a hit zone (0-9) before the general fall-back; null above 9.
  static const char* GetHitPattern(std::uint8_t zone, bool big, bool front);
  // Stops the current speech and plays `soundId` (0: none) at the head; the speech handle.
  ZSoundInstanceHandle PlaySpeech(std::int32_t soundId, std::int32_t flags);
  // Stops the speech; with `dropNotifications` the character is not told it stopped.
  void StopSpeech(bool dropNotifications);
  bool IsSpeaking() const;
  // Keeps the vision entry current while the body moves without its animations (every frame).
  void UpdateVisionEntry();
  // Bit 0 selects the first saved bone record, bit 1 the second: into the renderer's bones,
  // and back from them.
  void ApplySavedBoneRecords(std::uint32_t flags);
  void CaptureSavedBoneRecords(std::uint32_t flags);
  // Class-wide: 0.0 for a part above 9.
  static float GetDamageMultiplier(std::uint8_t part);
  static void InvalidateSharedAnimationIds() { s_SharedAnims.resolved = false; }
  static const SharedAnimIds& GetSharedAnimationIds() { return s_SharedAnims; }
  ZAnimSlotId GetAnimId(AnimSlot slot) const { return m_AnimIds[slot]; }
  ZTARGET& GetAimTarget() { return m_AimTarget; }
  ZSoundTrigger& GetSpeechTrigger() { return m_SpeechTrigger; }
  // The inventory message ids of the hands.
  static std::uint16_t LeftInventoryMessage();
  static std::uint16_t RightInventoryMessage();
  // Material columns "ContactSound" and "SoundMaterial" (-1 when the table lacks them).
  static std::int32_t ContactSoundColumn() { return s_lContactSoundColumn; }
  static std::int32_t SoundMaterialColumn() { return s_lSoundMaterialColumn; }
  // The sound material a footstep is made on: the scene material table's value in `column` for
  // the shoe sole's material; 0 without a table or a value there.
  virtual std::int32_t GetFootstepMaterial(std::int32_t column) const;

  // Class-wide damage multipliers, saved with every character.
  static float m_fDmgMultDefault;
  static float m_fDmgMultLeftArm;
  static float m_fDmgMultRightArm;
  static float m_fDmgMultLeftLeg;
  static float m_fDmgMultRightLeg;
  static float m_fDmgMultTorso;
  static float m_fDmgMultHead;
  static float m_fDmgMultFace;
  static float m_fDmgMultLeftHand;
  static float m_fDmgMultRightHand;

  // --- Data, in order
  float m_fLastUpdatedPosition = 0.0f;  // game seconds of the last vision refresh in motion
  std::uint8_t m_bInMotion = 0;         // bones move without animation control
  std::array<ZSavedBoneRecord, 2> m_SavedBones;
  ZSoundInstanceHandle m_rSpeechSound = 0;
  ZSoundTrigger m_SpeechTrigger;
  ZSoundTrigger m_SecondTrigger;  // made, not used by this class
  float m_fSpeechPitch = 0.0f;    // given to each new speech sound; derived classes set it
  bool m_bFootStepSoundsEnabled = false;
  bool m_bFootStepEventsEnabled = false;
  std::uint32_t m_lFootStepEvent = 0;
  std::int32_t m_ContactMaterialDescID = 1;  // material record of the shoe sole
  std::uint32_t m_rMaterial = 0;
  std::uint32_t m_lCutSequenceHandle = 0;  // compared with "CutSequence_End" data; never set here
  float m_fRecoil = 0.0f;                  // 0..1
  std::int32_t m_lExtraAnimValue = 0;
  std::array<ZAnimSlotId, kAnimSlotCount> m_AnimIds;
  ZTARGET m_AimTarget;
  ZIKHAND m_LeftHand;
  ZIKHAND m_RightHand;
  std::unique_ptr<REFTAB> m_pActionsInReach;  // ZGEOMREFs of object-action geoms; owned
  std::uint8_t m_Mask1 = 0;                   // kMask* bits

 protected:
  // "MSG_SOUNDMETASTREAMREADY": lip sync for a speech instance whose meta data is lip-sync
  // data (it begins "LIP").
  void StartSpeechLipSync(std::uint32_t instance);

  static SharedAnimIds s_SharedAnims;
  static std::int32_t s_lContactSoundColumn;
  static std::int32_t s_lSoundMaterialColumn;
};

// The characters with hands whose collision touches the oriented box (world centre, rotation
// and half extents), in the collision world's order, written to the front of [out, end); the
// count written.
int FindNearbyCharacters(ZGEOM** out, ZGEOM** end, const ZVec3& centre, const ZMat3& rotation, const ZVec3& half);

}  // namespace vq
