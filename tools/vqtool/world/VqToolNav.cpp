// vqtool nav: navigation payloads (the walkable areas a scene's path finder binds).
//
//   vqtool nav build DESCRIPTION OUT.nav
//       writes the payload of a navigation description (NavDescription.txt): graphs of convex
//       polygons, doors and shapes; nodes, links, exit tables and trees are computed.
//   vqtool nav dump FILE|PKG
//       binds a payload file, or the navigation block of a scene package (.zip), with the
//       path finder's checks and prints every table as JSON.
//   vqtool nav path FILE|PKG FROM TO
//       the route the scene's path finder gives from point FROM to point TO (each "x,y,z"),
//       every link open: the two locations and the waypoints as JSON. Exit status 0 with a
//       route, 3 when there is none, 1 when the payload does not load, 2 on bad arguments.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/geomsbase/classes/ZGeomClassRegistry.h"
#include "engine/navigation/mesh/ZNavMesh.h"
#include "engine/navigation/mesh/ZNavMeshWriter.h"
#include "engine/navigation/pf4/ZData.h"
#include "engine/navigation/pf4/ZNavPath.h"
#include "platform/os/OsFile.h"
#include "tools/vqtool/text/VqJson.h"
#include "tools/vqtool/world/VqNavDescription.h"
#include "tools/vqtool/VqTool.h"

