/*
 * Plays a cut sequence as a timeline of segments and commands at 25 frames a second. Stage 1 takes
 * the length from the child segments; Start sets the clock, or queues the list while something
 * blocks it. Each frame update then begins, updates and ends segments by their frames, runs the
 * commands that are due, and at the last frame or on a skip notifies the starter, with End
 * following one update later. Segments and infos answer requests with pointers into their own
 * reply structures. The proxy and the mover pass a start on after giving the sequence a new place.
 */
#include "engine/eventsbase/cutsequence/ZCutSequenceList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/cutsequence/ZCutSequenceCamera.h"
#include "engine/eventsbase/cutsequence/ZCutSequenceCommands.h"
#include "engine/eventsbase/services/ZEventGameLinks.h"
#include "engine/eventsbase/services/ZEventRegistrations.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/system/input/ZActionHandle.h"
#include "engine/system/input/ZActionManager.h"
#include "engine/system/modules/ZRenderCameras.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "engine/zstdlib/containers/CSharedCom.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(CCutSequence, ZLIST, CutSequence, 1, 0x20, &CCutSequence::s_SceneValues);
VQ_ROUTINE_CLASS_WITH_VALUES(CCutSequenceList, ZLIST, CutSequenceList, 0, 0x30, &CCutSequenceList::s_SceneValues);
VQ_ROUTINE_CLASS_WITH_VALUES(CCutSequenceInfo, ZLIST, CutSequenceInfo, 0, 0x20, &CCutSequenceInfo::s_SceneValues);
VQ_ROUTINE_CLASS_WITH_VALUES(CCutSequenceObject, ZLIST, CutSequenceObject, 0, 0x20,
                             &CCutSequenceObject::s_SceneValues);
VQ_ROUTINE_CLASS(CCutSequenceObjects, ZLIST, CutSequenceObjects, 0, 0x20);
VQ_ROUTINE_CLASS_WITH_VALUES(CCutSequenceProxy, ZGROUP, CutSequenceProxy, 1, 0x20, &CCutSequenceProxy::s_SceneValues);
VQ_ROUTINE_CLASS_WITH_VALUES(CCutSequenceMove, ZGEOM, CutSequenceMove, 1, 0x20, &CCutSequenceMove::s_SceneValues);

// Calling into the camera and command files keeps their registrations in the program; a new file
// of cut-sequence events needs its own call here.
void LinkCutSequences() {
  LinkCutSequenceCamera();
  LinkCutSequenceCommands();
}

