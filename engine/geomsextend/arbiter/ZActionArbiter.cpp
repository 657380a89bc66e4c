/*
 * Coordinates a list of scene members: it keeps a target for each, passes script events among
 * them, spreads delayed alarms and shows notices through the level's briefer. Raising an alarm
 * only records it with a due time. OnFrameUpdate spreads it once that time has passed, and the
 * spread in turn schedules a warning text for a second later. The member records run parallel to
 * the list's refs, so every change to the list has to be followed by SyncMembers. Warnings and
 * infos share one ring of recent notices, which is searched before a new one is shown.
 */
#include "engine/geomsextend/arbiter/ZActionArbiter.h"

#include <algorithm>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventGameLinks.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/arbiter/IActorState.h"
#include "engine/geomsextend/ik/ZCTRLIKLNKOBJ.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/navigation/ZPathFinderAccess.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

ZGeomClassEntry& ZActionArbiter::StaticClassEntry() { return geomclass::ZActionArbiter; }

namespace arbiter {

ZMessageId s_DispWarning("MSG_DISPWARNING");
ZMessageId s_DispInfo("MSG_DISPINFO");
ZMessageId s_ScriptEvent("ScriptEvent");
ZMessageId s_QueryAttackTarget("QueryAttackTarget");
ZMessageId s_ForceVisible("MSG_ForceVisible");
ZMessageId s_GlobalAlarm("globalalarm");

// The level value that holds the briefer's geom ref as an integer.
constexpr const char* kBrieferValue = "rIngameBriefer";

// Scene units to metres.
constexpr float kUnitsToMetres = 0.01f;

// The result is in scene units. Callers multiply it by kUnitsToMetres before comparing it with a
// range, so 250 units count as 2.5 m.
float DistanceBetween(const ZGEOM* a, const ZGEOM* b) {
  ZVec3 pa, pb;
  a->GetWorldPosition(pa);
  b->GetWorldPosition(pb);
  return ZVec3::Distance(pa, pb);
}

// A null b stands for no name. Two missing names are equal, a missing and a given one differ even
// if the given one is empty, and two given ones are compared without regard to case.
bool SameName(bool hasA, const std::string& a, const char* b) {
  if (!hasA || !b) return !hasA && !b;
  return CompareNoCase(a.c_str(), b) == 0;
}

// Without a player, or with one of another class, the answer is false, so notices are not held
// back.
bool IsPlayerDown() {
  ZGEOM* player = GetGeomFromRef(GetPlayerGeomRef(0));
  return player && player->IsKindOf<ZCTRLIKLNKOBJ>() && static_cast<ZCTRLIKLNKOBJ*>(player)->IsDown();
}

}  // namespace arbiter

ZActionArbiter::ZActionArbiter() { m_Members.reserve(16); }

ZActionArbiter::~ZActionArbiter() = default;

// The event clock counts 1024 units to the second: 2048 gives 2.0.
float ZActionArbiter::NowSeconds() { return float(eventvalues::Now()) / 1024.0f; }

// Being of the actor class is not enough: the geom must also implement IActorState, which the cast
// finds out. Only state 0 is refused, so a dead actor (state 2) still counts as active here.
bool ZActionArbiter::IsActiveActor(const ZGEOM* geom) {
  if (!geom || !geom->IsKindOf(&geomclass::ZActor)) return false;
  const auto* actor = dynamic_cast<const IActorState*>(geom);
  return actor && actor->GetActorState() != 0;
}

void ZActionArbiter::OnInitStage0() {
  ZLIST::OnInitStage0();
  m_bHasAlarmName = false;
  m_AlarmName.clear();
  m_bHasCustomWarning = false;
  m_CustomWarning.clear();
  m_bWarningsEnabled = true;
  m_bInfosEnabled = true;
  // Refs may already be in the list at this point, so the records are matched to it.
  SyncMembers();
  // Both the alarm and the delayed warning are checked in OnFrameUpdate, so neither would take
  // effect without the frame update.
  EnableGeomUpdate(kEventFrameUpdate);
}

