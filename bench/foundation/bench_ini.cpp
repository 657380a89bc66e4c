// Parsing a 2,000-line ini file into the global variable store.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/system/config/ZIniFile.h"
#include "engine/zstdlib/containers/CGlobalCom.h"

namespace {

using namespace vq;

// Generates an ini text that cycles through five line shapes (comment, key with value, bare flag,
// path with an equals sign, padded line), then times parsing it into a variable store that is
// emptied before each pass.
std::string MakeIni(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    switch (i % 5) {
      case 0: text += "// comment line " + std::to_string(i) + "\r\n"; break;
      // Names repeat on purpose of the modulus: i is 1, 6, 11 and so on, so i % 300 takes 60
      // values and 2,000 lines hold 400 such entries for 60 names.
      case 1: text += "Key" + std::to_string(i % 300) + " value " + std::to_string(i) + "\r\n"; break;
      case 2: text += "Flag" + std::to_string(i % 200) + "\r\n"; break;
      case 3: text += "Path" + std::to_string(i % 100) + "=C:/Game/Data/Level" + std::to_string(i) + "\r\n"; break;
      default: text += "  Resolution   800x600   \r\n"; break;
    }
  }
  return text;
}

void BM_ParseIni2000(benchmark::State& state) {
  std::string text = MakeIni(2000);
  std::vector<std::uint8_t> buffer(CGlobalCom::kGlobalCapacity);
  CGlobalCom vars(buffer.data(), CGlobalCom::kGlobalCapacity);
  for (auto _ : state) {
    // Without this, later passes would meet the variables left by the pass before.
    vars.Clear();
    benchmark::DoNotOptimize(ParseIniText(text.c_str(), vars));
  }
  state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ParseIni2000)->Unit(benchmark::kMicrosecond);

}  // namespace