namespace cut_list {

// Value types of the named-value stores: a text ("str") and a list of geom references ("grft").
constexpr std::int32_t kComTextType = 12;
constexpr std::int32_t kComRefListType = 17;

// The eighteen messages the list resolves, in its order; it sends a few of them.
ZMessageId s_msgStart("CutSequence_Start");
ZMessageId s_msgEnd("CutSequence_End");
ZMessageId s_msgBegin("CutSequence_Begin");
ZMessageId s_msgLastFrame("CutSequence_LastFrame");
ZMessageId s_msgRequestData("CutSequenceRequestData");
ZMessageId s_msgRequestInfo("CutSequenceRequestInfo");
ZMessageId s_msgActivate("Activate");
ZMessageId s_msgPause("Pause");
ZMessageId s_msgUnPause("UnPause");
ZMessageId s_msgSetDestPos("CutSequence_SetDestPos");
ZMessageId s_msgEnableInfoDisplay("MSG_ENABLEINFODISPLAY");
ZMessageId s_msgDeleteObject("MSG_DELETEOBJECT");
ZMessageId s_msgCameraAdd("Camera_Add");
ZMessageId s_msgCameraAddWithPrio("Camera_AddWithPrio");
ZMessageId s_msgCameraRemove("Camera_Remove");
ZMessageId s_msgAddForceCamera("MainCameraControl_AddForceCamera");
ZMessageId s_msgRemoveForceCamera("MainCameraControl_RemoveForceCamera");
ZMessageId s_msgStartScene("CutSequence_StartScene");
ZMessageId s_msgCancel("CutSequence_Cancel");
ZMessageId s_msgRootGeom("CutSequence_RootGeom");
ZMessageId s_msgToggleMap("ToggleMap");
ZMessageId s_msgInstantDeath("Msg_InstantDeath");

// DropCutSequence and DropCutSequence2 are the two actions OnFrameUpdate watches for a skip.
constexpr const char* kBindingScript =
    "CutSequence={DropCutSequence=|tap(gc,cross) tap(gc,start);DropCutSequence2=tap(kb,esc);OverrideMap=hold(kb,m);};";
constexpr std::int32_t kGroupClassConstant = 0x100001;
// A sequence must be shorter than a million frames: the command cursor's "no more" frames lie
// beyond it.
constexpr float kNoMoreCommands = 1000000.0f;

constexpr ZSceneValue kListRows[] = {
    {"m_rDestPos", ZSceneValueType::kGeoms},      {"m_bUseObjectsDirectly", ZSceneValueType::kBool},
    {"m_bExclusive", ZSceneValueType::kBool},     {"m_bNoSkip", ZSceneValueType::kBool},
    {"m_bUseDestGroup", ZSceneValueType::kBool},  {"m_bReserved", ZSceneValueType::kBool},
    {"m_fReserved", ZSceneValueType::kFloat},
};
constexpr ZSceneValue kSegmentRows[] = {{"m_fStartFrame", ZSceneValueType::kFloat},
                                        {"m_fEndFrame", ZSceneValueType::kFloat},
                                        {"m_bReleaseAtEnd", ZSceneValueType::kBool}};
constexpr ZSceneValue kInfoRows[] = {
    {"m_sName", ZSceneValueType::kString},       {"m_rPosition", ZSceneValueType::kGeoms},
    {"m_Positions", ZSceneValueType::kGeoms},    {"m_sAnimations", ZSceneValueType::kString},
    {"m_fAnimStart", ZSceneValueType::kFloat},   {"m_fAnimEnd", ZSceneValueType::kFloat},
    {"m_rItem", ZSceneValueType::kGeoms},        {"m_bInstantDeath", ZSceneValueType::kBool},
    {"m_bKeepPosition", ZSceneValueType::kBool}, {"m_bHideItems", ZSceneValueType::kBool},
};
constexpr ZSceneValue kObjectRows[] = {{"m_rObject", ZSceneValueType::kGeoms},
                                       {"m_rRootGeom", ZSceneValueType::kGeoms}};
constexpr ZSceneValue kProxyRows[] = {{"m_rCutSequence", ZSceneValueType::kGeoms}};
constexpr ZSceneValue kMoveRows[] = {{"m_rGroup", ZSceneValueType::kGeoms}};

const char* OwnerName(const ZEventBase* event) {
  const ZGEOM* owner = event->GetOwner();
  return owner && owner->GetName() ? owner->GetName() : "CutSequence";
}

// Reads the value as an integer and takes nonzero as true. `out` keeps its old value when this
// returns false, which the || chains in the setters rely on.
bool TakeBool(ISerializerStream& stream, const ZPackedItem& value, const char* name, bool& out) {
  std::int32_t integer = 0;
  if (!sceneprop::Is(stream, value.key, name) || !sceneprop::AsInt(value, integer)) return false;
  out = integer != 0;
  return true;
}

bool TakeFloat(ISerializerStream& stream, const ZPackedItem& value, const char* name, float& out) {
  return sceneprop::Is(stream, value.key, name) && sceneprop::AsFloat(value, out);
}

bool TakeText(ISerializerStream& stream, const ZPackedItem& value, const char* name, std::string& out) {
  if (!sceneprop::Is(stream, value.key, name) || value.kind != ZPackedItem::kString) return false;
  out = value.text;
  return true;
}

// Also false when there are no scene services, so callers can treat a missing scene and a missing
// value alike.
bool LevelInt(const char* name, std::int32_t& value) {
  const ZSceneServices* scene = FindSceneServices();
  return scene && scene->FindLevelInt(name, value);
}

// "m_SegmentStates": a count, then one 16-bit state per segment. A saved count that is not the
// list's segment count is refused (the states stay cleared).
void SegmentStatesHandler(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  auto& states = *p.Member<std::vector<std::uint16_t>>(object);
  const std::int32_t key = stream->GetKeyId(p.name);
  // When writing, this is the count that gets saved; when reading, SerializeCount replaces it and
  // the check below compares it with the list's own size. OnInit must therefore have sized the
  // states before a load.
  std::int32_t count = std::int32_t(states.size());
  stream->SerializeCount(key, count);
  // After a refusal no array is read, and the zeroed states make each segment count as not yet
  // begun.
  if (!stream->IsWriting() && (stream->HasError() || count != std::int32_t(states.size()))) {
    Log("Scene state: a cut sequence's %d saved segment states do not match its %zu segments; refused", count,
        states.size());
    std::fill(states.begin(), states.end(), std::uint16_t(0));
    return;
  }
  if (count == 0) return;
  stream->BeginArray(key, count);
  for (std::uint16_t& state : states) {
    // The stream works with signed shorts, so the state passes through one and comes back with the
    // same bits. The same loop serves both directions: on a read, `v` is replaced before it is
    // stored again.
    auto v = std::int16_t(state);
    stream->BeginField(key, kFieldShort);
    stream->SerializeShort(v);
    stream->EndField(kFieldShort);
    state = std::uint16_t(v);
  }
  stream->EndArray();
}

}  // namespace cut_list

// ---- helpers shared with the binding and the commands

std::string CutSequenceAnimationName(const std::string& list, int n) {
  // Skips n commas, then leading blanks. For "walk, run" and n = 1 the comma is at 4, the name
  // starts at 6 and ends at 9, which gives "run". Too few commas give an empty string.
  std::size_t at = 0;
  for (int skipped = 0; skipped < n; ++skipped) {
    at = list.find(',', at);
    if (at == std::string::npos) return {};
    ++at;
  }
  while (at < list.size() && (list[at] == ' ' || list[at] == '\t')) ++at;
  // Without a further comma find returns npos, which min cuts back to the end of the text. Blanks
  // before a comma stay in the name, and a name longer than 62 characters counts as none.
  const std::size_t end = std::min(list.find(',', at), list.size());
  if (end == at || end - at > 62) return {};
  return list.substr(at, end - at);
}

