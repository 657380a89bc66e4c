// ZAction: the type names, the scene values, the saved fields and the prompt's localisation.
#include <cstring>
#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/eventsbase/actions/ZAction.h"
#include "engine/eventsbase/services/ZEventGameLinks.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/system/interface/ZSysInterface.h"

namespace vq {

namespace actionvalues {

// ActionTypeName indexes this table with the type's number, so row k has to describe the
// enumerator whose value is k. A new type needs its row at the matching position, not just
// anywhere before AT_LAST.
constexpr ZEnumEntry kTypeNames[] = {
    {AT_PICKUP, "AT_PICKUP"},
    {AT_BUTTON, "AT_BUTTON"},
    {AT_OPENDOOR, "AT_OPENDOOR"},
    {AT_CLOSEDOOR, "AT_CLOSEDOOR"},
    {AT_CLOTHES, "AT_CLOTHES"},
    {AT_DIALOG, "AT_DIALOG"},
    {AT_GENERIC, "AT_GENERIC"},
    {AT_PLACEITEM, "AT_PLACEITEM"},
    {AT_ALWAYSINRANGE, "AT_ALWAYSINRANGE"},
    {AT_DRAG, "AT_DRAG"},
    {AT_PICKDOOR, "AT_PICKDOOR"},
    {AT_PEEKHOLE, "AT_PEEKHOLE"},
    {AT_DROPBODY, "AT_DROPBODY"},
    {AT_CLIMBWINDOW, "AT_CLIMBWINDOW"},
    {AT_CLIMBWALL, "AT_CLIMBWALL"},
    {AT_HIDECLOSET, "AT_HIDECLOSET"},
    {AT_GRAB, "AT_GRAB"},
    {AT_RELEASE, "AT_RELEASE"},
    {AT_PUTITEMELEVATOR, "AT_PUTITEMELEVATOR"},
    {AT_JUMPBALCONY, "AT_JUMPBALCONY"},
    {AT_PLACEBOMB, "AT_PLACEBOMB"},
    {AT_ACTIONKILL, "AT_ACTIONKILL"},
    {AT_USESWITCH, "AT_USESWITCH"},
    {AT_HIDEBODYTABLE, "AT_HIDEBODYTABLE"},
    {AT_OPENLID, "AT_OPENLID"},
    {AT_CLOSELID, "AT_CLOSELID"},
    {AT_RETRIEVEITEM, "AT_RETRIEVEITEM"},
    {AT_PLACE_NOINIT, "AT_PLACE_NOINIT"},
    {AT_PICKUP_NOINIT, "AT_PICKUP_NOINIT"},
    {AT_OPERATEDOOR, "AT_OPERATEDOOR"},
    {AT_BODYCONTAINER, "AT_BODYCONTAINER"},
    {AT_USEKEYCARD, "AT_USEKEYCARD"},
    {AT_CLIMBHATCH, "AT_CLIMBHATCH"},
    {AT_STRANGELINELEVATOR, "AT_STRANGELINELEVATOR"},
    {AT_ELEVATORBUTTON, "AT_ELEVATORBUTTON"},
    {AT_PLACEITEMTOPOS, "AT_PLACEITEMTOPOS"},
    {AT_WQUSEWEAPONSTORAGE, "AT_WQUSEWEAPONSTORAGE"},
    {AT_BREAKUTILBOX, "AT_BREAKUTILBOX"},
    {AT_USELIGHTSWITCH, "AT_USELIGHTSWITCH"},
    {AT_USEFIREALARM, "AT_USEFIREALARM"},
    {AT_SURRENDWEAPON, "AT_SURRENDWEAPON"},
    {AT_STEALTAPE, "AT_STEALTAPE"},
    {AT_LAST, "AT_LAST"},
};
// Compares the count only: 43 rows against an AT_LAST of 42. Two swapped rows would still compile,
// so the order has to be kept by hand.
static_assert(std::size(kTypeNames) == AT_LAST + 1);

constexpr ZEnumDescriptor kTypeDescriptor{kTypeNames, int(std::size(kTypeNames)), 4};

// Values of kind kGeoms are taken by SetSceneArray and the others by SetSceneProperty. A new row
// therefore needs a branch under the same name in one of the two.
constexpr ZSceneValue kRows[] = {
    {"m_sTextKey", ZSceneValueType::kString},    {"m_bEnabled", ZSceneValueType::kBool},
    {"m_eType", ZSceneValueType::kString},       {"m_Message", ZSceneValueType::kString},
    {"m_rTarget", ZSceneValueType::kGeoms},      {"m_iValue", ZSceneValueType::kInt},
    {"m_iValue2", ZSceneValueType::kInt},        {"m_bTargetIsPlayer", ZSceneValueType::kBool},
    {"m_HideMessage", ZSceneValueType::kString}, {"m_ShowMessage", ZSceneValueType::kString},
    {"m_rUserRef", ZSceneValueType::kGeoms},
};

// The property holds only an offset, which Member turns into the string inside this particular
// object. The stream key comes from the property's name, and LoadText looks it up the same way, so
// what was written under a name is found again under it.
void SaveText(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  p.Member<ZInternString>(object)->SaveText(stream, stream->GetKeyId(p.name));
}
void LoadText(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  p.Member<ZInternString>(object)->LoadText(stream, stream->GetKeyId(p.name));
}

// The load handler comes before the save handler in the property's initialiser. Both have the same
// signature, so swapping them would compile and make a load write.
RTP::cProperty TextField(const char* name, ZInternString ZAction::*member) {
  return RTP::cProperty{name, eventsave::kSaved, eventsave::OffsetOf(member), &LoadText, &SaveText};
}

// One handler serves both directions here, and it needs the enum descriptor as an extra entry to
// get at the type names.
RTP::cProperty TypeField() {
  return RTP::cProperty{"m_eType",
                        eventsave::kSaved,
                        eventsave::OffsetOf(&ZAction::m_eType),
                        &RTP::EnumPropertyHandler,
                        &RTP::EnumPropertyHandler,
                        &kTypeDescriptor};
}

}  // namespace actionvalues

const ZEnumDescriptor& ActionTypeDescriptor() { return actionvalues::kTypeDescriptor; }

// The null result doubles as the validity test for a type number: 42 (AT_LAST) still has a name,
// while 43 and -1 give null. SetSceneProperty and PostLoad both rely on this before they keep a
// number.
const char* ActionTypeName(std::int32_t type) {
  return type >= 0 && type <= AT_LAST ? actionvalues::kTypeNames[type].name : nullptr;
}

// On failure `out` keeps what it held, so a caller can preset it with a fallback.
bool ActionTypeFromName(const char* name, EActionType& out) {
  std::int32_t value = 0;
  if (!name || !actionvalues::kTypeDescriptor.ValueOf(name, value)) return false;
  out = EActionType(value);
  return true;
}

// Falls back to the key itself when there is no database, the key is empty, or the text found is
// missing or empty, so a non-null key never gives null. The result may be the very pointer passed
// in and is then valid only as long as the caller's string.
const char* LocaliseActionText(const char* key) {
  if (!key) return nullptr;
  auto* database = g_pSys ? dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase()) : nullptr;
  const char* text = database && *key ? database->Resources().FindText(key) : nullptr;
  return text && *text ? text : key;
}

