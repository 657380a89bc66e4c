// The collision payloads through the scene package path: the input is a scene package in the
// record form of VqFuzzScene.h, loaded by a scene database whose collision consumer builds the
// collision world from the room collision ("rmc") and room membership ("rmi") volumes and the
// octree data ("oct": the tree groups' layer chunks, the mesh octree records and the strip
// table). A package that loads then answers room finding, geom collection and strip-entry
// look-ups. The mutator damages one of the three records (most of the time), so the payloads
// meet a sound scene around them.
#include <vector>

#include "engine/collision/ZCollisionWintel.h"
#include "engine/collision/ZSceneCollision.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/database/ZSceneSubsystems.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "fuzz/VqFuzz.h"
#include "fuzz/VqFuzzScene.h"

using namespace vq;

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

fuzz::PinnedSystem* s_sys = nullptr;

// Questions a loaded world answers: rooms at and around points across the level, the geoms in
// boxes, every strip entry.
std::uint64_t AskTheWorld(ZCollisionWintel& world) {
  std::uint64_t seen = 0;
  ZMat3 straight;
  ZMat3::SetIdentity(straight);
  ZMat3 turned;
  ZMat3::SetAxisAngle(turned, 0.7f, ZVec3{0.0f, 1.0f, 0.0f});
  ZROOM* rooms[8];
  ZBaseGeom* geoms[64];
  for (float x = -1200.0f; x <= 1200.0f; x += 300.0f) {
    for (float z = -1200.0f; z <= 1200.0f; z += 300.0f) {
      const ZVec3 at{x, 0.0f, z};
      seen += std::uint64_t(world.FindRooms(rooms, rooms + 8, turned, at, {50.0f, 50.0f, 50.0f}, x > 0.0f));
      seen += std::uint64_t(world.CollectRoomsAtPoint(rooms, rooms + 8, world.GetRoomCollisionTree(), at));
      seen += std::uint64_t(
          world.CollectGeoms(geoms, geoms + 64, 0, straight, at, {200.0f, 200.0f, 200.0f}, 0xFF, true, true, z > 0.0f));
    }
  }
  for (std::uint32_t i = 0; i < world.GetStripCount(); ++i) seen += world.GetStripEntry(i).VertexCount();
  ZStripEntry e;
  for (std::uint32_t at = 0; at < 64; at += 4) seen += world.GetStripEntryAt(at, e);
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  s_sys = new fuzz::PinnedSystem;
  if (!FinaliseSceneClassRegistries()) return 1;
  return 0;
}

#ifdef VQ_FUZZ_LIBFUZZER
// One of the collision records mutated (most of the time), or the records as a whole.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned seed) {
  static const ZSceneDataKind kKinds[] = {ZSceneDataKind::kRmc, ZSceneDataKind::kRmi, ZSceneDataKind::kOct};
  return fuzz::MutateSceneKind(data, size, maxSize, seed, kKinds[seed % 3], &LLVMFuzzerMutate);
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  s_sys->Pin();
  fuzz::ScopedRuntimeComponents runtime;
  ZRecordingSubsystems recorder;
  ZSceneCollision collision;
  ZSceneSubsystems parts = recorder.All(false);
  parts.collision = &collision;
  ZEngineDataBase db("fuzz", &parts);
  const ZScenePackageFiles files = fuzz::ReadSceneRecords(data, size);
  if (!db.LoadScene("fuzz", files)) return 0;
  ZCollisionWintel* world = collision.World();
  if (!world) return 0;
  if (world->GetRoomCollisionTree() || world->GetRoomMembershipTree() || world->HasStripTable()) fuzz::NoteLoaded();
  volatile std::uint64_t sink = AskTheWorld(*world);
  (void)sink;
  return 0;
}
