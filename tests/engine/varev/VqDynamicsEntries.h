// Dynamics-extension entries for the dynamics tests: a hanging chain of bone extension with a
// mapper per particle (bone i + 1 on particle i, each the parent of the next), and an empty
// vertex extension.
#pragma once

#include <cstdint>

#include "engine/varev/dynamicsextendpool/ZDynamicsExtendBlock.h"

namespace vq::test {

// `n` particles `spacing` apart going down from the origin, particle 0 pinned, radius 4; one
// group of `kind` with stretch tolerance `stretch` over the links; `bodies` bodies 100 apart
// along X, each with `extra` reserve particles.
inline ZDynamicsExtendEntry ChainEntry(int n, float spacing, std::uint16_t bodies, std::uint32_t extra,
                                       std::uint16_t kind = 1, float stretch = 0.0f) {
  ZDynamicsExtendEntry e;
  e.kind = 0;
  e.sleepEnergy = 0.0f;
  ZConstraintDesc& d = e.desc;
  d.gravity = {0.0f, -1500.0f, 0.0f};
  d.slotFactor = 1;
  d.iterations = 8;
  d.velocityRetention = 0.98f;
  d.particleCount = std::uint16_t(n);
  for (int i = 0; i < n; ++i)
    d.particles.push_back({{0.0f, -spacing * float(i), 0.0f}, 1.0f, 4.0f, i == 0 ? 1 : 0});
  d.groupCount = 1;
  d.groups.push_back({kind, 1, 1.0f, 0.0f, stretch});
  for (int i = 0; i + 1 < n; ++i) d.constraints.push_back({0, std::uint16_t(i), std::uint16_t(i + 1)});
  d.constraintCount = std::uint16_t(d.constraints.size());
  d.bodyCount = bodies;
  for (std::uint16_t b = 0; b < bodies; ++b) {
    ZConstraintDesc::Body body;
    body.position = {100.0f * float(b), 0.0f, 0.0f};
    d.bodies.push_back(body);
  }
  d.extraParticlesPerBody = extra;
  for (int i = 0; i < n; ++i) {
    SBoneMapper m;
    m.bone = std::uint16_t(i + 1);
    m.particle = std::uint16_t(i);
    m.parent = std::uint16_t(i > 0 ? i - 1 : 0);
    if (i + 1 < n) m.children.push_back(std::uint16_t(i + 1));
    e.mappers.boneMappers.push_back(m);
  }
  return e;
}

inline ZDynamicsExtendEntry EmptyVertexEntry(std::uint16_t mappers) {
  ZDynamicsExtendEntry e = ChainEntry(2, 10.0f, 1, 0, 0);
  e.kind = 1;
  e.mappers = ZExtendMappers();
  e.mappers.vertexMapperCount = mappers;
  return e;
}

}  // namespace vq::test
