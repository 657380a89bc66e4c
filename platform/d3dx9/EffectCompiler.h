// The effect compiler: effect source text (the format is described in EffectFormat.txt
// beside this file) to EffectData, or to its binary form. Before parsing, the source goes
// through a line preprocessor: `#include "NAME"` asks the caller's include handler for the
// text, `#ifdef NAME` / `#ifndef NAME` / `#else` / `#endif` keep or drop lines by the macros
// the caller passes. Other `#` lines pass through for the GLSL bodies. A source that does not
// compile gives one message "FILE(LINE): what", never a partial result.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/d3dx9/EffectData.h"

namespace vq::d3dx9 {

// Serves the text of included files; the compiler never reads a file itself.
class EffectInclude {
 public:
  virtual ~EffectInclude() = default;
  // The text of `name` as written between the quotes, included from the file `parent`; false
  // when there is no such file.
  virtual bool Open(const std::string& name, const std::string& parent, std::string* text) = 0;
};

// Include handler over texts held in memory, by exact name.
class MapInclude final : public EffectInclude {
 public:
  std::map<std::string, std::string> files;
  bool Open(const std::string& name, const std::string&, std::string* text) override {
    auto it = files.find(name);
    if (it == files.end()) return false;
    *text = it->second;
    return true;
  }
};

struct Macro {
  std::string name;
  std::string value;
};

constexpr int kMaxIncludeDepth = 16;
constexpr std::uint32_t kMaxArrayElements = 4096;

// Whether a pass may assign the state (render or sampler state number; Texture: 0), and
// whether it takes a float. Only states the renderer's state manager tracks are offered.
bool IsEffectState(StateKind kind, std::uint32_t state, bool* isFloat);

// `fileName` names the source in messages and is the parent of its includes. `include` may
// be null (then every #include fails).
bool CompileEffect(const std::string& fileName, const std::string& text, const std::vector<Macro>& macros,
                   EffectInclude* include, EffectData* out, std::string* error);

// The same, giving the binary form (EffectBinary.h).
bool CompileEffectToBinary(const std::string& fileName, const std::string& text, const std::vector<Macro>& macros,
                           EffectInclude* include, std::vector<std::uint8_t>* bytes, std::string* error);

}  // namespace vq::d3dx9
