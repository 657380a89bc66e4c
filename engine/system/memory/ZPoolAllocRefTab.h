// Reference tables whose blocks come from a memory pool instead of the heap.
//
// ZPoolAllocRefTab is a REFTAB on a pool (fresh blocks filled with 0x22). The linked sorted
// variant also builds its table of free slots inside the pool, as a ZPoolAllocRefTab of eight
// entries a block on the same pool. A pool that runs dry makes Add stop with an assertion, as
// a failed heap block does.
#pragma once

#include "engine/zstdlib/containers/ZRefTab.h"
#include "engine/zstdlib/containers/ZRefTabLink.h"

namespace vq {

class ZPoolAllocator;

class ZPoolAllocRefTab : public REFTAB {
 public:
  explicit ZPoolAllocRefTab(ZPoolAllocator* pool, int elementsPerBlock = 32, int callerWords = 0);
  ~ZPoolAllocRefTab() override;

 protected:
  void FreeBlock(RefBlock* block) override;
  RefBlock* AllocBlock() override;

 private:
  ZPoolAllocator* m_pPool;
};

class ZPoolAllocLinkSortRefTab : public LINKSORTREFTAB {
 public:
  ZPoolAllocLinkSortRefTab(ZPoolAllocator* pool, int elementsPerBlock, int callerWords);
  ~ZPoolAllocLinkSortRefTab() override;

 protected:
  void FreeBlock(RefBlock* block) override;
  RefBlock* AllocBlock() override;
  void DeleteFreeTable() override;  // clears and frees the free-slot table
  void CreateFreeTable() override;  // builds it in memory taken from the pool

 private:
  ZPoolAllocator* m_pPool;
};

}  // namespace vq
