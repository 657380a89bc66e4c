// Binding a cut sequence's objects to the geoms that play them, driving them through their
// segments, and giving them back.
#include <cmath>
#include <cstring>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/cutsequence/ZCutSequenceList.h"
#include "engine/eventsbase/keyanim/ZMatPosAnim.h"
#include "engine/eventsbase/services/ZEventGameLinks.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZLIST.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/database/ZAnimHeader.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/hands/ZLNKWHANDS.h"
#include "engine/geomsextend/ik/ZIKLNKOBJ.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

namespace cut_binding {

// Fixed message numbers: the object's range, start and end frame.
constexpr std::uint32_t kMsgRangeStart = 2058;
constexpr std::uint32_t kMsgRangeEnd = 2059;
ZMessageId s_msgActivate("Activate");
ZMessageId s_msgRunOffScreen("RunOffScreen");
ZMessageId s_msgInstantDeath("Msg_InstantDeath");
ZMessageId s_msgEnd("CutSequence_End");
ZMessageId s_msgDeleteObject("MSG_DELETEOBJECT");
ZMessageId s_msgRootGeom("CutSequence_RootGeom");

// 0x11 goes with a first animation that has a frame range and with each follow-up; 1 goes with a
// first animation played without a range.
constexpr std::uint32_t kPlayRange = 0x11;
constexpr std::uint32_t kPlayWhole = 1;
constexpr std::uint32_t kCloneRecordFlag = 0x2000000u;
constexpr std::uint32_t kDynamicOrStatic = 0x40040000u;

// A suffix match in which 0 from EndsWithNoCase counts as the hit. A missing geom, geom name or
// search name is no match, so callers can pass a reference that failed to resolve.
bool NameEndsWith(const ZGEOM* geom, const char* name) {
  return geom && geom->GetName() && name && EndsWithNoCase(geom->GetName(), name) == 0;
}

bool IsDisabled(const ZGEOM* geom) { return (geom->GetBaseGeom()->GetFlags() & kGeomDisabled) != 0; }

bool IsPlayer(const ZGEOM* geom) { return geom && GetPlayerGeomRef(0) == GetRefFromGeom(geom); }

bool IsEnvironment(const ZGEOM* geom) { return IsGeomOfClassNamed(geom, "ZENVIRONMENT"); }

// The frame is cut toward zero before it goes out as an integer: 12.9 arrives as 12.
void SendRange(ZGEOM* from, ZGEOM* to, std::uint32_t message, float frame) {
  ZMessagePayload<ZCutSeqFrame> payload(ZCutSeqFrame{std::int32_t(std::trunc(frame))});
  from->SendMessageTo(to, message, payload.Handle());
}

// Acts only on characters of the ZLNKWHANDS kind; an empty hand is passed over. Release shows the
// items of each character it gives back, whether or not Bind hid them.
void ShowHandItems(ZIKLNKOBJ* character, bool show) {
  if (!character || !character->IsKindOf<ZLNKWHANDS>()) return;
  auto* hands = static_cast<ZLNKWHANDS*>(character);
  for (ZItem* item : {hands->GetLeftHandItem(), hands->GetRightHandItem()}) {
    if (item) item->SetHidden(!show);
  }
}

// The linked object a group opens with; null for a geom that is no group or a group whose
// first child is something else.
ZLNKOBJ* FirstLinkedChild(ZGEOM* geom) {
  if (!geom || !geom->IsKindOf<ZGROUP>()) return nullptr;
  const ZBaseGeom* first = static_cast<ZGROUP*>(geom)->GetFirstChild();
  ZGEOM* child = first ? first->GetGeom() : nullptr;
  return child && child->IsKindOf<ZLNKOBJ>() ? static_cast<ZLNKOBJ*>(child) : nullptr;
}

}  // namespace cut_binding

