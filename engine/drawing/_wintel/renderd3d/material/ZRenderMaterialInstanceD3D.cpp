/*
 * Passes the work of a material instance on to its sub-class, handing itself over as an argument
 * where the sub-class needs the instance's own data, so one sub-class can serve many instances.
 */
#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialInstanceD3D.h"

#include "engine/drawing/_wintel/renderd3d/material/ZRenderMaterialSubClassD3D.h"
#include "engine/drawing/material/ZRenderObject.h"

namespace vq {

// The sub-class may be null for an instance that only carries a record, as in CheckBinders. The
// forwarding methods must not be called on such an instance, because they use the sub-class
// unchecked.
ZRenderMaterialInstanceD3D::ZRenderMaterialInstanceD3D(const char* name, ZRenderMaterialSubClassD3D* subClass,
                                                       const ZRenderMaterialRecord& record)
    : ZRenderMaterialInstance(name, subClass, record.offset, record.root, record.id), m_Record(record) {}

// The cast holds because the constructor accepts no other kind of sub-class.
ZRenderMaterialSubClassD3D* ZRenderMaterialInstanceD3D::GetSubClassD3D() const {
  return static_cast<ZRenderMaterialSubClassD3D*>(GetSubClass());
}

void ZRenderMaterialInstanceD3D::ApplyMaterialBinders(ZMaterialDrawContext& context) {
  GetSubClass()->ApplyMaterialBinders(*this, context);
}

int ZRenderMaterialInstanceD3D::DrawObjects(ZRenderObjectInstance* const* objects, int count,
                                            ZMaterialDrawContext& context) {
  return GetSubClass()->DrawObjects(*this, objects, count, context);
}

void ZRenderMaterialInstanceD3D::InstanceHook() { GetSubClass()->LayerHook(); }

ZRenderObject* ZRenderMaterialInstanceD3D::CreateRenderObject(PrimRef prim) {
  return GetSubClass()->CreateRenderObject(prim, *this);
}

void ZRenderMaterialInstanceD3D::DestroyObject(ZRenderObject* object) { delete object; }

}  // namespace vq
