/*
 * Passes the calls made on a gate light to its clone lights and then to the light's own base
 * class. The three gate classes share no gate base; each holds a ZGateLightData, and one macro
 * writes their common forwarding methods around ForEachClone. Clones are kept as references that
 * are resolved at each use, so deleted ones drop out by themselves. Loops are stopped twice:
 * SetClones refuses a clone that leads back to the gate, and m_bForwarding stops a walk that comes
 * back all the same. The clone tables must be filled before init stage 1, when LinkClones tells
 * the clones their gate.
 */
#include "engine/geomsbase/lights/ZGateLight.h"

#include <iterator>
#include <vector>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"

namespace vq {

ZGeomClassEntry& ZGateLightOmni::StaticClassEntry() { return geomclass::ZGateLightOmni; }
ZGeomClassEntry& ZGateLightSpot::StaticClassEntry() { return geomclass::ZGateLightSpot; }
ZGeomClassEntry& ZGateLightSpotSquare::StaticClassEntry() { return geomclass::ZGateLightSpotSquare; }

namespace {

// Clones are resolved again for each one reached: what a clone does may delete another, or
// the gate. A call that comes back to a gate already passing one on stops there.
template <class F>
void ForEachClone(ZGateLightData& gate, const ZGEOM* self, F f) {
  // This guard is needed although SetClones checks for loops: references that did not resolve at
  // that time, and tables taken over by CopyFrom, have not been checked. Only the walk over the
  // clones is cut short; the caller's base class part still runs.
  if (gate.m_bForwarding) {
    if (!gate.m_bCycleReported)
      Log("Gate light \"%s\" is reached again through its clones; the call goes no further",
          self->GetBaseGeom()->GetDisplayName());
    gate.m_bCycleReported = true;
    return;
  }
  // The references are copied out first, because a clone's reaction may change the table while it
  // is being walked.
  std::vector<ZGEOMREF> refs;
  RefCursor cursor;
  REFTAB& clones = gate.m_Clones;
  clones.BeginIteration(cursor);
  while (RefWord* element = clones.NextElement(cursor)) refs.push_back(ZGEOMREF(*element));
  // Taken while the gate surely exists. `gate` lies inside the light, so once a clone has deleted
  // that light, clearing the flag would write to freed memory; comparing the resolved reference
  // with `self` tells the two cases apart.
  const ZGEOMREF selfRef = GetRefFromGeom(self);
  gate.m_bForwarding = true;
  for (ZGEOMREF ref : refs) {
    ZGEOM* geom = GetGeomFromRef(ref);
    if (!geom || geom == self || !geom->IsKindOf(&geomclass::ZLIGHT)) continue;
    f(static_cast<ZLIGHT*>(geom));
  }
  if (GetGeomFromRef(selfRef) == self) gate.m_bForwarding = false;  // unless a clone deleted the gate
}

// Searches depth first. With A's clones {B} and B's clones {G}, asking about A and gate G goes A,
// B, G and answers true. A light that is no gate ends its path, as does a reference that no longer
// resolves. `seen` keeps the search from running forever in a loop that does not contain the gate.
bool LeadsToGate(ZGEOM* from, const ZGEOM* gate, std::vector<const ZGEOM*>& seen) {
  if (!from) return false;
  if (from == gate) return true;
  ZGateLightData* data = FindGateLightData(from);
  if (!data) return false;
  for (const ZGEOM* g : seen)
    if (g == from) return false;
  seen.push_back(from);
  std::vector<ZGEOMREF> refs;
  data->GetCloneRefs(refs);
  for (ZGEOMREF ref : refs)
    if (LeadsToGate(GetGeomFromRef(ref), gate, seen)) return true;
  return false;
}

void FillTable(REFTAB& table, const std::vector<std::uint32_t>& refs) {
  table.Clear();
  for (std::uint32_t ref : refs) table.Add(RefWord(ref));
}

// The two must be different tables, since `to` is emptied before `from` is read.
void CopyTable(REFTAB& to, REFTAB& from) {
  to.Clear();
  RefCursor cursor;
  from.BeginIteration(cursor);
  while (RefWord* element = from.NextElement(cursor)) to.Add(*element);
}

}  // namespace

bool CloneLeadsToGate(ZGEOM* from, const ZGEOM* gate) {
  std::vector<const ZGEOM*> seen;
  return LeadsToGate(from, gate, seen);
}

void ZGateLightData::SetClones(ZLIGHT& gate, const std::vector<ZGEOMREF>& refs) {
  m_Clones.Clear();
  for (ZGEOMREF ref : refs) {
    ZGEOM* clone = GetGeomFromRef(ref);
    // If gate A already has clone B, giving B the clone A is refused here, because A leads to B. A
    // reference that does not resolve yet is added unchecked; ForEachClone skips it for as long as
    // it finds no geom.
    if (clone && CloneLeadsToGate(clone, &gate)) {
      Log("Gate light \"%s\": \"%s\" is not taken as a clone; it leads back to the gate",
          gate.GetBaseGeom()->GetDisplayName(), clone->GetBaseGeom()->GetDisplayName());
      continue;
    }
    m_Clones.Add(RefWord(ref));
  }
}

bool ZGateLightData::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::int32_t word = 0;
  const bool a = sceneprop::Is(stream, value.key, "m_lGateWordA");
  if (!a && !sceneprop::Is(stream, value.key, "m_lGateWordB")) return false;
  if (!sceneprop::AsInt(value, word)) return false;
  (a ? m_lGateWordA : m_lGateWordB) = std::uint32_t(word);
  return true;
}