// Moves an object to a position marker. With m_rDestPos set, the marker's own transform counts as
// an offset from that destination: a marker at (1, 0, 0) under an unrotated destination at (10, 0,
// 5) gives (11, 0, 5). Without it the marker's world transform is used. If either reference is
// dead, the object stays where it is.
void CCutSequenceList::Place(ZGEOMREF object, ZGEOMREF positionRef) {
  ZGEOM* geom = GetGeomFromRef(object);
  ZGEOM* position = GetGeomFromRef(positionRef);
  if (!geom || !position) return;
  ZMat3 rotation;
  ZVec3 at;
  if (ZGEOM* dest = GetGeomFromRef(m_rDestPos)) {
    // The marker's own transform, taken into the destination's space.
    ZMat3 local;
    ZVec3 localAt;
    position->GetBaseGeom()->GetMatrix(local);
    position->GetBaseGeom()->GetPosition(localAt);
    ZMat3 destRotation;
    ZVec3 destAt;
    dest->GetWorldTransform(destRotation, destAt);
    rotation = local;
    ZMat3::RotateRowsByMat3(rotation, destRotation);
    ZMat3::RotateVec(at, localAt, destRotation);
    at = ZVec3{at.x + destAt.x, at.y + destAt.y, at.z + destAt.z};
  } else {
    position->GetWorldTransform(rotation, at);
  }
  if (ZIKLNKOBJ* character = CutSequenceCharacter(geom)) {
    character->PlaceAt(rotation, at);
  } else {
    geom->SetWorldTransform(rotation, at);
  }
}

// Starts one animation and keeps nextAnimationFrame, the segment frame past which UpdateSegment
// moves on. A first animation with a range ends at the range's end frame; one without ends at its
// last frame, so 40 frames give 39. A follow-up adds its own length: 30 frames more give 39 + 29 =
// 68.
void CCutSequenceList::PlayInfoAnimation(ZIKLNKOBJ* character, ZCutSeqInfoReply& reply, const std::string& name,
                                         bool first) {
  ZAnimSlotId id = -1;
  character->LookupAnimationId(&id, name.c_str());
  const Animation::Header* header = character->GetAnimation(id);
  // With no header nothing plays and nextAnimationFrame keeps its old value, so a later
  // UpdateSegment whose frame is past it goes on to the following index.
  if (!header) return;
  if (first && reply.hasRange) {
    character->PlayAnimation(header, cut_binding::kPlayRange, reply.startFrame, reply.endFrame, 1.0f);
    reply.nextAnimationFrame = reply.endFrame;
  } else if (first) {
    character->PlayAnimationDefault(header, cut_binding::kPlayWhole);
    reply.nextAnimationFrame = float(header->m_nFrames - 1);
  } else {
    reply.nextAnimationFrame += float(header->m_nFrames - 1);
    character->PlayAnimationDefault(header, cut_binding::kPlayRange);
  }
}

