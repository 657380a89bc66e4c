/*
 * Runs an item that lies in the world or is held: it shows the current state of its template
 * through copied geoms, and keeps its holder, pickup action and vision entry in step. A state
 * change goes through ApplyStateMessage, which drops copies the new state does not use; queued
 * state events are then turned into copies when their time comes, and timed copies are deleted by
 * the frame update. The four lists behind this share one fixed pool, so items beyond its limit are
 * refused and disabled. Deleting a geom or calling a template or holder may delete the item
 * itself, which is why many methods take its ref first and check StillAlive afterwards.
 */
#include "engine/geomsextend/items/ZItem.h"

#include <cstring>
#include <iterator>
#include <string>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/gamedata/ZGameData.h"
#include "engine/enginedata/scene/ZSceneContext.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/events/ZEventBase.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/items/ZItemContainer.h"
#include "engine/geomsextend/items/ZItemLinks.h"
#include "engine/geomsextend/items/ZItemMessages.h"
#include "engine/geomsextend/items/ZItemProperties.h"
#include "engine/geomsextend/items/ZItemScriptHooks.h"
#include "engine/geomsextend/items/ZItemStateMessage.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/geomsextend/items/ZItemTemplateContainer.h"
#include "engine/geomsextend/items/ZItemTemplateWeapon.h"
#include "engine/geomsextend/registry/ZCharacterRegistrations.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZGameDataFactoryBase.h"
#include "engine/system/memory/ZPoolAllocator.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

namespace item {

using itemprops::kBoth;
using itemprops::kSave;
using itemprops::OffsetOf;
using itemprops::PlainField;

// The moving flag: one byte, saved as an integer field.
void MovingField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  // The byte goes through a 32-bit local that starts with the member's value, so a field the
  // stream does not open leaves the member as it was.
  std::int8_t* member = p.Member<std::int8_t>(object);
  std::int32_t v = *member;
  if (stream->BeginField(stream->GetKeyId(p.name), kFieldInt)) stream->SerializeInt(v);
  stream->EndField(kFieldInt);
  *member = std::int8_t(v);
}

// The four geom lists are not in this table; Exchange writes them after these properties.
const RTP::cProperty kProperties[] = {
    {"m_State", kSave, OffsetOf(&ZItem::m_State), &RTP::EnumPropertyHandler, &RTP::EnumPropertyHandler,
     &ItemStateNames()},
    {"m_rTemplate", kBoth, OffsetOf(&ZItem::m_rTemplate), &PlainField<ZGEOMREF>, &PlainField<ZGEOMREF>},
    {"m_bSeeable", kBoth, OffsetOf(&ZItem::m_bSeeable), &PlainField<bool>, &PlainField<bool>},
    {"m_rHolder", kSave, OffsetOf(&ZItem::m_rHolder), &PlainField<ZGEOMREF>, &PlainField<ZGEOMREF>},
    {"m_rAttachBox", kSave, OffsetOf(&ZItem::m_rAttachBox), &PlainField<ZGEOMREF>, &PlainField<ZGEOMREF>},
    {"m_lVisionIndex", kSave, OffsetOf(&ZItem::m_lVisionIndex), &PlainField<std::int32_t>,
     &PlainField<std::int32_t>},
    {"m_fLastRefresh", kSave, OffsetOf(&ZItem::m_fLastRefresh), &PlainField<float>, &PlainField<float>},
    {"m_bMoving", kSave, OffsetOf(&ZItem::m_bMoving), &MovingField, &MovingField},
};

const RTP::cProperty kAmmoProperties[] = {
    {"m_Rounds", kBoth, OffsetOf(&ZItemAmmo::m_Rounds), &PlainField<std::uint32_t>, &PlainField<std::uint32_t>},
};

// A saved list longer than this is damaged: no item holds that many state geoms.
constexpr std::uint32_t kMaxSavedListEntries = 4096;

// Blocks of eight elements; the pool holds one block of each list for this many items, and
// the table objects live in the items themselves.
constexpr int kElementsPerBlock = 8;
constexpr std::size_t kPoolItems = std::size_t(ZItem::kMaxItems);

// Items that hold a place in the pool.
int& PooledItems() {
  static int count = 0;
  return count;
}

// What one allocation takes from the pool: the size rounded up to 16, at least 16, plus the
// header. 40 bytes become 48 plus the header. It must stay constexpr, since it sizes the static
// block, and must not come out lower than what the allocator really takes.
constexpr std::size_t PoolCost(std::size_t bytes) {
  const std::size_t rounded = (bytes + 15) & ~std::size_t(15);
  return ZPoolAllocator::kHeaderSize + (rounded < 16 ? 16 : rounded);
}
// A plain list's block (one word an element); a schedule's (ref, key, link pair) and its
// free-slot table's block.
constexpr std::size_t kItemPoolBytes =
    kPoolItems * (2 * PoolCost(sizeof(RefBlock) + sizeof(RefWord) * kElementsPerBlock) +
                  2 * PoolCost(sizeof(RefBlock) + sizeof(RefWord) * 4 * kElementsPerBlock) +
                  2 * PoolCost(sizeof(RefBlock) + sizeof(RefWord) * kElementsPerBlock));

// The localised pickup text: "Pickup" of "AllLevels/Actions" with the item's short name
// ("Shortname" of "AllLevels/Items/<template>"); the template's name stands in for texts the
// level does not have.
std::string PickupText(const char* templateName) {
  // These two defaults serve when there is no system interface or engine database: the text is
  // then just the template's name.
  std::string shortName = templateName;
  std::string pattern = "%s";
  if (g_pSys) {
    auto* database = dynamic_cast<ZEngineDataBase*>(g_pSys->GetEngineDataBase());
    if (database) {
      const std::string folder = std::string("AllLevels/Items/") + templateName;
      shortName = database->Resources().GetText(folder.c_str(), "Shortname");
      pattern = database->Resources().GetText("AllLevels/Actions", "Pickup");
    }
  }
  return ZItem::FormatPickupText(pattern.c_str(), shortName.c_str(), templateName);
}

}  // namespace item

ZGeomClassEntry& ZItem::StaticClassEntry() { return geomclass::ZItem; }
ZGeomClassEntry& ZItemAmmo::StaticClassEntry() { return geomclass::ZItemAmmo; }

// Built on first use, so the pool is there before the first item's lists ask for it, whatever the
// order of static initialisation.
ZPoolAllocator& ZItem::ItemPool() {
  alignas(16) static unsigned char s_Block[item::kItemPoolBytes];
  static ZPoolAllocator s_ItemMemoryAllocator(s_Block, sizeof s_Block, "ZItem::s_ItemMemoryAllocator");
  return s_ItemMemoryAllocator;
}

