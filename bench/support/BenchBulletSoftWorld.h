// The anchor world of the soft-body benchmarks: a Bullet soft-rigid dynamics world with its
// default collision set-up, gravity straight down on the rigid and the soft bodies alike, and
// the soft-body world info the helpers make bodies with. A scene derives from it and adds its
// bodies; it removes them from `world` before the world goes.
#pragma once

#include <BulletSoftBody/btDefaultSoftBodySolver.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

namespace vq::bench {

struct BulletSoftWorld {
  // `gravity`: metres per second squared, downwards.
  explicit BulletSoftWorld(float gravity) {
    world.setGravity(btVector3(0, -gravity, 0));
    info = &world.getWorldInfo();
    info->m_gravity = btVector3(0, -gravity, 0);
    info->m_sparsesdf.Initialize();
  }
  BulletSoftWorld(const BulletSoftWorld&) = delete;
  BulletSoftWorld& operator=(const BulletSoftWorld&) = delete;

  btSoftBodyRigidBodyCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDefaultSoftBodySolver softSolver;
  btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration, &softSolver};
  btSoftBodyWorldInfo* info = nullptr;  // the world's own
};

}  // namespace vq::bench
