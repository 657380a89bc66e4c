/*
 * Walks crowd people over a grid, turning or stopping them at tight cells, and fills in what
 * drawing needs. A moving state's Update reads the person's cell, picks a heading from the
 * openness of the cell's quadrants or from the player or lane, then steps along it. FillInstance
 * reads the position and heading Update left behind and asks the same state's GetPalette for the
 * animation. The states hold no data, so anything that must last sits in the person: kStateLocal,
 * set in panic and at the beer stand, also chooses the clip shown.
 */
#include "velmor3/background/crowds/ZHFlowStates.h"

#include <cmath>

namespace vq {

namespace {

// A full turn is 65536 heading units, so 16-bit wraparound is the angle's own wraparound and a
// quarter turn is 16384.
constexpr float kHeadingToRadians = 6.2831853f / 65536.0f;

// The top two bits pick the quarter turn: 40000 >> 14 is 2. Quadrant q has its middle at q * 16384
// + 8192.
int Quadrant(std::uint16_t heading) { return (heading >> 14) & 3; }

// The current heading's quadrant openness in the cell.
int OpennessAhead(std::uint32_t cell, std::int16_t heading) {
  return ZHFlowGrid::Openness(cell, Quadrant(std::uint16_t(heading)));
}

// The heading turned toward `target` along the shorter way by at most `limit`.
std::int16_t TurnToward(std::int16_t heading, std::uint16_t target, int limit) {
  // The cast to 16 signed bits picks the shorter way across the wrap: from 65000 to 500 gives
  // +1036, not -64500.
  int diff = std::int16_t(std::uint16_t(target - std::uint16_t(heading)));
  if (diff > limit) diff = limit;
  if (diff < -limit) diff = -limit;
  return std::int16_t(std::uint16_t(std::uint16_t(heading) + diff));
}

// Speed table index bits: the person's variant and animation set, and (group, mode).
int SpeedIndex(const ZHFlow& flow, const ZHFlowInstance& person, int groupModeBits) {
  // Bits 0-2 hold the variant, 3-4 the mode, 5-7 the group and 8 up the set number. So 64 is group
  // 2 mode 0, 72 is group 2 mode 1 and 136 is group 4 mode 1.
  return ZHFlow::ZStateBase::Variant(flow, person) | groupModeBits | (person.SetNumber() << 8);
}

}  // namespace

// --- Shared steering

std::uint16_t ZHFlow::ZStateBase::ChooseHeading(std::uint32_t cell, std::uint16_t heading, std::uint16_t spread,
                                                int threshold) {
  auto n = [cell](int q) { return ZHFlowGrid::Openness(cell, q); };
  // The tightest of straight ahead and the two sides at the spread.
  int best = Quadrant(heading);
  const int left = Quadrant(std::uint16_t(heading - spread));
  const int right = Quadrant(std::uint16_t(heading + spread));
  if (n(best) > n(left)) best = left;
  if (n(best) > n(right)) best = right;
  if (n(best) > threshold) return heading;
  // The tightest quadrant is too closed, so try the neighbour of it on the side the heading leans
  // to. With heading 10000 and quadrant 1 tightest, 10000 > 8192 gives quadrant 2, whose middle is
  // 40960.
  const int side = ((heading & 16383) > 8192 ? best + 1 : best - 1) & 3;
  if (n(side) > threshold) return std::uint16_t(side * 16384 + 8192);
  // That neighbour is too closed as well: take the most open quadrant, keeping the neighbour on a
  // tie.
  int open = side;
  for (int q = 0; q < 4; ++q) {
    if (n(q) > n(open)) open = q;
  }
  return std::uint16_t(open * 16384 + 8192);
}

void ZHFlow::ZStateBase::MoveForward(ZHFlowInstance& person, float distance, const ZHFlowGrid& grid, int floor) {
  const float angle = float(person.m_Heading) * kHeadingToRadians;
  const float x = person.m_X + std::cos(angle) * distance;
  const float z = person.m_Z + std::sin(angle) * distance;
  // Off the grid reads as a blocked cell.
  if (grid.CellAt(x, z) & 0xFFFFu) {
    person.m_X = x;
    person.m_Z = z;
  }
  // A tenth of the remaining gap closes per call, whatever the distance: from 0 toward 10 the
  // height goes 1, 1.9, 2.71.
  person.m_Height += (float(floor) - person.m_Height) * 0.1f;
}

void ZHFlow::ZStateBase::TurnNearEdge(ZHFlowInstance& person, std::uint32_t cell, std::uint16_t target) {
  if (target == std::uint16_t(person.m_Heading)) return;
  // A quarter turn takes 8 updates at the fast rate and 64 at the slow one.
  person.m_Heading = TurnToward(person.m_Heading, target, OpennessAhead(cell, person.m_Heading) == 1 ? 2048 : 256);
}

void ZHFlow::ZStateBase::SteerAndWalk(ZHFlow& flow, ZHFlowInstance& person, std::uint8_t random, float distance) {
  const ZHFlowGrid& grid = *flow.GetGrid();
  const std::uint32_t cell = grid.CellAt(person.m_X, person.m_Z);
  // One random byte sets both values: the spread is 0 to 8160, just under half a quadrant, and an
  // odd byte raises the threshold from 2 to 3.
  const std::uint16_t heading =
      ChooseHeading(cell, std::uint16_t(person.m_Heading), std::uint16_t(random * 32), 2 + (random & 1));
  // Turn before stepping, so the step follows the new heading. The floor height is that of the
  // cell being left.
  TurnNearEdge(person, cell, heading);
  MoveForward(person, distance, grid, ZHFlowGrid::FloorHeight(cell));
}

void ZHFlow::ZStateBase::Enter(ZHFlow& flow, ZHFlowInstance& person) {
  (void)flow;
  person.m_Timer = std::uint8_t(1 + int(4.0f * ZHFlow::RandomUnit()));
}

void ZHFlow::ZStateBase::FillInstance(ZHFlow& flow, ZHFlowInstance& person, ZHFlowDrawInstance& out) {
  // A null palette leaves the one already in `out`, so the caller must have put a usable one
  // there.
  if (const ZHFlowPalette* palette = GetPalette(flow, person)) out.palette = palette;
  const ZHFlowGrid& grid = *flow.GetGrid();
  out.lighting = grid.LightingRecord(grid.LightIndexAt(person.m_X, person.m_Z));
  ZVec3 local;
  flow.GridToLocal(person.m_X, person.m_Z, person.m_Height, local);
  const float angle = float(person.m_Heading) * kHeadingToRadians;
  ZMat3 rows;
  // row0 is the walking direction negated, (-1, 0, 0) at heading 0; row1 is the third axis, and
  // the cross product supplies row2.
  rows.row0 = ZVec3{-std::cos(angle), -std::sin(angle), 0.0f};
  rows.row1 = ZVec3{0.0f, 0.0f, 1.0f};
  ZVec3::Cross(rows.row2, rows.row1, rows.row0);
  const ZMatPos& world = flow.GetFlowTransform();
  ZMat3::MulRotateVec(out.rotation, rows, world.rot);
  ZMat3::RotateVec(out.position, local, world.rot);
  ZVec3::AddTo(out.position, world.pos);
}

// --- Stand

std::uint8_t ZHFlow::ZStateStand::Update(ZHFlow&, ZHFlowInstance&, std::uint8_t, float) {
  return kReferenceFrameRate;
}

const ZHFlowPalette* ZHFlow::ZStateStand::GetPalette(ZHFlow& flow, ZHFlowInstance& person) {
  return flow.GetPersonPalette(person, kGroupStand, person.IsDrunk() ? 2 : 0);
}

// --- Walk

std::uint8_t ZHFlow::ZStateWalk::Update(ZHFlow& flow, ZHFlowInstance& person, std::uint8_t random, float dt30) {
  // The drunk walk moves at its mode-1 clip's speed while it shows mode 2.
  const float speed = flow.GetSpeed(SpeedIndex(flow, person, 64 | (person.IsDrunk() ? 8 : 0)));
  // The distance covers one frame, which is why the state asks to be updated again after a single
  // frame.
  SteerAndWalk(flow, person, random, dt30 * speed);
  return 1;
}

const ZHFlowPalette* ZHFlow::ZStateWalk::GetPalette(ZHFlow& flow, ZHFlowInstance& person) {
  return flow.GetPersonPalette(person, kGroupWalk, person.IsDrunk() ? 2 : 0);
}

// --- Balcony dance

std::uint8_t ZHFlow::ZStateBalconyDance::Update(ZHFlow&, ZHFlowInstance&, std::uint8_t, float) {
  return kReferenceFrameRate;
}

bool ZHFlow::ZStateBalconyDance::CanLeave(const ZHFlowInstance&, std::uint8_t) const { return false; }

const ZHFlowPalette* ZHFlow::ZStateBalconyDance::GetPalette(ZHFlow& flow, ZHFlowInstance& person) {
  return flow.GetPersonPalette(person, kGroupDance, 0);
}

// --- Panic

std::uint8_t ZHFlow::ZStatePanic::Update(ZHFlow& flow, ZHFlowInstance& person, std::uint8_t, float dt30) {
  // A cowering person whose timer has run down stays put; without this exit it could start running
  // again if the flee quadrant opened up.
  if ((person.m_Flags & ZHFlowInstance::kStateLocal) && person.m_Timer <= 1) return 1;
  const ZVec3& player = flow.GetPlayerGridPosition();
  const float vx = player.x - person.m_X;
  const float vz = player.z - person.m_Z;
  // The direction from the player to the person, in heading units. A player straight along +z
  // gives about -16384, which wraps to 49152; going through int32 matters because converting a
  // negative float straight to an unsigned type is undefined.
  const std::uint16_t flee = std::uint16_t(std::int32_t(std::atan2(-vz, -vx) * (65536.0f / 6.2831853f)));
  const ZHFlowGrid& grid = *flow.GetGrid();
  const std::uint32_t cell = grid.CellAt(person.m_X, person.m_Z);
  if (ZHFlowGrid::Openness(cell, Quadrant(flee)) == 1) {
    // Cornered: cower facing away, and calm down once the player is more than 4 cells away.
    person.m_Heading = TurnToward(person.m_Heading, flee, 64);
    person.m_Flags |= ZHFlowInstance::kStateLocal;
    // Compares squared distances, so 3 cells off on both axes (18) is far enough. The timer is
    // only ever shortened here, never raised.
    if (person.m_Timer > 1 && vx * vx + vz * vz > 16.0f) person.m_Timer = 1;
    return 1;
  }
  person.m_Flags &= std::uint8_t(~ZHFlowInstance::kStateLocal);
  // Running snaps to the flee heading with no turn limit, unlike cowering.
  person.m_Heading = std::int16_t(flee);
  MoveForward(person, dt30 * flow.GetSpeed(SpeedIndex(flow, person, 136)), grid, ZHFlowGrid::FloorHeight(cell));
  return 1;
}

void ZHFlow::ZStatePanic::Enter(ZHFlow&, ZHFlowInstance& person) {
  (void)ZHFlow::RandomUnit();
  person.m_Timer = 15;
}

const ZHFlowPalette* ZHFlow::ZStatePanic::GetPalette(ZHFlow& flow, ZHFlowInstance& person) {
  return flow.GetPersonPalette(person, kGroupPanic, (person.m_Flags & ZHFlowInstance::kStateLocal) ? 0 : 1);
}

// --- Parade

std::uint8_t ZHFlow::ZStateParade::Update(ZHFlow& flow, ZHFlowInstance& person, std::uint8_t random, float dt30) {
  person.m_Flags &= std::uint8_t(~ZHFlowInstance::kParade);
  const float distance = dt30 * flow.GetSpeed(SpeedIndex(flow, person, 72));
  const ZHFlowGrid& grid = *flow.GetGrid();
  const std::uint32_t cell = grid.CellAt(person.m_X, person.m_Z);
  bool nearEdge = false;
  for (int q = 0; q < 4; ++q) nearEdge = nearEdge || ZHFlowGrid::Openness(cell, q) <= 2;
  // One tight quadrant is enough to drop the lane and use the walk steering, so the lane cannot
  // push the person into an edge.
  if (nearEdge) {
    SteerAndWalk(flow, person, random, distance);
    return 1;
  }
  const std::uint8_t lane = grid.ParadeAt(person.m_X, person.m_Z);
  if (!(lane & 0x80)) {
    // Bit 7 clear means a lane direction of 0-127 in steps of 512 units, with a jitter of -1024 to
    // 1016. Lane 32 with random 200 (-56 signed) gives (2048 - 56) * 8 = 15936.
    const std::uint16_t target = std::uint16_t((lane * 64 + std::int8_t(random)) * 8);
    person.m_Heading = TurnToward(person.m_Heading, target, 128);
  }
  MoveForward(person, distance, grid, ZHFlowGrid::FloorHeight(cell));
  return 1;
}

const ZHFlowPalette* ZHFlow::ZStateParade::GetPalette(ZHFlow& flow, ZHFlowInstance& person) {
  return flow.GetPersonPalette(person, kGroupWalk, 1);
}

// --- Dead

std::uint8_t ZHFlow::ZStateDead::Update(ZHFlow&, ZHFlowInstance&, std::uint8_t, float) { return 32; }

bool ZHFlow::ZStateDead::CanLeave(const ZHFlowInstance&, std::uint8_t) const { return false; }

void ZHFlow::ZStateDead::Enter(ZHFlow& flow, ZHFlowInstance& person) {
  flow.ChooseDeathPose(person);
  ZStateBase::Enter(flow, person);
}

const ZHFlowPalette* ZHFlow::ZStateDead::GetPalette(ZHFlow& flow, ZHFlowInstance& person) {
  return flow.GetHeldPersonPalette(person, kGroupDie, 0);
}

// --- Beer stand

std::uint8_t ZHFlow::ZStateBeerStand::Update(ZHFlow& flow, ZHFlowInstance& person, std::uint8_t, float dt30) {
  // Once drinking, the person is neither moved nor turned by this state again.
  if (person.m_Flags & ZHFlowInstance::kStateLocal) return kReferenceFrameRate;
  const float speed = flow.GetSpeed(SpeedIndex(flow, person, 64 | (person.IsDrunk() ? 8 : 0)));
  const ZHFlowGrid& grid = *flow.GetGrid();
  const std::uint32_t cell = grid.CellAt(person.m_X, person.m_Z);
  // A spread of half a quadrant makes the check cover the current quadrant and the neighbour the
  // heading leans to.
  const std::uint16_t heading = ChooseHeading(cell, std::uint16_t(person.m_Heading), 8192, 1);
  if (heading != std::uint16_t(person.m_Heading) && OpennessAhead(cell, person.m_Heading) == 1) {
    // Walked up against the stand: turn to it and drink.
    person.m_Heading = std::int16_t(heading);
    // Set outright, since no further MoveForward call will ease the height once the person drinks.
    person.m_Height = float(ZHFlowGrid::FloorHeight(cell));
    person.m_Flags |= ZHFlowInstance::kStateLocal;
    return 1;
  }
  MoveForward(person, dt30 * speed, grid, ZHFlowGrid::FloorHeight(cell));
  return 1;
}

const ZHFlowPalette* ZHFlow::ZStateBeerStand::GetPalette(ZHFlow& flow, ZHFlowInstance& person) {
  if (person.m_Flags & ZHFlowInstance::kStateLocal)
    return flow.GetPersonPalette(person, kGroupDrink, (person.m_Flags & ZHFlowInstance::kBeer) ? 1 : 0);
  return flow.GetPersonPalette(person, kGroupWalk, person.IsDrunk() ? 2 : 0);
}

}  // namespace vq
