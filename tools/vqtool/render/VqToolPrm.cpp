// vqtool prm build DESCRIPTION OUT.prm: writes prim data from a prim description
// (PrimDescription.txt); OUT's folder is made when missing. The names of the description and
// their handles are printed, one "handle name" a line, in the order of the description. The
// models' collision octree fields stay 0: such a field names a record of a scene's octree data
// by its offset, which `vqtool scene build` fills when it compiles that data (VqSceneOctree.h).
// vqtool prm dump FILE.prm --roots @ROOTS --mat FILE.mat: VqToolPrmDump.cpp.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/os/OsFile.h"
#include "tools/vqtool/render/VqPrimDescription.h"
#include "tools/vqtool/VqTool.h"

namespace vq::tool {
namespace {

int PrmUsage() {
  std::fprintf(stderr,
               "usage: vqtool prm build DESCRIPTION OUT.prm\n"
               "       vqtool prm dump FILE.prm [--roots @ROOTS] [--mat FILE.mat]\n");
  return 2;
}

int BuildPrm(const std::string& description, const std::string& out) {
  std::vector<std::uint8_t> bytes;
  if (!os::ReadWholeFile(description.c_str(), bytes)) {
    std::fprintf(stderr, "vqtool prm: cannot read '%s'\n", description.c_str());
    return 1;
  }
  ZPrimDataWriter writer;
  ZPrimDescNames names;
  std::string error;
  if (!ParsePrimDescription(std::string(bytes.begin(), bytes.end()), description, writer, names, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::vector<std::uint8_t> prm = writer.Write();
  const std::size_t slash = out.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !os::CreateDirectories(out.substr(0, slash).c_str())) {
    std::fprintf(stderr, "vqtool prm: the folder of '%s' cannot be made\n", out.c_str());
    return 1;
  }
  if (!os::WriteFileAtomically(out.c_str(), prm.data(), prm.size())) {
    std::fprintf(stderr, "vqtool prm: cannot write '%s'\n", out.c_str());
    return 1;
  }
  for (const std::string& name : names.order) std::printf("%u %s\n", unsigned(names.handles[name]), name.c_str());
  return 0;
}

int PrmMain(int argc, char** argv) {
  if (argc >= 1 && std::string(argv[0]) == "dump") return PrmDumpMain(argc - 1, argv + 1);
  if (argc != 3 || std::string(argv[0]) != "build") return PrmUsage();
  return BuildPrm(argv[1], argv[2]);
}

Command s_prm("prm", "build DESCRIPTION OUT.prm | dump FILE.prm [--roots @ROOTS] [--mat FILE.mat]", &PrmMain);

}  // namespace
}  // namespace vq::tool
