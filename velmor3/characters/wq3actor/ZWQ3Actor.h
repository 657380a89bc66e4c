// ZWQ3Actor: the game's non-player character on the engine's AI character (ZActor). Every
// character of a level other than the player is one; the registry builds it from scene data and
// the scene database owns it.
//
// This is the least of it: the AI character's behaviour as it stands, the game's flag word that
// level scripts write (bit 30), and its first reaction to what it hears: a shot turns its head
// toward the one who fired, and it says so. Walking without a move set (the gait machine then
// animates nothing), it strides through its animation set's "Walk" cycle at the pace it covers
// ground and sets each foot down audibly at the cycle's "Foot_L" and "Foot_R" events; standing,
// it neither strides nor steps. Of perception he keeps what the player lets him see (his
// perceived state) and whether he notices the player. Health, bodies, clothes, speech, the rest of
// perception and elevators are not here. Of the body and interaction state the player reads,
// only what taking him as a human shield asks is kept: his body position, the flag byte's
// blocking bit, his species and the interaction-block word, each written by whoever builds the
// rest of him (and by tests). His health is the least too: a shot that hits him takes the
// shooter's weapon's damage at its distance times the body part's multiplier, logged with where
// it struck; at 0 he is dead (the actor state only: no death animation, body or ragdoll yet).
// Health is not saved with him; the walk phase is.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/geomsextend/actor/ZActor.h"

namespace vq {

struct ZDamageInfo;

class ZWQ3Actor : public ZActor {
  VQ_GEOM_CLASS(ZWQ3Actor)

 public:
  static constexpr std::int32_t kClassConstant = 0x2003E9;
  static constexpr std::uint32_t kGameFlag30 = 1u << 30;

  // The noise kind of a shot in the game's noise-event table.
  static constexpr std::uint32_t kNoiseShot = 1;
  // Seconds the head takes to turn onto the shooter.
  static constexpr float kTurnToNoiseSeconds = 0.5f;

  // Ground covered for one walk cycle when the cycle has no root displacement.
  static constexpr float kDefaultStride = 120.0f;
  // A move of more than this in one frame is a placement, not a walk: no stride, no step.
  static constexpr float kMaxStepTravel = 200.0f;

  // Units above the feet where the room he steps in is looked for (above a floor's own slab).
  static constexpr float kRoomProbeHeight = 50.0f;

  // Units above his feet where the floor under a step is looked for, and how far down.
  static constexpr float kFloorProbeAbove = 30.0f;
  static constexpr float kFloorProbeDown = 80.0f;

  // His shot at the player meets him this far below his head position (his chest), and the
  // line to it is tested against the rooms' geoms of these category bits (the shots' own).
  static constexpr float kChestBelowHead = 40.0f;
  static constexpr int kShotLineFilter = 6;

  void OnFrameUpdate() override;
  // Without a move set he follows his route in view as out of view, gliding along it: the
  // in-view path movement walks by a move set's gait, and without one would hold him where he
  // stands for as long as a camera sees him.
  float UpdateLocomotion() override;
  // A step sounds by the floor under him: its surface becomes his contact material first
  // (1, the default, where no floor is found).
  ZSoundInstanceHandle PlayFootstepSound(std::int32_t foot) override;
  ZGEOM* GetFootstepSoundGeom() override;
  // His actor part, then the walk cycle's phase (a loaded guard strides on where he was; a
  // phase outside [0, 1) fails the load).
  void Exchange(ISerializerStream* stream, bool writing) override;

  // The walk cycle's phase in [0, 1).
  float m_fWalkPhase = 0.0f;

  void SetGameFlag30(bool on) { m_GameFlags = on ? (m_GameFlags | kGameFlag30) : (m_GameFlags & ~kGameFlag30); }

  // The heard noises (six words each: position x, y, z as float bits, kind, maker, other):
  // a shot by someone turns the head toward the shooter, logged; then the elements go to the
  // character's scripts as the base sends them.
  void LoadActionProgram(const std::uint32_t (*elements)[6], int count) override;

