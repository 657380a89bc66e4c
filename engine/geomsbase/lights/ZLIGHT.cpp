/*
 * Keeps a light's state in step across three places: its own flags, the flags of its geom record,
 * and the parameter block of its render prim. Parameter changes go through SetBlockWord or
 * WriteBlock, which first give the light its own copy of a shared prim. The linked and switched
 * geoms are held in allocated blocks of references, a count followed by the entries, and are
 * resolved when used. Enabling or disabling the light can run events that delete geoms, the light
 * included, which decides the order of steps in OnEnabledChanged.
 */
#include "engine/geomsbase/lights/ZLIGHT.h"

#include <iterator>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/lights/ZLightListLink.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZSceneHooks.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/system/modules/ZPrimControlBase.h"
#include "engine/system/modules/ZRenderModule.h"

namespace vq {

ZGeomClassEntry& ZLIGHT::StaticClassEntry() { return geomclass::ZLIGHT; }

// Null while there is no render module, so callers test the result before use.
ZPrimControlBase* FindPrimControl() { return g_pRenderModule ? g_pRenderModule->GetPrimControl() : nullptr; }

// Copies the bits without converting the number: 1.0f gives 0x3F800000, not 1. WordToFloat is the
// exact reverse.
std::uint32_t FloatToWord(float value) {
  std::uint32_t word;
  std::memcpy(&word, &value, sizeof word);
  return word;
}

float WordToFloat(std::uint32_t word) {
  float value;
  std::memcpy(&value, &word, sizeof value);
  return value;
}

// {count, refs...} of the references that resolve to a geom, sorted when asked; null for none.
static std::uint32_t* MakeRefBlock(const ZGEOMREF* refs, int count, bool sorted) {
  // References 7, 0 and 3, where 7 and 3 resolve, become {2, 3, 7} when sorted and {2, 7, 3} when
  // not. Duplicates are kept and counted.
  std::vector<std::uint32_t> kept;
  for (int i = 0; i < count; ++i) {
    if (refs[i] && GetGeomFromRef(refs[i])) kept.push_back(refs[i]);
  }
  if (kept.empty()) return nullptr;
  if (sorted) std::sort(kept.begin(), kept.end());
  auto* block =
      static_cast<std::uint32_t*>(DebugNew((kept.size() + 1) * sizeof(std::uint32_t), __FILE__, __LINE__));
  block[0] = std::uint32_t(kept.size());
  std::copy(kept.begin(), kept.end(), block + 1);
  return block;
}

// Takes the pointer by reference and nulls it, so a second call does nothing.
static void FreeRefBlock(std::uint32_t*& block) {
  if (block) SysFree(block);
  block = nullptr;
}

ZLIGHT::~ZLIGHT() {
  // Has to come before the blocks are freed, since it reads the switched list. The geoms switched
  // by this light are thus left disabled when it goes.
  SetSwitchedGeomsEnabled(false);
  if (ZLightListLink* link = FindLightListLink(); link && (m_pBaseGeom->m_LightWord & kLightListIdMask))
    link->ClearPotentialChange(m_pBaseGeom);
  FreeRefBlock(m_pLinkedGeoms);
  FreeRefBlock(m_pSwitchedGeoms);
}

void ZLIGHT::UpdateBounds() {
  ZBaseGeom* record = m_pBaseGeom;
  if (!record->m_RenderPrim) return;
  ZVec3 center{};
  ZVec3 half{};
  if (!GetSceneHooks().GetPrimBounds(record->m_RenderPrim, center, half)) return;
  record->SetCenter(center);
  record->SetSize(half);
  // The length of the half size reaches the corners of the box, and 1 is added as a margin: a half
  // size of (3, 4, 0) gives 5 + 1 = 6.
  record->SetRadius(ZVec3::Length(half) + 1.0f);
}

void ZLIGHT::OnEnabledChanged(bool enabled) {
  // Taken before the base class call, because afterwards `this` may no longer exist and could not
  // be asked for its reference.
  const ZGEOMREF self = GetRefFromGeom(this);
  ZGEOM::OnEnabledChanged(enabled);
  if (GetGeomFromRef(self) != this) return;  // an event deleted the light
  m_lLightFlags |= kLightChanged;
  ZBaseGeom* record = m_pBaseGeom;
  // A light without a list id ends here, so its switched geoms are not touched either.
  if (!(record->m_LightWord & kLightListIdMask)) return;
  ZLightListLink* link = FindLightListLink();
  if (enabled) {
    record->m_Flags = (record->m_Flags | kGeomLightListChanged | kGeomLightListToUpdate) & ~kGeomDisabled;
    if (link) link->OnLightChanged(record);
  } else {
    record->m_Flags |= kGeomLightListChanged | kGeomDisabled;
    if (link) {
      link->ClearPotentialChange(record);
      link->OnLightChanged(record);
    }
  }
  // Comes last because it may run events that delete this light; nothing after it uses the light,
  // and the walk itself goes over a local copy.
  SetSwitchedGeomsEnabled(enabled);
}

void ZLIGHT::OnInitStage0() {
  // Cleared at this stage so that the gates can set it at stage 1.
  m_rGateLight = 0;
  ZLightListLink* link = FindLightListLink();
  // Only records with a light list can be asked about: the answer is not used, and a record
  // without one is no error of the light's.
  if (!link || !(m_pBaseGeom->m_LightWord & kLightListIdMask)) return;
  for (int i = 0; i < GetLinkedGeomCount(); ++i) {
    ZGEOM* geom = GetGeomFromRef(GetLinkedGeom(i));
    if (geom && (geom->GetBaseGeom()->m_LightWord & kLightListIdMask))
      link->AreLinked(m_pBaseGeom, geom->GetBaseGeom());
  }
}

void ZLIGHT::DescribeSelf(std::string& out) const {
  out += "linked=" + std::to_string(GetLinkedGeomCount()) + " switched=" + std::to_string(GetSwitchedGeomCount());
}

bool ZLIGHT::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::int32_t on = 0;
  if (!sceneprop::Is(stream, value.key, "m_bCountsInBounds") || !sceneprop::AsInt(value, on)) return false;
  SetCountsInBounds(on != 0);
  return true;
}

