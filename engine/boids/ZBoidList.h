// ZBoidList: every walker of the scene, updated once a frame before the scene's events run:
// first every boid's Update, then every boid's PostUpdate, in list order.
//
// The game data owns the list as its boid manager and steps it before the scene's events run:
// Step takes the frame's step in seconds. Owners append their boid when they make it
// (taking its id from TakeId) and remove it before they destroy it; the list only borrows.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/enginedata/gamedata/ZGameDataLinks.h"

namespace vq {

class ZBoid;

class ZBoidList : public IBoidManager {
 public:
  explicit ZBoidList(std::int32_t tag = 0) : m_Tag(tag) {}

  // One frame of the frame's step (ZSysInterface::FrameSeconds; none without a system interface).
  void Step() override;

  std::int32_t TakeId() { return m_NextId++; }
  void Append(ZBoid* boid);
  void Remove(ZBoid* boid);
  int GetCount() const { return static_cast<int>(m_Boids.size()); }
  ZBoid* GetBoid(int index) const { return m_Boids[static_cast<std::size_t>(index)]; }
  std::int32_t GetTag() const { return m_Tag; }

  // One frame of `dt` seconds; a frame time of 0 (or less) updates nothing.
  void UpdateAll(float dt);

  // The scene's list: the game data's boid manager, when it is a boid list (null otherwise).
  static ZBoidList* Scene();

 private:
  std::vector<ZBoid*> m_Boids;
  std::int32_t m_Tag;
  std::int32_t m_NextId = 0;
};

}  // namespace vq
