// Objects of the device layer whose contents live in process memory. The null backend uses
// them as they are; the GL backend keeps them as the CPU copy behind its GL objects and learns
// of every lock and unlock through a MemoryObserver, where it reads a render target back
// before a lock or uploads what a lock wrote.
//
// Rules: a surface or buffer is locked at most once at a time; a lock out of range, a second
// lock or an unlock without a lock is kErrInvalidCall and changes nothing. A texture holds its
// level surfaces; a level surface handed out keeps its memory after the texture is gone but no
// longer names a container.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/d3d9/D3d9Device.h"

namespace vq::d3d9 {

class MemorySurface;
class MemoryBuffer;

// A zeroed block of memory for a surface's pixels. Large blocks come straight from the
// system in huge pages where it has them: pages the system hands out are zero already (no
// second pass over the block), and a 64 MB texture then takes a few dozen page faults
// instead of thousands.
class ZeroedBytes {
 public:
  ZeroedBytes() = default;
  // Throws std::bad_alloc when the memory cannot be had.
  explicit ZeroedBytes(std::size_t size);
  ~ZeroedBytes();
  ZeroedBytes(const ZeroedBytes&) = delete;
  ZeroedBytes& operator=(const ZeroedBytes&) = delete;
  std::uint8_t* get() const { return m_data; }
  std::size_t size() const { return m_size; }

 private:
  std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
  bool m_mapped = false;
};

// Told of what happens to memory objects; every call is made outside the object's own lock
// handling, from the thread that made the call on the object.
class MemoryObserver {
 public:
  virtual ~MemoryObserver() = default;
  // Before a surface's memory is handed out by a lock (read back what the GPU drew).
  virtual void OnSurfaceLock(MemorySurface& surface, const Rect& rect, std::uint32_t flags) = 0;
  // After a lock that may have written (upload the rectangle).
  virtual void OnSurfaceUnlock(MemorySurface& surface, const Rect& rect) = 0;
  virtual void OnBufferUnlock(MemoryBuffer& buffer, std::uint32_t offset, std::uint32_t size,
                              std::uint32_t flags) = 0;
  // Before the object is destroyed (drop the GL object named by its handle).
  virtual void OnDestroy(Resource& resource) = 0;
};

// What every memory object shares: the device that made it (referenced), the observer
// (borrowed; the device outlives its objects) and a backend handle.
struct MemoryOwner {
  Device* device = nullptr;
  MemoryObserver* observer = nullptr;
  std::uint32_t* liveDefaultPool = nullptr;  // counter of live default-pool objects, or null
  std::mutex* counterLock = nullptr;
};

class MemorySurface final : public Surface {
 public:
  // A stand-alone surface (render target, depth, offscreen, back buffer) or a level of a
  // texture (container set; counted with the container, not here).
  MemorySurface(const MemoryOwner& owner, const SurfaceDesc& desc, Resource* container,
                std::uint32_t level, std::uint32_t face);
  ~MemorySurface() override;

  Device* GetDevice() const override { return m_owner.device; }
  Result GetDesc(SurfaceDesc* desc) const override;
  Result LockRect(LockedRect* locked, const Rect* rect, std::uint32_t flags) override;
  Result UnlockRect() override;

  const SurfaceDesc& Desc() const { return m_desc; }
  std::uint8_t* Bits() { return m_bits.get(); }
  const std::uint8_t* Bits() const { return m_bits.get(); }
  std::uint32_t Pitch() const { return m_pitch; }
  bool IsLocked() const { return m_locked; }
  // The texture or cube texture this is a level of (null for a stand-alone surface, or once
  // the container is gone), its level and cube face.
  Resource* Container() const { return m_container; }
  void DetachContainer() { m_container = nullptr; }
  std::uint32_t Level() const { return m_level; }
  std::uint32_t Face() const { return m_face; }
  // Backend data (the GL backend's texture or renderbuffer name).
  std::uint32_t handle = 0;
  std::uint32_t handle2 = 0;

