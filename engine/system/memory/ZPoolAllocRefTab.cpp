/*
 * Connects two reference table classes to a memory pool: their virtual block hooks take and return
 * blocks there, and the linked table places its free-slot table in the same pool. The pool is
 * borrowed, so it must outlive the tables.
 */
#include "engine/system/memory/ZPoolAllocRefTab.h"

#include <cstring>
#include <new>

#include "common/basic/ZAssert.h"
#include "engine/system/memory/ZPoolAllocator.h"

namespace vq {

ZPoolAllocRefTab::ZPoolAllocRefTab(ZPoolAllocator* pool, int elementsPerBlock, int callerWords)
    : REFTAB(elementsPerBlock, callerWords), m_pPool(pool) {
  VQ_ASSERT(pool != nullptr);
}

ZPoolAllocRefTab::~ZPoolAllocRefTab() { FreeAllBlocks(); }

RefBlock* ZPoolAllocRefTab::AllocBlock() {
  void* block = m_pPool->Alloc(BlockBytes());
  if (block) std::memset(block, 0x22, BlockBytes());
  return static_cast<RefBlock*>(block);
}

void ZPoolAllocRefTab::FreeBlock(RefBlock* block) { m_pPool->Free(block); }

ZPoolAllocLinkSortRefTab::ZPoolAllocLinkSortRefTab(ZPoolAllocator* pool, int elementsPerBlock,
                                                   int callerWords)
    : LINKSORTREFTAB(elementsPerBlock, callerWords), m_pPool(pool) {
  VQ_ASSERT(pool != nullptr);
}

// Both steps run here because a virtual call made during the base destructor no longer reaches
// this class's overrides.
ZPoolAllocLinkSortRefTab::~ZPoolAllocLinkSortRefTab() {
  DeleteFreeTable();
  FreeAllBlocks();
}

RefBlock* ZPoolAllocLinkSortRefTab::AllocBlock() {
  return static_cast<RefBlock*>(m_pPool->Alloc(BlockBytes()));
}

void ZPoolAllocLinkSortRefTab::FreeBlock(RefBlock* block) { m_pPool->Free(block); }

void ZPoolAllocLinkSortRefTab::CreateFreeTable() {
  void* memory = m_pPool->Alloc(sizeof(ZPoolAllocRefTab));
  VQ_ASSERT_MSG(memory != nullptr, "memory pool exhausted");
  m_pFreeTable = new (memory) ZPoolAllocRefTab(m_pPool, 8, 0);
}

void ZPoolAllocLinkSortRefTab::DeleteFreeTable() {
  if (!m_pFreeTable) return;
  // An object built by placement new needs an explicit destructor call. It is virtual, so the
  // ZPoolAllocRefTab part is torn down before its memory is freed.
  m_pFreeTable->~REFTAB();
  m_pPool->Free(m_pFreeTable);
  m_pFreeTable = nullptr;
}

}  // namespace vq
