// Memory objects: surfaces, textures, buffers, declarations and shader tokens in process
// memory, and the pixel fills and copies done on them.
#include "platform/d3d9/D3d9Memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/d3d9/D3d9Formats.h"

namespace vq::d3d9 {

// Keeps surfaces, textures and buffers in process memory and does pixel work on them directly.
// Textures are built from MemorySurface objects and forward their locks to them, while vertex and
// index buffers each wrap a MemoryBuffer. A lock returns a pointer into the stored bytes, and the
// matching unlock reports the written range to the owner's optional observer. Objects in the
// default pool also adjust a counter shared through the owner, under its lock, from construction
// to destruction. FillSurface and CopySurface bypass the lock calls and the observer, working on
// the bits themselves.
static void CountDefaultPool(const MemoryOwner& owner, Pool pool, int delta) {
  if (!owner.liveDefaultPool || pool != Pool::Default) return;
  // A null counter turns counting off; when it is set, counterLock must be set too, because it is
  // dereferenced here without a check.
  std::lock_guard<std::mutex> guard(*owner.counterLock);
  *owner.liveDefaultPool += delta;
}

// ---- zeroed memory -------------------------------------------------------------------------
// From this size on a block is mapped on its own (and may use huge pages); smaller ones come
// from the heap, which zeroes what it reuses.
constexpr std::size_t kMappedBytes = std::size_t(4) << 20;

ZeroedBytes::ZeroedBytes(std::size_t size) : m_size(size) {
  if (size >= kMappedBytes) {
    // Anonymous mappings start out zero-filled, so this path needs no clearing to match calloc
    // below.
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    // Only advice: a system without transparent huge pages maps small pages as before.
    madvise(p, size, MADV_HUGEPAGE);
    m_data = static_cast<std::uint8_t*>(p);
    // Records which allocator was used, because the destructor must give the block back with the
    // matching call.
    m_mapped = true;
    return;
  }
  // Asking for at least one byte means a null result can only be a failure, since calloc may
  // return null for a size of 0.
  m_data = static_cast<std::uint8_t*>(std::calloc(size ? size : 1, 1));
  if (!m_data) throw std::bad_alloc();
}

ZeroedBytes::~ZeroedBytes() {
  if (m_mapped)
    munmap(m_data, m_size);
  else
    std::free(m_data);
}

// ---- surfaces ------------------------------------------------------------------------------
MemorySurface::MemorySurface(const MemoryOwner& owner, const SurfaceDesc& desc,
                             Resource* container, std::uint32_t level, std::uint32_t face)
    : m_owner(owner), m_desc(desc), m_container(container), m_level(level), m_face(face),
      m_pitch(RowPitch(desc.format, desc.width)),
      m_bits(std::size_t(m_pitch) * RowCount(desc.format, desc.height)) {
  // A surface inside a texture is not counted, as the texture counts once for all its levels. The
  // choice is stored because the texture detaches its surfaces before releasing them, and the
  // destructor must undo exactly what was added here.
  m_counted = m_container == nullptr;
  if (m_counted) CountDefaultPool(m_owner, desc.pool, +1);
}

MemorySurface::~MemorySurface() {
  // The observer hears of the destruction first, while the description and bits are still intact.
  if (m_owner.observer) m_owner.observer->OnDestroy(*this);
  if (m_counted) CountDefaultPool(m_owner, m_desc.pool, -1);
}

Result MemorySurface::GetDesc(SurfaceDesc* desc) const {
  if (!desc) return kErrInvalidCall;
  *desc = m_desc;
  return kOk;
}

Result MemorySurface::LockRect(LockedRect* locked, const Rect* rect, std::uint32_t flags) {
  // A second lock is refused until UnlockRect, since only one rectangle and one set of flags are
  // remembered.
  if (!locked || m_locked) return kErrInvalidCall;
  const FormatInfo& info = GetFormatInfo(m_desc.format);
  if (info.bytes == 0) return kErrInvalidCall;
  // Without a rectangle the whole surface is locked; the same values serve as the bounds for
  // checking a given one.
  Rect r{0, 0, std::int32_t(m_desc.width), std::int32_t(m_desc.height)};
  if (rect) {
    // Rectangles that are empty, inverted or partly outside are refused here, not clipped as the
    // fill and copy functions do.
    if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom ||
        rect->left >= rect->right || rect->top >= rect->bottom)
      return kErrInvalidCall;
    // OR-ing the two edges tests both for a multiple of 4 at once. Right and bottom may be
    // unaligned, which lets small levels and surface edges be locked.
    if (info.block && ((rect->left | rect->top) & 3)) return kErrInvalidCall;
    r = *rect;
  }
  // The observer is called after every check has passed and before the pointer goes out, so
  // whatever it does to the bits is in place when the caller gets them.
  if (m_owner.observer) m_owner.observer->OnSurfaceLock(*this, r, flags);
  // Block formats are addressed by block. In a DXT1 surface 16 wide the pitch is 32, so left 8,
  // top 4 is row 1, column 2 * 8 = 16, at byte offset 48.
  const std::size_t row = info.block ? std::size_t(r.top / 4) : std::size_t(r.top);
  const std::size_t column = info.block ? std::size_t(r.left / 4) * info.bytes
                                        : std::size_t(r.left) * info.bytes;
  // The pitch is that of the full surface even for a partial lock, so callers must step rows by it
  // and not by the rectangle's width.
  locked->pitch = std::int32_t(m_pitch);
  locked->bits = m_bits.get() + row * m_pitch + column;
  m_locked = true;
  m_lockFlags = flags;
  m_lockRect = r;
  return kOk;
}

