// The effect resource's bases and the Direct3D binder parser's base. The effect resource owns
// every compiled effect, layer and shader source of the process; the material framework only
// asks it for a sub-class's layers while a sub-class is made and tells it to let everything
// go when the materials are unloaded. The effect materials implement both.
#pragma once

#include <string>

#include "engine/drawing/material/ZRenderMaterialBinderParser.h"
#include "engine/drawing/material/ZRenderMaterialParam.h"

namespace vq {

class ZRenderMaterialLayer;
class ZRenderMaterialSubClassD3D;
struct ZRenderMaterialRecord;

// What a layer resolved to, for tools: the effect file, the technique and the shader quality
// (0 .. 3) it was found at.
struct ZMaterialLayerResolution {
  std::string effectFile;
  std::string technique;
  int quality = 0;
};

class ZRenderMaterialResource {
 public:
  virtual ~ZRenderMaterialResource() = default;
};

class ZRenderMaterialResourceD3D : public ZRenderMaterialResource {
 public:
  // The layer that one "LAYE" description of a sub-class description makes for `subClass`
  // (made for `material`, whose binders decide the layer's switches), owned by the resource
  // and put in the sub-class's slot of its layer index; null when it makes none (switched
  // off, not an effect layer, no effect or technique).
  virtual ZRenderMaterialLayer* CreateLayer(ZRenderMaterialSubClassD3D& subClass, const ZRenderMaterialParam& layer,
                                            const ZRenderMaterialRecord& material) {
    (void)subClass, (void)layer, (void)material;
    return nullptr;
  }
  // What `layer` (one of this resource's) resolved to; false when it cannot tell.
  virtual bool DescribeLayer(const ZRenderMaterialLayer& layer, ZMaterialLayerResolution& out) const {
    (void)layer, (void)out;
    return false;
  }
  // Every layer and compiled effect goes (the materials are unloaded).
  virtual void ReleaseAll() {}
};

class ZRenderMaterialBinderParserD3D : public ZRenderMaterialBinderParser {
 public:
  using ZRenderMaterialBinderParser::ZRenderMaterialBinderParser;
};

}  // namespace vq
