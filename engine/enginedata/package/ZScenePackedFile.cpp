/*
 * Converts between a packed scene file and its plain bytes. A packed file starts with the unpacked
 * size, the packed size and a method byte, followed by the payload, either stored or as raw
 * deflate. Unpacking checks the header against the file before it allocates, then copies or
 * inflates into a block that owns its memory. Packing builds the same layout in a new vector.
 */
#include "engine/enginedata/package/ZScenePackedFile.h"

#include <zlib.h>

#include <cstring>

#include "common/basic/ZByteOrder.h"
#include "common/basic/ZMemory.h"
#include "engine/zstdlib/streams/ZInflateWhole.h"

namespace vq {

ZSceneBlock& ZSceneBlock::operator=(ZSceneBlock&& other) noexcept {
  // Without this test a self-move would free the very memory it is about to take over. Clearing
  // the source leaves one owner to free it.
  if (this != &other) {
    Free();
    m_data = other.m_data;
    m_size = other.m_size;
    m_capacity = other.m_capacity;
    other.m_data = nullptr;
    other.m_size = other.m_capacity = 0;
  }
  return *this;
}

// Drops the old content first, so a failed call leaves the block empty. The capacity is rounded up
// to 16 bytes and zeroed: 20 bytes get 32, and the 12 beyond the size read as zero. Size 0 still
// allocates 16, so the data pointer is not null.
bool ZSceneBlock::Allocate(std::size_t size) {
  Free();
  if (size > kMaxUnpackedSize) return false;
  const std::size_t capacity = size == 0 ? 16 : (size + 15) & ~std::size_t{15};
  m_data = static_cast<std::uint8_t*>(DebugNew(capacity, __FILE__, __LINE__));
  if (!m_data) return false;
  std::memset(m_data, 0, capacity);
  m_size = size;
  m_capacity = capacity;
  return true;
}

void ZSceneBlock::Free() {
  if (m_data) SysFree(m_data);
  m_data = nullptr;
  m_size = m_capacity = 0;
}

// The whole payload and both sizes are known, so one whole-buffer decode does it.
static bool Inflate(const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out, std::uint32_t outSize,
                    std::string& error) {
  const ZInflateWholeResult result = InflateWhole(in, inSize, out, outSize);
  if (result == ZInflateWholeResult::kOk) return true;
  const std::string declared = std::to_string(outSize);
  switch (result) {
    case ZInflateWholeResult::kShort: error = "the payload ends before the declared " + declared + " bytes"; break;
    case ZInflateWholeResult::kLong: error = "the payload does not end within the declared " + declared + " bytes"; break;
    case ZInflateWholeResult::kNoMemory: error = "the inflater cannot start"; break;
    default: error = "the payload is not valid deflate data"; break;
  }
  return false;
}

// The output block is emptied first and again if inflating fails, so a false return does not leave
// partial data in it.
bool UnpackSceneFile(const std::uint8_t* file, std::size_t fileSize, ZSceneBlock& out, std::string& error) {
  out.Free();
  if (!file || fileSize < kPackedHeaderSize) {
    error = std::to_string(fileSize) + " bytes: too short for the 9-byte packed header";
    return false;
  }
  const std::uint32_t unpacked = LoadLE32(file);
  const std::uint32_t packed = LoadLE32(file + 4);
  const std::uint8_t stored = file[8];
  // The subtraction cannot wrap because the file is known to hold at least the header. Bytes after
  // the declared payload are ignored.
  if (packed > fileSize - kPackedHeaderSize) {
    error = "the header declares " + std::to_string(packed) + " packed bytes, the file holds " +
            std::to_string(fileSize - kPackedHeaderSize) + " after the header";
    return false;
  }
  if (stored > 1) {
    error = "the method byte is " + std::to_string(stored) + ", neither 1 (stored) nor 0 (deflate)";
    return false;
  }
  if (stored == 1 && packed != unpacked) {
    error = "a stored payload of " + std::to_string(packed) + " bytes declares " + std::to_string(unpacked) +
            " unpacked bytes";
    return false;
  }
  if (unpacked > kMaxUnpackedSize) {
    error = "the declared unpacked size " + std::to_string(unpacked) + " is beyond the largest accepted";
    return false;
  }
  // Deflate cannot expand data by more than about 1032:1; a larger claim is a lie that would
  // only make us allocate.
  if (stored == 0 && std::uint64_t(unpacked) > std::uint64_t(packed) * 1032u + 64u) {
    error = "the declared unpacked size " + std::to_string(unpacked) + " cannot come from " +
            std::to_string(packed) + " deflated bytes";
    return false;
  }
  if (!out.Allocate(unpacked)) {
    error = "no memory for " + std::to_string(unpacked) + " unpacked bytes";
    return false;
  }
  const std::uint8_t* payload = file + kPackedHeaderSize;
  if (stored == 1) {
    if (unpacked) std::memcpy(out.Data(), payload, unpacked);
    return true;
  }
  if (!Inflate(payload, packed, out.Data(), unpacked, error)) {
    out.Free();
    return false;
  }
  return true;
}

std::vector<std::uint8_t> PackSceneFile(const std::uint8_t* data, std::size_t size, bool deflated) {
  std::vector<std::uint8_t> file(kPackedHeaderSize);
  StoreLE32(file.data(), static_cast<std::uint32_t>(size));
  if (!deflated) {
    StoreLE32(file.data() + 4, static_cast<std::uint32_t>(size));
    file[8] = 1;
    file.resize(kPackedHeaderSize + size);
    if (size) std::memcpy(file.data() + kPackedHeaderSize, data, size);
    return file;
  }
  z_stream z{};
  // The negative window size selects raw deflate, with no zlib header or checksum around the data.
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  // Reserves the upper bound for the deflated size, so that one call with Z_FINISH has room for
  // the whole stream. The vector is cut to the real length afterwards.
  file.resize(kPackedHeaderSize + deflateBound(&z, static_cast<uLong>(size)));
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  z.next_out = file.data() + kPackedHeaderSize;
  z.avail_out = static_cast<uInt>(file.size() - kPackedHeaderSize);
  deflate(&z, Z_FINISH);
  const std::size_t packed = z.total_out;
  deflateEnd(&z);
  file.resize(kPackedHeaderSize + packed);
  // The packed size is known only once deflate has run, so this header word is filled in last.
  StoreLE32(file.data() + 4, static_cast<std::uint32_t>(packed));
  file[8] = 0;
  return file;
}

}  // namespace vq