 private:
  MemoryOwner m_owner;
  SurfaceDesc m_desc;
  Resource* m_container;
  std::uint32_t m_level, m_face;
  std::uint32_t m_pitch = 0;
  ZeroedBytes m_bits;  // zeroed at creation
  bool m_locked = false;
  bool m_counted = false;  // a stand-alone surface, counted among the live default-pool objects
  std::uint32_t m_lockFlags = 0;
  Rect m_lockRect;
};

class MemoryTexture final : public Texture {
 public:
  MemoryTexture(const MemoryOwner& owner, std::uint32_t width, std::uint32_t height,
                std::uint32_t levels, std::uint32_t usage, Format format, Pool pool);
  ~MemoryTexture() override;

  Device* GetDevice() const override { return m_owner.device; }
  std::uint32_t GetLevelCount() const override { return std::uint32_t(m_levels.size()); }
  Result GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) const override;
  Result GetSurfaceLevel(std::uint32_t level, Surface** surface) override;
  Result LockRect(std::uint32_t level, LockedRect* locked, const Rect* rect,
                  std::uint32_t flags) override;
  Result UnlockRect(std::uint32_t level) override;

  MemorySurface* Level(std::uint32_t level) const { return m_levels[level]; }
  const SurfaceDesc& Desc() const { return m_levels[0]->Desc(); }
  std::uint32_t handle = 0;  // backend data

 private:
  MemoryOwner m_owner;
  std::vector<MemorySurface*> m_levels;  // one reference each
};

class MemoryCubeTexture final : public CubeTexture {
 public:
  MemoryCubeTexture(const MemoryOwner& owner, std::uint32_t edge, std::uint32_t levels,
                    std::uint32_t usage, Format format, Pool pool);
  ~MemoryCubeTexture() override;

  Device* GetDevice() const override { return m_owner.device; }
  std::uint32_t GetLevelCount() const override { return m_levelCount; }
  Result GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) const override;
  Result GetCubeMapSurface(CubeFace face, std::uint32_t level, Surface** surface) override;
  Result LockRect(CubeFace face, std::uint32_t level, LockedRect* locked, const Rect* rect,
                  std::uint32_t flags) override;
  Result UnlockRect(CubeFace face, std::uint32_t level) override;

  MemorySurface* Level(std::uint32_t face, std::uint32_t level) const {
    return m_faces[face * m_levelCount + level];
  }
  const SurfaceDesc& Desc() const { return m_faces[0]->Desc(); }
  std::uint32_t handle = 0;  // backend data

 private:
  MemoryOwner m_owner;
  std::uint32_t m_levelCount;
  std::vector<MemorySurface*> m_faces;  // face-major, one reference each
};

// The memory of a vertex or an index buffer.
class MemoryBuffer {
 public:
  MemoryBuffer(const MemoryOwner& owner, const BufferDesc& desc);
  Result Lock(Resource& self, std::uint32_t offset, std::uint32_t size, void** data,
              std::uint32_t flags);
  Result Unlock();
  const BufferDesc& Desc() const { return m_desc; }
  std::uint8_t* Bytes() { return m_bytes.data(); }
  const std::uint8_t* Bytes() const { return m_bytes.data(); }
  bool IsLocked() const { return m_locked; }
  std::uint32_t handle = 0;  // backend data
  Resource* self = nullptr;

 private:
  MemoryOwner m_owner;
  BufferDesc m_desc;
  std::vector<std::uint8_t> m_bytes;
  bool m_locked = false;
  std::uint32_t m_lockOffset = 0, m_lockSize = 0, m_lockFlags = 0;
};

