// ZRenderMaterialSubClass: one variant of a material class for one prim kind (mesh or
// sprites, and the mesh's sub type) and one combination of material switches. It holds up to
// 18 layers, one per kind of render pass, by layer index (null where it has none), and
// forwards the drawing calls of the current layer and pass to that layer.
#pragma once

#include <cstdint>
#include <string>

#include "engine/drawing/material/ZRenderMaterialLayer.h"
#include "engine/drawing/prim/ZPrimData.h"

namespace vq {

class ZPrimAccess;
class ZRenderMaterialClass;
class ZRenderMaterialInstance;
class ZRenderObject;
class ZRenderObjectInstance;
struct ZRenderMaterialRecord;

class ZRenderMaterialSubClass {
 public:
  static constexpr int kLayers = 18;
  static constexpr std::uint16_t kObjectMesh = 8;
  static constexpr std::uint16_t kObjectSprites = 2;

  ZRenderMaterialSubClass(const char* name, ZRenderMaterialClass* owner, std::uint16_t objectType,
                          std::uint16_t subType, std::uint16_t index, std::uint32_t recordValue)
      : m_pName(name),
        m_pClass(owner),
        m_lRecordValue(recordValue),
        m_nObjectType(objectType),
        m_nSubType(subType),
        m_nIndex(index) {}
  virtual ~ZRenderMaterialSubClass() = default;
  ZRenderMaterialSubClass(const ZRenderMaterialSubClass&) = delete;
  ZRenderMaterialSubClass& operator=(const ZRenderMaterialSubClass&) = delete;

  // Calls the notification hook of every present layer.
  virtual void NotifyLayers();
  // Makes `index` the current layer; its pass count, or 0 when there is no such layer.
  virtual int BeginLayer(int index, std::uint32_t argument);
  virtual void EndLayer();
  virtual void BeginPass(int pass, std::uint32_t argument);
  virtual void EndPass();
  // The current layer applies the instance's binder pair of that layer.
  virtual void ApplyMaterialBinders(ZRenderMaterialInstance& instance, ZMaterialDrawContext& context);
  virtual void LayerHook();
  // Draws `count` object instances of `instance` with the current layer; the number drawn.
  virtual int DrawObjects(ZRenderMaterialInstance& instance, ZRenderObjectInstance* const* objects, int count,
                          ZMaterialDrawContext& context) = 0;
  // The instance of the material `record` names (owned by the caller); null with `error`
  // saying why when the material's data is invalid.
  virtual ZRenderMaterialInstance* CreateInstance(const ZRenderMaterialRecord& record, std::string& error) = 0;
  // A render object of `prim` drawn with `instance`, or null.
  virtual ZRenderObject* CreateRenderObject(PrimRef prim, ZRenderMaterialInstance& instance) = 0;
  // The accessor (made with ZNEW, owned by the caller) of a prim stored the sub-class's way;
  // none here.
  virtual ZPrimAccess* CreatePrimAccess(PrimRef prim) {
    (void)prim;
    return nullptr;
  }
  virtual std::uint32_t Query(std::uint32_t argument) {
    (void)argument;
    return 0;
  }

  // Layer `index` (0..17), borrowed; null removes it.
  void SetLayer(int index, ZRenderMaterialLayer* layer);
  ZRenderMaterialLayer* GetLayer(int index) const;
  const char* GetName() const { return m_pName; }
  ZRenderMaterialClass* GetClass() const { return m_pClass; }
  std::uint32_t GetRecordValue() const { return m_lRecordValue; }
  std::uint16_t GetObjectType() const { return m_nObjectType; }
  std::uint16_t GetSubType() const { return m_nSubType; }
  std::uint16_t GetIndex() const { return m_nIndex; }
  // Set by the owning class when it takes the sub-class in.
  void SetIndex(std::uint16_t index) { m_nIndex = index; }
  int GetCurrentLayer() const { return m_nCurrentLayer; }
  int GetCurrentPass() const { return m_nCurrentPass; }

 private:
  ZRenderMaterialLayer* Current() const { return m_pLayers[m_nCurrentLayer]; }

  const char* m_pName;             // from the class description
  ZRenderMaterialClass* m_pClass;  // the owning class
  ZRenderMaterialLayer* m_pLayers[kLayers] = {};
  std::uint32_t m_lRecordValue;  // copied from the material record that made it
  std::uint16_t m_nObjectType;   // kObjectMesh or kObjectSprites
  std::uint16_t m_nSubType;
  std::uint16_t m_nIndex;  // within the class
  std::uint8_t m_nCurrentLayer = 0;
  std::uint8_t m_nCurrentPass = 0;
};

}  // namespace vq
