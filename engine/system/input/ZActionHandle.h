// A game-side handle on a named action. It keeps the name and caches the node it found,
// together with the generation of the action map at that time; when the map changes the
// handle looks the name up again. Without a manager the action is inactive with value 0.
#pragma once

#include <cstdint>

namespace vq {

class ZActionMapTree;

class ZActionHandle {
 public:
  explicit ZActionHandle(const char* name) : m_pName(name) {}

  bool IsActive();
  float GetValue();
  int GetLastDevice();
  // Binds every input node of the action to the device and control; returns the count.
  int Rebind(int device, int control);

  const char* GetName() const { return m_pName; }
  // The action's node, looked up again only after the map changed; null when undefined.
  ZActionMapTree* Resolve();

 private:
  const char* m_pName;
  ZActionMapTree* m_pNode = nullptr;
  std::int32_t m_iGeneration = -1;
};

}  // namespace vq