// Binds each object of a segment, then places it, hands it an item, starts its first animation and
// sends its frame range, as far as the reply asks for these. An object without a reply is bound
// and nothing more. The playing state, animationIndex and nextAnimationFrame, is kept in the reply
// for UpdateSegment.
void CCutSequenceList::BeginSegment(ZLIST* segment, const ZCutSeqSegmentReply& data) {
  (void)data;
  const ZGEOMREF segmentRef = GetRefFromGeom(segment);
  for (int i = 0; i < segment->GetCount(); ++i) {
    if (GetGeomFromRef(segmentRef) != segment) return;
    ZGEOM* object = GetGeomFromRef(segment->GetRefAt(i));
    // Entries with Position anywhere in their name are not bound. The test minds case:
    // GuardPosition is skipped, Guardposition is not.
    if (!object || !object->GetName() || std::strstr(object->GetName(), "Position")) continue;
    const char* shortName = CutSequenceShortName(object->GetName());
    ZCutSeqInfoReply* reply = RequestInfo(segment, shortName);
    const ZGEOMREF bound = Bind(shortName, segment, reply);
    ZGEOM* geom = GetGeomFromRef(bound);
    if (!geom) continue;
    std::string listPath, boundPath;
    GetOwner()->GetPathName(listPath, false);
    geom->GetPathName(boundPath, false);
    Log("cut sequence: \"%s\" binds \"%s\"", listPath.c_str(), boundPath.c_str());
    if (!reply) continue;
    reply->animationIndex = 0;
    if (reply->hasPosition) Place(bound, reply->position);
    ZIKLNKOBJ* character = CutSequenceCharacter(geom);
    ZGEOM* item = GetGeomFromRef(reply->item);
    // The item is created in the group the bound geom belongs to, so a geom without a parent group
    // gets none.
    if (item && character && character->IsKindOf<ZLNKWHANDS>() && ZItemTemplate::IsKindOfItemTemplate(item)) {
      ZGROUP* parent = geom->GetBaseGeom()->GetParentGroup();
      ZItem* made = parent ? static_cast<ZItemTemplate*>(item)->CreateItem(parent, kItemCreateTag, false, false) : nullptr;
      if (made) static_cast<ZLNKWHANDS*>(character)->TakeInRightHand(made, false);
    }
    if (reply->hasAnimation && character) {
      PlayInfoAnimation(character, *reply, CutSequenceAnimationName(reply->animations, 0), true);
    }
    // The bound geom is looked up again before each message, because handling the previous one may
    // have deleted it. The range goes out before Activate, so the object has its frames when it
    // starts; without a range it gets no Activate here.
    if (reply->hasRange && (geom = GetGeomFromRef(bound)) != nullptr) {
      cut_binding::SendRange(GetOwner(), geom, cut_binding::kMsgRangeStart, reply->startFrame);
      if ((geom = GetGeomFromRef(bound)) != nullptr) {
        cut_binding::SendRange(GetOwner(), geom, cut_binding::kMsgRangeEnd, reply->endFrame);
      }
      if ((geom = GetGeomFromRef(bound)) != nullptr) GetOwner()->SendMessageTo(geom, cut_binding::s_msgActivate.Id(), 0);
    }
  }
}

// Moves characters on to their next animation. At most one step is taken per object and call, so
// after a long gap the animations catch up over several calls.
void CCutSequenceList::UpdateSegment(ZLIST* segment, float frame) {
  const ZGEOMREF segmentRef = GetRefFromGeom(segment);
  for (int i = 0; i < segment->GetCount(); ++i) {
    if (GetGeomFromRef(segmentRef) != segment) return;
    ZGEOM* object = GetGeomFromRef(segment->GetRefAt(i));
    if (!object || !object->GetName() || std::strstr(object->GetName(), "Position")) continue;
    const char* name = object->GetName();
    ZCutSeqInfoReply* reply = RequestInfo(segment, name);
    // Every update finds the binding again; only a segment's begin counts a use, so the end
    // of the segment gives it back.
    const ZGEOMREF bound = Bind(name, segment, reply, false);
    ZGEOM* geom = GetGeomFromRef(bound);
    ZIKLNKOBJ* character = geom ? CutSequenceCharacter(geom) : nullptr;
    // The comparison is strict: with nextAnimationFrame at 39, frame 39 still belongs to the
    // running animation and 39.5 moves on.
    if (!reply || !reply->hasAnimation || !character || frame <= reply->nextAnimationFrame) continue;
    // The number of positions bounds the chain: with three of them the index runs 0, 1, 2 and then
    // stays, and with none the first animation is the only one.
    if (reply->animationIndex + 1 >= int(reply->positions.size())) continue;
    ++reply->animationIndex;
    const std::string animation = CutSequenceAnimationName(reply->animations, reply->animationIndex);
    // The index has already moved, so an empty name is passed over and the next call tries the one
    // after it.
    if (animation.empty()) continue;
    if (reply->hasPosition) {
      const ZGEOMREF at =
          reply->positions.empty() ? reply->position : reply->positions[std::size_t(reply->animationIndex)];
      Place(bound, at);
    }
    PlayInfoAnimation(character, *reply, animation, false);
  }
}

