/*
 * Turns a state event's authored values into a live copy of geometry for an item. The values
 * arrive through SetSceneProperty and SetSceneArray and must be in place before OnInit hands
 * m_States to the parent template. After that OnMessage drives the work in two steps: the name
 * request is answered at once and schedules this event on the item, and the later set-state
 * message runs Apply. Apply clones or creates the geometry, places it, initialises it and
 * announces it to its geoms. Those calls can delete geoms, so references are held across them and
 * resolved again.
 */
#include "engine/geomsextend/items/ZItemState.h"

#include <iterator>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/buffers/ZEventBuffer.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsbase/services/ZSceneServices.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/items/ZItemMessages.h"
#include "engine/geomsextend/items/ZItemProperties.h"
#include "engine/geomsextend/items/ZItemStateMessage.h"
#include "engine/geomsextend/items/ZItemTemplate.h"
#include "engine/geomsextend/items/ZItemTemplateAmmo.h"
#include "engine/serializerlib/ZPackedItemReader.h"
#include "engine/system/interface/ZSysInterface.h"
#include "engine/system/modules/ZRenderModule.h"
#include "engine/zstdlib/text/ZMessageId.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

// Both classes name the same value table, because the projectile variant adds no fields of its
// own. Only the address of s_SceneValues is passed, so its definition can stand further down.
VQ_ROUTINE_CLASS_WITH_VALUES(ZItemState, ZGEOM, ItemState, 0, 0x2a0, &ZItemState::s_SceneValues);
VQ_ROUTINE_CLASS_WITH_VALUES(ZItemStateProjectile, ZGEOM, ItemStateProjectile, 0, 0x2a0, &ZItemState::s_SceneValues);

// The empty body is enough: a call from another file makes the linker keep this object file, and
// with it the class registrations above.
void LinkItemStates() {}

namespace itemstate {

using itemprops::kBoth;
using itemprops::PlainField;

// Measures a member's distance from the ZSerializableBase part of the event, since that is the
// pointer the property handlers receive. The class has several bases, so a distance from the start
// of ZItemState could differ. The probe only lends an aligned address; no event is constructed in
// it.
template <class M>
std::uint32_t OffsetOf(M ZItemState::*member) {
  alignas(ZItemState) static unsigned char probe[sizeof(ZItemState)];
  auto* object = reinterpret_cast<ZItemState*>(probe);
  auto* base = static_cast<ZSerializableBase*>(object);
  return std::uint32_t(reinterpret_cast<const char*>(&(object->*member)) - reinterpret_cast<const char*>(base));
}

// One handler fills both handler columns of the table, so the stream is asked for the direction.
// The name travels as text under the property's key.
void AnimNameField(const RTP::cProperty& p, ISerializerStream* stream, ZSerializableBase* object) {
  ZInternString* member = p.Member<ZInternString>(object);
  if (stream->IsWriting()) {
    member->SaveText(stream, stream->GetKeyId(p.name));
  } else {
    member->LoadText(stream, stream->GetKeyId(p.name));
  }
}

const RTP::cProperty kProperties[] = {
    {"m_States", kBoth, OffsetOf(&ZItemState::m_States), &PlainField<std::uint32_t>, &PlainField<std::uint32_t>},
    {"m_bAttachBox", kBoth, OffsetOf(&ZItemState::m_bAttachBox), &PlainField<bool>, &PlainField<bool>},
    {"m_Destination", kBoth, OffsetOf(&ZItemState::m_Destination), &RTP::EnumPropertyHandler,
     &RTP::EnumPropertyHandler, &ItemDestNames()},
    {"m_fDelay", kBoth, OffsetOf(&ZItemState::m_fDelay), &PlainField<float>, &PlainField<float>},
    {"m_fLifetime", kBoth, OffsetOf(&ZItemState::m_fLifetime), &PlainField<float>, &PlainField<float>},
    {"m_bReusable", kBoth, OffsetOf(&ZItemState::m_bReusable), &PlainField<bool>, &PlainField<bool>},
    {"m_bRemoveOnLeave", kBoth, OffsetOf(&ZItemState::m_bRemoveOnLeave), &PlainField<bool>, &PlainField<bool>},
    {"m_AnimName", kBoth, OffsetOf(&ZItemState::m_AnimName), &AnimNameField, &AnimNameField},
    {"m_rSource", kBoth, OffsetOf(&ZItemState::m_rSource), &PlainField<ZGEOMREF>, &PlainField<ZGEOMREF>},
    {"m_bOnlyInView", kBoth, OffsetOf(&ZItemState::m_bOnlyInView), &PlainField<bool>, &PlainField<bool>},
};

// Which bits the state values may hold: the eight ITEMSTATE values.
constexpr std::uint32_t kAllStates = 0xFF;

ZMessageId s_CameraAdd("Camera_Add");

const char* OwnerName(const ZItemState& state) {
  ZGEOM* owner = state.GetOwnerGeom();
  return owner ? owner->GetBaseGeom()->GetDisplayName() : "<NONAME>";
}

}  // namespace itemstate