void ZActionArbiter::OnInitStage1() {
  ZLIST::OnInitStage1();
  m_pPathService = vq::GetPathService();
}

void ZActionArbiter::AddRef(ZGEOMREF ref) {
  // The list has to change first, because SyncMembers rebuilds the records from it.
  ZLIST::AddRef(ref);
  SyncMembers();
}

void ZActionArbiter::RemoveRef(ZGEOMREF ref) {
  ZLIST::RemoveRef(ref);
  SyncMembers();
}

// Rebuilds the records in list order. A ref that already had a record keeps it with its target, a
// new ref gets a default record, and records of refs no longer listed are dropped. If B leaves A,
// B, C, the records of A and C survive unchanged.
void ZActionArbiter::SyncMembers() {
  std::vector<MemberRecord> kept;
  kept.reserve(std::size_t(GetCount()));
  for (int i = 0; i < GetCount(); ++i) {
    const ZGEOMREF ref = GetRefAt(i);
    auto found = std::find_if(m_Members.begin(), m_Members.end(), [ref](const MemberRecord& r) { return r.member == ref; });
    if (found != m_Members.end()) {
      kept.push_back(*found);
    } else {
      MemberRecord record;
      record.member = ref;
      kept.push_back(record);
    }
  }
  // Pointers obtained from FindMember earlier are invalid after this swap.
  m_Members.swap(kept);
  VQ_ASSERT(int(m_Members.size()) == GetCount());
}

ZActionArbiter::MemberRecord* ZActionArbiter::FindMember(ZGEOMREF member) {
  for (MemberRecord& r : m_Members) {
    if (r.member == member) return &r;
  }
  return nullptr;
}

// Leaves out refs that no longer resolve to a geom. The result is a separate vector, so a message
// handler that adds or removes members does not disturb the loop that is sending.
std::vector<ZGEOM*> ZActionArbiter::LiveMembers() const {
  std::vector<ZGEOM*> out;
  for (int i = 0; i < GetCount(); ++i) {
    if (ZGEOM* geom = GetGeomFromRef(GetRefAt(i))) out.push_back(geom);
  }
  return out;
}

// Only the texts go; the alarm's id and due time stay as they are.
void ZActionArbiter::FreeTexts() {
  m_bHasAlarmName = false;
  m_AlarmName.clear();
  m_bHasCustomWarning = false;
  m_CustomWarning.clear();
}

// A notice is a repeat only if one stored notice matches in all three ways: the same id, closer
// than the notice radius, and younger than the time window. The same id further away, or later, is
// shown again.
bool ZActionArbiter::IsRepeat(const Notice& notice) const {
  for (int i = 0; i < m_nNoticeCount; ++i) {
    const Notice& r = m_Notices[std::size_t(i)];
    if (r.id != notice.id) continue;
    if (ZVec3::Distance(r.position, notice.position) * arbiter::kUnitsToMetres >= m_fNoticeRadius) continue;
    if (notice.time - r.time < m_fNoticeTimeWindow) return true;
  }
  return false;
}

void ZActionArbiter::ShowNotice(const NoticeText& notice, bool enabled, std::uint16_t message) {
  const Notice record{NowSeconds(), notice.id, notice.position};
  // A disabled notice returns before it is stored, so it does not suppress a later one once
  // notices are enabled.
  if (IsRepeat(record) || !enabled) return;
  // Stored before the player and the briefer are looked up, so a notice that then cannot be
  // delivered still suppresses its repeats.
  m_Notices[std::size_t(m_nNoticeWrite)] = record;
  m_nNoticeCount = std::min(m_nNoticeCount + 1, kNoticeCount);
  m_nNoticeWrite = (m_nNoticeWrite + 1) % kNoticeCount;
  if (arbiter::IsPlayerDown()) return;
  ZSceneServices* scene = FindSceneServices();
  std::int32_t ref = 0;
  ZGEOM* briefer = scene && scene->FindLevelInt(arbiter::kBrieferValue, ref) ? GetGeomFromRef(ZGEOMREF(ref)) : nullptr;
  if (!briefer) return;
  // The line carries a pointer into notice.text, not a copy of the text.
  ZMessagePayload<ZBrieferLine> line(ZBrieferLine{notice.text.c_str()});
  SendMessageTo(briefer, message, line.Handle());
}