// Returns what follows the last '!': "Room!Table!Cup" gives "Cup". The result points into `name`
// and is valid only as long as that text is.
const char* CutSequenceShortName(const char* name) {
  if (!name) return "";
  const char* bang = std::strrchr(name, '!');
  return bang ? bang + 1 : name;
}

// ---- CCutSequenceList

const ZSceneValues CCutSequenceList::s_SceneValues{cut_list::kListRows, std::size(cut_list::kListRows)};

bool CCutSequenceList::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  using cut_list::TakeBool;
  return TakeBool(stream, value, "m_bUseObjectsDirectly", m_bUseObjectsDirectly) ||
         TakeBool(stream, value, "m_bExclusive", m_bExclusive) || TakeBool(stream, value, "m_bNoSkip", m_bNoSkip) ||
         TakeBool(stream, value, "m_bUseDestGroup", m_bUseDestGroup) ||
         TakeBool(stream, value, "m_bReserved", m_bReserved) ||
         cut_list::TakeFloat(stream, value, "m_fReserved", m_fReserved);
}

bool CCutSequenceList::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                     const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_rDestPos")) return false;
  return eventvalues::AsGeomRef(elements, m_rDestPos, cut_list::OwnerName(this));
}

const RTP::cDescriptor* CCutSequenceList::GetPropertyDescriptor() const {
  // One handler serves as both reader and writer, so the two layouts cannot drift apart.
  static const RTP::cProperty kFields[] = {
      RTP::cProperty{"m_SegmentStates", eventsave::kSaved, eventsave::OffsetOf(&CCutSequenceList::m_SegmentStates),
                     &cut_list::SegmentStatesHandler, &cut_list::SegmentStatesHandler},
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kFields, int(std::size(kFields))};
  return &kDescriptor;
}

CCutSequenceList::~CCutSequenceList() {
  // Takes the waiting start out of the queue, so no entry is left for a geom that is going away.
  if (ZGEOM* owner = GetOwner()) GetCutSequenceQueue().Remove(GetRefFromGeom(owner));
  if (m_bRunning && m_bExclusive) GetRenderCameras().RemoveCutSceneCamera();
  // A list destroyed in the middle of a run never reaches End, so the hidden view is given back
  // here.
  ShowPictureInPicture();
}

void CCutSequenceList::OnInit() {
  // One state per child, in child order, so the index in the list is also the index of the state.
  // Reset clears them and loads the key bindings.
  m_SegmentStates.assign(std::size_t(std::max(0, GetOwnerGeom()->GetCount())), 0);
  Reset();
}

void CCutSequenceList::Reset() {
  m_bStartRequested = false;
  std::fill(m_SegmentStates.begin(), m_SegmentStates.end(), std::uint16_t(0));
  if (g_pActionManager) g_pActionManager->ParseScript(cut_list::kBindingScript);
}

// Looks both pools up again on each call; a level value that is not set leaves the reference at 0.
void CCutSequenceList::FetchObjectPools() {
  std::int32_t value = 0;
  m_rObjectPool = cut_list::LevelInt("rCutSequenceObjects", value) ? ZGEOMREF(value) : 0;
  m_rHiddenPool = cut_list::LevelInt("HiddenCutsequenceObjects", value) ? ZGEOMREF(value) : 0;
}

void CCutSequenceList::OnStage1() {
  m_fLength = 0.0f;
  ZLIST* list = GetOwnerGeom();
  for (int i = 0; i < list->GetCount(); ++i) {
    if (const ZCutSeqSegmentReply* data = RequestData(GetGeomFromRef(list->GetRefAt(i)))) {
      // The sequence lasts until the latest end, not the sum: segments 0-100 and 80-250 give 250.
      // Children that do not answer the request are not segments and are passed over.
      m_fLength = std::max(m_fLength, data->endFrame);
    }
  }
  FetchObjectPools();
}

// Asks by message and reads the answer from the payload once HandleMessage has returned. The
// payload dies with this call, but the reply it points to belongs to the segment, so the pointer
// stays good while the segment lives.
const ZCutSeqSegmentReply* CCutSequenceList::RequestData(ZGEOM* segment) const {
  if (!segment) return nullptr;
  ZMessagePayload<ZCutSeqDataRequest> request(ZCutSeqDataRequest{});
  segment->HandleMessage(cut_list::s_msgRequestData.Id(), request.Handle(), GetOwner());
  return ZMessagePayload<ZCutSeqDataRequest>::Resolve(request.Handle())->reply;
}

// Works like RequestData, but asks for the info of one named object. Null means that no info on
// the segment knows the name.
ZCutSeqInfoReply* CCutSequenceList::RequestInfo(ZGEOM* segment, const char* name) const {
  if (!segment) return nullptr;
  ZMessagePayload<ZCutSeqInfoRequest> request(ZCutSeqInfoRequest{name, nullptr});
  segment->HandleMessage(cut_list::s_msgRequestInfo.Id(), request.Handle(), GetOwner());
  return ZMessagePayload<ZCutSeqInfoRequest>::Resolve(request.Handle())->reply;
}