const RTP::cDescriptor* ZItemState::GetPropertyDescriptor() const {
  static const RTP::cDescriptor descriptor{ZBaseConRout::GetPropertyDescriptor(), itemstate::kProperties,
                                           int(std::size(itemstate::kProperties))};
  return &descriptor;
}

// --- Scene values

static constexpr ZSceneValue kZItemStateValueRows[] = {
    {"m_States", ZSceneValueType::kInt},        {"m_bAttachBox", ZSceneValueType::kBool},
    {"m_Destination", ZSceneValueType::kString}, {"m_fDelay", ZSceneValueType::kFloat},
    {"m_fLifetime", ZSceneValueType::kFloat},    {"m_bReusable", ZSceneValueType::kBool},
    {"m_bRemoveOnLeave", ZSceneValueType::kBool}, {"m_AnimName", ZSceneValueType::kString},
    {"m_rSource", ZSceneValueType::kGeoms},      {"m_bOnlyInView", ZSceneValueType::kBool},
};
// m_Destination is a string here although the member is an enum; SetSceneProperty translates the
// name.
const ZSceneValues ZItemState::s_SceneValues{kZItemStateValueRows, std::size(kZItemStateValueRows)};

// True means the value was consumed, even if it was refused with a log line. False means the key
// is unknown or the value has the wrong kind. The four flags are the exception: their key counts
// as consumed even when the value is no number, and the member then keeps its setting.
bool ZItemState::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  std::int32_t v = 0;
  float f = 0.0f;
  const char* owner = itemstate::OwnerName(*this);
  auto flag = [&](const char* name, bool& member) {
    if (!sceneprop::Is(stream, value.key, name)) return false;
    if (sceneprop::AsInt(value, v)) member = v != 0;
    return true;
  };
  if (flag("m_bAttachBox", m_bAttachBox) || flag("m_bReusable", m_bReusable) ||
      flag("m_bRemoveOnLeave", m_bRemoveOnLeave) || flag("m_bOnlyInView", m_bOnlyInView))
    return true;
  if (sceneprop::Is(stream, value.key, "m_States")) {
    if (!sceneprop::AsInt(value, v)) return false;
    // Bits above the low eight are logged and dropped, the rest still count: 0x104 is stored as
    // 0x04.
    if (std::uint32_t(v) & ~itemstate::kAllStates) {
      Log("Items: the state event of \"%s\" names states 0x%x; only the eight item states (0xff) are kept", owner,
          std::uint32_t(v));
    }
    m_States = std::uint32_t(v) & itemstate::kAllStates;
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_Destination")) {
    if (value.kind != ZPackedItem::kString) return false;
    std::int32_t dest = 0;
    // A name the table knows but whose number lies outside ID_ITEM to ID_ROOT is refused like an
    // unknown name.
    if (!ItemDestNames().ValueOf(value.text.c_str(), dest) || dest < ID_ITEM || dest > ID_ROOT) {
      Log("Items: the state event of \"%s\" has no destination \"%s\"; it keeps ID_ITEM", owner, value.text.c_str());
      return true;
    }
    m_Destination = ITEMDEST(dest);
    return true;
  }
  for (auto [name, member] : {std::pair{"m_fDelay", &m_fDelay}, std::pair{"m_fLifetime", &m_fLifetime}}) {
    if (!sceneprop::Is(stream, value.key, name)) continue;
    if (!sceneprop::AsFloat(value, f)) return false;
    // Written as a negated comparison so that NaN is refused together with negative numbers. 0 and
    // 1e6 are both still accepted.
    if (!(f >= 0.0f) || f > 1e6f) {
      Log("Items: the state event of \"%s\" cannot take %s %g; it keeps %g", owner, name, double(f), double(*member));
      return true;
    }
    *member = f;
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_AnimName")) {
    if (value.kind != ZPackedItem::kString) return false;
    // Empty text clears the name, after which PutAnimName leaves the request's answer alone.
    m_AnimName.Assign(value.text.empty() ? nullptr : value.text.c_str());
    return true;
  }
  return false;
}

