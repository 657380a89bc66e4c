// Reference counting for the objects the platform layers hand out (graphics and sound devices
// and what they make): an object is made with one reference, AddRef adds one, Release drops
// one and destroys the object at zero, returning the new count. Counts are atomic: a device's
// own thread may hold references too.
#pragma once

#include <atomic>
#include <cstdint>

namespace vq::os {

class RefCounted {
 public:
  std::uint32_t AddRef() { return m_refs.fetch_add(1, std::memory_order_relaxed) + 1; }
  std::uint32_t Release() {
    const std::uint32_t left = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  std::uint32_t RefCount() const { return m_refs.load(std::memory_order_relaxed); }

 protected:
  RefCounted() = default;
  virtual ~RefCounted() = default;
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

 private:
  std::atomic<std::uint32_t> m_refs{1};
};

}  // namespace vq::os