bool ZGateLightData::SetSceneArray(ZLIGHT& gate, ISerializerStream& stream, std::int32_t key,
                                   const std::vector<ZPackedItem>& elements) {
  const bool clones = sceneprop::Is(stream, key, "m_Clones");
  if (!clones && !sceneprop::Is(stream, key, "m_GateRefs")) return false;
  std::vector<std::uint32_t> refs;
  // On failure both tables stay as they were, because they are emptied only after the references
  // have been read.
  if (!sceneprop::AsGeomRefs(elements, refs, gate.GetBaseGeom()->GetDisplayName())) return false;
  if (clones) {
    SetClones(gate, refs);
  } else {
    FillTable(m_GateRefs, refs);
  }
  return true;
}

bool ZGateLightData::LinkClones(ZLIGHT& gate) {
  // A nonzero gate reference means that another gate has already linked this light.
  // ZLIGHT::OnInitStage0 sets that reference to 0, so linking has to wait for stage 1 or it would
  // be wiped again.
  if (gate.GetGateLight() != 0) {
    Log("Gate light \"%s\" is itself a clone; its clones are not linked",
        gate.GetBaseGeom()->GetDisplayName());
    return false;
  }
  const ZGEOMREF self = GetRefFromGeom(&gate);
  ForEachClone(*this, &gate, [&](ZLIGHT* clone) { clone->SetGateLight(self); });
  return true;
}

void ZGateLightData::GetCloneRefs(std::vector<ZGEOMREF>& out) {
  out.clear();
  RefCursor cursor;
  m_Clones.BeginIteration(cursor);
  while (RefWord* element = m_Clones.NextElement(cursor)) out.push_back(ZGEOMREF(*element));
}

// ZGateLightData is a member and not a base class, so each kind needs its own cast to reach it.
ZGateLightData* FindGateLightData(ZGEOM* geom) {
  if (!geom) return nullptr;
  if (geom->IsKindOf(&geomclass::ZGateLightOmni)) return &static_cast<ZGateLightOmni*>(geom)->m_Gate;
  if (geom->IsKindOf(&geomclass::ZGateLightSpot)) return &static_cast<ZGateLightSpot*>(geom)->m_Gate;
  if (geom->IsKindOf(&geomclass::ZGateLightSpotSquare))
    return &static_cast<ZGateLightSpotSquare*>(geom)->m_Gate;
  return nullptr;
}

// Each reference is resolved just before its deletion, so a clone that went with an earlier one is
// skipped.
void ZGateLightData::DeleteClones(const ZGEOM* self) {
  ForEachClone(*this, self, [](ZLIGHT* clone) { ZGEOM::DeleteGeom(clone); });
  Clear();
}

// The references are copied, not the lights, so both gates then reach the same clones. The two
// bool flags stay out, as they belong to the calls running through this gate.
void ZGateLightData::CopyFrom(ZGateLightData& other) {
  m_lGateWordA = other.m_lGateWordA;
  m_lGateWordB = other.m_lGateWordB;
  CopyTable(m_GateRefs, other.m_GateRefs);
  CopyTable(m_Clones, other.m_Clones);
}

// Leaves m_bForwarding alone, because a walk over the clones may be under way and resets it
// itself.
void ZGateLightData::Clear() {
  m_lGateWordA = 0;
  m_lGateWordB = 0;
  m_GateRefs.Clear();
  m_Clones.Clear();
}

// --- The three gates: clones first, then the light's own.

#define VQ_GATE_FORWARDS(Gate, Base)                                                      \
  Gate::~Gate() { m_Gate.DeleteClones(this); }                                            \
  bool Gate::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {      \
    return m_Gate.SetSceneProperty(stream, value) || Base::SetSceneProperty(stream, value); \
  }                                                                                       \
  void Gate::OnEnabledChanged(bool enabled) {                                             \
    const ZGEOMREF self = GetRefFromGeom(this);                                           \
    ForEachClone(m_Gate, this, [&](ZLIGHT* clone) { clone->OnEnabledChanged(enabled); }); \
    if (GetGeomFromRef(self) == this) Base::OnEnabledChanged(enabled);                    \
  }                                                                                       \
  void Gate::LightOn() {                                                                  \
    ForEachClone(m_Gate, this, [](ZLIGHT* clone) { clone->LightOn(); });                  \
    Base::LightOn();                                                                      \
  }                                                                                       \
  void Gate::LightOff() {                                                                 \
    ForEachClone(m_Gate, this, [](ZLIGHT* clone) { clone->LightOff(); });                 \
    Base::LightOff();                                                                     \
  }                                                                                       \
  void Gate::SetLightFloat5(float value) {                                                \
    ForEachClone(m_Gate, this, [&](ZLIGHT* clone) { clone->SetLightFloat5(value); });     \
    Base::SetLightFloat5(value);                                                          \
  }                                                                                       \
  void Gate::OnInitStage1() { m_Gate.LinkClones(*this); }