// The name is put in by text replacement, not by a printf call, so further percent signs in the
// level's text stay plain characters. Only the first "%s" is replaced: "Take %s" with "Key" gives
// "Take Key". A null pattern counts as empty, and a null name just removes the marker.
std::string ZItem::FormatPickupText(const char* pattern, const char* shortName, const char* owner) {
  std::string text = pattern ? pattern : "";
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, shortName ? shortName : "");
  if (text.size() > kMaxActionText) {
    Log("Items: the pickup text of \"%s\" is longer than %zu characters; it is cut", owner, kMaxActionText);
    text.resize(kMaxActionText);
  }
  return text;
}

// --- Life

int ZItem::GetItemCount() { return item::PooledItems(); }

ZItem::ZItem()
    : m_StateGeoms(&ItemPool(), item::kElementsPerBlock, 0),
      m_ReuseGeoms(&ItemPool(), item::kElementsPerBlock, 0),
      m_RemoveSchedule(&ItemPool(), item::kElementsPerBlock, 0),
      m_ActivateSchedule(&ItemPool(), item::kElementsPerBlock, 0) {
  InstallItemScriptHooks();
  // An item over the limit is still constructed, but its lists must stay empty, as the pool is
  // sized for kMaxItems. The flag is what the scheduling, state and load methods test, and
  // OnInitStage3 disables the item because of it.
  m_bPoolRefused = item::PooledItems() >= kMaxItems;
  if (!m_bPoolRefused) ++item::PooledItems();
  if (g_pGameData) g_pGameData->AddWorldItem(this);
}

ZItem::~ZItem() {
  // Only an item that took a place gives one back; otherwise a refused item would lower the count
  // and let too many in later.
  if (!m_bPoolRefused) --item::PooledItems();
  if (g_pGameData) g_pGameData->RemoveWorldItem(this);
  // The copies the states made go with the item; taken out first, as deleting one may ask
  // the item again.
  std::vector<ZGEOMREF> copies;
  RefCursor cursor;
  m_StateGeoms.BeginIteration(cursor);
  while (RefWord* element = m_StateGeoms.NextElement(cursor)) copies.push_back(ZGEOMREF(element[0]));
  m_StateGeoms.Clear();
  m_ReuseGeoms.Clear();
  m_RemoveSchedule.Clear();
  m_ActivateSchedule.Clear();
  // Each ref is looked up just before its deletion, as a pointer kept from before could dangle
  // once an earlier copy has gone.
  for (ZGEOMREF ref : copies) DeleteGeom(GetGeomFromRef(ref));
}

const RTP::cDescriptor* ZItem::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{ZGROUP::GetPropertyDescriptor(), item::kProperties,
                                           int(std::size(item::kProperties))};
  return &descriptor;
}

// Game time in seconds, from ticks of 1/1024: 1536 ticks are 1.5. Without a scene it is 0. The
// keys of both schedules are points on this clock.
float ZItem::Now() {
  ZSceneServices* scene = FindSceneServices();
  return scene ? float(scene->GetGameTime()) / 1024.0f : 0.0f;
}

// --- Scene values

static constexpr ZSceneValue kZItemValueRows[] = {
    {"m_rTemplate", ZSceneValueType::kGeoms},
    {"m_bSeeable", ZSceneValueType::kBool},
};
const ZSceneValues ZItem::s_SceneValues{kZItemValueRows, std::size(kZItemValueRows)};

// Takes only the single-value property; the template arrives as a list of geoms through
// SetSceneArray. False means an unknown key or a value that is not an integer.
bool ZItem::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::int32_t flag = 0;
  if (sceneprop::Is(stream, value.key, "m_bSeeable")) {
    if (!sceneprop::AsInt(value, flag)) return false;
    m_bSeeable = flag != 0;
    return true;
  }
  return false;
}

bool ZItem::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_rTemplate")) return false;
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, GetBaseGeom()->GetDisplayName())) return false;
  // Only the first geom of the list counts, and an empty list clears the template.
  m_rTemplate = refs.empty() ? 0 : refs.front();
  if (m_rTemplate && !ZItemTemplate::IsKindOfItemTemplate(GetGeomFromRef(m_rTemplate))) {
    Log("Items: the template of \"%s\" is not an item template; the item has none", GetBaseGeom()->GetDisplayName());
    // The property still counts as handled here, so the answer is true; OnInitStage3 later
    // disables an item left without a template.
    m_rTemplate = 0;
  }
  return true;
}

// The copies figure counts list entries, so it can include refs whose geom has gone but which no
// walk has dropped yet. The pending figure adds up both schedules.
void ZItem::DescribeSelf(std::string& out) const {
  const char* state = ItemStateNames().NameOf(m_State);
  ZGEOM* templ = GetGeomFromRef(m_rTemplate);
  ZGEOM* holder = GetGeomFromRef(m_rHolder);
  auto* self = const_cast<ZItem*>(this);
  out += std::string("state=") + (state ? state : "?") + " template=" +
         (templ ? templ->GetBaseGeom()->GetDisplayName() : "none") + " holder=" +
         (holder ? holder->GetBaseGeom()->GetDisplayName() : "none") + " seeable=" + (m_bSeeable ? "1" : "0") +
         " copies=" + std::to_string(self->m_StateGeoms.GetCount()) +
         " pending=" + std::to_string(self->m_ActivateSchedule.GetCount() + self->m_RemoveSchedule.GetCount());
}

// --- Init stages and frames

// Whether the scene is restoring a saved game: the item's actions, update event and state
// copies come back with it.
static bool ItemRestoring() {
  ZSceneServices* scene = FindSceneServices();
  return scene && scene->IsRestoringSavedGame();
}

void ZItem::OnInitStage1() {
  if (ZGeomEventHeader* events = GetEventList()) events->m_Flags |= ZGeomEventHeader::kRenderNotify;
  // A restored item has its actions and update event from the saved game: also one made
  // while the game ran, which the restore makes again and brings through its stages after
  // its saved state is loaded.
  if (ItemRestoring() || !m_bFirstInit) return;
  SetupPickupAction();
  // Switched on without looking at the schedules; OnFrameUpdate switches it off again when it
  // finds nothing to wait for.
  EnableGeomUpdate(kEventFrameUpdate);
}