  // Health he starts with.
  static constexpr float kFullHealth = 100.0f;
  // "ProjectileHit" from a projectile that names its shooter and weapon hurts him (TakeDamage
  // with the weapon's damage at the shooter's distance); the close-combat messages below; then
  // the base's messages.
  int OnMessage(std::uint32_t message, std::uint32_t data) override;
  // The damage entry: the record's amount, for a shot (kind 0) times the multiplier of the body
  // part the hit point falls on; the actions' kinds (a syringe, a charge hit) take their amount
  // as it is. Refused with a log line when not a number of 0 or more; nothing once he is dead
  // (logged). At 0 health he dies; a stun (below) that leaves him health knocks him out.
  // Returns the health taken.
  virtual float TakeDamage(const ZDamageInfo& info);
  // Damage kinds that may draw blood from a close-combat weapon: a blow, and a hit of kind 1.
  static constexpr std::int32_t kKindShotHit = 1;
  static constexpr std::int32_t kKindBlow = 8;
  // A stun: a blow of kind kKindBlow from a stun gun (item type kStunGunType), or damage of
  // kind kKindStun, knocks a living guard out as a lined-up knock-out does.
  static constexpr std::int32_t kKindStun = 6;
  static constexpr std::int32_t kStunGunType = 47;
  static constexpr std::int32_t kBloodKnifeImpact = 3;
  float m_fHealth = kFullHealth;

  // Whether the player may take him as a human shield: alive (the normal state), a human, not
  // seated or in body position 4, his blocking bit clear and no interaction blocking him.
  bool CanBeTakenAsHostage() const;

  std::uint32_t m_GameFlags = 0;
  std::int32_t m_eBodyPosition = 0;      // 0 standing, 1 and 2 seated, 3 lying, 4 held in place
  std::uint8_t m_nFlagByte = 0;          // bit 0: nobody may push him or use an item on him
  std::int32_t m_eActorSpecies = 0;      // 0 human
  std::uint32_t m_nInteractionBlock = 0;  // non-zero while something else has him
  // The elevator he stands in (0 none); the elevators that set it are not built yet.
  ZGEOMREF m_rElevator = 0;
  ZGEOMREF GetElevator() const override { return m_rElevator; }
  // The game camera stands inside the actor (beside his origin, up to his height): the actor
  // is drawn for a camera inside him. Set and cleared by the game camera every frame.
  bool m_bCameraInside = false;
  // Left out of the player's nearest characters and of his auto-aim's choice.
  bool m_bExcluded = false;
  // Clothes: his disguise (a ZWQ3WqAs; 0 none) and whether it can be taken off him once he is
  // down or dead. Both are level data ("m_rDisguise", "m_bClothesAvailable"); a disguise that
  // is no outfit is refused with a log line and he has none.
  ZGEOMREF m_rDisguise = 0;
  bool m_bClothesAvailable = false;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  // The values SetSceneProperty and SetSceneArray take (ZSceneValueTable.h).
  static const ZSceneValues s_SceneValues;
  // Bodies: he counts as a body that can be held (dragged); the top bit of the handling byte
  // lets the player reach him.
  bool m_bBodyHolder = false;
  std::uint8_t m_nBodyHandling = 0;
  // He bleeds: dragged, his body leaves a blood trail.
  bool m_bBleeding = false;

