// Room portal and geom-list records and the static-tree table of a tree group, read from the
// scene data of a loaded scene. The scene is built from a small description; the input gives
// a room's four record offsets and counts, bytes added to the end of the scene data block
// (where the records may lie, or not), and the octree data of the tree group "Trees":
//   portal offset, portal count, list offset, list count, added size (u32 each) | added bytes
//   | octree data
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
#include "engine/system/ZSysInterface.h"
#include "fuzz/VqFuzz.h"
#include "tools/vqtool/VqSceneDescription.h"

using namespace vq;

namespace {

ZScenePackageFiles* s_files = nullptr;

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
  new ZSysInterface(nullptr);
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
  int rooms = 0;
  for (ZBaseGeom* r = root->GetBaseGeom(); r; root->NextDescendant(r)) {
    if (!r->IsKindOf(&geomclass::ZROOM) || !r->GetGeom() || r == root->GetBaseGeom()) continue;
    auto* room = static_cast<ZROOM*>(r->GetGeom());
    // The first room gets the offsets as given, the other one relative to the added bytes.
    const std::uint32_t shift = rooms++ ? base : 0;
    room->SetPortalData(portalOffset + shift, portalCount);
    room->SetGeomListData(listOffset + shift, listCount);
    if (room->FixupSceneData(ids.data(), std::uint32_t(ids.size()), "fuzz")) {
      for (std::uint32_t i = 0; i < room->GetPortalCount(); ++i) room->GetPortal(i);
      room->GetGeomLists();
    }
  }
  if (ZGEOM* trees = root->FindByPath("Hall/Trees")) {
    if (trees->GetBaseGeom()->IsKindOf(&geomclass::ZTreeGroup)) {
      auto* group = static_cast<ZTreeGroup*>(trees);
      std::vector<std::uint32_t> words((octreeSize + 3) / 4 + 1);  // read in place, aligned
      if (octreeSize) std::memcpy(words.data(), octree, octreeSize);
      const std::uint8_t* cursor = nullptr;
      if (ZTreeGroup::ApplyStaticTrees(group, reinterpret_cast<const std::uint8_t*>(words.data()),
                                       std::uint32_t(octreeSize), "fuzz", &cursor)) {
        for (int i = 0; i < 5; ++i) group->GetStaticTree(i);
      }
      // The trees point into `words`: drop them before it goes.
      group->FreeStaticTrees();
    }
  }
  for (int frame = 1; frame <= 2; ++frame) db->Tick(1);
  db.reset();
  return 0;
}
