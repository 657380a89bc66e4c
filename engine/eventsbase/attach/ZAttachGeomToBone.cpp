/*
 * Hangs one geom on a bone of the linked object that carries this event, and takes it off again on
 * request. OnInit checks both geoms and asks for frame updates; the first update attaches and then
 * switches them off. From then on the AttachToBone and DetachFromBone messages drive it.
 * m_bAttached is shared by these paths, so neither attaching nor detaching is done twice in a row.
 */
#include "engine/eventsbase/attach/ZAttachGeomToBone.h"

#include <cstring>
#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/eventsbase/services/ZEventSaveFields.h"
#include "engine/eventsbase/services/ZEventValues.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/geoms/ZGEOM.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZAttachGeomToBone, ZGEOM, AttachGeomToBone, 0, 0x20, &ZAttachGeomToBone::s_SceneValues);

void LinkAttachGeomToBone() {}

namespace attachbone {
// The position in this table is the bone number, so the order must follow eBoneID. The array's
// size is fixed by kBoneIdCount: a surplus name does not compile, while a forgotten one leaves a
// null entry that BoneIdFromName would pass to strcmp.
constexpr const char* kBoneNames[kBoneIdCount] = {
    "NA",           "GROUND",          "PELVIS",           "SPINE",            "SPINE_1",
    "SPINE_2",      "NECK",            "HEAD",             "PONYTAIL",         "LEFT_THIGH",
    "LEFT_CALF",    "LEFT_FOOT",       "LEFT_TOE",         "RIGHT_THIGH",      "RIGHT_CALF",
    "RIGHT_FOOT",   "RIGHT_TOE",       "LEFT_CLAVICLE",    "LEFT_UPPER_ARM",   "LEFT_FOREARM",
    "LEFT_HAND",    "LEFT_FINGER_0",   "RIGHT_CLAVICLE",   "RIGHT_UPPER_ARM",  "RIGHT_FOREARM",
    "RIGHT_HAND",   "RIGHT_FINGER_0",  "RIGHT_FINGER_0_1", "RIGHT_FINGER_0_2", "RIGHT_FINGER_0_3",
    "RIGHT_FINGER_0_4", "RIGHT_HAND_ATTACHER", "LEFT_HAND_ATTACHER", "FREE_ATTACHER",
};
}  // namespace attachbone

const char* BoneIdName(int id) { return id >= 0 && id < kBoneIdCount ? attachbone::kBoneNames[id] : nullptr; }

// The match is exact, including case. "NA" is an ordinary entry and gives 0, so callers must test
// for a negative result and not for zero.
int BoneIdFromName(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < kBoneIdCount; ++i)
    if (std::strcmp(attachbone::kBoneNames[i], name) == 0) return i;
  return -1;
}

static constexpr ZSceneValue kZAttachGeomToBoneValueRows[] = {
    {"m_rAttachGeom", ZSceneValueType::kGeoms},
    {"m_eBone", ZSceneValueType::kString},
    {"m_bExclude", ZSceneValueType::kBool},
};
const ZSceneValues ZAttachGeomToBone::s_SceneValues{kZAttachGeomToBoneValueRows,
                                                    std::size(kZAttachGeomToBoneValueRows)};

bool ZAttachGeomToBone::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (sceneprop::Is(stream, value.key, "m_eBone") && value.kind == ZPackedItem::kString) {
    const int id = BoneIdFromName(value.text.c_str());
    // An unknown name leaves the earlier bone in place and reports the value as not taken.
    if (id < 0) {
      Log("AttachGeomToBone: \"%s\" names no bone; the event keeps %s", value.text.c_str(), BoneIdName(int(m_eBone)));
      return false;
    }
    m_eBone = eBoneID(id);
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_bExclude") && value.kind == ZPackedItem::kBool) {
    m_bExclude = value.boolean;
    return true;
  }
  return false;
}

