/*
 * Keeps the authored description of an item and the table that links each state bit to the geoms
 * shown for it. State events below the template fill the table while they initialise, and the
 * lookups then walk it by key, several of them dropping entries whose geom has died. A state
 * change passes through in two calls: RequestStateAnimations asks the matching events for a name,
 * and ApplyStateGeom tells one event to make its copy. CreateItem builds the actual items. The
 * scene value helpers at the top share one rule: true means the key was theirs, even if the value
 * was refused.
 */
#include "engine/geomsextend/items/ZItemTemplate.h"

#include <iterator>
#include <memory>
#include <type_traits>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemMessages.h"
#include "engine/geomsextend/items/ZItemProperties.h"
#include "engine/geomsextend/items/ZItemStateEvent.h"
#include "engine/geomsextend/items/ZItemStateMessage.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

namespace itemprops {

// An object without a table is skipped in both directions; loading does not create one.
void RefListField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  auto& table = *p.Member<std::unique_ptr<REFTAB>>(object);
  if (table) stream->SerializeRefList(stream->GetKeyId(p.name), *table);
}

}  // namespace itemprops

namespace itemscene {

// A value that is no number leaves the member as it was but still ends the search for a taker.
bool TakeBool(ISerializerStream& stream, const ZPackedItem& value, const char* name, bool& member) {
  if (!sceneprop::Is(stream, value.key, name)) return false;
  std::int32_t v = 0;
  if (sceneprop::AsInt(value, v)) member = v != 0;
  return true;
}

// Both limits are included in the range. A refused number is logged and the old one stays.
bool TakeInt(ISerializerStream& stream, const ZPackedItem& value, const char* name, std::int32_t& member,
             std::int32_t min, std::int32_t max, const char* owner) {
  if (!sceneprop::Is(stream, value.key, name)) return false;
  std::int32_t v = 0;
  if (!sceneprop::AsInt(value, v)) return true;
  if (v < min || v > max) {
    Log("Items: \"%s\" cannot take %s %d (%d to %d); it keeps %d", owner, name, v, min, max, member);
    return true;
  }
  member = v;
  return true;
}

// Goes through TakeInt, so the range is 0 up to max but never above 0x7FFFFFFF: a max of
// 0xFFFFFFFF is cut to that. v starts as the current member, so a refused value writes the old
// number back.
bool TakeUInt(ISerializerStream& stream, const ZPackedItem& value, const char* name, std::uint32_t& member,
              std::uint32_t max, const char* owner) {
  std::int32_t v = std::int32_t(member);
  const std::int32_t top = max > 0x7FFFFFFFu ? 0x7FFFFFFF : std::int32_t(max);
  if (!TakeInt(stream, value, name, v, 0, top, owner)) return false;
  member = std::uint32_t(v);
  return true;
}

bool TakeFloat(ISerializerStream& stream, const ZPackedItem& value, const char* name, float& member, float min,
               const char* owner) {
  if (!sceneprop::Is(stream, value.key, name)) return false;
  float f = 0.0f;
  if (!sceneprop::AsFloat(value, f)) return true;
  // The negated comparisons also refuse NaN, which would pass a plain test for being too small or
  // too large.
  if (!(f >= min) || !(f <= 1e9f)) {
    Log("Items: \"%s\" cannot take %s %g (at least %g); it keeps %g", owner, name, double(f), double(min),
        double(member));
    return true;
  }
  member = f;
  return true;
}

bool TakeEnumName(ISerializerStream& stream, const ZPackedItem& value, const char* name,
                  const ZEnumDescriptor& names, std::int32_t& member, const char* owner) {
  if (!sceneprop::Is(stream, value.key, name)) return false;
  std::int32_t v = 0;
  // Three things are refused alike: a value that is no string, a name the table lacks, and a name
  // that stands for 0x7FFFFFFF.
  if (value.kind != ZPackedItem::kString || !names.ValueOf(value.text.c_str(), v) || v == 0x7FFFFFFF) {
    Log("Items: \"%s\" has no %s \"%s\"; it keeps %s", owner, name,
        value.kind == ZPackedItem::kString ? value.text.c_str() : "?", names.NameOf(member) ? names.NameOf(member) : "?");
    return true;
  }
  member = v;
  return true;
}

// Takes the first geom of the list and ignores the rest. An empty list clears the member, and so
// does a geom that accept turns down; a null accept lets any geom through. If the elements cannot
// be read as references, the old one stays.
bool TakeRef(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements,
             const char* name, ZGEOMREF& member, const char* owner, bool (*accept)(const ZGEOM*)) {
  if (!sceneprop::Is(stream, key, name)) return false;
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, owner)) return true;
  member = refs.empty() ? 0 : refs.front();
  if (member && accept && !accept(GetGeomFromRef(member))) {
    Log("Items: \"%s\" cannot use \"%s\" as %s; it has none", owner,
        GetGeomFromRef(member)->GetBaseGeom()->GetDisplayName(), name);
    member = 0;
  }
  return true;
}

