/*
 * Keeps the objects that offer actions sorted by distance around a few characters and spends a
 * small share of each frame having the near ones evaluated. GetActionController finds or makes the
 * controller through the level values; list owners then enter through AddAction, into the master
 * and each character's evaluator. OnFrameUpdate re-sorts first, sends the pending removals next
 * and evaluates band 0 last. m_Evaluators and m_EvaluatorOwners hold the same characters in the
 * same order and must change together. Messages and evaluations can end actions, evaluators or the
 * controller itself, so handles are resolved again around them.
 */
#include "engine/eventsbase/actions/ZActionController.h"

#include <algorithm>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/actions/ZAction.h"
#include "engine/eventsbase/actions/ZActionMessages.h"
#include "engine/eventsbase/services/ZEventGameLinks.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/zstdlib/containers/CSharedCom.h"

namespace vq {

VQ_ROUTINE_CLASS(ZActionController, ZLIST, ActionController, 0, 0x30);

namespace actioncontroller {

constexpr const char* kControllerValue = "rActionController";
constexpr const char* kControllerGeomValue = "rActionControllerGeom";
constexpr const char* kControllerName = "ActionController";

CSharedCom* LevelValues() {
  ZSceneServices* scene = FindSceneServices();
  return scene ? scene->GetLevelValues() : nullptr;
}

// Zero stands alike for a missing value, one not reported as four bytes and a level without
// values; callers read it as no handle.
std::int32_t LevelInt(CSharedCom* values, const char* name) {
  std::int32_t value = 0;
  return values && values->GetIntKind(name, &value) == sizeof value ? value : 0;
}

// The live controller of the lowest event slot, or null.
ZActionController* FirstLiveController() {
  const ZEventBuffer* events = FindEventBuffer();
  for (std::uint32_t slot = 0; events && slot < kEventSlots; ++slot)
    if (auto* controller = dynamic_cast<ZActionController*>(events->LiveEventAt(slot))) return controller;
  return nullptr;
}

}  // namespace actioncontroller

using namespace actioncontroller;

ZActionController* GetActionController(bool create) {
  CSharedCom* values = LevelValues();
  if (!values) return nullptr;
  const auto named = ZEVENTREF(LevelInt(values, kControllerValue));
  if (auto* controller = named ? dynamic_cast<ZActionController*>(GetEventFromRef(named)) : nullptr)
    return controller;
  // A restore deleted the named one: the restored events that register their actions ask
  // before the controller restored with them has started and published itself.
  if (named) {
    ZActionController* restored = FirstLiveController();
    if (restored && restored->Publish(false)) {
      ZSceneServices* scene = FindSceneServices();
      if (ZGEOM* owner = restored->GetOwnerGeom(); owner && scene)
        scene->SetLevelRef(kControllerGeomValue, GetRefFromGeom(owner));
      return restored;
    }
    // None: the name goes, so that later asks do not search again.
    if (!restored) values->Remove(kControllerValue, 0);
  }
  if (!create) return nullptr;
  ZGEOM* root = GetSceneServices().GetRootGeom();
  if (!root || !root->IsKindOf<ZGROUP>()) return nullptr;
  ZGEOM* list = static_cast<ZGROUP*>(root)->CreateChildGeom(kControllerName, ZLIST::StaticClassEntry().classConstant, 1);
  if (!list || !list->IsKindOf<ZLIST>()) {
    Log("Action: the level's action controller could not be made");
    return nullptr;
  }
  // Handles are kept instead of pointers because the list or the event may end during AddEvent or
  // the init stages; the last lookup then finds nothing instead of using a dead pointer.
  const ZGEOMREF listRef = GetRefFromGeom(list);
  ZEventBase* made = list->AddEvent("ZLIST_ActionController");
  const ZEVENTREF ref = made ? made->GetRef() : 0;
  if (!GetGeomFromRef(listRef) || !list->RunInitStages()) return nullptr;
  return dynamic_cast<ZActionController*>(GetEventFromRef(ref));
}

// --- Life

ZActionController::ZActionController() { Publish(false); }

// Can run more than once: the constructor tries quietly, when the handle may still be 0, and
// OnInit tries again with reporting. A published value that is this handle, or names no live
// controller, is overwritten.
bool ZActionController::Publish(bool report) {
  CSharedCom* values = LevelValues();
  if (!values || GetRef() == 0) return false;
  // A second controller in the level (another list that carries one) leaves the first in
  // charge: the objects registered with it stay where the characters look for them.
  const auto published = ZEVENTREF(LevelInt(values, kControllerValue));
  if (published != GetRef() && dynamic_cast<ZActionController*>(GetEventFromRef(published))) {
    if (report)
      Log("Action: the level has an action controller already; the one on \"%s\" stays idle",
          GetOwnerGeom()->GetName());
    return false;
  }
  if (!values->SetInt(kControllerValue, std::int32_t(GetRef()))) {
    Log("Action: the level values have no room for \"%s\"", kControllerValue);
    return false;
  }
  return true;
}

void ZActionController::OnInit() {
  // An idle second controller leaves here, so the geom value goes on naming the geom of the
  // controller in charge.
  if (!Publish(true)) return;
  if (ZSceneServices* scene = FindSceneServices()) scene->SetLevelRef(kControllerGeomValue, GetRefFromGeom(GetOwnerGeom()));
}

void ZActionController::OnStop() {
  CSharedCom* values = LevelValues();
  if (!values) return;
  // An idle controller that stops must not take away the names of the one in charge.
  if (ZEVENTREF(LevelInt(values, kControllerValue)) == GetRef()) {
    values->Remove(kControllerValue, 0);
    values->Remove(kControllerGeomValue, 0);
  }
}

// --- Objects and evaluators

void ZActionController::AddAction(ZAction* action) {
  const ZEVENTREF ref = action->GetRef();
  // A new handle enters the farthest band and comes nearer through RefreshAction or the re-sorts.
  // One already present does not count as full, so registering twice changes nothing.
  bool full = m_Master.Add(ref) == ZActionEvaluator::AddResult::kFull;
  for (ZActionEvaluator& evaluator : m_Evaluators) full |= evaluator.Add(ref) == ZActionEvaluator::AddResult::kFull;
  if (full) {
    // The limit is the level's to respect: the object is left out, the level goes on.
    Log("Action: more than %d objects offer actions; \"%s\" is left out", ZActionEvaluator::kMaxObjects,
        action->GetOwnerGeom()->GetName());
  }
}

void ZActionController::RemoveAction(ZAction* action) {
  const ZEVENTREF ref = action->GetRef();
  m_Master.Remove(ref);
  for (ZActionEvaluator& evaluator : m_Evaluators) evaluator.Remove(ref);
}

ZActionEvaluator* ZActionController::FindEvaluator(ZGEOMREF owner) {
  for (ZActionEvaluator& evaluator : m_Evaluators)
    if (evaluator.m_rOwner == owner) return &evaluator;
  return nullptr;
}

void ZActionController::AddEvaluator(ZGEOMREF character) {
  if (character == 0 || FindEvaluator(character)) return;
  if (int(m_Evaluators.size()) >= kMaxEvaluators) {
    Log("Action: a fifth character asked for an action evaluator; it is ignored");
    return;
  }
  // The copy brings the master's bands, cursor and accumulators; the character's own re-sorts then
  // correct the order. push_back can move the other evaluators in memory, so a pointer from
  // FindEvaluator must not be used after this call.
  m_Evaluators.push_back(m_Master);
  m_Evaluators.back().m_rOwner = character;
  m_EvaluatorOwners.push_back(character);
}

void ZActionController::RemoveEvaluator(ZGEOMREF character) {
  const auto at = std::find_if(m_Evaluators.begin(), m_Evaluators.end(),
                               [&](const ZActionEvaluator& e) { return e.m_rOwner == character; });
  if (at == m_Evaluators.end()) return;
  m_Evaluators.erase(at);
  // Each evaluator's character is also in the owner list, so this search succeeds whenever an
  // evaluator was found.
  m_EvaluatorOwners.erase(std::find(m_EvaluatorOwners.begin(), m_EvaluatorOwners.end(), character));
}

bool ZActionController::DistanceOf(ZEVENTREF ref, const ZVec3& from, float& distance) {
  ZAction* action = GetActionFromRef(ref);
  if (!action) return false;
  distance = action->GetOwnerGeom()->DistanceToPoint(from);
  return true;
}

void ZActionController::RefreshAction(ZAction* action) {
  const ZEVENTREF ref = action->GetRef();
  auto refresh = [&](ZActionEvaluator& evaluator, ZGEOMREF ownerRef) {
    const ZGEOM* owner = GetGeomFromRef(ownerRef);
    int index = evaluator.Find(ref);
    if (!owner || index < 0) return;
    ZVec3 from;
    owner->GetWorldPosition(from);
    float distance = 0.0f;
    if (!DistanceOf(ref, from, distance)) return;
    // Steps over several bands at once where a re-sort moves one. From band 2 at distance 300, the
    // bounds 1000 and 500 both exceed 300, so the object ends in band 0; at 700 it stops in band
    // 1. Nothing moves farther here.
    for (int band = evaluator.BandOf(index); band > 0 && ZActionEvaluator::BandUpper(band - 1) > distance; --band)
      index = evaluator.MoveNearer(index);
  };
  // The master is sorted nowhere else: its order follows player 0, and only when an action is
  // refreshed.
  refresh(m_Master, GetPlayerGeomRef(0));
  for (ZActionEvaluator& evaluator : m_Evaluators) refresh(evaluator, evaluator.m_rOwner);
}

// An action that asks twice before the next frame is queued once and gets one ActionRemove.
void ZActionController::RemoveLater(ZEVENTREF action) {
  if (std::find(m_PendingRemovals.begin(), m_PendingRemovals.end(), action) == m_PendingRemovals.end())
    m_PendingRemovals.push_back(action);
}

// --- The frame

void ZActionController::ResortBand(ZActionEvaluator& evaluator, int band, const ZVec3& from) {
  const float lower = ZActionEvaluator::BandLower(band);
  const float upper = ZActionEvaluator::BandUpper(band);
  int index = evaluator.BandBegin(band);
  // The end is read again on each pass because removals and moves outward lower it. A pass either
  // advances the index or lowers the end, so the loop finishes.
  while (index < evaluator.BandEnd(band)) {
    float distance = 0.0f;
    if (!DistanceOf(evaluator.At(index), from, distance)) {
      // The band's last object takes the slot: it is looked at next.
      evaluator.RemoveAt(index);
    } else if (band > 0 && distance < lower) {
      // The slot now holds the band's former first object, already looked at.
      evaluator.MoveNearer(index);
      // The moved object may belong nearer still, so that band is made due soon. Growing from 0 by
      // at most 1/501 a frame, it would otherwise need about 500 frames to reach 1.
      evaluator.m_Accumulators[std::size_t(band - 1)] = 1.0f;
      // With a band in slots 10 to 13, an object at 12 trades places with the one at 10 and the
      // band then begins at 11.
      ++index;
    } else if (band < ZActionEvaluator::kBands - 1 && !(distance < upper)) {
      // The band's former last object takes the slot.
      evaluator.MoveFarther(index);
    } else {
      ++index;
    }
  }
}

bool ZActionController::EvaluateNear(ZGEOMREF ownerRef) {
  ZActionEvaluator* evaluator = FindEvaluator(ownerRef);
  const int n = evaluator ? evaluator->BandSize(0) : 0;
  if (n == 0) return true;
  const int count = (n + 4) / 5;  // ceil(n / 5)
  // Band 0 may have shrunk since the last frame, so the cursor is brought back within its present
  // size.
  const int start = int(evaluator->m_nCursor % std::uint32_t(n));
  ZEVENTREF chosen[(ZActionEvaluator::kMaxObjects + 4) / 5];
  // With n = 7, count is 2 and successive frames take slots 0 and 1, 2 and 3, 4 and 5, then 6 and
  // 0. The handles are copied out first because evaluations may reorder the band.
  for (int i = 0; i < count; ++i) chosen[i] = evaluator->At((start + i) % n);
  evaluator->m_nCursor = std::uint32_t(start + count);
  const ZEVENTREF self = GetRef();
  // An evaluation may add or remove evaluators and objects: each step looks them up again.
  for (int i = 0; i < count; ++i) {
    ZAction* action = GetActionFromRef(chosen[i]);
    if (!action) {
      if (ZActionEvaluator* e = FindEvaluator(ownerRef)) e->Remove(chosen[i]);
      continue;
    }
    ZGEOM* owner = GetGeomFromRef(ownerRef);
    // True although the round is cut short: only the character or its evaluator went, and the
    // other characters still get their turn.
    if (!owner || !FindEvaluator(ownerRef)) return true;
    action->Evaluate(owner);
    // Compares addresses and reads no member, since Evaluate may have ended this controller. On
    // false, OnFrameUpdate must return without touching a member either.
    if (GetEventFromRef(self) != this) return false;
  }
  return true;
}

void ZActionController::OnFrameUpdate() {
  for (ZActionEvaluator& evaluator : m_Evaluators) {
    const int band = evaluator.TakeBandToResort();
    const ZGEOM* owner = GetGeomFromRef(evaluator.m_rOwner);
    if (!owner) continue;
    ZVec3 from;
    owner->GetWorldPosition(from);
    ResortBand(evaluator, band, from);
  }
  const ZEVENTREF self = GetRef();
  std::vector<ZEVENTREF> pending;
  // Emptying the queue first leaves a removal asked for during these messages to the next frame,
  // and keeps the vector being walked unchanged.
  pending.swap(m_PendingRemovals);
  for (ZEVENTREF ref : pending) {
    if (ZEventBase* event = GetEventFromRef(ref)) event->SendMessage(kEventKindMessage, 0, actionmsg::ActionRemove.Id());
    if (GetEventFromRef(self) != this) return;
  }
  // Walks a copy because evaluations can add or remove evaluators. An owner whose evaluator has
  // gone is passed over; one added meanwhile waits for the next frame.
  const std::vector<ZGEOMREF> owners = m_EvaluatorOwners;
  for (ZGEOMREF owner : owners)
    if (!EvaluateNear(owner)) return;
}

// For both messages the data is the character's geom handle. The answer is 0 in either case, so
// the sender is not told of a refusal.
int ZActionController::OnMessage(std::uint16_t message, std::uint32_t data) {
  if (actionmsg::Is(message, actionmsg::AddActionEvaluator)) {
    AddEvaluator(data);
  } else if (actionmsg::Is(message, actionmsg::RemoveActionEvaluator)) {
    RemoveEvaluator(data);
  }
  return 0;
}

// --- Saving

const RTP::cDescriptor* ZActionController::GetPropertyDescriptor() const {
  static const RTP::cProperty kSaved[] = {eventsave::Field("m_EvaluatorOwners", &ZActionController::m_EvaluatorOwners)};
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

bool ZActionController::PostLoad(ISerializerStream* stream) {
  if (!eventsave::IsSaveGame(stream)) return true;
  // AddEvaluator appends to the owner list itself, so the saved owners are copied out and the list
  // emptied first; otherwise each would be listed twice. Zero handles, repeats and owners past the
  // fourth drop out here.
  const std::vector<ZGEOMREF> owners = m_EvaluatorOwners;
  m_Evaluators.clear();
  m_EvaluatorOwners.clear();
  for (ZGEOMREF owner : owners) AddEvaluator(owner);
  return true;
}

}  // namespace vq