bool ZGateLightOmni::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                   const std::vector<ZPackedItem>& elements) {
  if (m_Gate.SetSceneArray(*this, stream, key, elements)) return true;
  // Reached also when the shared data knew the name but could not read the references, since both
  // cases answer false.
  if (!sceneprop::Is(stream, key, "m_GateRefs2")) return ZOMNILIGHT::SetSceneArray(stream, key, elements);
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, GetBaseGeom()->GetDisplayName())) return false;
  FillTable(m_GateRefs2, refs);
  return true;
}

bool ZGateLightSpot::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                   const std::vector<ZPackedItem>& elements) {
  return m_Gate.SetSceneArray(*this, stream, key, elements) || ZSPOTLIGHT::SetSceneArray(stream, key, elements);
}

bool ZGateLightSpotSquare::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                         const std::vector<ZPackedItem>& elements) {
  return m_Gate.SetSceneArray(*this, stream, key, elements) ||
         ZSPOTLIGHTSQUARE::SetSceneArray(stream, key, elements);
}

// The forwarded calls are virtual, so a clone that is itself a gate passes them on to its own
// clones. SetSceneProperty asks the gate data first and the base class only when that answers
// false. OnEnabledChanged looks the gate up again after the walk, because a clone's reaction may
// have deleted it.
VQ_GATE_FORWARDS(ZGateLightOmni, ZOMNILIGHT)
VQ_GATE_FORWARDS(ZGateLightSpot, ZSPOTLIGHT)
VQ_GATE_FORWARDS(ZGateLightSpotSquare, ZSPOTLIGHTSQUARE)

#undef VQ_GATE_FORWARDS

void ZGateLightOmni::SetControlBit0(bool on) {
  // Written out here and not in the macro, because the two spot gates do not override this call.
  ForEachClone(m_Gate, this, [&](ZLIGHT* clone) { clone->SetControlBit0(on); });
  ZOMNILIGHT::SetControlBit0(on);
}

void ZGateLightOmni::CopyFrom(ZGEOM* other) {
  m_Gate.Clear();
  m_GateRefs2.Clear();
  if (other->IsKindOf(&geomclass::ZGateLightOmni)) {
    auto* gate = static_cast<ZGateLightOmni*>(other);
    m_Gate.CopyFrom(gate->m_Gate);
    CopyTable(m_GateRefs2, gate->m_GateRefs2);
  }
  ZOMNILIGHT::CopyFrom(other);
}

// Copying from a light of another kind leaves this gate's words and clones as they were, unlike
// ZGateLightOmni, which empties its own first.
void ZGateLightSpot::CopyFrom(ZGEOM* other) {
  if (other->IsKindOf(&geomclass::ZGateLightSpot))
    m_Gate.CopyFrom(static_cast<ZGateLightSpot*>(other)->m_Gate);
  ZSPOTLIGHT::CopyFrom(other);
}

void ZGateLightSpotSquare::CopyFrom(ZGEOM* other) {
  if (other->IsKindOf(&geomclass::ZGateLightSpotSquare))
    m_Gate.CopyFrom(static_cast<ZGateLightSpotSquare*>(other)->m_Gate);
  ZSPOTLIGHTSQUARE::CopyFrom(other);
}

static constexpr ZSceneValue kGateValueRows[] = {
    {"m_lGateWordA", ZSceneValueType::kInt},
    {"m_lGateWordB", ZSceneValueType::kInt},
    {"m_GateRefs", ZSceneValueType::kGeoms},
    {"m_Clones", ZSceneValueType::kGeoms},
};
// The spot gates, square or not, read the gate's values; the omni gate a second list besides.
const ZSceneValues ZGateLightSpot::s_SceneValues{kGateValueRows, std::size(kGateValueRows), &ZLIGHT::s_SceneValues};
static constexpr ZSceneValue kOmniGateValueRows[] = {{"m_GateRefs2", ZSceneValueType::kGeoms}};
// The values chain from this list to the shared gate rows and from there to ZLIGHT's. The spot
// gate's table serves as parent although the omni gate does not derive from that class.
const ZSceneValues ZGateLightOmni::s_SceneValues{kOmniGateValueRows, std::size(kOmniGateValueRows),
                                                 &ZGateLightSpot::s_SceneValues};

}  // namespace vq