bool TakeRefList(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements,
                 const char* name, REFTAB& table, const char* owner, bool (*accept)(const ZGEOM*)) {
  if (!sceneprop::Is(stream, key, name)) return false;
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, owner)) return true;
  // Cleared only after the elements were read, so an unreadable value keeps the old list. A
  // readable one replaces it entirely, without the geoms that accept turns down.
  table.Clear();
  for (std::uint32_t ref : refs) {
    if (accept && !accept(GetGeomFromRef(ref))) {
      Log("Items: \"%s\" cannot use \"%s\" in %s; it is left out", owner,
          GetGeomFromRef(ref)->GetBaseGeom()->GetDisplayName(), name);
      continue;
    }
    table.Add(RefWord(ref));
  }
  return true;
}

}  // namespace itemscene

namespace itemmsg {

ZMessageId MSG_ITEMSETSTATE("MSG_ITEMSETSTATE");
ZMessageId MSG_ITEMGETANIMNAME("MSG_ITEMGETANIMNAME");
ZMessageId MSG_ITEMSTATECREATE("MSG_ITEMSTATECREATE");
ZMessageId MSG_GETAVAILABLESTATES("MSG_GETAVAILABLESTATES");
ZMessageId MSG_SetItem("MSG_SetItem");

}  // namespace itemmsg

namespace itemtemplate {

// The state table as a count, then each entry's key and geom reference.
void StateTableField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  // Loading fills the table the constructor made.
  REFTAB* table = p.Member<std::unique_ptr<REFTAB>>(object)->get();
  if (!table) return;
  const bool writing = stream->IsWriting();
  std::int32_t count = writing ? table->GetCount() : 0;
  stream->SerializeCount(stream->GetKeyId(p.name), count);
  if (!writing) {
    // Emptied before the error check, so a failed load leaves no entries from before.
    table->Clear();
    if (stream->HasError() || count < 0) return;
  }
  const std::int32_t keyKey = stream->GetKeyId("key");
  const std::int32_t refKey = stream->GetKeyId("ref");
  for (std::int32_t i = 0; i < count && !stream->HasError(); ++i) {
    // Word 0 of an entry is the state bit, word 1 the geom reference. When loading there is no
    // entry yet, and a field that is missing from the stream leaves its 0.
    RefWord* element = writing ? table->GetElementAt(i) : nullptr;
    std::uint32_t key = element ? std::uint32_t(element[0]) : 0;
    std::uint32_t ref = element ? std::uint32_t(element[1]) : 0;
    if (stream->BeginField(keyKey, kFieldUInt)) stream->SerializeUInt(key);
    stream->EndField(kFieldUInt);
    if (stream->BeginField(refKey, kFieldUInt)) stream->SerializeUInt(ref);
    stream->EndField(kFieldUInt);
    if (!writing && !stream->HasError()) *table->Add(RefWord(key)) = ref;  // Add answers the extra word
  }
}

// The order of the rows matters: GetPropertyDescriptor fills in the offset of m_pStateTable by its
// index, 3. The 0 in that row is only there until then. A row inserted above it means changing
// that index.
const RTP::cProperty kProperties[] = {
    {"m_CarryKind", itemprops::kScene, itemprops::OffsetOf(&ZItemTemplate::m_CarryKind), &RTP::EnumPropertyHandler,
     &RTP::EnumPropertyHandler, &ItemHandsNames()},
    {"m_ItemSize", itemprops::kScene, itemprops::OffsetOf(&ZItemTemplate::m_ItemSize), &RTP::EnumPropertyHandler,
     &RTP::EnumPropertyHandler, &ItemSizeNames()},
    {"m_bSeeable", itemprops::kScene, itemprops::OffsetOf(&ZItemTemplate::m_bSeeable),
     &itemprops::PlainField<bool>, &itemprops::PlainField<bool>},
    {"m_pStateTable", itemprops::kSave, 0, &StateTableField, &StateTableField},
    {"m_lPhysicsMaterial", itemprops::kScene, itemprops::OffsetOf(&ZItemTemplate::m_lPhysicsMaterial),
     &itemprops::PlainField<std::int32_t>, &itemprops::PlainField<std::int32_t>},
    {"m_bImpactEvents", itemprops::kScene, itemprops::OffsetOf(&ZItemTemplate::m_bImpactEvents),
     &itemprops::PlainField<bool>, &itemprops::PlainField<bool>},
};