// Brings the item to life once its template and holder can be looked up. A fresh item applies its
// state, then makes its queued copies, then joins its holder; a restored one only has its holder
// set up again. The three refusals come first, so a disabled item never reaches its template or
// holder here.
void ZItem::OnInitStage3() {
  if (m_bPoolRefused) {
    Log("Items: the item pool serves %d items; \"%s\" is left out and disabled", kMaxItems,
        GetBaseGeom()->GetDisplayName());
    Disable();
    return;
  }
  ZItemTemplate* templ = GetTemplate();
  if (!templ) {
    Log("Items: \"%s\" has no template; it is disabled", GetBaseGeom()->GetDisplayName());
    Disable();
    return;
  }
  if (!AcceptsTemplate(templ)) {
    // Level data that pairs an item with a template of another kind: the item stays out.
    Log("Items: \"%s\" cannot be made from the template \"%s\"; it is disabled", GetBaseGeom()->GetDisplayName(),
        templ->GetBaseGeom()->GetDisplayName());
    Disable();
    return;
  }
  // Taken while the item surely exists; after a deletion the pointer alone could not tell whether
  // it is still the same object.
  const ZGEOMREF self = GetRefFromGeom(this);
  // A restored item comes back with the copies of its state (they are scene geoms, saved with
  // the scene): applying the state again would make each a second time.
  if (ItemRestoring()) m_bFirstInit = false;
  if (m_bFirstInit) {
    ZItemStateMessage message;
    message.lState = m_State;
    // Called directly because SetState returns early when the asked state equals m_State, which is
    // the case here.
    ApplyStateMessage(message);
    if (!StillAlive(self, this)) return;
  }

  const ZGEOMREF holder = m_rHolder;
  // Cleared because SetHolder returns at once when it is given the holder the item already has,
  // and the set-up would be skipped.
  m_rHolder = 0;
  if (m_bFirstInit) {
    m_bFirstInit = false;
    // The queued copies are made before the holder is told, so the attach box is already chosen
    // when the holder receives the item.
    UpdateStates();
    SetHolder(holder, nullptr, true, true);
  } else {
    // Without notification: the holder gets no message to add the item to its inventory. A visible
    // item held by a character goes to the group the character is in; in other cases the null
    // parent makes SetHolder use the item's present group.
    ZGROUP* parent = nullptr;
    ZGEOM* holderGeom = GetGeomFromRef(holder);
    if (!(GetBaseGeom()->GetFlags() & kGeomExcluded) && holderGeom && holderGeom->IsKindOf<ZLNKOBJ>())
      parent = holderGeom->GetBaseGeom()->GetParentGroup();
    // A restored record has the dynamic and roaming flags the saved game gave it: the holder is
    // set up again around them. (The set-up does not always leave them as the holder's group
    // would give them now: an item a container makes at set-up goes in before the container
    // becomes dynamic, and keeps its own flags.)
    m_bKeepRecordFlags = m_bStateLoaded;
    // Used up here, so the saved flags are kept for this one set-up and later holder changes set
    // them as usual.
    m_bStateLoaded = false;
    SetHolder(holder, parent, false, true);
    if (!StillAlive(self, this)) return;
    m_bKeepRecordFlags = false;
  }
  if (!StillAlive(self, this)) return;

  // The new box applies at once, even while a scene load defers updates.
  auto* context = dynamic_cast<ZSceneContext*>(FindSceneServices());
  const bool deferring = context && context->IsDeferringUpdates();
  if (deferring) context->EndDeferUpdates();
  UpdateBounds();
  if (deferring) context->BeginDeferUpdates();
}

void ZItem::UpdateBounds() {
  ZItemTemplate* templ = GetTemplate();
  if (!templ) {
    ZGROUP::UpdateBounds();
    return;
  }
  // The item takes its extent from the template and not from its own copies, so the template's
  // bounds are brought up to date before they are read.
  templ->UpdateChildGroupBounds();
  GetBaseGeom()->SetCenter(templ->GetBaseGeom()->GetCenter());
  GetBaseGeom()->SetSize(templ->GetBaseGeom()->GetSize());
  GetBaseGeom()->SetRadius(templ->GetBaseGeom()->GetRadius());
}

void ZItem::RequestUpdates() { EnableGeomUpdate(kEventFrameUpdate); }

void ZItem::OnFrameUpdate() {
  const ZGEOMREF self = GetRefFromGeom(this);
  const float now = Now();
  // VisionUpdate clears m_bMoving, so each call of MarkSeeableMoving leads to at most one refresh
  // from here.
  if (m_bMoving && now - m_fLastRefresh > kSeeableRefreshSeconds) {
    VisionUpdate();
    m_fLastRefresh = now;
  }
  // A moving item keeps its updates until its refresh has run.
  if (m_RemoveSchedule.GetCount() == 0 && m_ActivateSchedule.GetCount() == 0 && !m_bMoving)
    DisableGeomUpdate(kEventFrameUpdate);
  // This runs after the decision to stop updates, because work done here may schedule something
  // new and switch them on again; the other order could leave that entry waiting with updates off.
  // Expired copies go before new ones are made.
  ProcessScheduledEvents();
  if (StillAlive(self, this)) ProcessScheduledStates();
}

// --- States

bool ZItem::SetState(ITEMSTATE state, ZItemStateMessage* data) {
  // Asking for the present state succeeds without touching the copies or the schedules.
  if (state == m_State) return true;
  const bool disabled = (GetBaseGeom()->GetFlags() & kGeomDisabled) != 0;
  // Hiding and showing happen before the template is asked. If the template has no such state, the
  // answer is false and m_State stays, but the item has still been disabled or enabled.
  if (state == IS_HIDE) {
    if (!disabled) Disable();
  } else if (disabled) {
    Enable();
  }
  ZItemTemplate* templ = GetTemplate();
  if (!templ || !templ->HasState(state)) return false;
  ZItemStateMessage local;
  // A caller that passes its own message gets the item's ref and the animation name back in it.
  ZItemStateMessage& message = data ? *data : local;
  message.lState = state;
  ApplyStateMessage(message);
  // True tells that the message was handed on; the template may still have turned it down, in
  // which case m_State is unchanged.
  return true;
}