Result MemorySurface::UnlockRect() {
  if (!m_locked) return kErrInvalidCall;
  // Cleared before the observer is called, so it sees the surface as unlocked. A read-only lock is
  // not reported, since nothing was to be written.
  m_locked = false;
  if (m_owner.observer && !(m_lockFlags & lock::kReadOnly))
    m_owner.observer->OnSurfaceUnlock(*this, m_lockRect);
  return kOk;
}

// ---- textures ------------------------------------------------------------------------------
MemoryTexture::MemoryTexture(const MemoryOwner& owner, std::uint32_t width, std::uint32_t height,
                             std::uint32_t levels, std::uint32_t usage, Format format, Pool pool)
    : m_owner(owner) {
  // Zero asks for the full chain, which has at least one level; the destructor relies on
  // m_levels[0] existing.
  if (levels == 0) levels = FullChainLevels(width, height);
  for (std::uint32_t l = 0; l < levels; ++l) {
    SurfaceDesc d;
    d.format = format;
    d.type = ResourceType::Surface;
    d.usage = usage;
    d.pool = pool;
    // Each side shrinks on its own and stops at 1, so a 64×16 texture has 2×1 at level 5 and 1×1
    // at level 6.
    d.width = LevelSize(width, l);
    d.height = LevelSize(height, l);
    m_levels.push_back(new MemorySurface(owner, d, this, l, 0));
  }
  CountDefaultPool(m_owner, pool, +1);
}

MemoryTexture::~MemoryTexture() {
  if (m_owner.observer) m_owner.observer->OnDestroy(*this);
  // The pool is read from level 0, so this has to come before the surfaces are released below.
  CountDefaultPool(m_owner, m_levels[0]->Desc().pool, -1);
  for (MemorySurface* s : m_levels) {
    // Detached before the release, because a caller may still hold a reference from
    // GetSurfaceLevel and that surface must not refer to a texture that is gone.
    s->DetachContainer();
    s->Release();
  }
}

Result MemoryTexture::GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) const {
  if (level >= m_levels.size()) return kErrInvalidCall;
  return m_levels[level]->GetDesc(desc);
}