void CCutSequenceList::AddCommand(CCutSequenceCommand* command) {
  if (!command || command->GetFrame() < 0) return;
  const std::int32_t frame = command->GetFrame();
  // upper_bound places a command after those with the same frame, so equal frames run in the order
  // they joined: adding a second 10 to 10, 20 gives 10, 10, 20.
  auto at = std::upper_bound(m_Commands.begin(), m_Commands.end(), frame, [](std::int32_t f, ZEVENTREF ref) {
    auto* other = dynamic_cast<CCutSequenceCommand*>(GetEventFromRef(ref));
    return other && f < other->GetFrame();
  });
  // Keeps a reference and not a pointer, because a command can disappear before its frame comes;
  // RunCommands looks it up again each time.
  m_Commands.insert(at, command->GetRef());
}

float CCutSequenceList::CurrentFrame() const {
  // Time runs at 1024 ticks a second. 512 ticks give 512 * 25600 >> 10 = 12800, and 12800 / 1024 =
  // 12.5 frames. The 64-bit product matters: in 32 bits it would overflow after some 82 seconds.
  const std::int64_t elapsed = std::int64_t(eventvalues::Now()) - std::int64_t(m_StartTime);
  return float((elapsed * 25600) >> 10) / 1024.0f;
}

int CCutSequenceList::OnMessage(std::uint16_t message, std::uint32_t data) {
  using namespace cut_list;
  if (message == 0) return 0;
  // Both start messages carry the starter's reference as data; that geom later receives the
  // cancel, last-frame and end notices.
  if (message == s_msgStart.Id() || message == s_msgStartScene.Id()) {
    Start(ZGEOMREF(data));
  } else if (message == s_msgSetDestPos.Id()) {
    // Takes effect at the next Start, so it has to be sent before the start message, as the proxy
    // does.
    m_rDestPos = ZGEOMREF(data);
  } else if (message == s_msgEnd.Id()) {
    // The list's own end notice comes from End itself, after m_bRunning was cleared.
    if (m_bRunning) End();
  }
  return 0;
}

bool CCutSequenceList::TakeDestGroup() {
  ZGEOM* existing = GetGeomFromRef(m_rDestGroup);
  ZSceneServices* scene = FindSceneServices();
  auto* root = scene ? dynamic_cast<ZGROUP*>(scene->GetRootGeom()) : nullptr;
  // A group from an earlier run is used again. The scene root is refused, because End deletes the
  // destination group when it is empty.
  if (existing) {
    if (!existing->IsKindOf<ZGROUP>() || existing == root) {
      Log("\"%s\": the cut sequence's destination group \"%s\" is not a group below the scene root; refused",
          cut_list::OwnerName(this), existing->GetName() ? existing->GetName() : "");
      m_rDestGroup = 0;
      return false;
    }
    return true;
  }
  if (!root) return false;
  ZGEOM* found = nullptr;
  // Looks at direct children of the root only, so a group of that name deeper in the scene is not
  // found.
  for (ZBaseGeom* record = root->GetFirstChild(); record && !found; record = record->GetNextSibling()) {
    ZGEOM* child = record->GetGeom();
    if (child && child->GetName() && CompareNoCase(child->GetName(), "CutSeqDestGroup") == 0) found = child;
  }
  if (found && !found->IsKindOf<ZGROUP>()) {
    Log("\"%s\": \"CutSeqDestGroup\" is not a group; the cut sequence has no destination group",
        cut_list::OwnerName(this));
    return false;
  }
  if (!found) {
    found = root->CreateChildAndInit("CutSeqDestGroup", cut_list::kGroupClassConstant, 0);
    if (!found) return false;
    // A new group is placed at the destination geom. Turning the flag on lets End remove the group
    // again even if the scene did not ask for one.
    if (ZGEOM* dest = GetGeomFromRef(m_rDestPos)) {
      m_bUseDestGroup = true;
      ZMat3 rotation;
      ZVec3 position;
      dest->GetWorldTransform(rotation, position);
      found->SetWorldTransform(rotation, position);
    }
  }
  // Set for a group found by name as well as for a new one, so End may delete either once it is
  // empty.
  m_bOwnsDestGroup = true;
  m_rDestGroup = GetRefFromGeom(found);
  return true;
}

