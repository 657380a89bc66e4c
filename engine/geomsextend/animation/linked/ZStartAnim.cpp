/*
 * Places a linked object's parent group and starts an animation on the object, once, when the
 * controller starts up. SetSceneProperty and SetSceneArray fill the fields that OnInit reads, so
 * scene values have to arrive before it runs. OnInit then does the whole job in one pass and stops
 * the controller.
 */
#include "engine/geomsextend/animation/linked/ZStartAnim.h"

#include <iterator>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/services/ZScenePropertyValues.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"

namespace vq {

VQ_ROUTINE_CLASS_WITH_VALUES(ZStartAnim, ZLNKOBJ, StartAnim, 0, 0, &ZStartAnim::s_SceneValues);

void LinkStartAnim() {}

// The names must match the strings compared below. The geom list m_rTarget is taken by
// SetSceneArray, the other three by SetSceneProperty.
static constexpr ZSceneValue kZStartAnimValueRows[] = {
    {"m_rTarget", ZSceneValueType::kGeoms},
    {"m_AnimName", ZSceneValueType::kString},
    {"m_bLookupByName", ZSceneValueType::kBool},
    {"m_fSpeed", ZSceneValueType::kFloat},
};
const ZSceneValues ZStartAnim::s_SceneValues{kZStartAnimValueRows, std::size(kZStartAnimValueRows)};

bool ZStartAnim::SetSceneProperty(ISerializerStream& stream, const ZPackedItem& value) {
  if (sceneprop::Is(stream, value.key, "m_AnimName")) {
    if (value.kind != ZPackedItem::kString) return false;
    m_AnimName.Assign(value.text.empty() ? nullptr : value.text.c_str());
    return true;
  }
  std::int32_t flag = 0;
  if (sceneprop::Is(stream, value.key, "m_bLookupByName")) {
    if (!sceneprop::AsInt(value, flag)) return false;
    m_bLookupByName = flag != 0;
    return true;
  }
  if (sceneprop::Is(stream, value.key, "m_fSpeed")) return sceneprop::AsFloat(value, m_fSpeed);
  return false;
}

bool ZStartAnim::SetSceneArray(ISerializerStream& stream, std::int32_t key, const std::vector<ZPackedItem>& elements) {
  if (!sceneprop::Is(stream, key, "m_rTarget")) return false;
  std::vector<std::uint32_t> refs;
  if (!sceneprop::AsGeomRefs(elements, refs, "StartAnim")) return false;
  // Only the first geom of the list is used, and an empty list gives 0 for no target.
  m_rTarget = refs.empty() ? 0 : refs.front();
  return true;
}

void ZStartAnim::OnInit() {
  ZGEOM* owner = GetOwnerGeom();
  if (owner && owner->IsKindOf<ZLNKOBJ>()) {
    auto* object = static_cast<ZLNKOBJ*>(owner);
    if (ZGEOM* target = GetGeomFromRef(m_rTarget)) {
      ZMat3 rotation;
      ZVec3 position;
      target->GetWorldTransform(rotation, position);
      // It is the parent group that moves, so the object keeps its place within the group. An
      // object without a parent group stays where it is.
      if (ZGROUP* parent = object->GetBaseGeom()->GetParentGroup()) parent->SetWorldTransform(rotation, position);
    }
    // The base class has no second look-up by name: without the flag there is no animation.
    const Animation::Header* header = nullptr;
    if (m_bLookupByName) {
      object->BindAnimationTables();
      header = object->GetAnimationByName(m_AnimName.Text());
    }
    if (!object->PlayAnimation(header, 0x5, 0.0f, -1.0f, m_fSpeed)) {
      std::string path;
      object->GetPathName(path, false);
      Log("StartAnim: %s has no animation \"%s\" to start", path.c_str(),
          m_AnimName.Text() ? m_AnimName.Text() : "");
    }
  }
  // Reached on every path, also when the owner is no linked object or no animation started, so
  // there is no second attempt.
  Stop();
}

}  // namespace vq
