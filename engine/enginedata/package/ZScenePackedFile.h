// Packed scene-data files (gms, zgf): a 9-byte header {u32 unpacked size, u32 packed size,
// u8 1 = stored / 0 = raw deflate (window bits 15, no zlib header or trailer)} and the payload.
//
// Unpacking checks every size against the file before allocating: the payload must lie inside
// the file, a stored payload must be exactly the unpacked size, and a deflated one must end
// its stream having produced exactly the unpacked size. The block is 16-byte aligned and its
// capacity is the unpacked size rounded up to 16 (the slack is zero).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vq {

// An owned block of scene data from the engine allocator; move-only.
class ZSceneBlock {
 public:
  ZSceneBlock() = default;
  ~ZSceneBlock() { Free(); }
  ZSceneBlock(ZSceneBlock&& other) noexcept { *this = static_cast<ZSceneBlock&&>(other); }
  ZSceneBlock& operator=(ZSceneBlock&& other) noexcept;
  ZSceneBlock(const ZSceneBlock&) = delete;
  ZSceneBlock& operator=(const ZSceneBlock&) = delete;

  // A zeroed block of `size` bytes with the capacity rounded up to 16; false when the size is
  // beyond what one allocation may take.
  bool Allocate(std::size_t size);
  void Free();

  std::uint8_t* Data() { return m_data; }
  const std::uint8_t* Data() const { return m_data; }
  std::size_t Size() const { return m_size; }  // the bytes that belong to the data
  std::size_t Capacity() const { return m_capacity; }

 private:
  std::uint8_t* m_data = nullptr;
  std::size_t m_size = 0;
  std::size_t m_capacity = 0;
};

constexpr std::size_t kPackedHeaderSize = 9;
// The largest unpacked size accepted (one engine allocation, rounded up to 16).
constexpr std::uint32_t kMaxUnpackedSize = 0x3FFFFFF0u;

// Unpacks a packed file into `out`. False with `error` saying what is wrong (out is then
// empty).
bool UnpackSceneFile(const std::uint8_t* file, std::size_t fileSize, ZSceneBlock& out, std::string& error);

// The packed file of `size` bytes of data: raw-deflated at zlib's best level when `deflated`,
// else stored.
std::vector<std::uint8_t> PackSceneFile(const std::uint8_t* data, std::size_t size, bool deflated);

}  // namespace vq