void CCutSequenceList::Start(ZGEOMREF starter) {
  using namespace cut_list;
  ZLIST* list = GetOwnerGeom();
  IEventGameLinks* links = FindEventGameLinks();
  // One hide per run, however often the start is asked for (again while running, or from the
  // queue): End shows the view once.
  if (links && !m_bPipHidden) {
    links->SetPictureInPictureHidden(true);
    m_bPipHidden = true;
  }
  m_bStartRequested = true;
  std::int32_t value = 0;
  if (LevelInt("LevelControl", value)) {
    if (ZGEOM* control = GetGeomFromRef(ZGEOMREF(value))) control->HandleMessage(s_msgToggleMap.Id(), 0xFFFFFFFFu, list);
  }
  if (links) links->EndPlayerDrag();
  // Replaced before the check for a running sequence: a second start does not restart it, but the
  // later starter is the one told of its end.
  m_rStarter = starter;
  if (m_bRunning) return;
  m_bStarted = true;
  m_HiddenObjects.clear();
  if (g_pSharedVariables) g_pSharedVariables->SetCharDataTyped("strCutsequenceAutostarted", "1", cut_list::kComTextType);
  if (StartIsBlocked()) {
    // The start waits in the queue and frame updates stay on, so the list also starts by itself
    // through StartWhenNoLongerBlocked.
    GetCutSequenceQueue().Add(GetRefFromGeom(list), m_rStarter, s_msgStart.Id());
    EnableFrameUpdate(false);
    return;
  }
  float firstStart = 0.0f;
  if (list->GetCount() > 0) {
    // The first child decides where the timeline begins, whatever the start frames of the others
    // are.
    if (const ZCutSeqSegmentReply* data = RequestData(GetGeomFromRef(list->GetRefAt(0)))) firstStart = data->startFrame;
  }
  // Moves the start time back so that CurrentFrame begins at the first segment's frame: frame 50
  // is 50 * 0.04 * 1024 = 2048 ticks ago.
  m_StartTime = eventvalues::Now() - EngineTicks(std::trunc(firstStart * 0.04f * 1024.0f));
  // -1 means that the cursor is not placed yet; RunCommands sets it to the first command once the
  // frame passes 0.
  m_iCommandCursor = -1;
  m_NextCommandFrame = 0;
  m_bRunning = true;
  m_bEnding = false;
  m_SkipState = 0;
  if (m_bUseDestGroup || m_rDestPos) TakeDestGroup();
  if (const ZSceneServices* scene = FindSceneServices(); scene && scene->GetLevelValues())
    scene->GetLevelValues()->AppendRefTyped("rRunningCutScenes", GetRefFromGeom(list), cut_list::kComRefListType);
  EnableFrameUpdate(false);
}

bool CCutSequenceList::StartIsBlocked() const {
  using namespace cut_list;
  std::int32_t value = 0;
  // The value has to exist and be nonzero; a level without it does not block.
  const bool disabled = LevelInt("VelmorDisabled", value) && value != 0;
  const IEventGameLinks* links = FindEventGameLinks();
  // Running cut-sequence cameras hold back an exclusive list only; other lists may start beside
  // them.
  return disabled || (links && links->IsPlayerSequenceLocked()) ||
         (m_bExclusive && GetRenderCameras().GetCutSceneCameraCount() != 0);
}

void CCutSequenceList::StartWhenNoLongerBlocked() {
  ZCutSequenceQueue& queue = GetCutSequenceQueue();
  const ZGEOMREF self = GetRefFromGeom(GetOwnerGeom());
  const auto& entries = queue.Entries();
  const auto entry = std::find_if(entries.begin(), entries.end(),
                                  [&](const ZCutSequenceQueueEntry& e) { return e.target == self; });
  if (entry == entries.end()) {
    DisableFrameUpdate();  // sent by someone else, or never queued: nothing to wait for
    return;
  }
  if (StartIsBlocked()) return;
  // Copied out first, because Remove takes away the entry the iterator points to.
  const ZGEOMREF starter = entry->starter;
  // Removed before Start so that the queue cannot send the same start again, and so that Start can
  // add a fresh entry if it finds itself blocked.
  queue.Remove(self);
  Start(starter);
}

void CCutSequenceList::RunCommands(float frame) {
  const auto commandAt = [&](int i) -> CCutSequenceCommand* {
    if (i < 0 || i >= int(m_Commands.size())) return nullptr;
    return dynamic_cast<CCutSequenceCommand*>(GetEventFromRef(m_Commands[std::size_t(i)]));
  };
  // Each pass executes a command or places the cursor; past the last command nothing is left.
  while (float(m_NextCommandFrame) < frame) {
    if (m_iCommandCursor < 0) {
      m_iCommandCursor = 0;
      if (m_Commands.empty()) {
        m_NextCommandFrame = std::int64_t(m_fLength + 100000.0f);
      } else if (CCutSequenceCommand* first = commandAt(0)) {
        m_NextCommandFrame = first->GetFrame();
      } else {
        m_NextCommandFrame = std::int64_t(m_fLength + 1000.0f);
      }
      continue;
    }
    CCutSequenceCommand* command = commandAt(m_iCommandCursor);
    if (!command) break;
    // Execute can delete the geom that owns this list, so the reference is taken beforehand and
    // checked before a member is touched again.
    const ZEVENTREF self = GetRef();
    command->Execute(m_CreatedObjects, m_BorrowedObjects);
    if (GetEventFromRef(self) != this) return;  // the command ended the sequence's geom
    m_NextCommandFrame = std::int64_t(m_fLength + cut_list::kNoMoreCommands);
    ++m_iCommandCursor;
    if (CCutSequenceCommand* next = commandAt(m_iCommandCursor)) m_NextCommandFrame = next->GetFrame();
  }
}

