// The test effects of tests/platform/d3dx9/effects, read from the source tree, and an include
// handler that serves that folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/d3dx9/EffectCompiler.h"

namespace vq::d3dx9 {

inline std::string EffectFolder() {
  const char* root = std::getenv("VQ_SOURCE_DIR");
  return std::string(root ? root : ".") + "/tests/platform/d3dx9/effects/";
}

inline bool ReadEffectFile(const std::string& name, std::string* text) {
  std::ifstream in(EffectFolder() + name, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

class FolderInclude final : public EffectInclude {
 public:
  bool Open(const std::string& name, const std::string&, std::string* text) override {
    return ReadEffectFile(name, text);
  }
};

// The compiled bytes of a test effect; fails the test when it does not compile.
inline std::vector<std::uint8_t> CompileTestEffect(const std::string& name, const std::vector<Macro>& macros = {}) {
  std::string text, error;
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(ReadEffectFile(name, &text)) << EffectFolder() + name;
  FolderInclude include;
  EXPECT_TRUE(CompileEffectToBinary(name, text, macros, &include, &bytes, &error)) << error;
  return bytes;
}

}  // namespace vq::d3dx9