Result MemoryTexture::GetSurfaceLevel(std::uint32_t level, Surface** surface) {
  if (!surface || level >= m_levels.size()) return kErrInvalidCall;
  // This reference belongs to the caller, on top of the one the texture holds until its
  // destructor.
  m_levels[level]->AddRef();
  *surface = m_levels[level];
  return kOk;
}

Result MemoryTexture::LockRect(std::uint32_t level, LockedRect* locked, const Rect* rect,
                               std::uint32_t flags) {
  if (level >= m_levels.size()) return kErrInvalidCall;
  return m_levels[level]->LockRect(locked, rect, flags);
}

Result MemoryTexture::UnlockRect(std::uint32_t level) {
  if (level >= m_levels.size()) return kErrInvalidCall;
  return m_levels[level]->UnlockRect();
}

MemoryCubeTexture::MemoryCubeTexture(const MemoryOwner& owner, std::uint32_t edge,
                                     std::uint32_t levels, std::uint32_t usage, Format format,
                                     Pool pool)
    : m_owner(owner), m_levelCount(levels ? levels : FullChainLevels(edge, edge)) {
  // Surfaces are stored face by face with all levels of a face together: with 3 levels, face 2
  // level 1 is entry 2 * 3 + 1 = 7.
  for (std::uint32_t f = 0; f < 6; ++f)
    for (std::uint32_t l = 0; l < m_levelCount; ++l) {
      SurfaceDesc d;
      d.format = format;
      d.usage = usage;
      d.pool = pool;
      d.width = d.height = LevelSize(edge, l);
      m_faces.push_back(new MemorySurface(owner, d, this, l, f));
    }
  CountDefaultPool(m_owner, pool, +1);
}

MemoryCubeTexture::~MemoryCubeTexture() {
  if (m_owner.observer) m_owner.observer->OnDestroy(*this);
  // As with the flat texture, the pool comes from the first surface and so must be read before the
  // releases; the whole cube counts as one object.
  CountDefaultPool(m_owner, m_faces[0]->Desc().pool, -1);
  for (MemorySurface* s : m_faces) {
    s->DetachContainer();
    s->Release();
  }
}

Result MemoryCubeTexture::GetLevelDesc(std::uint32_t level, SurfaceDesc* desc) const {
  if (level >= m_levelCount) return kErrInvalidCall;
  // The bare level picks a surface of face 0, which answers for all six because they share size,
  // format and pool.
  return m_faces[level]->GetDesc(desc);
}

Result MemoryCubeTexture::GetCubeMapSurface(CubeFace face, std::uint32_t level, Surface** surface) {
  // The unsigned cast turns a negative face into a large number, so one comparison covers both
  // ends of the range.
  if (!surface || std::uint32_t(face) >= 6 || level >= m_levelCount) return kErrInvalidCall;
  MemorySurface* s = Level(std::uint32_t(face), level);
  s->AddRef();
  *surface = s;
  return kOk;
}

Result MemoryCubeTexture::LockRect(CubeFace face, std::uint32_t level, LockedRect* locked,
                                   const Rect* rect, std::uint32_t flags) {
  if (std::uint32_t(face) >= 6 || level >= m_levelCount) return kErrInvalidCall;
  return Level(std::uint32_t(face), level)->LockRect(locked, rect, flags);
}

Result MemoryCubeTexture::UnlockRect(CubeFace face, std::uint32_t level) {
  if (std::uint32_t(face) >= 6 || level >= m_levelCount) return kErrInvalidCall;
  return Level(std::uint32_t(face), level)->UnlockRect();
}

// ---- buffers -------------------------------------------------------------------------------
MemoryBuffer::MemoryBuffer(const MemoryOwner& owner, const BufferDesc& desc)
    : m_owner(owner), m_desc(desc), m_bytes(desc.size, 0) {}

