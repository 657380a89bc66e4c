// IRenderEntryHost: what a render entry needs of the draw object that owns it. The draw
// object makes and takes back the render-object instances behind an entry's draw items,
// finds entries by their 16-bit index, and answers the material and decal questions an
// entry asks while it builds items. Entries reach it through the request that made them.
#pragma once

#include <cstdint>

#include "engine/drawing/prim/ZPrimData.h"

namespace vq {

class ZBaseGeom;
class ZBoneMarkPool;
class ZRenderEntry;
class ZRenderObjectInstance;
struct ZRenderItem;

class IRenderEntryHost {
 public:
  virtual ~IRenderEntryHost() = default;

  // A handle to a new instance of the render object of `prim` (shared per prim unless
  // `unique`), made for `entry` and `record`; null when no material, object, instance or
  // handle can be had. The holder fields of the handle are zero.
  virtual ZRenderItem* CreateRenderObjectInstance(PrimRef prim, ZRenderEntry* entry, ZBaseGeom* record,
                                                  bool unique) = 0;
  // Takes a handle back; its instance is deleted with the next batch.
  virtual void ReleaseRenderObjectInstance(ZRenderItem* item) = 0;
  // The entry with table index `index` (1..32,767), or null.
  virtual ZRenderEntry* GetEntryByIndex(std::uint16_t index) const = 0;
  // The render flags and texture value of the material an instance draws with.
  virtual void GetMaterialInfo(const ZRenderObjectInstance* instance, std::uint32_t& renderFlags,
                               float& textureValue) const = 0;
  // The material buffer's two detail thresholds (t1 <= t2).
  virtual void GetDetailThresholds(float& first, float& second) const = 0;
  // The level-of-detail tables of the renderer: 256 levels (0..7) by distance step.
  virtual const std::uint8_t* GetObjectLodTable() const = 0;
  virtual const std::uint8_t* GetCharacterLodTable() const = 0;
  // Writes up to `capacity` decal prims of `record` to `out`; the number written.
  virtual int ListGeomDecalPrims(ZBaseGeom* record, PrimRef* out, int capacity) = 0;
  // The marks hits left on skinned characters, whose entries turn them into skinned decal
  // meshes; null when the host keeps none.
  virtual ZBoneMarkPool* GetBoneMarkPool() { return nullptr; }
  // The system's frame stamp, which changes once per frame.
  virtual std::uint32_t GetFrameStamp() const = 0;
  // The lights that reach `record` (`environment` its lighting environment, or null) as a
  // block of light records for the materials' vertex lighting; the block is the host's and
  // stays valid until the next call. Their count; 0 (and a null block) when nothing lights it.
  virtual int GatherGeomLights(ZBaseGeom* record, ZBaseGeom* environment, const void*& lights) = 0;
};

}  // namespace vq
