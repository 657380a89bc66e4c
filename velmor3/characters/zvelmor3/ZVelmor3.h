// ZVelmor3: the character the player steers, the game's player class on the engine's player
// base. A scene places one (class "ZVelmor3", base "ZPlayer"); the registry builds it and the
// scene database owns it until the scene unloads.
//
// The player is a ZPlayer with five mixins, in this order: input control (ZWQ3InputControl),
// movement control (ZWQ3MovementControl), weapons control (ZWQ3WeaponsControl), action
// control (ZWQ3ActionControl) and inventory (ZWQ3Inventory). A mixin's Load and Save are the
// whole player's (serialising the player through any of its bases serialises all of it); the
// player's own Load and Save call each mixin's serialiser explicitly.
//
// A frame (OnFrameUpdate), in order: the forced drag position's timers; near death; the elevator
// he stands in; the boid weight held at 0 while suppressed; the inventory's cycling (without a
// HUD); the item to show; the slow-motion effect; the input sample; the drop and throw inputs; the
// view toggle (follow view and first person swap on the camera-toggle input); the weapons' aim;
// the nearest characters; the character in front of the player (FindGround) for the action
// control; the smoothed position; the player base's frame (in which the movement control turns the
// input into movement bits and the modes move him, and "PickupItem" takes the nearest free item
// within reach); the weapons' firing, the drain of temporary health and the hands' IK; the request
// pair; the offer of the frame (and its use without a HUD); the hidden byte and the previous flag
// words; the status flags; the seeable entry; the use-item request; the injecting timer and the
// item-stored flags.
//
// Saved (save-game channel only), after the player base: the status flags (m_bChangingClothes
// .. m_bDragPosForced), m_fInjectingTime, the two zones, the rail geom and its four points;
// then the movement, input and weapons controls' own fields and the slow-motion effect
// ("m_pTimeMultEffect"). A saved value out of range (a
// negative zone, an injecting time that is negative or not a number) is logged and loads as
// its default.
//
// Actions: the player's dispatcher is an action queue (ZLnkActionQueue), made with the player
// and current from then on, so a choice that needs several item actions runs them all, one
// after another.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/geomsextend/player/ZPlayer.h"
#include "velmor3/characters/zvelmor3/ZVelmor3AnimationSet.h"
#include "velmor3/characters/zvelmor3/ZVelmorSeenState.h"
#include "velmor3/characters/zvelmor3/ZWQ3ActionControl.h"
#include "velmor3/characters/zvelmor3/ZWQ3InputControl.h"
#include "velmor3/characters/zvelmor3/ZWQ3Inventory.h"
#include "velmor3/characters/zvelmor3movementcontrol/ZWQ3MovementControl.h"
#include "velmor3/characters/zvelmor3weaponscontrol/ZWQ3AimTargetFinder.h"
#include "velmor3/characters/zvelmor3weaponscontrol/ZWQ3WeaponsControl.h"

