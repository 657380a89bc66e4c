// The anchor of the box-world benchmarks: a Bullet collision world of the same oriented boxes.
#pragma once

#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

#include "engine/zstdlib/math/ZMat.h"
#include "engine/zstdlib/math/ZVec.h"

namespace vq::bench {

inline btVector3 ToBullet(const ZVec3& v) { return btVector3(v.x, v.y, v.z); }

class BulletBoxWorld {
 public:
  BulletBoxWorld() = default;
  ~BulletBoxWorld() {
    for (auto& object : m_Objects) m_World.removeCollisionObject(object.get());
  }
  BulletBoxWorld(const BulletBoxWorld&) = delete;
  BulletBoxWorld& operator=(const BulletBoxWorld&) = delete;

  void AddBox(const ZMat3& rotation, const ZVec3& centre, const ZVec3& half) {
    m_Shapes.push_back(std::make_unique<btBoxShape>(ToBullet(half)));
    // Columns of the rotation are the box's right, up and forward axes (rows 2, 1, 0).
    const btMatrix3x3 basis(rotation.row2.x, rotation.row1.x, rotation.row0.x,  //
                            rotation.row2.y, rotation.row1.y, rotation.row0.y,  //
                            rotation.row2.z, rotation.row1.z, rotation.row0.z);
    auto object = std::make_unique<btCollisionObject>();
    object->setCollisionShape(m_Shapes.back().get());
    object->setWorldTransform(btTransform(basis, ToBullet(centre)));
    m_World.addCollisionObject(object.get());
    m_Objects.push_back(std::move(object));
  }
  // After the last box: the bounds the queries use.
  void Finish() { m_World.updateAabbs(); }
  btCollisionWorld& World() { return m_World; }

 private:
  btDefaultCollisionConfiguration m_Configuration;
  btCollisionDispatcher m_Dispatcher{&m_Configuration};
  btDbvtBroadphase m_Broadphase;
  std::vector<std::unique_ptr<btBoxShape>> m_Shapes;
  std::vector<std::unique_ptr<btCollisionObject>> m_Objects;
  btCollisionWorld m_World{&m_Dispatcher, &m_Broadphase, &m_Configuration};
};

}  // namespace vq::bench