// The heart of a state change: the template accepts or refuses, unwanted copies go, the template
// requests its animations, and whatever is due is copied. A refusal leaves the item exactly as it
// was, apart from the ref written into the message.
void ZItem::ApplyStateMessage(ZItemStateMessage& message) {
  ZItemTemplate* templ = GetTemplate();
  if (!templ || m_bPoolRefused) return;
  const ZGEOMREF self = GetRefFromGeom(this);
  message.rItem = self;
  ZMessagePayload<ZItemStateMessage> payload(message);
  const std::uint32_t data = payload.Handle();
  // From here on the message is read through the handle the template was given, so changes the
  // template makes by way of it are seen. That is why m_State comes from this view and not from
  // the argument.
  const ZItemStateMessage& sent = *ZMessagePayload<ZItemStateMessage>::Resolve(data);
  if (!templ->AcceptStateMessage(data)) return;
  m_State = ITEMSTATE(sent.lState);

  // The copies of the previous state go, unless the new state has a state geom of their name
  // (a camera also survives the change to IS_ACTIVATE).
  std::vector<ZGEOMREF> doomed;
  RefCursor cursor;
  m_StateGeoms.BeginIteration(cursor);
  while (RefWord* element = m_StateGeoms.NextElement(cursor)) {
    ZGEOM* geom = GetGeomFromRef(ZGEOMREF(element[0]));
    if (!geom) {
      m_StateGeoms.EraseAt(cursor);
      continue;
    }
    // A copy whose name also occurs in the new state stays, and FindPartByName can hand it out if
    // it is in the reuse list.
    if (templ->HasState(m_State, geom->GetName())) continue;
    if (m_State == IS_ACTIVATE && geom->IsKindOf<ZCAMERA>()) continue;
    // Only collected here and deleted after the walk, because a deletion may call back into the
    // item and change the list under the cursor.
    doomed.push_back(ZGEOMREF(element[0]));
    m_StateGeoms.EraseAt(cursor);
  }
  for (ZGEOMREF ref : doomed) {
    // A removal time the copy still had stays in m_RemoveSchedule; ProcessScheduledEvents drops
    // such an entry when it finds the geom gone.
    m_ReuseGeoms.Remove(RefWord(ref));
    DeleteGeom(GetGeomFromRef(ref));
  }
  if (!StillAlive(self, this)) return;

  templ->RequestStateAnimations(data);
  if (!StillAlive(self, this)) return;
  message.strAnimName = sent.strAnimName;
  // Events whose time has already come are copied now, so the new state does not have to wait for
  // the next frame update.
  ProcessScheduledStates();
}

// The time is a point on the game clock and not a delay: ProcessScheduledStates compares it with
// Now(). A state due in 2 seconds is passed as Now() + 2.
void ZItem::ScheduleState(ZEventBase* event, float seconds) {
  if (!event || m_bPoolRefused) return;
  // Needed because OnFrameUpdate switches itself off while both schedules are empty, and the entry
  // would then not be looked at.
  RequestUpdates();
  // Entries of equal time keep the order in which they were scheduled.
  m_ActivateSchedule.InsertSorted(RefWord(event->GetRef()), seconds, LINKSORTREFTAB::kInsertAfterEqual);
}

// Sets the game time at which a copy is deleted again, on the same clock as ScheduleState.
void ZItem::ScheduleEvent(ZGEOMREF stateGeom, float seconds) {
  if (m_bPoolRefused) return;
  RequestUpdates();
  m_RemoveSchedule.InsertSorted(RefWord(stateGeom), seconds, LINKSORTREFTAB::kInsertAfterEqual);
}

void ZItem::ProcessScheduledStates() {
  const ZGEOMREF self = GetRefFromGeom(this);
  const float now = Now();
  for (;;) {
    // The walk starts anew each round, since applying a state geom may add or remove entries and a
    // kept cursor would be stale.
    RefCursor cursor;
    m_ActivateSchedule.BeginIteration(cursor);
    RefWord* element = m_ActivateSchedule.NextElement(cursor);
    // The list is sorted, so the first entry still in the future ends the work. With keys 3, 5 and
    // 9 at time 5, the first two are applied and 9 waits.
    if (!element || m_ActivateSchedule.GetKey(element) > now) return;
    ZEventBase* event = GetEventFromRef(ZEVENTREF(element[0]));
    // Taken off before it is applied, so a nested call from the template does not apply the same
    // event again.
    m_ActivateSchedule.EraseAt(cursor);
    // A state event that went (its template geom deleted) has nothing left to copy.
    if (!event || !event->GetOwner()) continue;
    ZItemTemplate* templ = GetTemplate();
    if (!templ) continue;
    templ->ApplyStateGeom(this, event->GetOwner());
    if (!StillAlive(self, this)) return;
  }
}

void ZItem::ProcessScheduledEvents() {
  const float now = Now();
  for (;;) {
    RefCursor cursor;
    m_RemoveSchedule.BeginIteration(cursor);
    RefWord* element = m_RemoveSchedule.NextElement(cursor);
    if (!element) return;
    const ZGEOMREF ref = ZGEOMREF(element[0]);
    ZGEOM* geom = GetGeomFromRef(ref);
    // An entry whose geom has gone is dropped whatever its time, so it cannot hold up those behind
    // it. A live one that is not yet due ends the loop.
    if (geom && m_RemoveSchedule.GetKey(element) > now) return;
    m_RemoveSchedule.EraseAt(cursor);
    if (!geom) continue;
    // The ref leaves both lists before the deletion, so code that asks the item meanwhile does not
    // meet a dying copy.
    m_ReuseGeoms.Remove(RefWord(ref));
    m_StateGeoms.Remove(RefWord(ref));
    DeleteGeom(geom);
  }
}

// Applies each queued state event without regard to its time, unlike ProcessScheduledStates, so a
// new item is complete when its set-up ends. Then it chooses the geom by which the item is held or
// put down.
void ZItem::UpdateStates() {
  const ZGEOMREF self = GetRefFromGeom(this);
  for (;;) {
    RefCursor cursor;
    m_ActivateSchedule.BeginIteration(cursor);
    RefWord* element = m_ActivateSchedule.NextElement(cursor);
    if (!element) break;
    ZEventBase* event = GetEventFromRef(ZEVENTREF(element[0]));
    m_ActivateSchedule.EraseAt(cursor);
    ZItemTemplate* templ = GetTemplate();
    if (!event || !event->GetOwner() || !templ) continue;
    templ->ApplyStateGeom(this, event->GetOwner());
    if (!StillAlive(self, this)) return;
  }
  ZItemTemplate* templ = GetTemplate();
  if (!templ) return;
  ZGEOM* ground = nullptr;
  for (ZBaseGeom* child = templ->GetFirstChild(); child && !ground; child = child->GetNextSibling())
    if (child->GetGeom() && WildcardCompare(child->GetDisplayName(), "Ground*") == 0) ground = child->GetGeom();
  // The template's first child named "Ground..." replaces an attach box set before; "PosBox_Hand"
  // is only a fallback for an item that has none.
  if (ground) {
    m_rAttachBox = GetRefFromGeom(ground);
  } else if (!GetAttachBox()) {
    if (ZGEOM* hand = templ->FindByPath("PosBox_Hand")) m_rAttachBox = GetRefFromGeom(hand);
  }
}