bool ZAttachGeomToBone::SetSceneArray(ISerializerStream& stream, std::int32_t key,
                                      const std::vector<ZPackedItem>& elements) {
  return sceneprop::Is(stream, key, "m_rAttachGeom") &&
         eventvalues::AsGeomRef(elements, m_rAttachGeom, "AttachGeomToBone");
}

// m_pLinked is a plain pointer and is not saved, which is why Attach and Detach can find the
// linked object through the owner when it is null.
const RTP::cDescriptor* ZAttachGeomToBone::GetPropertyDescriptor() const {
  using eventsave::Field;
  static const RTP::cProperty kSaved[] = {
      Field("m_bAttached", &ZAttachGeomToBone::m_bAttached),
      eventsave::FrameUpdateField<ZAttachGeomToBone>(),
  };
  static const RTP::cDescriptor kDescriptor{ZEventBase::GetPropertyDescriptor(), kSaved, int(std::size(kSaved))};
  return &kDescriptor;
}

void ZAttachGeomToBone::OnInit() {
  ZGEOM* owner = GetOwnerGeom();
  // The kind test also justifies the static_cast below. Without a geom to hang or a linked object
  // to hang it on, the event stops itself before it asks for any frame update.
  if (!GetGeomFromRef(m_rAttachGeom) || !owner->IsKindOf<ZLNKOBJ>()) {
    Stop();
    return;
  }
  m_bAttached = false;
  m_pLinked = static_cast<ZLNKOBJ*>(owner);
  EnableFrameUpdate(false);
  m_AttachToBone = eventvalues::MessageId("AttachToBone");
  m_DetachFromBone = eventvalues::MessageId("DetachFromBone");
}

void ZAttachGeomToBone::OnFrameUpdate() {
  // A message may have attached the geom before the first update came, hence the test. Updates are
  // switched off even when attaching fails, so there is no retry each frame; a later AttachToBone
  // message can try again.
  if (!m_bAttached) Attach();
  DisableFrameUpdate();
}

int ZAttachGeomToBone::OnMessage(std::uint16_t message, std::uint32_t /*data*/) {
  // An id member that holds 0 would otherwise match message 0 and trigger an attach or detach.
  if (message == 0) return 0;
  if (message == m_AttachToBone) {
    if (!m_bAttached) Attach();
  } else if (message == m_DetachFromBone) {
    if (m_bAttached) Detach();
  }
  return 0;
}

void ZAttachGeomToBone::Attach() {
  ZGEOM* geom = GetGeomFromRef(m_rAttachGeom);
  ZLNKOBJ* linked = m_pLinked ? m_pLinked : dynamic_cast<ZLNKOBJ*>(GetOwnerGeom());
  if (!geom || !linked) return;
  ZBaseGeom* record = geom->GetBaseGeom();
  // Read before the flag is changed, so that a failed attach undoes only its own exclusion. A geom
  // that was already excluded stays so, and one that was not is restored.
  const bool wasExcluded = (record->GetFlags() & kGeomExcluded) != 0;
  if (m_bExclude) record->SetExcluded(true);
  if (!linked->AttachGeomToBone(m_rAttachGeom, int(m_eBone), nullptr, nullptr)) {
    if (m_bExclude && !wasExcluded) record->SetExcluded(false);
    Log("AttachGeomToBone: \"%s\" could not be hung on bone %s", geom->GetName(), BoneIdName(int(m_eBone)));
    return;
  }
  // Reached only on success. After a failure the flag stays false, which lets the next
  // AttachToBone message through.
  m_bAttached = true;
}

void ZAttachGeomToBone::Detach() {
  // Cleared before the linked object is looked up, so the event counts as detached even when there
  // is none to detach from.
  m_bAttached = false;
  ZLNKOBJ* linked = m_pLinked ? m_pLinked : dynamic_cast<ZLNKOBJ*>(GetOwnerGeom());
  if (linked) linked->DetachGeomFromBone(m_rAttachGeom, int(m_eBone));
}

}  // namespace vq