// Takes one use off the binding of each object it finds and lets the binding go at zero. A binding
// shared by two overlapping segments counts 2, drops to 1 at the first end and goes at the second.
// Borrowed entries are matched by the geom that plays, created ones by the object they were cloned
// from, since a clone has its own reference.
void CCutSequenceList::EndSegment(ZLIST* segment, const ZCutSeqSegmentReply& data) {
  for (int i = 0; i < segment->GetCount(); ++i) {
    const ZGEOMREF object = segment->GetRefAt(i);
    bool found = false;
    for (std::size_t e = 0; e < m_BorrowedObjects.size(); ++e) {
      if (m_BorrowedObjects[e].geom != object) continue;
      found = true;
      if (--m_BorrowedObjects[e].useCount <= 0) {
        // The entry is copied and erased before Release runs: erasing would invalidate a reference
        // into the table, and code called by Release no longer finds the binding.
        const ZCutSeqBound entry = m_BorrowedObjects[e];
        m_BorrowedObjects.erase(m_BorrowedObjects.begin() + long(e));
        // Without releaseAtEnd the borrowed geom is forgotten but left as the sequence has it. For
        // a clone, Dispose runs in either case, and the flag only decides whether its counterpart
        // is shown again.
        if (data.releaseAtEnd) Release(entry);
      }
      break;
    }
    if (found) continue;
    for (std::size_t e = 0; e < m_CreatedObjects.size(); ++e) {
      if (m_CreatedObjects[e].object != object) continue;
      if (--m_CreatedObjects[e].useCount <= 0) {
        const ZCutSeqBound entry = m_CreatedObjects[e];
        m_CreatedObjects.erase(m_CreatedObjects.begin() + long(e));
        Dispose(entry, data.releaseAtEnd);
      }
      break;
    }
  }
}

