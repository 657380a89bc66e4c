/*
 * Wraps zlib's deflate and inflate as output and input streams that pass compressed bytes through
 * a small buffer to a sink or from a source. Both directions send zlib's allocations through the
 * save-memory manager that is current when the stream is constructed, so a manager must be
 * installed before the stream is created and must outlive it. Deflate may hold data back until
 * Close, so the sink has the complete stream only after that.
 */
#include "engine/zstdlib/streams/ZCompressedStream.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"
#include "common/basic/ZMemory.h"

namespace vq {

namespace {

class HeapSaveMemory final : public ISaveMemoryManager {
 public:
  void* Alloc(std::size_t size) override { return DebugNew(size, __FILE__, __LINE__); }
  void Free(void* block) override { SysFree(block); }
};

HeapSaveMemory s_heapSaveMemory;
// Null selects the heap fallback above, so the null that SetSaveMemoryManager may return can be
// passed back to restore the default.
ISaveMemoryManager* s_saveMemory = nullptr;

voidpf ZAlloc(voidpf opaque, uInt items, uInt size) {
  auto* manager = static_cast<ISaveMemoryManager*>(opaque);
  // Widened before multiplying so that the product is not computed in 32 bits.
  const std::size_t total = static_cast<std::size_t>(items) * size + 16;
  auto* block = static_cast<std::uint8_t*>(manager->Alloc(total));
  if (!block) return Z_NULL;
  // An already aligned block still moves by 16, so the byte before the result always belongs to
  // the block. A start address ending in hex 8 moves by 8.
  const std::size_t distance = 16 - (reinterpret_cast<std::uintptr_t>(block) & 15);  // 1..16
  std::uint8_t* p = block + distance;
  p[-1] = static_cast<std::uint8_t>(distance);
  return p;
}

void ZFree(voidpf opaque, voidpf address) {
  if (!address) return;
  auto* manager = static_cast<ISaveMemoryManager*>(opaque);
  auto* p = static_cast<std::uint8_t*>(address);
  manager->Free(p - p[-1]);
}

// Must run before deflateInit2 or inflateInit2, which already allocate through these hooks.
// Storing the manager in opaque keeps frees on the same manager even if another is installed
// later.
void SetHooks(z_stream& z) {
  z.zalloc = ZAlloc;
  z.zfree = ZFree;
  z.opaque = GetSaveMemoryManager();
}

}  // namespace

ISaveMemoryManager* SetSaveMemoryManager(ISaveMemoryManager* manager) {
  ISaveMemoryManager* previous = s_saveMemory;
  s_saveMemory = manager;
  return previous;
}

ISaveMemoryManager* GetSaveMemoryManager() {
  return s_saveMemory ? s_saveMemory : &s_heapSaveMemory;
}

struct ZCompressedOutputStream::State {
  z_stream z{};
  std::uint8_t out[kStep];
};

ZCompressedOutputStream::ZCompressedOutputStream(IOutputStream* sink)
    : m_sink(sink), m_state(std::make_unique<State>()) {
  SetHooks(m_state->z);
  const int rc = deflateInit2(&m_state->z, 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) {
    // Only an exhausted save-memory manager gets here.
    Log("compressed output: deflate set-up failed (%d)\n", rc);
    m_error = true;
    // Marked closed so that Close never runs deflate on a stream that was not set up, and later
    // writes count as errors.
    m_closed = true;
  }
}

ZCompressedOutputStream::~ZCompressedOutputStream() {
  Close();
}

void ZCompressedOutputStream::Write(const void* data, std::size_t size) {
  if (m_closed) {
    if (size) m_error = true;
    return;
  }
  z_stream& z = m_state->z;
  const auto* src = static_cast<const Bytef*>(data);
  while (size > 0) {
    // avail_in is 32-bit; feed very large writes in steps.
    const uInt step = static_cast<uInt>(size > 0x40000000u ? 0x40000000u : size);
    z.next_in = const_cast<Bytef*>(src);
    z.avail_in = step;
    // A completely filled buffer may mean more output is pending, so deflate runs again until it
    // leaves room; by then it has also consumed the whole step. Output of 10,000 bytes leaves in
    // pieces of 4,096, 4,096 and 1,808. If the previous call filled the buffer exactly and nothing
    // remains, zlib answers Z_BUF_ERROR, which is harmless here.
    do {
      z.next_out = m_state->out;
      z.avail_out = kStep;
      const int rc = deflate(&z, Z_NO_FLUSH);
      VQ_ASSERT_MSG(rc == Z_OK || rc == Z_BUF_ERROR, "deflate failed on valid arguments");
      const std::size_t have = kStep - z.avail_out;
      if (have) m_sink->Write(m_state->out, have);
    } while (z.avail_out == 0);
    src += step;
    size -= step;
  }
}

void ZCompressedOutputStream::Close() {
  if (m_closed) return;
  // Set first, so the destructor's call after an explicit Close does nothing and deflateEnd runs
  // once.
  m_closed = true;
  z_stream& z = m_state->z;
  z.next_in = nullptr;
  z.avail_in = 0;
  int rc;
  do {
    z.next_out = m_state->out;
    z.avail_out = kStep;
    // Z_FINISH has to be repeated with fresh output space until zlib reports Z_STREAM_END, because
    // the held-back data and trailer may exceed one buffer.
    rc = deflate(&z, Z_FINISH);
    VQ_ASSERT_MSG(rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR, "deflate failed on valid arguments");
    const std::size_t have = kStep - z.avail_out;
    if (have) m_sink->Write(m_state->out, have);
  } while (rc != Z_STREAM_END);
  deflateEnd(&z);
}

bool ZCompressedOutputStream::HasError() const {
  return m_error || (m_sink && m_sink->HasError());
}

struct ZCompressedInputStream::State {
  z_stream z{};
  std::uint8_t in[kInput];
  // Tells the destructor whether inflateInit2 succeeded and there is zlib state to release.
  bool inited = false;
};

ZCompressedInputStream::ZCompressedInputStream(IInputStream* source)
    : m_source(source), m_state(std::make_unique<State>()) {
  z_stream& z = m_state->z;
  SetHooks(z);
  z.next_in = m_state->in;
  z.avail_in = 0;
  // The source is therefore read during construction, and in whole buffers, so it may be consumed
  // beyond the end of the compressed data.
  FillInput();
  const int rc = inflateInit2(&z, 15);
  if (rc != Z_OK) {
    Log("compressed input: inflate set-up failed (%d)\n", rc);
    m_error = true;
    m_stopped = true;
    return;
  }
  m_state->inited = true;
}

ZCompressedInputStream::~ZCompressedInputStream() {
  if (m_state->inited) inflateEnd(&m_state->z);
}

// False means either end of source or a read failure; only the failure sets m_error here.
bool ZCompressedInputStream::FillInput() {
  const std::int64_t got = ReadFully(m_source, m_state->in, kInput);
  if (got < 0) {
    m_error = true;
    return false;
  }
  m_state->z.next_in = m_state->in;
  m_state->z.avail_in = static_cast<uInt>(got);
  return got > 0;
}

// Once stopped, this returns 0 for a normal end and for an error alike, so callers need HasError
// or Ended to tell them apart.
std::int64_t ZCompressedInputStream::Read(void* buffer, std::size_t size) {
  if (m_stopped || size == 0) return 0;
  z_stream& z = m_state->z;
  auto* dst = static_cast<Bytef*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    if (z.avail_in == 0 && !FillInput()) {
      // The source ran out (or failed) before the zlib stream's end: truncated data.
      Log("compressed input: data ends before the end of the compressed stream\n");
      m_error = true;
      m_stopped = true;
      break;
    }
    const std::size_t want = size - done;
    z.next_out = dst + done;
    z.avail_out = static_cast<uInt>(want > 0x40000000u ? 0x40000000u : want);
    const uInt before = z.avail_out;
    const int rc = inflate(&z, Z_NO_FLUSH);
    // Counted before the result code is examined, so bytes produced by the call that ends or fails
    // are still returned.
    done += before - z.avail_out;
    if (rc == Z_STREAM_END) {
      m_ended = true;
      m_stopped = true;
      break;
    }
    // Z_BUF_ERROR only means no progress was possible, and the loop goes on with new input. A
    // stream that asks for a preset dictionary also ends up here as damaged.
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      Log("compressed input: damaged data (zlib %d)\n", rc);
      m_error = true;
      m_stopped = true;
      break;
    }
  }
  return static_cast<std::int64_t>(done);
}

bool ZCompressedInputStream::HasError() const {
  return m_error || (m_source && m_source->HasError());
}

}  // namespace vq
