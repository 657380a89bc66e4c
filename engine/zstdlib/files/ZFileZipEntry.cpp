// FsZipEntry_t: a compressed blob with a 9-byte header of its own.
#include <zlib.h>

#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/zstdlib/core/ZExternMemory.h"
#include "engine/zstdlib/files/ZFileZip.h"
#include "engine/zstdlib/files/ZFileZipFormat.h"
#include "engine/zstdlib/streams/ZInflateWhole.h"

namespace vq {

// Four bytes of uncompressed size, four of compressed size and one stored flag, as Assign reads
// them; the payload follows.
static constexpr std::uint32_t kBlobHeader = 9;

// Releases the old blob first, so a refused one leaves the entry empty and stays with the caller.
// Unless borrowed, an accepted blob is later freed through ExternFree and must suit that
// allocator.
bool FsZipEntry_t::Assign(const void* blob, std::uint32_t blobSize, bool borrowed) {
  Release();
  const auto* p = static_cast<const std::uint8_t*>(blob);
  if (!p || blobSize < kBlobHeader) {
    Log("compressed blob of %u bytes: too short for its header\n", blobSize);
    return false;
  }
  std::uint32_t usize = LoadLE32(p);
  std::uint32_t csize = LoadLE32(p + 4);
  bool stored = p[8] != 0;
  std::uint32_t payload = blobSize - kBlobHeader;
  // A 20-byte blob has 11 payload bytes, so a csize of 12 is refused. Stored blobs are also
  // checked by usize, because ReadAll copies that many bytes.
  if (csize > payload || (stored && usize > payload)) {
    Log("compressed blob of %u bytes claims %u/%u bytes of payload\n", blobSize, csize, usize);
    return false;
  }
  m_borrowed = borrowed;
  m_data = p;
  m_uncompressedSize = usize;
  m_compressedSize = csize;
  m_stored = stored;
  m_method = 6;
  return true;
}

bool FsZipEntry_t::ReadAll(void* buffer, std::uint32_t size) const {
  if (!m_data) return false;
  const std::uint8_t* payload = m_data + kBlobHeader;
  if (m_stored) {
    std::memcpy(buffer, payload, std::min(m_uncompressedSize, size));
    return true;
  }
  if (size >= m_uncompressedSize) {
    // Room for the whole payload: one whole-buffer decode, which also refuses a payload that
    // does not come to exactly the declared size.
    const ZInflateWholeResult r = InflateWhole(payload, m_compressedSize, buffer, m_uncompressedSize);
    if (r == ZInflateWholeResult::kOk) return true;
    if (r != ZInflateWholeResult::kNoMemory) {
      Log("compressed blob: %s (%u bytes declared)\n", InflateWholeResultText(r), m_uncompressedSize);
      return false;
    }
  }
  // Taken when the buffer is shorter than the declared size or the whole-buffer decode had no
  // memory. The negative window bits mean raw deflate without a zlib header.
  z_stream z = {};
  z.zalloc = ExternZAlloc;
  z.zfree = ExternZFree;
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(payload);
  z.avail_in = m_compressedSize;
  z.next_out = static_cast<Bytef*>(buffer);
  z.avail_out = size;
  int result = inflate(&z, Z_FINISH);
  bool full = z.avail_out == 0;
  inflateEnd(&z);
  // Running out of room is a success here: 100 bytes asked of 1000 gives the first 100.
  return result == Z_STREAM_END || (result == Z_BUF_ERROR && full);
}

void FsZipEntry_t::Release() {
  if (m_data && !m_borrowed) ExternFree(const_cast<std::uint8_t*>(m_data));
  m_borrowed = false;
  m_data = nullptr;
  m_compressedSize = m_uncompressedSize = 0;
  m_method = 6;
  m_stored = false;
}

}  // namespace vq
