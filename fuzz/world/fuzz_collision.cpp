// The collision payloads through the scene package path: the input is a scene package in the
// record form of VqFuzzScene.h, loaded by a scene database whose collision consumer builds the
// collision world from the room collision ("rmc") and room membership ("rmi") volumes and the
// octree data ("oct": the tree groups' layer chunks, the mesh octree records and the strip
// table), and whose render module (the game's, on the null device) holds the package's prims, the solid
// meshes the world reads. A package that loads then answers room finding, geom collection,
// strip-entry look-ups, line tests and gathering. The mutator damages one of the three
// collision records or the prims (most of the time), so the payloads meet a sound scene around
// them.
#include <vector>

#include "engine/collision/ZCollisionWintel.h"
#include "engine/collision/ZSceneCollision.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/database/ZSceneSubsystems.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/services/ZCollisionQuery.h"
#include "fuzz/support/VqFuzz.h"
#include "fuzz/support/VqFuzzRender.h"
#include "fuzz/support/VqFuzzScene.h"

using namespace vq;

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

fuzz::PinnedSystem* s_sys = nullptr;
fuzz::NullDeviceRender* s_render = nullptr;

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
  for (std::uint32_t i = 0; i < world.GetStripCount(); ++i) {
    seen += world.GetStripEntry(i).VertexCount();
    seen += world.GetEntryCollisionFlags(world.GetStripEntry(i));
  }
  ZStripEntry e;
  for (std::uint32_t at = 0; at < 64; at += 4) seen += world.GetStripEntryAt(at, e);
  // Segments down and across the level, both sidednesses, and triangles gathered around points
  // of it into a buffer of the size character movement uses.
  static std::vector<std::uint8_t> buffer(65536);
  for (float x = -1000.0f; x <= 1000.0f; x += 250.0f) {
    for (float z = -1000.0f; z <= 1000.0f; z += 250.0f) {
      ZCollisionHit hit;
      seen += world.LineTest(hit, 0, {x, 500.0f, z}, {0.0f, -1000.0f, 0.0f}, x > 0.0f, 0xFF, true, true);
      seen += std::uint64_t(hit.surface);
      hit = ZCollisionHit();
      seen += world.LineTestAlias(hit, 0, {x, 20.0f, z}, {300.0f, 0.0f, -300.0f}, true, 0xFF, true, false);
      ZCollisionQuery* query = world.BeginQuery(buffer.data(), std::int32_t(buffer.size()));
      query->SetBox(turned, {x, 20.0f, z}, {150.0f, 60.0f, 150.0f});
      seen += query->Collect(0xFF);
      seen += std::uint64_t(query->GetBlockCount());
      seen += query->RayCast(hit, {x, 100.0f, z}, {0.0f, -200.0f, 0.0f}, true);
      seen += query->TestBox(straight, {x, 0.0f, z}, {20.0f, 20.0f, 20.0f});
      world.EndQuery(query);
    }
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  s_sys = new fuzz::PinnedSystem;
  s_render = new fuzz::NullDeviceRender(*s_sys);
  if (!FinaliseSceneClassRegistries()) return 1;
  return 0;
}

#ifdef VQ_FUZZ_LIBFUZZER
// One of the collision records or the prims mutated (most of the time), or the records as a
// whole.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned seed) {
  static const ZSceneDataKind kKinds[] = {ZSceneDataKind::kRmc, ZSceneDataKind::kRmi, ZSceneDataKind::kOct,
                                          ZSceneDataKind::kPrm};
  return fuzz::MutateSceneKind(data, size, maxSize, seed, kKinds[seed % 4], &LLVMFuzzerMutate);
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  s_sys->Pin();
  fuzz::ScopedRuntimeComponents runtime;
  ZRecordingSubsystems recorder;
  ZSceneCollision collision;
  ZSceneSubsystems parts = recorder.All(false);
  parts.collision = &collision;
  parts.render = &s_render->Module();  // the prims the world's meshes are read from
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
