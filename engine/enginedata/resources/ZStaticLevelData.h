// The scene's static level data: the block of its "sgd" file, kept whole while the scene is
// loaded for readers outside the engine. One holder at a time, reached through a global.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq {

class ZStaticLevelData {
 public:
  const std::uint8_t* GetData() const { return m_block.empty() ? nullptr : m_block.data(); }
  std::size_t GetSize() const { return m_block.size(); }

 private:
  friend void SetStaticLevelData(std::vector<std::uint8_t> block);
  std::vector<std::uint8_t> m_block;
};

// Creates the holder; a second one while one exists is a programming error.
ZStaticLevelData* CreateStaticLevelData();
ZStaticLevelData* GetStaticLevelData();
// Hands the holder its block (replacing any earlier one).
void SetStaticLevelData(std::vector<std::uint8_t> block);
// Frees the block and the holder; the global becomes null.
void FreeStaticLevelData();

}  // namespace vq
