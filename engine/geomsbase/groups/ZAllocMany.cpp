/*
 * Serves clone requests from a ring of geoms that already exist in the scene. The settings come
 * first, init stage 1 sizes the slot array from the capacity, and stage 3 fills it from the store
 * group or, after a loaded state, only recounts. Clone, CloneAt and Take share TakeAt, which moves
 * cursor and count, and HandOut, which wakes the element. Release runs on an element, finds its
 * pool by reference and ends in Return. The cursor is an index into the array's present order, so
 * code that reorders the slots must move it along.
 */
#include "engine/geomsbase/groups/ZAllocMany.h"

#include <iterator>
#include <string>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/geomsbase/services/ZAutoStartOption.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/serializerlib/ISerializerStream.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

// One key serves every slot; the fields are told apart by their order alone.
static ZSerializerKey s_FreeRef("FreeRef");

ZGeomClassEntry& ZAllocMany::StaticClassEntry() { return geomclass::ZAllocMany; }

// Goes by the registered class name, ignoring case; a null geom is not one.
static bool IsCigsClass(const ZGEOM* geom) {
  return geom && CompareNoCase(geom->GetClassInfo()->info.header.className, "ZCigs") == 0;
}

static ZAllocMany* AsAllocMany(ZGEOM* geom) {
  return geom && geom->IsKindOf<ZAllocMany>() ? static_cast<ZAllocMany*>(geom) : nullptr;
}

// A negative capacity becomes 0, because the init stages convert it to an unsigned array size.
void ZAllocMany::SetPoolSettings(std::int16_t capacity, std::uint16_t takeMessage, ZGEOMREF storeGroup) {
  m_nCapacity = capacity < 0 ? std::int16_t(0) : capacity;
  m_TakeMessage = takeMessage;
  m_rStoreGroup = storeGroup;
}

// Keys and kinds here must match the branches of SetSceneProperty, which refuses a known key that
// comes with another kind.
static constexpr ZSceneValue kZAllocManyValueRows[] = {
    {"m_iCapacity", ZSceneValueType::kInt},
    {"m_iTakeMessage", ZSceneValueType::kInt},
    {"m_sStoreGroup", ZSceneValueType::kString},
    {"m_bElement", ZSceneValueType::kBool},
};
const ZSceneValues ZAllocMany::s_SceneValues{kZAllocManyValueRows, std::size(kZAllocManyValueRows)};

bool ZAllocMany::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (value.key == stream.GetKeyId("m_iCapacity") && value.kind == ZPackedItem::kInt) {
    // The capacity is kept in 16 signed bits: 32767 still fits, while 40000 would turn negative. A
    // value out of range still counts as handled, so the method returns true for it.
    if (value.integer < 0 || value.integer > 0x7FFF) {
      Log("ZAllocMany \"%s\": capacity %d is out of range; the pool stays empty",
          m_pBaseGeom->GetDisplayName(), value.integer);
      m_nCapacity = 0;
    } else {
      m_nCapacity = std::int16_t(value.integer);
    }
  } else if (value.key == stream.GetKeyId("m_iTakeMessage") && value.kind == ZPackedItem::kInt) {
    m_TakeMessage = std::uint16_t(value.integer);
  } else if (value.key == stream.GetKeyId("m_sStoreGroup") && value.kind == ZPackedItem::kString) {
    m_StoreGroupPath = value.text;
  } else if (value.key == stream.GetKeyId("m_bElement") && value.kind == ZPackedItem::kBool) {
    m_bElement = value.boolean;
  } else {
    return false;
  }
  return true;
}

void ZAllocMany::DescribeSelf(std::string& out) const {
  if (m_bElement) {
    out += "element";
    return;
  }
  out += "capacity=" + std::to_string(m_nCapacity) + " available=" + std::to_string(m_nAvailable) +
         " cursor=" + std::to_string(m_nCursor);
}

ZAllocMany* ZAllocMany::GetOwnerPool() const { return AsAllocMany(GetGeomFromRef(m_rOwner)); }

ZAllocMany* ZAllocMany::GetElement(int i) const {
  if (i < 0 || i >= int(m_Elements.size())) return nullptr;
  return AsAllocMany(GetGeomFromRef(m_Elements[std::size_t(i)]));
}

