// ZRenderEntryDeformer: the entry of a geom that deforms others; a geom entry of its own kind,
// which a dependent collection does not move onto its source's transform.
#pragma once

#include "engine/drawing/entry/ZRenderEntryGeom.h"

namespace vq {

class ZRenderEntryDeformer : public ZRenderEntryGeom {
 public:
  explicit ZRenderEntryDeformer(const ZRenderEntryRequest& request) : ZRenderEntryGeom(request) {}

  int GetKind() const override { return kRenderEntryDeformer; }
};

}  // namespace vq