// Finds or makes the geom that plays a named object and answers 0 when there is none. A known
// binding wins; otherwise the segment's object or its counterpart is used in place, a character
// counterpart steps in for it, or it is cloned. An object with a CutSeqBlood event is not bound
// anew while blood is switched off. countUse matters only for a known binding, as a new one starts
// at 1 either way.
ZGEOMREF CCutSequenceList::Bind(const char* name, ZLIST* segment, const ZCutSeqInfoReply* reply, bool countUse) {
  using namespace cut_binding;
  // 1. Reuse a binding.
  for (std::vector<ZCutSeqBound>* table : {&m_CreatedObjects, &m_BorrowedObjects}) {
    for (ZCutSeqBound& entry : *table) {
      if (NameEndsWith(GetGeomFromRef(entry.geom), name)) {
        if (countUse) ++entry.useCount;
        return entry.geom;
      }
    }
  }
  ZSceneServices* scene = FindSceneServices();
  auto* root = scene ? dynamic_cast<ZGROUP*>(scene->GetRootGeom()) : nullptr;
  // The inner search moves the same index. If the object at 2 cannot be cloned, the outer step
  // goes on at 3 and looks for another entry with the same ending.
  for (int from = 0; from < segment->GetCount(); ++from) {
    // 2. The cut-sequence object.
    ZGEOM* object = nullptr;
    for (; from < segment->GetCount(); ++from) {
      ZGEOM* candidate = GetGeomFromRef(segment->GetRefAt(from));
      if (NameEndsWith(candidate, name)) {
        object = candidate;
        break;
      }
    }
    if (!object) return 0;
    const ZGEOMREF objectRef = GetRefFromGeom(object);
    // 3. Blood.
    if (g_pSys && !g_pSys->Options().bloodEnabled && object->GetEventByName("CutSeqBlood")) return 0;
    // 4. The hidden twin.
    if (auto* hidden = dynamic_cast<ZLIST*>(GetGeomFromRef(m_rHiddenPool))) {
      // Here the short names must be equal, apart from case, where the other searches in this
      // method accept a matching end. Only the first twin found is hidden and noted.
      const char* objectShort = CutSequenceShortName(object->GetName());
      for (int h = 0; h < hidden->GetCount(); ++h) {
        ZGEOM* twin = GetGeomFromRef(hidden->GetRefAt(h));
        if (!twin || !twin->GetName() || CompareNoCase(CutSequenceShortName(twin->GetName()), objectShort) != 0) continue;
        twin->SetHidden(true);
        m_HiddenObjects.push_back(GetRefFromGeom(twin));
        // A character group's double draws as the scene's character does: it takes the
        // twin's render variant.
        if (ZLNKOBJ* playing = cut_binding::FirstLinkedChild(object)) {
          if (const ZLNKOBJ* original = cut_binding::FirstLinkedChild(twin))
            playing->m_RenderVariant = original->m_RenderVariant;
        }
        break;
      }
    }
    // 5. The counterpart.
    ZGEOM* counterpart = nullptr;
    if (auto* pool = dynamic_cast<ZLIST*>(GetGeomFromRef(m_rObjectPool))) {
      for (int p = 0; p < pool->GetCount() && !counterpart; ++p) {
        ZGEOM* candidate = GetGeomFromRef(pool->GetRefAt(p));
        if (NameEndsWith(candidate, object->GetName())) counterpart = candidate;
      }
      if (!counterpart) {
        // The request starts out holding the object's own reference. If it comes back unchanged
        // the pool had no answer, and the object has no counterpart.
        ZMessagePayload<ZCutSeqRootGeomRequest> request(ZCutSeqRootGeomRequest{objectRef});
        pool->HandleMessage(s_msgRootGeom.Id(), request.Handle(), GetOwner());
        const ZGEOMREF answered = ZMessagePayload<ZCutSeqRootGeomRequest>::Resolve(request.Handle())->ref;
        if (answered != objectRef) counterpart = GetGeomFromRef(answered);
      }
    }
    // Handling the request may have deleted the object, so it is checked before its flags are
    // read.
    if (GetGeomFromRef(objectRef) != object) return 0;
    const bool keep = reply && reply->keepPosition;
    // 6. Case A: the object (or its counterpart) in place.
    if (m_bUseObjectsDirectly || !IsDisabled(object)) {
      ZGEOM* target = counterpart ? counterpart : object;
      // Read before Enable changes it. The 1 stored as the entry's state tells Release to disable
      // the target again.
      const bool wasDisabled = IsDisabled(target);
      if (wasDisabled) target->Enable();
      m_BorrowedObjects.push_back({GetRefFromGeom(target), keep, 1, objectRef, wasDisabled ? 1u : 0u});
      if (ZIKLNKOBJ* character = CutSequenceCharacter(target)) {
        character->OnEnterCutSequence();
      } else {
        target->OnEnterCutSequence();
      }
      target->ReceiveMessage(s_msgRunOffScreen.Id(), 1, GetOwner());
      return GetRefFromGeom(target);
    }
    // 7. Case B: a character counterpart takes the object's part.
    ZIKLNKOBJ* objectCharacter = CutSequenceCharacter(object);
    ZIKLNKOBJ* counterpartCharacter = counterpart ? CutSequenceCharacter(counterpart) : nullptr;
    if (counterpart && objectCharacter && counterpartCharacter) {
      if (reply && reply->instantDeath) GetOwner()->SendMessageTo(counterpartCharacter, s_msgInstantDeath.Id(), 0);
      counterpartCharacter->OnEnterCutSequence();
      if (IsPlayer(counterpartCharacter)) {
        IEventGameLinks* links = FindEventGameLinks();
        // The player's movement is blocked if m_bNoSkip is set or if there is a reply that does
        // not keep the position. m_bPlayerBlocked notes the push, and Release pops the block only
        // while it is set.
        if (links && (m_bNoSkip || (reply && !reply->keepPosition))) {
          m_bPlayerBlocked = true;
          links->PushPlayerMovementBlock();
        }
        if (counterpartCharacter->IsKindOf<ZLNKWHANDS>()) {
          auto* hands = static_cast<ZLNKWHANDS*>(static_cast<ZIKLNKOBJ*>(counterpartCharacter));
          if (hands->IsAiming()) hands->StopAim(0.0f, nullptr);
        }
      }
      // State 0: nothing was enabled here, so Release has nothing to disable.
      m_BorrowedObjects.push_back({GetRefFromGeom(counterpart), keep, 1, objectRef, 0});
      if (reply && reply->hideItems) ShowHandItems(counterpartCharacter, false);
      counterpart->SetHidden(false);
      return GetRefFromGeom(counterpart);
    }
    // 8. Case C: a clone for the sequence.
    ZGROUP* parent = root;
    // The clone's parent is chosen in rising order of preference: the scene's root, the
    // counterpart's group, then, with m_bUseDestGroup, the group under m_rDestGroup that matches
    // the object's own parent.
    if (counterpart) {
      counterpart->SetHidden(true);
      if (ZGROUP* counterpartParent = counterpart->GetBaseGeom()->GetParentGroup()) parent = counterpartParent;
    }
    if (m_bUseDestGroup) {
      auto* dest = dynamic_cast<ZGROUP*>(GetGeomFromRef(m_rDestGroup));
      ZGROUP* objectParent = object->GetBaseGeom()->GetParentGroup();
      if (dest && dest != root && objectParent) {
        ZGROUP* found = dest;
        if (ZGEOM* twin = dest->FindCounterpart(objectParent, found); twin && twin->IsKindOf<ZGROUP>()) {
          parent = static_cast<ZGROUP*>(twin);
          parent->Enable();
        }
      }
    }
    if (!parent) return 0;
    ZGEOM* clone = object->Clone(parent, nullptr, 0);
    if (clone) {
      const ZGEOMREF cloneRef = GetRefFromGeom(clone);
      clone->SetDynamic(true);
      clone->SetRoamingRooms(true);
      Place(cloneRef, objectRef);
      // The event gets the world rotation of the object's parent group, turned further by the
      // destination's if there is one. With a destination, the base position is the destination's
      // and not the group's; it is handed over only with m_bMoved. All of this is set before the
      // init stages run.
      if (auto* anim = dynamic_cast<ZMatPosAnim*>(clone->GetEventByName("MatPosAnim"))) {
        if (ZGROUP* objectParent = object->GetBaseGeom()->GetParentGroup()) {
          ZMat3 rotation;
          ZVec3 at;
          objectParent->GetWorldTransform(rotation, at);
          if (ZGEOM* dest = GetGeomFromRef(m_rDestPos)) {
            ZMat3 destRotation;
            dest->GetWorldTransform(destRotation, at);
            ZMat3::RotateRowsByMat3(rotation, destRotation);
          }
          anim->SetExtraRotation(rotation);
          if (m_bMoved) anim->SetBasePosition(at);
          anim->SetRunOffScreen(true);
        }
      }
      clone->RunInitStages();
      if ((clone = GetGeomFromRef(cloneRef)) != nullptr) {
        ZBaseGeom* record = clone->GetBaseGeom();
        ZBaseGeom* parentRecord = record->GetParent();
        if (!parentRecord || (parentRecord->GetFlags() & kDynamicOrStatic) == 0) clone->SetDynamic(true);
        record->ChangeFlags(kCloneRecordFlag, 0);
        clone->Enable();
        // For a clone, state has the opposite sense to a borrowed entry: 1 means an environment
        // object was already enabled, and 0 that it was switched on here, which makes Dispose
        // disable it again. Dispose reads it only for environments.
        std::uint32_t state = 0;
        if (IsEnvironment(object)) {
          state = IsDisabled(object) ? 0u : 1u;
          object->Enable();
        }
        m_CreatedObjects.push_back({cloneRef, false, 1, objectRef, state});
        if (ZIKLNKOBJ* character = CutSequenceCharacter(clone)) character->SetInCutSequence(true);
        clone->SetHidden(false);
        return cloneRef;
      }
    }
    // The clone did not come: the search goes on after this object.
  }
  return 0;
}

