// A per-frame call list: bound calls {target, member function} run in the order they were
// listed. Removal nulls an entry and compaction keeps the order, so a call may remove itself
// or others while the list is walked. The list holds at most kCapacity calls; a call that
// finds it full is not listed and the refusal is logged.
//
// A call listed "front" is one-shot: it goes to index 0, runs once and ends the walk in
// progress (the calls behind it run on the next Dispatch).
#pragma once

#include <array>
#include <memory>

namespace vq {

class IStructEventCall {
 public:
  virtual ~IStructEventCall() = default;
  virtual void Invoke() = 0;
  virtual std::unique_ptr<IStructEventCall> Clone() const = 0;
  virtual bool IsFor(const void* target) const = 0;
  virtual bool IsFunction(const void* function) const = 0;

  bool IsOneShot() const { return m_bOneShot; }
  void SetOneShot(bool oneShot) { m_bOneShot = oneShot; }

 private:
  bool m_bOneShot = false;
};

// Calls Function(target). The function's address identifies it for duplicate checks.
template <class Target>
class ZStructEventCall final : public IStructEventCall {
 public:
  using Function = void (*)(Target*);

  ZStructEventCall(Target* target, Function function) : m_pTarget(target), m_pFunction(function) {}

  void Invoke() override {
    if (m_pFunction) m_pFunction(m_pTarget);
  }
  std::unique_ptr<IStructEventCall> Clone() const override {
    auto copy = std::make_unique<ZStructEventCall>(m_pTarget, m_pFunction);
    copy->SetOneShot(IsOneShot());
    return copy;
  }
  bool IsFor(const void* target) const override { return target == m_pTarget; }
  bool IsFunction(const void* function) const override {
    return function == reinterpret_cast<const void*>(m_pFunction);
  }

 private:
  Target* m_pTarget;
  Function m_pFunction;
};

class ZStructEvent {
 public:
  static constexpr int kCapacity = 1024;

  ZStructEvent() = default;
  ~ZStructEvent() { Clear(); }
  ZStructEvent(const ZStructEvent&) = delete;
  ZStructEvent& operator=(const ZStructEvent&) = delete;

  // Null (nothing changes) for a null target, for a target already listed with the same
  // function, and when the list is full. Front: one-shot, listed first, ends a running walk.
  template <class Target>
  IStructEventCall* Add(Target* target, void (*function)(Target*), bool front) {
    if (!target || Find(target, reinterpret_cast<const void*>(function))) return nullptr;
    return Insert(std::make_unique<ZStructEventCall<Target>>(target, function), front);
  }
  // Deletes every call bound to the target; true when any was listed.
  bool RemoveTarget(const void* target);
  // Runs the calls listed when the walk begins, in order (see the file comment).
  void Dispatch();
  // Deletes every call.
  void Clear();

  // Listed calls, counting removed entries not compacted yet.
  int GetCount() const { return m_iCount; }
  bool IsEnabled() const { return m_bEnabled; }
  void SetEnabled(bool enabled) { m_bEnabled = enabled; }

 private:
  bool Find(const void* target, const void* function) const;
  IStructEventCall* Insert(std::unique_ptr<IStructEventCall> call, bool front);
  void Compact();

  int m_iCount = 0;
  std::array<IStructEventCall*, kCapacity> m_apCalls{};
  bool m_bEnabled = true;
  bool m_bRestart = false;
  bool m_bDispatching = false;
  bool m_bFullLogged = false;
};

}  // namespace vq
