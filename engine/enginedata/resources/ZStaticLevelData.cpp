/*
 * Owns the single global level data holder, which must be created before a block is set; the
 * setter takes the block over by move.
 */
#include "engine/enginedata/resources/ZStaticLevelData.h"

#include <utility>

#include "common/basic/ZAssert.h"
#include "common/basic/ZMemory.h"

namespace vq {

static ZStaticLevelData* s_pStaticLevelData = nullptr;

ZStaticLevelData* CreateStaticLevelData() {
  VQ_ASSERT_MSG(s_pStaticLevelData == nullptr, "a second static level data holder");
  s_pStaticLevelData = ZNEW ZStaticLevelData();
  return s_pStaticLevelData;
}

ZStaticLevelData* GetStaticLevelData() { return s_pStaticLevelData; }

void SetStaticLevelData(std::vector<std::uint8_t> block) {
  VQ_ASSERT_MSG(s_pStaticLevelData != nullptr, "static level data set without a holder");
  s_pStaticLevelData->m_block = std::move(block);
}

// Does nothing without a holder. Otherwise pointers from GetData end here, and a new holder may be
// created.
void FreeStaticLevelData() {
  if (!s_pStaticLevelData) return;
  ZDelete(s_pStaticLevelData);
  s_pStaticLevelData = nullptr;
}

}  // namespace vq