void ZActionArbiter::ShowWarning(const NoticeText& notice) {
  ShowNotice(notice, m_bWarningsEnabled, arbiter::s_DispWarning.Id());
}

void ZActionArbiter::ShowInfo(const NoticeText& notice) { ShowNotice(notice, m_bInfosEnabled, arbiter::s_DispInfo.Id()); }

// False when the ref is not a member; nothing is stored then.
bool ZActionArbiter::SetMemberTarget(ZGEOMREF member, std::int32_t targetId, const ZVec3& targetPosition) {
  MemberRecord* record = FindMember(member);
  if (!record) return false;
  record->targetId = targetId;
  record->targetPosition = targetPosition;
  return true;
}

void ZActionArbiter::ClearMemberTargets() {
  for (MemberRecord& r : m_Members) {
    r.reserved = -1;
    r.targetId = -1;
  }
  m_nNoticeWrite = 0;
}

// The returned copy is taken after the reset, so its target id is -1 while its target position is
// still the last one set. A ref that is not a member yields a default record.
ZActionArbiter::MemberRecord ZActionArbiter::ResetMemberTarget(ZGEOMREF member) {
  MemberRecord* record = FindMember(member);
  if (!record) return MemberRecord();
  record->reserved = -1;
  record->targetId = -1;
  return *record;
}

void ZActionArbiter::SendScriptEvent(ZGEOM* member, const ZScriptEventData& data) {
  ZMessagePayload<ZScriptEventData> payload(data);
  SendMessageTo(member, arbiter::s_ScriptEvent.Id(), payload.Handle());
}

void ZActionArbiter::QueryAttackTarget(ZGEOMREF targetRef) {
  ZGEOM* target = GetGeomFromRef(targetRef);
  if (!target || !ZLIST::s_pTrackLinkObjects) return;
  for (ZGEOM* member : LiveMembers()) {
    // Only the class is tested, not the state, so actors that are down are asked too.
    if (member == target || !member->IsKindOf(&geomclass::ZActor)) continue;
    if (arbiter::DistanceBetween(member, target) * arbiter::kUnitsToMetres >= m_fGroupRange) continue;
    SendMessageTo(member, arbiter::s_QueryAttackTarget.Id(), 0);
  }
}

// Tells the active actors near the seer about the target. The range is measured to the seer, not
// to the target, and neither of those two is told.
void ZActionArbiter::ReportTarget(ZGEOMREF seerRef, ZGEOMREF targetRef, const char* text) {
  ZGEOM* seer = GetGeomFromRef(seerRef);
  ZGEOM* target = GetGeomFromRef(targetRef);
  ZLIST* tracked = ZLIST::s_pTrackLinkObjects;
  if (!seer || !target || !tracked) return;
  ZScriptEventData data;
  data.event = ZScriptEventData::kReportNewTarget;
  data.value = std::int32_t(targetRef);
  data.text = text;
  data.wordCount = 3;
  for (ZGEOM* member : LiveMembers()) {
    if (member == seer || member == target || !IsActiveActor(member)) continue;
    if (arbiter::DistanceBetween(member, seer) * arbiter::kUnitsToMetres >= m_fGroupRange) continue;
    SendMessageTo(tracked, arbiter::s_ForceVisible.Id(), GetRefFromGeom(member));
    SendScriptEvent(member, data);
  }
}

