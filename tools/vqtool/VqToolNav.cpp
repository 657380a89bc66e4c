// vqtool nav: navigation payloads (the walkable areas a scene's path finder binds).
//
//   vqtool nav build DESCRIPTION OUT.nav
//       writes the payload of a navigation description (NavDescription.txt): graphs of convex
//       polygons, doors and shapes; nodes, links, exit tables and trees are computed.
//   vqtool nav dump FILE|PKG
//       binds a payload file, or the navigation block of a scene package (.zip), with the
//       path finder's checks and prints every table as JSON.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/basic/ZByteOrder.h"
#include "engine/enginedata/package/ZScenePackage.h"
#include "engine/navigation/mesh/ZNavMesh.h"
#include "engine/navigation/mesh/ZNavMeshWriter.h"
#include "platform/os/OsFile.h"
#include "tools/vqtool/VqJson.h"
#include "tools/vqtool/VqNavDescription.h"
#include "tools/vqtool/VqTool.h"

namespace vq::tool {
namespace {

// Wrong usage returns 2, which keeps it apart from the 1 that a failed build or dump returns.
int NavUsage() {
  std::fprintf(stderr,
               "usage: vqtool nav build DESCRIPTION OUT.nav\n"
               "       vqtool nav dump FILE|PKG\n");
  return 2;
}

// Reading, parsing and building all finish in memory before the output is touched, so a faulty
// description leaves an existing OUT.nav as it was.
int NavBuild(int argc, char** argv) {
  if (argc != 2) return NavUsage();
  std::vector<std::uint8_t> text;
  if (!os::ReadWholeFile(argv[0], text)) {
    std::fprintf(stderr, "vqtool nav: cannot read '%s'\n", argv[0]);
    return 1;
  }
  ZNavMeshSource source;
  std::string error;
  // The parser's message already starts with the file and line, so no name is added here; the
  // writer's message below gets the description's name in front.
  if (!ParseNavDescription(std::string(text.begin(), text.end()), argv[0], source, error)) {
    std::fprintf(stderr, "vqtool nav: %s\n", error.c_str());
    return 1;
  }
  std::vector<std::uint8_t> payload;
  if (!ZNavMeshWriter::Build(source, payload, &error)) {
    std::fprintf(stderr, "vqtool nav: %s: %s\n", argv[0], error.c_str());
    return 1;
  }
  if (!os::WriteFileAtomically(argv[1], payload.data(), payload.size())) {
    std::fprintf(stderr, "vqtool nav: cannot write '%s'\n", argv[1]);
    return 1;
  }
  std::printf("%s: %zu graphs, %zu bytes\n", argv[1], source.m_Graphs.size(), payload.size());
  return 0;
}

bool NavEndsWithZip(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  // The cast matters for path bytes above 0x7F: where char is signed they would be negative, and
  // tolower is undefined for negative values other than EOF.
  for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".zip";
}

// The navigation block of a scene package; false with `error` when the package does not open
// or carries none.
bool ReadPackageNavigation(const std::string& path, std::vector<std::uint8_t>& payload, std::string& error) {
  ZScenePackageFiles files;
  if (!LoadScenePackageFiles(path, files, error)) return false;
  // Leaves the bare name that Open expects: "maps/town.zip" becomes "town.zip" here and "town" on
  // the next line. Both kinds of slash count as separators.
  std::string stem = path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
  // Relies on NavDump having checked for ".zip" at the end. Those four characters hold no
  // separator, so at least four remain here and the subtraction cannot wrap.
  stem = stem.substr(0, stem.size() - 4);
  ZScenePackage package;
  if (!package.Open(stem, files, error)) return false;
  std::uint32_t length = 0;
  const std::uint8_t* block = package.View().NavigationBlock(length);
  // A missing block and an empty one are treated alike, so a payload handed back is never empty.
  if (!block || length == 0) {
    error = "the package carries no navigation";
    return false;
  }
  // The bytes are copied out because `package` and `files` end with this function.
  payload.assign(block, block + length);
  return true;
}

// Both trees share one record type, so `height` only picks the table and its accessor. The nodes
// are written as a flat array in index order; "below" and "above" are printed as stored and not
// followed, so a badly linked tree cannot trap the dump in a loop.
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

// Expects a mesh that Bind has accepted. Each table is written whole and in index order, with
// nothing skipped, so record i of a table is element i of its array and an index can be looked up
// by counting.
std::string DescribeNavMesh(const ZNavMesh& mesh) {
  JsonWriter json;
  json.BeginObject();
  // The size comes from the mesh, because NavDump has moved its own vector into it by now.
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
    // Counts and first indices are printed as stored, without expanding the ranges they describe,
    // so the output shows the payload's own layout.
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
    // A vertex has three coordinates for its position but only X and Z for its direction.
    json.Key("dir").BeginArray().Float(v.m_DX).Float(v.m_DZ).EndArray().EndObject();
  }
  json.EndArray();
  json.Key("graphLinks").BeginArray();
  for (int i = 0; i < mesh.GetGraphLinkCount(); ++i) {
    const ZNavGraphLink l = mesh.GetGraphLink(i);
    json.BeginObject().Key("type").Int(l.m_Type).Key("cost").Int(l.m_Cost);
    json.Key("targetGraph").Int(l.m_TargetGraph).Key("targetNode").Int(l.m_TargetNode);
    // One stored field has two meanings: for a walk link it is printed as "edge", for other types
    // as "flags". A reader of the JSON has to look at "type" or test which key is present.
    json.Key(l.m_Type == kNavLinkWalk ? "edge" : "flags").Int(l.m_EdgeOrFlags);
    json.Key("mask").Int(l.m_Mask).Key("value").Int(l.m_Value).EndObject();
  }
  json.EndArray();
  json.Key("exitWords").BeginArray();
  const int words = mesh.GetCount(ZNavTable::kExitWords);
  // The exit words are read from the raw payload, so their start has to be worked out. The tables
  // follow the header in the order of ZNavTable, and the loop skips each earlier one by count
  // times record size: 3 records of 8 bytes and 2 of 12 would move the pointer 48 bytes. A change
  // to that order, to the header or to a record size must keep kNavHeaderSize and kNavRecordSize
  // in step.
  const std::uint8_t* base = mesh.GetPayload().data() + kNavHeaderSize;
  for (int t = 0; t < int(ZNavTable::kExitWords); ++t) base += std::size_t(mesh.GetCount(ZNavTable(t))) * kNavRecordSize[t];
  // Each word is put together from its two bytes, low byte first, which needs no alignment and
  // gives the same result on any host. The cast makes it signed, so FF FF prints as -1.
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
  // Shape references are plain numbers, so this array holds integers where the other tables hold
  // objects.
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

int NavDump(int argc, char** argv) {
  if (argc != 1) return NavUsage();
  const std::string path = argv[0];
  std::vector<std::uint8_t> payload;
  std::string error;
  // The choice goes by the name alone: a path ending in ".zip", in any case, is opened as a
  // package, and any other file is taken to be a bare payload.
  if (NavEndsWithZip(path)) {
    if (!ReadPackageNavigation(path, payload, error)) {
      std::fprintf(stderr, "vqtool nav: %s: %s\n", argv[0], error.c_str());
      return 1;
    }
  } else if (!os::ReadWholeFile(path.c_str(), payload)) {
    std::fprintf(stderr, "vqtool nav: cannot read '%s'\n", argv[0]);
    return 1;
  }
  ZNavMesh mesh;
  // Bind takes over the bytes, so `payload` must not be used after this. A payload that Bind
  // refuses is not dumped even in part; only its message is printed.
  if (!mesh.Bind(std::move(payload), argv[0], &error)) {
    std::fprintf(stderr, "vqtool nav: %s: %s\n", argv[0], error.c_str());
    return 1;
  }
  std::printf("%s\n", DescribeNavMesh(mesh).c_str());
  return 0;
}

// The count is tested before argv[0] is looked at, so a bare "vqtool nav" reaches the usage text.
// The subcommand's name is dropped before the call, so NavBuild sees exactly two arguments and
// NavDump one.
int NavMain(int argc, char** argv) {
  if (argc >= 1 && std::strcmp(argv[0], "build") == 0) return NavBuild(argc - 1, argv + 1);
  if (argc >= 1 && std::strcmp(argv[0], "dump") == 0) return NavDump(argc - 1, argv + 1);
  return NavUsage();
}

// Constructing this object is what adds "nav" to the command list; nothing else refers to NavMain.
Command s_nav("nav", "build DESCRIPTION OUT.nav | dump FILE|PKG", &NavMain);

}  // namespace
}  // namespace vq::tool
