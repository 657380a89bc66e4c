// ZWQ3ActionControl: the fourth mixin of the player character. It decides which single action
// the player is offered at a moment (open a door, pick a lock, take a human shield, dispose of
// a body ...), gives that action its prompt, and carries it out when the player confirms it.
// The offered operations come from the level objects' ZAction events; the action types and
// their names are in ZWQ3ActionTypes.h.
//
// Geoms, items and the offered operation the choice refers to are held by their handles and
// resolved on every use: a choice whose target went away in between is no choice (the log
// says so when it is performed).
//
// Nothing of it is saved: its Load and Save are the whole player's, and the player saves none
// of its fields.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/zstdlib/math/ZVec.h"
#include "velmor3/background/doors/ZDoorInfo.h"

namespace vq {

class ISerializerStream;
class ZAction;
class ZGEOM;
class ZItem;
class ZVelmor3;
class ZWQ3Actor;

// What the door decision reads, gathered from the door, the player and the view.
struct ZDoorDecision {
  bool scopeView = false;  // the scope or binocular view is on
  bool reloading = false;
  bool peekHoleView = false;  // camera mode 4
  bool crouched = false;
  bool hostage = false;
  bool approach = false;       // the approach test passed
  bool mayUnlock = false;      // the door lets the player unlock it, or needs no key
  bool inTheWayStands = true;  // the one character in the way stands in the way (asked of the player)
  ZDoorInfo door;
};

class ZWQ3ActionControl {
 public:
  // The text slots: one per action type and one spare.
  static constexpr int kMaxTexts = 61;
  // The prompt of an operation-text type when there is no operation at all.
  static constexpr const char* kNoOperationText = "Bug This To QA!! (Thanks)";
  // What the operation-text types and type 0 keep in their text slot.
  static constexpr const char* kOperationTextPlaceholder = "LocalizedInZAction";
  // The localised action texts' section.
  static constexpr const char* kTextSection = "AllLevels/Actions";
  // Approach test of the door decision: the reference point's distance from the door's centre
  // along its opening normal, and the height and depth limits around it.
  static constexpr float kApproachDistance = 35.0f;
  static constexpr float kApproachHeight = 50.0f;
  static constexpr float kApproachDepth = 35.0f;
  // The player is behind a character whose bearing to him exceeds this (degrees).
  static constexpr float kBehindBearing = 140.0f;
  // Game seconds in a hiding place before the player may leave it.
  static constexpr float kClosetLeaveDelay = 0.5f;

  // An empty text array, no type, no target, no combination.
  ZWQ3ActionControl() = default;
  virtual ~ZWQ3ActionControl() = default;
  ZWQ3ActionControl(const ZWQ3ActionControl&) = delete;
  ZWQ3ActionControl& operator=(const ZWQ3ActionControl&) = delete;

  // The whole player's (ZVelmor3 overrides both); the mixin itself saves nothing.
  virtual void Load(ISerializerStream*) {}
  virtual void Save(ISerializerStream*) {}

  // Fills the text array once the level's player exists: type 0 and the operation-text types
  // keep the placeholder, every other type its localised text (the name when the level has
  // none). A second call builds them afresh.
  void BuildTexts();
  // The choice for this moment from the offered operation (null for none).
  void BeginChoose(ZAction* operation);
  // Takes the ammunition a pick-up offer belongs to off the ground at once: out of its rigid
  // body and taken as a picked-up clip (its rounds join those carried for a weapon that loads
  // it, else it is carried). False when the offer is not ammunition's or the clip is gone
  // afterwards.
  bool TakeGroundAmmunition(ZAction* pickup);
  // The prompt of a type: for an operation-text type that of `operation`, else of the
  // remembered operation (kNoOperationText without either; empty for an operation without a
  // prompt); for any other type its built text (empty, with a log line, for a type outside the
  // built texts).
  const char* GetActionText(std::int32_t type, ZAction* operation);
  const char* GetCurrentActionText() { return GetActionText(m_eCurrentType, GetOperation()); }
  // The action type of an operation code (EActionType); with `remember` the target follows
  // where the code says so.
  std::int32_t GetActionTypeForOperation(std::int32_t code, ZAction* operation, bool remember);
  // Carries the current type out when the control performs it itself; false otherwise (the
  // caller then uses the offered operation), and for a choice whose target is gone.
  bool PerformAction();
  // The first combination entry of the player that combines the item with a hand item (right
  // before left); true with the three combination fields set.
  bool FindCombination(ZItem* item);
  // Whether an item the player carries (not in his hands, not hidden by flag 0x800, not held by
  // another) offers a pick-up or clothes operation.
  bool HasPickupOrClothesOffer();