bool ZItemState::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_rSource")) return false;
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, "ItemState")) return false;
  // Only the first geom counts. An empty list gives 0, which makes Apply fall back on the state
  // geom itself.
  m_rSource = refs.empty() ? 0 : refs.front();
  return true;
}

// --- Registration

void ZItemState::OnInit() {
  // Three outcomes depend on the parent: below a template the geom is registered once for each bit
  // of m_States, below an item the event is left as it is, and anywhere else, or without a parent,
  // it stops.
  ZGEOM* geom = GetOwnerGeom();
  ZGROUP* parent = geom ? geom->GetBaseGeom()->GetParentGroup() : nullptr;
  if (parent && ZItemTemplate::IsKindOfItemTemplate(parent)) {
    static_cast<ZItemTemplate*>(parent)->SetStateGeomForMask(geom, m_States);
    return;
  }
  if (parent && parent->IsKindOf<ZItem>()) return;
  Stop();
}

// --- Messages

int ZItemState::OnMessage(std::uint16_t message, std::uint32_t data) {
  // Zero is turned away first, so it cannot match a message id that happens to be 0.
  if (message == 0) return 0;
  // The parent template is looked up on delivery, not remembered from OnInit. The answer is 1 even
  // when the item or the template is gone or Apply makes nothing.
  if (message == itemmsg::MSG_ITEMSETSTATE.Id()) {
    ZGEOM* item = GetGeomFromRef(data);
    ZGEOM* parent = GetOwnerGeom() ? GetOwnerGeom()->GetBaseGeom()->GetParentGroup() : nullptr;
    if (item && item->IsKindOf<ZItem>() && ZItemTemplate::IsKindOfItemTemplate(parent))
      Apply(static_cast<ZItemTemplate*>(parent), static_cast<ZItem*>(item));
    return 1;
  }
  if (message == itemmsg::MSG_ITEMGETANIMNAME.Id()) {
    const ZItemStateMessage* request = ZMessagePayload<ZItemStateMessage>::Resolve(data);
    // A handle that no longer resolves is answered as not handled, and nothing is scheduled.
    if (!request) return 0;
    PutAnimName(*request);
    ZGEOM* item = GetGeomFromRef(request->rItem);
    if (item && item->IsKindOf<ZItem>()) {
      ZSceneServices* scene = FindSceneServices();
      // Game time runs at 1024 units a second. At 2048 with a delay of 0.5 the state is scheduled
      // for 2.0 + 0.5 = 2.5 seconds. Without scene services the time counts as 0.
      const float now = scene ? float(scene->GetGameTime()) / 1024.0f : 0.0f;
      static_cast<ZItem*>(item)->ScheduleState(this, now + m_fDelay);
    }
    return 1;
  }
  return 0;
}

// A missing name leaves strAnimName untouched, so an answer from another state event of the same
// state survives; of several named ones the last asked wins. The message gets the pointer to the
// event's own text, not a copy.
void ZItemState::PutAnimName(const ZItemStateMessage& message) const {
  const char* name = m_AnimName.Text();
  if (name && *name) message.strAnimName = name;
}

