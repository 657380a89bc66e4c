// vqtool snd: the synthesiser's sound files.
//
//   vqtool snd banks build DESCRIPTION OUT
//       writes OUT.whd (the header bank), OUT.wav (the sample bank) and OUT.str (the stream
//       file) of a sound bank description (SoundBankDescription.txt), and prints each sound's
//       header offset (the value a sound definition's wave word carries).
//   vqtool snd banks dump OUT
//       reads OUT.whd, OUT.wav and OUT.str and prints every header as JSON, each with the check
//       that its data decodes as the synthesiser decodes it. Exit status 1 when a header is
//       refused or its data does not decode.
//   vqtool snd build DESCRIPTION OUT
//       writes OUT.snd, the level's sound-definition block, from a sound description
//       (SoundDescription.txt), and prints each named record's id.
//   vqtool snd dump OUT
//       reads OUT.snd through the engine's checks and prints every record as JSON. Exit status 1
//       when the block is refused.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/OsFile.h"
#include "tools/vqtool/sound/VqSoundBank.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"
#include "tools/vqtool/VqTool.h"

namespace vq::tool {
namespace {

int SndUsage() {
  std::fprintf(stderr,
               "usage: vqtool snd banks build DESCRIPTION OUT\n"
               "       vqtool snd banks dump OUT\n"
               "       vqtool snd build DESCRIPTION OUT\n"
               "       vqtool snd dump OUT\n");
  return 2;
}

int BanksBuild(int argc, char** argv) {
  if (argc != 2) return SndUsage();
  std::vector<std::uint8_t> text;
  if (!os::ReadWholeFile(argv[0], text)) {
    std::fprintf(stderr, "vqtool snd: cannot read '%s'\n", argv[0]);
    return 1;
  }
  const std::string path = argv[0];
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
  SoundBankFiles files;
  std::string error;
  if (!BuildSoundBanks(std::string(text.begin(), text.end()), path, folder, files, error)) {
    std::fprintf(stderr, "vqtool snd: %s\n", error.c_str());
    return 1;
  }
  const std::string out = argv[1];
  const struct {
    const char* extension;
    const std::vector<std::uint8_t>& bytes;
  } written[] = {{".whd", files.headers}, {".wav", files.samples}, {".str", files.stream}};
  for (const auto& w : written) {
    if (!os::WriteFileAtomically((out + w.extension).c_str(), w.bytes.data(), w.bytes.size())) {
      std::fprintf(stderr, "vqtool snd: cannot write '%s%s'\n", out.c_str(), w.extension);
      return 1;
    }
  }
  for (const SoundBankFiles::Entry& e : files.sounds)
    std::printf("%s: header %u%s\n", e.name.c_str(), e.headerOffset,
                e.tracks > 1 ? (", " + std::to_string(e.tracks) + " tracks").c_str() : "");
  std::printf("%s: %zu headers, %zu sample bytes, %zu stream bytes\n", out.c_str(), files.headers.size() / 52 - 1,
              files.samples.size(), files.stream.size());
  return 0;
}

int BanksDump(int argc, char** argv) {
  if (argc != 1) return SndUsage();
  SoundBankFiles files;
  std::string error;
  if (!ReadSoundBankFiles(argv[0], files, error)) {
    std::fprintf(stderr, "vqtool snd: %s\n", error.c_str());
    return 1;
  }
  bool ok = true;
  std::printf("%s\n", DumpSoundBanks(files, ok).c_str());
  return ok ? 0 : 1;
}

int SndDefinitionsBuild(int argc, char** argv) {
  if (argc != 2) return SndUsage();
  std::vector<std::uint8_t> text;
  if (!os::ReadWholeFile(argv[0], text)) {
    std::fprintf(stderr, "vqtool snd: cannot read '%s'\n", argv[0]);
    return 1;
  }
  SoundDefinitionBlock block;
  std::string error;
  if (!BuildSoundDefinitions(std::string(text.begin(), text.end()), argv[0], block, error)) {
    std::fprintf(stderr, "vqtool snd: %s\n", error.c_str());
    return 1;
  }
  const std::string out = std::string(argv[1]) + ".snd";
  if (!os::WriteFileAtomically(out.c_str(), block.bytes.data(), block.bytes.size())) {
    std::fprintf(stderr, "vqtool snd: cannot write '%s'\n", out.c_str());
    return 1;
  }
  for (const auto& [name, id] : block.ids) std::printf("%s: %u\n", name.c_str(), id);
  std::printf("%s: %zu bytes, %zu records\n", out.c_str(), block.bytes.size(), block.ids.size());
  return 0;
}

int SndDefinitionsDump(int argc, char** argv) {
  if (argc != 1) return SndUsage();
  const std::string path = std::string(argv[0]) + ".snd";
  std::vector<std::uint8_t> bytes;
  if (!os::ReadWholeFile(path.c_str(), bytes)) {
    std::fprintf(stderr, "vqtool snd: cannot read '%s'\n", path.c_str());
    return 1;
  }
  std::string json, error;
  if (!DumpSoundDefinitions(bytes, json, error)) {
    std::fprintf(stderr, "vqtool snd: %s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  std::printf("%s\n", json.c_str());
  return 0;
}

int SndMain(int argc, char** argv) {
  if (argc >= 1 && std::strcmp(argv[0], "build") == 0) return SndDefinitionsBuild(argc - 1, argv + 1);
  if (argc >= 1 && std::strcmp(argv[0], "dump") == 0) return SndDefinitionsDump(argc - 1, argv + 1);
  if (argc >= 2 && std::strcmp(argv[0], "banks") == 0) {
    if (std::strcmp(argv[1], "build") == 0) return BanksBuild(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "dump") == 0) return BanksDump(argc - 2, argv + 2);
  }
  return SndUsage();
}

Command s_snd("snd", "build DESCRIPTION OUT | dump OUT | banks build DESCRIPTION OUT | banks dump OUT", &SndMain);

}  // namespace
}  // namespace vq::tool