const ZSceneValues ZAction::s_SceneValues{actionvalues::kRows, std::size(actionvalues::kRows)};

// Returning true means the value was dealt with, which includes an unknown action type that was
// only logged. False means an unknown key or a value of an unusable kind.
bool ZAction::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  using sceneprop::Is;
  if (Is(stream, value.key, "m_sTextKey")) {
    if (value.kind != ZPackedItem::kString) return false;
    const char* key = value.text.c_str();
    // An empty key passes null as the text, so no lookup is made for it. Otherwise the shown text
    // and the key are both handed over, and the key stays available as the text id.
    SetText(*key ? LocaliseActionText(key) : nullptr, key);
    // Either string can be the one that did not fit, so both are tested. An empty key is left out
    // because empty strings are then the expected result.
    if (*key && (m_sText.IsEmpty() || m_sTextId.IsEmpty()))
      Log("Action: the text key \"%.40s...\" on \"%s\" is too long to keep", key, GetOwnerGeom()->GetName());
    return true;
  }
  if (Is(stream, value.key, "m_bEnabled") || Is(stream, value.key, "m_bTargetIsPlayer")) {
    std::int32_t on = 0;
    if (!sceneprop::AsInt(value, on)) return false;
    // The two booleans share the conversion above. Enabling only leaves the flags as they are: a
    // true value does not clear kFlagDisabled, a false one sets it.
    if (!Is(stream, value.key, "m_bEnabled")) {
      m_bTargetIsPlayer = on != 0;
    } else if (!on) {
      m_Flags |= kFlagDisabled;
    }
    return true;
  }
  if (Is(stream, value.key, "m_eType")) {
    EActionType type = m_eType;
    // Starts at -1, which is no valid type, so a value that was neither a known name nor
    // convertible is rejected and does not pass as type 0.
    std::int32_t number = -1;
    const bool named = value.kind == ZPackedItem::kString && ActionTypeFromName(value.text.c_str(), type);
    // A name is tried first, then a number that has a name. For example 42 is accepted as AT_LAST,
    // while 43 goes to the log and m_eType stays unchanged.
    if (!named && !(sceneprop::AsInt(value, number) && ActionTypeName(number))) {
      const std::string what =
          value.kind == ZPackedItem::kString ? "\"" + value.text + "\"" : "type " + std::to_string(number);
      Log("Action: %.80s on \"%s\" is not an action type; the type stays %s", what.c_str(),
          GetOwnerGeom()->GetName(), ActionTypeName(m_eType));
      return true;
    }
    m_eType = named ? type : EActionType(number);
    return true;
  }
  if (Is(stream, value.key, "m_Message")) return eventvalues::AsMessage(value, m_Message);
  if (Is(stream, value.key, "m_HideMessage")) return eventvalues::AsMessage(value, m_HideMessage);
  if (Is(stream, value.key, "m_ShowMessage")) return eventvalues::AsMessage(value, m_ShowMessage);
  if (Is(stream, value.key, "m_iValue") || Is(stream, value.key, "m_iValue2")) {
    // Read as signed and stored as unsigned with the same bits, so -1 in the scene becomes
    // 0xFFFFFFFF in the member.
    std::int32_t number = 0;
    if (!sceneprop::AsInt(value, number)) return false;
    (Is(stream, value.key, "m_iValue") ? m_iValue : m_iValue2) = std::uint32_t(number);
    return true;
  }
  return false;
}

