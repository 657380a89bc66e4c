/*
 * Tracks the objects inside a water box and tells them when they enter and leave. OnInitStage0
 * registers a usable box with the manager; after that AddObject and RemoveObject keep m_Objects,
 * sending the message before they change the list. A receiver may delete the box while handling a
 * message, so both look the box up again by handle before touching members. OnFrameUpdate drops
 * objects that no longer exist.
 */
#include "engine/geomsbase/kinds/ZWaterBox.h"

#include <algorithm>
#include <string>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/buffers/ZMessagePayload.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/kinds/ZWaterBoxManager.h"
#include "engine/zstdlib/text/ZMessageId.h"

namespace vq {

static ZMessageId s_msgWaterBoxEnter("WaterBoxEnter");
static ZMessageId s_msgWaterBoxLeave("WaterBoxLeave");
static ZMessageId s_msgSetCurrent("SetCurrent");
static ZMessageId s_msgRemoveGeom("RemoveGeom");

ZGeomClassEntry& ZWaterBox::StaticClassEntry() { return geomclass::ZWaterBox; }

// Runs for inert boxes too, which OnInitStage0 did not register, and does nothing when no manager
// is left.
ZWaterBox::~ZWaterBox() {
  if (ZWaterBoxManager* manager = ZWaterBoxManager::Instance()) manager->RemoveWaterBox(GetRefFromGeom(this));
}

void ZWaterBox::OnInitStage0() {
  ZBoxPrimitive::OnInitStage0();
  ZWaterBoxManager* manager = ZWaterBoxManager::Instance();
  // The negated test also turns away NaN sizes. A missing manager makes the box inert as well, so
  // the manager pointer is not null where it is used below.
  if (!(m_vHalfSize.x > 0.0f && m_vHalfSize.y > 0.0f && m_vHalfSize.z > 0.0f)) {
    Log("ZWaterBox \"%s\": its size (%g, %g, %g) is empty; the box stays inert",
        m_pBaseGeom->GetDisplayName(), double(m_vHalfSize.x), double(m_vHalfSize.y), double(m_vHalfSize.z));
    m_bInert = true;
  } else if (!manager) {
    Log("ZWaterBox \"%s\": no water-box manager runs; the box stays inert", m_pBaseGeom->GetDisplayName());
    m_bInert = true;
  }
  if (m_bInert) return;
  manager->AddWaterBox(GetRefFromGeom(this));
}

void ZWaterBox::DescribeSelf(std::string& out) const {
  ZBoxPrimitive::DescribeSelf(out);
  out += " objects=" + std::to_string(m_Objects.size());
  if (m_bInert) out += " inert";
}

bool ZWaterBox::HoldsObject(ZGEOMREF ref) const {
  return ref && std::find(m_Objects.begin(), m_Objects.end(), ref) != m_Objects.end();
}

bool ZWaterBox::AddObject(ZGEOMREF ref) {
  if (m_bInert || !ref || HoldsObject(ref)) return false;
  // Taken before the message, because this can no longer be read if the receiver deletes the box.
  const ZGEOMREF self = GetRefFromGeom(this);
  SendMessageToRef(ref, s_msgWaterBoxEnter.Id(), 0);
  // The message may have deleted this box.
  if (GetGeomFromRef(self) != this) return false;
  m_Objects.push_back(ref);
  // Frame updates are needed only while objects are listed; OnFrameUpdate switches the same bit
  // off once the list is empty.
  EnableGeomUpdate(0x10u);
  return true;
}

void ZWaterBox::RemoveObject(ZGEOMREF ref) {
  // Only a listed object has entered, so only it hears that it leaves.
  if (!HoldsObject(ref)) return;
  const ZGEOMREF self = GetRefFromGeom(this);
  SendMessageToRef(ref, s_msgWaterBoxLeave.Id(), 0);
  if (GetGeomFromRef(self) != this) return;
  // Searches the list afresh, so changes made to it while the message was handled do no harm.
  m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), ref), m_Objects.end());
}

void ZWaterBox::OnFrameUpdate() {
  // Deleted objects are dropped without a leave message, as nothing remains to receive it.
  m_Objects.erase(std::remove_if(m_Objects.begin(), m_Objects.end(),
                                 [](ZGEOMREF ref) { return GetGeomFromRef(ref) == nullptr; }),
                  m_Objects.end());
  if (m_Objects.empty()) DisableGeomUpdate(0x10u);
}

int ZWaterBox::OnMessage(std::uint32_t message, std::uint32_t data) {
  if (message == 0 || data == 0) return 0;
  if (message == s_msgSetCurrent.Id()) {
    // Here data is a payload handle; if it does not resolve, the old current stays. For the
    // removal message data is the object's own reference.
    if (const ZWaterCurrent* current = ZMessagePayload<ZWaterCurrent>::Resolve(data)) m_Current = *current;
  } else if (message == s_msgRemoveGeom.Id()) {
    RemoveObject(data);
  }
  return 0;
}

void ZWaterBox::CopyFrom(ZGEOM* other) {
  ZBoxPrimitive::CopyFrom(other);
  // The cast below relies on this check. The inert flag is not copied, since stage 0 sets it from
  // the box's own size.
  if (!other || !other->IsKindOf<ZWaterBox>()) return;
  const auto* box = static_cast<const ZWaterBox*>(other);
  m_Objects = box->m_Objects;
  m_Current = box->m_Current;
}

}  // namespace vq