// The "ItemState*" event of a state geom, or null.
ZEventBase* StateEventOf(ZGEOM* geom) { return geom ? geom->GetEventByName("ItemState*") : nullptr; }

}  // namespace itemtemplate

ZGeomClassEntry& ZItemTemplate::StaticClassEntry() { return geomclass::ZItemTemplate; }

// The 1 gives each entry an extra word beside its key, which holds the geom reference. Code that
// reads element[1] depends on it.
ZItemTemplate::ZItemTemplate() : m_pStateTable(std::make_unique<REFTAB>(16, 1)) {}

ZItemTemplate::~ZItemTemplate() = default;

const RTP::cDescriptor* ZItemTemplate::GetPropertyDescriptor() const {
  // The state table's member offset is taken here: the table lives in a protected member.
  static const RTP::cProperty* properties = [] {
    static RTP::cProperty rows[std::size(itemtemplate::kProperties)];
    for (std::size_t i = 0; i < std::size(rows); ++i) rows[i] = itemtemplate::kProperties[i];
    // Works on a copy of the rows, because the shared table is const. The lambda initialises a
    // static, so this runs once.
    rows[3].offset = itemprops::OffsetOf(&ZItemTemplate::m_pStateTable);
    return rows;
  }();
  static const RTP::cDescriptor descriptor{ZGROUP::GetPropertyDescriptor(), properties,
                                           int(std::size(itemtemplate::kProperties))};
  return &descriptor;
}

static constexpr ZSceneValue kZItemTemplateValueRows[] = {
    {"m_CarryKind", ZSceneValueType::kString},       {"m_ItemSize", ZSceneValueType::kString},
    {"m_bSeeable", ZSceneValueType::kBool},          {"m_lPhysicsMaterial", ZSceneValueType::kInt},
    {"m_bImpactEvents", ZSceneValueType::kBool},
};
const ZSceneValues ZItemTemplate::s_SceneValues{kZItemTemplateValueRows, std::size(kZItemTemplateValueRows)};

// The chain stops at the first helper that recognises the key, and false means that none did.
// m_lPhysicsMaterial is given the full 32-bit range, so no number is refused for its size.
bool ZItemTemplate::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  const char* owner = m_pBaseGeom->GetDisplayName();
  using namespace itemscene;
  return TakeEnum(stream, value, "m_CarryKind", ItemHandsNames(), m_CarryKind, owner) ||
         TakeEnum(stream, value, "m_ItemSize", ItemSizeNames(), m_ItemSize, owner) ||
         TakeBool(stream, value, "m_bSeeable", m_bSeeable) ||
         TakeInt(stream, value, "m_lPhysicsMaterial", m_lPhysicsMaterial, std::int32_t(0x80000000u), 0x7FFFFFFF,
                 owner) ||
         TakeBool(stream, value, "m_bImpactEvents", m_bImpactEvents);
}

// The states figure counts table entries, not different states: two geoms that both serve bits 1
// and 4 give states=4. A value without a name prints as "?".
void ZItemTemplate::DescribeSelf(std::string& out) const {
  const char* hands = ItemHandsNames().NameOf(m_CarryKind);
  const char* size = ItemSizeNames().NameOf(m_ItemSize);
  out += std::string("hands=") + (hands ? hands : "?") + " size=" + (size ? size : "?") +
         " seeable=" + (m_bSeeable ? "1" : "0") + " states=" + std::to_string(m_pStateTable->GetCount());
}

// Comparing under the mask also accepts classes derived from the template class. If the mask were
// 0xFF00 and the id 0x1200, bits 0x1234 would pass and 0x1334 would not. Null is answered with
// false, which ZItemState::OnMessage relies on for a geom without a parent.
bool ZItemTemplate::IsKindOfItemTemplate(const ZGEOM* geom) {
  if (!geom) return false;
  const ZGeomClassEntry& templ = geomclass::ZItemTemplate;
  return (geom->GetClassIdBits() & templ.mask) == templ.id;
}

