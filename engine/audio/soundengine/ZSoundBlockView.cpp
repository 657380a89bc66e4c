/*
 * Reads records of the loaded definition block by id and turns damaged references into a null, 0
 * or "N/A" instead of a read outside it. At is the range check the record lookups share, and IdOf
 * turns a caller's pointer back into an id so that it can pass the same check.
 */
#include "engine/audio/soundengine/ZSoundBlockView.h"

#include <cstring>

namespace vq {

namespace {

constexpr std::uint32_t kControllerCountOffset = 12;
constexpr std::uint32_t kControllerTableOffset = 16;
constexpr std::uint32_t kNameOffset = 8;

std::uint32_t LoadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

std::uint8_t* ZSoundBlockView::At(std::uint32_t id, std::uint32_t bytes) const {
  // Subtracting from the size avoids the wrap that id + bytes could have. In a block of 100 bytes,
  // id 98 leaves 2, so a request for 4 gives null.
  if (!m_pData || id == 0 || id > m_uSize || bytes > m_uSize - id) return nullptr;
  return m_pData + id;
}

std::uint32_t ZSoundBlockView::IdOf(const void* record) const {
  const auto* p = static_cast<const std::uint8_t*>(record);
  // The block's first byte also gives 0, since id 0 means no record.
  if (!m_pData || !p || p < m_pData || p >= m_pData + m_uSize) return 0;
  return static_cast<std::uint32_t>(p - m_pData);
}

std::uint32_t ZSoundBlockView::ReadU32(const std::uint8_t* record, std::uint32_t offset) const {
  const std::uint32_t id = IdOf(record);
  if (id == 0 || offset > m_uSize - id || m_uSize - id - offset < 4) return 0;
  return LoadU32(record + offset);
}

int ZSoundBlockView::GetControllerCount(const std::uint8_t* definition) const {
  const std::uint32_t id = IdOf(definition);
  if (!At(id, kControllerTableOffset + 4)) return 0;
  return definition[kControllerCountOffset] | definition[kControllerCountOffset + 1] << 8;
}

std::uint8_t* ZSoundBlockView::GetControllerRecord(const std::uint8_t* definition, int index) const {
  if (index < 0 || index >= GetControllerCount(definition)) return nullptr;
  const std::uint32_t tableId = ReadU32(definition, kControllerTableOffset);
  // The table need only reach the wanted entry: index 2 asks for 12 bytes.
  const std::uint8_t* table = At(tableId, 4u * (static_cast<std::uint32_t>(index) + 1));
  if (!table) return nullptr;
  return At(LoadU32(table + 4 * index), 4);
}

const char* ZSoundBlockView::GetName(const std::uint8_t* definition) const {
  const std::uint8_t* text = At(ReadU32(definition, kNameOffset), 1);
  if (!text) return "N/A";
  // The search for the terminator stops at the block's end.
  const std::uint32_t room = m_uSize - IdOf(text);
  if (!std::memchr(text, 0, room)) return "N/A";
  return reinterpret_cast<const char*>(text);
}

std::int32_t ZSoundBlockView::TypeNumberOf(const std::uint8_t* controllerRecord) {
  return static_cast<std::int32_t>(LoadU32(controllerRecord));
}

}  // namespace vq