void ZActionArbiter::RaiseAlarm(ZGEOMREF source, std::int32_t id, const char* name) {
  // The same alarm raised again is ignored, so repeats cannot keep pushing the due time back. A
  // different id or name replaces the pending alarm and starts the delay anew.
  if (id == m_nAlarmId && arbiter::SameName(m_bHasAlarmName, m_AlarmName, name)) return;
  m_fAlarmDue = NowSeconds() + m_fAlarmDelay;
  m_nAlarmId = id;
  m_bHasAlarmName = name != nullptr;
  m_AlarmName = name ? name : "";
  m_AlarmSource = source;
}

void ZActionArbiter::RaiseAlarmWithText(ZGEOMREF source, std::int32_t id, const char* name, const char* warningText) {
  // RaiseAlarm makes the same test, but it has to be made here as well: otherwise an ignored
  // repeat would still overwrite the warning text of the pending alarm.
  if (id == m_nAlarmId && arbiter::SameName(m_bHasAlarmName, m_AlarmName, name)) return;
  m_bHasCustomWarning = warningText != nullptr;
  m_CustomWarning = warningText ? warningText : "";
  RaiseAlarm(source, id, name);
}

// A null `excluded` leaves nobody out. Nothing is sent when the name yields message id 0.
void ZActionArbiter::BroadcastMessage(ZGEOM* excluded, const char* messageName) {
  ZSceneServices* scene = FindSceneServices();
  if (!scene || !messageName) return;
  const std::uint16_t message = scene->RegisterMessageName(messageName);
  if (!message) return;
  for (ZGEOM* member : LiveMembers()) {
    if (member != excluded) SendMessageTo(member, message, 0);
  }
}

// The event field is not set here, so it keeps the default of ZScriptEventData.
void ZActionArbiter::BroadcastScriptEventVector(ZGEOM* excluded, std::int32_t value, const ZVec3& vector) {
  ZScriptEventData data;
  data.value = value;
  data.vector = vector;
  data.wordCount = 4;
  for (ZGEOM* member : LiveMembers()) {
    if (member != excluded) SendScriptEvent(member, data);
  }
}

void ZActionArbiter::BroadcastScriptEventPair(ZGEOM* excluded, std::int32_t value, std::int32_t second) {
  ZScriptEventData data;
  data.value = value;
  data.second = second;
  data.wordCount = 2;
  for (ZGEOM* member : LiveMembers()) {
    if (member != excluded) SendScriptEvent(member, data);
  }
}

// Each round searches all members for the smallest distance beyond that of the previous round,
// which avoids sorting. With members at 200, 300 and 500 units and a count of 2, the first round
// picks 200 and the second 300.
void ZActionArbiter::SendScriptEventToNearest(ZGEOM* centre, std::int32_t value, int count) {
  if (!centre) return;
  ZScriptEventData data;
  data.value = value;
  float previous = 0.0f;
  for (int served = 0; served < count; ++served) {
    ZGEOM* pick = nullptr;
    float pickDistance = 0.0f;
    for (ZGEOM* member : LiveMembers()) {
      if (member == centre) continue;
      const float d = arbiter::DistanceBetween(member, centre);
      if (d > previous && (!pick || d < pickDistance)) {
        pick = member;
        pickDistance = d;
      }
    }
    // Nobody is left further out, so a count larger than the membership ends early.
    if (!pick) return;
    SendScriptEvent(pick, data);
    previous = pickDistance;
  }
}