  // --- What he perceives of the player, the least of it (ZWQ3ActorPerception.cpp).
  // The player's perceived state as he last saw it ("objectvisible" 2056 and the player's
  // "objectvisibleupdate" 2338 give the player's current words; losing sight of him, 2057,
  // leaves only seenstate::kBase), whether he sees the player and when he last did (ticks,
  // 0 not since losing him). Other seen geoms change nothing here.
  int OnPerceptionMessage(std::uint32_t message, std::uint32_t data);
  // Whether he notices the player he sees: while he sees him already, when the player does
  // something conspicuous (seenstate::kConspicuous), or when the player is visible enough
  // at his distance (the player's exposure times m_fVisionRange over the distance, at least
  // 1); otherwise he is not noticed.
  bool IsAwareOfPlayer() const override;
  // What he makes of the player's perceived state: conspicuous behaviour (running, a hostage,
  // violence, dragging a body) draws his notice, anything else passes. Each change of that
  // reading, and the first, is logged with the words and the posture they show.
  static bool TakesNoticeOf(std::uint32_t flags1);
  static const char* PostureOf(std::uint32_t flags1);
  float m_fVisionRange = 3000.0f;
  bool m_bSeesPlayer = false;
  // His last reading of the player (not saved: the next word he is sent sets it again);
  // -1 none yet, 0 no notice taken, 1 notice taken.
  std::int8_t m_nPlayerReading = -1;
  std::uint32_t m_nSeenPlayerFlags1 = 0;
  std::uint32_t m_nSeenPlayerFlags2 = 0;
  std::int32_t m_tLastSeenPlayer = 0;

  // --- Pushes and clothes (ZWQ3ActorPushAndClothes.cpp), the least of them.
  // The player pushed him from `pusher` (a world point); `keepFacing`: he is not turned to the
  // pusher. Counted, kept and logged.
  void ReactToPush(const ZVec3& pusher, bool keepFacing);
  int m_nPushes = 0;
  ZVec3 m_vPushedFrom{0.0f, 0.0f, 0.0f};
  bool m_bPushKeepFacing = false;
  // His take-clothes offers (geom actions of kind AT_CLOTHES on him) are withdrawn at once,
  // each logged; his other offers (the drag) stay. The clothes action calls it as the clothes
  // change hands.
  void UpdateTakeClothesActionAlt();
  // The player took his clothes: they are no longer available, and a swap pending is over.
  static constexpr std::uint32_t kOutfitSwapPending = 1u << 2;
  void EndOutfitSwap();
  // He puts on `outfit` (a ZWQ3WqAs): it becomes his disguise and he is drawn with the body of
  // its "Ground" child, as the one who took his clothes left him in it. False, with a log line
  // and nothing changed, when it is no outfit or has no "Ground".
  bool WearOutfit(ZGEOM* outfit);
  bool IsOutfitSwapPending() const { return (m_GameFlags & kOutfitSwapPending) != 0; }

  // --- What a close-combat attacker does to him (ZWQ3ActorCloseCombat.cpp), the least of it.
  // The kill line-up's messages (2340 taken as a human shield, 2344 held, 2346 interruptible,
  // 2349 knocked out, 2350 killed, 2351 left stunned in an ambient animation, 2353 let go, 2354
  // disarmed), the agent's (2206, 2210) and "MSG_DAMAGE" with a damage record
  // (TakeDamage); 0 for any other message.
  int OnCloseCombatMessage(std::uint32_t message, std::uint32_t data);
  // Knocked out (message 2349 or a stun), he goes limp: his ragdoll takes his bones, so he falls
  // where he stood. Without a free ragdoll he keeps his pose, and the log says so.
  void FallUnconscious();
  // His death sound and a timed line of speech, logged.
  virtual void SayDeathSound();
  virtual void Speak(std::int32_t sound, std::int32_t variant);
  std::uint32_t m_nLastLineupMessage = 0;  // the last line-up message he heard; 0 none

  // --- What the wire and the syringes ask of him (ZWQ3ActorCloseCombat.cpp), the least of it.
  // Kill flags: bit 0 someone is killing him already, bit 7 cleared by a silent attack.
  static constexpr std::uint8_t kKillFlagBeingKilled = 0x01;
  static constexpr std::uint8_t kKillFlagBit7 = 0x80;
  std::uint8_t m_nKillFlags = 0;
  // He stands on ground his level flags as unfit for a drawn-out kill (a quick kill only).
  bool m_bOnFlaggedContact = false;
  // He wears a costume that has its own death (the syringe's costume kill).
  bool m_bCostumeDeath = false;
  bool HasCostumeDeath() const { return m_bCostumeDeath; }
  // His death animation for a syringe kill of `kind`: 0 the usual one, 1 the quick one (no
  // room beside the player), 4 seated, 3 on the second seat; null when his set lacks it.
  const Animation::Header* GetSyringeDeathAnimation(std::int32_t kind);
  // The syringe's victim stops and waits for the attacker (his animations stopped).
  void WaitForAttacker();
  bool m_bWaitingForAttacker = false;
  // The item that killed him (0: none, or not an item).
  ZGEOMREF m_rKilledByItem = 0;

