// What a linked object asks of the renderer for its skin: a skinned render entry made for its
// animation controller and its prim, which owns the bone records the bone pass writes and binds
// the controller to its workspace. The renderer installs one maker with SetLinkedRenderer;
// without one a linked object has no render entry (its bones stay at the prim's default pose
// for every query), which is how headless tools without a prim control run.
#pragma once

#include <cstdint>
#include <memory>

namespace vq {

class ZLnkAnimController;
struct ZSkeletonPrim;

class ILinkedRenderEntry {
 public:
  virtual ~ILinkedRenderEntry() = default;
  // The entry's bone records, 12 floats a bone; valid while the entry lives.
  virtual float* GetBoneRecords() const = 0;
  // The detail level the entry draws (the low byte of the object's render variant).
  virtual std::uint8_t GetDetailLevel() const = 0;
};

class ZLinkedRenderer {
 public:
  virtual ~ZLinkedRenderer() = default;
  // A skinned render entry for the prim (whose bone data is `skeleton`), set up for
  // `controller`; null when the renderer has no bone resources for the prim.
  virtual std::unique_ptr<ILinkedRenderEntry> CreateBonesEntry(ZLnkAnimController& controller,
                                                               std::uint32_t prim, const ZSkeletonPrim& skeleton,
                                                               std::uint8_t detailLevel) = 0;
};

// Installs (null removes) the maker; returns the previous one.
ZLinkedRenderer* SetLinkedRenderer(ZLinkedRenderer* renderer);
ZLinkedRenderer* FindLinkedRenderer();

}  // namespace vq