// The source must not be null; OnFrameUpdate makes sure of that through IsActiveActor.
void ZActionArbiter::SpreadAlarm(ZGEOM* source) {
  // One copy of the name for the whole dispatch: members borrow it for the call and the
  // arbiter lets it go once every member has been told.
  const std::string name = m_AlarmName;
  ZScriptEventData data;
  data.event = ZScriptEventData::kReportNewTarget;
  data.value = m_nAlarmId;
  data.text = m_bHasAlarmName ? name.c_str() : nullptr;
  data.wordCount = 3;
  int told = 0;
  for (ZGEOM* member : LiveMembers()) {
    if (member != source) {
      SendScriptEvent(member, data);
      ++told;
    }
  }
  std::string arbiterPath, sourcePath;
  GetPathName(arbiterPath, false);
  source->GetPathName(sourcePath, false);
  Log("ActionArbiter: \"%s\" spreads alarm %d of \"%s\" to %d members", arbiterPath.c_str(), int(m_nAlarmId),
      sourcePath.c_str(), told);
  // A negative due time fails the test in OnFrameUpdate, so the alarm is spread once.
  m_fAlarmDue = -1.0f;
  m_bHasAlarmName = false;
  m_AlarmName.clear();

  ZMat3 rotation;
  ZVec3 position;
  source->GetWorldTransform(rotation, position);
  if (m_nAlarmSound != 0) {
    // The source's parent plays it, at the source's place within the parent.
    ZBaseGeom* parent = source->GetBaseGeom()->GetParent();
    // Without a parent geom the source plays the sound itself, and the local place is then the
    // identity at the origin instead of the source's matrix and position.
    ZGEOM* player = parent && parent->m_pGeom ? parent->m_pGeom : source;
    ZMat3 localRotation;
    ZVec3 localPosition;
    if (player == source) {
      ZMat3::SetIdentity(localRotation);
      localPosition = ZVec3{0.0f, 0.0f, 0.0f};
    } else {
      source->GetBaseGeom()->GetMatrix(localRotation);
      source->GetBaseGeom()->GetPosition(localPosition);
    }
    player->PlaySound(&localRotation, localPosition, std::int32_t(m_nAlarmSound), 0, 0, 0);
  }
  // The pending notice takes its own copy of the text and the source's present position, so it
  // does not depend on m_CustomWarning or on the source when it is shown later.
  m_PendingWarning.text = m_bHasCustomWarning ? m_CustomWarning : std::string(kDefaultAlarmWarning);
  m_PendingWarning.id = kAlarmWarningId;
  m_PendingWarning.position = position;
  m_fBrieferDue = NowSeconds() + 1.0f;
}

bool ZActionArbiter::HandleMessage(std::uint32_t message, std::uint32_t data, ZGEOM* sender) {
  // The test against 0 keeps message 0 from raising an alarm should the registered id itself be 0.
  // The message goes on to the base class in either case.
  if (message == arbiter::s_GlobalAlarm.Id() && message != 0) {
    RaiseAlarm(sender ? GetRefFromGeom(sender) : 0, std::int32_t(data), nullptr);
  }
  return ZLIST::HandleMessage(message, data, sender);
}

void ZActionArbiter::OnFrameUpdate() {
  // Compared in clock units: an alarm due at 2.0 s is spread once the clock has passed 2048. A due
  // time of zero or less means that none is pending.
  const bool alarmDue = m_fAlarmDue > 0.0f && m_fAlarmDue * 1024.0f < float(eventvalues::Now());
  if (alarmDue) {
    ZGEOM* source = GetGeomFromRef(m_AlarmSource);
    // Returning here also holds back a warning that is already due, since the check for it comes
    // further down.
    if (!IsActiveActor(source)) return;  // stays pending while its source is down
    SpreadAlarm(source);
    return;
  }
  if (m_fBrieferDue >= 0.0f && NowSeconds() >= m_fBrieferDue) {
    // The notice may still be dropped as a repeat or because warnings are disabled. The timer and
    // the custom text are cleared regardless, so it is tried only once.
    ShowWarning(m_PendingWarning);
    m_fBrieferDue = -1.0f;
    m_bHasCustomWarning = false;
    m_CustomWarning.clear();
  }
}

}  // namespace vq