ZGEOM* ZItemState::GetSourceGeom(ZItem* /*item*/) const { return GetGeomFromRef(m_rSource); }

// m_rSource is not consulted here. Without an item or loaded ammunition the result is null, and
// Apply shows the state geom's own geometry.
ZGEOM* ZItemStateProjectile::GetSourceGeom(ZItem* item) const {
  ZItemTemplateAmmo* ammo = item ? item->GetLoadedAmmoTemplate() : nullptr;
  return ammo ? ammo->GetProjectileTemplate() : nullptr;
}

// --- The copy

// A copy of `source` under `group`: its subtree, each geom with its events (the clone copies
// them), not yet initialised.
static ZGEOM* ItemStateCopyOf(ZGEOM* source, ZGROUP* group) {
  if (!source || !group) return nullptr;
  return source->Clone(group, nullptr, 1);
}

// Works in a fixed order: choose the source, make the copy, strip its state event, place it,
// record it with the item, initialise it, then tell its geoms. A null result does not always mean
// that nothing happened, since the item can also vanish after the copy was made.
ZGEOM* ZItemState::Apply(ZItemTemplate* templ, ZItem* item) {
  ZGEOM* stateGeom = GetOwnerGeom();
  if (!templ || !item || !stateGeom) return nullptr;
  // Visibility is tested once, at this moment; an item out of view gets no copy and no new attempt
  // is scheduled here.
  if (m_bOnlyInView && !(item->GetBaseGeom()->GetFlags() & kGeomInView)) return nullptr;
  ZSceneServices* scene = FindSceneServices();
  auto* root = scene ? static_cast<ZGROUP*>(scene->GetRootGeom()) : nullptr;
  // Taken before any call that may delete the item or this event; comparing them later shows
  // whether both still exist.
  const ZEVENTREF selfRef = GetRef();
  const ZGEOMREF itemRef = GetRefFromGeom(item);

  ZGEOM* given = GetSourceGeom(item);
  ZGEOM* source = given ? given : stateGeom;
  ZGEOM* copy = nullptr;
  // A template yields a whole new item under the scene root, whatever m_Destination says. Its own
  // m_bSeeable decides visibility, as nothing is overridden.
  if (ZItemTemplate::IsKindOfItemTemplate(source)) {
    copy = root ? static_cast<ZItemTemplate*>(source)->CreateItem(root, kItemCreateTag, false, false) : nullptr;
  } else if (m_Destination == ID_ITEM) {
    // A part of the same name is not doubled. A group is deleted and cloned again with its whole
    // subtree, while a single geom stays and just takes over the source's events.
    ZGEOM* reused = item->FindPartByName(source->GetName());
    if (source->IsKindOf<ZGROUP>()) {
      ZGEOM::DeleteGeom(reused);
      copy = ItemStateCopyOf(source, item);
    } else if (reused) {
      reused->CopyEvents(source);
      copy = reused;
    } else {
      copy = ItemStateCopyOf(source, item);
    }
  } else {
    // The root serves for ID_ROOT and also stands in when the item has no parent group or no
    // enclosing room.
    ZGROUP* group = root;
    if (m_Destination == ID_PARENT) group = item->GetBaseGeom()->GetParentGroup();
    if (m_Destination == ID_OWNER) group = ZROOM::EnclosingRoomOf(item->GetBaseGeom());
    copy = ItemStateCopyOf(source, group ? group : root);
  }
  // Deleting the reused part or copying events may have run code that took the item or
  // this event away.
  if (GetGeomFromRef(itemRef) != item || GetEventFromRef(selfRef) != this) return nullptr;
  if (!copy) {
    Log("Items: the state geom \"%s\" could not be copied for \"%s\"", stateGeom->GetBaseGeom()->GetDisplayName(),
        item->GetBaseGeom()->GetDisplayName());
    return nullptr;
  }
  const ZGEOMREF copyRef = GetRefFromGeom(copy);
  // The copy does not make copies of its own.
  if (ZEventBase* own = copy->GetEventByName("ItemState*"); own && own->GetOwner() == copy) DeleteEvent(own);
  if (copy->GetBaseGeom()->GetFlags() & kGeomDisabled) copy->Enable();

  // When another geom is shown, the state geom only marks the place and lends its transform.
  // Otherwise the copy's own transform is used, so a reused part stays where it is.
  ZMat3 rotation;
  ZVec3 position;
  (given ? stateGeom : copy)->GetBaseGeom()->GetTransform(rotation, position);
  if (m_bAttachBox) item->SetAttachBox(copyRef);
  // Only a copy that hangs below the item takes the transform as it is. Others sit elsewhere, so
  // the item's transform is applied first: with an unrotated item at (10,0,0) and an offset of
  // (1,0,0) the copy lands at (11,0,0).
  if (m_Destination == ID_ITEM && !ZItemTemplate::IsKindOfItemTemplate(source)) {
    copy->SetMatrixAndPosition(rotation, position);
  } else {
    item->GetBaseGeom()->TransformToWorld(rotation, position);
    copy->SetWorldTransform(rotation, position);
  }
  if (m_bRemoveOnLeave) item->AddStateGeom(copyRef);
  if (m_bReusable) item->AddReusableGeom(copyRef);

  // Runs after placement and after the state event was removed, so the init code finds the copy in
  // its final position and no state event of its own.
  if (!copy->RunInitStages()) return nullptr;
  // The copy first, then its descendants in order.
  std::vector<ZGEOMREF> records{copyRef};
  // The subtree is listed completely before any message goes out, because a handler may delete
  // geoms and upset a walk in progress.
  ZBaseGeom* record = copy->GetBaseGeom();
  for (copy->NextDescendant(record); record; copy->NextDescendant(record))
    if (record->GetGeom()) records.push_back(record->GetRef());
  for (ZGEOMREF ref : records) {
    ZGEOM* geom = GetGeomFromRef(ref);
    if (!geom) continue;
    if (geom->IsKindOf<ZCAMERA>()) OnCameraCreated(geom);
    // Resolved a second time because registering the camera may have removed the geom.
    if (ZGEOM* target = GetGeomFromRef(ref)) target->HandleMessage(itemmsg::MSG_ITEMSTATECREATE.Id(), itemRef, item);
    if (GetGeomFromRef(itemRef) != item) return nullptr;
  }
  // Zero means no end is scheduled. With a lifetime of 1.5 at second 3.0 the copy is handed to the
  // item's schedule for 4.5.
  if (m_fLifetime != 0.0f && GetGeomFromRef(copyRef)) {
    const float now = scene ? float(scene->GetGameTime()) / 1024.0f : 0.0f;
    item->ScheduleEvent(copyRef, now + m_fLifetime);
  }
  return GetGeomFromRef(copyRef);
}

// The level's camera list comes first; the render window is used when there is no scene, no such
// level value or the list geom is gone. WildcardCompare gives 0 on a match, and an unnamed camera
// never matches, so it is registered.
void ZItemState::OnCameraCreated(ZGEOM* camera) {
  const char* name = camera->GetName() ? camera->GetName() : "<NONAME>";
  if (WildcardCompare(name, "*Overlay") == 0) return;
  const ZGEOMREF cameraRef = GetRefFromGeom(camera);
  std::int32_t listRef = 0;
  ZSceneServices* scene = FindSceneServices();
  if (scene && scene->FindLevelInt("rActiveCameraList", listRef)) {
    if (ZGEOM* list = GetGeomFromRef(ZGEOMREF(listRef))) {
      list->HandleMessage(itemstate::s_CameraAdd.Id(), cameraRef, camera);
      return;
    }
  }
  // The render window's camera list stands for the device's camera registration.
  if (g_pSys && g_pSys->m_pRenderTop) g_pSys->m_pRenderTop->AddCamera(cameraRef);
}

}  // namespace vq
