#include "tools/vqtool/render/VqLightLists.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/geomsbase/buffers/ZSceneRefs.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"

namespace vq::tool {
namespace {

// The light-list block's words (CListUser.h).
constexpr std::uint32_t kHeaderWords = 3;
constexpr std::uint32_t kLastMember = 1;
constexpr std::uint32_t kWordsPerNode = 4;
constexpr std::uint32_t kWordsPerId = 2;
// A list holds at most this many members.
constexpr std::size_t kMaxMembers = 512;
// Room for what changes at run time: overflow nodes beyond one per stored link, and lists made
// for geoms that are given one while the scene runs.
constexpr std::uint32_t kSpareNodes = 256;
constexpr std::uint32_t kSpareIds = 64;

struct Placed {
  ZSceneGeomDesc* desc;
  std::int32_t room;  // list index of the enclosing room, -1 for the root room
};

void Flatten(std::vector<ZSceneGeomDesc>& geoms, std::int32_t room, std::vector<Placed>& out) {
  for (ZSceneGeomDesc& g : geoms) {
    const std::int32_t own = std::int32_t(out.size());
    out.push_back(Placed{&g, room});
    const ZGeomClassEntry* cls = FindGeomClass(GetGeomClassRegistry(), g.classConstant);
    const bool isRoom = cls && cls->IsKindOf(&geomclass::ZROOM);
    Flatten(g.children, isRoom ? own : room, out);
  }
}

// The record index a fresh load gives each geom of the list: the root takes record 0; a group's
// record-kind table takes its records when the first geom of the table comes, in slot order
// (row × 8 + draw kind), each slot's geoms in list order.
std::vector<std::uint32_t> LoadedRecordIndices(const ZGmsView& view) {
  struct Table {
    bool placed = false;
    std::array<std::uint32_t, kGmsKindSlots> first{};
    std::array<std::uint32_t, kGmsKindSlots> taken{};
  };
  std::vector<Table> tables(view.KindTableCount());
  std::uint32_t next = 1;
  std::vector<std::uint32_t> out(view.GeomCount(), 0);
  for (std::size_t i = 0; i < view.GeomCount(); ++i) {
    const ZGmsGeom& g = view.Geom(i);
    Table& table = tables[g.kindTable];
    if (!table.placed) {
      table.placed = true;
      for (std::uint32_t s = 0; s < kGmsKindSlots; ++s) {
        table.first[s] = next;
        next += view.KindCount(g.kindTable, s);
      }
    }
    const std::uint32_t slot = std::uint32_t(g.row) * 8 + g.drawKind;
    out[i] = table.first[slot] + table.taken[slot]++;
  }
  return out;
}

void PutWord(std::vector<std::uint8_t>& bytes, std::uint32_t word) {
  for (int b = 0; b < 4; ++b) bytes.push_back(std::uint8_t(word >> (8 * b)));
}

}  // namespace

bool CompileLightLists(ZSceneDesc& scene, std::string& error) {
  const std::string sceneName = "lights";
  std::vector<Placed> geoms;
  Flatten(scene.geoms, -1, geoms);
  // The package as it stands places the records; ids, flags and the block leave them in place.
  ZScenePackageFiles files;
  if (!WriteScenePackageFiles(sceneName, scene, files, error)) return false;
  ZScenePackage package;
  if (!package.Open(sceneName, files, error)) return false;
  const ZGmsView& view = package.View();
  if (view.GeomCount() != geoms.size()) {
    error = "the light lists: the package holds another number of geoms than the description";
    return false;
  }
  const std::vector<std::uint32_t> records = LoadedRecordIndices(view);

  // Lights and lit geoms by room, in list order.
  std::map<std::int32_t, std::vector<std::size_t>> lights, lit;
  for (std::size_t i = 0; i < geoms.size(); ++i) {
    const ZGmsGeom& g = view.Geom(i);
    if (!g.renderPrim) continue;
    if (g.drawKind == kDrawKindLight && (g.word7 & kGeomLightListed)) lights[geoms[i].room].push_back(i);
    // A light list belongs to a light or to a standard object (a shape's prim is no mesh).
    const ZGeomClassEntry* cls = FindGeomClass(GetGeomClassRegistry(), g.classConstant);
    if (cls && cls->IsKindOf(&geomclass::ZSTDOBJ)) lit[geoms[i].room].push_back(i);
  }
  if (lights.empty()) return true;

  // Each geom's members: a light's geoms, a geom's lights.
  std::map<std::size_t, std::vector<std::size_t>> members;
  for (const auto& [room, roomLights] : lights) {
    const auto found = lit.find(room);
    if (found == lit.end()) continue;
    for (std::size_t light : roomLights) {
      for (std::size_t geom : found->second) {
        members[light].push_back(geom);
        members[geom].push_back(light);
      }
    }
  }
  std::vector<std::uint8_t> table;
  std::uint32_t links = 0;
  for (const auto& [geom, list] : members) {
    if (list.size() > kMaxMembers) {
      error = "the light lists: \"" + geoms[geom].desc->name + "\" would be linked with " +
              std::to_string(list.size()) + " geoms, more than the " + std::to_string(kMaxMembers) +
              " a list holds";
      return false;
    }
    geoms[geom].desc->lightListId = kHeaderWords + std::uint32_t(table.size() / 4);
    geoms[geom].desc->flags |= kGeomLightListed;
    PutWord(table, 0);  // no overflow nodes
    for (std::size_t k = 0; k < list.size(); ++k)
      PutWord(table, records[list[k]] * kBaseGeomStride | (k + 1 == list.size() ? kLastMember : 0u));
    links += std::uint32_t(list.size());
  }
  const std::uint32_t nodeWords = (kSpareNodes + links) * kWordsPerNode;
  const std::uint32_t idWords = kSpareIds * kWordsPerId;
  std::vector<std::uint8_t>& block = scene.lightLists;
  block.clear();
  PutWord(block, std::uint32_t(table.size() / 4));
  PutWord(block, nodeWords);
  PutWord(block, idWords);
  block.insert(block.end(), table.begin(), table.end());
  block.resize(block.size() + std::size_t(idWords + nodeWords) * 4, 0);
  return true;
}

}  // namespace vq::tool
