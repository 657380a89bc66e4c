// ZAction ("ZGEOM_Action", "Action"): something a character can do with the object whose geom
// carries it (pick it up, press it, open it ...): an action type, a prompt text, what to send
// when it is used, and enable flags.
//
// Every action of one geom shares one list of at most kMaxActions actions, owned by the first
// action that asked for one (Action_GetActionList); the owner alone stands for the object in
// the level's ZActionController, keeps the characters in range (at most two) and answers the
// messages meant for the object as a whole. When the owner stops, the first action left takes
// the list over; when the last one stops, the characters in range are told they left it.
// Actions refer to each other by event handle, so a stopped action is never reached.
//
// m_Flags: bit 0 disabled, bit 1 not usable by the last character evaluated, bit 2 disabled by
// name (EnableAction / DisableAction).
//
// Scene values: "m_sTextKey" (localised into the prompt), "m_bEnabled" (false disables),
// "m_eType" (a value name of EActionType), "m_Message", "m_rTarget", "m_iValue", "m_iValue2",
// "m_bTargetIsPlayer" (the target becomes the player once the scene's values are read),
// "m_HideMessage", "m_ShowMessage", "m_rUserRef". Saved games keep the type, messages, target,
// values, flags, texts and user reference.
#pragma once

#include <array>
#include <cstdint>
#include <typeinfo>
#include <vector>

#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/zstdlib/text/ZInternString.h"

namespace vq {

class ZActionController;

enum EActionType : std::int32_t {
  AT_PICKUP = 0,
  AT_BUTTON = 1,
  AT_OPENDOOR = 2,
  AT_CLOSEDOOR = 3,
  AT_CLOTHES = 4,
  AT_DIALOG = 5,
  AT_GENERIC = 6,
  AT_PLACEITEM = 7,
  AT_ALWAYSINRANGE = 8,
  AT_DRAG = 9,
  AT_PICKDOOR = 10,
  AT_PEEKHOLE = 11,
  AT_DROPBODY = 12,
  AT_CLIMBWINDOW = 13,
  AT_CLIMBWALL = 14,
  AT_HIDECLOSET = 15,
  AT_GRAB = 16,
  AT_RELEASE = 17,
  AT_PUTITEMELEVATOR = 18,
  AT_JUMPBALCONY = 19,
  AT_PLACEBOMB = 20,
  AT_ACTIONKILL = 21,
  AT_USESWITCH = 22,
  AT_HIDEBODYTABLE = 23,
  AT_OPENLID = 24,
  AT_CLOSELID = 25,
  AT_RETRIEVEITEM = 26,
  AT_PLACE_NOINIT = 27,
  AT_PICKUP_NOINIT = 28,
  AT_OPERATEDOOR = 29,
  AT_BODYCONTAINER = 30,
  AT_USEKEYCARD = 31,
  AT_CLIMBHATCH = 32,
  AT_STRANGELINELEVATOR = 33,
  AT_ELEVATORBUTTON = 34,
  AT_PLACEITEMTOPOS = 35,
  AT_WQUSEWEAPONSTORAGE = 36,
  AT_BREAKUTILBOX = 37,
  AT_USELIGHTSWITCH = 38,
  AT_USEFIREALARM = 39,
  AT_SURRENDWEAPON = 40,
  AT_STEALTAPE = 41,
  AT_LAST = 42,
};

// The value names of EActionType, for saved games and scene values.
const ZEnumDescriptor& ActionTypeDescriptor();
// The name of a type ("AT_PICKUP"), null outside 0..AT_LAST.
const char* ActionTypeName(std::int32_t type);
// The type of a value name (exact), false when no type has it.
bool ActionTypeFromName(const char* name, EActionType& out);

class ZAction : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  static constexpr int kMaxActions = 32;
  static constexpr int kMaxInRange = 2;
  static constexpr std::int32_t kFlagDisabled = 0x1;
  static constexpr std::int32_t kFlagNotUsable = 0x2;
  static constexpr std::int32_t kFlagDisabledByName = 0x4;
  // The handles of the actions of one geom, in the order they joined.
  struct List {
    std::array<ZEVENTREF, kMaxActions> actions{};
    int count = 0;
  };

  ZAction() = default;
  // An action destroyed without its stop (ended before it ran) leaves its list all the same.
  ~ZAction() override;

  // --- Life
  void OnInit() override;
  void OnStage1() override;
  void OnStart() override;
  void OnStop() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;

  // --- Operations
  // False while disabled (bit 0 or bit 2); true for AT_ALWAYSINRANGE; the player decides
  // itself; any other character is asked with CanOperateObject.
  virtual bool CanUse(ZGEOM* character);
  // Once started, the first action of the list with that text id (case-blind; any when null
  // or empty), type (-1 any) and user reference (0 any); before, the same over the geom's
  // "Action" events. Null when none.
  virtual ZAction* FindAction(const char* textId, std::uint32_t ignored, std::int32_t type, ZGEOMREF userRef);
  // Nothing unless CanUse. AT_PLACEITEM: PlaceItem2 to the character, then the message to the
  // target when both are set; AT_GENERIC with message and target: the message to the target
  // (data: the character); anything else a controlled character carries out itself.
  virtual void Use(ZGEOMREF character);
  // Use on every action of the list with the same prompt text (all when this has none).
  virtual void UseAll(ZGEOMREF character);
  virtual void Reserved() {}
  // These change what the prompt shows: ACTIONCHANGE goes to the geom once started.
  virtual void SetPromptText(const char* text);
  virtual void SetType(std::int32_t type);
  virtual void SetMessage(std::uint16_t message);
  virtual void SetValue(std::uint32_t value);
  // The action stops at the controller's next frame.
  virtual void RemoveLater();
  // The set-up of an action made by code; the hide and show messages become ActionHide and
  // ActionShow.
  virtual void Setup(const char* text, const char* textId, std::int32_t type, std::uint16_t message,
                     ZGEOMREF target, std::uint32_t value, std::uint32_t value2, ZGEOMREF userRef);
  // The controller's look at the object for a character (called on the list owner).
  virtual void Evaluate(ZGEOM* character);

