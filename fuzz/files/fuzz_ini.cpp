// The ini reader and the command line: any text parsed into the variable store, the video
// option lines rewritten into a bounded buffer, and any text tokenised and parsed as the
// engine's command line. The first byte picks which.
#include <string>
#include <vector>

#include "engine/system/config/ZCommandLine.h"
#include "engine/system/config/ZIniFile.h"
#include "engine/zstdlib/containers/CGlobalCom.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t what = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);  // NUL-terminated
  if (what & 1) {
    std::vector<std::uint8_t> buffer(CGlobalCom::kGlobalCapacity);
    CGlobalCom vars(buffer.data(), CGlobalCom::kGlobalCapacity);
    if (ParseIniText(text.c_str(), vars) > 0) fuzz::NoteLoaded();
    vars.GetString("Window");
    ZVideoOptions options;
    options.fullScreen = (what & 2) != 0;
    options.drawDll = "vq.dll";
    // A buffer of the size asked for, and one that may be too small.
    const std::uint64_t need = RewriteVideoOptions(text.data(), text.size(), options, nullptr, 0);
    std::vector<char> out(need);
    RewriteVideoOptions(text.data(), text.size(), options, out.data(), out.size());
    out.resize(need / ((what >> 2) % 4 + 1));
    RewriteVideoOptions(text.data(), text.size(), options, out.data(), out.size());
    IniLineHasKey(text.data(), text.size(), "Resolution");
  } else {
    ParseCommandLine(text.c_str());
    ZCommandLineTokenizer tokens(text.c_str());
    MYSTR token;
    int count = 0;
    while (tokens.Next(token)) ++count;
    if (count > 0) fuzz::NoteLoaded();
  }
  return 0;
}