Result MemoryBuffer::Lock(Resource& resource, std::uint32_t offset, std::uint32_t size,
                          void** data, std::uint32_t flags) {
  if (!data || m_locked) return kErrInvalidCall;
  // An offset equal to the size passes and, with size 0, gives an empty range.
  if (offset > m_desc.size) return kErrInvalidCall;
  if (size == 0) size = m_desc.size - offset;
  // Compared by subtraction because offset + size could wrap: 16 + 0xFFFFFFF8 is 8 in 32 bits. The
  // check above keeps the subtraction from going below zero.
  if (size > m_desc.size - offset) return kErrInvalidCall;
  // Discard and no-overwrite promise things only a dynamic buffer can keep.
  if ((flags & (lock::kDiscard | lock::kNoOverwrite)) && !(m_desc.usage & usage::kDynamic))
    return kErrInvalidCall;
  self = &resource;
  m_locked = true;
  m_lockOffset = offset;
  m_lockSize = size;
  // The flags do not change which memory is returned; they are kept so that Unlock can pass them
  // to the observer with the range.
  m_lockFlags = flags;
  *data = m_bytes.data() + offset;
  return kOk;
}

Result MemoryBuffer::Unlock() {
  if (!m_locked) return kErrInvalidCall;
  // The lock range and flags stay stored after this, which is what the observer call below reads.
  m_locked = false;
  if (m_owner.observer && !(m_lockFlags & lock::kReadOnly))
    m_owner.observer->OnBufferUnlock(*this, m_lockOffset, m_lockSize, m_lockFlags);
  return kOk;
}

MemoryVertexBuffer::MemoryVertexBuffer(const MemoryOwner& owner, const BufferDesc& desc)
    : m_owner(owner), m_buffer(owner, desc) {
  // Links the shared buffer code back to the object that wraps it, so an observer given only the
  // MemoryBuffer can reach the resource.
  m_buffer.self = this;
  CountDefaultPool(m_owner, desc.pool, +1);
}

MemoryVertexBuffer::~MemoryVertexBuffer() {
  // Runs while m_buffer still exists, since members are destroyed only after this body ends.
  if (m_owner.observer) m_owner.observer->OnDestroy(*this);
  CountDefaultPool(m_owner, m_buffer.Desc().pool, -1);
}

Result MemoryVertexBuffer::GetDesc(BufferDesc* desc) const {
  if (!desc) return kErrInvalidCall;
  *desc = m_buffer.Desc();
  return kOk;
}

MemoryIndexBuffer::MemoryIndexBuffer(const MemoryOwner& owner, const BufferDesc& desc)
    : m_owner(owner), m_buffer(owner, desc) {
  m_buffer.self = this;
  CountDefaultPool(m_owner, desc.pool, +1);
}

MemoryIndexBuffer::~MemoryIndexBuffer() {
  if (m_owner.observer) m_owner.observer->OnDestroy(*this);
  CountDefaultPool(m_owner, m_buffer.Desc().pool, -1);
}

Result MemoryIndexBuffer::GetDesc(BufferDesc* desc) const {
  if (!desc) return kErrInvalidCall;
  *desc = m_buffer.Desc();
  return kOk;
}

// ---- declarations and shaders --------------------------------------------------------------
MemoryVertexDeclaration::MemoryVertexDeclaration(Device* device, std::vector<VertexElement> e)
    : m_device(device), m_elements(std::move(e)) {
}
MemoryVertexDeclaration::~MemoryVertexDeclaration() {
}

Result MemoryVertexDeclaration::GetDeclaration(VertexElement* elements, std::uint32_t* count) const {
  if (!count) return kErrInvalidCall;
  // The end marker is not stored in m_elements, so it is added to the count: 3 elements need room
  // for 4.
  const std::uint32_t needed = std::uint32_t(m_elements.size()) + 1;
  // Passing null for elements is a size query, letting a caller allocate before calling again.
  if (!elements) {
    *count = needed;
    return kOk;
  }
  // Too small an array is refused before anything is written, and count is left as it was.
  if (*count < needed) return kErrInvalidCall;
  std::copy(m_elements.begin(), m_elements.end(), elements);
  elements[needed - 1] = kDeclEnd;
  *count = needed;
  return kOk;
}