namespace vq {

class MovementGuideCandidates;
class ZAction;
class ZItem;
class ZItemAmmo;
class ZItemTemplateWeapon;
class ZItemWeapon;
class ZLaserAim;
struct ZDamageInfo;
class ZLnkActionQueue;
class ZWQ3Actor;
class ZWQ3ItemTemplate;
struct ZWQ3CarryAnims;
class ZTimeMultEffectControl;
class ZPostFilterAnimEvent;
class ZROOM;
class ZTie;

namespace Animation {
struct Header;
class ActiveAnimation;
}
class ZWQ3Camera;

class ZVelmor3 : public ZPlayer,
                 public ZWQ3InputControl,
                 public ZWQ3MovementControl,
                 public ZWQ3WeaponsControl,
                 public ZWQ3ActionControl,
                 public ZWQ3Inventory {
  VQ_GEOM_CLASS(ZVelmor3)

 public:
  static constexpr std::int32_t kClassConstant = 0x2003E8;
  static constexpr float kInitialHealth = 60.0f;
  // Projectile hits count from construction on: the invulnerability ended 999 s before 0.
  static constexpr std::int32_t kInvulnerableUntilInit = -999 * 1024;
  // Stance bits the status flags read.
  static constexpr std::int32_t kStanceCrouch = 0x20;
  static constexpr std::int32_t kStanceCrouchSneak = 0x800;
  static constexpr std::int32_t kStanceCrouchMove = 0x80000;
  static constexpr std::int32_t kStanceSneak = 0x100000;
  static constexpr std::int32_t kStanceHidden = 0x40000;  // in a hiding place
  // Any crouched stance: crouched, crouch-sneaking, moving crouched or sneaking.
  static constexpr std::int32_t kStanceCrouchedAny = 0x180800;
  // State-flag bit of a player standing still.
  static constexpr std::uint32_t kStateStandingStill = 0x100;
  // State-flag bits of any motion.
  static constexpr std::uint32_t kStateInMotion = 0x1E07F;
  // State-flag bits of move input, and those the controls set afresh each frame.
  static constexpr std::uint32_t kStateMoveInput = 0x1E01F;
  static constexpr std::uint32_t kStateFrameBits = 0x1E5FF;
  static constexpr std::uint32_t kStateIdle = 0x100;      // no movement or turn input
  static constexpr std::uint32_t kStateAtRest = 0x80;     // standing still after moving
  // Stance bits the controls set afresh each frame (the primary move keeps its crouch modes
  // 0x180000 itself).
  static constexpr std::int32_t kStanceFrameBits = 0x83C;
  static constexpr std::int32_t kStanceBlockedBits = 0x3C;
  // Movement ids of the ladder and the drain pipe.
  static constexpr std::int32_t kModeLadder = 17;
  static constexpr std::int32_t kModeDrainPipe = 18;

  ZVelmor3();
  ~ZVelmor3() override;
  // The inventory's Init is the player's; the weapons control's runs once, from the constructor.
  using ZWQ3Inventory::Init;

  // The player base's fields, then (save-game channel) the player's and its mixins' own.
  void Load(ISerializerStream* stream) override;
  void Save(ISerializerStream* stream) override;

  // The base's stage, then the action queue is made current again, the normal control scheme
  // chosen, the outfit found (FindDefaultOutfit), the sound engine given the view's camera
  // (ShareViewWithSoundEngine), the hit reactions looked up, the backdrop room found
  // (FindBackdropRoom) and his room check made due (m_vLastZoneCheckPos).
  void OnInitStage0() override;
  // --- Scene set-up (ZVelmor3SceneSetup.cpp)
  // The base's stage, then the level's references the player keeps (zone control, blood
  // trails, footprints, the sniper-case and flight-case events, the in-game death sequence),
  // each 0 where the level defines none; he grabs from his head bone.
  void OnInitStage1() override;
  // The group "VelmorTemplate" among the children of the player's grandparent group becomes
  // his default and current outfit; none (0) when there is no such group.
  void FindDefaultOutfit();
  // m_pBackdropRoom = the last of the rooms he stands in whose name holds "backdrop" in any
  // case; null when none does.
  void FindBackdropRoom();
  // The record whose room list holds the rooms he stands in: his group's, or the group that
  // owns his body, unless his own record roams by itself.
  const ZBaseGeom* GetRoomListHolder() const;
  // When a render device and a sound engine exist, the sound engine hears from the camera the
  // render window's first view draws through (none while it has none).
  static void ShareViewWithSoundEngine();
  // The action queue, made current.
  ZActionDispatcher* GetActionDispatcher() override;
  // Queues the action (a null action is a programming error): it begins once those before it
  // have ended.
  void StartAction(ZLnkAction* action) override;
  ZLnkActionQueue* GetActionQueue() const { return m_pActionQueue; }

  // --- Actions (ZVelmor3Actions.cpp)
  // The action factory: a new action of `actionId`, not begun, with the player's animations;
  // null (with a message) for an id it cannot make or when the action pool is full. The item
  // actions 3 to 15 and the game's actions 0x10000000 + n.
  ZLnkAction* CreateAction(std::int32_t actionId) override;
  // Makes item action `actionType` (3..15) through the factory, gives it the item and queues it.
  bool DoItemAction(std::int32_t actionType, ZGEOMREF item) override;
  // Whether an action of that id runs or waits in the queue.
  bool IsActionActive(std::int32_t actionId) const;
  // What every start request does before it makes its action: with `keepDragBitOnly` every
  // state-flag bit but the dragging bit is cleared; then, with `refuseWhileRunning`, the id of
  // the running action is returned when one runs (nothing else happens); otherwise a dragged
  // body is let go and 0 is returned.
  std::int32_t PrepareActionStart(bool keepDragBitOnly, bool refuseWhileRunning);
  // Plays one animation on the player as an action (flags `value`, bit 0 always added); 0.
  std::int32_t StartPlayAnimAction(const Animation::Header* anim, std::uint32_t value);
  // Starters of the game's actions that the action control asks for. Each returns the id of
  // the action that runs (and does nothing else) when one runs, else drops a dragged body,
  // makes its action through the factory and starts it; 0 then, also when the factory makes
  // none (the factory's log line says why).
  // The knock-out of the hostage (0x10000012); the weapons control stops aiming over him.
  std::int32_t StartHumanShieldRelease();
  // Picks the suitcase up (item action 4) and starts the suitcase action, which stows it (no
  // running-action test); nothing without "/Weapon/Retrieve_SniperRifle" in his set.
  std::int32_t StartSuitcaseAction(ZGEOM* suitcase);
  // Hides the right-hand item in the container (0x1000000D); refused (0, with a log line)
  // unless the right hand holds a game item.
  std::int32_t StartHideWeapon(ZGEOM* container);
  // Strangling from an elevator's roof (0x10000032), keeping only the drag bit of the state.
  std::int32_t StartStrangleInElevator(ZGEOMREF victim, ZGEOMREF elevator);
  // Sedating (0x1000001D) and reviving (0x10000023) the allied agent with the heart-attack
  // syringe (none: the one he carries), keeping only the drag bit; the revive answers the
  // running action's id when one runs, else 0.
  void StartSedateAgent(ZGEOM* agent, ZItem* syringe);
  std::int32_t StartReviveAgent(ZGEOM* agent, ZItem* syringe);
  // The carry actions (ZVelmorCarry*), keeping only the drag bit: the carried box into the
  // elevator car (0x1000003D) or a box out of it (0x1000003C); a suitcase picked up (0x10000038)
  // or the left-hand one set down (0x10000022); a box picked up (0x1000003A; the high animation
  // for a box more than 50 above his feet) or the right-hand one set down (0x1000003B); the
  // burgers picked up (0x10000041) or set down at the target (0x10000042); the weight dropped
  // (0x10000025, also while an action runs).
  std::int32_t StartBoxToElevator(ZGEOMREF elevator);
  std::int32_t StartBoxFromElevator(ZItem* box, ZGEOMREF elevator);
  std::int32_t StartPickupSuitcase(ZItem* suitcase);
  std::int32_t StartPutDownSuitcase();
  std::int32_t StartPickupBox(ZItem* box);
  std::int32_t StartPutDownBox();
  std::int32_t StartPickupBurgers(ZItem* plate);
  std::int32_t StartPutDownBurgers(ZGEOM* target);
  std::int32_t StartDropWeight(ZGEOM* weight, ZItem* item);
  // Stores the right-hand weapon in the weapon storage that offers `operation` (0x10000026),
  // keeping only the drag bit.
  std::int32_t StartUseWeaponStorage(ZAction* operation);
  // Looks through the door's peek hole: the door is asked where to look from
  // ("MSG_PEEKHOLEREQUEST" with a PeekHoleRequest), the camera looks from there turned half
  // round and takes its peek-hole mode, the controls are locked (but for looking and leaving),
  // the HUD shows its indicator and a player who crouch-sneaks stays low; false without a door
  // or a camera.
  struct PeekHoleRequest {
    ZGEOMREF player = 0;
    ZGEOMREF door = 0;
    ZVec3 position{0.0f, 0.0f, 0.0f};  // world; the door writes it
  };
  bool EnterPeekHole(ZGEOM* door);
  // Sends "CutSequence_StartScene" (no data) to the geom owning the operation, whose cut
  // sequence then starts; 0 when that geom does not resolve, 1 when it was sent.
  std::int32_t StartCutSequenceFrom(ZAction* operation);

  // --- Elevators and the animation camera (ZVelmor3Elevators.cpp)
  // Once a frame: m_rElevator becomes the registered elevator within 1000 units whose box
  // holds his origin, else 0. The box is the elevator's bound geom ("GETELEVBOUND") grown 50
  // in height, else the elevator's own box standing on its origin, grown 100 in height when
  // it has a roof hatch ("GetHatchGeom"). m_bAwayFromElevatorFloor is set while he is in it
  // more than 150 above or below its origin (on its roof, or below the hatch).
  void UpdateElevatorHatch();
  // Plays the animation (PlayAnimation's arguments); when it drives the camera bone, the game
  // camera rides it (StartAnimCamera). The play record; null when nothing plays.
  virtual Animation::ActiveAnimation* PlayAnimWithAnimCamera(const Animation::Header* animation,
                                                             std::uint32_t flags, float startFrame, float endFrame,
                                                             float speed);
  // The end of the animation that drives the animation camera pops the camera's mode, unless
  // he hides (the hiding-place view stays); then the player base's handling.
  void OnAnimationEnded(Animation::ActiveAnimation* channel, std::uint32_t recordFlags) override;
  // A briefcase, suitcase or rifle case (with `rifleCasesOnly`, only a rifle case).
  static bool IsSuitcase(const ZItem* item, bool rifleCasesOnly);
  // IsSuitcase of the left-hand item.
  bool IsCarryingSuitcase(bool rifleCasesOnly);
  // Enters the level's vision as the player (a seeable of kind 8) unless he starts hidden;
  // the ini variable "DisableAutoCrouch" clears m_bAutoCrouch.
  // Then, unless a saved game is being restored (its inventory comes back with it), the
  // mission's equipment (EquipFromProfile).
  void OnInitStage3() override;
  // --- Mission equipment (ZVelmor3Equipment.cpp). With game data (which holds the profile):
  // the standard equipment is selected, then every selected entry of the profile's inventory
  // but the kevlar vest (it works through damage alone) is given: one item of the type (a
  // second remote bomb with the first word's bit 0x40, the mission controller hearing of each
  // bomb); a pistol pickup with its pair's two instances; the profile's upgrades fitted to
  // custom weapons; a sniper rifle packed into a new sniper case held in the left hand;
  // ammunition for each weapon but the pickup (clips from the weapon kind and the second
  // word's bits 0x4000, 0x2000, 0x1000, the sniper's large magazine bit 0x20); count - 1 more
  // of a non-weapon. A weapon he may not store goes to the mission controller when it places
  // such weapons itself, else the first one into the right hand, shown at the next frame. An
  // entry whose item the level cannot make is left out with a log line.
  void EquipFromProfile();
  void OnFrameUpdate() override;
  // Walking, or stepping to either side.
  bool IsMoving() const override;
  // The game's walking state (movement id 3) in place of the engine's move mode.
  ZMovementBase* CreateMoveMovement() override;
  // The game's guide state (movement id 5) in place of the engine's.
  ZMovementBase* CreateGuideMovement() override;

  // --- Footsteps (ZVelmor3Footsteps.cpp)
  // A foot the walk cycle sets down (0 the first foot, 1 the second, as the movement modes
  // count them) sounds at that foot.
  void OnFootstep(std::uint32_t foot) override;
  // The character's footstep, silent while he crouches, sneaks or crouch-sneaks.
  ZSoundInstanceHandle PlayFootstepSound(std::int32_t foot) override;
  // His steps are played in the room he stands in (his group stands in none), where a
  // listener in that room or behind its portals hears them.
  ZGEOM* GetFootstepSoundGeom() override;
  // Whether his stance and state flags keep his steps silent.
  bool AreFootstepsSilent() const;

  // --- Animation set (ZVelmor3Animations.cpp)
  // The base's ids, then the player's animation set.
  void ResolveAnimationIds() override;
  // Fills the animation set from the player's skeleton: each member of kVelmor3AnimMembers
  // (a first-person member the skeleton lacks takes its fall-back; the body throw over a 75 cm
  // edge only in mission 12 or outside a campaign), the 16-bit ids, then the carry table. The
  // members the level's data lacks stay empty; the log names how many and the first.
  virtual void ResolvePlayerAnimations();
  // m_aCarryAnims from kVelmor3CarryAnimPaths, then the templates' carry animations resolved.
  void BuildCarryAnimTable();

  // --- What he holds, on his upper body (ZVelmor3Hold.cpp)
  // Every game item and container template of the scene whose two carry names are both given:
  // each name is looked up on his skeleton, and the template's carry index becomes the index of
  // the last entry of m_aCarryAnims of that animation's name (any case); a name his skeleton
  // lacks, or no entry has, leaves its index.
  virtual void ResolveItemCarryAnims();
  void ResolveCarryAnims(ZWQ3CarryAnims& carry);
  // The two carry animations of a game item's or container's template (null: none).
  virtual void GetItemCarryAnims(const ZItem* item, const Animation::Header* (&out)[2]);
  // The upper-body hold of the held weapons and its recoil, first match: a hostage (channel
  // mask kHostageHoldMask); a pistol pair (the recoil of full-auto pistols with upgrade 15); no
  // right-hand weapon: none; the MP5 without upgrade 39; the custom SMG with upgrade 40; else the
  // weapon template's own hold and recoil ids, where it has none the engine's choice.
  static constexpr std::uint32_t kHostageHoldMask = 0x800000;
  const Animation::Header* GetHoldAnimation(const Animation::Header*& recoil, std::uint32_t& holdFlags) override;
  // The upper-body pose over the movement's animation: the hold pose (GetHoldPose) first, none
  // second, with kHoldPoseBlendFlags when there is one; none while m_bHoldPoseEnabled is clear.
  void GetActionForObject(const Animation::Header* (&out)[2], std::uint32_t& playFlags);
  // Each frame after the movement's pose: the hold pose at the movement's phase while he walks
  // or runs (else at its start), blended in over its own blend-in frames.
  void UpdateMovementFlags(float phase) override;
  // The animation of the first member `path` fills; null when it fills none or is empty.
  const Animation::Header* GetSetAnimation(const char* path) const;
  // The animation of member `member` (an index into kVelmor3AnimMembers); null when empty.
  const Animation::Header* GetSetMember(int member) const;
  // The id of kVelmor3AnimIdPaths[index]; index kVelmor3AnimIdCount is the one preset to -1.
  ZAnimSlotId GetSetAnimationId(int index) const;
  // Looks the hit reactions up once for every player (kVelmor3HitAnimPaths).
  void ResolveHitAnimations();
  // The hit reaction for a hit on body part `bodyPart` from the front or behind.
  ZAnimSlotId ChooseHitAnimation(std::uint8_t bodyPart, bool front) const;
  // Its index into kVelmor3HitAnimPaths; a crouched player standing still is hit in the
  // torso where a leg is hit.
  static int ChooseHitIndex(std::uint8_t bodyPart, bool front, bool crouchedAndStill);

  // --- Hand items (ZVelmor3Hands.cpp) and item kinds (ZVelmor3ItemKinds.cpp)
  // The right hand is the first hand, the left the second. Item states: 1 normal, 2 stowed
  // (hidden), 4 shown, 8 aiming.
  // Empties the hand, then stores the item in the inventory.
  virtual void StoreFirstHandItem(ZItem* item);
  virtual void StoreSecondHandItem(ZItem* item);
  // Attaches the item to the hand's IK record, then shows it.
  virtual void TakeItemInFirstHand(ZItem* item);
  virtual void TakeItemInSecondHand(ZItem* item);
  // States 4, then 1; true.
  virtual bool ShowHeldItem(ZItem* item);
  // The engine player's, unchanged.
  void TakeInLeftHand(ZItem* item, bool force) override;
  void TakeInRightHand(ZItem* item, bool force) override;
  // Where a geom hung on him is held, in his space: in the scope or binocular view where the
  // camera geom is (its world transform taken into his frame), so a held weapon is aimed from
  // the eye; otherwise where his bones hold it. False for a geom hung on none of his bones.
  bool GetAttachedGeomTransform(std::uint32_t geom, ZMat3& rotation, ZVec3& position) override;
  // Stores the hand's item in the inventory (once a frame): true when stored, or already stored
  // this frame; false for an empty hand or an item its template keeps out of the inventory.
  bool StowLeftHandItem();
  bool StowRightHandItem();
  // Lays the left-hand item down in front of the player; the answer of its item watch (false
  // without one); m_bItemStoredLeft when an item was stored this frame.
  bool DropLeftHandItem(std::uint8_t value);
  // The same for the right-hand item (a throw with no room beside him).
  bool DropRightHandItem(std::uint8_t value);
  void SelectItemGeom(ZGEOM* geom);
  // The lock-pick action ended: a swap the pick postponed is done (item action 11).
  void EndLockPicking();
  // With a left-hand weapon and an empty right hand, the postponed swap is done.
  void RestoreSwappedItem();
  // Starts the lock-pick action (0x10000005) on the door unless one runs; false when it cannot
  // be made.
  bool BeginPickLockAction(ZGEOM* door);
  // For the level scripts: the running action's id; else the held custom pistol's reference
  // (left first); else the pull-gun animation is played and 0 returned.
  std::int32_t DrawGunForScript();
  void StopAim(float seconds, Callback callback) override;
  // The held weapons' aim for this frame (the player's aim-target callback runs it): the right
  // weapon aims; the left gun of a pair aims where it does, or at the first laser dot when the
  // left gun's laser sight is on (IsLaserSightOn) and the level's laser aim has that dot.
  void UpdateHeldWeapons() override;
  // The level's laser aim ("rLaserAim"); null without one.
  ZLaserAim* FindLaserAim() const;
  // The weapon's template has a laser sight, the scope view is off and m_bLaserOn is set.
  bool IsLaserSightOn(const ZItemWeapon* weapon) const;
  // Whether a held weapon's laser sight shines (nothing switches it off yet).
  bool m_bLaserOn = true;
  // The player's aim-target callback (saved as id 2).
  void OnAimTargetCallback() { UpdateHeldWeapons(); }
  // The aim target calls back through this (its callback is a function of the target owner's
  // class, which sits inside the player at an offset).
  void OnAimTargetThunk() override { OnAimTargetCallback(); }
  static constexpr int kIKCallbackAimTarget = 2;
  int GetIKCallbackId(Callback callback) const override;
  Callback GetIKCallbackById(int id) const override;
  // Installs the player's aim-target callback on the aim target.
  void InstallAimTargetCallback();
  bool HasAimTargetCallback() const;

  // --- Storing and freeing the hands (ZVelmor3PutAway.cpp)
  // The item leaves the hands' bookkeeping (OnItemReleased), becomes the inventory's (held by
  // the player), goes to state 1 and leaves the HUD.
  virtual void StoreItemInInventory(ZItem* item);
  // Bookkeeping when an item came into a hand from the world or the inventory: its watchers
  // hear it was taken out.
  void OnItemTaken(ZItem* item);
  // Bookkeeping when an item left the hands.
  void OnItemReleased(ZItem* item);

  // Freeing the hands. Each starts the item actions it needs unless an action of that id is
  // queued already; true when the hand is free or being freed. PutAwayRight: false while a
  // right drop or a throw is queued; a dual pair is put away first; an item its template keeps
  // out of the inventory is dropped (or, with `allowSwap`, an empty left hand and a weapon,
  // moved to the left hand), any other is put away.
  bool PutAwayRight(bool allowSwap);
  // The same for the left hand (false while a left drop is queued); a case is set down (unless
  // `noSuitcaseAction`); a no-stow item moves to an empty right hand with `allowSwap`, else is
  // dropped.
  bool PutAwayLeft(bool allowSwap, bool noSuitcaseAction);
  bool PutAwayBoth();
  void EmptyHands() override;
  // The right-hand item into the inventory without animation (a dual pair first gives way to
  // its partner weapon, which is stored); with `tellItemWatch` its watchers hear it was put
  // away. False for an empty hand; m_bItemStoredRight when stored this frame already.
  bool StoreRightNow(bool tellItemWatch);
  // Drops the item (a hand's item; none ends a drag): not while an action runs or while no
  // hand item can be used; a dual pair gives way to its partner weapon, which is dropped.
  void DropItem(ZItem* item) override;
  // The rounds carried for the weapon: kUnlimitedRounds while ammunition is unlimited or for a
  // weapon that uses none; else the rounds of its carried ammunition item (0 without one).
  static constexpr std::int32_t kUnlimitedRounds = 999;
  std::int32_t GetAmmoForWeapon(ZItemWeapon* weapon) override;
  // Stores max(rounds, 0) into the weapon's carried ammunition item, when there is one.
  void SetAmmoForWeapon(ZItemWeapon* weapon, std::int32_t rounds) override;
  // The carried ammunition item of the weapon's first ammunition; null without one.
  ZItemAmmo* FindAmmoForWeapon(const ZItemWeapon* weapon);
  // A picked weapon of a kind already carried: its rounds go onto the carried ammunition;
  // false (logged, the rounds stay in it) when there is no ammunition item.
  bool AddWeaponAmmo(ZItemWeapon* picked, ZItemWeapon* carried);
  // Item action `actionType` unless one of that id is queued (then true); a game action the
  // same way.
  bool StartItemActionUnlessQueued(std::int32_t actionType, ZGEOMREF item);
  bool StartGameActionUnlessQueued(std::int32_t actionId);

  // --- Dual weapons (ZVelmor3Dual.cpp)
  // A pair template's record: its two instances (made once, at most kMaxDualWeaponPairs
  // records; one more is refused with a log line) and their rounds when last put away.
  struct SDualWeaponPair;
  SDualWeaponPair* FindDualWeaponPair(ZGEOMREF weaponTemplate);
  // The record holding this instance; null when none.
  SDualWeaponPair* FindDualPairOf(ZGEOMREF instance);
  // The template's two instances, made under the player's group when the record is new (or an
  // instance is gone); false when the record cannot be made.
  bool GetDualWeaponPair(ZItemTemplateWeapon* weaponTemplate, ZItemWeapon*& first, ZItemWeapon*& second);
  // The instances leave the player (state 2, no holder); `keepFirst` keeps the first.
  void DetachDualWeaponPair(ZGEOMREF weaponTemplate, bool keepFirst);
  void StoreDualRounds(ZGEOMREF weaponTemplate, ZItemWeapon* instance);
  // The instance's rounds in its record; 0 without one.
  std::int32_t GetDualRounds(ZGEOMREF weaponTemplate, const ZItemWeapon* instance);
  // Shares the pickup weapon's rounds between the instances (a, b) and the carried ammunition:
  // the shares start from the stored rounds, evened out (the odd round to the first); what is
  // left over goes to the ammunition, what is missing comes from it. The weapon keeps none.
  void SplitDualAmmo(ZItemWeapon* weapon, ZItemWeapon* first, std::int32_t& a, ZItemWeapon* second,
                     std::int32_t& b);
  // The custom pistol template (item type 2): the carried pistol's, else the weapons group's.
  ZItemTemplateWeapon* FindPairPistolTemplate();
  // A pistol pickup (item type 3) into both hands as its pair: the hands are freed, the pair's
  // instances taken out (`atOnce`: attached directly) and given their shares of the rounds.
  bool TakeDualPair(ZItemWeapon* pickup, bool atOnce);
  // The pair leaves the hands (nothing without a partner or while an action runs): the
  // instances' rounds are stored and go onto the partner weapon. True when put away.
  bool PutAwayDual(bool atOnce);
  bool PutAwayDualFirst(ZItem* rightWeapon, bool atOnce);
  bool PutAwayDualSecond(ZItem* leftWeapon, bool atOnce);
  // The pair gives way to its partner weapon in the right hand, which is dropped or thrown.
  void DropDualPair();
  void ThrowDualPair();
  // A pistol pickup taken while a case fills the left hand: only the pair's first instance
  // comes into the right hand (the second stays stored); false when it cannot be made.
  bool TakeDualPairFromSuitcase(ZItemWeapon* pickup, bool atOnce);

  // --- Selecting, taking and reloading (ZVelmor3Select.cpp)
  // The HUD's and the inventory's choice of a carried item (0 puts both hands' items away).
  void SelectItem(ZGEOMREF item) override { SelectInventoryItem(item); }
  // SelectItem with its answer: true when the item was taken out or used, or the hands are
  // being freed for it. Refused (false) while the request pair's first byte is set or a hand
  // action runs, for a reference that is no carried or held item (logged), in the binocular
  // view (logged), and for the guidance system.
  bool SelectInventoryItem(ZGEOMREF item);
  // The pickup code of an item from the world (the character's pickup handler acts on it):
  // 0 refused or done here, 2 the hands are being freed and the item is taken after, 4 taken
  // normally, 5 taken into the free right hand, 7 the hands stay occupied.
  std::int32_t TakeItem(ZItem* item) override;
  // An empty case taken beside a weapon: a rifle case gets the two-handed weapon (or sniper
  // rifle) of the right hand packed into it where it lies; a briefcase gets the one-handed
  // weapon held (right hand first, no pistol pair) placed into it and then comes into the
  // left hand. The pickup code (0) when it acts, -1 when the case is taken as any item.
  std::int32_t TakeCaseBesideWeapon(ZItem* item);
  // A pistol pickup from the world: 5 with an empty right hand, 7 when the hands cannot be
  // freed, else 4 (the hands layer hidden meanwhile).
  std::int32_t TakeDualPairFromWorld(ZItemWeapon* pickup);
  // Reloads the weapon from the carried rounds: both halves of a pistol pair, else the hand
  // that holds it (item action 13 right, 12 left), unless that reload runs already or no
  // rounds are carried. Each reload started sets m_bReloadStarted.
  void StartReload(ZItemWeapon* weapon) override;

  // --- The hands in view and each frame (ZVelmor3HandsView.cpp)
  // The base's attach; in the first-person view the models of the item that came into the
  // hand are hidden and those of the one that left it drawn again. The previous item.
  ZGEOMREF AttachToRightHand(ZGEOMREF item) override;
  ZGEOMREF AttachToLeftHand(ZGEOMREF item) override;
  // Every geom child (model) of the hands' items and every entry of m_aFirstPersonHidden is
  // hidden while the first-person view is prepared, drawn otherwise.
  void RefreshFirstPersonHiding();
  // Called by the camera: the first-person view is prepared (or left, which stops the aim),
  // the hiding refreshed and the camera geom's first-person bit set or cleared.
  void EnterFirstPersonView();
  void LeaveFirstPersonView();
  static constexpr std::uint32_t kCameraFirstPersonFlag = 0x1000000;
  // Ending a drag (none) lets the view toggle again; starting one (a body) sets the speed
  // back to a walk and tells the mission controller.
  void EndDrag(ZGEOM* body) override;
  // The drop and throw inputs of the frame: only while he neither aims nor fires (except as a
  // human shield), no forced drag position holds and the input control is active.
  void UpdateDropAndThrowInput();
  // The use-item request: once the GUI's item menu confirms, the item is used on the object
  // (StartUseItemOnObject, unpacking); a request whose item or object is gone is dropped.
  void UpdateUseItemRequest();
  // Makes the request: the controls and the GUI's player menus are locked until the item menu
  // answers.
  void RequestUseItem(ZGEOM* object, ZItem* item);
  // The hold pose for what he holds and how he moves: an upper-body animation of his set, or
  // null. It plays with the blend flags kHoldPoseBlendFlags. Outside the first-person view a
  // one-handed right-hand item is held out of the nearest watcher's sight (ChooseConcealPose)
  // before the hand items' own holds are looked at.
  static constexpr std::uint32_t kHoldPoseBlendFlags = 256;
  const Animation::Header* GetHoldPose();
  // The nearest characters: at most kMaxNearestActors, nearest first, rebuilt each frame
  // from the characters of the game that are not down and not left out; an entry is visible
  // when the renderer drew the character.
  struct NearestActor {
    ZGEOMREF actor = 0;
    float distance = 0.0f;  // world units from the player
    float angle = 0.0f;     // radians between his facing and the way to the character
    bool visible = false;
  };
  static constexpr int kMaxNearestActors = 5;
  // The list from these candidates (others than characters of the game are passed over) and
  // the renderer's drawn geoms (at most kMaxVisibleRefs are read).
  static constexpr int kMaxVisibleRefs = 640;
  void UpdateNearestActors(ZGEOM* const* candidates, int count, const std::uint32_t* visible, int visibleCount);
  // Gathers the characters near him (within kNearestActorsReach each way) and the drawn geoms.
  static constexpr float kNearestActorsReach = 5000.0f;
  void UpdateNearestActors();
  // Ordered insert (nearest first; a full list drops its farthest) and removal by index.
  void InsertNearestActor(const NearestActor& entry);
  void RemoveNearestActor(int index);

  // --- Action starters (ZVelmor3Starters.cpp). What a starter hands to the action it makes:
  // the factory's maker reads it from the player (m_ActionStart) when it builds the action.
  struct ActionStart {
    std::int32_t id = 0;
    const Animation::Header* anims[4] = {nullptr, nullptr, nullptr, nullptr};  // null: not resolved
    ZGEOMREF geoms[3] = {0, 0, 0};  // the targets, in the order the action names them
    ZGEOMREF item = 0;
    std::int32_t kind = 0;          // variant, kind, message id or action type, by action
    float values[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    bool flag = false;
  };
  // Fills m_ActionStart with `start` and makes its action through the factory; the made
  // action is queued. True when an action was made.
  bool StartGameAction(const ActionStart& start);
  // The animation `path` names in his set, else his skeleton's animation of that name; null
  // when neither has it.
  const Animation::Header* FindStarterAnimation(const char* path);
  std::int32_t StartUseKeyCard(ZGEOM* reader, std::int32_t value, bool flag);
  // Variants 2 to 7 (another is refused with a log line); `container` none for rails and chutes.
  std::int32_t StartDisposeBody(std::int32_t variant, ZGEOMREF body, ZGEOM* container);
  std::int32_t StartDragBody(ZGEOM* body);
  std::int32_t StartOpenGas(std::int32_t messageId, ZGEOM* geom, ZGEOM* second, float first, float last);
  std::int32_t StartUseComputer(ZGEOM* target, float value);
  std::int32_t StartPickLock(ZGEOM* door);
  std::int32_t StartPushActor(ZGEOM* actor, bool plain, std::int32_t kind, float value);
  // The throw (0x10000004) of `item` with the wind-up and release animations its kind asks
  // for; the running action's id (1 when busy otherwise) when refused, 0 otherwise.
  std::int32_t StartThrowItem(ZItem* item);
  std::int32_t StartHumanShield(ZGEOM* actor);
  // Plants the remote bomb at a bomb place (0x1000001C): the planted bomb's pick-up switch,
  // the frame of the animation at which it leaves the hand, the bomb, the approach and final
  // geoms (0 none), the animation and whether it plays mirrored.
  std::int32_t StartPlaceBomb(std::int32_t actionEnable, float callbackFrame, ZItem* item, ZGEOMREF approach,
                              ZGEOMREF finalGeom, const Animation::Header* animation, bool specialPlay);
  std::int32_t StartStrangleOrInject(ZItem* item, ZGEOM* victim);
  std::int32_t StartUseItemOnObject(ZGEOM* object, ZItem* item, bool pack);
  std::int32_t StartClimbHatch(ZGEOM* hatch);
  // Switch action types 43, 49 and 50; another type is refused with a log line.
  std::int32_t StartUseSwitch(ZGEOM* sw, std::int32_t actionType, std::uint8_t value);
  std::int32_t StartPlaceItem(ZGEOM* target, ZItem* item);
  std::int32_t StartRetrieveItem(ZGEOM* container, ZItem* item);
  // Sets the item down at the target geom (0x10000026) with that pick-up switch.
  std::int32_t StartPlaceItemToPos(ZGEOM* target, ZItem* item, std::int32_t actionEnable);
  std::int32_t StartBreakUtilBox(ZGEOM* box);
  std::int32_t StartUnlockDoor(ZGEOM* door);
  std::int32_t StartPourFluid(ZGEOM* device, float value);
  std::int32_t StartStealTape(ZGEOM* target);
  std::int32_t StartPoisonBottle(ZGEOM* bottle, float value);
  // Reports in by phone (0x10000039) with the handset `phone`; nothing without it.
  std::int32_t StartPhoning(ZItem* phone);
  // The syringe on an object (food, a drink) whose spot to reach lies `height` above his
  // origin: refused (0, nothing made) when the level refuses the syringe on it; else the
  // syringe action starts on it. 0.
  std::int32_t StartSyringeAction(ZItem* syringe, ZGEOM* object, float height);
  std::int32_t PutAwayForWeaponsControl();
  // The offered operations' starters: true when the action was made and queued. The clothes
  // changes need both hands free; the table takes the body being dragged.
  virtual bool StartChangeClothesFromBundle(ZAction* operation);
  virtual bool StartChangeClothesFromBody(ZGEOMREF outfit, ZGEOM* actor);
  virtual bool StartHideBodyOnTable(ZAction* operation);

  // --- Close combat (ZVelmor3CloseCombat.cpp). The charge-hit starters: each answers the id of
  // the action that runs (refused), else lets go of the left-hand item and a dragged body, has
  // the factory make the weapon's charge hit, hands it its animations and queues it; 0.
  std::int32_t StartKnifeChargeHit();
  std::int32_t StartHedgeCutterChargeHit();
  std::int32_t StartPickAxeChargeHit();
  std::int32_t StartFireExtinguisherChargeHit();
  std::int32_t StartBaseballBatChargeHit();
  std::int32_t StartPitchforkChargeHit();
  std::int32_t StartShovelChargeHit();
  std::int32_t StartCaneSwordChargeHit();
  std::int32_t StartStungunChargeHit();
  std::int32_t StartHammerChargeHit();
  std::int32_t StartScrewdriverChargeHit();
  // The starter of a close-combat item type (0 for a type that has none).
  std::int32_t StartChargeHitForItemType(std::int32_t itemType);
  // The knife kill on `victim` (a character of the game, required): the player's and the
  // victim's animations, the line-up distance (along the victim's z), the victim's pose code
  // and the two line-up parameters (left as given for a costume or a seated victim).
  void ChooseKnifeKillAnimations(ZGEOM* victim, const Animation::Header*& playerAnim,
                                 const Animation::Header*& victimAnim, float& distance, std::int32_t& pose,
                                 std::int32_t& first, std::int32_t& second);
  // The garrote kill: the player's animation; `victimAnim` the name of the victim's.
  const Animation::Header* ChooseGarroteKillAnimations(ZGEOM* victim, const char*& victimAnim);
  // Names of the syringe and poison animations. A posture other than seated (1, 2) or lying (3)
  // has none: null, with a log line.
  static const char* GetSyringeKillAnim(bool quick);
  static const char* GetSyringePostureAnim(std::int32_t posture);
  static const char* GetPoisonAnimByHeight(float height);
  // Space probes: three level line tests at heights 20, 50 and 80 above his origin, starting 25
  // units out and running 100 further: ahead (behind with `behind`); along his right (left with
  // `otherSide`), or with `diagonal` at 45 degrees between that side and his front.
  bool IsBlockedFrontOrBack(bool behind);
  bool IsBlockedAtSide(bool otherSide, bool diagonal);
  // Whether a level line test between two points of his own space (facing -z) meets anything
  // but himself.
  bool IsLocalSegmentBlocked(const ZVec3& from, const ZVec3& to);
  // The close-combat flags and the strangle victim cleared.
  void ClearCloseCombatFlags();
  // After a kill with a close-combat weapon, the weapon in his right hand gives way to its
  // blood-stained variant (ZWQ3Item::CreateUsedVariant): the old one is hidden and leaves his
  // inventory, the new one joins it and is shown in his hand. False when nothing was swapped
  // (no weapon, no variant) or the variant could not be shown.
  bool SwapToUsedWeaponVariant();
  // The human-shield hostage (null: none); bit 2 of a character's flag byte marks him held.
  void SetHumanShieldHostage(ZGEOM* hostage);
  // The character the target finder holds for a close-combat blow; null when none.
  virtual ZGEOM* GetCloseCombatCandidate();

  // Item kinds: the item types of the game's item-type table (0 to kLastItemType). A type
  // outside the table reads as 0 (no type), with a log line.
  static constexpr std::int32_t kLastItemType = 320;
  static std::int32_t HandItemType(const ZGEOM* item);
  static bool IsPistolPickup(const ZGEOM* item);
  static bool IsUsableHandItem(const ZGEOM* item);
  static bool IsShownInHand(const ZGEOM* item);
  static bool IsToolbox(const ZGEOM* item);
  static bool IsOneHandedCarry(const ZGEOM* item);
  static bool IsStorableItem(const ZGEOM* item);
  static bool IsAmmoItem(const ZGEOM* geom);
  // Whether the template keeps its items out of the inventory (its no-stow value is set).
  static bool IsNotStorable(const ZItem* item);
  // A template that is carried in both hands.
  static bool IsTwoHanded(const ZItem* item);
  bool IsHoldingToolbox();
  bool IsHoldingKnifeLike();
  bool IsHoldingStunGun();
  bool IsHoldingWeapon();
  // Not while climbing or hanging (movement ids 9 to 15, 17 to 23), in the scope or binocular
  // view, with the scope on or a hostage held; and the item (when given) is usable.
  bool CanUseHandItem(const ZGEOM* item);
  bool HasDualWeapons() const { return m_pDualPartner != 0; }
  bool IsDualWieldingPistols();
  // A climb takes both hands: while he wields a pistol pair the left one pauses (the paused
  // byte is set); resuming clears the byte.
  void PauseDualWield();
  void UnpauseDualWield();
  // The carried item of the item's type when it is ammunition; null otherwise.
  ZItemAmmo* FindAmmoFor(const ZGEOM* item);
  // For a pistol pickup (type 3), the carried custom pistol (type 2); null otherwise.
  ZItem* FindPistolForKind3(const ZGEOM* object);
  // The item's game template; null, with a log line, for any other template.
  static ZWQ3ItemTemplate* GetWQ3Template(const ZItem* item);

  // --- State queries and small helpers (ZVelmor3Queries.cpp)
  // True while talking or hidden.
  virtual bool IsInteractionBlocked() const;
  // The controls count as locked while the player is not shown (an "actionhide" event, the
  // camera).
  virtual bool IsControlLocked() const { return !m_bShown; }
  // A hostage is held and the weapons control aims over his shoulder.
  bool IsHumanShieldAiming() override;
  // Only an NPC whom nothing else holds (interaction-block word 0) can be interacted with.
  bool IsValidInteractionTarget(ZGEOM* geom) override;
  // None of the actions that hold the view runs, no hostage is held and the player is not
  // climbing.
  bool CanToggleFirstPerson() const;
  // Crouched: the crouch stance, or with `transition` also while the walking state moves him
  // crouched.
  bool IsCrouched(bool transition) const {
    return (m_nStanceFlags & kStanceCrouch) != 0 || (transition && (m_nStanceFlags & kStanceCrouchMove) != 0);
  }
  // Sneak-walking: the sneaking state bit, or with `transition` the walking state's sneak mode;
  // with `transition` never while that state moves him crouched.
  bool IsSneakWalking(bool transition) const {
    if (transition && (m_nStanceFlags & kStanceCrouchMove) != 0) return false;
    return (m_StateFlags & kStateSneaking) != 0 || (transition && (m_nStanceFlags & kStanceSneak) != 0);
  }
  // The crouch-sneak stance, or with `transition` either crouch mode of the walking state.
  bool IsCrouchSneaking(bool transition) const {
    return (m_nStanceFlags & kStanceCrouchSneak) != 0 ||
           (transition && (m_nStanceFlags & (kStanceCrouchMove | kStanceSneak)) != 0);
  }
  bool IsNotDragging() const { return (m_StateFlags & kStateDragging) == 0; }
  // Riding a moving geom (any of the state bits 0x70000000).
  bool IsInSpecialMovement() const { return (m_StateFlags & kStateMovingGeomMask) != 0; }
  // An item action 3 to 11 or one of the player's busy actions runs or waits; a reload does
  // not make him busy.
  bool IsBusyWithAction() const;
  bool IsThrowRunning() const;
  bool IsPlayerAction7Running() const;
  bool IsCloseCombatActionRunning() const;
  // The current action is a reload (item action 12 or 13).
  bool IsReloadActionRunning() const;
  // A reload runs or one is pending.
  bool IsReloading() const { return IsReloadActionRunning() || m_bReloadPending != 0; }
  bool IsInjecting() const { return m_bInjecting || m_fInjectingTime > 0.0f; }
  bool IsAimAssistActive() const { return m_bAimAssistActive; }
  // He sets off this frame: with the keyboard scheme a movement bit is set while he was not in
  // motion; with the controller scheme, within the last 14 recorded frames a frame with
  // movement follows one without.
  bool IsStartingToMove() const;
  // A seated NPC (body position 1 or 2).
  static bool IsSitting(const ZWQ3Actor* actor);
  // Whether damage may interrupt what he does now; a lock-pick action is cancelled by it.
  bool CanDamageInterrupt();
  // Uses the offer's operation unless it is none (0) or -12; 0.
  std::int32_t UseOfferedAction(ZAction* offer);
  // The next root-motion step hands this transform back instead of its own (once).
  void SetForcedTransform(const ZMat3& rotation, const ZVec3& position);
  // The movement control's speed fraction, clamped to [0, 1].
  void SetMovementSpeed(float value) { SetMovementSpeedPrc(value); }
  // Ends the running action and deletes every waiting one.
  void CancelQueuedActions();
  // Room to fall forward on his face: five ground points ahead at his own height, nothing
  // between them.
  bool HasRoomToFallForward();
  // While dragging: the drag ends once the body's drag bone is further than 200 units from
  // his origin (500 while the GUI is in its menu mode).
  static constexpr float kDragLeash = 200.0f;
  static constexpr float kDragLeashMenu = 500.0f;
  void CheckDragDistance();
  // Render queries: drawn in front of the scene while his first-person view is prepared.
  int GetDrawPriority() const override { return m_bFirstPersonPrepared ? 9 : 7; }
  // True leaves him out of the pass of that mask: always while not shown; outside the
  // prepared first-person view when bit 0 is clear; in it, with `argument`, when bit 7 is
  // clear; else as the second query.
  bool RenderQuery58(std::uint32_t levelMask, std::uint32_t argument) override;
  // True while hidden (stance 0x40000), else when bit 0 of the mask is clear.
  bool RenderQuery59(std::uint32_t levelMask) override;

  // --- Movement modes, stance, view and aim (ZVelmor3Stance.cpp)
  // The registered mode of each id; null while none is registered there.
  ZMovementBase* GetHumanShieldMovement() const { return GetMovementModeById(9); }
  ZMovementBase* GetClimbWallMovement() const { return GetMovementModeById(10); }
  ZMovementBase* GetHugWallMovement() const { return GetMovementModeById(11); }
  ZMovementBase* GetKillLineupMovement() const { return GetMovementModeById(20); }
  ZMovementBase* GetOnTableMovement() const { return GetMovementModeById(24); }
  // Movement ids 10 to 15, 17, 18 and 23: walls, ledges, fences, ladders, pipes.
  bool IsInClimbingMovement() const;
  // A climbing mode, a guided one (17 to 20) or any running action.
  bool IsInGuidedOrClimbingMode() const;
  bool IsClimbingWall() const { return GetMovementModeId() == 10; }
  bool IsHuggingWall() const { return GetMovementModeId() == 11; }
  bool IsOnLadder() const { return GetMovementModeId() == kModeLadder; }
  bool IsOnDrainPipe() const { return GetMovementModeId() == kModeDrainPipe; }
  bool IsOnLadderOrPipe() const { return IsOnLadder() || IsOnDrainPipe(); }
  // Not in a guided or climbing mode, or on a wall, ladder or pipe that a guide may take over.
  bool CanLeaveForGuide() const;
  // Whether a climbing or guide movement may start: never with a hostage, a dragged body or in
  // the scope or binocular view; otherwise while he is not falling.
  bool CanStartGuideMovement() const;
  // The camera's current mode; 0 without a camera.
  std::int32_t GetCameraMode() const;
  bool IsInFirstPersonCamera() override;
  bool IsInPeekHoleCamera() const { return GetCameraMode() == 4; }
  bool IsInScopeView() const;
  bool IsInBinoculars() const { return GetCameraMode() == 9; }
  // In first person the follow view is pushed (once: a second push before the end is a
  // programming error) and the view toggle is withheld; whether it pushed.
  bool BeginForcedConsoleCamera();
  // The view toggle is allowed again; a pushed follow view is popped.
  void EndForcedConsoleCamera();
  // Locks the controls, the input control and the GUI's player menus (`hudMode`: the action
  // menu stays usable).
  virtual void LockControlsForView(bool hudMode);
  // The base unlock; once no lock remains the input control and the GUI's menus come back.
  void UnlockControls() override;
  // The eye: the engine's head position when the base record asks for it (flag 0x1000), else
  // his origin raised by 100 crouched, 130 sneak-walking, 160 standing.
  bool GetHeadPosition(ZVec3& position) override;
  static constexpr float kHeadCrouched = 100.0f;
  static constexpr float kHeadSneaking = 130.0f;
  static constexpr float kHeadStanding = 160.0f;
  // The game camera's rotation and the world point it looks at.
  void GetCameraAimTarget(ZMat3& rotation, ZVec3& target) override;
  // m_vSmoothedPos moves a fifth of the way to his position; the step is kept.
  void UpdateSmoothedPosition();
  // The movement control's turn input times his turn factor.
  float GetScaledTurnInput() const { return m_fTurnSpeedH * m_fTurnFactor; }
  // The frame's stance (the movement bits start clear; see ZVelmor3Stance.cpp).
  void UpdateControls() override;
  // The turn of the walking state decays, then the base's step; a forced transform replaces
  // the step's result once.
  void ApplyRootMotionMovement(const ZMat3& viewRotation, const ZVec3& viewPosition, ZMat3& newRotation,
                               ZVec3& newPosition, ZVec3& velocity) override;
  // Outside first person the aim blend is off (no aim point, weight 0). In first person the aim
  // offset eases towards the held item's (or the default) at 60 units a second and the aim
  // record takes the point ComputeFirstPersonAimPoint finds, at weight 1; without one the aim
  // is off as outside.
  void UpdateAimPose() override;
  // The first-person aim point: the camera's aim target moved by m_vAimOffset along the camera
  // frame's rows (forward, up, right), swaying by the walk bob: sin(phase) x amplitude along
  // up, sin(phase / 2) x amplitude along right (no sway for an amplitude outside [0, 10) or not
  // a number). False, and no point, for a frame whose rows are not of length 0.8 to 1.2.
  bool ComputeFirstPersonAimPoint(const ZMat3& frame, const ZVec3& target, ZVec3& point) const;
  // While a hostage is held: the weapons aim over his shoulder (the shield-aim flags and the aim
  // set) and the hostage is posed at frame 0 of kHostageAimHold when his set has it.
  static constexpr const char* kHostageAimHold = "/Human_Shield/UB_Shield_Aim_Hold";
  void UpdateHostageAimPose();
  // The aim offset the held item asks for: its template's while a right-hand item is held and
  // no reload runs, else the default.
  ZVec3 GetWantedAimOffset() const;
  // Moves m_vAimOffset towards `wanted` by at most 60 x `frameTime`.
  void StepAimOffset(const ZVec3& wanted, float frameTime);
  static constexpr int kHistoryLength = 15;
  // --- Movement states, locomotion and fire readiness (ZVelmor3Locomotion.cpp)
  // The engine's states, then the game's of ids kGameModeOrder, in that order; an id whose
  // state class is not built yet stays empty (logged once per id).
  static constexpr int kGameModeCount = 17;
  static const std::int32_t kGameModeOrder[kGameModeCount];
  void CreateMovementModes() override;
  // The base's change of state, logged when the state changes.
  void SetMovementMode(std::int32_t id) override;
  // The frame's locomotion while no root-motion animation carries him: the current state's
  // animation (or the last one) posed at its phase, blended with its partner when it has one,
  // the animation's sound kept in step with the phase; then the action update. True.
  bool UpdateMovement(const ZMat3& viewRotation, const ZVec3& viewPosition, const ZMat3& newRotation,
                      const ZVec3& newPosition) override;
  // The weapons' part of the frame: true (the weapons left alone) while interaction is blocked
  // or he falls; otherwise the weapons control reads its buttons, uses the weapon and lets the
  // recoil decay, and the answer is whether the fire lock stays: true while fire is held or no
  // lock is set; with a right-hand item while an action runs, whether he aims (the lock is
  // kept while he does); else the lock is released and the answer is false.
  bool UpdateFireReadiness();
  // The action update of this frame locked the controls.
  bool AreControlsJustLocked() const { return m_bControlsJustLocked != 0; }
  // Room for a case animation (ZVelmor3CaseRoom.cpp): false while interaction is blocked, in an
  // elevator, off the ground or on a moving geom, without ground under him, or when none of the
  // eight directions (his frame, then the world's) is clear. A clear direction other than behind
  // or behind-right turns him (controls locked) until EndGuidedTurn; with a rifle case to place
  // he is turned at once.
  static constexpr int kCaseDirections = 8;
  static constexpr std::int32_t kModeGuideToTransform = 8;
  bool MakeRoomForCase(bool sniperCase, bool worldAxes);
  // Ends a guided turn: its animations and the guide state stop, the controls come back unless
  // the turn kept them.
  void EndGuidedTurn();
  // Whether the patch of floor reaching `depth` from `origin` along the flat unit `out` is clear.
  bool IsCaseDirectionClear(const ZVec3& origin, const ZVec3& out, float depth);

  // The movement guides near the player, rebuilt each frame before he moves.
  const MovementGuideCandidates* GetGuideFinder() const { return m_pGuideFinder.get(); }
  void UpdateGuideFinder();
  // The elevator he stands in (0 for none).
  ZGEOMREF GetElevator() const override { return m_rElevator; }
  // His velocity over the last frame (units a second).
  const ZVec3& GetVelocity() const { return m_vVelocity; }

  // Turns the player about the vertical axis to face `point` (he faces his local -z); nothing
  // when the point lies straight above or below him.
  void FacePoint(const ZVec3& point);

  // --- Offered actions (ZVelmor3Offers.cpp)
  // The best offer of the objects in the player's reach (GetActionsInReach): objects that no
  // longer resolve, the hand items and hidden objects are passed over; each other object is
  // asked for its list of offers ("Action_GetActionList"). An offer counts while its state bits
  // 0-2 are clear and its kind is neither AT_PICKUP nor AT_CLOTHES; its score is priority x
  // w x f, with w = 1 / (L + 1e-9) for the distance L from the eye to the object's centre and
  // f the cosine between the eye's facing and the way to that centre. The highest score wins,
  // a negative one too when nothing scores more; null when nothing counts.
  virtual ZAction* FindBestOfferedAction();
  // The pickup key's choice: of the pick-up and take-clothes offers (AT_PICKUP, AT_CLOTHES, as
  // the HUD's pickup menu lists them; not disabled: state bits 0 and 2 clear) of the objects in
  // reach that the player can use now (CanUseGeomAction, asked here rather than read from the
  // level's last look), the one that scores best as above; null when none.
  ZAction* FindOfferedPickup();
  // Carries FindOfferedPickup's offer out (UseGeomAction); false when there is none or nothing
  // was started.
  bool TakeOfferedPickup();
  // The offer of this frame: the first call in a player frame makes FindBestOfferedAction's
  // choice, takes the first rounds in his reach for a weapon he carries off the ground on the
  // same walk (the choice never ranks pick-ups) and begins the action control's choice with the offer; later
  // calls in that frame (the HUD's) return the same offer, null when it has gone meanwhile.
  ZAction* GetCachedBestAction();
  // Asks the level's action controller, once it has one, to keep the objects in his reach:
  // only then do they tell him they are usable (the list GetActionsInReach reads).
  void JoinActionEvaluation();
  // Joins the action evaluation, refreshes the offer of the frame and, without a HUD, carries
  // out the chosen action when the "UseAction" input asks for it (the frame update's step
  // after the hands' IK).
  void UpdateOfferedAction();

  // --- Reach tests (ZVelmor3Reach.cpp). Units are world units, angles degrees; "eye" is the
  // eye transform's position, the hand point the eye in the first-person view and the chest
  // bone otherwise; an owner is an offer's owner geom. A null geom or offer is never reached.
  bool IsTouchingGeom(ZGEOM* geom, float scale);
  bool IsInFrontWithin100(ZGEOM* geom);
  bool IsInsideFacing(ZGEOM* geom);
  bool IsNearAndFacing45(ZGEOM* geom);
  bool IsUnderElevatorControl(ZGEOM* geom);
  bool HasLineOfSightWithin100(ZGEOM* geom);
  bool CanPutBodyInto(ZAction* offer);
  bool IsOverheadReachable(ZAction* offer);
  bool IsReachable(ZAction* offer, float radius);
  bool IsFacingWithin(ZAction* offer, float degrees);
  bool IsFaceToFace60(ZAction* offer);
  bool IsInFrontOfOwner80(ZGEOM* owner, ZAction* offer);
  bool IsAtSwitch80(ZGEOM* owner, ZAction* offer, std::int32_t operation);
  bool IsNearAndAhead30(ZAction* offer);
  bool CanGrab(ZGEOM* target);
  // Whether `item` can be reached for where it lies: its game template has a take flag set, it
  // lies in no holder or in a carried container, and its centre raised by half its height is
  // -10 .. 165 above the player's origin and within 150 on the ground; `height` then gets that
  // height (untouched otherwise).
  bool IsItemWithinReach(ZItem* item, float& height);
  // Whether the player can push `actor`: his flag byte's bit 0 is clear, and the sight line
  // from the player's eye, run on to twice the distance to the actor's centre, meets nothing
  // nearer than his centre but the actor himself; when that fails and `allowLineTest` is set, a segment
  // from 50 above the player's origin to the actor's origin that meets nothing but the actor.
  bool CanPushActor(ZWQ3Actor* actor, bool allowLineTest);
  // Whether a character can be strangled through the hatch of `elevator` from the elevator the
  // player stands in, with the fibre wire (item type 38) in his right hand: his eye not below
  // the elevator's origin, that origin (at eye height) within 150 and ahead (cosine at least
  // 0.5); then, of the characters in the elevator's box (30 wider each way, twice as high as
  // his own elevator), the last NPC alive that stands in an elevator with his head at least
  // 120 above his origin becomes m_rHatchVictim. False, and no victim, otherwise.
  bool FindHatchVictim(ZGEOM* elevator);
  // Whether `item` can be used on `actor` now: the level still allows items of its type, the
  // actor is free to be touched (flag byte bit 0 clear, not down, no interaction holding him,
  // not in body position 2 or 4), a syringe (type 51) is never used on the dead, the player stands
  // behind a standing actor, the level agrees, and a lying actor lies face down.
  bool CanUseItemOnActor(ZWQ3Actor* actor, ZItem* item);
  // The rail, chute and bed ahead: a segment from 25 above the origin 100 ahead; a geom named
  // "*Rail*" becomes m_RailInfo (with the hit point and triangle in world space), else one
  // named "*chutecontrol*" the chute, else one named "*Bed*" the bed. All three start clear.
  void ProbeRailAhead();
  // The game data's player 0 when it is a ZVelmor3.
  static ZVelmor3* GetGamePlayer();

  // The rail in front of the player (found by the rail probe).
  struct RailInfo {
    ZGEOMREF pRailGeom = 0;
    ZVec3 vP1{0.0f, 0.0f, 0.0f};
    ZVec3 vP2{0.0f, 0.0f, 0.0f};
    ZVec3 vP3{0.0f, 0.0f, 0.0f};
    ZVec3 vColiPt{0.0f, 0.0f, 0.0f};
  };

  // A pair of item types the level's combination group (a ZWQ3CombineItems) makes one of.
  struct CombineEntry {
    std::int32_t firstType = 0;
    std::int32_t secondType = 0;
    ZGEOMREF group = 0;
  };
  static constexpr int kMaxCombineEntries = 10;
  // Appends a combination entry; false, with a log line, once kMaxCombineEntries are held.
  bool AddCombineEntry(std::int32_t firstType, std::int32_t secondType, ZGEOMREF group);

  // Names of the player's messages, resolved when he is made, in the order of m_aMessageIds.
  static constexpr int kMessageCount = 16;
  static const char* const kMessageNames[kMessageCount];
  enum MessageIndex : int {
    kMsgProjectileHit = 0,
    kMsgBiteAttack,
    kMsgDoorLocked,
    kMsgOperateObject,
    kMsgReloadWeapon,
    kMsgCanOperateObject,
    kMsgGetActionList,
    kMsgRequestKeyholePos,
    kMsgPickLockRequest,
    kMsgGetCombineWithItem,
    kMsgCombineItems,
    kMsgRequestDeltaY,
    kMsgForceDie,
    kMsgActivateObject,
    kMsgGrab,
    kMsgRelease,
  };

  // --- Messages and offered operations (ZVelmor3Messages.cpp)
  // The record handed with "Grab" and "Release": the grabbed geom writes `accepted` and `age`.
  struct GrabRequest {
    std::int32_t reserved[3] = {0, 0, 0};
    ZVec3 point{0.0f, 0.0f, 0.0f};  // world point the player grabs from (his grab bone)
    float strength = 50.0f;
    bool accepted = false;
    std::uint16_t word = 0;
    float age = 0.0f;  // seconds the grab has lasted
  };
  // What a door or peek hole is sent before the player may pick its lock or look through it
  // ("MSG_PICKLOCKREQUEST", the peek hole's own message): it sets `refused` to say no.
  struct OfferRequest {
    ZGEOMREF player = 0;
    bool refused = false;
  };
  // Handled, in order: "MSG_DROPITEM" and "MSG_PICKUPITEM" stop the aim; a picked-up ammunition
  // item goes onto the weapon it fits (or into the inventory) and the message ends here;
  // "ActivateObject" (an event handle) uses the offered operation when it can be used;
  // "DoorLocked" shows the HUD's "Locked" line; "ProjectileHit" and "BiteAttack" hurt him;
  // "ForceDie" kills him and ends here. Everything else, and what did not end, goes on to the
  // player base. An id the scene never registered is 0 and matches nothing.
  int OnMessage(std::uint32_t message, std::uint32_t data) override;
  // "WeaponFired" from a weapon in one of his hands goes to the weapons control's OnShotFired
  // (before the base handles it); then as any geom.
  bool HandleMessage(std::uint32_t message, std::uint32_t data, ZGEOM* sender) override;
  // The offer check the level's actions ask (the action's event handle); a handle that no
  // longer resolves is refused with a log line.
  bool CanUseGeomAction(std::uint32_t action, std::uint32_t, std::uint32_t, std::uint32_t) override;
  void UseGeomAction(std::uint32_t action) override;
  // Whether the player can carry the offered operation out now (its owner must be set).
  bool CanUseGeomAction(ZAction* operation);
  // Carries the offered operation out; false when nothing was started. An operation without
  // owner, a generic one without linked geom or message, and the door, lock and peek-hole
  // codes (the action control does those) are refused.
  bool UseGeomAction(ZAction* operation);
  // The height the player's elevator reports to "RequestDeltaY"; 0 without an elevator or an
  // answer.
  float GetElevatorDeltaY();
  // Asks the operation's linked geom ("GetCombineWithItem") for an item template; the right-
  // hand item, else the left-hand item, made from that template; null otherwise.
  ZItem* GetCombineWithItem(ZAction* operation);
  // "CombineItems" to the geom with the two values (a payload of two words).
  void SendCombineItems(ZGEOM* geom, std::int32_t first, std::int32_t second);
  // A picked-up ammunition item: its rounds join those carried for a carried weapon that loads
  // it, else the item is carried; the HUD shows it and it is hidden.
  void TakeAmmunition(ZItemAmmo* ammo);
  // Whether he carries a weapon that loads the ammunition and rounds of its kind for it: what
  // TakeAmmunition adds the ammunition's rounds to.
  bool CarriesRoundsFor(const ZItemAmmo* ammo);
  // Whether the level's mission controller decides an operation's use (generic operations,
  // placing and taking, elevator buttons and boxes), its answer in `usable`; false (and
  // `usable` true) without a controller, for other operations or when it has no say.
  bool MissionControllerDecides(ZAction* operation, bool& usable);

 private:
  // The carried rounds of the ammunition's kind when he also carries a weapon that loads it;
  // null otherwise.
  ZItemAmmo* FindCarriedRoundsFor(const ZItemAmmo* ammo);
  // AT_PICKUP: the owner when it is an item, else its group when that is one, else the
  // operation's linked item, placed where the owner holds it out.
  bool PickUpOffered(ZAction& operation, ZGEOM& owner);
  // Whether a starter (returning the id of an action that runs already, else 0) queued an
  // action.
  template <class Start>
  bool StartsAnAction(Start start);
  // "Grab" and "Release" with the grab request; Grab keeps the target when it accepts.
  bool Grab(ZGEOM& target);
  bool Release();
  // World position of the grab bone (the head bone until set).
  void GrabBonePosition(ZVec3& out);
  // The generic box test: the owner's box, its height half size grown by `raise`, against the
  // player's box (90, 40, 90) at his eye.
  bool TouchesGenericBox(const ZGEOM& owner, float raise);
  // A bomb spot within 135 of his eye that takes a bomb; it becomes (or stops being) his spot.
  bool CanPlaceBombHere(ZAction& operation, ZGEOM& owner);
  // The pick-up check: reach and facing by the owner's kind (an overhead item is reached at
  // once); a character's held-out item must still exist.
  bool CanPickUpOffered(ZAction& operation, ZGEOM& owner);
  // Placing into or taking from a container: something to place or take, then reach.
  bool CanUseContainer(ZAction& operation, ZGEOM& owner);
  // Sends the message with an OfferRequest; whether the target refused.
  bool IsRefusedBy(ZGEOM& target, std::uint16_t message);
  ZEVENTREF m_rUsingOperation = 0;  // the operation being triggered on his behalf; 0 none

 public:

  // --- Health, damage, death and remote bombs (ZVelmor3Health.cpp)
  // A located hit: its damage, where it struck and from where, the body part (0: found from
  // the point and direction by the hit-zone test) and whether the first-person reactions are
  // meant.
  struct HitRecord {
    float amount = 0.0f;
    ZVec3 point{0.0f, 0.0f, 0.0f};
    ZVec3 direction{0.0f, 0.0f, 0.0f};
    std::uint8_t bodyPart = 0;
    bool firstPerson = false;
  };
  static constexpr int kMaxPlacedBombs = 3;
  // At most one hurt animation in this many ticks (half a second).
  static constexpr std::int32_t kHurtAnimTicks = 513;
  static constexpr float kFixedDamage = 20.0f;
  // Seconds temporary health stays before it drains at one point a second.
  static constexpr float kTemporaryHealthDelay = 120.0f;
  // The damage kind whose amount is taken as it is (other kinds: the weapon's by distance).
  static constexpr std::int32_t kDamageKindPlain = 7;
  static constexpr std::int32_t kItemTypeBombRemote = 9;
  static constexpr std::int32_t kItemTypeKevlarVest = 174;
  static constexpr std::int32_t kStanceFalling = 0x400;
  // Lowers health by the amount; nothing while near death. At 0 or below: a hidden player
  // leaves his hiding place, a falling one outside mission 0 dies, anyone else goes into near
  // death; above 0 the pain voice and (once in kHurtAnimTicks) the hurt animation. An amount
  // below 0 or not a number is refused with a log line (false); true otherwise.
  bool ApplyDamage(float amount);
  // The hit reaction of the body part hit, then its damage times the part's multiplier (head
  // and face count as the torso unless m_bHeadHitsCount). A sneaking player stops sneaking.
  void ApplyHit(const HitRecord& hit);
  // A projectile's hit: ignored when he is dead, when the shooter no longer resolves or is
  // himself, or while he is invulnerable. Kind 7 hurts by the record's amount, any other kind
  // by the weapon's damage at the shooter's distance; the kevlar vest lessens it.
  void ApplyProjectileHit(const ZDamageInfo& hit);
  // ApplyHit with the record's amount, hit point and direction (mission controllers).
  void ApplyRecordedHit(const ZDamageInfo& record);
  // ApplyDamage (kFixedDamage) (mission controllers).
  void ApplyFixedDamage();
  // The first-person hit reaction of the body part: the player's reaction name for that part
  // and side in his own set; the third-person reaction where his set lacks it.
  ZAnimSlotId ChooseFirstPersonHitAnimation(std::uint8_t bodyPart, bool front);
  // The difficulty's health (its maximum too; a value below 1 is refused with a log line), its
  // head-hit rule, its falling damage factor (one below 0 or not a number is refused with a log
  // line) and its aim assist (switched on, never off), from the game data; the defaults without
  // one.
  void ApplyDifficultySettings();
  // Heals (a running near death ends first: he survives), never above m_fMaxHealth; temporary
  // health stays kTemporaryHealthDelay seconds, then drains. An amount not above 0 or not a
  // number heals nothing.
  void AddHealth(float amount, bool temporary);
  // The frame's drain of temporary health over `seconds`, never below 1.0.
  void UpdateTemporaryHealth(float seconds);
  // Death: the dead state bit (0x40000), the slowed clock, the locks, the camera, the death
  // presentation (when asked) and the hand items laid down. False when the class-wide
  // invulnerability switch keeps him alive, or when he is dead already.
  virtual bool OnDeath(bool presentation, bool forceRagdoll);
  bool IsDead() const { return (GetStateFlags() & kStateDown) != 0; }
  // Lists a remote bomb he placed (only a ZWQ3ItemBomb, at most kMaxPlacedBombs, a bomb once);
  // the count listed.
  std::int32_t AddPlacedBomb(ZItem* item);
  // Takes the bomb off the list (the last entry fills its place).
  void RemovePlacedBomb(ZGEOMREF bomb);
  // Explodes the first listed bomb within the remote's range ("WQ3ExplodeBomb"); those before
  // it out of range show "AllLevels/Info/BombDistance". The bomb's reference, 0 when none
  // exploded (also while an action runs).
  std::int32_t DetonateBomb();
  std::int32_t GetPlacedBombCount() const { return m_nPlacedBombs; }
  ZGEOMREF GetPlacedBomb(int index) const { return index >= 0 && index < m_nPlacedBombs ? m_aPlacedBombs[index] : 0; }
  // The right-hand game weapon's threat value times the share of health left; 0 otherwise.
  float GetThreatValue() override;
  // The pain voice of that speech index (0 hurt, 1 death), remembered in m_nLastPainSound,
  // unless he is speaking; the sound, or 0.
  ZSoundInstanceHandle PlayVoice(std::int32_t index);
  // The in-game death action (0x1000003E), slowed when `noRoomToFall` (he cannot fall
  // forward); it does not wait for a running action. 0.
  std::int32_t StartDieIngame(bool noRoomToFall);

  // --- Slow motion and near death (ZVelmor3NearDeath.cpp)
  // The time-multiplier effect (the bullet camera's): forwards to the effect object.
  void StartTimeMultEffect(float target, float rampIn, float rampOut);
  // The same, only when the class-wide switch is on and at least `minIntervalSeconds` have
  // passed since the effect last started (the effect's m_tStart, its construction until it
  // has); true when it started.
  bool TryStartTimeMultEffect(float target, float rampIn, float rampOut, float minIntervalSeconds);
  // The effect inactive, the clock back to the scale it holds (ignored while locked).
  void StopTimeMultEffect();
  ZTimeMultEffectControl* GetTimeMultEffect() const { return m_pTimeMultEffect.get(); }
  // Lethal damage: his last stand (the clock at m_fNearDeathTimeScale and locked there), or
  // death at once when he has used it in this level already.
  void StartNearDeath();
  // Each frame: survival once enough rescues are counted, the effect after half a second,
  // death after m_fNearDeathDuration.
  void UpdateNearDeath();
  // He survives: health 1.0, two seconds without projectile hits, the clock unlocked at 1.0.
  void EndNearDeath();
  void StartNearDeathEffect();
  void StopNearDeathEffect();
  void ReleaseNearDeathSound();
  // One rescue more while near death; whether he is near death.
  bool AddNearDeathRescue();
  bool IsNearDeath() const { return m_bNearDeath; }
  // The time-scale lock near death holds is given back (once); the death action lets go of it
  // before it sets the clock's speed.
  void ReleaseNearDeathTimeLock();

 protected:
  // Plays the hurt animation of that slot (the damage path's once-a-half-second reaction).
  virtual void PlayHurtAnimation(ZAnimSlotId id);
  // Starts the game data's near-death sound, not placed in the world; its handle, 0 when
  // there is none or no sound engine.
  virtual ZSoundInstanceHandle PlayNearDeathSound();

 private:
  // The HUD's health bar from the health left (0 for a negative health).
  void ShowHealth();
  // The level's "PostFilterAnim" event of the player; null when it has none.
  ZPostFilterAnimEvent* PostFilterAnim() const;

 public:

  // The lock-picking action (0x10000005) runs or waits.
  bool IsPickLockRunning() const;
  // --- Outfits (ZVelmor3Outfits.cpp)
  // A geom held on one of the player's bones that moves over to every outfit he puts on.
  struct OutfitAttachment {
    ZGEOMREF geom = 0;
    std::int32_t bone = 0;
  };
  static constexpr int kMaxOutfitAttachments = 3;
  // Puts `outfit` (a ZWQ3WqAs with a "Ground" child) on: the listed bone attachments are
  // taken off and put back on with zero offsets (the `source` list, when given, replaces the
  // player's, `count` of them, at most kMaxOutfitAttachments), the model becomes the outfit's
  // "Ground" mesh, and the level control hears `levelValue`. An outfit that is no ZWQ3WqAs,
  // has no "Ground" child, or comes while he is in the first-person view is refused with a
  // log line and changes nothing. Every call marks the seen state dirty. True when put on.
  bool ApplyOutfit(ZGEOM* outfit, std::uint32_t levelValue, std::uint32_t sourceValue,
                   const OutfitAttachment* source, int count);
  // Records `outfit` as worn and switches the model to its "ground" mesh; false (logged) in
  // the first-person view or for a geom that is no ZWQ3WqAs.
  bool ChangeOutfit(ZGEOM* outfit);
  // The tie's hide switches for this frame (nothing without a tie).
  void UpdateTie();
  // m_pTie becomes the last ZTie among his group's children (null when there is none).
  void FindTie();
  // Whether the clothes of a body (a ZWQ3Actor down or dead, his clothes available) or of a
  // bundle (ZWQ3ClothBundle) can be taken: not more than 200 above him, not while dragging or
  // changing clothes, and only an outfit of another kind than the one he wears.
  virtual bool CanTakeClothesFrom(ZGEOM* owner);
  // Whether he can reach an NPC's body to drag it: standing still, not dragging, the body
  // not more than 200 above him, and a body holder only once down or dead with the top bit
  // of its handling byte set.
  virtual bool CanReachBody(ZGEOM* owner);
  // False when the held weapons betray the outfit: each held weapon's template must be in
  // the outfit's allowed list (a remote trigger or a fibre wire in the right hand fits any).
  bool HeldItemsFitOutfit();
  static constexpr float kClothesReachHeight = 200.0f;

  // --- Perceived state, exposure and traces (ZVelmor3Perceived.cpp)
  // Both words of the perceived state from what he does now (ZVelmorSeenState.h), and his
  // footprints (UpdateFootprints); run every frame, and by whoever reads the words and needs
  // them current.
  void UpdateSeenStateFlags();
  // Message 2338 with the words to everyone who sees him; the words become the sent ones.
  void SendSeenStateToSeers();
  // The message (with a ZVelmorSeenState) to each geom the vision system says sees him (at
  // most kMaxSeers), with him as sender; how many were sent it.
  static constexpr int kMaxSeers = 64;
  int SendToSeers(std::uint32_t message, const ZVelmorSeenState& data);
  // The exposure meter: the light he receives smoothed, and how visible that makes him in his
  // posture; the HUD's meter rises to it.
  void UpdateExposure();
  // The HUD's meter takes `value` when that is larger (no HUD: nothing).
  static void RaiseHudMeter(float value);
  // Running: the movement control's speed fraction at least kRunFraction and moving ahead or
  // to a side.
  static constexpr float kRunFraction = 0.8f;
  bool IsRunning() const override;
  // A crouched stance (kStanceCrouchedAny) while he moves, and while he does not.
  bool IsSneaking() const override;
  bool IsCrouchedStill() const;
  // The outfit gives no access to the zone he stands in.
  bool IsTrespassing() const { return !m_bAllowZoneChange; }
  // Concealment of a held one-handed item from the nearest watcher: the pose shown (kConceal*)
  // and the path of its upper-body animation (`animation`: his animation of that path, null
  // when he lacks it). False, and both concealment states none, where nothing is concealed.
  static constexpr std::int32_t kConcealNone = 0;
  static constexpr std::int32_t kConcealFront = 1;
  static constexpr std::int32_t kConcealBehind = 2;
  static constexpr std::int32_t kConcealSide = 3;
  static constexpr float kConcealDelay = 0.35f;        // seconds between two changes
  static constexpr float kConcealWatcherRange = 600.0f;
  static constexpr std::int32_t kConcealAimTicks = 20480;  // 20 s after the last aim
  static constexpr std::int32_t kConcealAlertLimit = 90;
  bool ChooseConcealPose(ZItem* item, const char*& path, const Animation::Header*& animation);
  bool ConcealDelayPassed() const;
  // The blood trail of a dragged body: a bleeding NPC starts it (StartBodyTrail, when a drag
  // starts); every frame a trail mark is laid once the body has moved far enough, at most
  // kTrailMarks, each smaller than the last.
  static constexpr std::int32_t kTrailMarks = 5;
  static constexpr float kTrailFirstSize = 45.0f;
  static constexpr float kTrailShrink = 4.0f;
  static constexpr float kTrailSpacing = 40.0f;
  void StartBodyTrail(ZGEOM* body);
  void UpdateBodyTrail();
  // Probes straight down from `above` and lays a mark of that size and heading (degrees) on
  // the level's blood trails where the probe hits (through the level's trail manager, the
  // blood-pool registry, where there is one); false when it hits nothing.
  virtual bool LayBodyTrailMark(const ZVec3& above, float size, float heading);
  // Bloody footprints (part of UpdateSeenStateFlags), only where the level has a blood-pool
  // registry: while he moves, every kFootprintRunInterval seconds running and
  // kFootprintWalkInterval otherwise, his foot is looked at; standing in a pool, below its
  // surface, and more than kFootprintSpacing along x or z from the last print, it leaves a
  // print of the pool's kind. m_bLeavingFootprints tells whether the last look found a pool.
  // Standing still forgets the last look and the last print.
  static constexpr float kFootprintRunInterval = 0.2f;
  static constexpr float kFootprintWalkInterval = 0.8f;
  static constexpr float kFootprintSpacing = 10.0f;
  void UpdateFootprints();
  // The world point of his foot (his first foot bone; his origin without one).
  void GetFootPosition(ZVec3& out);
  // The footprint state every player of the program shares: the game seconds of the last look
  // (-1 while standing still) and the last print (the largest float on each axis when none).
  static float s_fLastFootprintCheck;
  static ZVec3 s_vLastFootprint;
  bool m_bLeavingFootprints = false;

  // --- Hiding places, peek holes and security zones (ZVelmor3Hiding.cpp)
  // Into the closet the operation belongs to (its owner geom).
  virtual bool EnterHidingPlace(ZAction* operation);
  // Into the closet: his body leaves the world (not shown, not seen, his hand items hidden),
  // the camera takes its place inside; the closet hears "actionhide". A closet that is gone
  // or holds someone already is refused with a log line (false, nothing changes).
  bool EnterHidingPlace(ZGEOM* closet);
  // Out of the hiding place (the camera calls it as it leaves its hiding-place view): he
  // steps out in front of the closet, clear of its box by half its smallest half size, facing
  // the way it faces; shown and seen again. Nothing while he is in none.
  void LeaveHidingPlace();
  // Where he comes out of the closet: his rotation and his feet.
  void GetHidingPlaceExit(ZGEOM* closet, ZMat3& rotation, ZVec3& feet) const;
  // Out of the peek hole (the camera calls it as it leaves its peek-hole view).
  void LeavePeekHole();
  // A full-screen menu of the GUI opens: the picture-in-picture camera hides, a crouch-sneaking
  // player stays low, and a dragged body is held where it is (m_bDragPosForced at the bone he
  // drags it by; an NPC's pose held, ZWQ3Actor::kDragPoseHeld). True when no body is dragged.
  bool OnGuiMenuOpened();
  // The menu closed: the picture-in-picture camera shows again, the forced crouch ends, the
  // close time goes into m_fDragPosForcedTime and a dragged NPC's pose is free again.
  void OnGuiMenuClosed();
  // The zone he is in: the custom zone, else the room's, else kPublicZone.
  static constexpr std::int32_t kPublicZone = 1;
  std::int32_t GetCurrentZone() const;
  // A security-zone event he is inside raises the custom zone (only to a larger value); leaving
  // one clears it. Either has the outfit's permission evaluated again.
  void RaiseCustomZone(std::int32_t zone);
  void ClearCustomZone();
  // Each frame: the room's zone once he has moved kZoneCheckDistance since the last check and
  // stands in another room; the outfit's permission when the zone changed or is to be
  // evaluated again.
  static constexpr float kZoneCheckDistance = 50.0f;
  void UpdateSecurityZone();
  // The room's zone: its "SecurityZone" event's; else, where the level has a zone control, that
  // of the first of its "ZoneControl" volumes holding the room (none holding it: the zone
  // stays as it is); else none (0).
  void EvaluateRoomZone(ZROOM* room);
  // Sends "DoorForceClose" to the current door; false without one.
  bool ForceCloseDoor();
  // His position at the last room check; set at init stage 0 to kNoZoneCheck, so that his
  // first frame takes his room wherever he stands (each player and each session his own).
  static constexpr float kNoZoneCheck = std::numeric_limits<float>::max();
  ZVec3 m_vLastZoneCheckPos{kNoZoneCheck, kNoZoneCheck, kNoZoneCheck};

  // --- Placing bombs, items and weapons (ZVelmor3Placing.cpp)
  // Plants the bomb where he aims: the right-hand weapon is set down at the aim ray's hit
  // point, its forward row along the hit surface's normal (0x10000026, explicit transform,
  // picked up again later), the bomb remembering the bomb spot as its place. The running action's id when one runs; 0 otherwise
  // (also when the factory makes none).
  std::int32_t PlaceBombAtAim(ZItem* bomb);
  // The geom's "PlaceBomb" event lets him plant a bomb there; false without one.
  virtual bool CanPlaceBombAt(ZGEOM* geom);
  // The geom's "PlaceItemToPos" event is not full and what it wants is in a hand or carried;
  // false without one.
  virtual bool CanPlaceItemAt(ZGEOM* geom);
  // Storing the right-hand weapon in the weapon storage owning the operation: no pistol pair,
  // a weapon whose template may be stored, the box within 150 in height and 200 on the ground
  // and not behind him, and the box's acceptance.
  virtual bool CanUseWeaponStorage(ZAction* operation);
  // The completion hook of the place action: for AT_WQUSEWEAPONSTORAGE the geom's weapon
  // storage stores the item; other types do nothing here.
  void OnItemPlaced(std::int32_t actionType, ZGEOM* geom, ZItem* item);
  bool HasPlacedBombs() const { return m_nPlacedBombs > 0; }
  static bool IsBombTemplate(const ZGEOM* geom);
  // The place (0x1000001E from the right hand, 0x1000001F from the left) and retrieve
  // (0x10000020 into the right hand, 0x10000021 into the left) actions on the container, with
  // the put animation of that hand for both the reach and the near animation. 0.
  std::int32_t StartPlaceAction(std::int32_t id, ZGEOM* target, ZItem* item);
  std::int32_t StartRetrieveAction(std::int32_t id, ZGEOM* container, ZItem* item);

  // The jump to the balcony whose landing marker the operation links (ZVelmor3Starters.cpp),
  // keeping only the drag bit; false, with a log line, without a marker or while an action runs.
  virtual bool StartBalconyJump(ZAction* operation);

  // --- Data, in order (the mixins come first, as bases)
  ZWQ3Camera* m_pCamera = nullptr;  // the game camera (borrowed); null while there is none
  // The auto-aim's target search (owned, made with the player); updated each frame while
  // m_bAimAssistActive.
  std::unique_ptr<ZWQ3AimTargetFinder> m_pAimAssist;
  std::unique_ptr<MovementGuideCandidates> m_pGuideFinder;  // owned, made with the player
  std::int32_t m_nStanceFlags = 0;  // stance and special states, written by modes and actions
  // Body turn rate the control schemes write each frame for the movement states: the angle
  // still to turn (radians) times 2pi, negative turning right; 0 when facing where he goes.
  float m_fBodyTurnRate = 0.0f;
  std::int32_t m_nPrevStanceFlags = 0;
  std::uint32_t m_nPrevStateFlags = 0;
  bool m_bScopeActive = false;
  ZGEOMREF m_rSelf = 0;
  bool m_bSwapPending = false;
  ZVec3 m_vAimOffset{-35.0f, -10.0f, 4.0f};
  std::uint16_t m_aMessageIds[kMessageCount] = {};  // 0 for a name the scene does not know
  float m_fDragPosForcedTime = 0.0f;  // game seconds when the forced drag position was set, 0 none
  std::int32_t m_tInvulnerableUntil = kInvulnerableUntilInit;  // ticks
  float m_fHealth = kInitialHealth;
  float m_fMaxHealth = kInitialHealth;
  // The difficulty's falling damage factor (0 or more): the fall state's damage per unit of
  // height is this x m_fMaxHealth / 230.
  float m_fFallDamageFactor = 1.0f;
  float m_fTemporaryHealth = 0.0f;
  float m_fTemporaryHealthDelay = 0.0f;
  std::int32_t m_tLastHurtAnim = 0;  // ticks of the last hurt animation
  std::int32_t m_nLastPainSound = 3;  // speech index of the last pain voice: 0 hurt, 1 death
  bool m_bHeadHitsCount = false;      // head and face hits take their own multipliers
  ZAnimSlotId m_nHurtAnimId = -1;     // the hurt animation the last hit chose; -1 none
  ZGEOMREF m_aPlacedBombs[kMaxPlacedBombs] = {};  // remote bombs placed, first placed first
  std::int32_t m_nPlacedBombs = 0;                // 0 to kMaxPlacedBombs
  // Slow motion and near death.
  std::unique_ptr<ZTimeMultEffectControl> m_pTimeMultEffect;  // owned, made with the player
  bool m_bNearDeath = false;
  std::int32_t m_tNearDeathStart = 0;  // ticks
  float m_fNearDeathTimeScale = 0.2f;
  float m_fNearDeathDuration = 2.0f;  // seconds
  std::int32_t m_nNearDeathRescues = 0;  // counted by the NPCs; not reset within a level
  float m_fNearDeathRescuesNeeded = 3.0f;
  ZEVENTREF m_rPostFilterAnim = 0;  // the player's "PostFilterAnim" event; 0 none
  bool m_bNearDeathEffectOn = false;
  ZSoundInstanceHandle m_hNearDeathSound = 0;
  bool m_bNearDeathTimeLock = false;  // near death holds one lock of the game clock's scale
  std::uint8_t m_bHideHandsLayer = 0;
  // The geom he holds grabbed (by reference: it may go away meanwhile); 0 none.
  ZGEOMREF m_pGrabbedGeom = 0;
  GrabRequest m_GrabRequest;
  std::int32_t m_nGrabBone = -1;  // the bone he grabs from (his head from init stage 1); -1 none
  ZROOM* m_pBackdropRoom = nullptr;  // borrowed from the level; found at init stage 0, null none
  // Saved status flags, in order.
  bool m_bChangingClothes = false;
  bool m_bChangingClothesAllowed = true;
  bool m_bSneaking = false;
  bool m_bStrangulating = false;
  bool m_bInjecting = false;
  bool m_bPunching = false;
  bool m_bPushing = false;
  // Alternates 0 and 1 between knife strikes; the garrote kills cycle 0 to 2. Not saved.
  std::int32_t m_iKnifeStabToggle = 0;
  std::int32_t m_iGarroteKillCycle = 0;
  // The knife kills cycle 0 to 2 across every player of the program. Not saved.
  static std::int32_t s_iKnifeKillCycle;
  ZGEOMREF m_rStrangleVictim = 0;  // the character being strangled; 0 none
  bool m_bClimbingHatch = false;
  float m_fInjectingTime = 0.0f;  // seconds, counts down each frame while positive
  bool m_bLockPicking = false;
  bool m_bNightVisionEnabled = false;
  bool m_bBinocularsEnabled = false;
  bool m_bFacingEnabled = true;
  bool m_bIsInMotion = false;  // this and the eight after it: recomputed each frame
  bool m_bIsWalking = false;
  bool m_bIsRunning = false;
  bool m_bIsCrouching = false;
  bool m_bIsSneaking = false;
  bool m_bIsCrouchSneaking = false;
  bool m_bIsOnLadder = false;
  bool m_bIsOnDrainPipe = false;
  bool m_bIsOnGuide = false;
  bool m_bForceCrouch = false;
  bool m_bDragPosForced = false;
  // End of the saved status flags.
  // He crouches on his own while he tightens the fibre wire (the options have no such switch
  // yet: on); the ini variable "DisableAutoCrouch" turns it off at init stage 3.
  bool m_bAutoCrouch = true;
  // Set by the strangle action each frame he tightens the wire (cleared when it ends): with
  // m_bAutoCrouch he crouches meanwhile.
  std::uint8_t m_bStrangleTightening = 0;
  bool m_bWasHidden = false;
  bool m_bShown = true;
  bool m_bFirstPersonPrepared = false;
  bool m_bViewToggleAllowed = true;
  // Set by the window-climbing movement when he climbs in from the window's far side; the
  // follow camera takes it (and clears it) to start behind him the other way round.
  std::uint8_t m_bWindowFromOtherSide = 0;
  ZGEOM* m_pHostage = nullptr;     // the human-shield victim
  float m_fLastShieldTime = -1.0f;  // game seconds when he last let a hostage go; -1 never
  // Bit 0x10: the human shield's walk lets the action prompt show (cleared while it reloads).
  std::uint8_t m_nPromptFlags = 0;
  // How far back from a rail he stands to throw a body over it (units).
  float m_fRailDistance = 30.0f;
  CombineEntry m_aCombineEntries[kMaxCombineEntries];
  std::int32_t m_nCombineEntries = 0;  // 0 to kMaxCombineEntries
  ZItem* m_pItemToShow = nullptr;  // shown by the HUD at the next frame
  std::int32_t m_eRoomZone = 0;    // saved; 0 none
  std::int32_t m_eCustomZone = 0;  // saved; 0 none
  bool m_bItemStoredRight = false;
  bool m_bItemStoredLeft = false;
  bool m_bBoidWeightSuppressed = false;
  float m_fSavedBoidWeight = 0.0f;
  RailInfo m_RailInfo;  // saved
  std::uint8_t m_RequestPair[2] = {0, 0};
  ZVec3 m_vForcedDragPos{0.0f, 0.0f, 0.0f};
  ZVec3 m_vSmoothedPos{0.0f, 0.0f, 0.0f};
  ZVec3 m_vVelocity{0.0f, 0.0f, 0.0f};  // units a second, over the last frame
  ZGEOMREF m_rElevator = 0;              // the elevator he stands in; 0 none
  bool m_bAwayFromElevatorFloor = false; // in the elevator, but on its roof or below its hatch
  float m_fClosetEnterTime = 0.0f;       // game seconds when he entered the hiding place
  float m_fClosetLeaveTime = -1.0f;      // game seconds when he last left one; -1 never
  ZGEOMREF m_pCurrentDoor = 0;           // the door a forced close acts on; 0 none
  ZGEOMREF m_pBombSpot = 0;              // where a bomb would be placed; 0 none
  std::uint8_t m_bDualWieldPaused = 0;      // the left dual weapon is put away for a while
  std::uint8_t m_bPlayingOneAnimation = 0;  // a play-animation action runs
  // The upper-body hold pose may lie over his animations (GetActionForObject); a carry action
  // clears it while it runs.
  bool m_bHoldPoseEnabled = true;
  // The offer of the frame: the player frame it was found in (-1 never) and its handle.
  std::int32_t m_nBestActionFrame = -1;
  ZEVENTREF m_rBestAction = 0;
  // He has asked the level's action controller to keep the objects in his reach (not saved: a
  // saved controller keeps its characters, and asking again changes nothing).
  bool m_bActionEvaluator = false;
  std::int32_t m_nFrameUpdates = 0;  // player frames run, the offer cache's clock
  ZGEOMREF m_rChute = 0;             // the chute control ahead (ProbeRailAhead); 0 none
  ZGEOMREF m_rBed = 0;               // the bed ahead (ProbeRailAhead); 0 none
  ZGEOMREF m_rHatchVictim = 0;       // the NPC below the hatch (FindHatchVictim); 0 none
  // The animation set: one animation a member of kVelmor3AnimMembers, null when empty.
  std::vector<const Animation::Header*> m_aSetAnims;
  ZAnimSlotId m_aSetAnimIds[kVelmor3AnimIdCount + 1] = {-1, -1, -1, -1, -1, -1, -1};
  // The carry animations of the player's items, by carry index.
  std::vector<const Animation::Header*> m_aCarryAnims;
  // The level's references (scene set-up): 0 where the level has none.
  ZGEOMREF m_rDefaultOutfit = 0;  // the group "VelmorTemplate" beside the player's group
  ZGEOMREF m_rCurrentOutfit = 0;
  ZGEOMREF m_rZoneControl = 0;       // "ZoneControl"
  ZGEOMREF m_rBloodTrails = 0;       // "rBloodTrails"
  ZGEOMREF m_rFootPrints = 0;        // "rFootPrints"
  ZGEOMREF m_rUnpackSniper = 0;      // "VelmorUnpackSniper"
  ZGEOMREF m_rPackSniper = 0;        // "VelmorPackSniper"
  ZGEOMREF m_rPackFlightCase = 0;    // "PackFlightCase"
  ZGEOMREF m_rUnpackFlightCase = 0;  // "UnPackFlightCase"
  ZGEOMREF m_rDieSequence = 0;       // "HeroDieSequenceIngame"
  // Hand items and dual weapons. References are checked on every use: a partner, door or
  // pair instance that went away reads as none.
  struct SDualWeaponPair {
    ZGEOMREF weaponTemplate = 0;  // the pair's pistol template
    ZGEOMREF first = 0;   // the right-hand instance
    ZGEOMREF second = 0;  // the left-hand instance
    std::int32_t firstRounds = 0;
    std::int32_t secondRounds = 0;
  };
  static constexpr int kMaxDualWeaponPairs = 10;
  ZGEOMREF m_pDualPartner = 0;  // the pickup weapon standing for the pair in hand; 0 none
  SDualWeaponPair m_aDualWeaponPairs[kMaxDualWeaponPairs];
  std::int32_t m_nDualWeaponPairs = 0;  // 0 to kMaxDualWeaponPairs
  ZGEOMREF m_pLockPickDoor = 0;         // the door being lock-picked; 0 none
  // What the last starter handed to the action it made (read by the factory's makers).
  ActionStart m_ActionStart;
  std::uint8_t m_bReloadStarted = 0;     // a reload was started (cleared by the weapons control)
  ZGEOMREF m_rLastCloseCombatTarget = 0;  // the last character stunned or disarmed; 0 none
  // The pending use-item request: an item to use on an object once the GUI's item menu has
  // confirmed it (a guided turn may come first).
  struct UseItemRequest {
    bool pending = false;
    bool confirmed = false;
    ZGEOMREF object = 0;
    ZGEOMREF item = 0;
  };
  UseItemRequest m_UseItemRequest;
  NearestActor m_aNearestActors[kMaxNearestActors];
  std::int32_t m_nNearestActors = 0;  // 0 to kMaxNearestActors
  // Geoms on his bones hidden from the renderer in the first-person view besides the hands'
  // items; they move over to every outfit he puts on (at most kMaxOutfitAttachments).
  std::vector<OutfitAttachment> m_aFirstPersonHidden;
  std::uint32_t m_nOutfitSourceValue = 0;  // handed in with the outfit (where it came from)
  ZTie* m_pTie = nullptr;                  // his tie (borrowed); null without one
  std::uint8_t m_bAimActive = 0;        // the held weapons aimed this frame
  // The outfit's permission for the current zone is to be evaluated again.
  bool m_bSeenStateDirty = true;
  // The current outfit may be in the current security zone.
  bool m_bAllowZoneChange = true;
  ZGEOMREF m_rHidingPlace = 0;        // the closet he hides in; 0 none
  ZROOM* m_pCurrentRoom = nullptr;     // the room his zone was last taken from (borrowed)
  float m_fExitOffset = 0.0f;          // added to the way out of a hiding place
  bool m_bPeekHoleLocked = false;     // EnterPeekHole locked the controls
  // The hit reactions, shared by every player (-1 where the level lacks one).
  static ZAnimSlotId s_aHitAnimIds[kVelmor3HitAnimCount];
  // Stance, view and queries.
  std::uint8_t m_nConsoleCameraPushes = 0;  // follow views pushed by BeginForcedConsoleCamera: 0 or 1
  std::uint8_t m_bReloadPending = 0;        // a reload is asked for and has not begun
  bool m_bAimAssistActive = false;          // the aim assist runs each frame
  float m_fTurnFactor = 1.0f;               // multiplies the turn input (GetScaledTurnInput)
  float m_fCrouchSneakStart = 0.0f;         // game seconds when the crouch-sneak last began
  ZVec3 m_vSmoothedDelta{0.0f, 0.0f, 0.0f};  // the smoothed position's last step
  // The transform the next root-motion step hands back (SetForcedTransform).
  bool m_bHasForcedTransform = false;
  struct ForcedTransform {
    ZMat3 rotation;
    ZVec3 position{0.0f, 0.0f, 0.0f};
  } m_ForcedTransform;
  // The last kHistoryLength state-flag and stance words, newest first, and two short histories
  // the movement states read (the low halves of the same words).
  std::uint32_t m_aStateHistory[kHistoryLength] = {};
  std::int32_t m_aStanceHistory[kHistoryLength] = {};
  std::uint16_t m_aShortHistoryA[kHistoryLength] = {};
  std::uint16_t m_aShortHistoryB[kHistoryLength] = {};
  // The guided turn before a case animation.
  // A guided or climbing movement state carries him (set on entering it, cleared on leaving).
  bool m_bGuided = false;
  // The climbing states' marks: the movement-done byte (cleared while a climb carries him, set
  // when it lets him go), the arrived-from-window byte (a window climb left him on a ledge), the
  // hold pose a window climb keeps (0 with a suitcase, 1 the plain climb, 2 mirrored; -1 none),
  // he is mounting a fence (the mount animation carries him), he stands on a ledge.
  std::uint8_t m_bMovementDone = 1;
  std::uint8_t m_bArrivedFromWindow = 0;
  std::int32_t m_nClimbHoldPose = -1;
  std::uint8_t m_bMounting = 0;
  std::uint8_t m_bOnLedge = 0;
  bool m_bGuidedTurnActive = false;
  bool m_bGuidedTurnKeepsControls = false;
  bool m_bRifleCasePlacementPending = false;  // the case is placed without a turn
  std::int32_t m_nCaseDirection = -1;         // the direction the last search found; -1 none
  const char* m_pGuidedTurnAnimation = nullptr;  // the turn's animation path; null without a turn
  ZMat3 m_GuidedTurnTarget;                   // where the turn ends
  // The locomotion driver: the animation and blend partner it showed last frame (null none),
  // whether the phase ran backwards and whether the animation's sound runs; and whether the
  // frame's action update locked the controls.
  const Animation::Header* m_pLocoAnimation = nullptr;
  const Animation::Header* m_pLocoPartner = nullptr;
  std::uint8_t m_bLocoReversed = 0;
  std::uint8_t m_bLocoSoundRunning = 0;
  std::uint8_t m_bControlsJustLocked = 0;
  // The perceived state: the words of this frame and those last sent.
  std::uint32_t m_nSeenFlags1 = seenstate::kBase;
  std::uint32_t m_nSeenFlags2 = 0;
  std::uint32_t m_nSentSeenFlags1 = 0;
  std::uint32_t m_nSentSeenFlags2 = 0;
  // Exposure: the smoothed light he receives and how visible he is (0 .. 1).
  float m_fSmoothedLight = 0.5f;
  float m_fExposure = 1.0f;
  // Concealment: the pose wanted, the pose shown (kConceal*) and when it last changed (game
  // seconds; long ago at first).
  std::int32_t m_nConcealTarget = kConcealNone;
  std::int32_t m_nConcealShown = kConcealNone;
  float m_fConcealChangeTime = -1000.0f;
  // The blood trail of a dragged body.
  bool m_bTrailMarkPending = false;
  ZVec3 m_vTrailLastPos{0.0f, 0.0f, 0.0f};
  std::int32_t m_tTrailStart = 0;  // ticks
  float m_fTrailNextTime = 0.0f;   // seconds after m_tTrailStart
  std::int32_t m_nTrailMarksLeft = 0;
  float m_fTrailMarkSize = kTrailFirstSize;

 protected:
  // The locomotion animation's sound from `startFrame` (running backwards with `reversed`),
  // and its stop.
  virtual void PlayLocomotionSound(const Animation::Header* animation, float startFrame, bool reversed);
  virtual void StopLocomotionSound(const Animation::Header* animation);

 private:
  // The pair leaves the hands at once, its rounds on the partner weapon, which comes into the
  // right hand; the partner, null when it is gone.
  ZItemWeapon* ReleaseDualPairToPartner();
  // An action of the game (not an item action) runs.
  bool IsBusyWithGameAction() const;
  // The status flags from the state-flag word, the stance word and the movement mode.
  void UpdateStatusFlags();
  // The frame's crouch-sneak input and the standing bits (after the movement control).
  void UpdateCrouchSneakInput();
  // The histories shifted, the walking state's crouch modes and the crouch rule.
  void UpdateStanceHistoryAndCrouch();
  // Keeps the walker's avoidance weight at 0 while suppressed, and gives it back after.
  void UpdateBoidWeight();
  void UpdateForcedDragPosition(std::int32_t nowTicks);
  // First person and the follow view swap on the camera-toggle input.
  void UpdateViewToggle();
  // The game camera's transform of this frame onto its camera geom, after his own movement.
  void UpdateCameraView();
  void SerializeOwnFields(ISerializerStream* stream);
  // The slow-motion effect's fields, as one object field.
  void SerializeTimeMultEffect(ISerializerStream* stream);
  // Logs and resets saved values that no running player can have.
  void CheckLoadedFields();

  ZLnkActionQueue* m_pActionQueue = nullptr;  // owned as the installed dispatcher

 public:
  static std::uint16_t s_msgVelmorAboutToDie;
};

// Whether the item is a custom pistol (item type 2).
bool IsCustomPistolGeom(const ZGEOM* item);

// Keeps the game's character, item and crowd classes linked into a program (the registry rows
// register themselves during static initialisation) and installs the game's answers to the
// script natives over them.
void LinkGameCharacters();
// The player's answers to the level's bomb places and item spots when he chooses them.
void InstallPlacingStarters();

}  // namespace vq
