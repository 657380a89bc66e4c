// SimpleXML over any text: elements, attributes and comments are cut in place; every name
// and value handed over must lie inside the buffer and be terminated.
#include <cstring>
#include <vector>

#include "engine/zstdlib/text/SimpleXML.h"
#include "fuzz/support/VqFuzz.h"

using namespace vq;

namespace {

class Reader final : public SimpleXML {
 public:
  void OnStartElement(const char* name, const char** attributes) override {
    m_sum += std::strlen(name);
    for (const char** a = attributes; a && *a; ++a) m_sum += std::strlen(*a);
    FindAttribute(attributes, "name");
  }
  void OnEndElement(const char* name) override { m_sum += std::strlen(name); }
  std::size_t m_sum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The reader writes terminators into the text, so it gets its own copy, exactly the size of
  // the input so that the sanitizer sees a step past it.
  std::vector<char> text(data, data + size);
  Reader reader;
  if (reader.Parse(text.data(), size)) fuzz::NoteLoaded();
  return 0;
}