void CCutSequenceList::Release(const ZCutSeqBound& entry) {
  using namespace cut_binding;
  ZGEOM* geom = GetGeomFromRef(entry.geom);
  if (!geom) return;
  ZLIST* list = GetOwnerGeom();
  const ZGEOMREF self = GetRefFromGeom(list);
  if (ZIKLNKOBJ* character = CutSequenceCharacter(geom)) {
    if (IsPlayer(character) && m_bPlayerBlocked) {
      m_bPlayerBlocked = false;
      if (IEventGameLinks* links = FindEventGameLinks()) links->PopPlayerMovementBlock();
    }
    // The place is read before leaving and set again afterwards, so whatever leaving does to it,
    // the character stays where the sequence left it.
    if (entry.keepPosition) {
      ZMat3 rotation;
      ZVec3 at;
      static_cast<ZGEOM*>(character)->GetWorldTransform(rotation, at);
      character->OnLeaveCutSequence();
      character->SetInCutSequence(false);
      character->PlaceAt(rotation, at);
    } else {
      character->OnLeaveCutSequence();
    }
    ShowHandItems(character, true);
    list->SendMessageTo(character, s_msgEnd.Id(), self);
  } else {
    geom->OnLeaveCutSequence();
    list->SendMessageTo(geom, s_msgEnd.Id(), self);
  }
  if (entry.state != 0) {
    // Looked up afresh, since the end message may have deleted the geom.
    if (ZGEOM* again = GetGeomFromRef(entry.geom)) again->Disable();
  }
}