  // The pacify flag the disarm clears while it holds him and sets again after (what it changes
  // in his behaviour is not built yet).
  bool m_bPacifyFlag = false;
  // 2354: the player took his weapon from him (counted, logged).
  static constexpr std::uint32_t kMsgDisarmed = 2354;

  // --- The agent the player sedates and revives, the least of it (ZWQ3ActorCloseCombat.cpp).
  // 2206 puts him under (he is down), 2210 wakes him (alive again); each counted and logged.
  static constexpr std::uint32_t kMsgSedated = 2206;
  static constexpr std::uint32_t kMsgRevived = 2210;
  std::int32_t m_nSedations = 0;
  std::int32_t m_nRevivals = 0;

  // --- Elevators, the least of it: strangled in an elevator car, he dies there (dead, the car
  // kept and logged; the car's own handling of the body is not built yet).
  virtual void DieInElevator(ZGEOMREF car);
  ZGEOMREF m_rDiedInElevator = 0;

  // How often he heard each line-up message (2340 to 2354); 0 for any other.
  std::int32_t TimesHeard(std::uint32_t message) const {
    return message >= kFirstLineupMessage && message < kFirstLineupMessage + kLineupMessageSpan
               ? m_aTimesHeard[message - kFirstLineupMessage]
               : 0;
  }
  static constexpr std::uint32_t kFirstLineupMessage = 2340;
  static constexpr std::uint32_t kLineupMessageSpan = 15;
  std::int32_t m_aTimesHeard[kLineupMessageSpan] = {};

  // --- Blood (ZWQ3ActorCloseCombat.cpp), the least of it. A blow of kind 8 or 1 from a bladed
  // or blunt close-combat weapon (IsBloodyWeaponType) makes him bleed and spurts blood at the
  // hit, against the blow's direction (effect kind 3); when the player struck, the player's
  // weapon turns into its blood-stained variant.
  static bool IsBloodyWeaponType(std::int32_t itemType);
  // Blood spurts from him at `position` (world) toward `direction`; effect kind 0 spurt, 1 knife
  // slash, 2 knife slit, 3 knife impact, 4 blunt impact. Counted, the last kept and logged: the
  // spurt's effect and the splatter it leaves on walls and floors are not built yet.
  virtual void SpawnBloodAt(const ZVec3& position, const ZVec3& direction, std::int32_t effectKind);
  std::int32_t m_nBloodSpurts = 0;
  ZVec3 m_vLastBloodAt{0.0f, 0.0f, 0.0f};
  ZVec3 m_vLastBloodDirection{0.0f, 0.0f, 0.0f};
  std::int32_t m_nLastBloodKind = -1;  // -1 none yet
  // Blood splattered on one of his bones with a strength (a lined-up knife kill). Counted, the
  // last kept and logged: the decal it leaves is not built yet.
  virtual void SpawnBloodSplatter(std::int32_t bone, std::int32_t strength);
  std::int32_t m_nBloodSplatters = 0;
  std::int32_t m_nLastSplatterBone = -1;
  std::int32_t m_nLastSplatterStrength = 0;

