// ZRenderMaterialInstanceD3D: a material instance that hands every operation to its
// sub-class. It keeps a copy of its material record (sort key, object and sub type) for the
// material buffer's order and the sub-classes' matching.
#pragma once

#include "engine/drawing/material/ZRenderMaterialInstance.h"
#include "engine/drawing/material/ZRenderMaterialRecord.h"

namespace vq {

class ZRenderMaterialSubClassD3D;

class ZRenderMaterialInstanceD3D : public ZRenderMaterialInstance {
 public:
  ZRenderMaterialInstanceD3D(const char* name, ZRenderMaterialSubClassD3D* subClass,
                             const ZRenderMaterialRecord& record);

  void ApplyMaterialBinders(ZMaterialDrawContext& context) override;
  int DrawObjects(ZRenderObjectInstance* const* objects, int count, ZMaterialDrawContext& context) override;
  void InstanceHook() override;
  ZRenderObject* CreateRenderObject(PrimRef prim) override;
  // Deletes `object` (nothing for null).
  void DestroyObject(ZRenderObject* object) override;
  virtual bool IsSpecial() const { return false; }

  const ZRenderMaterialRecord& GetMaterialRecord() const { return m_Record; }
  ZRenderMaterialSubClassD3D* GetSubClassD3D() const;

 private:
  ZRenderMaterialRecord m_Record;
};

}  // namespace vq
