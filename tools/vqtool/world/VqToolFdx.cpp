// vqtool fdx: a scene's dynamics-extension block (bone and vertex extensions).
//
//   vqtool fdx build DESCRIPTION OUT.fdx
//       writes the block of a dynamics description (DynamicsDescription.txt); the block must
//       load as a scene load loads it, else nothing is written.
//   vqtool fdx dump FILE
//       reads a block with the loader's checks and prints each extension: its kind, mappers,
//       counts and bodies.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/OsFile.h"
#include "tools/vqtool/world/VqFdxDescription.h"
#include "tools/vqtool/VqTool.h"

namespace vq::tool {
namespace {

// Returns the exit status for bad arguments, so callers can print the usage and leave in one
// statement.
int FdxUsage() {
  std::fprintf(stderr,
               "usage: vqtool fdx build DESCRIPTION OUT.fdx\n"
               "       vqtool fdx dump FILE\n");
  return 2;
}

// Parses, serialises, checks and only then writes, so a refused block leaves the output path
// untouched. argv starts after the word "build": argv[0] is the description, argv[1] the output.
int FdxBuild(int argc, char** argv) {
  if (argc != 2) return FdxUsage();
  std::vector<std::uint8_t> text;
  if (!os::ReadWholeFile(argv[0], text)) {
    std::fprintf(stderr, "vqtool fdx: cannot read '%s'\n", argv[0]);
    return 1;
  }
  std::vector<ZDynamicsExtendEntry> entries;
  std::string error;
  // Parse errors already carry the file name and line. The check further down works on bytes and
  // knows neither, so its message gets the file name in front.
  if (!ParseFdxDescription(std::string(text.begin(), text.end()), argv[0], entries, error)) {
    std::fprintf(stderr, "vqtool fdx: %s\n", error.c_str());
    return 1;
  }
  const std::vector<std::uint8_t> block = ZDynamicsExtendBlock::Write(entries);
  if (!CheckFdxBlock(block, error)) {
    std::fprintf(stderr, "vqtool fdx: %s: %s\n", argv[0], error.c_str());
    return 1;
  }
  if (!os::WriteFileAtomically(argv[1], block.data(), block.size())) {
    std::fprintf(stderr, "vqtool fdx: cannot write '%s'\n", argv[1]);
    return 1;
  }
  std::printf("%s: %zu extensions, %zu bytes\n", argv[1], entries.size(), block.size());
  return 0;
}

// Prints only after the whole block has been read and accepted, so a refused file gives an error
// and no partial listing.
int FdxDump(int argc, char** argv) {
  if (argc != 1) return FdxUsage();
  std::vector<std::uint8_t> bytes;
  if (!os::ReadWholeFile(argv[0], bytes)) {
    std::fprintf(stderr, "vqtool fdx: cannot read '%s'\n", argv[0]);
    return 1;
  }
  ZDynamicsExtendBlock block;
  std::string error;
  if (!ZDynamicsExtendBlock::Read(bytes.data(), bytes.size(), block, error)) {
    std::fprintf(stderr, "vqtool fdx: %s: %s\n", argv[0], error.c_str());
    return 1;
  }
  std::printf("%u bone and %u vertex extensions\n", unsigned(block.boneCount), unsigned(block.vertexCount));
  for (std::size_t e = 0; e < block.entries.size(); ++e) {
    const ZDynamicsExtendEntry& entry = block.entries[e];
    const ZConstraintDesc& d = entry.desc;
    // Arguments must match the format in order and type; the casts to unsigned and std::size_t fit
    // %u and %zu. The mapper count has two sources: kind 0 counts the boneMappers list, while any
    // other kind is shown as "vertex" and takes its stored vertexMapperCount.
    std::printf(
        "%zu: %s extension, %zu mappers, sleep %g; %u particles (+%u per body), %u groups, "
        "%u constraints, slot factor %u, %u iterations, retention %g, gravity %g,%g,%g\n",
        e, entry.kind == 0 ? "bone" : "vertex",
        entry.kind == 0 ? entry.mappers.boneMappers.size() : std::size_t(entry.mappers.vertexMapperCount),
        double(entry.sleepEnergy), unsigned(d.particleCount), unsigned(d.extraParticlesPerBody),
        unsigned(d.groupCount), unsigned(d.constraintCount), unsigned(d.slotFactor), unsigned(d.iterations),
        double(d.velocityRetention), double(d.gravity.x), double(d.gravity.y), double(d.gravity.z));
    // Only bone mappers are listed one by one; for vertex mappers the count in the line above is
    // all that is printed.
    for (const SBoneMapper& m : entry.mappers.boneMappers) {
      std::printf("   mapper particle %u bone %u parent %u children", unsigned(m.particle), unsigned(m.bone),
                  unsigned(m.parent));
      for (std::uint16_t c : m.children) std::printf(" %u", unsigned(c));
      std::printf("\n");
    }
    for (const auto& b : d.bodies)
      std::printf("   body at %g,%g,%g\n", double(b.position.x), double(b.position.y), double(b.position.z));
  }
  return 0;
}

// Drops the subcommand word before passing the arguments on, so each handler counts only its own.
// The argc test comes first, since argv[0] may be missing; an unknown word ends in the usage text.
int FdxMain(int argc, char** argv) {
  if (argc >= 1 && std::strcmp(argv[0], "build") == 0) return FdxBuild(argc - 1, argv + 1);
  if (argc >= 1 && std::strcmp(argv[0], "dump") == 0) return FdxDump(argc - 1, argv + 1);
  return FdxUsage();
}

// A namespace-scope object, so its constructor receives the name, the help words and the entry
// point during static initialisation; nothing in this file calls FdxMain directly.
Command s_fdx("fdx", "build DESCRIPTION OUT.fdx | dump FILE", &FdxMain);

}  // namespace
}  // namespace vq::tool