void CCutSequenceList::OnFrameUpdate() {
  using namespace cut_list;
  if (!m_bRunning) {
    StartWhenNoLongerBlocked();
    return;
  }
  // The calls below send messages that may delete this event. Each is followed by a lookup of this
  // reference, and the update returns at once if the event is gone.
  const ZEVENTREF self = GetRef();
  ZLIST* list = GetOwnerGeom();
  const float frame = CurrentFrame();
  // Children added after OnInit have no state, so the smaller of the two counts bounds both loops.
  const int segments = std::min<int>(list->GetCount(), int(m_SegmentStates.size()));
  for (int i = 0; i < segments; ++i) {
    auto* segment = dynamic_cast<ZLIST*>(GetGeomFromRef(list->GetRefAt(i)));
    const ZCutSeqSegmentReply* data = segment ? RequestData(segment) : nullptr;
    if (!data) continue;
    std::uint16_t& state = m_SegmentStates[std::size_t(i)];
    // The low byte says the segment has begun and the high byte that it has ended: 0x0000 becomes
    // 0x0001 and then 0x0101.
    const bool begun = (state & 0xFF) != 0;
    const bool ended = (state >> 8) != 0;
    if (begun && !ended) {
      UpdateSegment(segment, frame);
    } else if (!begun && data->startFrame <= frame) {
      // Marked before BeginSegment, because the call might destroy the list and the vector that
      // `state` refers to.
      state = std::uint16_t(state | 1);
      BeginSegment(segment, *data);
    }
    if (GetEventFromRef(self) != this) return;
  }
  // Ends are handled after all the begins, so a segment that lies between two updates is not lost:
  // with frames 10 to 12 and a jump from 9 to 20, it begins and ends in this same update.
  for (int i = 0; i < segments; ++i) {
    auto* segment = dynamic_cast<ZLIST*>(GetGeomFromRef(list->GetRefAt(i)));
    const ZCutSeqSegmentReply* data = segment ? RequestData(segment) : nullptr;
    if (!data) continue;
    std::uint16_t& state = m_SegmentStates[std::size_t(i)];
    if ((state >> 8) == 0 && data->endFrame < frame) {
      state = std::uint16_t(state | 0x100);
      EndSegment(segment, *data);
    }
    if (GetEventFromRef(self) != this) return;
  }
  RunCommands(frame);
  if (GetEventFromRef(self) != this || !m_bRunning) return;
  // Reached in the update after the last-frame notices, which gives their receivers one more frame
  // before the objects are released.
  if (m_bEnding) {
    End();
    return;
  }
  // True from one frame before the end: with a length of 250 it holds from frame 249 on.
  bool lastFrame = frame + 1.0f >= m_fLength;
  if (!m_bNoSkip) {
    const bool held = eventaction::DropCutSequence.IsActive() || eventaction::DropCutSequence2.IsActive();
    // A skip needs a press and then a release. Acting on the release keeps a held key from ending
    // the sequence, and the state goes back to 0 for the next press.
    if (m_SkipState == 0 && held) {
      m_SkipState = 1;
    } else if (m_SkipState == 1 && !held) {
      m_SkipState = 0;
      if (ZGEOM* starter = GetGeomFromRef(m_rStarter)) {
        // A skip sends the cancel first and then goes through the normal last-frame path, so the
        // starter sees cancel, last frame and end in that order.
        starter->HandleMessage(s_msgCancel.Id(), GetRefFromGeom(list), list);
        if (GetEventFromRef(self) != this) return;
      }
      lastFrame = true;
    }
  }
  if (lastFrame) {
    if (ZGEOM* starter = GetGeomFromRef(m_rStarter)) {
      starter->HandleMessage(s_msgLastFrame.Id(), GetRefFromGeom(list), list);
      if (GetEventFromRef(self) != this) return;
    }
    // The list's own geom gets the notice too, so other events attached to it can react.
    list->HandleMessage(s_msgLastFrame.Id(), GetRefFromGeom(list), list);
    if (GetEventFromRef(self) != this) return;
    m_bEnding = true;
  }
}

void CCutSequenceList::ShowPictureInPicture() {
  // The flag pairs this with the hide in Start, so calls from both End and the destructor show the
  // view once.
  if (!m_bPipHidden) return;
  m_bPipHidden = false;
  if (IEventGameLinks* links = FindEventGameLinks()) links->SetPictureInPictureHidden(false);
}

