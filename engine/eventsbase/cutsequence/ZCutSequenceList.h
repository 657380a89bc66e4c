// Cut sequences: authored scenes played on the level's own objects.
//
// A ZLIST carrying CCutSequenceList ("ZLIST_CutSequenceList") is one cut sequence. Its list
// references are its segments: ZLISTs carrying CCutSequence ("ZLIST_CutSequence": a frame
// range and a release flag) and one CCutSequenceInfo ("ZLIST_CutSequenceInfo") per object
// saying what it does; a segment's references are the cut-sequence objects acting in it
// ("prefix!Name" binds as "Name"; names containing "Position" are position markers). Commands
// (ZCutSequenceCommands.h) sit on the list geom and run at their frames.
//
// CutSequence_Start or CutSequence_StartScene (data: the starter's reference) starts the list,
// or queues the start (GetCutSequenceQueue) while "VelmorDisabled" is set, the player's
// sequence lock holds, or an exclusive list meets a running cut-sequence camera. Every start
// writes the shared value "strCutsequenceAutostarted" = "1"; a list that runs appends its geom
// to the level's reference list "rRunningCutScenes" (made when the level has none). Running, it
// counts frames at 25 a second from its first segment's start frame: a segment begins on the
// first update whose frame reaches its start and ends on the first whose frame passes its
// end; a command runs on the first update whose frame is strictly past its own. Binding takes
// a scene character over, uses the object in place, or clones it (Bind). The skip keys
// (DropCutSequence, DropCutSequence2) need press and release unless "m_bNoSkip" is set. The
// starter is told CutSequence_Cancel (only when skipped), CutSequence_LastFrame, then
// CutSequence_End; the end releases borrowed objects, shows hidden ones and deletes the clones
// that do not ask to stay (MSG_DELETEOBJECT).
//
// Message data wider than a word travels as payloads (ZMessagePayload): the replies of the
// segments and infos, the range frames 2058 and 2059, the delete byte and the root-geom query.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geomsbase/events/ZBaseConRout.h"
#include "engine/geomsbase/services/ZScenePropertyTarget.h"
#include "engine/geomsbase/services/ZSceneValueTable.h"
#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZGROUP;
class ZIKLNKOBJ;
class ZLIST;
class CCutSequenceCommand;

// A segment's answer to CutSequenceRequestData.
struct ZCutSeqSegmentReply {
  float startFrame = 0.0f;
  float endFrame = 0.0f;
  bool releaseAtEnd = false;
};

// An info's answer to CutSequenceRequestInfo; the list moves its animation index on.
struct ZCutSeqInfoReply {
  std::string name;
  bool hasPosition = false;
  ZGEOMREF position = 0;
  ZGEOMREF item = 0;
  std::string animations;
  float startFrame = 0.0f;
  float endFrame = 0.0f;
  bool keepPosition = false;
  bool hasRange = false;
  bool instantDeath = false;
  bool hideItems = false;
  bool hasAnimation = false;
  std::vector<ZGEOMREF> positions;
  int animationIndex = 0;
  float nextAnimationFrame = 0.0f;
};

// The payloads of the list's requests: the receiver fills the reply.
struct ZCutSeqDataRequest {
  mutable const ZCutSeqSegmentReply* reply = nullptr;
};
struct ZCutSeqInfoRequest {
  const char* name = nullptr;
  mutable ZCutSeqInfoReply* reply = nullptr;
};
struct ZCutSeqDeleteRequest {
  mutable std::uint8_t remove = 1;  // an object clears it to stay
};
struct ZCutSeqRootGeomRequest {
  mutable ZGEOMREF ref = 0;
};
struct ZCutSeqFrame {
  std::int32_t frame = 0;
};

// The n-th name of a comma-separated list (leading blanks skipped, at most 62 characters);
// empty for none, an empty or a longer name.
std::string CutSequenceAnimationName(const std::string& list, int n);
// The text after the last '!' (the whole name without one).
const char* CutSequenceShortName(const char* name);
// A group stands for the last IK object among its direct non-group children; another geom for
// itself when it is an IK object; else null.
ZIKLNKOBJ* CutSequenceCharacter(ZGEOM* geom);

// A bound object (created or borrowed).
struct ZCutSeqBound {
  ZGEOMREF geom = 0;
  bool keepPosition = false;
  int useCount = 0;
  ZGEOMREF object = 0;    // the cut-sequence object it stands for
  std::uint32_t state = 0;  // borrowed: it was disabled; created environment: it was enabled
};

class CCutSequenceList final : public CBaseEvent<ZLIST>, public IScenePropertyTarget {
 public:
  ~CCutSequenceList() override;
  void OnInit() override;
  void OnStage1() override;
  void OnFrameUpdate() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  const RTP::cDescriptor* GetPropertyDescriptor() const override;

  // A command joins the table, sorted by frame (equal frames keep their order of arrival);
  // a negative frame never runs.
  virtual void AddCommand(CCutSequenceCommand* command);
  void Reset() override;
  virtual void FetchObjectPools();

  void Start(ZGEOMREF starter);
  void End();
  bool IsRunning() const { return m_bRunning; }
  // The frame of the running sequence.
  float CurrentFrame() const;
  float GetLength() const { return m_fLength; }
  const std::vector<ZCutSeqBound>& CreatedObjects() const { return m_CreatedObjects; }
  const std::vector<ZCutSeqBound>& BorrowedObjects() const { return m_BorrowedObjects; }
  ZGEOMREF GetObjectPool() const { return m_rObjectPool; }
  ZGEOMREF GetDestGroup() const { return m_rDestGroup; }

