// Room portal and geom-list records and the static-tree table of a tree group, read from the
// scene data of a loaded scene. The scene is built from a small description; the input gives
// the offsets and counts of two rooms' records, bytes added to the end of the scene data
// block (where the records may lie, or not), and the octree data of the tree group "Trees":
//   portal offset, portal count, list offset, list count, added size (u32 each) | added bytes
//   | octree data
// The load fixes its own rooms up at once (and a room reads its records only once), so the
// records are read by two rooms made after the load, one under each stored room: the first
// takes the offsets as given, the second relative to the added bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/enginedata/package/ZScenePackageWriter.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/system/interface/ZSysInterface.h"
#include "fuzz/support/VqFuzz.h"
#include "fuzz/support/VqFuzzScene.h"
#include "tools/vqtool/scene/VqSceneDescription.h"

using namespace vq;

namespace {

ZScenePackageFiles* s_files = nullptr;
fuzz::PinnedSystem* s_sys = nullptr;

constexpr const char* kScene =
    "geom ZROOM Hall position=0,0,0 {\n"
    "  object Crate position=10,0,5\n"
    "  geom ZROOM Cellar position=0,-50,0 {\n"
    "    object Barrel\n"
    "  }\n"
    "  geom ZTreeGroup Trees {\n"
    "    object Leaf\n"
    "  }\n"
    "}\n"
    "geom ZCAMERA Camera01\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  s_sys = new fuzz::PinnedSystem;
  if (!FinaliseSceneClassRegistries()) return 1;
  ZSceneDesc scene;
  std::string error;
  s_files = new ZScenePackageFiles;
  if (!tool::ParseSceneDescription(kScene, "rooms.scene", scene, error) ||
      !WriteScenePackageFiles("fuzz", scene, *s_files, error)) {
    std::fprintf(stderr, "roomdata: %s\n", error.c_str());
    std::abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  s_sys->Pin();
  fuzz::Cursor c(data, size);
  const std::uint32_t portalOffset = c.U32(), portalCount = c.U32();
  const std::uint32_t listOffset = c.U32(), listCount = c.U32();
  const std::size_t added = std::min<std::size_t>(c.U32(), c.RestSize());
  const std::uint8_t* addedBytes = c.Rest();
  const std::uint8_t* octree = addedBytes + added;
  const std::size_t octreeSize = c.RestSize() - added;

  ZScenePackageFiles files = *s_files;
  std::vector<std::uint8_t>& buf = files.Mutable(ZSceneDataKind::kBuf);
  const std::uint32_t base = std::uint32_t(buf.size());
  buf.insert(buf.end(), addedBytes, addedBytes + added);
  auto db = std::make_unique<ZEngineDataBase>("fuzz");
  if (!db->LoadScene("fuzz", std::move(files))) std::abort();  // the base scene always loads
  const std::vector<ZGEOMREF>& ids = db->LoadedRefs();
  ZGROUP* root = db->GetRoot();
  const char* parents[] = {"Hall", "Hall\\Cellar"};
  for (int i = 0; i < 2; ++i) {
    auto* parent = static_cast<ZGROUP*>(root->FindByPath(parents[i]));
    ZBaseGeom* record = db->GetGeomBuffer()->CreateGeom("Probe", geomclass::ZROOM.classConstant, nullptr);
    if (!parent || !record || !record->GetGeom()) std::abort();  // the base scene always has them
    parent->AddChild(record, 0);
    auto* room = static_cast<ZROOM*>(record->GetGeom());
    const std::uint32_t shift = i ? base : 0;
    room->SetPortalData(portalOffset + shift, portalCount);
    room->SetGeomListData(listOffset + shift, listCount);
    if (room->FixupSceneData(ids.data(), std::uint32_t(ids.size()), "fuzz")) {
      fuzz::NoteLoaded();
      for (std::uint32_t p = 0; p < room->GetPortalCount(); ++p) room->GetPortal(p);
      room->GetGeomLists();
    }
  }
  if (ZGEOM* trees = root->FindByPath("Hall\\Trees")) {
    if (trees->GetBaseGeom()->IsKindOf(&geomclass::ZTreeGroup)) {
      auto* group = static_cast<ZTreeGroup*>(trees);
      // Read in place: a block of exactly its size (the sanitizer sees a read past it), aligned
      // as the allocator aligns any block.
      const auto words = std::make_unique<std::uint8_t[]>(octreeSize ? octreeSize : 1);
      if (octreeSize) std::memcpy(words.get(), octree, octreeSize);
      const std::uint8_t* cursor = nullptr;
      if (ZTreeGroup::ApplyStaticTrees(group, words.get(), std::uint32_t(octreeSize), "fuzz", &cursor)) {
        for (int i = 0; i < 5; ++i) group->GetStaticTree(i);
      }
      // The trees point into `words`: drop them before it goes.
      group->FreeStaticTrees();
    }
  }
  for (int frame = 1; frame <= 2; ++frame) fuzz::TickSceneFrame(*s_sys, *db, frame);
  db.reset();
  return 0;
}