class MemoryVertexBuffer final : public VertexBuffer {
 public:
  MemoryVertexBuffer(const MemoryOwner& owner, const BufferDesc& desc);
  ~MemoryVertexBuffer() override;
  Device* GetDevice() const override { return m_owner.device; }
  Result GetDesc(BufferDesc* desc) const override;
  Result Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) override {
    return m_buffer.Lock(*this, offset, size, data, flags);
  }
  Result Unlock() override { return m_buffer.Unlock(); }
  MemoryBuffer& Buffer() { return m_buffer; }

 private:
  MemoryOwner m_owner;
  MemoryBuffer m_buffer;
};

class MemoryIndexBuffer final : public IndexBuffer {
 public:
  MemoryIndexBuffer(const MemoryOwner& owner, const BufferDesc& desc);
  ~MemoryIndexBuffer() override;
  Device* GetDevice() const override { return m_owner.device; }
  Result GetDesc(BufferDesc* desc) const override;
  Result Lock(std::uint32_t offset, std::uint32_t size, void** data, std::uint32_t flags) override {
    return m_buffer.Lock(*this, offset, size, data, flags);
  }
  Result Unlock() override { return m_buffer.Unlock(); }
  MemoryBuffer& Buffer() { return m_buffer; }

 private:
  MemoryOwner m_owner;
  MemoryBuffer m_buffer;
};

class MemoryVertexDeclaration final : public VertexDeclaration {
 public:
  MemoryVertexDeclaration(Device* device, std::vector<VertexElement> elements);
  ~MemoryVertexDeclaration() override;
  Device* GetDevice() const override { return m_device; }
  Result GetDeclaration(VertexElement* elements, std::uint32_t* count) const override;
  const std::vector<VertexElement>& Elements() const { return m_elements; }  // without the end

 private:
  Device* m_device;
  std::vector<VertexElement> m_elements;
};

class MemoryVertexShader final : public VertexShader {
 public:
  MemoryVertexShader(Device* device, std::vector<std::uint32_t> tokens);
  ~MemoryVertexShader() override;
  Device* GetDevice() const override { return m_device; }
  const std::vector<std::uint32_t>& Tokens() const { return m_tokens; }

 private:
  Device* m_device;
  std::vector<std::uint32_t> m_tokens;
};

class MemoryPixelShader final : public PixelShader {
 public:
  MemoryPixelShader(Device* device, std::vector<std::uint32_t> tokens);
  ~MemoryPixelShader() override;
  Device* GetDevice() const override { return m_device; }
  const std::vector<std::uint32_t>& Tokens() const { return m_tokens; }

 private:
  Device* m_device;
  std::vector<std::uint32_t> m_tokens;
};

// Copies the elements of a declaration up to its end marker; false when there is none within
// 64 elements or an element is malformed.
bool ReadDeclaration(const VertexElement* elements, std::vector<VertexElement>* out);
// Tokens of a shader program up to and including its end token (0x0000FFFF); empty when none
// is found within 64 Ki tokens.
std::vector<std::uint32_t> ReadShaderTokens(const std::uint32_t* function);

// Writes `argb` into `count` pixels of a colour format at `dst`; false for a format that
// cannot be filled this way (block, depth, unknown).
bool EncodeColor(Format format, std::uint32_t argb, std::uint8_t* dst, std::uint32_t count);
// Writes depth z (0..1) and a stencil value into `count` pixels of a depth format; the parts
// not named by the flags (clear::kZBuffer, clear::kStencil) are kept.
bool EncodeDepth(Format format, float z, std::uint32_t stencil, std::uint32_t flags,
                 std::uint8_t* dst, std::uint32_t count);
// Fills a rectangle of a surface (clipped to it) with a colour, or depth/stencil for depth
// surfaces; kErrInvalidCall for a block format.
Result FillSurface(MemorySurface& surface, const Rect* rect, std::uint32_t argb, float z,
                   std::uint32_t stencil, std::uint32_t flags);
// Copies a rectangle between two surfaces of one format, scaling by nearest pixel.
Result CopySurface(const MemorySurface& source, const Rect* sourceRect, MemorySurface& dest,
                   const Rect* destRect);

}  // namespace vq::d3d9