// No element count is written: the loop runs over the array as it stands, so on loading it must
// already have the size it had when saved.
void ZAllocMany::Exchange(ISerializerStream* stream, bool writing) {
  ZGROUP::Exchange(stream, writing);
  if (stream->Channel() != 1 || m_bElement) return;
  for (std::size_t i = 0; i < m_Elements.size(); ++i) {
    std::uint32_t ref = writing ? m_Elements[i] : 0;
    // When reading finds no such field, the reference stays 0 and the slot becomes empty.
    if (stream->BeginField(s_FreeRef.Id(stream), kFieldUInt)) stream->SerializeUInt(ref);
    stream->EndField(kFieldUInt);
    if (writing) continue;
    ZAllocMany* element = AsAllocMany(GetGeomFromRef(ref));
    if (ref && !element) {
      Log("Scene state: pool \"%s\" lists an element that is not in the scene (%u)",
          m_pBaseGeom->GetDisplayName(), ref);
    }
    m_Elements[i] = element ? ref : 0;
    if (element) element->m_rOwner = GetRefFromGeom(this);
  }
  if (writing) return;
  // Stage 3 must not fill the pool again, which would replace the saved order with child order.
  // The recount below serves a load into a running scene; the flag asks stage 3 to repeat it.
  m_bNeedsFill = false;
  m_bCountsFromState = true;
  RebuildCounts();
}

// Works from the disabled flags alone. With slots enabled, enabled, disabled, empty, disabled, the
// count is 2 and the cursor 2; with no disabled element both are 0.
void ZAllocMany::RebuildCounts() {
  m_nAvailable = 0;
  m_nCursor = 0;
  bool cursorSet = false;
  for (std::size_t i = 0; i < m_Elements.size(); ++i) {
    ZAllocMany* element = GetElement(int(i));
    if (!element || !(element->m_pBaseGeom->GetFlags() & kGeomDisabled)) continue;
    ++m_nAvailable;
    if (!cursorSet) m_nCursor = std::uint16_t(i);
    cursorSet = true;
  }
}

void ZAllocMany::OnEnabledChanged(bool enabled) {
  ZGEOM::OnEnabledChanged(enabled);
  const ZGEOMREF self = GetRefFromGeom(this);
  for (std::size_t i = 0; i < m_Elements.size(); ++i) {
    ZAllocMany* element = GetElement(int(i));
    if (!element) continue;
    enabled ? element->Enable() : element->Disable();
    // Enabling or disabling an element may delete this pool, so its own reference is looked up
    // before the members are touched again.
    if (GetGeomFromRef(self) != this) return;
  }
}

void ZAllocMany::OnInitStage1() {
  if (IsCigsClass(this)) {
    // Emitters stay visible but wait to be started by the hand-out.
    for (ZBaseGeom* r = m_pBaseGeom; r; NextDescendant(r)) {
      if (!r->m_pGeom) continue;
      if (r->m_pGeom->IsKindOf(&geomclass::ZParticleEmitter)) {
        if (auto* option = dynamic_cast<IAutoStartOption*>(r->m_pGeom)) option->SetStartAutomatically(false);
      } else if (!IsCigsClass(r->m_pGeom)) {
        r->SetHidden(true);
      }
    }
  }
  if (m_bElement) {
    if (!IsCigsClass(this)) ZGEOM::Disable();
    // The first step of the walk leaves the element's own record out; only what lies below it is
    // disabled here.
    ZBaseGeom* r = m_pBaseGeom;
    for (NextDescendant(r); r; NextDescendant(r)) r->Disable();
    return;
  }
  m_Elements.assign(std::size_t(m_nCapacity), 0);
}

