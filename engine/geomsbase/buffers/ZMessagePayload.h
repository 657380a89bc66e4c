// Message data wider than the 32-bit data word (a vector, a record) travels as a payload
// handle, never as a pointer squeezed into the word. The sender keeps the payload alive for
// the call on its own stack:
//
//   ZMessagePayload<ZWaterCurrent> payload(current);
//   box->SendMessageTo(box, s_msgSetCurrent.Id(), payload.Handle());
//
// and the receiver turns the word back into a typed pointer with Resolve, which answers null
// for 0, for a handle of another type and for one whose payload has gone out of scope.
// Main thread only; at most kMaxPayloads payloads are alive at once (nested sends), a further
// one gets handle 0 and a log line.
#pragma once

#include <cstdint>

namespace vq {

namespace payload_detail {
constexpr int kMaxPayloads = 16;
// A handle is slot + generation x kMaxPayloads + 1; the generation moves on at every release,
// so a handle kept past its payload's life never resolves again. A free slot holds nulls.
struct Slot {
  const void* object = nullptr;
  const void* typeTag = nullptr;
  std::uint32_t generation = 0;
};
// The payloads alive on the main thread's stack, read in line by Find: every receiver of a
// payload message resolves its data word, once per receiver of a walk.
inline Slot s_Slots[kMaxPayloads];
// Handle of a new slot for (object, type tag); 0 when every slot is taken.
std::uint32_t Acquire(const void* object, const void* typeTag);
void ReleaseHandle(std::uint32_t handle);
// The object of a live handle of that type tag, else null.
inline const void* Find(std::uint32_t handle, const void* typeTag) {
  if (handle == 0) return nullptr;
  const Slot& s = s_Slots[(handle - 1) % kMaxPayloads];
  return (handle - 1) / kMaxPayloads == s.generation && s.typeTag == typeTag ? s.object : nullptr;
}
template <class T>
struct TypeTag {
  static constexpr char tag = 0;
};
}  // namespace payload_detail

template <class T>
class ZMessagePayload {
 public:
  explicit ZMessagePayload(const T& value)
      : m_Value(value), m_Handle(payload_detail::Acquire(&m_Value, &payload_detail::TypeTag<T>::tag)) {}
  ~ZMessagePayload() { payload_detail::ReleaseHandle(m_Handle); }
  ZMessagePayload(const ZMessagePayload&) = delete;
  ZMessagePayload& operator=(const ZMessagePayload&) = delete;

  std::uint32_t Handle() const { return m_Handle; }
  // The payload a message's data word names, or null.
  static const T* Resolve(std::uint32_t data) {
    return static_cast<const T*>(payload_detail::Find(data, &payload_detail::TypeTag<T>::tag));
  }

 private:
  T m_Value;
  std::uint32_t m_Handle;
};

}  // namespace vq