  // --- Non-virtual
  void Disable() { m_Flags |= kFlagDisabled; }
  // Clears bit 0; the list owner is re-sorted by the controller at once.
  void Enable();
  // The prompt (interned) and, when given, its text id.
  void SetText(const char* text, const char* textId);
  bool IsEnabled() const { return (m_Flags & kFlagDisabled) == 0; }
  bool IsListOwner() const { return m_bListOwner; }
  // The list this action is in, or null. In line for the owner: every object in the player's
  // reach is asked for its list each frame, and the owner answers it.
  List* GetList() { return m_bListOwner ? &m_OwnList : GetSharedList(); }
  // Characters in range (list owner only).
  int InRangeCount() const { return m_nInRange; }
  ZGEOMREF InRange(int i) const { return m_InRange[std::size_t(i)]; }
  const char* GetText() const { return m_sText.Text(); }
  const char* GetTextId() const { return m_sTextId.Text(); }

  // --- Loading and saving
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  // The scene's "m_bTargetIsPlayer" takes effect; a type outside the enumeration is refused.
  bool PostLoad(ISerializerStream* stream) override;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;
  static const ZSceneValues s_SceneValues;

  // Saved.
  EActionType m_eType = AT_BUTTON;
  std::uint16_t m_Message = 0;
  ZGEOMREF m_rTarget = 0;
  std::uint32_t m_iValue = 0;
  std::uint32_t m_iValue2 = 5;
  std::int32_t m_Flags = 0;
  std::uint16_t m_HideMessage = 0;
  std::uint16_t m_ShowMessage = 0;
  ZInternString m_sTextId;
  ZInternString m_sText;
  ZGEOMREF m_rUserRef = 0;
  // Scene only.
  bool m_bTargetIsPlayer = false;

  // Run time.
  bool m_bListOwner = false;
  bool m_bStarted = false;
  bool m_bIsItem = false;
  bool m_bRecordFlag1 = false;  // the geom record's flag 2 was set at init
  int m_RefreshState = 0;       // 3 when the list changed hands
  ZEVENTREF m_rListOwner = 0;   // the action whose list this one is in (itself as owner)
  List m_OwnList;               // the shared list, while this action owns it

 private:
  friend class ZActionController;
  // The list of the owner this action names, or null.
  List* GetSharedList();
  // OnMessage for every message but the request for the list; out of line, so that the
  // request, asked of every object in the player's reach each frame, runs without a frame.
  __attribute__((noinline)) int OnOtherMessage(std::uint16_t message, std::uint32_t data);
  // A member's answer to the request for the list: its owner's handle while that owner holds
  // the list; 0 returned.
  __attribute__((noinline)) int AnswerFromSharedList(ZEVENTREF& answer);
  void Register();
  // Leaves the list and the controller, handing the list on; once.
  void Unregister();
  void NotifyChange();
  void EnterRange(ZGEOMREF character);
  void LeaveRange(ZGEOMREF character);
  // Bit 2 on (disable) or off for the list's actions with that text id (all for null or "").
  void SetDisabledByName(const char* textId, bool disabled);
  void RemoveNamed(const char* text);
  // The list's actions, resolved (those gone are left out).
  int CollectList(ZAction** out);

  std::array<ZGEOMREF, kMaxInRange> m_InRange{};
  int m_nInRange = 0;
  bool m_bRegistered = false;
};

// A new "ZGEOM_Action" on the geom, brought to the scene's event stage, with the localised
// text key and Setup (value2 0). Null when the event cannot be made or has ended meanwhile.
ZAction* SetupGeomAction(ZGEOM* geom, const char* textKey, const char* textId, std::int32_t type,
                         std::uint16_t message, ZGEOMREF target, std::uint32_t value, ZGEOMREF userRef);
// The localised text of a key: the scene's locale entry at that path, else the key itself.
const char* LocaliseActionText(const char* key);
// The action an event, known to be none of class ZAction exactly, is; null when it is none.
ZAction* CastToAction(ZEventBase* event);
// The action an event (not null) is, and the action an event handle names; null when there is
// none. In line: the player resolves the answer of every object in his reach each frame. An
// action's handle names a plain ZAction, whose exact type answers at once; only a class
// derived from it takes the cast, which walks the class tree. The exact type is asked by the
// address of its type record, one per class in a program; a type met through a second copy of
// that record (another shared object) takes the cast too.
inline ZAction* AsAction(ZEventBase* event) {
  if (&typeid(*event) == &typeid(ZAction)) return static_cast<ZAction*>(event);
  return CastToAction(event);
}
inline ZAction* GetActionFromRef(ZEVENTREF ref) {
  ZEventBase* event = ref ? GetEventFromRef(ref) : nullptr;
  return event ? AsAction(event) : nullptr;
}

void LinkObjectActions();

}  // namespace vq