void CCutSequenceList::End() {
  using namespace cut_list;
  if (!m_bRunning) return;
  ZLIST* list = GetOwnerGeom();
  const ZGEOMREF self = GetRefFromGeom(list);
  ShowPictureInPicture();
  m_bStarted = false;
  // The entries are moved to a local list and the member is emptied before the first Release, so
  // code called from there finds no entry to handle twice.
  const std::vector<ZCutSeqBound> borrowed = std::move(m_BorrowedObjects);
  m_BorrowedObjects.clear();
  for (const ZCutSeqBound& entry : borrowed) Release(entry);
  for (ZGEOMREF ref : m_HiddenObjects) {
    if (ZGEOM* geom = GetGeomFromRef(ref)) geom->SetHidden(false);
  }
  m_HiddenObjects.clear();
  // Clones go after the borrowed objects have been given back, and by the same move into a local
  // list.
  const std::vector<ZCutSeqBound> created = std::move(m_CreatedObjects);
  m_CreatedObjects.clear();
  for (const ZCutSeqBound& entry : created) Dispose(entry, true);
  std::fill(m_SegmentStates.begin(), m_SegmentStates.end(), std::uint16_t(0));
  // Cleared before the notices below: the list hears its own end message, and OnMessage would
  // otherwise call End again.
  m_bRunning = false;
  m_bEnding = false;
  if (m_rStarter) {
    // Copied and zeroed before the message, so the starter is told once for this run.
    const ZGEOMREF starter = m_rStarter;
    m_rStarter = 0;
    if (ZGEOM* geom = GetGeomFromRef(starter)) geom->HandleMessage(s_msgEnd.Id(), self, list);
  }
  // The starter's handler may have deleted the list, and nothing below may touch it in that case.
  if (GetGeomFromRef(self) != list) return;
  if (m_bUseDestGroup && m_bOwnsDestGroup) {
    auto* group = dynamic_cast<ZGROUP*>(GetGeomFromRef(m_rDestGroup));
    // A group that still has children stays, together with its reference, and the next run finds
    // it through TakeDestGroup.
    if (group && !group->GetFirstChild()) {
      group->GetBaseGeom()->Delete();
      m_rDestGroup = 0;
      m_bOwnsDestGroup = false;
    }
  }
  list->HandleMessage(s_msgEnd.Id(), 0, list);
}

// ---- CCutSequence (a segment)

const ZSceneValues CCutSequence::s_SceneValues{cut_list::kSegmentRows, std::size(cut_list::kSegmentRows)};

bool CCutSequence::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  return cut_list::TakeFloat(stream, value, "m_fStartFrame", m_fStartFrame) ||
         cut_list::TakeFloat(stream, value, "m_fEndFrame", m_fEndFrame) ||
         cut_list::TakeBool(stream, value, "m_bReleaseAtEnd", m_bReleaseAtEnd);
}

void CCutSequence::OnInit() { m_Reply = ZCutSeqSegmentReply{m_fStartFrame, m_fEndFrame, m_bReleaseAtEnd}; }

int CCutSequence::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (message == 0 || message != cut_list::s_msgRequestData.Id()) return 0;
  // Filled in again for every request, so frames changed after OnInit are reported as they are
  // now.
  m_Reply = ZCutSeqSegmentReply{m_fStartFrame, m_fEndFrame, m_bReleaseAtEnd};
  if (const ZCutSeqDataRequest* request = ZMessagePayload<ZCutSeqDataRequest>::Resolve(data)) {
    request->reply = &m_Reply;
  }
  return 0;
}

// ---- CCutSequenceInfo

const ZSceneValues CCutSequenceInfo::s_SceneValues{cut_list::kInfoRows, std::size(cut_list::kInfoRows)};

bool CCutSequenceInfo::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  using namespace cut_list;
  return TakeText(stream, value, "m_sName", m_sName) || TakeText(stream, value, "m_sAnimations", m_sAnimations) ||
         TakeFloat(stream, value, "m_fAnimStart", m_fAnimStart) ||
         TakeFloat(stream, value, "m_fAnimEnd", m_fAnimEnd) ||
         TakeBool(stream, value, "m_bInstantDeath", m_bInstantDeath) ||
         TakeBool(stream, value, "m_bKeepPosition", m_bKeepPosition) ||
         TakeBool(stream, value, "m_bHideItems", m_bHideItems);
}

bool CCutSequenceInfo::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                     const std::vector<ZPackedItem>& elements) {
  const char* owner = cut_list::OwnerName(this);
  if (sceneprop::Is(stream, key, "m_rPosition")) return eventvalues::AsGeomRef(elements, m_rPosition, owner);
  if (sceneprop::Is(stream, key, "m_rItem")) return eventvalues::AsGeomRef(elements, m_rItem, owner);
  if (sceneprop::Is(stream, key, "m_Positions")) return sceneprop::AsGeomRefs(elements, m_Positions, owner);
  return false;
}

void CCutSequenceInfo::BuildReply() {
  ZCutSeqInfoReply& r = m_Reply;
  r = ZCutSeqInfoReply{};
  r.name = m_sName;
  // The first entry of "m_Positions" takes precedence over the single "m_rPosition", which counts
  // only when the list is empty.
  r.position = m_Positions.empty() ? m_rPosition : m_Positions.front();
  // Tests whether the reference resolves at this moment. BuildReply runs from OnInit and not per
  // request, so a geom that appears later does not change the flag.
  r.hasPosition = GetGeomFromRef(r.position) != nullptr;
  r.item = m_rItem;
  r.animations = m_sAnimations;
  r.startFrame = m_fAnimStart;
  r.endFrame = m_fAnimEnd;
  r.keepPosition = m_bKeepPosition;
  // Equal start and end frames, such as the pair 0 and 0, mean that no range is given; 10 and 40
  // are one.
  r.hasRange = m_fAnimEnd - m_fAnimStart != 0.0f;
  r.instantDeath = m_bInstantDeath;
  r.hideItems = m_bHideItems;
  r.hasAnimation = !CutSequenceAnimationName(m_sAnimations, 0).empty();
  r.positions = m_Positions;
}