  ZGEOMREF m_rDestPos = 0;
  std::vector<std::uint16_t> m_SegmentStates;  // low byte begun, high byte ended
  bool m_bUseObjectsDirectly = false;
  bool m_bExclusive = false;
  bool m_bNoSkip = false;
  bool m_bUseDestGroup = false;
  bool m_bReserved = false;
  float m_fReserved = 0.0f;
  bool m_bMoved = false;  // a mover found this list in its group

 private:
  // A start now would be queued: "VelmorDisabled", the player's sequence lock, or an
  // exclusive list meeting a running cut-sequence camera.
  bool StartIsBlocked() const;
  // While this list waits in the queue it polls each frame: once nothing blocks its start
  // any more it takes its entry out and starts (nobody else may ever send it).
  void StartWhenNoLongerBlocked();
  const ZCutSeqSegmentReply* RequestData(ZGEOM* segment) const;
  ZCutSeqInfoReply* RequestInfo(ZGEOM* segment, const char* name) const;
  void RunCommands(float frame);
  bool TakeDestGroup();
  // Binding and release (ZCutSequenceBinding.cpp).
  void BeginSegment(ZLIST* segment, const ZCutSeqSegmentReply& data);
  void UpdateSegment(ZLIST* segment, float frame);
  void EndSegment(ZLIST* segment, const ZCutSeqSegmentReply& data);
  // `countUse`: a segment's update finds its binding again without counting a new use.
  ZGEOMREF Bind(const char* name, ZLIST* segment, const ZCutSeqInfoReply* reply, bool countUse = true);
  void Place(ZGEOMREF object, ZGEOMREF position);
  void PlayInfoAnimation(ZIKLNKOBJ* character, ZCutSeqInfoReply& reply, const std::string& name, bool first);
  void Release(const ZCutSeqBound& entry);
  void Dispose(const ZCutSeqBound& entry, bool flag);
  // Shows the game's picture-in-picture view again when this list hid it.
  void ShowPictureInPicture();

  bool m_bStarted = false;
  bool m_bPipHidden = false;  // this list hid the picture-in-picture view and owes it a show
  ZGEOMREF m_rDestGroup = 0;
  ZGEOMREF m_rStarter = 0;
  bool m_bStartRequested = false;
  bool m_bPlayerBlocked = false;
  bool m_bRunning = false;
  bool m_bEnding = false;
  bool m_bOwnsDestGroup = false;
  int m_SkipState = 0;
  std::vector<ZEVENTREF> m_Commands;  // sorted by frame
  int m_iCommandCursor = -1;          // -1: not placed yet
  EngineTicks m_StartTime = 0;
  float m_fLength = 0.0f;
  std::int64_t m_NextCommandFrame = 0;
  std::vector<ZCutSeqBound> m_CreatedObjects;
  std::vector<ZCutSeqBound> m_BorrowedObjects;
  ZGEOMREF m_rObjectPool = 0;
  ZGEOMREF m_rHiddenPool = 0;
  std::vector<ZGEOMREF> m_HiddenObjects;
};

class CCutSequence final : public CBaseEvent<ZLIST>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  static const ZSceneValues s_SceneValues;

  float m_fStartFrame = 0.0f;
  float m_fEndFrame = 0.0f;
  bool m_bReleaseAtEnd = false;
  ZCutSeqSegmentReply m_Reply;
};

class CCutSequenceInfo final : public CBaseEvent<ZLIST>, public IScenePropertyTarget {
 public:
  void OnInit() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) override;
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  // Builds the reply record from the values.
  void BuildReply();

  std::string m_sName;
  ZGEOMREF m_rPosition = 0;
  std::vector<ZGEOMREF> m_Positions;
  std::string m_sAnimations;
  float m_fAnimStart = 0.0f;
  float m_fAnimEnd = 0.0f;
  ZGEOMREF m_rItem = 0;
  bool m_bInstantDeath = false;
  bool m_bKeepPosition = false;
  bool m_bHideItems = false;
  ZCutSeqInfoReply m_Reply;
};

class CCutSequenceObject final : public CBaseEvent<ZLIST>, public IScenePropertyTarget {
 public:
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream&, const ZPackedItem&) override { return false; }
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  ZGEOMREF m_rObject = 0;
  ZGEOMREF m_rRootGeom = 0;
};

class CCutSequenceObjects final : public CBaseEvent<ZLIST> {
 public:
  void OnInit() override;
};

class CCutSequenceProxy final : public CBaseEvent<ZGROUP>, public IScenePropertyTarget {
 public:
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream&, const ZPackedItem&) override { return false; }
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  ZGEOMREF m_rCutSequence = 0;
};

class CCutSequenceMove final : public CBaseEvent<ZGEOM>, public IScenePropertyTarget {
 public:
  void OnStart() override;
  int OnMessage(std::uint16_t message, std::uint32_t data) override;
  bool SetSceneProperty(ISerializerStream&, const ZPackedItem&) override { return false; }
  bool SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) override;
  static const ZSceneValues s_SceneValues;
  ZGEOMREF m_rGroup = 0;
  ZGEOMREF m_rPlayer = 0;
};

void LinkCutSequences();

}  // namespace vq
