// Script parameter decoding: a class whose parameter layout comes from the input (up to 16
// words) decodes values that also come from the input, and its reader asks ReadParameters for
// lengths the input chooses; the copies stay inside the decoded block.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/zstdlib/zscriptc/ZScriptEventCore.h"
#include "engine/zstdlib/zscriptc/ZScriptModule.h"
#include "fuzz/support/VqFuzz.h"
#include "tests/engine/zstdlib/zscriptc/ScriptTestScene.h"

using namespace vq;

namespace {

fuzz::Cursor* g_Input = nullptr;

// Values from the input: a count-checked array of each kind.
class InputParameters final : public ZScriptParameterSource {
 public:
  explicit InputParameters(fuzz::Cursor& in) : m_In(in) {}
  bool ReadInts(std::int32_t* values, int count) override { return Fill(values, count); }
  bool ReadFloats(float* values, int count) override { return Fill(values, count); }
  bool ReadGeomPaths(std::uint32_t* refs, int count) override { return Fill(refs, count); }
  bool ReadTexts(std::string* values, int count) override {
    if (!Header(count)) return false;
    for (int i = 0; i < count; ++i) {
      const std::size_t length = m_In.U8() % 24;
      for (std::size_t c = 0; c < length; ++c) values[i].push_back(char(m_In.U8() | 1));
    }
    return true;
  }

 private:
  // The stored count must match the layout's, as a real stream's array header is checked.
  bool Header(int count) { return (m_In.U8() & 0x7F) == (count & 0x7F) && m_In.RestSize() > 0; }
  template <class T>
  bool Fill(T* values, int count) {
    if (!Header(count)) return false;
    for (int i = 0; i < count; ++i) {
      const std::uint32_t word = m_In.U32();
      std::memcpy(&values[i], &word, sizeof word);
    }
    return true;
  }
  fuzz::Cursor& m_In;
};

void FuzzReader(ScriptInstance*) {
  std::uint8_t sink[512];  // the largest length asked for: 255 + 255
  for (int i = 0; i < 8; ++i) GetModuleServices()->ReadParameters(sink, g_Input->U8() + g_Input->U8());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  if (!LoadScriptModule(scripttest::ModulePath("vqtestscripts").c_str())) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ResetScriptHeap();
  fuzz::Cursor in(data, size);
  g_Input = &in;
  std::vector<std::uint16_t> layout;
  const int words = in.U8() % 16;
  for (int i = 0; i < words; ++i) layout.push_back(std::uint16_t(in.U8() | in.U8() << 8));
  layout.push_back(kScriptParamEnd);
  ScriptClassRecord c{};
  c.name = "fuzz";
  c.scriptDataSize = 64;
  c.parameterReader = FuzzReader;
  c.parameterLayout = layout.data();
  scripttest::TestHost host;
  scripttest::TestEvent event(host, 1, 1);
  event.SetClass(&c);
  std::map<std::string, char*> texts;
  InputParameters params(in);
  if (event.DecodeParameters(params, texts)) fuzz::NoteLoaded();
  event.FreeAll();
  g_Input = nullptr;
  return 0;
}