bool ZLIGHT::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  const bool linked = sceneprop::Is(stream, key, "m_pLinkedGeoms");
  if (!linked && !sceneprop::Is(stream, key, "m_pSwitchedGeoms")) return false;
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, m_pBaseGeom->GetDisplayName())) return false;
  if (linked) {
    SetLinkedGeoms(refs.data(), int(refs.size()));
  } else {
    SetSwitchedGeoms(refs.data(), int(refs.size()));
  }
  return true;
}

// The flags are taken over whole, on or off state included. The linked and switched lists and the
// gate reference are not copied here.
void ZLIGHT::CopyFrom(ZGEOM* other) {
  if (other->IsKindOf(&geomclass::ZLIGHT)) m_lLightFlags = static_cast<ZLIGHT*>(other)->m_lLightFlags;
  CopyEventsFrom(other);
}

// The off state is kept twice, in the record's flags and in the light's; LightOn and LightOff must
// change both together.
void ZLIGHT::LightOn() {
  m_pBaseGeom->m_Flags &= ~kGeomSwitchedOff;
  m_lLightFlags = (m_lLightFlags & ~kLightOff) | kLightChanged;
}

void ZLIGHT::LightOff() {
  m_pBaseGeom->m_Flags |= kGeomSwitchedOff;
  m_lLightFlags |= kLightOff | kLightChanged;
}

// True also when there is nothing to do: no prim control, no prim, or a prim that is not shared.
// False means that the copy could not be made. On success the record may hold a new prim, so a
// prim read before this call must be read again.
bool ZLIGHT::MakePrimUnique() {
  ZBaseGeom* record = m_pBaseGeom;
  ZPrimControlBase* prims = FindPrimControl();
  if (!prims || !record->m_RenderPrim || !prims->IsSharedStaticPrim(record->m_RenderPrim)) return true;
  const std::uint32_t own = prims->MakePrimUnique(record->m_RenderPrim);
  if (!own) return false;
  record->SetRenderPrim(own);
  return true;
}

// ReachesGeom searches this list by halving, so it has to be sorted. `refs` must not point into
// the present block, which is freed first.
void ZLIGHT::SetLinkedGeoms(const ZGEOMREF* refs, int count) {
  FreeRefBlock(m_pLinkedGeoms);
  m_pLinkedGeoms = MakeRefBlock(refs, count, true);
}