MemoryVertexShader::MemoryVertexShader(Device* device, std::vector<std::uint32_t> tokens)
    : m_device(device), m_tokens(std::move(tokens)) {
}
MemoryVertexShader::~MemoryVertexShader() {
}
MemoryPixelShader::MemoryPixelShader(Device* device, std::vector<std::uint32_t> tokens)
    : m_device(device), m_tokens(std::move(tokens)) {
}
MemoryPixelShader::~MemoryPixelShader() {
}

bool ReadDeclaration(const VertexElement* elements, std::vector<VertexElement>* out) {
  if (!elements) return false;
  out->clear();
  // The scan is bounded in case the end marker is absent: at most 63 elements and the marker. On
  // failure, out may hold the elements read so far, so callers must go by the return value.
  for (int i = 0; i < 64; ++i) {
    const VertexElement& e = elements[i];
    if (e.stream == 0xFF) return true;
    // The marker's stream value is tested first because it would fail this range check of streams
    // 0 to 15.
    if (e.stream >= 16 || std::uint8_t(e.type) >= std::uint8_t(DeclType::Unused) ||
        std::uint8_t(e.usage) > std::uint8_t(DeclUsage::Sample))
      return false;
    out->push_back(e);
  }
  return false;
}

std::vector<std::uint32_t> ReadShaderTokens(const std::uint32_t* function) {
  std::vector<std::uint32_t> tokens;
  if (!function) return tokens;
  // The length is not passed in, so the end token decides it and is kept in the result. If it does
  // not turn up within 65536 tokens, the result is empty, the same as for a null function.
  for (std::uint32_t i = 0; i < 65536; ++i) {
    tokens.push_back(function[i]);
    if (function[i] == 0x0000FFFFu) return tokens;
  }
  return {};
}

// ---- fills and copies ----------------------------------------------------------------------
static std::uint32_t Bits(std::uint32_t argb, int shift, int bits) {
  const std::uint32_t c = (argb >> shift) & 0xFF;
  // Rescales 0–255 to the narrower range, rounding to nearest: 5 in 5 bits is (5 * 31 + 127) / 255
  // = 1, where a plain shift would give 0. 255 always becomes the full value.
  return (c * ((1u << bits) - 1) + 127) / 255;
}

bool EncodeColor(Format format, std::uint32_t argb, std::uint8_t* dst, std::uint32_t count) {
  std::uint8_t px[16];
  std::uint32_t n = 0;
  // Writes the low byte first, giving the little-endian order of the 16-bit formats.
  auto put16 = [&](std::uint32_t v) { px[0] = std::uint8_t(v); px[1] = std::uint8_t(v >> 8); n = 2; };
  auto put32 = [&](std::uint32_t v) { std::memcpy(px, &v, 4); n = 4; };
  const std::uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  switch (format) {
    case Format::A8R8G8B8: put32(argb); break;
    // The unused byte is filled with ones, so the pixel is opaque if it is later read as having
    // alpha.
    case Format::X8R8G8B8: put32(argb | 0xFF000000u); break;
    case Format::A8B8G8R8: put32((a << 24) | (b << 16) | (g << 8) | r); break;
    case Format::X8B8G8R8: put32(0xFF000000u | (b << 16) | (g << 8) | r); break;
    case Format::R8G8B8: px[0] = std::uint8_t(b); px[1] = std::uint8_t(g); px[2] = std::uint8_t(r); n = 3; break;
    case Format::R5G6B5: put16((Bits(argb, 16, 5) << 11) | (Bits(argb, 8, 6) << 5) | Bits(argb, 0, 5)); break;
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
      // One bit of alpha is set from 128 upwards, and the X format always sets it.
      put16(((a >= 128 || format == Format::X1R5G5B5) ? 0x8000u : 0u) | (Bits(argb, 16, 5) << 10) |
            (Bits(argb, 8, 5) << 5) | Bits(argb, 0, 5));
      break;
    case Format::A4R4G4B4:
    case Format::X4R4G4B4:
      put16(((format == Format::X4R4G4B4 ? 0xFu : Bits(argb, 24, 4)) << 12) | (Bits(argb, 16, 4) << 8) |
            (Bits(argb, 8, 4) << 4) | Bits(argb, 0, 4));
      break;
    case Format::A8: px[0] = std::uint8_t(a); n = 1; break;
    // Luminance comes from red alone; green and blue are ignored.
    case Format::L8: px[0] = std::uint8_t(r); n = 1; break;
    case Format::A8L8: px[0] = std::uint8_t(r); px[1] = std::uint8_t(a); n = 2; break;
    case Format::R32F: {
      const float f = float(r) / 255.0f;
      std::memcpy(px, &f, 4);
      n = 4;
      break;
    }
    // Formats without an encoder are refused before dst is touched.
    default: return false;
  }
  // The pixel is encoded once and then repeated, so the format switch is not run per pixel.
  for (std::uint32_t i = 0; i < count; ++i) std::memcpy(dst + std::size_t(i) * n, px, n);
  return true;
}

