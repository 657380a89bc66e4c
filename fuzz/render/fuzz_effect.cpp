// The effect compiler on any source text: the first byte picks the macros defined (the ones
// the project's effect files test among them), the text
// up to the first NUL byte is the effect file and what follows it is "Common.fxh", the one
// file it may include. A source that compiles must also survive its binary form's reader.
#include <string>
#include <vector>

#include "fuzz/support/VqFuzz.h"
#include "platform/d3dx9/EffectBinary.h"
#include "platform/d3dx9/EffectCompiler.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const char* const kMacros[] = {"OPAQUE", "SPECULAR", "MESH_WEIGHTED", "SPRITES", "BLENDENABLED", "MESH_STANDARD"};
  std::vector<d3dx9::Macro> macros;
  for (int i = 0; i < 6; ++i)
    if (data[0] & (1 << i)) macros.push_back({kMacros[i], "1"});
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = input.find('\0');
  d3dx9::MapInclude include;
  if (split != std::string::npos) include.files["Common.fxh"] = input.substr(split + 1);
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!d3dx9::CompileEffectToBinary("fuzz.fx", input.substr(0, split), macros, &include, &bytes, &error)) return 0;
  d3dx9::EffectData back;
  if (!d3dx9::ReadEffectBinary(bytes.data(), bytes.size(), &back, &error)) __builtin_trap();  // what we write we read
  fuzz::NoteLoaded();
  return 0;
}
