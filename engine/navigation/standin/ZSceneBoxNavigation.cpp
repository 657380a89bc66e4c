/*
 * Rebuilds the walkable areas once the box world has filled, since they are taken from its boxes,
 * and relocates the registered records after every change of areas.
 */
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
  m_Navigation.ClearAreas();
  m_Navigation.RelocateRecords();
  m_Collision.Clear();
}

}  // namespace vq