void CCutSequenceList::Dispose(const ZCutSeqBound& entry, bool flag) {
  using namespace cut_binding;
  ZGEOM* clone = GetGeomFromRef(entry.geom);
  if (!clone) return;
  const ZGEOMREF cloneRef = entry.geom;
  if (IsEnvironment(clone) && entry.state == 0) {
    if (ZGEOM* object = GetGeomFromRef(entry.object)) object->Disable();
  }
  if (flag) {
    if (auto* pool = dynamic_cast<ZLIST*>(GetGeomFromRef(m_rObjectPool))) {
      // There is no break: each pool geom with the clone's whole name, apart from case, is shown
      // again. A character among them moves to the transform of the clone's parent group, but only
      // if the clone is a character too.
      for (int p = 0; p < pool->GetCount(); ++p) {
        ZGEOM* twin = GetGeomFromRef(pool->GetRefAt(p));
        if (!twin || !twin->GetName() || !clone->GetName() || CompareNoCase(twin->GetName(), clone->GetName()) != 0) {
          continue;
        }
        twin->SetHidden(false);
        ZIKLNKOBJ* twinCharacter = CutSequenceCharacter(twin);
        ZGROUP* cloneParent = clone->GetBaseGeom()->GetParentGroup();
        if (twinCharacter && CutSequenceCharacter(clone) && cloneParent) {
          ZMat3 rotation;
          ZVec3 at;
          cloneParent->GetWorldTransform(rotation, at);
          twinCharacter->PlaceAt(rotation, at);
          twinCharacter->SetHidden(false);
        }
      }
    }
  }
  // The clone has a say in its own end: it is deleted only if remove reads 1 after the message has
  // been handled.
  ZMessagePayload<ZCutSeqDeleteRequest> request(ZCutSeqDeleteRequest{});
  GetOwner()->SendMessageTo(clone, s_msgDeleteObject.Id(), request.Handle());
  if (ZMessagePayload<ZCutSeqDeleteRequest>::Resolve(request.Handle())->remove == 1) {
    if ((clone = GetGeomFromRef(cloneRef)) != nullptr) clone->GetBaseGeom()->Delete();
  }
}

}  // namespace vq