bool ZAction::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  if (sceneprop::Is(stream, key, "m_rTarget")) return eventvalues::AsGeomRef(elements, m_rTarget, "Action");
  if (sceneprop::Is(stream, key, "m_rUserRef")) return eventvalues::AsGeomRef(elements, m_rUserRef, "Action");
  return false;
}

// Runs after the fields are loaded and repairs a type that has no name, so that later table
// lookups by m_eType stay in range.
bool ZAction::PostLoad(ISerializerStream* stream) {
  if (!ActionTypeName(m_eType)) {
    Log("Action: a saved type %d is not an action type; it becomes AT_BUTTON", std::int32_t(m_eType));
    m_eType = AT_BUTTON;
  }
  // Only for a scene load: a saved game has already restored m_rTarget as a field of its own, and
  // that target must not be replaced by the player.
  if (!eventsave::IsSaveGame(stream) && m_bTargetIsPlayer) m_rTarget = GetPlayerGeomRef(0);
  return true;
}

// The table is built on the first call and shared by all actions, chained to the base event's
// fields. m_bTargetIsPlayer is not listed because its outcome, m_rTarget, is. The enabled state
// travels inside m_Flags.
const RTP::cDescriptor* ZAction::GetPropertyDescriptor() const {
  using eventsave::Field;
  static const RTP::cProperty kSaved[] = {
      actionvalues::TypeField(),
      Field("m_Message", &ZAction::m_Message),
      Field("m_rTarget", &ZAction::m_rTarget),
      Field("m_iValue", &ZAction::m_iValue),
      Field("m_iValue2", &ZAction::m_iValue2),
      Field("m_Flags", &ZAction::m_Flags),
      Field("m_HideMessage", &ZAction::m_HideMessage),
      Field("m_ShowMessage", &ZAction::m_ShowMessage),
      actionvalues::TextField("m_sTextId", &ZAction::m_sTextId),
      actionvalues::TextField("m_sText", &ZAction::m_sText),
      Field("m_rUserRef", &ZAction::m_rUserRef),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

}  // namespace vq
