/*
 * Walks a scene through three sets of geoms: the start message switches from set A to set B, and
 * once the duration has passed OnFrameUpdate switches from B to C. SetPostLevel makes both
 * switches in one go, without the wait. Switch does the work for each step, either enabling and
 * disabling the geoms themselves or creating and deleting clones, which m_Clones remembers from
 * one step to the next. Its calls can end this event, so callers check their own ref before
 * touching members again.
 */
#include "engine/eventsbase/routines/ZAnimSequence.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZAnimSequence, ZGEOM, AnimSequence, 0, 0x20, &ZAnimSequence::s_SceneValues);

void LinkAnimSequence() {}

namespace animsequence {
bool Contains(const std::vector<ZGEOMREF>& set, ZGEOMREF ref) {
  return std::find(set.begin(), set.end(), ref) != set.end();
}
}  // namespace animsequence

static constexpr ZSceneValue kZAnimSequenceValueRows[] = {
    {"m_StartMessage", ZSceneValueType::kString}, {"m_SetA", ZSceneValueType::kGeoms},
    {"m_SetB", ZSceneValueType::kGeoms},          {"m_SetC", ZSceneValueType::kGeoms},
    {"m_fDuration", ZSceneValueType::kFloat},     {"m_bClone", ZSceneValueType::kBool},
};
const ZSceneValues ZAnimSequence::s_SceneValues{kZAnimSequenceValueRows, std::size(kZAnimSequenceValueRows)};

bool ZAnimSequence::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (sceneprop::Is(stream, value.key, "m_StartMessage")) return eventvalues::AsMessage(value, m_StartMessage);
  if (sceneprop::Is(stream, value.key, "m_fDuration")) return sceneprop::AsFloat(value, m_fDuration);
  if (sceneprop::Is(stream, value.key, "m_bClone") && value.kind == ZPackedItem::kBool) {
    m_bClone = value.boolean;
    return true;
  }
  return false;
}

bool ZAnimSequence::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                  const std::vector<ZPackedItem>& elements) {
  std::vector<ZGEOMREF>* set = sceneprop::Is(stream, key, "m_SetA")   ? &m_SetA
                               : sceneprop::Is(stream, key, "m_SetB") ? &m_SetB
                               : sceneprop::Is(stream, key, "m_SetC") ? &m_SetC
                                                                      : nullptr;
  if (!set) return false;
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, "AnimSequence")) return false;
  set->assign(refs.begin(), refs.end());
  return true;
}

void ZAnimSequence::OnInit() {
  m_SetPostLevel = eventvalues::MessageId("SetPostLevel");
  EnableFrameUpdate(false);
}

// Serves as both the read and the write routine. Pairs are flattened into one ref list: (5, 9) and
// (7, 12) are stored as 5, 9, 7, 12 and paired up again on reading.
void ZAnimSequence::ClonesField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  auto& clones = *p.Member<std::vector<std::pair<ZGEOMREF, ZGEOMREF>>>(object);
  std::vector<ZGEOMREF> flat;
  for (const auto& [member, clone] : clones) flat.insert(flat.end(), {member, clone});
  const bool read = eventsave::SerializeRefs(stream, p.name, flat);
  if (stream->IsWriting()) return;
  clones.clear();
  // Pairs only: a list of odd length is damage and leaves no clones.
  if (!read || flat.size() % 2 != 0) return;
  for (std::size_t i = 0; i < flat.size(); i += 2) clones.emplace_back(flat[i], flat[i + 1]);
}

