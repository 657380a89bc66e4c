#include "engine/navigation/standin/ZSceneBoxNavigation.h"

#include "common/basic/ZLog.h"

namespace vq {

void ZSceneBoxNavigation::OnSceneStarted(ZBaseGeom* root) {
  m_Collision.OnSceneStarted(root);
  m_Navigation.ClearAreas();
  const int areas = m_Navigation.AddWalkableBoxes(m_Collision.World());
  m_Navigation.RelocateRecords();
  Log("Navigation: the scene's path service walks on %d areas", areas);
}

void ZSceneBoxNavigation::Clear() {
  // The records go with their characters; those the scene's end leaves are located afresh
  // when the next scene starts.
  m_Navigation.ClearAreas();
  m_Collision.Clear();
}

}  // namespace vq