  // --- Bodies and the human shield (ZWQ3ActorBodies.cpp), the least of it: the flag words the
  // player's disposal and hostage actions set and read (with the kill flags above), and the
  // operations they call, each recorded (and logged) where the behaviour behind it is not
  // built yet.
  static constexpr std::uint32_t kMsgTakenHostage = 2340;
  static constexpr std::uint32_t kDisposalUnderway = 1u << 1;  // m_nDisposalFlags: being disposed of
  static constexpr std::uint32_t kDragHeldByDisposal = 1u << 6;  // m_nDragFlags: a disposal moves him
  static constexpr std::uint32_t kDragPoseHeld = 1u << 7;        // m_nDragFlags: his pose is held (a menu is open)
  static constexpr std::uint32_t kStateOverRail = 8;             // m_nStateFlags: thrown over a rail
  std::uint32_t m_nDisposalFlags = 0;
  std::uint32_t m_nDragFlags = 0;
  std::uint32_t m_nStateFlags = 0;
  // The player let go of him as a dragged body (`keep`: he stays where he lies). Counted.
  virtual void EndDrag(bool keep);
  std::int32_t m_nDragEnds = 0;
  // Being dragged: "MSG_DRAGSTART" (data: the dragger's reference) makes the dragger his
  // carrier, "MSG_DRAGEND" drops him where he is; both logged. While carried, his body keeps
  // the place and facing it had in the carrier's frame when it was taken up, every frame (the
  // ragdoll that would trail from the held limb is not built yet), and his walker goes with
  // him. A carrier that is gone drops him.
  virtual void AttachToCarrier(ZGEOMREF carrier);
  virtual void DropBody();
  ZGEOMREF GetCarrier() const { return m_rCarrier; }
  // The body messages above; 0 for any other message.
  int OnBodyMessage(std::uint32_t message, std::uint32_t data);
  // His half of a body disposal: variant 2 to 7 as the player's, at the drop transform
  // (`flag` the table's clothes flag, 1 elsewhere). He is placed there; there is no animation
  // of his own yet. The last variant started is kept (-1 none).
  virtual void StartDisposalAnimation(std::int32_t variant, const ZMat3& rotation, const ZVec3& position,
                                      std::int32_t flag);
  std::int32_t m_nDisposalVariant = -1;
  std::int32_t m_nDisposalFlag = 0;
  // Taken as a human shield: his walk cycle and animations stop (he holds no item of his own
  // yet); and his reaction to what he sees and hears starts afresh (he has none yet).
  virtual void PrepareHostage();
  virtual void ResetReaction();
  // His human-shield animations, by the direction the player moves him.
  enum HostageAnim : int {
    kHostageForward,
    kHostageBackward,
    kHostageLeft,
    kHostageRight,
    kHostageTurnLeft,
    kHostageTurnRight,
    kHostageAmbient,
    kHostageKnockOut,
    kHostageReloadDown,
    kHostageReloadLoop,
    kHostageReloadUp,
    kHostageAnimCount
  };
  static const char* const kHostageAnimPaths[kHostageAnimCount];
  // The animation of his set for `which`; null when his set has none.
  const Animation::Header* GetHostageAnimation(int which);
  // The weapon he holds: the one in his right hand, else one of the level's given him without
  // a hand; null when he holds none.
  ZItemWeapon* GetHeldWeapon();
  // His shot at the player, the least of the NPC code's: when the weapon he holds fires (its
  // "WeaponFired") while he looks at the player (his head target) and no wall or
  // floor of a room stands between the weapon's muzzle and the player's chest, the shot meets
  // the player there: the player gets "ProjectileHit" with the damage record of this shooter
  // and weapon (its damage the weapon's at the distance), the hit point on his chest and the
  // shot's way as its direction. Returns whether the message was his weapon's shot.
  bool OnWeaponFired(std::uint32_t message);

 private:
  // A blow's blood (see IsBloodyWeaponType), before its damage is taken.
  void BleedFromBlow(const ZDamageInfo& info);
  // Advances the walk cycle by the ground covered since the last frame; plays the foot-down
  // sounds the cycle passes.
  void UpdateWalkCycle();
  void StopWalkCycle();

  // The carried body follows its carrier.
  void UpdateCarriedBody();
  ZGEOMREF m_rCarrier = 0;
  ZMatPos m_CarriedAt{};  // his group's transform in the carrier's frame while carried

  ZVec3 m_vLastWalkPosition{0.0f, 0.0f, 0.0f};
  bool m_bWalkPositionKnown = false;
  bool m_bStriding = false;
};

}  // namespace vq
