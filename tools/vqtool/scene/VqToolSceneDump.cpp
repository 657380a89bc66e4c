// vqtool scene dump PACKAGE [--frames N] [--keys FILE] [--draw] [--save-load] [--bones] [--visible CAMERA]: loads a scene package
// through the engine's own scene database (with the headless stand-ins for the subsystems it
// feeds; the game's render module, without a device, serves the package's prims and poses
// skinned objects' bones each drawn frame) and prints the geom tree (ZEngineDataBase::DescribeTree). --frames N
// first ticks the scene N frames of 1/30 s of game time (the first few after a load are not
// drawn) and prints, for each frame, a line per player ("frame F player PATH movement ID
// animation NAME facing DEGREES": his current movement id, the locomotion animation he shows and
// his heading; the game's player adds "right NAME left NAME inventory NAMES ammo M/C health H
// clock S", his hand items, what he carries, the ammunition display his weapons control last
// gave the HUD (rounds in the magazine, rounds carried), his health and the game clock's
// scale); --keys FILE
// plays a key file into those frames (VqSceneKeys: the demo's player.keys moves the player as
// its recorded run does); --draw draws the ticked frames as the game draws them, through the
// game's renderer on the null device (320 x 240) and the scene's own cameras, so that what a
// drawn frame leaves behind plays on: a character a camera drew is in view (a shot he fires
// leaves his weapon's muzzle) and the aim finds the characters drawn; --save-load then saves the scene state and loads it into a fresh database before
// printing; --bones adds, under each skinned linked object, a line per bone with its world
// position. Under each camera whose post filter was written it prints the last blend
// ("postfilter ..." lines: group tables, mask, scalar fields, suspended flag). --visible CAMERA
// prints, in place of the tree, what the camera at that path (below the root) sees on a
// 640 x 480 view: the rooms its visibility walk entered, in walk order, and the items that
// passed the plane tests, room by room in the order the visible set holds them, then the render
// entries the pass collects from them, in the order it collects them. After the tree it prints
// what the package's sound files hold (DescribeSound). A package that does not load prints the
// loader's message and exits with 1.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/basic/ZComponent.h"
#include "engine/audio/soundengine/ZSoundDefinitions.h"
#include "engine/audio/soundengine/ZSoundGraph.h"
#include "engine/audio/synth/ZSoundHeader.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/enginedata/resources/ZStaticShadowBlock.h"
#include "common/basic/ZMemory.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderCommandList.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderDrawD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3D.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderWintelD3DDll.h"
#include "engine/drawing/entry/ZRenderEntryLists.h"
#include "engine/drawing/entry/ZRenderPassContext.h"
#include "engine/drawing/material/ZRenderObject.h"
#include "platform/d3d9/null/NullDevice.h"
#include "platform/window/PlatformWindow.h"
#include "engine/drawing/_wintel/renderd3d/ZRenderEntryD3D.h"
#include "engine/drawing/visibility/ZViewSpace.h"
#include "engine/geomsextend/animation/database/ZAnimDataBase.h"
#include "engine/geomsextend/animation/database/ZSceneAnimationDataBase.h"
#include "engine/geomsextend/items/ZItem.h"
#include "engine/geomsextend/player/ZPlayer.h"
#include "engine/geomsextend/animation/bones/ZBones.h"
#include "engine/geomsextend/animation/linked/ZLNKOBJ.h"
#include "engine/geomsextend/animation/skeleton/ZSkeletonPrim.h"
#include "engine/collision/ZCollisionWintel.h"
#include "engine/enginedata/database/ZEngineDataBase.h"
#include "engine/geomsbase/buffers/ZGeomBuffer.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/geomsbase/classes/ZSceneGeomClasses.h"
#include "engine/geomsbase/groups/ZROOM.h"
#include "engine/geomsbase/groups/ZTreeGroup.h"
#include "engine/geomsbase/spatial/ZOctreeCompiled.h"
#include "engine/geomsbase/kinds/ZCAMERA.h"
#include "engine/system/interface/ZSysInterface.h"
#include "velmor3/characters/zvelmor3/ZVelmor3.h"
#include "tools/vqtool/render/VqHeadlessRender.h"
#include "tools/vqtool/render/VqPostFilterRecorder.h"
#include "tools/vqtool/scene/VqSceneSession.h"
#include "tools/vqtool/VqTool.h"
#include "tools/vqtool/VqToolSys.h"