void ZAllocMany::OnInitStage3() {
  if (m_bCountsFromState) {
    // The elements' own states have all been restored by now.
    m_bCountsFromState = false;
    RebuildCounts();
    return;
  }
  if (m_bElement || m_nCapacity == 0 || !m_bNeedsFill) return;
  // The count starts at the full capacity, however many children are found below; empty slots are
  // counted too.
  m_nAvailable = m_nCapacity;
  if (m_Elements.size() != std::size_t(m_nCapacity)) m_Elements.assign(std::size_t(m_nCapacity), 0);
  // A group reference that is already set wins, and the path is then not looked up.
  if (!m_rStoreGroup && !m_StoreGroupPath.empty()) {
    ZGEOM* found = FindByPath(m_StoreGroupPath.c_str());
    ZSceneServices* scene = FindSceneServices();
    ZGEOM* root = scene ? scene->GetRootGeom() : nullptr;
    if (!found && root && root->IsKindOf(&geomclass::ZGROUP))
      found = static_cast<ZGROUP*>(root)->FindByPath(m_StoreGroupPath.c_str());
    if (!found) {
      Log("ZAllocMany \"%s\": no store group \"%s\"; the pool stays empty", m_pBaseGeom->GetDisplayName(),
          m_StoreGroupPath.c_str());
      m_bNeedsFill = false;
      return;
    }
    m_rStoreGroup = GetRefFromGeom(found);
  }
  ZGEOM* store = m_rStoreGroup ? GetGeomFromRef(m_rStoreGroup) : this;
  if (!store || !store->IsKindOf(&geomclass::ZGROUP)) {
    Log("ZAllocMany \"%s\": its store group is not a group in the scene; the pool stays empty",
        m_pBaseGeom->GetDisplayName());
    m_bNeedsFill = false;
    return;
  }
  const ZGEOMREF self = GetRefFromGeom(this);
  std::size_t next = 0;
  // The slot index advances only for an accepted child, so skipped ones leave no gaps: with
  // capacity 3 and children element, lamp, element, the slots are first element, second element,
  // 0. Children past the capacity get no owner.
  for (ZBaseGeom* c = static_cast<ZGROUP*>(store)->GetFirstChild(); c && next < m_Elements.size();
       c = c->GetNextSibling()) {
    ZAllocMany* element = AsAllocMany(c->m_pGeom);
    if (!element || element == this) {
      Log("ZAllocMany \"%s\": child \"%s\" of its store group is not a ZAllocMany; skipped",
          m_pBaseGeom->GetDisplayName(), c->GetDisplayName());
      continue;
    }
    element->m_rOwner = self;
    element->m_bElement = true;
    m_Elements[next++] = c->GetRef();
  }
  if (next < m_Elements.size()) {
    Log("ZAllocMany \"%s\": %d of %d elements found; the other slots stay empty",
        m_pBaseGeom->GetDisplayName(), int(next), int(m_nCapacity));
  }
  m_bNeedsFill = false;
}

// Count and cursor move even when the slot is empty, so the next request goes on to the next slot.
// The index is passed by value and still names the old slot: cursor 2 and count 3 become 3 and 2,
// and slot 2 is returned. Wrapping is left to the caller.
ZAllocMany* ZAllocMany::TakeAt(int index) {
  --m_nAvailable;
  ++m_nCursor;
  return GetElement(index);
}

// With `placed` the take message finds the element already adopted and in position; otherwise it
// runs before the adoption, which is why the reference is taken up front.
void ZAllocMany::HandOut(ZAllocMany* element, ZGROUP* adopter, bool placed, const ZMat3* matrix,
                         const ZVec3* position) {
  const ZGEOMREF ref = GetRefFromGeom(element);
  if (placed) {
    if (adopter) adopter->AddChildThunk(element->m_pBaseGeom, 1);
    if (matrix && position) element->SetMatrixAndPosition(*matrix, *position);
    element->EnableSubtree();
    element->ReceiveMessage(m_TakeMessage, 0, nullptr);
    return;
  }
  element->EnableSubtree();
  element->ReceiveMessage(m_TakeMessage, 0, nullptr);
  // The take message may have deleted the element.
  if (adopter && GetGeomFromRef(ref) == element) adopter->AddChildThunk(element->m_pBaseGeom, 1);
}

ZGEOM* ZAllocMany::Clone(ZGROUP* group, const char* /*name*/, std::uint32_t /*argument*/) {
  VQ_ASSERT_MSG(!m_bElement, "ZAllocMany: a hand-out asked of an element");
  VQ_ASSERT_MSG(!group || !group->IsKindOf<ZAllocMany>(), "ZAllocMany: a hand-out to a ZAllocMany");
  if (m_nCapacity <= 0) return nullptr;
  ZAllocMany* element = TakeAt(m_nCursor);
  // Wrapped before the hand-out, so a take message that asks this pool again finds the cursor in
  // range. With capacity 3, the third request brings it from 2 to 3 and back to 0.
  if (m_nCursor >= std::uint16_t(m_nCapacity)) m_nCursor = 0;
  if (element) HandOut(element, group, false, nullptr, nullptr);
  return element;
}

ZGEOM* ZAllocMany::CloneAt(ZGROUP* group, const ZMat3* matrix, const ZVec3* position, const char* /*name*/,
                           std::uint32_t /*argument*/) {
  VQ_ASSERT_MSG(!m_bElement, "ZAllocMany: a hand-out asked of an element");
  VQ_ASSERT_MSG(!group || !group->IsKindOf<ZAllocMany>(), "ZAllocMany: a hand-out to a ZAllocMany");
  if (m_nCapacity <= 0) return nullptr;
  ZAllocMany* element = TakeAt(m_nCursor);
  if (m_nCursor >= std::uint16_t(m_nCapacity)) m_nCursor = 0;
  if (!element) return nullptr;
  HandOut(element, group, true, matrix, position);
  return element;
}