// Hands over a reusable copy by name, ignoring case, and forgets it: after this the item no longer
// deletes it, so the caller has to keep or list it. Null when there is no such part; dead refs met
// on the way are dropped.
ZGEOM* ZItem::FindPartByName(const char* name) {
  RefCursor cursor;
  m_ReuseGeoms.BeginIteration(cursor);
  while (RefWord* element = m_ReuseGeoms.NextElement(cursor)) {
    const ZGEOMREF ref = ZGEOMREF(element[0]);
    ZGEOM* geom = GetGeomFromRef(ref);
    if (!geom) {
      m_ReuseGeoms.EraseAt(cursor);
      continue;
    }
    if (!name || !geom->GetName() || CompareNoCase(geom->GetName(), name) != 0) continue;
    m_ReuseGeoms.EraseAt(cursor);
    m_StateGeoms.Remove(RefWord(ref));
    // Without this the part would still be deleted when the time set for its earlier use came.
    m_RemoveSchedule.Remove(RefWord(ref));
    return geom;
  }
  return nullptr;
}

// --- Placement

void ZItem::GetCarryTransform(ZMat3& rotation, ZVec3& position) {
  if (GetBaseGeom()->GetFlags() & kGeomExcluded) {
    // On a hand bone: the character gives the transform, also for an item inside a held
    // container.
    ZGEOM* holder = GetHolder();
    // The character knows the container as the thing attached to it, so for an item inside one it
    // is asked about the container. This steps up one level only.
    ZGEOM* carried = this;
    if (holder && holder->IsKindOf<ZItemContainer>()) {
      carried = holder;
      holder = static_cast<ZItem*>(holder)->GetHolder();
    }
    auto* character = holder && holder->IsKindOf<ZLNKOBJ>() ? static_cast<ZLNKOBJ*>(holder) : nullptr;
    // Level data may exclude an item no character holds: it stays where its record is. The
    // character decides where it holds the item (the player holds it at his eye while he
    // looks through a scope).
    ZMat3 local;
    ZVec3 at;
    if (character && character->GetAttachedGeomTransform(GetRefFromGeom(carried), local, at)) {
      // The bone gives the transform in the character's space; the character carries it out.
      ZMat3 world;
      ZVec3 origin;
      // The qualified call takes the plain geom transform, whatever a derived character class
      // makes of GetWorldTransform.
      character->ZGEOM::GetWorldTransform(world, origin);
      // The turn is the bone's followed by the character's, and the position is turned before the
      // origin is added. For an unturned character at (100, 0, 50), a hand at (0, 0, 10) gives
      // (100, 0, 60).
      rotation = local;
      ZMat3::RotateRowsByMat3(rotation, world);
      ZMat3::RotateVec(position, at, world);
      ZVec3::AddTo(position, origin);
      return;
    }
  } else if (ZGEOM* holder = GetHolder(); holder && holder->IsKindOf<ZItemContainer>()) {
    // An item in a container that is not on a hand is where the container is. The recursion
    // depends on holder chains having an end, which SetHolder sees to.
    static_cast<ZItem*>(holder)->GetCarryTransform(rotation, position);
    return;
  }
  GetWorldTransform(rotation, position);
}

// Moves the item so that its attach box, not its origin, lands on the given transform. Without a
// box the item stays where it is.
void ZItem::PlaceByAttachBox(const ZMat3& rotation, const ZVec3& position) {
  ZGEOM* box = GetAttachBox();
  if (!box) return;
  ZMat3 boxRotation, inverse, placed;
  ZVec3 boxPosition, offset;
  box->GetBaseGeom()->GetTransform(boxRotation, boxPosition);
  // The transpose is the inverse only for a pure rotation, so the box must not be scaled.
  ZMat3::Transpose(inverse, boxRotation);
  ZMat3::MulRotateVec(placed, inverse, rotation);
  ZMat3::RotateVec(offset, boxPosition, placed);
  // With nothing turned, a box at (0, 0, 20) in the item and a target of (100, 0, 0), the item
  // goes to (100, 0, -20) and the box ends on the target.
  SetMatrixAndPosition(placed, ZVec3{position.x - offset.x, position.y - offset.y, position.z - offset.z});
}

ZGEOMREF ZItem::SetAttachBox(ZGEOMREF box) {
  const ZGEOMREF previous = m_rAttachBox;
  m_rAttachBox = box;
  return previous;
}

ZGEOM* ZItem::GetAttachBox() const { return GetGeomFromRef(m_rAttachBox); }

// Gives the item's transform relative to the hand bone: the inverse of the attach box's own, so
// that the box coincides with the bone. Without a box this is the identity at the origin.
void ZItem::GetHandAttachOffset(ZMat3& rotation, ZVec3& position, int handBone) {
  ZGEOM* box = GetAttachBox();
  if (!box) {
    ZMat3::SetIdentity(rotation);
    position = {0.0f, 0.0f, 0.0f};
    return;
  }
  ZMat3 boxRotation, inverse;
  ZVec3 boxPosition, inversePosition;
  box->GetBaseGeom()->GetTransform(boxRotation, boxPosition);
  if (handBone == kLeftHandAttacher && box->IsKindOf<ZLNKOBJ>()) {
    // A model that carries its own left-hand attacher bone is held by that bone: the bone's
    // transform in the model goes before the model's own.
    auto* model = static_cast<ZLNKOBJ*>(box);
    const int bone = model->FindBoneByName("L Hand Attacher");
    ZMat3 boneRotation;
    ZVec3 bonePosition;
    // Neither a missing bone nor the root bone 0 counts as an attacher; the box's own transform is
    // then used unchanged.
    if (bone > 0 && model->GetBones() &&
        model->GetBones()->GetBoneTransform(boneRotation, bonePosition, unsigned(bone), *model)) {
      ZMat3 folded;
      ZMat3::MulRotateVec(folded, boneRotation, boxRotation);
      ZVec3 offset;
      ZMat3::RotateVec(offset, bonePosition, boxRotation);
      ZVec3::AddTo(boxPosition, offset);
      // Assigned last, because the offset above still needs the box's rotation from before the
      // bone was folded in.
      boxRotation = folded;
    }
  }
  ZMat3::Transpose(inverse, boxRotation);
  // The inverse of a turn and a shift: the position is turned back and then negated. An unturned
  // box at (0, 0, 20) gives (0, 0, -20).
  ZMat3::RotateVec(inversePosition, boxPosition, inverse);
  inversePosition = {-inversePosition.x, -inversePosition.y, -inversePosition.z};
  ZMat3 turn;
  if (handBone == kRightHandAttacher || handBone == kLeftHandAttacher) {
    ZMat3::SetIdentity(turn);
  } else {
    // For bones other than the two attachers the x and y axes change places: (5, 0, -20) becomes
    // (0, 5, -20).
    turn.row0 = {0.0f, 1.0f, 0.0f};
    turn.row1 = {1.0f, 0.0f, 0.0f};
    turn.row2 = {0.0f, 0.0f, 1.0f};
  }
  ZMat3::MulRotateVec(rotation, inverse, turn);
  ZMat3::RotateVec(position, inversePosition, turn);
}

