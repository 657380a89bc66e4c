// A view of the loaded "snd" definition block. Records are named by their byte offset from the
// block's start (0 = none); every lookup checks that the bytes it reads lie inside the block.
//
// A record that carries audio controllers holds its controller count (unsigned 16-bit) at +12
// and at +16 the id of its controller table: one 32-bit controller-record id per controller.
// A controller record starts with its type number (signed 32-bit).
#pragma once

#include <cstdint>

namespace vq {

class ZSoundBlockView {
 public:
  ZSoundBlockView() = default;
  ZSoundBlockView(std::uint8_t* data, std::uint32_t size) : m_pData(data), m_uSize(data ? size : 0) {}

  bool IsLoaded() const { return m_pData != nullptr; }
  std::uint8_t* GetData() const { return m_pData; }
  std::uint32_t GetSize() const { return m_uSize; }

  // The record at `id` with at least `bytes` inside the block; null for 0 or past the end.
  std::uint8_t* At(std::uint32_t id, std::uint32_t bytes = 4) const;
  // The id of a pointer into the block; 0 for null or a pointer outside it.
  std::uint32_t IdOf(const void* record) const;
  // A little-endian word of the block; 0 when it does not lie inside.
  std::uint32_t ReadU32(const std::uint8_t* record, std::uint32_t offset) const;

  // Controller count of a definition (0 when its header does not fit the block).
  int GetControllerCount(const std::uint8_t* definition) const;
  // The controller record of that index; null for an index past the count, a table or entry
  // outside the block, or a record too short for its type number.
  std::uint8_t* GetControllerRecord(const std::uint8_t* definition, int index) const;
  // The text a definition's name id (its third word) names, "N/A" when it has none or it is
  // not terminated inside the block.
  const char* GetName(const std::uint8_t* definition) const;

  static std::int32_t TypeNumberOf(const std::uint8_t* controllerRecord);

 private:
  std::uint8_t* m_pData = nullptr;
  std::uint32_t m_uSize = 0;
};

}  // namespace vq