// Pairs records purely by walk order and stops when either subtree ends, so pool and element need
// the same layout below their roots. The element's own record keeps the placement CloneAt gave it.
ZGEOM* ZAllocMany::CloneAtWithPose(ZGROUP* group, const ZMat3* matrix, const ZVec3* position) {
  ZGEOM* clone = CloneAt(group, matrix, position, nullptr, 0);
  auto* element = AsAllocMany(clone);
  if (!element) return clone;
  ZBaseGeom* from = m_pBaseGeom;
  ZBaseGeom* to = element->m_pBaseGeom;
  NextDescendant(from);
  element->NextDescendant(to);
  for (; from && to; NextDescendant(from), element->NextDescendant(to)) {
    ZMat3 m;
    ZVec3 p;
    from->GetTransform(m, p);
    if (to->m_pGeom) {
      to->m_pGeom->SetMatrixAndPosition(m, p);
    } else {
      to->SetMatrixAndPosition(m, p);
    }
  }
  return clone;
}

ZAllocMany* ZAllocMany::Take(ZGEOM* requester, bool wrap) {
  VQ_ASSERT_MSG(!m_bElement, "ZAllocMany: a hand-out asked of an element");
  if (!wrap && m_nAvailable <= 0) return nullptr;
  if (m_nCapacity <= 0) return nullptr;
  // Takes without wrap may have left the cursor at the capacity; a take with wrap always
  // hands out, so it starts over at the first element.
  if (wrap && m_nCursor >= std::uint16_t(m_nCapacity)) m_nCursor = 0;
  // Reached without wrap when a Return without reorder raised the count but left the cursor at the
  // capacity. Going on would lower the count and push the cursor further for no element.
  if (m_nCursor >= std::uint16_t(m_nCapacity)) return nullptr;
  ZAllocMany* element = TakeAt(m_nCursor);
  if (wrap && m_nCursor >= std::uint16_t(m_nCapacity)) m_nCursor = 0;
  // A requester that is no group, or is itself a ZAllocMany, adopts nothing, and the element keeps
  // its present parent.
  ZGROUP* adopter = requester && requester->IsKindOf(&geomclass::ZGROUP) && !requester->IsKindOf<ZAllocMany>()
                        ? static_cast<ZGROUP*>(requester)
                        : nullptr;
  if (element) HandOut(element, adopter, false, nullptr, nullptr);
  return element;
}

// With reorder, slots A B C D and cursor 2, returning A gives cursor 1 and B C D A: B is still in
// use, and C, D, A follow in that order.
void ZAllocMany::Return(ZAllocMany* element, bool reorder) {
  ++m_nAvailable;
  if (!reorder || m_Elements.empty()) return;
  // From 0 the step back goes to the last slot, as after a full round that wrapped.
  m_nCursor = m_nCursor > 0 ? std::uint16_t(m_nCursor - 1) : std::uint16_t(m_Elements.size() - 1);
  const ZGEOMREF ref = GetRefFromGeom(element);
  for (std::size_t i = 0; i < m_Elements.size(); ++i) {
    // An element already at the new cursor slot stays there and is handed out next: in A B C D
    // with cursor 2, that is B.
    if (m_Elements[i] != ref || i == m_nCursor) continue;
    for (std::size_t j = i; j + 1 < m_Elements.size(); ++j) m_Elements[j] = m_Elements[j + 1];
    m_Elements.back() = ref;
    return;
  }
}

// Does the pool's bookkeeping only and does not disable the element, though RebuildCounts later
// goes by that flag. Without a living pool nothing happens.
void ZAllocMany::Release(bool reorder) {
  VQ_ASSERT_MSG(m_bElement, "ZAllocMany: Release of a pool, not an element");
  if (ZAllocMany* pool = GetOwnerPool()) pool->Return(this, reorder);
}

// Slots, take message and store group are not taken over from the other pool.
void ZAllocMany::CopyFrom(ZGEOM* other) {
  ZGROUP::CopyFrom(other);
  if (ZAllocMany* pool = AsAllocMany(other)) m_nCapacity = pool->m_nCapacity;
}

}  // namespace vq