ZBaseGeom* ZItem::RemoveChildren(std::int32_t classConstant) {
  // Takes the first child anew each time, so it ends only because a deletion unlinks the child.
  // Children without a geom are deleted as bare records.
  while (ZBaseGeom* child = GetFirstChild()) {
    if (ZGEOM* geom = child->GetGeom()) {
      DeleteGeom(geom);
    } else {
      child->Delete();
    }
  }
  // Class 0 asks only for the clearing; any other value also creates one new child of that class,
  // and null then means it could not be made.
  if (classConstant == 0) return nullptr;
  ZGEOM* created = CreateChildGeom("NewObject", classConstant, 1);
  return created ? created->GetBaseGeom() : nullptr;
}

// --- Template and holder

ZItemTemplate* ZItem::GetTemplate() const {
  // The kind is checked at every call, which is what makes the cast valid; a ref to something else
  // counts as no template.
  ZGEOM* geom = GetGeomFromRef(m_rTemplate);
  return ZItemTemplate::IsKindOfItemTemplate(geom) ? static_cast<ZItemTemplate*>(geom) : nullptr;
}

bool ZItem::AcceptsTemplate(const ZGEOM* templ) const { return ZItemTemplate::IsKindOfItemTemplate(templ); }

// Replaces the template and answers the previous one. A ref that is not an item template is stored
// as 0. The old copies are deleted while the old template is still set, and the new one is stored
// only if the item survived that.
ZGEOMREF ZItem::SetTemplate(ZGEOMREF templ) {
  if (!ZItemTemplate::IsKindOfItemTemplate(GetGeomFromRef(templ))) templ = 0;
  std::vector<ZGEOMREF> copies;
  RefCursor cursor;
  m_StateGeoms.BeginIteration(cursor);
  while (RefWord* element = m_StateGeoms.NextElement(cursor)) copies.push_back(ZGEOMREF(element[0]));
  m_StateGeoms.Clear();
  const ZGEOMREF self = GetRefFromGeom(this);
  for (ZGEOMREF ref : copies) {
    m_ReuseGeoms.Remove(RefWord(ref));
    DeleteGeom(GetGeomFromRef(ref));
  }
  const ZGEOMREF previous = m_rTemplate;
  if (!StillAlive(self, this)) return previous;
  m_rTemplate = templ;
  SetState(IS_NORMAL);
  return previous;
}

void ZItem::ReportWorldItem(bool inWorld) {
  if (!g_pGameData) return;
  if (inWorld) {
    g_pGameData->AddWorldItem(this);
  } else {
    g_pGameData->RemoveWorldItem(this);
  }
}

bool ZItem::WouldHoldItself(const ZGEOM* holder) const {
  // Items hold items only through containers, and no chain is longer than the items there are.
  for (int step = 0; holder && step <= kMaxItems; ++step) {
    if (holder == this) return true;
    // A holder that is not an item, such as a character, ends the chain, because only items are
    // followed further.
    if (!holder->IsKindOf<ZItem>()) return false;
    holder = static_cast<const ZItem*>(holder)->GetHolder();
  }
  // A null holder means the chain ended with nobody. One still running after the step limit must
  // circle without passing through this item, and is treated as a loop too.
  return holder != nullptr;
}

// Passes the item from one holder to another and brings everything that depends on it into line:
// inventories, world list, vision, parent group, flags and actions. The answer is the previous
// holder, also when a message handler deleted the item on the way.
ZGEOMREF ZItem::SetHolder(ZGEOMREF holder, ZGROUP* parent, bool notify, bool vision) {
  // Only a real holder is skipped when unchanged. Holder 0 goes through again, so a free item can
  // still be moved to another parent or have its actions renewed.
  if (holder != 0 && holder == m_rHolder) return holder;
  const ZGEOMREF previous = m_rHolder;
  ZGEOM* oldHolder = GetGeomFromRef(m_rHolder);
  ZGEOM* newHolder = GetGeomFromRef(holder);
  // An item held by itself, or by a container it holds (a damaged save), would be carried by
  // itself: it is held by nobody instead.
  if (newHolder && WouldHoldItself(newHolder)) {
    Log("Items: \"%s\" cannot be held by \"%s\", which it holds itself; it is held by nobody",
        GetBaseGeom()->GetDisplayName(), newHolder->GetBaseGeom()->GetDisplayName());
    newHolder = nullptr;
  }
  if (!newHolder) holder = 0;
  const ZGEOMREF self = GetRefFromGeom(this);
  if (notify && holder != previous) {
    if (oldHolder) oldHolder->HandleMessage(charmsg::MSG_REMOVEITEMFROMINVENTORY.Id(), self, this);
    if (!StillAlive(self, this)) return previous;
    // Looked up again, since the old holder's handler may have deleted the new one.
    newHolder = GetGeomFromRef(holder);
    if (newHolder) newHolder->HandleMessage(charmsg::MSG_ADDITEMTOINVENTORY.Id(), self, this);
    if (!StillAlive(self, this)) return previous;
  }
  // Stored after both messages, so their handlers still see the previous holder in the item.
  m_rHolder = holder;
  ZSceneServices* scene = FindSceneServices();
  const bool loading = scene && !scene->IsSceneLoaded();
  // During a scene load neither the world list nor vision is touched from here.
  if (!loading) {
    if (holder) {
      ReportWorldItem(false);
      if (m_bSeeable) VisionRemove();
    } else {
      ReportWorldItem(true);
      if (m_bSeeable && vision) VisionUpdate();
    }
  }

  if (!parent) parent = GetBaseGeom()->GetParentGroup();
  if (parent) {
    ZBaseGeom* record = GetBaseGeom();
    if (parent->GetBaseGeom()->IsDynamicOrOwned()) {
      // The record takes the dynamic and roaming flags of its surroundings: set below a dynamic or
      // owned parent, cleared below a fixed one, unless a restore asked to keep the saved flags.
      if (!m_bKeepRecordFlags) record->ChangeFlags(0, kGeomDynamic | kGeomRoaming);
      newHolder = GetGeomFromRef(holder);
      // An item held by a character stays in its present group here; one in a container or held by
      // nobody moves to the parent.
      if (!(newHolder && newHolder->IsKindOf<ZLNKOBJ>()) && record->GetParentGroup() != parent)
        parent->AddChildThunk(record, 0);
    } else {
      if (record->GetParentGroup() != parent) parent->AddChildThunk(record, 0);
      if (!m_bKeepRecordFlags) record->ChangeFlags(kGeomDynamic | kGeomRoaming, 0);
    }
  }

  ZItemTemplate* templ = GetTemplate();
  // Pickup is offered only while nobody holds the item and its template can be carried.
  SetActionEnabled(holder == 0 && templ && templ->GetCarryKind() != IH_NONE);
  if (IsKindOf<ZItemContainer>()) EnableContainerActions(holder == 0 && templ);
  return previous;
}

