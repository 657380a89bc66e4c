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
//       writes the level's sound files of a sound description (SoundDescription.txt): OUT.sgp,
//       the sound graph, when the description has rooms, OUT.snd, the sound-definition
//       block, when it has definitions (each named record's id is printed), and OUT.whd,
//       OUT.wav and OUT.str when it names a sound bank description.
//   vqtool snd dump OUT
//       reads the level's sound files that exist (OUT.sgp, OUT.snd) as the engine reads them
//       and prints them as JSON. Exit status 1 when one is refused.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/OsFile.h"
#include "tools/vqtool/sound/VqSoundBank.h"
#include "tools/vqtool/sound/VqSoundDefinitions.h"
#include "tools/vqtool/sound/VqSoundDescription.h"
#include "tools/vqtool/sound/VqSoundGraphDescription.h"
#include "tools/vqtool/text/VqJson.h"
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

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  if (os::WriteFileAtomically(path.c_str(), bytes.data(), bytes.size())) return true;
  std::fprintf(stderr, "vqtool snd: cannot write '%s'\n", path.c_str());
  return false;
}

int SndBuild(int argc, char** argv) {
  if (argc != 2) return SndUsage();
  std::vector<std::uint8_t> bytes;
  if (!os::ReadWholeFile(argv[0], bytes)) {
    std::fprintf(stderr, "vqtool snd: cannot read '%s'\n", argv[0]);
    return 1;
  }
  LevelSoundFiles files;
  std::string error;
  if (!BuildLevelSound(std::string(bytes.begin(), bytes.end()), argv[0], files, error)) {
    std::fprintf(stderr, "vqtool snd: %s\n", error.c_str());
    return 1;
  }
  const std::string out = argv[1];
  if (!files.definitions.bytes.empty()) {
    if (!WriteFile(out + ".snd", files.definitions.bytes)) return 1;
    for (const auto& [name, id] : files.definitions.ids) std::printf("%s: %u\n", name.c_str(), id);
    std::printf("%s.snd: %zu bytes, %zu records\n", out.c_str(), files.definitions.bytes.size(),
                files.definitions.ids.size());
  }
  if (!files.graph.empty()) {
    if (!WriteFile(out + ".sgp", files.graph)) return 1;
    const VqSoundGraphContents& contents = files.graphContents;
    std::printf("%s.sgp: %zu rooms, %zu portals, %zu links, %zu vias, %zu bytes\n", out.c_str(),
                contents.rooms.size(), contents.portals.size(), contents.links.size(), contents.vias.size(),
                files.graph.size());
  }
  if (files.hasBanks) {
    if (!WriteFile(out + ".whd", files.banks.headers) || !WriteFile(out + ".wav", files.banks.samples) ||
        !WriteFile(out + ".str", files.banks.stream))
      return 1;
    std::printf("%s: %zu headers, %zu sample bytes, %zu stream bytes\n", out.c_str(),
                files.banks.headers.size() / 52 - 1, files.banks.samples.size(), files.banks.stream.size());
  }
  return 0;
}

int SndDump(int argc, char** argv) {
  if (argc != 1) return SndUsage();
  JsonWriter j;
  j.BeginObject();
  bool ok = true;
  const std::string sgpPath = std::string(argv[0]) + ".sgp";
  std::vector<std::uint8_t> sgp;
  j.Key("graph");
  if (os::ReadWholeFile(sgpPath.c_str(), sgp)) {
    std::string json, error;
    if (DumpSoundGraph(sgp, json, error)) {
      j.Raw(json);
    } else {
      std::fprintf(stderr, "vqtool snd: %s: %s\n", sgpPath.c_str(), error.c_str());
      j.Raw("null");
      ok = false;
    }
  } else {
    j.Raw("null");
  }
  const std::string sndPath = std::string(argv[0]) + ".snd";
  std::vector<std::uint8_t> snd;
  j.Key("definitions");
  if (os::ReadWholeFile(sndPath.c_str(), snd)) {
    std::string json, error;
    if (DumpSoundDefinitions(snd, json, error)) {
      j.Raw(json);
    } else {
      std::fprintf(stderr, "vqtool snd: %s: %s\n", sndPath.c_str(), error.c_str());
      j.Raw("null");
      ok = false;
    }
  } else {
    j.Raw("null");
  }
  j.EndObject();
  std::printf("%s\n", j.Text().c_str());
  return ok ? 0 : 1;
}

int SndMain(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[0], "banks") == 0) {
    if (std::strcmp(argv[1], "build") == 0) return BanksBuild(argc - 2, argv + 2);
    if (std::strcmp(argv[1], "dump") == 0) return BanksDump(argc - 2, argv + 2);
  }
  if (argc >= 1 && std::strcmp(argv[0], "build") == 0) return SndBuild(argc - 1, argv + 1);
  if (argc >= 1 && std::strcmp(argv[0], "dump") == 0) return SndDump(argc - 1, argv + 1);
  return SndUsage();
}

Command s_snd("snd", "banks build DESCRIPTION OUT | banks dump OUT | build DESCRIPTION OUT | dump OUT", &SndMain);

}  // namespace
}  // namespace vq::tool