// CreateItem casts what it makes of this kind to ZItem, so the class has to be ZItem or one
// derived from it.
std::int32_t ZItemTemplate::GetTemplateKind() const { return ZItem::kClassConstant; }

void ZItemTemplate::OnInitStage0() {
  // Templates are placed disabled; an enabled plain template is a stray copy.
  if (!(m_pBaseGeom->GetFlags() & kGeomDisabled)) DeleteGeom(this);
}

void ZItemTemplate::CopyFrom(ZGEOM* other) {
  ZGROUP::CopyFrom(other);
  // Another class, or no geom at all, gets no further than the group's own copying. The state
  // table is not carried over: its references name geoms of the other template, and state events
  // below this one register themselves in ZItemState::OnInit.
  if (!other || other->GetClassInfo() != GetClassInfo()) return;
  auto* source = static_cast<ZItemTemplate*>(other);
  m_CarryKind = source->m_CarryKind;
  m_ItemSize = source->m_ItemSize;
  m_lPhysicsMaterial = source->m_lPhysicsMaterial;
  m_bImpactEvents = source->m_bImpactEvents;
}

// Makes one item below parent and runs its init stages; null when the pool is full or the item did
// not survive them. With overrideSeeable the caller's seeable is set either way. Without it a
// seeable template turns the item visible, and any other leaves the item's own setting alone.
ZItem* ZItemTemplate::CreateItem(ZGROUP* parent, std::uint32_t /*tag*/, bool overrideSeeable, bool seeable) {
  const std::int32_t kind = GetTemplateKind();
  VQ_ASSERT_MSG(FindGeomClass(GetGeomClassRegistry(), kind) != nullptr, "item class is not registered");
  // Checked before anything is created, so a full pool leaves no half-made item behind.
  if (ZItem::GetItemCount() >= ZItem::kMaxItems) {
    Log("Items: the item pool serves %d items; \"%s\" makes no more", ZItem::kMaxItems,
        m_pBaseGeom->GetDisplayName());
    return nullptr;
  }
  VQ_ASSERT_MSG(parent != nullptr, "an item needs a parent group");
  ZGEOM* geom = parent->CreateChildGeomFrom(m_pBaseGeom->GetDisplayName(), this, kind, 1);
  VQ_ASSERT_MSG(geom != nullptr, "item creation failed");
  auto* item = static_cast<ZItem*>(geom);
  // Init code can delete the item, so the reference is taken first and compared afterwards; the
  // pointer alone could not show it.
  const ZGEOMREF ref = GetRefFromGeom(item);
  // Set before the init stages so that they can already reach the template.
  item->SetTemplate(GetRefFromGeom(this));
  if (!item->RunInitStages() || GetGeomFromRef(ref) != item) return nullptr;
  // The item announced itself to the game data when it was made.
  if (overrideSeeable)
    item->SetSeeable(seeable);
  else if (m_bSeeable)
    item->SetSeeable(true);
  return item;
}

// --- State table

ZGEOM* ZItemTemplate::StateEntryGeom(const RefWord* element) { return GetGeomFromRef(ZGEOMREF(element[1])); }

// Splits the mask into one entry for each bit, since the lookups compare whole keys. A mask of
// 0x05 adds the keys 1 and 4, both with the same geom; a mask of 0 adds nothing.
void ZItemTemplate::SetStateGeomForMask(ZGEOM* stateGeom, std::uint32_t mask) {
  const ZGEOMREF ref = GetRefFromGeom(stateGeom);
  for (int i = 0; i < 32; ++i)
    if (mask & (1u << i)) *m_pStateTable->Add(RefWord(1u << i)) = ref;  // Add answers the extra word
}

// Passes the same payload handle to every matching event, so their answers meet in one message and
// the caller reads the result from it. lState has to be a single bit: 0x03 equals no key in the
// table and would reach no event.
void ZItemTemplate::RequestStateAnimations(std::uint32_t data) {
  const ZItemStateMessage* message = ZMessagePayload<ZItemStateMessage>::Resolve(data);
  if (!message) return;
  RefCursor cursor;
  m_pStateTable->BeginIteration(cursor);
  while (RefWord* element = m_pStateTable->NextElement(cursor)) {
    if (std::uint32_t(element[0]) != message->lState) continue;
    ZGEOM* geom = StateEntryGeom(element);
    if (!geom) {
      // Erasing through the cursor lets the loop carry on with the following entry.
      m_pStateTable->EraseAt(cursor);
      continue;
    }
    if (ZEventBase* event = itemtemplate::StateEventOf(geom))
      event->SendMessage(32, data, itemmsg::MSG_ITEMGETANIMNAME.Id());
  }
}

