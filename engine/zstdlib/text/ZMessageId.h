// Named message ids. Every subsystem declares its messages as file-scope objects
//   static vq::ZMessageId s_msgActivate("Activate");
// which join one program-wide list in registration order. When a scene is loaded, its
// message registry gives every registered name a 16-bit id (names compared without regard to
// case, so every object of one name gets the same id); until then ids are 0.
#pragma once

#include <cstdint>

namespace vq {

// What resolves names to ids: the scene database's message registry.
class IMessageRegistry {
 public:
  virtual ~IMessageRegistry() = default;
  virtual std::int32_t RegisterMessage(const char* name, std::int32_t a, std::int32_t b, std::int32_t c) = 0;
};

class ZMessageId {
 public:
  explicit ZMessageId(const char* name);
  ZMessageId(const ZMessageId&) = delete;
  ZMessageId& operator=(const ZMessageId&) = delete;

  std::uint16_t Id() const { return static_cast<std::uint16_t>(m_nId); }
  const char* Name() const { return m_pName; }
  const ZMessageId* Next() const { return m_pNext; }

  ZMessageId* m_pNext = nullptr;
  const char* m_pName;   // static text
  std::uint32_t m_nId;   // the 16-bit id zero-extended; 0 until resolved
};

class ZMessageIdList {
 public:
  // The program's list, created empty on first use.
  static ZMessageIdList& GetList();

  void Append(ZMessageId* id);
  // Every id, in registration order, becomes the low 16 bits of the registry's answer for its
  // name; an answer of 0 is a programming error (the registry must know every name).
  void ResolveAll(IMessageRegistry* registry);
  // Every id becomes 0 again.
  void ResetAll();

  const ZMessageId* First() const { return m_pHead; }

 private:
  ZMessageId* m_pHead = nullptr;
  ZMessageId* m_pTail = nullptr;
};

}  // namespace vq