namespace vq::tool {

namespace {

// What the game's player holds: " right NAME left NAME inventory NAME,NAME,... ammo M/C health
// H clock S" (each name "none" when empty; the inventory in the order it holds its items, an
// ammunition item with its rounds as "NAME(ROUNDS)", a reference that no longer resolves as
// "?"; the ammunition display as his weapons control last set it; his health; the scale the
// game clock runs at, 0.2 in his near death).
std::string DescribeHands(ZVelmor3& player) {
  auto nameOf = [](const ZGEOM* geom) -> std::string {
    if (!geom) return "none";
    const char* name = geom->GetBaseGeom()->GetDisplayName();
    return name && *name ? name : "<NONAME>";
  };
  std::string text = " right " + nameOf(player.GetRightHandItem()) + " left " + nameOf(player.GetLeftHandItem()) +
                     " inventory ";
  const ZInventoryList* list = player.GetItemList();
  if (!list || list->empty()) text += "none";
  for (std::size_t i = 0; list && i < list->size(); ++i) {
    const ZGEOM* item = (*list)[i] ? GetGeomFromRef((*list)[i]) : nullptr;
    text += (i ? "," : "") + (item ? nameOf(item) : std::string("?"));
    if (item && item->IsKindOf<ZItemAmmo>())
      text += "(" + std::to_string(static_cast<const ZItemAmmo*>(item)->GetRounds()) + ")";
  }
  char tail[128];
  std::snprintf(tail, sizeof tail, " ammo %d/%d health %g clock %g", int(player.m_iProjectilesInMagazine),
                int(player.m_iNumberOfAmmoClips), double(player.m_fHealth),
                double(g_pSys ? g_pSys->GetTimeScale() : 1.0f));
  return text + tail;
}

// A line per player below the root: the frame, his path, movement id, the locomotion animation
// he shows ("none" before he shows one) and where he faces (degrees from -z towards -x, his
// right when he faces -z; -180 to 180, rounded); for the game's player then what he holds
// (DescribeHands).
void AppendPlayerFrame(ZGROUP* root, int frame, std::string& out) {
  if (!root) return;
  const ZAnimDataBase* animations = ZAnimDataBase::Current();
  for (ZBaseGeom* record = root->GetBaseGeom(); record; root->NextDescendant(record)) {
    ZGEOM* geom = record->m_pGeom;
    if (!geom || !geom->IsKindOf<ZPlayer>()) continue;
    const auto* player = static_cast<const ZPlayer*>(geom);
    const Animation::Header* shown = player->m_pLastAnimation;
    const char* name = shown && animations ? animations->GetHeaderName(shown) : nullptr;
    ZMat3 rotation;
    ZVec3 position;
    player->GetWorldTransformOf(rotation, position);
    ZVec3 ahead;
    ZMat3::RotateVec(ahead, ZVec3{0.0f, 0.0f, -1.0f}, rotation);
    const double facing = std::atan2(-double(ahead.x), -double(ahead.z)) * 180.0 / 3.14159265358979;
    char line[512];
    std::snprintf(line, sizeof line, "frame %d player %s movement %d animation %s facing %d\n", frame,
                  GeomPathOf(record).c_str(), int(player->GetMovementModeId()), name && *name ? name : "none",
                  int(std::lround(facing)));
    out += line;
    if (geom->IsKindOf<ZVelmor3>()) {
      out.pop_back();
      out += DescribeHands(*static_cast<ZVelmor3*>(geom)) + "\n";
    }
  }
}

// Under a skinned linked object: "bone I NAME world=X,Y,Z" per bone (" hidden" for a hidden
// one), from the bones its render entry holds (the prim's default pose without one).
void AppendBones(const ZGEOM& geom, int depth, std::string& out) {
  if (!geom.IsKindOf<ZLNKOBJ>()) return;
  const auto& object = static_cast<const ZLNKOBJ&>(geom);
  const ZSkeletonPrim* skeleton = object.GetSkeleton();
  if (!skeleton) return;
  const int count = skeleton->BoneCount();
  std::vector<float> local;
  const float* records = object.GetRenderEntry() ? object.GetRenderEntry()->GetBoneRecords() : nullptr;
  if (!records) {
    local.resize(std::size_t(count) * 12);
    ZBones::ComposeDefaultPose(*skeleton, local.data());
    records = local.data();
  }
  ZMat3 rotation;
  ZVec3 position;
  object.GetWorldTransformOf(rotation, position);
  const ZBones* bones = object.GetBones();
  for (int b = 0; b < count; ++b) {
    const float* r = records + 12 * b;
    ZVec3 world;
    ZMat3::RotateVec(world, ZVec3{r[9], r[10], r[11]}, rotation);
    ZVec3::AddTo(world, position);
    char text[160];
    std::snprintf(text, sizeof text, "bone %d %s world=%.2f,%.2f,%.2f%s\n", b,
                  skeleton->definitions[std::size_t(b)].name, double(world.x), double(world.y), double(world.z),
                  bones && bones->IsBoneHidden(unsigned(b)) ? " hidden" : "");
    out.append(std::size_t(depth + 1) * 2, ' ');
    out += text;
  }
}

// The table entry of three equal levels k: what an untouched group holds.
bool IsIdentityTable(const VqPostFilterRecorder::Table& table) {
  for (std::uint32_t k = 0; k < 256; ++k)
    if (table[k] != (k << 16 | k << 8 | k)) return false;
  return true;
}

// Under a camera whose post filter the renderer holds: what the last blend wrote, as
// "postfilter ..." lines: commits, suspended flag and mask level; per colour group "identity"
// or each table's entries at levels 0, 64, 128, 192 and 255 (hexadecimal RRGGBB); the mask's
// bytes at those levels and how many are not 0; the scalar fields.
void AppendPostFilter(const VqPostFilterDrawRecorder& filters, const ZGEOM& geom, int depth, std::string& out) {
  if (!geom.IsKindOf<ZCAMERA>()) return;
  const VqPostFilterRecorder* filter = filters.Find(GetRefFromGeom(&geom));
  if (!filter) return;
  const std::string indent(std::size_t(depth + 1) * 2, ' ');
  static constexpr int kLevels[] = {0, 64, 128, 192, 255};
  char text[256];
  std::snprintf(text, sizeof text, "postfilter commits=%d suspended=%s mask level=%.4f\n", filter->Commits(),
                filter->m_bSuspended ? "yes" : "no", double(filter->MaskLevel()));
  out += indent + text;
  for (int g = 0; g < kPostFilterGroups; ++g) {
    out += indent + "postfilter group " + std::to_string(g) + ":";
    bool identity = true;
    for (int c = 0; c < kPostFilterGroupTables; ++c) identity = identity && IsIdentityTable(filter->GroupTable(g, c));
    if (identity) {
      out += " identity\n";
      continue;
    }
    for (int c = 0; c < kPostFilterGroupTables; ++c) {
      out += " t" + std::to_string(c);
      for (int k : kLevels) {
        std::snprintf(text, sizeof text, " %d:%06x", k, unsigned(filter->GroupTable(g, c)[std::size_t(k)]));
        out += text;
      }
    }
    out += '\n';
  }
  int nonZero = 0;
  for (std::uint8_t b : filter->MaskTable()) nonZero += b != 0;
  out += indent + "postfilter mask:";
  for (int k : kLevels) out += " " + std::to_string(k) + ":" + std::to_string(filter->MaskTable()[std::size_t(k)]);
  out += " nonzero=" + std::to_string(nonZero) + "\n";
  const ZPostFilterFields& f = filter->Fields();
  std::snprintf(text, sizeof text,
                "postfilter levels A2=%.4f A0=%.4f A1=%.4f B0=%.4f B2=%.4f B1=%.4f C0=%.4f C1=%.4f "
                "colour=%.4f,%.4f,%.4f,%.4f\n",
                double(f.LevelA2), double(f.LevelA0), double(f.LevelA1), double(f.LevelB0), double(f.LevelB2),
                double(f.LevelB1), double(f.LevelC0), double(f.LevelC1), double(f.Colour[0]), double(f.Colour[1]),
                double(f.Colour[2]), double(f.Colour[3]));
  out += indent + text;
  std::snprintf(text, sizeof text,
                "postfilter values5=%.4f,%.4f,%.4f,%.4f,%.4f,%.4f values6=%.4f,%.4f,%.4f vector6=%.4f,%.4f,%.4f\n",
                double(f.Values5[0]), double(f.Values5[1]), double(f.Values5[2]), double(f.Values5[3]),
                double(f.Values5[4]), double(f.Values5[5]), double(f.Values6[0]), double(f.Values6[1]),
                double(f.Values6[2]), double(f.Vector6[0]), double(f.Vector6[1]), double(f.Vector6[2]));
  out += indent + text;
}

// The camera's scene pass recorded by the Direct3D draw object of a render module on the null
// device: "drawlist LAYER items=N" for each draw list in recording order, then the entry of
// each of its items in the list's order ("  entry KIND PATH"). False when the module cannot
// make its renderer.
template <typename PathOf>
bool DescribeDrawLists(ZCAMERA& camera, const PathOf& path, std::string& out) {
  constexpr int kWidth = 640, kHeight = 480;
  if (g_pSys) {
    g_pSys->m_bFullScreen = false;
    g_pSys->m_iColorDepth = 32;
    g_pSys->m_iWidth = kWidth;
    g_pSys->m_iHeight = kHeight;
  }
  struct NullDevice {
    ZDirect3DFactory previous = SetDirect3DFactory([](std::string*) { return d3d9::CreateNullDirect3D(); });
    ~NullDevice() { SetDirect3DFactory(previous); }
  } device;
  window::HeadlessWindow host;
  host.Create("vqtool", kWidth, kHeight);
  ZRenderWintelD3DDll module;
  module.Init();
  ZRenderWintelD3D* render = nullptr;
  try {
    render = static_cast<ZRenderWintelD3D*>(module.CreateRenderer(&host));
  } catch (const ZExceptionRender& e) {
    std::fprintf(stderr, "vqtool scene dump: no renderer on the null device: %s\n", e.what());
  }
  auto* draw = render ? dynamic_cast<ZRenderDrawD3D*>(render->GetDraw()) : nullptr;
  if (draw) {
    IView* view = draw->CreateView(render, 1, true);
    ZRenderEntry* entry = draw->GetOrCreateEntry(camera.GetBaseGeom(), nullptr);
    auto space = std::make_unique<ZViewSpace>();
    auto list = std::make_unique<ZRenderCommandList>();
    if (view && entry && list->Reset()) {
      entry->Update();
      space->SetEntryTable(&draw->GetEntryTable());
      space->BeginFrame();
      ZRenderEntryLists frameLists;
      ZRenderPassContext context;
      context.m_pFrameLists = &frameLists;
      entry->Render(list.get(), nullptr, space.get(), view, &context);
      for (const ZRenderCommandHeader* c = list->First(); c; c = list->Next(c)) {
        if (ZRenderOp(c->opcode) != ZRenderOp::DrawList) continue;
        const std::uint32_t items = c->length / 2;
        out += "drawlist " + std::to_string(c->layer) + " items=" + std::to_string(items) + "\n";
        for (std::uint32_t i = 0; i < items; ++i) {
          const auto* item = static_cast<const ZRenderObjectInstance*>(ZRenderCommandList::PayloadPointer(c, 2 * i));
          const ZRenderEntry* owner = item ? item->GetEntry() : nullptr;
          const ZBaseGeom* record = owner ? owner->GetBaseGeom() : nullptr;
          out += "  entry " + (owner ? std::to_string(owner->GetKind()) : std::string("-")) + " " +
                 (record ? path(record) : "-") + "\n";
        }
      }
      space->ResetWalk();
      space->ReleaseCache();
    }
    draw->ReleaseAllEntries();
    if (view) draw->DestroyView(view);
  }
  if (render) ZDelete(render);
  module.Shutdown();
  return draw != nullptr;
}

// The static trees of the octree data: per tree group that has them, the geoms of each render
// node type its layer octrees hold ("  static Course: type 0 4 geoms (Floor Ramp ...)").
std::string DescribeStaticTrees(ZGROUP* root) {
  std::string out;
  if (!root || !root->IsKindOf<ZTreeGroup>()) return out;
  ZBaseGeom* self = root->GetBaseGeom();
  for (ZBaseGeom* r = self; r; root->NextDescendant(r)) {
    if (!r->IsKindOf(&geomclass::ZTreeGroup) || !r->GetGeom()) continue;
    const auto* group = static_cast<const ZTreeGroup*>(r->GetGeom());
    if (!group->HasStaticTrees()) continue;
    for (int type = 0; type < ZTreeGroup::kStaticTrees; ++type) {
      const ZOctreeCompiled* tree = group->GetStaticTree(type);
      if (!tree || tree->ItemCount() == 0) continue;
      out += "  static " + (r == self ? std::string("ROOT") : GeomPathOf(r)) + ": type " + std::to_string(type) + " " +
             std::to_string(tree->ItemCount()) + " geoms (";
      for (std::uint32_t i = 0; i < tree->ItemCount(); ++i) {
        const ZBaseGeom* geom = GetBaseGeomFromRef(tree->ItemValue(i));
        out += (i ? " " : "") + std::string(geom ? geom->GetDisplayName() : "-");
      }
      out += ")\n";
    }
  }
  return out;
}

// The collision world's payloads: each room tree's volumes with their rooms, the mesh octrees
// and the strip table. Nothing for a scene without collision payloads.
std::string DescribeCollision(const ZCollisionWintel& world) {
  const ZOctreeCompiled* trees[2] = {world.GetRoomCollisionTree(), world.GetRoomMembershipTree()};
  if (!trees[0] && !trees[1] && world.GetMeshOctreeCount() == 0 && world.GetStripCount() == 0) return {};
  std::string out = "collision: " + std::to_string(world.GetMeshOctreeCount()) + " mesh octrees, " +
                    std::to_string(world.GetStripCount()) + " strip entries\n";
  const char* kinds[2] = {"rmc", "rmi"};
  for (int k = 0; k < 2; ++k) {
    if (!trees[k]) continue;
    out += "  " + std::string(kinds[k]) + ": " + std::to_string(trees[k]->ItemCount()) + " volumes\n";
    for (std::uint32_t i = 0; i < trees[k]->ItemCount(); ++i) {
      ZRoomVolume v;
      if (!ZCollisionWintel::ReadRoomVolume(trees[k]->Data(), trees[k]->DataSize(), trees[k]->ItemValue(i), v))
        continue;
      const ZBaseGeom* room = GetBaseGeomFromRef(world.ResolveGeom(v.room));
      char line[256];
      std::snprintf(line, sizeof line, "    %s: %s, centre %g %g %g, half %g %g %g\n",
                    room ? room->GetDisplayName() : "(no room)", v.axisAligned ? "axis-aligned" : "turned",
                    double(v.centre.x), double(v.centre.y), double(v.centre.z), double(v.halfExtents.x),
                    double(v.halfExtents.y), double(v.halfExtents.z));
      out += line;
    }
  }
  return out;
}

// A static-shadow block under `title` ("static shadows" for the scene's): its regions (kind,
// box, intensity, grid with its shadowed or covered cells, a light region's projector at its
// block offset) and the cell index's lists. Nothing without one.
std::string DescribeStaticShadows(const ZStaticShadowBlock& block, const std::string& title) {
  if (!block.IsAttached()) return {};
  const ZStaticShadowCellIndex index = block.CellIndex();
  char line[320];
  std::snprintf(line, sizeof line, "%s: %u regions, %s\n", title.c_str(), block.RegionCount(),
                block.HasCellIndex() ? (std::to_string(index.columns) + "x" + std::to_string(index.rows) + " cell index").c_str()
                                     : "no cell index");
  std::string out = line;
  for (std::uint32_t i = 0; i < block.RegionCount(); ++i) {
    const ZStaticShadowRegion r = block.Region(i);
    const ZStaticShadowGrid grid = block.Grid(r);
    std::uint32_t set = 0;
    for (std::uint32_t k = 0; k < std::uint32_t(grid.width) * grid.height; ++k) set += (grid.bits[k / 8] >> (k % 8)) & 1u;
    const bool on = r.flags & staticshadow::kFlagConstantOn, off = r.flags & staticshadow::kFlagConstantOff;
    const char* kind = (r.flags & staticshadow::kFlagLight) ? "light" : on && !off ? "shadow on" : (on || off) ? "shadow off" : "shadow";
    std::snprintf(line, sizeof line, "  region %u: %s, min %g %g %g, max %g %g %g, intensity %u, grid %ux%u (%u set)\n", i,
                  kind, double(r.min.x), double(r.min.y), double(r.min.z), double(r.max.x), double(r.max.y),
                  double(r.max.z), unsigned(r.intensity), unsigned(grid.width), unsigned(grid.height), set);
    out += line;
    ZStaticShadowProjector p;
    const std::uint32_t key = block.PayloadKey(r);
    if (key && block.ReadProjector(key, p)) {
      std::snprintf(line, sizeof line, "    projector at %u: colour %g %g %g, position %g %g %g, texture word 0x%08X\n",
                    block.PayloadOffset(r),
                    double(p.colour[0]), double(p.colour[1]), double(p.colour[2]), double(p.position.x),
                    double(p.position.y), double(p.position.z), p.textureWord);
      out += line;
    }
  }
  for (std::uint32_t row = 0; row < index.rows; ++row)
    for (std::uint32_t column = 0; column < index.columns; ++column) {
      std::uint32_t count = 0;
      const std::uint8_t* regions = block.CellRegions(column, row, count);
      out += "  cell " + std::to_string(column) + "," + std::to_string(row) + ":";
      for (std::uint32_t n = 0; n < count; ++n) out += " " + std::to_string(regions[n]);
      out += "\n";
    }
  return out;
}

// What the camera sees: "visible camera=PATH rooms=R items=I", then per room walked "room PATH
// frustums=N", then per visible-set group "group PATH" and its items "  item PATH", then per
// collected render entry "entry KIND PATH" (KIND the entry kind's number), then the draw lists
// of the camera's pass with their entries (DescribeDrawLists).
bool DescribeVisible(const VqSceneSession& session, const std::string& cameraPath, std::string& out) {
  const auto path = [](const ZBaseGeom* r) { return GeomPathOf(r); };
  ZGEOM* geom = session.FindGeom(cameraPath);
  if (!geom || !geom->IsKindOf<ZCAMERA>()) return false;
  auto* camera = static_cast<ZCAMERA*>(geom);
  camera->SetupProjection(camera->m_fFov, camera->m_fNearClip, camera->m_fFarClip, 640.0f, 480.0f, 1.0f);
  ZCameraSource source;
  camera->FillCameraSource(source);
  ZCameraView view;
  view.SetFromCamera(source);
  RegisterRenderEntriesD3D();
  // The walk starts in the rooms at the eye, which the scene's collision world finds from the
  // package's room volumes (the innermost of nested rooms).
  auto draw = std::make_unique<ZRenderDrawD3D>();
  auto space = std::make_unique<ZViewSpace>();
  space->SetEntryTable(&draw->GetEntryTable());
  auto set = std::make_unique<ZVisibleSet>();
  set->Clear();
  space->BeginFrame();
  space->Setup(view);
  space->RunCameraVisibility(*set, nullptr, false);
  char text[128];
  std::snprintf(text, sizeof text, " rooms=%d items=%d\n", space->GetVisitCount(), set->GetTotal());
  out += "visible camera=" + cameraPath + text;
  for (int i = 0; i < space->GetVisitCount(); ++i) {
    const ZRoomVisit& visit = space->GetVisit(i);
    out += "room " + path(visit.room->GetBaseGeom()) + " frustums=" + std::to_string(visit.frustumCount) + "\n";
  }
  for (int g = 0; g < set->GetGroupCount(); ++g) {
    const ZVisibleSet::Group& group = set->GetGroup(g);
    out += "group " + path(group.geom) + "\n";
    for (int i = 0; i < group.count; ++i) out += "  item " + path(set->GetItem(group.first + i)->m_pRecord) + "\n";
  }
  std::vector<ZRenderEntry*> entries(ZVisibleSet::kMaxItems);
  const int collected =
      draw->CollectEntries(entries.data(), int(entries.size()), set->GetItems(), set->GetTotal(), nullptr, nullptr);
  for (int i = 0; i < collected; ++i) {
    const ZBaseGeom* record = entries[std::size_t(i)]->GetBaseGeom();
    out += "entry " + std::to_string(entries[std::size_t(i)]->GetKind()) + " " + (record ? path(record) : "-") + "\n";
  }
  space->ResetWalk();
  space->ReleaseCache();
  draw->ReleaseAllEntries();
  return DescribeDrawLists(*camera, path, out);
}

// The level's sound files the package carries, read through the engine's readers: the
// definitions' records by kind and the stream file they name, the sound graph's rooms,
// portals and links with the rooms' names, and each header of the header bank with its
// format and the synthesiser's check against the sample bank. Nothing for a package without
// sound; a file a reader refuses says why.
std::string DescribeSound(const ZScenePackageFiles& files) {
  std::string out;
  char line[320];
  if (files.Has(ZSceneDataKind::kSnd)) {
    std::vector<std::uint8_t> block = files.Get(ZSceneDataKind::kSnd);
    ZSoundDefinitions definitions;
    std::string error;
    std::snprintf(line, sizeof line, "sound definitions: %zu bytes", block.size());
    out += line;
    if (!definitions.Attach(block.data(), std::uint32_t(block.size()), error)) {
      out += ", refused: " + error + "\n";
    } else {
      static constexpr struct {
        std::uint32_t kind;
        const char* name;
      } kKinds[] = {{kSndKindSound, "sounds"},         {kSndKindList, "lists"},
                    {kSndKindSequence, "sequences"},   {kSndKindSample, "samples"},
                    {kSndKindMaterialA, "materials A"}, {kSndKindMaterialB, "materials B"},
                    {kSndKindGroup, "groups"}};
      for (const auto& k : kKinds) out += ", " + std::to_string(definitions.GetRecordCount(k.kind)) + " " + k.name;
      const char* stream = definitions.GetStreamFileName();
      out += stream && *stream ? std::string(", stream file \"") + stream + "\"\n" : std::string(", no stream file\n");
    }
  }
  if (files.Has(ZSceneDataKind::kSgp)) {
    const std::vector<std::uint8_t>& blob = files.Get(ZSceneDataKind::kSgp);
    ZSoundGraph graph;
    std::string error;
    std::snprintf(line, sizeof line, "sound graph: %zu bytes", blob.size());
    out += line;
    if (!graph.SetBlob(blob.data(), blob.size(), error)) {
      out += ", refused: " + error + "\n";
    } else {
      std::snprintf(line, sizeof line, ", %u rooms, %u portals, %u links\n", graph.GetRoomCount(), graph.GetNodeCount(),
                    graph.GetLinkCount());
      out += line;
      for (const auto& [name, room] : graph.GetNames()) out += "  room " + std::to_string(room) + " " + name + "\n";
    }
  }
  const std::vector<std::uint8_t>& samples = files.Get(ZSceneDataKind::kWav);
  if (files.Has(ZSceneDataKind::kWhd)) {
    const std::vector<std::uint8_t>& bank = files.Get(ZSceneDataKind::kWhd);
    const std::uint32_t count = std::uint32_t(bank.size() / ZSoundHeader::kSize);
    std::snprintf(line, sizeof line, "wave headers: %zu bytes, %u headers\n", bank.size(), count > 0 ? count - 1 : 0);
    out += line;
    ZSoundBankSizes sizes;
    sizes.sampleBank = samples.size();
    for (std::uint32_t at = ZSoundHeader::kSize; at + ZSoundHeader::kSize <= bank.size(); at += ZSoundHeader::kSize) {
      ZSoundHeader h;
      ReadSoundHeader(bank.data(), std::uint32_t(bank.size()), at, h);
      const char* refused = CheckSoundHeader(bank.data(), std::uint32_t(bank.size()), at, sizes);
      std::snprintf(line, sizeof line, "  header %u: format %d, %d Hz, %d channels, %d frames, data at %d, %s\n", at,
                    int(h.formatTag), int(h.sampleRate), int(h.channels), int(h.sampleCount), int(h.dataOffset),
                    refused ? refused : "plays");
      out += line;
    }
  }
  if (files.Has(ZSceneDataKind::kWav)) {
    std::snprintf(line, sizeof line, "wave samples: %zu bytes\n", samples.size());
    out += line;
  }
  return out;
}

}  // namespace

int SceneDumpMain(int argc, char** argv) {
  if (argc < 1) {
    std::fprintf(stderr, "usage: vqtool scene dump PACKAGE [--frames N] [--keys FILE] [--draw] [--save-load] [--bones] [--visible CAMERA]\n");
    return 2;
  }
  const std::string package = argv[0];
  int frames = 0;
  bool saveLoad = false;
  bool bones = false;
  bool draw = false;
  std::string visibleCamera, keyFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--frames" && i + 1 < argc) {
      if (!ParseFrameCount(argv[++i], frames)) {
        std::fprintf(stderr, "vqtool scene dump: --frames takes a count from 0 to 1000000\n");
        return 2;
      }
    } else if (arg == "--keys" && i + 1 < argc) {
      keyFile = argv[++i];
    } else if (arg == "--draw") {
      draw = true;
    } else if (arg == "--save-load") {
      saveLoad = true;
    } else if (arg == "--bones") {
      bones = true;
    } else if (arg == "--visible" && i + 1 < argc) {
      visibleCamera = argv[++i];
    } else {
      std::fprintf(stderr, "usage: vqtool scene dump PACKAGE [--frames N] [--keys FILE] [--draw] [--save-load] [--bones] [--visible CAMERA]\n");
      return 2;
    }
  }
  if (draw && !visibleCamera.empty()) {
    std::fprintf(stderr, "vqtool scene dump: --draw and --visible draw through renderers of their own; give one\n");
    return 2;
  }
  // With --draw the game's render module comes with a renderer on the null device, whose
  // clocks the scene reads; made before the session, gone after it.
  std::unique_ptr<VqHeadlessRender> drawn;
  if (draw) {
    std::string error;
    drawn = std::make_unique<VqHeadlessRender>();
    if (!drawn->Open("null", 320, 240, error)) {
      std::fprintf(stderr, "vqtool scene dump: no renderer on the null device: %s\n", error.c_str());
      return 1;
    }
  }
  std::optional<VqToolSys> toolSys;  // the clocks the scene reads, without a renderer
  if (!drawn) toolSys.emplace();
  ZSysInterface& sys = drawn ? drawn->Sys() : static_cast<ZSysInterface&>(*toolSys);
  // The game's render module serves the package's prims (its skeletons) to the geoms.
  // The post-filter events blend into in-memory filters the dump reads back.
  struct RenderModule {
    std::unique_ptr<ZRenderWintelD3DDll> module;
    VqPostFilterDrawRecorder postFilters;
    explicit RenderModule(bool own) : module(own ? std::make_unique<ZRenderWintelD3DDll>() : nullptr) {
      if (module) g_pRenderModule = module.get();
    }
    ~RenderModule() {
      if (module) g_pRenderModule = nullptr;
    }
  } render(!drawn);
  VqSceneSession session;
  std::string error;
  if (!keyFile.empty()) {
    std::unique_ptr<VqSceneKeys> keys = VqSceneKeys::Load(keyFile, error);
    if (!keys) {
      std::fprintf(stderr, "vqtool scene dump: %s\n", error.c_str());
      return 2;
    }
    session.PlayKeys(std::move(keys));
  }
  if (!session.Load(package, error)) {
    std::fprintf(stderr, "vqtool scene dump: %s\n", error.c_str());
    return 1;
  }
  if (drawn) {
    drawn->StartViews();
    drawn->SetTicksDraw(true);
  }
  std::string playerFrames;
  for (int frame = 1; frame <= frames; ++frame) {
    session.Tick(sys, 1);
    AppendPlayerFrame(session.Database().GetRoot(), frame, playerFrames);
  }
  if (saveLoad) {
    std::vector<std::uint8_t> control, data;
    if (!session.Database().SaveSceneState(control, data)) {
      std::fprintf(stderr, "vqtool scene dump: the scene state could not be saved\n");
      return 1;
    }
    if (!session.Load(package, error, &control, &data)) {
      std::fprintf(stderr, "vqtool scene dump: %s\n", error.c_str());
      return 1;
    }
  }
  if (!visibleCamera.empty()) {
    std::string said;
    if (!DescribeVisible(session, visibleCamera, said)) {
      std::fprintf(stderr, "vqtool scene dump: no camera \"%s\" below the root\n", visibleCamera.c_str());
      return 1;
    }
    std::fputs(said.c_str(), stdout);
    return 0;
  }
  std::fputs(playerFrames.c_str(), stdout);
  const VqPostFilterDrawRecorder& filters = render.postFilters;
  std::fputs(session.Database().DescribeTree([&](const ZGEOM& geom, int depth, std::string& out) {
                  if (bones) AppendBones(geom, depth, out);
                  AppendPostFilter(filters, geom, depth, out);
                }).c_str(),
             stdout);
  std::fputs(DescribeStaticShadows(*session.Database().GetStaticShadows(), "static shadows").c_str(), stdout);
  // Then each room's own block, in tree order.
  if (ZGROUP* root = session.Database().GetRoot()) {
    for (ZBaseGeom* record = root->GetBaseGeom(); record; root->NextDescendant(record)) {
      if (const ZStaticShadowBlock* own = session.Database().GetRoomStaticShadows(record))
        std::fputs(DescribeStaticShadows(*own, "static shadows of room " + GeomPathOf(record)).c_str(), stdout);
    }
  }
  if (const ZCollisionWintel* world = GetCurrentCollisionWorld()) {
    const std::string collision = DescribeCollision(*world);
    std::fputs(collision.c_str(), stdout);
    if (!collision.empty()) std::fputs(DescribeStaticTrees(session.Database().GetRoot()).c_str(), stdout);
  }
  ZScenePackageFiles files;
  if (!LoadScenePackageFiles(package, files, error)) {
    std::fprintf(stderr, "vqtool scene dump: %s\n", error.c_str());
    return 1;
  }
  std::fputs(DescribeSound(files).c_str(), stdout);
  return 0;
}

}  // namespace vq::tool