  // The door decision over what was gathered (an action type: 0, 2, 3, 5, 6 or 15).
  static std::int32_t DecideDoorAction(const ZDoorDecision& decision);
  // Item kinds of the choice.
  static bool IsFirearmKind(const ZGEOM* geom);
  static bool IsConcealableWeapon(const ZGEOM* geom);
  static bool IsSuitcaseContainer(const ZGEOM* geom);

  std::int32_t GetChosenActionType() const { return m_eCurrentType; }
  // The remembered operation and target, resolved; null when none or gone.
  ZAction* GetOperation() const;
  ZGEOM* GetTarget() const;

  // --- Data, in order
  ZVelmor3* m_pPlayer = nullptr;  // the owning player, from the game data (borrowed)
  ZGEOMREF m_rPlayer = 0;
  std::int32_t m_eCurrentType = 0;  // the chosen action type; 0 none
  ZGEOMREF m_pTarget = 0;           // the geom the choice acts on (held by reference)
  ZEVENTREF m_pOperation = 0;       // the offered operation the choice came from (its handle)
  ZGEOMREF m_pRightItem = 0;        // the hand items when the choice began
  ZGEOMREF m_pLeftItem = 0;
  ZGEOMREF m_pCombineItem = 0;  // the item to combine
  ZGEOMREF m_pCombineWith = 0;  // the hand item it combines with
  ZGEOMREF m_pCombiner = 0;     // the level's group that combines them
  ZGEOMREF m_pPlaceItem = 0;    // place or retrieve: item and target, cleared after use
  ZGEOMREF m_pPlaceTarget = 0;
  std::int32_t m_nTexts = 0;  // texts built, at most kMaxTexts
  std::array<std::string, kMaxTexts> m_aTexts;
  ZGEOMREF m_rActorInFront = 0;   // the character the player's probe found in front of him
  ZGEOMREF m_pActorInFront = 0;   // that character when it is a ZWQ3Actor; 0 otherwise
  float m_fPlayerBearing = 0.0f;  // absolute bearing from the player to it (degrees)
  float m_fActorBearing = 0.0f;   // absolute bearing from it to the player (degrees)

 private:
  ZVelmor3& Player();
  // The disposal a dragged body gets from a body container's operation (its owner); false when
  // the choice ends here: the container is busy, its lid closed or closing, or it has no
  // container event or a kind outside the table (both logged).
  bool ChooseBodyContainer(ZGEOM* container);
  // Places m_pPlaceItem into m_pPlaceTarget, or (`retrieve`) takes m_pPlaceTarget out of the
  // container m_pPlaceItem; both are cleared. False, with a log line, when either is gone or
  // of the wrong kind.
  bool PlaceOrRetrieve(bool retrieve);
  // The dragged body into the operation's body container by the type's variant (2, 3 or 6),
  // over a rail (4) or down a chute (5); false, with a log line, when no body is dragged.
  bool DisposeOfDraggedBody(std::int32_t type, ZAction* operation);
  // The door decision for a door operation (its owner is the door).
  std::int32_t DecideForDoor(ZGEOM* door, bool remember);
  // The door's answer to "RequestDoorInfo"; `answered` false when it gives none.
  ZDoorInfo RequestDoorInfo(ZGEOM* door);
  bool PassesApproachTest(ZGEOM* door, const ZDoorInfo& info);
  // Sends a message by name to a geom with the data word; false when the name is unknown to
  // the scene or the geom is gone.
  bool SendNamed(ZGEOMREF target, const char* name, std::uint32_t data);
};

}  // namespace vq
