// ZRenderMaterialBuffer: the render module's material data and the materials built from it.
// The block is set (the buffer owns a copy), built into classes, sub-classes and instances,
// answered by material id (1 .. 2047; 0 is never a material) and unloaded again before a
// device reset or the next scene.
#pragma once

#include <cstdint>

namespace vq {

class ZRenderMaterialInstance;

class ZRenderMaterialBuffer {
 public:
  virtual ~ZRenderMaterialBuffer() = default;
  // The byte at `offset` of the block (its end included), or null past it.
  virtual const std::uint8_t* Resolve(std::uint32_t offset) const = 0;
  // Unloads, lets the previous block go and keeps a copy of `size` bytes with room for
  // `capacity` (at least `size`).
  virtual void SetData(const std::uint8_t* data, std::uint32_t size, std::uint32_t capacity) = 0;
  virtual void Release() = 0;
  // Builds the materials once; false when the data is invalid (what was built stays until
  // Unload, so that tools can show it).
  virtual bool Build() = 0;
  virtual void Unload() = 0;
  virtual ZRenderMaterialInstance* GetMaterial(std::uint32_t id) const = 0;
  // The smallest id whose sub-class draws sprites of `subType`; 0 when none.
  virtual std::uint32_t FindSpriteMaterial(std::uint32_t subType) const = 0;
  // The texture value of the first texture binder named `name` of material `id`; 0 when none.
  virtual std::uint32_t FindTextureBinderValue(std::uint32_t id, const char* name) const = 0;
  // The "TXID" of every enabled "TEXT" binder of material `id`, at most `capacity`; the count.
  virtual int GetTextureIds(std::uint32_t id, std::int32_t* out, int capacity) const = 0;
  // The most frames among the animated textures of material `id`; 0 when none.
  virtual int GetMaxAnimationFrames(std::uint32_t id) const = 0;
  // The last material id the data uses (its table's length).
  virtual int GetMaterialCount() const = 0;
  // The ranks that end draw groups 1 and 2: a material of rank r is in group 1 when r is at
  // most the first, else in group 2 when at most the second, else in group 4.
  virtual std::uint32_t GetBoundary1() const = 0;
  virtual std::uint32_t GetBoundary2() const = 0;
};

}  // namespace vq
