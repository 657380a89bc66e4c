// ZDrawBuffer: what a pass hands to code that adds keyed entries to it (sprite batches and
// other geom-less drawings): the pass's size and the keyed-entry calls of the current draw
// object. ZDrawBufferEntries collects the entries in an array the caller owns and sizes; an
// entry past its capacity is refused with a message and not added.
#pragma once

#include <cstdint>

namespace vq {

class ZRenderDraw;
class ZRenderEntry;
struct ZMat3;
struct ZVec3;

class ZDrawBuffer {
 public:
  virtual ~ZDrawBuffer() = default;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  // (height / screen height) / (width / screen width).
  virtual float GetAspectCorrection() const = 0;
  // The keyed entry of this frame for the key, with the value stored in it; null when none.
  virtual ZRenderEntry* AddKeyedEntry(std::uint32_t key, std::uint32_t value) = 0;
  // The same placed with a transform; `flag` goes to the upper half of every sub-mesh's state
  // word. Key 0 adds nothing (null).
  virtual ZRenderEntry* AddKeyedEntryAt(std::uint32_t key, std::uint32_t value, const ZMat3& rotation,
                                        const ZVec3& position, std::uint32_t flag, std::uint32_t secondValue) = 0;
};

class ZDrawBufferEntries final : public ZDrawBuffer {
 public:
  // `entries` holds `capacity` pointers; `draw` is the draw object the entries come from.
  ZDrawBufferEntries(ZRenderDraw& draw, ZRenderEntry** entries, int capacity, int width, int height,
                    int screenWidth, int screenHeight);

  int GetWidth() const override { return m_iWidth; }
  int GetHeight() const override { return m_iHeight; }
  float GetAspectCorrection() const override;
  ZRenderEntry* AddKeyedEntry(std::uint32_t key, std::uint32_t value) override;
  ZRenderEntry* AddKeyedEntryAt(std::uint32_t key, std::uint32_t value, const ZMat3& rotation, const ZVec3& position,
                                std::uint32_t flag, std::uint32_t secondValue) override;

  int GetCount() const { return m_iCount; }
  ZRenderEntry* const* GetEntries() const { return m_pEntries; }

 private:
  bool Append(ZRenderEntry* entry);

  ZRenderDraw& m_Draw;
  int m_iCount = 0;
  ZRenderEntry** m_pEntries;
  int m_iCapacity;
  int m_iWidth;
  int m_iHeight;
  int m_iScreenWidth;
  int m_iScreenHeight;
};

}  // namespace vq
