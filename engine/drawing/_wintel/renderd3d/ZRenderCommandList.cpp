/*
 * Builds a frame's commands as consecutive records in one fixed buffer and walks them back. The
 * writers further down all go through Begin, which places a header, and most then add payload
 * through Append, which lengthens that header's word count; Next relies on that count to find the
 * following command. Reset must succeed before anything can be recorded. Begin, Append and
 * CommitDrawItems check the room left, and a shortage ends in Overflow, which blocks recording
 * until the next Reset.
 */
#include "engine/drawing/_wintel/renderd3d/ZRenderCommandList.h"

#include <cstdlib>
#include <new>

#include "common/basic/ZAssert.h"
#include "common/basic/ZLog.h"

namespace vq {

namespace {

// Rounds up to a multiple of kAlign; the mask works because kAlign is a power of two. With 8, 60
// becomes 64 and 64 stays 64.
constexpr std::size_t AlignUp(std::size_t n) {
  return (n + ZRenderCommandList::kAlign - 1) & ~(ZRenderCommandList::kAlign - 1);
}

// Copies the bit pattern rather than converting the value, so 1.0f becomes 0x3F800000 and a NaN
// stays a NaN for the reader.
std::uint32_t PayloadBits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

}  // namespace

ZRenderCommandList::~ZRenderCommandList() { std::free(m_pBase); }

bool ZRenderCommandList::Reset() {
  if (!m_pBase) {
    m_pBase = static_cast<std::uint8_t*>(std::aligned_alloc(kAlign, kBytes));
    if (!m_pBase) Log("render commands: the command buffer of %zu bytes cannot be allocated\n", kBytes);
  }
  // A frame that fits ends the run of overflowing frames: the next overflow is reported again.
  if (!m_bOverflow) m_bOverflowLogged = false;
  m_nWrite = 0;
  m_nLast = 0;
  m_nCount = 0;
  m_nRefused = 0;
  m_bOpen = false;
  m_bOverflow = false;
  return m_pBase != nullptr;
}

// Every refusal is counted, but only the first since Reset can log, and only if the previous frame
// did not overflow too.
void ZRenderCommandList::Overflow(std::size_t wanted) {
  ++m_nRefused;
  if (m_bOverflow) return;
  m_bOverflow = true;
  if (!m_bOverflowLogged) {
    m_bOverflowLogged = true;
    Log("render commands: the frame's commands need more than %zu bytes (%zu used, %zu more wanted); "
        "the rest of the frame is not drawn\n",
        kBytes, m_nWrite, wanted);
  }
}

// Closes the previous command first, so that after a failed Begin a stray Append cannot add
// payload to an older command.
bool ZRenderCommandList::Begin(ZRenderOp op, ZRenderEntry* owner, IView* view) {
  m_bOpen = false;
  const std::size_t start = AlignUp(m_nWrite);
  if (!m_pBase || m_bOverflow || start > kBytes || sizeof(ZRenderCommandHeader) > kBytes - start) {
    Overflow(sizeof(ZRenderCommandHeader));
    return false;
  }
  auto* header = new (m_pBase + start) ZRenderCommandHeader{};
  header->opcode = std::uint32_t(op);
  header->owner = owner;
  header->list = this;
  header->view = view;
  m_nLast = start;
  m_nWrite = start + sizeof(ZRenderCommandHeader);
  ++m_nCount;
  m_bOpen = true;
  return true;
}

// Goes back to the command's aligned start, so its header and whatever payload it already had
// disappear together. Padding before it stays counted in m_nWrite, which Next tolerates.
void ZRenderCommandList::RefuseLast() {
  if (!m_bOpen) return;
  const std::size_t wanted = m_nWrite - m_nLast;
  m_nWrite = m_nLast;
  --m_nCount;
  m_bOpen = false;
  Overflow(wanted);
}

bool ZRenderCommandList::Append(const void* words, std::uint32_t count) {
  if (!m_bOpen) return false;
  const std::size_t bytes = std::size_t(count) * 4;
  if (!Fits(bytes)) {
    RefuseLast();
    return false;
  }
  std::memcpy(m_pBase + m_nWrite, words, bytes);
  m_nWrite += bytes;
  // The length grows only after the copy fitted, so the header always matches the bytes written.
  Last()->length += count;
  return true;
}

// Hands out the free space without claiming it: m_nWrite moves only in CommitDrawItems, so a
// command begun in between would overwrite the items. Right after a header at offset 0 the
// capacity is (262144 - 40) / 8 = 32763.
ZRenderObjectInstance** ZRenderCommandList::ReserveDrawItems(std::uint32_t& capacity) {
  capacity = 0;
  if (!m_bOpen || m_bOverflow || Last()->opcode != std::uint32_t(ZRenderOp::DrawList)) return nullptr;
  // Items are appended right after the header or earlier items, so they stay 8-byte aligned.
  VQ_ASSERT(m_nWrite % kAlign == 0);
  capacity = std::uint32_t((kBytes - m_nWrite) / sizeof(void*));
  return reinterpret_cast<ZRenderObjectInstance**>(m_pBase + m_nWrite);
}

bool ZRenderCommandList::CommitDrawItems(std::uint32_t count) {
  if (!m_bOpen) return false;
  const std::size_t bytes = std::size_t(count) * sizeof(void*);
  if (!Fits(bytes)) {
    RefuseLast();
    return false;
  }
  m_nWrite += bytes;
  // Length is in 32-bit words, so three 8-byte pointers add 6.
  Last()->length += count * std::uint32_t(sizeof(void*) / 4);
  return true;
}

void ZRenderCommandList::Rollback(const ZRenderCommandMark& mark) {
  VQ_ASSERT_MSG(mark.position <= m_nWrite && mark.count <= m_nCount, "a rollback past the list's end");
  m_nWrite = mark.position;
  m_nCount = mark.count;
  // m_nLast may now point at a command that was taken back, so payload is accepted again only
  // after a new Begin.
  m_bOpen = false;
}

const ZRenderCommandHeader* ZRenderCommandList::First() const {
  if (m_nCount == 0 || !m_pBase) return nullptr;
  return reinterpret_cast<const ZRenderCommandHeader*>(m_pBase);
}

const ZRenderCommandHeader* ZRenderCommandList::Next(const ZRenderCommandHeader* command) const {
  const std::size_t end = std::size_t(reinterpret_cast<const std::uint8_t*>(command) - m_pBase) +
                          sizeof(ZRenderCommandHeader) + std::size_t(command->length) * 4;
  const std::size_t next = AlignUp(end);
  // The last command's end may be unpadded: a lone SetScissor ends at 40 + 20 = 60, next is 64,
  // and 64 >= 60 ends the walk.
  if (next >= m_nWrite) return nullptr;
  return reinterpret_cast<const ZRenderCommandHeader*>(m_pBase + next);
}

void* ZRenderCommandList::PayloadPointer(const ZRenderCommandHeader* command, std::uint32_t word) {
  void* pointer = nullptr;
  // Both words must lie inside the payload, otherwise the result is null. The copy avoids an
  // unaligned read, as a word offset guarantees only 4-byte alignment.
  if (word + 2 <= command->length) std::memcpy(&pointer, Words(command) + word, sizeof(pointer));
  return pointer;
}

// --- writers

bool ZRenderCommandList::SetViewport(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t words[4] = {x, y, width, height};
  return Begin(ZRenderOp::SetViewport) && Append(words, 4);
}

bool ZRenderCommandList::Clear(std::uint32_t flags, std::uint32_t colour) {
  const std::uint32_t words[2] = {flags, colour};
  return Begin(ZRenderOp::Clear) && Append(words, 2);
}

bool ZRenderCommandList::SetLight(const ZSetLightPayload& payload, bool second, ZRenderEntry* owner) {
  return Write(second ? ZRenderOp::SetLight2 : ZRenderOp::SetLight, payload, owner);
}

bool ZRenderCommandList::BeginShadowMap(PrimRef lightPrim, bool flag, ZRenderEntry* owner) {
  const std::uint32_t words[2] = {std::uint32_t(lightPrim), flag ? 1u : 0u};
  return Begin(ZRenderOp::BeginShadowMap, owner) && Append(words, 2);
}

bool ZRenderCommandList::SetScissor(float left, float right, float bottom, float top, bool enable) {
  const std::uint32_t words[5] = {PayloadBits(left), PayloadBits(right), PayloadBits(bottom), PayloadBits(top),
                                  enable ? 1u : 0u};
  return Begin(ZRenderOp::SetScissor) && Append(words, 5);
}

bool ZRenderCommandList::SetRenderTarget(d3d9::Surface* colour, d3d9::Surface* depth) {
  // If the second pointer does not fit, Append takes back the whole command, so a target pair is
  // never half recorded.
  return Begin(ZRenderOp::SetRenderTarget) && AppendPointer(colour) && AppendPointer(depth);
}

bool ZRenderCommandList::StretchRect(d3d9::Surface* source, d3d9::Surface* destination) {
  return Begin(ZRenderOp::StretchRect) && AppendPointer(source) && AppendPointer(destination);
}

bool ZRenderCommandList::ColorFill(d3d9::Surface* surface, std::uint32_t colour) {
  return Begin(ZRenderOp::ColorFill) && AppendPointer(surface) && AppendWord(colour);
}

bool ZRenderCommandList::SetColorWriteEnable(std::uint32_t mask) {
  return Begin(ZRenderOp::SetColorWriteEnable) && AppendWord(mask);
}

bool ZRenderCommandList::ApplyShadowBuffer(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                           std::uint32_t height) {
  const std::uint32_t words[4] = {x, y, width, height};
  return Begin(ZRenderOp::ApplyShadowBuffer) && Append(words, 4);
}

bool ZRenderCommandList::SetStencilRef(std::uint32_t reference) {
  return Begin(ZRenderOp::SetStencilRef) && AppendWord(reference);
}

bool ZRenderCommandList::TestStencilRef(std::uint32_t reference) {
  return Begin(ZRenderOp::TestStencilRef) && AppendWord(reference);
}

bool ZRenderCommandList::BlurShadowChannel(d3d9::BaseTexture* shadowMap, bool keepBorder) {
  // Payload is four words: the pointer in 0 and 1, a zero in 2, the border flag in 3.
  return Begin(ZRenderOp::BlurShadowChannel) && AppendPointer(shadowMap) && AppendWord(0) &&
         AppendWord(keepBorder ? 1u : 0u);
}

bool ZRenderCommandList::SetProjectorIndex(std::uint32_t index) {
  return Begin(ZRenderOp::SetProjectorIndex) && AppendWord(index);
}

bool ZRenderCommandList::SetForegroundMode(bool on) {
  return Begin(ZRenderOp::SetForegroundMode) && AppendWord(on ? 1u : 0u);
}

bool ZRenderCommandList::BeginDrawList(std::uint32_t layer, IView* view, ZRenderEntry* owner) {
  // Must return before Last() is used: after a refusal m_nLast still names an earlier command, or
  // there is no buffer at all.
  if (!Begin(ZRenderOp::DrawList, owner, view)) return false;
  Last()->layer = layer;
  return true;
}

}  // namespace vq
