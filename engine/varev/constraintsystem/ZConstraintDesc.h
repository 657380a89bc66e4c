// The records of the constraint system: the description a system is built from, one particle,
// the link between two bodies, a step's result and the snapshot of one body.
//
// Masses: a pinned particle carries its mass plus kConstraintPinnedMass, and a particle is
// pinned exactly when its stored mass is at least that. A negative radius keeps a particle out
// of collision. Particle indices are u16 and, outside the system's own arrays, relative to a
// body's first particle. Lengths are engine units.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

namespace Varev {
class ZConstraintBody;
}

inline constexpr float kConstraintPinnedMass = 1000000.0f;

// The weight of the first of two particles in a correction: its share of the pair's mass. Two
// massless particles share it evenly (an unweighted pair would otherwise be flung apart).
inline float PairWeight(float ownMass, float otherMass) {
  const float sum = ownMass + otherMass;
  return sum == 0.0f ? 0.5f : ownMass / sum;
}

struct ZConstraintParticle {
  ZVec3 position;                   // world space
  ZVec3 previousPosition;           // one step ago; the velocity is position - previousPosition
  float mass = 0.0f;                // + kConstraintPinnedMass while pinned
  float radius = 0.0f;              // collision radius; negative: no collision
  std::int32_t breakableCount = 0;  // constraints of kind 1 or 3 that hold the particle
};

inline bool IsPinnedParticle(const ZConstraintParticle& p) { return p.mass >= kConstraintPinnedMass; }

struct ZConstraintPair {
  std::uint16_t a = 0;
  std::uint16_t b = 0;
};
static_assert(sizeof(ZConstraintPair) == 4);

struct ZConstraintRest {
  float restLengthSq = 0.0f;
  float weight = 0.0f;  // share of the correction the first particle takes: mass(b) / (mass(a) + mass(b))
};

struct ZConstraintLink {
  std::uint16_t otherParticle = 0;          // relative to the other body's first particle
  std::uint16_t ownParticle = 0;            // relative to the own body's first particle
  float state = 0.0f;                       // 0 attached, -1 released
  float weight = 0.0f;                      // own mass / (own mass + other mass)
  Varev::ZConstraintBody* other = nullptr;  // borrowed; same or another system
};

// What Init consumes. The counts say how many records each list holds; Init refuses a
// description whose lists do not match them.
struct ZConstraintDesc {
  struct Particle {
    ZVec3 position;
    float mass = 0.0f;
    float radius = 0.0f;
    std::int32_t pinned = 0;
  };
  struct Group {
    std::uint16_t kind = 0;
    std::uint16_t enabled = 1;
    float stiffness = 1.0f;         // S
    float compressionSlack = 0.0f;  // D
    float stretchTolerance = 0.0f;  // E
  };
  struct Constraint {
    std::int32_t group = 0;
    std::uint16_t a = 0;
    std::uint16_t b = 0;
  };
  struct Body {
    ZVec3 position;
    ZVec3 right{1.0f, 0.0f, 0.0f};  // rows of the start rotation: X, Y, Z
    ZVec3 up{0.0f, 1.0f, 0.0f};
    ZVec3 forward{0.0f, 0.0f, 1.0f};
  };

  ZVec3 gravity;
  std::uint16_t slotFactor = 1;  // 1 to 3
  std::uint16_t iterations = 1;
  float velocityRetention = 1.0f;
  std::uint16_t particleCount = 0;
  std::uint16_t groupCount = 0;
  std::uint16_t constraintCount = 0;
  std::uint16_t bodyCount = 0;
  std::uint32_t extraParticlesPerBody = 0;
  std::vector<Particle> particles;
  std::vector<Group> groups;
  std::vector<Constraint> constraints;  // the constraints of one group listed together
  std::vector<Body> bodies;
};

struct ZConstraintStepResult {
  float kineticEnergy = 0.0f;
  bool collided = false;
  bool torn = false;
  // The step would have left a value that is not finite (or was handed a reference that is
  // not): the body is back in the state it had before the step, at rest.
  bool restored = false;
};

// One body's snapshot for saved games: 20-byte particle records and 4-byte pairs, no pointers.
struct ZConstraintBodyState {
  struct Particle {
    ZVec3 position;
    float mass = 0.0f;
    std::int32_t breakableCount = 0;
  };
  ZVec3 reference;
  std::vector<Particle> particles;     // particles per body + extra in use
  std::vector<ZConstraintPair> pairs;  // the constraint slots when the body has its own pairs, else none
};
static_assert(sizeof(ZConstraintBodyState::Particle) == 20);

}  // namespace vq