const RTP::cDescriptor* ZAnimSequence::GetPropertyDescriptor() const {
  using eventsave::Field;
  static const RTP::cProperty kSaved[] = {
      Field("m_bRunning", &ZAnimSequence::m_bRunning),
      Field("m_StartTime", &ZAnimSequence::m_StartTime),
      {"m_Clones", eventsave::kSaved, eventsave::OffsetOf(&ZAnimSequence::m_Clones), &ClonesField, &ClonesField},
      eventsave::FrameUpdateField<ZAnimSequence>(),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

ZGEOMREF ZAnimSequence::CloneOf(ZGEOMREF member) const {
  for (const auto& [source, clone] : m_Clones)
    if (source == member) return clone;
  return 0;
}

void ZAnimSequence::Switch(const std::vector<ZGEOMREF>& from, const std::vector<ZGEOMREF>& to) {
  // Enabling or deleting a geom runs its events, which may end this one: stop when it is gone.
  const ZEVENTREF self = GetRef();
  auto alive = [&] { return GetEventFromRef(self) == this; };
  // The arguments refer to the event's own vectors, which vanish if the event is deleted halfway,
  // so the loops run on copies.
  const std::vector<ZGEOMREF> leaving = from, entering = to;
  for (ZGEOMREF ref : leaving) {
    // A geom in both sets is left alone: going from {1, 2} to {2, 3} drops 1, brings in 3 and does
    // not touch 2.
    if (animsequence::Contains(entering, ref)) continue;
    if (m_bClone) {
      const ZGEOMREF clone = CloneOf(ref);
      // The entry goes before the clone does, because deleting the clone may end this event and
      // with it m_Clones.
      std::erase_if(m_Clones, [&](const auto& entry) { return entry.first == ref; });
      ZGEOM::DeleteGeom(GetGeomFromRef(clone));
    } else if (ZGEOM* geom = GetGeomFromRef(ref)) {
      geom->Disable();
    }
    if (!alive()) return;
  }
  for (ZGEOMREF ref : entering) {
    if (animsequence::Contains(leaving, ref)) continue;
    ZGEOM* geom = GetGeomFromRef(ref);
    if (!geom) continue;
    if (m_bClone) {
      // Clones go into the owner's parent group; when the owner has none, no clone is made and the
      // member is skipped.
      ZGROUP* group = GetOwnerGeom()->GetBaseGeom()->GetParentGroup();
      geom = group ? geom->Clone(group, nullptr, 0) : nullptr;
      if (!geom) continue;
      m_Clones.emplace_back(ref, GetRefFromGeom(geom));
    }
    // Enable may delete the geom, so its ref is noted first and the init stages run only if it
    // still resolves to the same geom.
    const ZGEOMREF placed = GetRefFromGeom(geom);
    geom->Enable();
    if (GetGeomFromRef(placed) == geom) geom->RunInitStages();
    if (!alive()) return;
  }
}

int ZAnimSequence::OnMessage(std::uint16_t message, std::uint32_t /*data*/) {
  // Keeps message 0 from matching an m_StartMessage or m_SetPostLevel that is itself 0.
  if (message == 0) return 1;
  if (message == m_StartMessage) {
    if (m_bRunning) return 1;
    const ZEVENTREF self = GetRef();
    Switch(m_SetA, m_SetB);
    if (GetEventFromRef(self) != this) return 1;
    EnableFrameUpdate(false);
    // Noted after the switch, so the duration starts once set B is in place.
    m_StartTime = eventvalues::Now();
    m_bRunning = true;
  } else if (message == m_SetPostLevel) {
    const ZEVENTREF self = GetRef();
    Switch(m_SetA, m_SetB);
    if (GetEventFromRef(self) == this) Switch(m_SetB, m_SetC);
  }
  return 1;
}

void ZAnimSequence::OnFrameUpdate() {
  if (!m_bRunning) return;
  // A duration that is not a number ends at the next frame rather than never.
  const double duration = std::isfinite(m_fDuration) ? std::trunc(double(m_fDuration) * 1024.0) : 0.0;
  // With a start at 1000 and a duration of 1.5 seconds, 1000 + 1536 = 2536 and the first time that
  // passes is 2537. An infinite duration counts as 0, as a NaN does.
  if (!(double(eventvalues::Now()) > double(m_StartTime) + duration)) return;
  const ZEVENTREF self = GetRef();
  Switch(m_SetB, m_SetC);
  if (GetEventFromRef(self) != this) return;
  DisableFrameUpdate();
  m_bRunning = false;
}

}  // namespace vq
