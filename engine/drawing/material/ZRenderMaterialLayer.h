// ZRenderMaterialLayer: one layer of a material sub-class, the effect technique that draws
// one kind of render pass (ambient, lighting, shadow map, ...). The effect layer implements
// it; layers may be shared by several sub-classes, which borrow them.
#pragma once

#include <cstdint>

namespace vq {

class ZMaterialDrawContext;
class ZRenderMaterialInstance;
class ZRenderMaterialSubClass;
class ZRenderObjectInstance;
struct ZRenderBinderListPair;

class ZRenderMaterialLayer {
 public:
  virtual ~ZRenderMaterialLayer() = default;
  // The technique's pass count.
  virtual int Begin(ZRenderMaterialSubClass& subClass, std::uint32_t argument) = 0;
  virtual void End() = 0;
  virtual void BeginPass(int pass, std::uint32_t argument) = 0;
  virtual void EndPass() = 0;
  virtual void ApplyMaterialBinders(ZRenderMaterialInstance& instance, ZRenderBinderListPair& pair,
                                    ZMaterialDrawContext& context) = 0;
  virtual void Hook() = 0;
  virtual void ApplyObjectBinders(ZRenderMaterialInstance& instance, ZRenderBinderListPair& pair,
                                  ZRenderObjectInstance& object, ZMaterialDrawContext& context) = 0;
  virtual void ObjectHook() = 0;
  virtual int GetPassCount() const = 0;
  // Fills the pair for `instance`; false when the material data is invalid.
  virtual bool BuildBinders(ZRenderMaterialInstance& instance, ZRenderBinderListPair& pair) = 0;
  // Told once the sub-class has all its layers.
  virtual void NotifyHook() {}
};

}  // namespace vq