bool ZLIGHT::ReachesGeom(ZGEOMREF ref) const {
  if (!m_pLinkedGeoms) return false;
  const std::uint32_t* first = m_pLinkedGeoms + 1;
  const std::uint32_t* last = first + m_pLinkedGeoms[0];
  return std::binary_search(first, last, ref);
}

// Left unsorted, so the geoms are switched in the order given.
void ZLIGHT::SetSwitchedGeoms(const ZGEOMREF* refs, int count) {
  FreeRefBlock(m_pSwitchedGeoms);
  m_pSwitchedGeoms = MakeRefBlock(refs, count, false);
}

void ZLIGHT::SetSwitchedGeomsEnabled(bool enabled) {
  if (!m_pSwitchedGeoms) return;
  // Enabling a geom may run its events, which may change this list: walk a copy.
  const std::vector<std::uint32_t> refs(m_pSwitchedGeoms + 1, m_pSwitchedGeoms + 1 + m_pSwitchedGeoms[0]);
  for (std::uint32_t ref : refs) {
    ZGEOM* geom = GetGeomFromRef(ref);
    if (!geom) continue;
    if (enabled) {
      geom->Enable();
    } else {
      geom->Disable();
    }
  }
}

void ZLIGHT::SetCountsInBounds(bool on) {
  if (on) {
    m_lLightFlags |= kLightCountsInBounds;
  } else {
    m_lLightFlags &= ~kLightCountsInBounds;
  }
}

bool ZLIGHT::ReadBlock(std::uint32_t* words, int count) const {
  ZPrimControlBase* prims = FindPrimControl();
  const std::uint32_t prim = m_pBaseGeom->m_RenderPrim;
  return prims && prim && prims->GetLightBlock(prim, words, count);
}

bool ZLIGHT::WriteBlock(const std::uint32_t* words, int count) {
  if (!MakePrimUnique()) {
    Log("Light \"%s\": no own copy of its shared prim could be made; its parameters stay as they were",
        m_pBaseGeom->GetDisplayName());
    return false;
  }
  ZPrimControlBase* prims = FindPrimControl();
  const std::uint32_t prim = m_pBaseGeom->m_RenderPrim;
  return prims && prim && prims->SetLightBlock(prim, words, count);
}

// `blockWords` may be at most kLightBlockMaxWords, and `index` must be below `blockWords`. False
// can also mean that the word already had this value. With `always` an equal value is written too,
// which gives the light its own prim even then.
bool ZLIGHT::SetBlockWord(int blockWords, int index, std::uint32_t value, bool always) {
  std::uint32_t words[kLightBlockMaxWords];
  if (!ReadBlock(words, blockWords)) return false;
  if (!always && words[index] == value) return false;
  words[index] = value;
  return WriteBlock(words, blockWords);
}

bool ZLIGHT::BoundsValue(float& value, bool range) {
  if (!std::isfinite(value)) {
    if (!m_bBadBoundsReported)
      Log("Light \"%s\": its %s is not a finite number; its box stays as it was", m_pBaseGeom->GetDisplayName(),
          range ? "range" : "cone angle");
    m_bBadBoundsReported = true;
    return false;
  }
  // Only a range is limited, on both sides of 0; a cone angle passes as it is once it is finite.
  if (range) value = std::clamp(value, -kMaxLightRange, kMaxLightRange);
  return true;
}

// For lo (0, 0, 0) and hi (4, 2, 4) the center is (2, 1, 2), the half size (2, 1, 2) and the
// radius 3 + 1 = 4.
void ZLIGHT::SetBoxFromExtents(const ZVec3& lo, const ZVec3& hi) {
  ZBaseGeom* record = m_pBaseGeom;
  ZVec3 center;
  ZVec3::Add(center, lo, hi);
  ZVec3::Scale(center, 0.5f);
  record->SetCenter(center);
  ZVec3 half;
  ZVec3::Sub(half, hi, center);
  record->SetRadius(ZVec3::Length(half) + 1.0f);
  record->SetSize(half);
}

static constexpr ZSceneValue kLightValueRows[] = {
    {"m_pLinkedGeoms", ZSceneValueType::kGeoms},
    {"m_pSwitchedGeoms", ZSceneValueType::kGeoms},
    {"m_bCountsInBounds", ZSceneValueType::kBool},
};
// Has no parent table, so the chains of the other lights' values end here.
const ZSceneValues ZLIGHT::s_SceneValues{kLightValueRows, std::size(kLightValueRows)};

}  // namespace vq