bool EncodeDepth(Format format, float z, std::uint32_t stencil, std::uint32_t flags,
                 std::uint8_t* dst, std::uint32_t count) {
  z = std::clamp(z, 0.0f, 1.0f);
  const bool writeZ = flags & clear::kZBuffer, writeS = flags & clear::kStencil;
  for (std::uint32_t i = 0; i < count; ++i) {
    switch (format) {
      case Format::D16:
      case Format::D16Lockable: {
        // A stencil-only clear leaves a format without stencil untouched and still succeeds.
        if (!writeZ) break;
        const std::uint16_t v = std::uint16_t(std::lround(z * 65535.0f));
        std::memcpy(dst + 2 * i, &v, 2);
        break;
      }
      case Format::D15S1: {
        // Depth and stencil share one value, so the old one is read first; clearing one part must
        // keep the other. Depth has the upper 15 bits and stencil the lowest.
        std::uint16_t v;
        std::memcpy(&v, dst + 2 * i, 2);
        if (writeZ) v = std::uint16_t((v & 1u) | (std::uint32_t(std::lround(z * 32767.0f)) << 1));
        if (writeS) v = std::uint16_t((v & ~1u) | (stencil & 1u));
        std::memcpy(dst + 2 * i, &v, 2);
        break;
      }
      case Format::D24S8:
      case Format::D24X8:
      case Format::D24X4S4:
      case Format::D24FS8: {
        std::uint32_t v;
        std::memcpy(&v, dst + 4 * i, 4);
        // Depth fills the top 24 bits and the low byte is kept: z 0.5 rounds to 0x800000, and with
        // stencil 1 the result is 0x80000001. Double is used because the product can need more
        // digits than a float holds.
        if (writeZ) v = (v & 0xFFu) | (std::uint32_t(std::lround(double(z) * 16777215.0)) << 8);
        if (writeS) v = (v & ~0xFFu) | (stencil & 0xFFu);
        std::memcpy(dst + 4 * i, &v, 4);
        break;
      }
      case Format::D32:
      case Format::D32FLockable: {
        if (!writeZ) break;
        if (format == Format::D32FLockable) {
          std::memcpy(dst + 4 * i, &z, 4);
        } else {
          // The largest 32-bit value has no exact float, which would round up to 2^32 and wrap to
          // 0 for z 1.0; double keeps it exact.
          const std::uint32_t v = std::uint32_t(std::llround(double(z) * 4294967295.0));
          std::memcpy(dst + 4 * i, &v, 4);
        }
        break;
      }
      default: return false;
    }
  }
  return true;
}

