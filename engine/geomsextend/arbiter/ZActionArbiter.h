// ZActionArbiter: a list whose members are the actors of one group of guards, coordinating what
// the group knows. It spreads an alarm to every member after a delay, tells members near a
// seer about a newly spotted target, asks members near a target to consider attacking it,
// forwards script events to members, and shows warnings and information lines through the
// in-game briefer ("rIngameBriefer") without repeating one just shown for the same thing
// nearby.
//
// Distances are scene units and count as metres x 100 wherever they meet the notice radius or
// the group range (both in metres). Times are game seconds (ticks / 1024).
//
// A member is an active actor when it is of the actor class and its state (IActorState) is
// not 0 (down); a dead actor (2) counts as active.
//
// Texts handed to members ("ScriptEvent" names and texts, briefer lines) are borrowed for the
// call: the arbiter keeps and frees its own copies, and a receiver that keeps one copies it.
//
// The member table holds one record per member and follows the list through its add and remove
// operations (through which scene values and saved games replace the list as well).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/groups/ZLIST.h"

namespace vq {

class ZPathService;

// The data of a "ScriptEvent" from the arbiter (a message payload).
struct ZScriptEventData {
  static constexpr const char* kReportNewTarget = "ReportNewTarget";
  const char* event = nullptr;  // the first word when it is a text ("ReportNewTarget"), else null
  std::int32_t value = 0;       // the value; for a report the alarm id or the target's reference
  std::int32_t second = 0;      // a pair's second value
  const char* text = nullptr;   // a report's alarm name or text, borrowed for the call (may be null)
  ZVec3 vector{0.0f, 0.0f, 0.0f};
  std::int32_t wordCount = 1;   // 1 value, 2 pair, 3 report, 4 value and vector
};

// The data of "MSG_DISPWARNING" and "MSG_DISPINFO": the text key, borrowed for the call.
struct ZBrieferLine {
  const char* text = nullptr;
};

class ZActionArbiter : public ZLIST {
  VQ_GEOM_CLASS(ZActionArbiter)

 public:
  static constexpr int kNoticeCount = 10;
  static constexpr std::int32_t kAlarmWarningId = 999;
  static constexpr const char* kDefaultAlarmWarning = "AllLevels/Warnings/NearByGuardsAlarmed";

  struct Notice {
    float time = 0.0f;  // game seconds
    std::int32_t id = 0;
    ZVec3 position{0.0f, 0.0f, 0.0f};
  };
  // A warning or information line to show.
  struct NoticeText {
    std::string text;
    std::int32_t id = 0;
    ZVec3 position{0.0f, 0.0f, 0.0f};
  };
  struct MemberRecord {
    ZGEOMREF member = 0;
    std::int32_t reserved = -1;
    std::int32_t targetId = -1;  // -1 = none
    ZVec3 targetPosition{0.0f, 0.0f, 0.0f};
  };

  ZActionArbiter();
  ~ZActionArbiter() override;

  // Alarm name and custom text cleared, warnings and infos on, per-frame updates requested.
  void OnInitStage0() override;
  // Takes the scene's path service.
  void OnInitStage1() override;
  void OnFrameUpdate() override;
  // "globalalarm" (from a level script, say) raises an alarm of the sender's: its data word is
  // the alarm id, and it has no name. The message then reaches the arbiter's events as any other.
  bool HandleMessage(std::uint32_t message, std::uint32_t data, ZGEOM* sender) override;
  void AddRef(ZGEOMREF ref) override;
  void RemoveRef(ZGEOMREF ref) override;

  virtual void FreeTexts();
  virtual void ShowWarning(const NoticeText& notice);
  virtual void ShowInfo(const NoticeText& notice);
  virtual bool EnableWarnings(bool on) { return m_bWarningsEnabled = on; }
  virtual bool EnableInfos(bool on) { return m_bInfosEnabled = on; }
  // True when the member was found.
  virtual bool SetMemberTarget(ZGEOMREF member, std::int32_t targetId, const ZVec3& targetPosition);
  virtual void ClearMemberTargets();
  // The member's record with reserved word and target cleared; a reference that is not a
  // member gets a record of none (reference 0, target -1).
  virtual MemberRecord ResetMemberTarget(ZGEOMREF member);
  virtual void QueryAttackTarget(ZGEOMREF target);
  virtual void ReportTarget(ZGEOMREF seer, ZGEOMREF target, const char* text);
  virtual void RaiseAlarm(ZGEOMREF source, std::int32_t id, const char* name);
  virtual void RaiseAlarmWithText(ZGEOMREF source, std::int32_t id, const char* name, const char* warningText);
  virtual void BroadcastMessage(ZGEOM* excluded, const char* messageName);
  virtual void BroadcastScriptEventVector(ZGEOM* excluded, std::int32_t value, const ZVec3& vector);
  virtual void BroadcastScriptEventPair(ZGEOM* excluded, std::int32_t value, std::int32_t second);
  virtual void SendScriptEventToNearest(ZGEOM* centre, std::int32_t value, int count);
  virtual void SetUserValue(std::int32_t value) { m_nUserValue = value; }
  virtual std::int32_t GetUserValue() const { return m_nUserValue; }

  // Whether the geom is an actor whose state is not 0 (down).
  static bool IsActiveActor(const ZGEOM* geom);

  // Read-only views for the game and tests.
  int GetNoticeCount() const { return m_nNoticeCount; }
  int GetNoticeWritePosition() const { return m_nNoticeWrite; }
  const Notice& GetNotice(int index) const { return m_Notices[std::size_t(index)]; }
  const std::vector<MemberRecord>& GetMemberRecords() const { return m_Members; }
  bool IsAlarmPending() const { return m_fAlarmDue >= 0.0f; }
  float GetAlarmDueTime() const { return m_fAlarmDue; }
  float GetBrieferDueTime() const { return m_fBrieferDue; }
  ZPathService* GetPathService() const { return m_pPathService; }

  // Set by the game; the arbiter only reads them.
  float m_fNoticeRadius = 0.0f;      // metres
  float m_fNoticeTimeWindow = 0.0f;  // seconds
  float m_fGroupRange = 0.0f;        // metres
  std::uint32_t m_nAlarmSound = 0;   // 0 = none
  float m_fAlarmDelay = 0.0f;        // seconds

 private:
  static float NowSeconds();
  bool IsRepeat(const Notice& notice) const;
  void ShowNotice(const NoticeText& notice, bool enabled, std::uint16_t message);
  void SendScriptEvent(ZGEOM* member, const ZScriptEventData& data);
  // Members that resolve, in list order.
  std::vector<ZGEOM*> LiveMembers() const;
  // The member table follows the list: a record for each member, none for others.
  void SyncMembers();
  MemberRecord* FindMember(ZGEOMREF member);
  void SpreadAlarm(ZGEOM* source);

  std::array<Notice, kNoticeCount> m_Notices{};
  std::int32_t m_nNoticeWrite = 0;
  std::int32_t m_nNoticeCount = 0;
  std::vector<MemberRecord> m_Members;
  ZPathService* m_pPathService = nullptr;
  float m_fAlarmDue = -1.0f;
  ZGEOMREF m_AlarmSource = 0;
  float m_fBrieferDue = -1.0f;
  bool m_bHasCustomWarning = false;
  std::string m_CustomWarning;
  NoticeText m_PendingWarning;
  std::int32_t m_nAlarmId = 0;
  bool m_bHasAlarmName = false;
  std::string m_AlarmName;
  bool m_bWarningsEnabled = false;
  bool m_bInfosEnabled = false;
  std::int32_t m_nUserValue = 0;
};

}  // namespace vq