namespace vq::tool {
namespace {

// Returns 2, which sets bad arguments apart from a payload that fails to load (1) and from a
// missing route (3).
int NavUsage() {
  std::fprintf(stderr,
               "usage: vqtool nav build DESCRIPTION OUT.nav\n"
               "       vqtool nav dump FILE|PKG\n"
               "       vqtool nav path FILE|PKG X,Y,Z X,Y,Z\n");
  return 2;
}

// The payload is built in memory first, and the output path is touched only once that has
// succeeded. The build error is printed without adding the file name, because BuildNavDescription
// has already put file and line in front.
int NavBuild(int argc, char** argv) {
  if (argc != 2) return NavUsage();
  std::vector<std::uint8_t> text;
  if (!os::ReadWholeFile(argv[0], text)) {
    std::fprintf(stderr, "vqtool nav: cannot read '%s'\n", argv[0]);
    return 1;
  }
  std::string error;
  std::vector<std::uint8_t> payload;
  std::size_t graphs = 0;
  if (!BuildNavDescription(std::string(text.begin(), text.end()), argv[0], payload, graphs, error)) {
    std::fprintf(stderr, "vqtool nav: %s\n", error.c_str());
    return 1;
  }
  if (!os::WriteFileAtomically(argv[1], payload.data(), payload.size())) {
    std::fprintf(stderr, "vqtool nav: cannot write '%s'\n", argv[1]);
    return 1;
  }
  std::printf("%s: %zu graphs, %zu bytes\n", argv[1], graphs, payload.size());
  return 0;
}

// Compares the last four characters without regard to case, so "M01.ZIP" counts as a package. The
// length test keeps size() - 4 from wrapping round on a short path, and the unsigned char cast is
// needed because std::tolower is undefined for negative values other than EOF.
bool NavEndsWithZip(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".zip";
}

// The navigation block of a scene package; false with `error` when the package does not open
// or carries none.
bool ReadPackageNavigation(const std::string& path, std::vector<std::uint8_t>& payload, std::string& error) {
  // The package's geom tree is checked against the geom classes as a scene load checks it.
  if (!FinaliseSceneClassRegistries()) {
    error = "the geom class registry refused a class";
    return false;
  }
  ZScenePackageFiles files;
  if (!LoadScenePackageFiles(path, files, error)) return false;
  // Takes the file name without folder and extension: "maps/M01.ZIP" becomes "M01.ZIP", then
  // "M01". Both slash styles end a folder, and a path with neither starts at 0. Cutting four
  // characters relies on the caller having checked the extension with NavEndsWithZip.
  std::string stem = path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
  stem = stem.substr(0, stem.size() - 4);
  ZScenePackage package;
  if (!package.Open(stem, files, error)) return false;
  std::uint32_t length = 0;
  const std::uint8_t* block = package.View().NavigationBlock(length);
  if (!block || length == 0) {
    error = "the package carries no navigation";
    return false;
  }
  // Copies the bytes out, because the package they were reached through is a local that ends with
  // this function.
  payload.assign(block, block + length);
  return true;
}

// Writes one of the mesh's two trees, which share a record type. `height` picks both the table
// that is counted and the getter that reads it; the two choices must agree, or the loop would run
// to the wrong table's length.
void NavTreeNodes(JsonWriter& json, const ZNavMesh& mesh, bool height) {
  json.BeginArray();
  const int n = mesh.GetCount(height ? ZNavTable::kHeightTree : ZNavTable::kComponentTree);
  for (int i = 0; i < n; ++i) {
    const ZNavTreeNode t = height ? mesh.GetHeightTreeNode(i) : mesh.GetComponentTreeNode(i);
    json.BeginObject().Key("below").Int(t.m_Below).Key("above").Int(t.m_Above);
    json.Key("a").Float(t.m_A).Key("b").Float(t.m_B).Key("d").Float(t.m_D).EndObject();
  }
  json.EndArray();
}

// Writes the tables as they are stored, each as a JSON array in index order, so an index in one
// record can be looked up by position in another array. Nothing is resolved or left out. The key
// names are the output format, so renaming one changes what readers of the dump see.
std::string DescribeNavMesh(const ZNavMesh& mesh) {
  JsonWriter json;
  json.BeginObject();
  json.Key("bytes").UInt(mesh.GetPayload().size());
  json.Key("componentTree");
  NavTreeNodes(json, mesh, false);
  json.Key("heightTree");
  NavTreeNodes(json, mesh, true);
  json.Key("heightPlanes").BeginArray();
  for (int i = 0; i < mesh.GetCount(ZNavTable::kHeightPlanes); ++i) {
    const ZNavHeightPlane p = mesh.GetHeightPlane(i);
    json.BeginObject().Key("a").Float(p.m_A).Key("b").Float(p.m_B).Key("c").Float(p.m_C).EndObject();
  }
  json.EndArray();
  json.Key("components").BeginArray();
  for (int i = 0; i < mesh.GetComponentCount(); ++i) {
    const ZNavComponent c = mesh.GetComponent(i);
    // Ranges are given as a count and a first index, here and for the graphs below, and not
    // expanded into the entries they cover.
    json.BeginObject().Key("graph").Int(c.m_Graph).Key("edges").Int(c.m_EdgeCount).Key("firstEdge").Int(c.m_FirstEdge);
    json.Key("links").Int(c.m_LinkCount).Key("firstLink").Int(c.m_FirstLink);
    json.Key("shapes").Int(c.m_ShapeCount).Key("firstShapeRef").Int(c.m_FirstShapeRef);
    json.Key("heightRoot").Int(c.m_HeightRoot).EndObject();
  }
  json.EndArray();
  json.Key("graphs").BeginArray();
  for (int i = 0; i < mesh.GetGraphCount(); ++i) {
    const ZNavGraph g = mesh.GetGraph(i);
    json.BeginObject().Key("nodes").Int(g.m_NodeCount).Key("firstNode").Int(g.m_FirstNode);
    json.Key("exits").Int(g.m_ExitCount).Key("vertices").Int(g.m_VertexCount).Key("firstVertex").Int(g.m_FirstVertex);
    json.Key("components").Int(g.m_ComponentCount).Key("firstComponent").Int(g.m_FirstComponent);
    json.Key("exitTableStart").Int(g.m_ExitTableStart).Key("treeRoot").Int(g.m_TreeRoot);
    json.Key("min").BeginArray().Float(g.m_Min[0]).Float(g.m_Min[1]).Float(g.m_Min[2]).EndArray();
    json.Key("max").BeginArray().Float(g.m_Max[0]).Float(g.m_Max[1]).Float(g.m_Max[2]).EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.Key("nodes").BeginArray();
  for (int i = 0; i < mesh.GetNodeCount(); ++i) {
    const ZNavNode n = mesh.GetNode(i);
    json.BeginObject().Key("pos").BeginArray().Float(n.m_X).Float(n.m_Y).Float(n.m_Z).EndArray();
    json.Key("firstLink").Int(n.m_FirstLink).Key("endLink").Int(n.m_EndLink);
    json.Key("component").Int(n.m_Component).Key("graph").Int(n.m_Graph).EndObject();
  }
  json.EndArray();
  json.Key("vertices").BeginArray();
  for (int i = 0; i < mesh.GetVertexCount(); ++i) {
    const ZNavVertex v = mesh.GetVertex(i);
    json.BeginObject().Key("pos").BeginArray().Float(v.m_X).Float(v.m_Y).Float(v.m_Z).EndArray();
    json.Key("dir").BeginArray().Float(v.m_DX).Float(v.m_DZ).EndArray().EndObject();
  }
  json.EndArray();
  json.Key("graphLinks").BeginArray();
  for (int i = 0; i < mesh.GetGraphLinkCount(); ++i) {
    const ZNavGraphLink l = mesh.GetGraphLink(i);
    json.BeginObject().Key("type").Int(l.m_Type).Key("cost").Int(l.m_Cost);
    json.Key("targetGraph").Int(l.m_TargetGraph).Key("targetNode").Int(l.m_TargetNode);
    // One stored field has two meanings, so the key follows the link type: "edge" for a walk link,
    // "flags" for the others. A reader of the JSON has to look at "type" to know which key to
    // expect.
    json.Key(l.m_Type == kNavLinkWalk ? "edge" : "flags").Int(l.m_EdgeOrFlags);
    json.Key("mask").Int(l.m_Mask).Key("value").Int(l.m_Value).EndObject();
  }
  json.EndArray();
  json.Key("exitWords").BeginArray();
  const int words = mesh.GetCount(ZNavTable::kExitWords);
  // The exit words are read straight from the payload. Their start is the header size plus the
  // size of each table that comes before them in ZNavTable, so the enum order, the order of the
  // tables in the payload and the order of kNavRecordSize must agree. If the tables before were 3
  // records of 20 bytes and 2 of 12, the start would be 60 + 24 = 84 bytes past the header.
  const std::uint8_t* base = mesh.GetPayload().data() + kNavHeaderSize;
  for (int t = 0; t < int(ZNavTable::kExitWords); ++t) base += std::size_t(mesh.GetCount(ZNavTable(t))) * kNavRecordSize[t];
  // Each word takes two bytes, low byte first, and is shown as a signed number: the bytes FF FF
  // print as -1, not 65535.
  for (int i = 0; i < words; ++i) json.Int(std::int16_t(LoadLE16(base + 2 * i)));
  json.EndArray();
  json.Key("edges").BeginArray();
  for (int i = 0; i < mesh.GetCount(ZNavTable::kEdges); ++i) {
    const ZNavEdge e = mesh.GetEdge(i);
    json.BeginObject().Key("neighbour").Int(e.m_Neighbour).Key("vertex").Int(e.m_Vertex).EndObject();
  }
  json.EndArray();
  json.Key("componentLinks").BeginArray();
  for (int i = 0; i < mesh.GetCount(ZNavTable::kComponentLinks); ++i) {
    const ZNavComponentLink l = mesh.GetComponentLink(i);
    json.BeginObject().Key("node").Int(l.m_Node).Key("edge").Int(l.m_Edge);
    json.Key("edgeOwner").Int(l.m_EdgeOwner).Key("reached").Int(l.m_Reached).EndObject();
  }
  json.EndArray();
  json.Key("shapeRefs").BeginArray();
  for (int i = 0; i < mesh.GetCount(ZNavTable::kShapeRefs); ++i) json.Int(mesh.GetShapeRef(i));
  json.EndArray();
  json.Key("shapes").BeginArray();
  for (int i = 0; i < mesh.GetCount(ZNavTable::kShapes); ++i) {
    const ZNavShape s = mesh.GetShape(i);
    json.BeginObject().Key("firstVertex").Int(s.m_FirstVertex).Key("vertices").Int(s.m_VertexCount).EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.Text();
}

// The payload of a file, or the navigation block of a package; false (said on stderr) when
// neither can be read.
bool ReadNavPayload(const char* path, std::vector<std::uint8_t>& payload) {
  // The name alone decides how the file is read: a .zip goes through the package loader, anything
  // else is taken whole as a payload. Messages are printed here, so callers only have to return
  // their status.
  std::string error;
  if (NavEndsWithZip(path)) {
    if (!ReadPackageNavigation(path, payload, error)) {
      std::fprintf(stderr, "vqtool nav: %s: %s\n", path, error.c_str());
      return false;
    }
  } else if (!os::ReadWholeFile(path, payload)) {
    std::fprintf(stderr, "vqtool nav: cannot read '%s'\n", path);
    return false;
  }
  return true;
}

// The JSON is printed only after Bind has accepted the payload, so standard output holds either
// the full dump or nothing.
int NavDump(int argc, char** argv) {
  if (argc != 1) return NavUsage();
  std::vector<std::uint8_t> payload;
  std::string error;
  if (!ReadNavPayload(argv[0], payload)) return 1;
  ZNavMesh mesh;
  // The bytes are moved into the call, so `payload` must not be used after this; DescribeNavMesh
  // asks the mesh for them instead.
  if (!mesh.Bind(std::move(payload), argv[0], &error)) {
    std::fprintf(stderr, "vqtool nav: %s: %s\n", argv[0], error.c_str());
    return 1;
  }
  std::printf("%s\n", DescribeNavMesh(mesh).c_str());
  return 0;
}

// "x,y,z" as a point; false for anything else.
bool ParseNavPoint(const char* text, ZVec3& out) {
  // The extra %c catches anything after the third number: "1,2,3" converts 3 items and passes,
  // "1,2,3x" converts 4 and "1,2" only 2, and both are refused. Even a trailing blank counts. The
  // finite tests are needed because %f also reads "nan" and "inf". On false, `out` may already be
  // partly filled.
  char tail = 0;
  return std::sscanf(text, "%f,%f,%f%c", &out.x, &out.y, &out.z, &tail) == 3 && std::isfinite(out.x) &&
         std::isfinite(out.y) && std::isfinite(out.z);
}

// Writes a whole object, so the caller must have written its key just before. NavPath uses it for
// both ends of the route, which gives them the same layout.
void WriteNavLocation(JsonWriter& json, const ZNavLocation& l) {
  json.BeginObject().Key("component").Int(l.m_Component).Key("graph").Int(l.m_Graph).Key("inside").Int(l.m_Inside);
  json.Key("pos").BeginArray().Float(l.m_vPos.x).Float(l.m_vPos.y).Float(l.m_vPos.z).EndArray().EndObject();
}

int NavPath(int argc, char** argv) {
  ZVec3 from{}, to{};
  // The count is tested first, so argv[1] and argv[2] are read only when they exist. Points are
  // parsed before the file is opened, so a malformed point gives status 2 even if the file cannot
  // be read.
  if (argc != 3 || !ParseNavPoint(argv[1], from) || !ParseNavPoint(argv[2], to)) return NavUsage();
  std::vector<std::uint8_t> payload;
  if (!ReadNavPayload(argv[0], payload)) return 1;
  // Create takes the moved bytes and reports failure only as a null result, so the message here
  // can give no closer reason.
  const auto nav = PF4RunTime::ZData::Create(std::move(payload), argv[0]);
  if (!nav) {
    std::fprintf(stderr, "vqtool nav: %s: the navigation payload does not load\n", argv[0]);
    return 1;
  }
  ZNavLocation start, goal;
  nav->Locate(from, start);
  nav->Locate(to, goal);
  ZNavPath route;
  // The request is tied to `route`: after FindPath, the cost and the waypoints are read from
  // `route`, not from the request.
  ZNavPathRequest request = ZNavPathRequest::Between(start, goal, route);
  const bool found = nav->FindPath(request);
  // Indexed by the kind bits of a waypoint word, so the order of the names is the encoding and
  // must not be changed.
  static const char* const kKinds[] = {"node", "vertex", "link", "custom"};
  JsonWriter json;
  json.BeginObject();
  json.Key("from");
  WriteNavLocation(json, start);
  json.Key("to");
  WriteNavLocation(json, goal);
  // "length" is the route's cost as the path finder counts it. It is written whether or not a
  // route was found, so "found" has to be read first.
  json.Key("found").Int(found ? 1 : 0).Key("length").Float(route.GetCost());
  json.Key("waypoints").BeginArray();
  for (int i = 0; i < route.GetSize(); ++i) {
    const ZNavWaypoint w = route.GetWaypoint(i);
    ZVec3 p{};
    route.GetWaypointPosition(i, p);
    // A waypoint word packs kind and index together. The kind bits are shifted down by 14 to pick
    // the name, so a kind value of 2 prints "link"; the mask may leave no value above 3, or the
    // lookup would run past the four names. The remaining low bits are the index.
    json.BeginObject().Key("kind").String(kKinds[(w.m_Node & kNavWordKindMask) >> 14]);
    json.Key("index").Int(int(w.m_Node & std::uint32_t(kNavMaxWordIndex)));
    json.Key("pos").BeginArray().Float(p.x).Float(p.y).Float(p.z).EndArray();
    json.Key("flags").Int(route.GetWaypointFlags(i)).EndObject();
  }
  json.EndArray().EndObject();
  // Gives the route back to the object that searched it, so this has to come after the last read
  // of `route` and while `nav` still lives.
  nav->FreePath(route);
  std::printf("%s\n", json.Text().c_str());
  // The JSON has been printed in both cases, so a script can still see the two locations when the
  // status is 3.
  return found ? 0 : 3;
}

// Each handler gets the arguments after its own subcommand word, so in NavPath argv[0] is the file
// and argv[1] and argv[2] are the points. No word or an unknown one ends in the usage text.
int NavMain(int argc, char** argv) {
  if (argc >= 1 && std::strcmp(argv[0], "build") == 0) return NavBuild(argc - 1, argv + 1);
  if (argc >= 1 && std::strcmp(argv[0], "dump") == 0) return NavDump(argc - 1, argv + 1);
  if (argc >= 1 && std::strcmp(argv[0], "path") == 0) return NavPath(argc - 1, argv + 1);
  return NavUsage();
}

// Constructed during static initialisation with the name, the help words and the entry point; a
// new subcommand needs its words added here, in NavUsage and in NavMain.
Command s_nav("nav", "build DESCRIPTION OUT.nav | dump FILE|PKG | path FILE|PKG FROM TO", &NavMain);

}  // namespace
}  // namespace vq::tool
