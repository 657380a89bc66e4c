// ZRenderMaterialInstance: one material of the level's material data bound to its sub-class.
// It keeps the material's name and root parameter, its id and rank in the sorted material
// order, and one binder pair per present layer (owned; bit i of the layer mask is set when
// layer i has one).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/drawing/material/ZRenderBinder.h"
#include "engine/drawing/material/ZRenderMaterialParam.h"
#include "engine/drawing/material/ZRenderMaterialSubClass.h"

namespace vq {

class ZRenderObject;
class ZRenderObjectInstance;

class ZRenderMaterialInstance {
 public:
  // `root` is the material's root parameter list; `record` the offset of its record in the
  // material data.
  ZRenderMaterialInstance(const char* name, ZRenderMaterialSubClass* subClass, std::uint32_t record,
                          ZRenderMaterialParam root, std::uint16_t id)
      : m_pName(name), m_pSubClass(subClass), m_lRecord(record), m_Root(root), m_nId(id) {}
  virtual ~ZRenderMaterialInstance() = default;  // every binder pair goes with it
  ZRenderMaterialInstance(const ZRenderMaterialInstance&) = delete;
  ZRenderMaterialInstance& operator=(const ZRenderMaterialInstance&) = delete;

  virtual void ApplyMaterialBinders(std::uint32_t argument) = 0;
  virtual void DrawObjects(ZRenderObjectInstance** objects, int count, ZMaterialDrawContext& context) = 0;
  virtual void InstanceHook() = 0;
  virtual ZRenderObject* CreateRenderObject(std::uint32_t prim) = 0;
  virtual void DestroyObject(ZRenderObject* object) = 0;
  virtual void Hook() {}

  // Gives layer `layer` (0..17) its pair and sets its mask bit; null removes it.
  void SetBinderPair(int layer, std::unique_ptr<ZRenderBinderListPair> pair);
  ZRenderBinderListPair* GetBinderPair(int layer) const;
  std::uint32_t GetLayerMask() const { return m_lLayerMask; }

  const char* GetName() const { return m_pName; }
  ZRenderMaterialSubClass* GetSubClass() const { return m_pSubClass; }
  std::uint32_t GetRecord() const { return m_lRecord; }
  const ZRenderMaterialParam& GetRootParam() const { return m_Root; }
  std::uint16_t GetId() const { return m_nId; }
  std::uint16_t GetRank() const { return m_nRank; }
  void SetRank(std::uint16_t rank) { m_nRank = rank; }

 private:
  const char* m_pName;  // the material's "NAME", in the material data
  ZRenderMaterialSubClass* m_pSubClass;
  std::uint32_t m_lRecord;
  ZRenderMaterialParam m_Root;
  std::unique_ptr<ZRenderBinderListPair> m_pPairs[ZRenderMaterialSubClass::kLayers];
  std::uint16_t m_nId;        // index in the material data
  std::uint16_t m_nRank = 0;  // position in the sorted material order
  std::uint32_t m_lLayerMask = 0;
};

}  // namespace vq