static bool ClipRect(const SurfaceDesc& d, const Rect* rect, Rect* out) {
  Rect r{0, 0, std::int32_t(d.width), std::int32_t(d.height)};
  if (rect) {
    // Overhanging edges are cut back: (-10, 20, 150, 60) on a 100×50 surface becomes (0, 20, 100,
    // 50).
    r.left = std::max(rect->left, 0);
    r.top = std::max(rect->top, 0);
    r.right = std::min(rect->right, std::int32_t(d.width));
    r.bottom = std::min(rect->bottom, std::int32_t(d.height));
  }
  *out = r;
  // False means nothing is left; FillSurface treats that as success with no work, CopySurface as
  // an error.
  return r.left < r.right && r.top < r.bottom;
}

Result FillSurface(MemorySurface& surface, const Rect* rect, std::uint32_t argb, float z,
                   std::uint32_t stencil, std::uint32_t flags) {
  const SurfaceDesc& d = surface.Desc();
  const FormatInfo& info = GetFormatInfo(d.format);
  if (info.block || info.bytes == 0) return kErrInvalidCall;
  Rect r;
  if (!ClipRect(d, rect, &r)) return kOk;
  for (std::int32_t y = r.top; y < r.bottom; ++y) {
    std::uint8_t* row = surface.Bits() + std::size_t(y) * surface.Pitch() + std::size_t(r.left) * info.bytes;
    const std::uint32_t count = std::uint32_t(r.right - r.left);
    // The format decides which values count: depth surfaces use z, stencil and flags, others only
    // argb.
    const bool ok = info.depthBits ? EncodeDepth(d.format, z, stencil, flags, row, count)
                                   : EncodeColor(d.format, argb, row, count);
    if (!ok) return kErrInvalidCall;
  }
  return kOk;
}

Result CopySurface(const MemorySurface& source, const Rect* sourceRect, MemorySurface& dest,
                   const Rect* destRect) {
  const SurfaceDesc& sd = source.Desc();
  const SurfaceDesc& dd = dest.Desc();
  const FormatInfo& info = GetFormatInfo(sd.format);
  // There is no conversion, so both formats must match, and blocks cannot be scaled pixel by
  // pixel.
  if (sd.format != dd.format || info.block || info.bytes == 0) return kErrInvalidCall;
  Rect s, t;
  if (!ClipRect(sd, sourceRect, &s) || !ClipRect(dd, destRect, &t)) return kErrInvalidCall;
  // The scale comes from the clipped rectangles, so clipping one side changes the ratio. 64-bit
  // values keep the products below from overflowing.
  const std::int64_t sw = s.right - s.left, sh = s.bottom - s.top;
  const std::int64_t tw = t.right - t.left, th = t.bottom - t.top;
  // Reading from a snapshot lets source and dest be the same surface with overlapping rectangles,
  // at the cost of copying the whole source each time.
  std::vector<std::uint8_t> copy(source.Bits(), source.Bits() + std::size_t(source.Pitch()) * sd.height);
  for (std::int64_t y = 0; y < th; ++y) {
    const std::int64_t sy = s.top + (y * sh) / th;
    for (std::int64_t x = 0; x < tw; ++x) {
      // Picks one source pixel without blending, rounding down: 2 pixels stretched to 4 read
      // columns 0, 0, 1, 1, and 4 shrunk to 2 read 0 and 2. As x stays below tw, the result stays
      // inside the source rectangle.
      const std::int64_t sx = s.left + (x * sw) / tw;
      std::memcpy(dest.Bits() + std::size_t(t.top + y) * dest.Pitch() + std::size_t(t.left + x) * info.bytes,
                  copy.data() + std::size_t(sy) * source.Pitch() + std::size_t(sx) * info.bytes, info.bytes);
    }
  }
  return kOk;
}

}  // namespace vq::d3d9