// --- Actions

ZEventBase* ZItem::FindAction(int kind) {
  IItemActions* actions = FindItemActions();
  return actions ? actions->FindAction(*this, kind) : nullptr;
}

int ZItem::GetPickupPriority() const {
  // Starts at 200 and loses 5 each for two-handed and large, so an item that is both gets 190.
  int priority = 200;
  if (ZItemTemplate* templ = GetTemplate()) {
    if (templ->GetCarryKind() == IH_TWOHANDED) priority -= 5;
    if (templ->GetItemSize() == ITEMSIZE_LARGE) priority -= 5;
  }
  return priority;
}

void ZItem::SetupPickupAction() {
  ZItemTemplate* templ = GetTemplate();
  IItemActions* actions = FindItemActions();
  if (!templ || !actions) return;
  const std::string text = item::PickupText(templ->GetBaseGeom()->GetDisplayName());
  // Tries three ways in turn: an existing pickup action gets the new text, a spare one is turned
  // into a pickup, and only then is a new event used. This way a repeated set-up does not add a
  // second pickup.
  if (ZEventBase* pickup = actions->FindAction(*this, kItemActionPickup)) {
    actions->SetText(pickup, text.c_str());
  } else if (ZEventBase* spare = actions->FindAction(*this, kItemActionSpare)) {
    actions->SetText(spare, text.c_str());
    actions->SetKind(spare, kItemActionPickup, GetPickupPriority());
  } else if (!actions->AddAction(*this, kItemActionPickup, text.c_str(), GetPickupPriority())) {
    Log("Items: \"%s\" could not get its pickup action; the scene's events are used up",
        GetBaseGeom()->GetDisplayName());
    return;
  }
  SetActionEnabled(true);
  // The pickup ends up disabled here; SetHolder enables it in init stage 3 if nobody holds the
  // item.
  if (ZEventBase* pickup = actions->FindAction(*this, kItemActionPickup)) actions->SetEnabled(pickup, false);
}

void ZItem::SetActionEnabled(bool on) {
  ZItemTemplate* templ = GetTemplate();
  // An item that cannot be carried is left alone, even when the call is meant to switch the action
  // off.
  if (!templ || templ->GetCarryKind() == IH_NONE) return;
  IItemActions* actions = FindItemActions();
  if (!actions) return;
  // A template made carryable after the item was set up offers no pickup yet: nothing to
  // switch, and that is not worth stopping the game for.
  if (ZEventBase* pickup = actions->FindAction(*this, kItemActionPickup)) actions->SetEnabled(pickup, on);
}

void ZItem::EnableContainerActions(bool on) {
  IItemActions* actions = FindItemActions();
  if (!GetTemplate() || !actions) return;
  for (int kind : {kItemActionPlace, kItemActionRetrieve})
    if (ZEventBase* action = actions->FindAction(*this, kind)) actions->SetEnabled(action, on);
}

// --- Vision

void ZItem::VisionUpdate() {
  if (IItemVision* vision = FindItemVision()) vision->UpdateItem(*this);
  // Cleared even when there is no vision service, as OnFrameUpdate keeps running for as long as
  // the flag is set.
  m_bMoving = 0;
}

void ZItem::VisionRemove() {
  if (IItemVision* vision = FindItemVision(); vision && IsInVision()) vision->RemoveItem(*this);
}

void ZItem::SetSeeable(bool seeable) {
  m_bSeeable = seeable;
  if (seeable) {
    // A held item is only marked; SetHolder brings it into vision when it is let go.
    if (!m_rHolder) VisionUpdate();
  } else {
    VisionRemove();
  }
}

void ZItem::UpdateSeeable() {
  if (m_bSeeable && IsInVision()) VisionUpdate();
}

// Puts off the vision refresh while the item moves. Each call restarts the wait of
// kSeeableRefreshSeconds, so an item reported again and again is refreshed once the reports have
// stopped for that long.
void ZItem::MarkSeeableMoving() {
  if (!m_bSeeable || !IsInVision()) return;
  m_bMoving = 1;
  m_fLastRefresh = Now();
  RequestUpdates();
}

void ZItem::Delete() {
  // Done while the item still exists, since the vision service is handed the item itself. Nothing
  // may use the item after the next line.
  VisionRemove();
  DeleteGeom(this);
}

// --- Messages and copies

int ZItem::OnMessage(std::uint32_t message, std::uint32_t data) {
  // Id 0 is turned away first, so it cannot match a message whose own id is 0.
  if (message == 0) return 0;
  if (message == itemmsg::MSG_ITEMSETSTATE.Id()) {
    const ZItemStateMessage* sent = ZMessagePayload<ZItemStateMessage>::Resolve(data);
    if (!sent || !GetTemplate()) return 0;
    // Unlike SetState, this applies a state the item already has and does not enable or disable
    // it. The cast lets the sender's message take the item's ref and animation name. The answer is
    // 1 even if the template refuses.
    ApplyStateMessage(const_cast<ZItemStateMessage&>(*sent));
    return 1;
  }
  if (message == itemmsg::MSG_GETAVAILABLESTATES.Id()) {
    const ZItemStatesAnswer* answer = ZMessagePayload<ZItemStatesAnswer>::Resolve(data);
    ZItemTemplate* templ = GetTemplate();
    if (!answer || !templ) return 0;
    std::unique_ptr<REFTAB> states = templ->ListAvailableStates();
    // Emptied first, so an answer object used twice does not gather the states of both calls.
    answer->grftAvailableStates.clear();
    for (int i = 0; i < states->GetCount(); ++i) answer->grftAvailableStates.push_back(std::uint32_t(states->GetAt(i)));
    return 1;
  }
  return ZGROUP::OnMessage(message, data);
}