void CCutSequenceInfo::OnInit() {
  // Infos are looked up by name, so one without a name could not be asked for and stops.
  if (m_sName.empty()) {
    Stop();
    return;
  }
  BuildReply();
}

int CCutSequenceInfo::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (message == 0 || message != cut_list::s_msgRequestInfo.Id()) return 0;
  const ZCutSeqInfoRequest* request = ZMessagePayload<ZCutSeqInfoRequest>::Resolve(data);
  // A reply that is already there is left alone, so the first matching info on a segment wins.
  if (!request || request->reply || !request->name) return 0;
  if (EndsWithNoCase(m_sName.c_str(), request->name) == 0) request->reply = &m_Reply;
  return 0;
}

// ---- the pools, the proxy and the mover

const ZSceneValues CCutSequenceObject::s_SceneValues{cut_list::kObjectRows, std::size(cut_list::kObjectRows)};

bool CCutSequenceObject::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                       const std::vector<ZPackedItem>& elements) {
  const char* owner = cut_list::OwnerName(this);
  if (sceneprop::Is(stream, key, "m_rObject")) return eventvalues::AsGeomRef(elements, m_rObject, owner);
  if (sceneprop::Is(stream, key, "m_rRootGeom")) return eventvalues::AsGeomRef(elements, m_rRootGeom, owner);
  return false;
}

int CCutSequenceObject::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (message == 0 || message != cut_list::s_msgRootGeom.Id()) return 0;
  const ZCutSeqRootGeomRequest* request = ZMessagePayload<ZCutSeqRootGeomRequest>::Resolve(data);
  // The request is answered in place: a reference to this object is replaced by its root geom, and
  // a different one goes back unchanged.
  if (request && request->ref == m_rObject) request->ref = m_rRootGeom;
  return 0;
}

void CCutSequenceObjects::OnInit() {
  // Publishes the pool under the name that the lists and the commands look up at stage 1.
  if (ZSceneServices* scene = FindSceneServices()) scene->SetLevelRef("rCutSequenceObjects", GetRefFromGeom(GetOwner()));
}

const ZSceneValues CCutSequenceProxy::s_SceneValues{cut_list::kProxyRows, std::size(cut_list::kProxyRows)};

bool CCutSequenceProxy::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                      const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_rCutSequence")) return false;
  return eventvalues::AsGeomRef(elements, m_rCutSequence, cut_list::OwnerName(this));
}

int CCutSequenceProxy::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (message == 0 || message != cut_list::s_msgStart.Id()) return 0;
  ZGEOM* owner = GetOwner();
  ZGEOM* target = GetGeomFromRef(m_rCutSequence);
  if (!target) return 0;
  // The destination goes first because Start reads it when it takes the destination group; after
  // the start it would come too late for this run.
  target->HandleMessage(cut_list::s_msgSetDestPos.Id(), GetRefFromGeom(owner), owner);
  // Looked up a second time, since the first message may have removed the target. The original
  // data goes along, so the end notice reaches the real starter and not the proxy.
  if ((target = GetGeomFromRef(m_rCutSequence)) != nullptr) target->HandleMessage(message, data, owner);
  return 0;
}

const ZSceneValues CCutSequenceMove::s_SceneValues{cut_list::kMoveRows, std::size(cut_list::kMoveRows)};

bool CCutSequenceMove::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                     const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_rGroup")) return false;
  return eventvalues::AsGeomRef(elements, m_rGroup, cut_list::OwnerName(this));
}

void CCutSequenceMove::OnStart() {
  auto* group = dynamic_cast<ZGROUP*>(GetGeomFromRef(m_rGroup));
  m_rPlayer = 0;
  if (!group) {
    Log("\"%s\": the cut-sequence mover's group does not resolve; it stops", cut_list::OwnerName(this));
    Stop();
    return;
  }
  for (ZBaseGeom* record = group->GetFirstChild(); record; record = record->GetNextSibling()) {
    ZGEOM* child = record->GetGeom();
    if (!child) continue;
    // The first child that carries a player is the one kept; later ones are ignored.
    if (child->GetEventByName("CutSequencePlayer") && !m_rPlayer) m_rPlayer = GetRefFromGeom(child);
    // Marks every list directly in the group, while lists in nested groups are not visited.
    if (auto* list = dynamic_cast<CCutSequenceList*>(child->GetEventByName("CutSequenceList"))) list->m_bMoved = true;
  }
  if (!m_rPlayer) Stop();
}

int CCutSequenceMove::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (message == 0 || message != cut_list::s_msgStartScene.Id()) return 0;
  ZGEOM* group = GetGeomFromRef(m_rGroup);
  ZGEOM* player = GetGeomFromRef(m_rPlayer);
  if (!group || !player) return 0;
  ZMat3 rotation;
  ZVec3 position;
  GetOwner()->GetWorldTransform(rotation, position);
  // The group takes the mover's world position and rotation before the player hears of the start,
  // so the scenes begin at the new place.
  group->SetWorldTransform(rotation, position);
  player->HandleMessage(message, data, GetOwner());
  return 0;
}

}  // namespace vq
