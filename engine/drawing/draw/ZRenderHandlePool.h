// ZRenderHandlePool: the handles through which render entries hold render-object instances.
// 4,096 records of an instance pointer and twelve bytes that belong to the holder; a free
// record keeps the index of the next free one (0xFFFF ends the list). A handle is the record's
// address, valid from Take until Give.
#pragma once

#include <cstdint>

namespace vq {

class ZRenderObjectInstance;

struct ZRenderHandle {
  ZRenderObjectInstance* instance;  // while in use
  std::uint8_t holder[12];          // the holder's bytes (draw-item values of an entry)
};

class ZRenderHandlePool {
 public:
  static constexpr int kRecords = 4096;
  static constexpr std::uint16_t kEnd = 0xFFFF;

  ZRenderHandlePool() { Reset(); }

  // Every record free, threaded in index order.
  void Reset();
  // A record holding the instance (holder bytes zero); null when all are in use.
  ZRenderHandle* Take(ZRenderObjectInstance* instance);
  // Frees the record; its index.
  int Give(ZRenderHandle* handle);
  // Whether the pointer is one of the pool's records in use.
  bool Owns(const ZRenderHandle* handle) const;
  int GetUsed() const { return m_nUsed; }

 private:
  union Record {
    ZRenderHandle used;
    std::uint16_t nextFree;
  };
  Record m_Records[kRecords];
  bool m_InUse[kRecords];
  std::uint16_t m_nUsed = 0;
  std::uint16_t m_nFreeHead = 0;
};

}  // namespace vq