void ZItem::CopyFrom(ZGEOM* other) {
  ZGROUP::CopyFrom(other);
  if (!other || !other->IsKindOf<ZItem>()) return;
  auto* source = static_cast<ZItem*>(other);
  // Only the refs are copied, not the copies, schedules or flags. The holder is a bare ref until
  // OnInitStage3 passes it to SetHolder, which tells the holder about the new item.
  m_rTemplate = source->m_rTemplate;
  m_rHolder = source->m_rHolder;
}

// --- Saved games

void ZItem::ExchangeList(ISerializerStream* stream, bool writing, const char* countKey, REFTAB& list,
                         bool sorted) {
  // The caller's flag alone decides this cast, so `sorted` may be true only for the two schedules.
  auto* schedule = sorted ? static_cast<LINKSORTREFTAB*>(&list) : nullptr;
  std::vector<std::pair<std::int32_t, float>> entries;
  if (writing) {
    // Times are saved as what remains, since the clock may differ on loading. A key of 125 at time
    // 120 is saved as 5, and loaded at time 40 it becomes 45.
    const float now = Now();
    RefCursor cursor;
    list.BeginIteration(cursor);
    while (RefWord* element = list.NextElement(cursor))
      entries.emplace_back(std::int32_t(element[0]), schedule ? schedule->GetKey(element) - now : 0.0f);
  }
  std::uint32_t count = std::uint32_t(entries.size());
  if (stream->BeginField(stream->GetKeyId(countKey), kFieldUInt)) stream->SerializeUInt(count);
  stream->EndField(kFieldUInt);
  const std::int32_t refKey = stream->GetKeyId("ref");
  const std::int32_t timeKey = stream->GetKeyId("time");
  auto exchangeEntry = [&](std::int32_t& ref, float& remaining) {
    if (stream->BeginField(refKey, kFieldInt)) stream->SerializeInt(ref);
    stream->EndField(kFieldInt);
    if (schedule) {
      if (stream->BeginField(timeKey, kFieldFloat)) stream->SerializeFloat(remaining);
      stream->EndField(kFieldFloat);
    }
  };
  if (writing) {
    for (auto& [ref, remaining] : entries) exchangeEntry(ref, remaining);
    return;
  }
  // A damaged count runs the stream out of fields, which stops the loop.
  for (std::uint32_t i = 0; i < count && !stream->HasError(); ++i) {
    std::int32_t ref = 0;
    float remaining = 0.0f;
    exchangeEntry(ref, remaining);
    // Entries beyond the limit are still read, so the stream stands at the right place for the
    // next list; they are just not kept.
    if (!stream->HasError() && i < item::kMaxSavedListEntries) entries.emplace_back(ref, remaining);
  }
  // Nothing is put into the list unless the whole of it was read without error. A refused item
  // reads its entries too, but may not store them in the pool.
  if (writing || stream->HasError() || m_bPoolRefused) return;
  const float now = Now();
  for (const auto& [ref, remaining] : entries) {
    if (schedule) {
      schedule->InsertSorted(RefWord(std::uint32_t(ref)), now + remaining, LINKSORTREFTAB::kInsertAfterEqual);
    } else {
      list.Add(RefWord(std::uint32_t(ref)));
    }
  }
}

void ZItem::Exchange(ISerializerStream* stream, bool writing) {
  ZGROUP::Exchange(stream, writing);
  if (!writing) {
    // Together these send OnInitStage3 down its restore path: the state is not applied a second
    // time, and the saved record flags survive the holder's set-up.
    m_bFirstInit = false;
    m_bStateLoaded = true;
  }
  // The key names do not match the members they hold: "m_pStateRemoveCount" goes with m_StateGeoms
  // and "m_pDeactivateStatesCount" with m_RemoveSchedule. Keys and order must stay as they are for
  // existing saves to load.
  ExchangeList(stream, writing, "m_pStateRemoveCount", m_StateGeoms, false);
  ExchangeList(stream, writing, "m_pStateReuseCount", m_ReuseGeoms, false);
  ExchangeList(stream, writing, "m_pDeactivateStatesCount", m_RemoveSchedule, true);
  ExchangeList(stream, writing, "m_pActivateStatesCount", m_ActivateSchedule, true);
}

// --- The other item kinds

const RTP::cDescriptor* ZItemAmmo::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{ZItem::GetPropertyDescriptor(), item::kAmmoProperties,
                                           int(std::size(item::kAmmoProperties))};
  return &descriptor;
}

bool ZItemAmmo::AcceptsTemplate(const ZGEOM* templ) const { return templ && templ->IsKindOf<ZItemTemplateAmmo>(); }

void ZItemAmmo::CopyFrom(ZGEOM* other) {
  ZItem::CopyFrom(other);
  if (other && other->IsKindOf<ZItemAmmo>()) m_Rounds = static_cast<ZItemAmmo*>(other)->m_Rounds;
}

// Ammunition ranks 5 above an item of the same size and grip: 205 at most, 195 when large and
// two-handed.
int ZItemAmmo::GetPickupPriority() const { return ZItem::GetPickupPriority() + 5; }

std::uint32_t ZItemAmmo::RemoveRounds(std::uint32_t n) {
  // Limited to what is there, as the unsigned count would otherwise wrap round. Asking 50 of 30
  // gives 30 and leaves 0; the caller must use the answer, not its request.
  if (n > m_Rounds) n = m_Rounds;
  m_Rounds -= n;
  return n;
}

static constexpr ZSceneValue kZItemAmmoValueRows[] = {
    {"m_Rounds", ZSceneValueType::kInt},
};
const ZSceneValues ZItemAmmo::s_SceneValues{kZItemAmmoValueRows, std::size(kZItemAmmoValueRows), &ZItem::s_SceneValues};

bool ZItemAmmo::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (!sceneprop::Is(stream, value.key, "m_Rounds")) return ZItem::SetSceneProperty(stream, value);
  std::int32_t rounds = 0;
  if (!sceneprop::AsInt(value, rounds)) return false;
  // Tested before the cast, which would turn -1 into 4294967295 rounds. The property counts as
  // handled, so the answer stays true.
  if (rounds < 0) {
    Log("Items: \"%s\" cannot hold %d rounds; it keeps %u", GetBaseGeom()->GetDisplayName(), rounds, m_Rounds);
    return true;
  }
  m_Rounds = std::uint32_t(rounds);
  return true;
}

}  // namespace vq