bool ZItemTemplate::AcceptStateMessage(std::uint32_t /*data*/) { return true; }

// The data word is the item's reference here, not a payload handle as in the name request. 0 means
// the geom has no state event; the event's answer does not tell whether a copy was made.
int ZItemTemplate::ApplyStateGeom(ZItem* item, ZGEOM* stateGeom) {
  ZEventBase* event = itemtemplate::StateEventOf(stateGeom);
  if (!event) return 0;
  return event->SendMessage(32, GetRefFromGeom(item), itemmsg::MSG_ITEMSETSTATE.Id());
}

// Lists each state once, in table order. Keys are single bits, so one word can remember those
// already seen: entries 1, 4, 1 give 1, 4. The list needs no extra word, hence the 0.
std::unique_ptr<REFTAB> ZItemTemplate::ListAvailableStates() {
  auto list = std::make_unique<REFTAB>(32, 0);
  std::uint32_t seen = 0;
  RefCursor cursor;
  m_pStateTable->BeginIteration(cursor);
  while (RefWord* element = m_pStateTable->NextElement(cursor)) {
    const std::uint32_t key = std::uint32_t(element[0]);
    if (seen & key) continue;
    seen |= key;
    list->Add(RefWord(key));
  }
  return list;
}

// Without a name the key alone decides, even if the entry's geom is gone. With one, a living geom
// of that name must be found, upper and lower case being equal. Dead entries are passed over, not
// erased.
bool ZItemTemplate::HasState(std::uint32_t key, const char* name) {
  RefCursor cursor;
  m_pStateTable->BeginIteration(cursor);
  while (RefWord* element = m_pStateTable->NextElement(cursor)) {
    if (std::uint32_t(element[0]) != key) continue;
    if (!name) return true;
    ZGEOM* geom = StateEntryGeom(element);
    if (geom && geom->GetName() && CompareNoCase(geom->GetName(), name) == 0) return true;
  }
  return false;
}

// Visits every state entry whose geom still exists; entries of dead geoms are erased on the way.
template <class Visit>
static void VisitLiveStateEntries(REFTAB& table, Visit&& visit) {
  RefCursor cursor;
  table.BeginIteration(cursor);
  while (RefWord* element = table.NextElement(cursor)) {
    ZGEOM* geom = GetGeomFromRef(ZGEOMREF(element[1]));
    if (!geom) {
      table.EraseAt(cursor);
      continue;
    }
    visit(element, geom);
  }
}

// Adds to the list without clearing it. The pattern is matched against the display name, whereas
// HasState compares the geom's own name; a null pattern accepts every geom of the state.
void ZItemTemplate::CollectStateGeoms(REFTAB& list, std::uint32_t key, const char* pattern) {
  VisitLiveStateEntries(*m_pStateTable, [&](RefWord* element, ZGEOM* geom) {
    if (std::uint32_t(element[0]) != key) return;
    if (pattern && WildcardCompare(geom->GetBaseGeom()->GetDisplayName(), pattern) != 0) return;
    list.Add(element[1]);
  });
}

void ZItemTemplate::CollectAttachBoxStateGeoms(REFTAB& list) {
  VisitLiveStateEntries(*m_pStateTable, [&](RefWord* element, ZGEOM* geom) {
    // A missing event and one without the interface both end up as null in the cast and are
    // skipped. A geom registered for two states is visited twice.
    auto* state = dynamic_cast<IItemStateEvent*>(itemtemplate::StateEventOf(geom));
    if (state && state->IsAttachBox()) list.Add(element[1]);
  });
}

// --- Position boxes

ZGEOM* ZItemTemplate::GetHandPosBox() {
  ZGEOM* box = FindByPath("PosBox_Hand");
  return box ? box : this;
}

ZGEOM* ZItemTemplate::GetCenterPosBox() {
  ZGEOM* box = FindByPath("PosBox_Center");
  return box ? box : this;
}

// Has no fallback: null tells the caller that the template has no camera box.
ZGEOM* ZItemTemplate::GetCameraPosBox() { return FindByPath("PosBox_Camera"); }

}  // namespace vq
