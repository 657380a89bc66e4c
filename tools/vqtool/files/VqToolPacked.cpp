// vqtool packed dump FILE: walks a packed stream without knowing its objects and prints its
// header, dictionaries and items. A file whose header sits in block framing (the scene
// state's header file) is recognised and unframed.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/serializerlib/ZPackedInput.h"
#include "engine/serializerlib/ZSerializerVisitor.h"
#include "engine/zstdlib/streams/ZCRCStream.h"
#include "engine/zstdlib/streams/ZFileStreamWintel.h"
#include "tools/vqtool/VqTool.h"

namespace {

using vq::ZPackedDictionary;

// Names by key id, read back from the packed trie. Each node reached from the root records its
// parent (once, so the links form a tree), and a name is the walk from its node up to the root.
// Time and memory stay linear in the node count, also for a damaged trie whose ranges overlap
// or chain every node below the last; names are cut at kMaxName characters.
class KeyNames {
 public:
  static constexpr std::size_t kMaxName = 256;

  explicit KeyNames(const ZPackedDictionary& keys) : m_keys(keys) {
    const std::size_t n = static_cast<std::size_t>(keys.NodeCount());
    if (n == 0) return;
    m_parent.assign(n, -1);
    std::vector<std::int32_t> stack{0};
    std::size_t steps = 0;  // child slots looked at: n - 1 in a sound trie
    while (!stack.empty() && steps < n) {
      const std::int32_t node = stack.back();
      stack.pop_back();
      const std::size_t at = static_cast<std::size_t>(node);
      const std::int32_t id = keys.m_ids[at];
      if (id >= 0 && static_cast<std::size_t>(id) < n) {
        if (m_nodeOfId.size() <= static_cast<std::size_t>(id))
          m_nodeOfId.resize(static_cast<std::size_t>(id) + 1, -1);
        if (m_nodeOfId[static_cast<std::size_t>(id)] < 0) m_nodeOfId[static_cast<std::size_t>(id)] = node;
      }
      for (std::int32_t c = keys.m_end[at]; c-- > keys.m_first[at] && steps < n; ++steps) {
        if (c == 0 || m_parent[static_cast<std::size_t>(c)] >= 0) continue;
        m_parent[static_cast<std::size_t>(c)] = node;
        stack.push_back(c);
      }
    }
  }

  std::size_t Count() const { return m_nodeOfId.size(); }

  // The name of a key id; empty when no node holds it.
  std::string Name(std::int32_t id) const {
    if (id < 0 || static_cast<std::size_t>(id) >= m_nodeOfId.size()) return {};
    std::string reversed;
    for (std::int32_t node = m_nodeOfId[static_cast<std::size_t>(id)]; node > 0;
         node = m_parent[static_cast<std::size_t>(node)]) {
      if (reversed.size() == kMaxName) {
        reversed += "...";
        break;
      }
      reversed += static_cast<char>(m_keys.m_chars[static_cast<std::size_t>(node)]);
    }
    return {reversed.rbegin(), reversed.rend()};
  }

 private:
  const ZPackedDictionary& m_keys;
  std::vector<std::int32_t> m_parent;    // by node; -1 for the root and nodes not reached
  std::vector<std::int32_t> m_nodeOfId;  // by key id; -1 where no node holds it
};

class Printer final : public vq::ISerializerVisitor {
 public:
  explicit Printer(const KeyNames& keys) : m_keys(keys) {}
  void OnString(std::int32_t k, const char* t) override { Line(k, "string", "\"" + std::string(t) + "\""); }
  void OnDouble(std::int32_t k, double v) override { Line(k, "double", Num("%.17g", v)); }
  void OnFloat(std::int32_t k, float v) override { Line(k, "float", Num("%.9g", v)); }
  void OnInt32(std::int32_t k, std::int32_t v) override { Line(k, "int", std::to_string(v)); }
  void OnInt16(std::int32_t k, std::int16_t v) override { Line(k, "short", std::to_string(v)); }
  void OnInt8(std::int32_t k, std::int8_t v) override { Line(k, "char", std::to_string(v)); }
  void OnBool(std::int32_t k, bool v) override { Line(k, "bool", v ? "true" : "false"); }
  void OnBlob(std::int32_t k, const void*, std::uint32_t size) override { Line(k, "blob", std::to_string(size) + " bytes"); }
  void OnNames(std::int32_t k, const char* const names[32]) override {
    std::string all;
    for (int i = 0; i < 32 && names[i]; ++i) all += (i ? "|" : "") + std::string(names[i]);
    Line(k, "flags", all);
  }
  void OnReserved(std::int32_t k, std::int32_t v) override { Line(k, "reserved", std::to_string(v)); }
  void OnCount(std::int32_t k, std::int32_t v) override { Line(k, "count", std::to_string(v)); }
  void OnObjectBegin(std::int32_t k) override {
    Line(k, "object", "{");
    ++m_depth;
  }
  void OnObjectEnd() override {
    if (m_depth > 0) --m_depth;
    Line(-1, "", "}");
  }
  void OnArrayBegin(std::int32_t k, std::int32_t n) override {
    Line(k, "array", std::to_string(n) + " [");
    ++m_depth;
  }
  void OnArrayEnd() override {
    if (m_depth > 0) --m_depth;
    Line(-1, "", "]");
  }
  void OnMark() override { Line(-1, "mark", ""); }
  void OnEndOfStream() override { Line(-1, "end", ""); }

 private:
  template <class T>
  static std::string Num(const char* format, T v) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), format, v);
    return buf;
  }
  void Line(std::int32_t key, const char* kind, const std::string& value) {
    std::string name;
    if (key >= 0) {
      name = m_keys.Name(key);
      if (name.empty()) name = "#" + std::to_string(key);
      name += " ";
    }
    std::printf("%*s%s%s%s%s\n", m_depth * 2, "", name.c_str(), kind, *kind && !value.empty() ? " " : "", value.c_str());
  }
  const KeyNames& m_keys;
  int m_depth = 0;
};

// True when the file starts with a framing block that holds the magic text.
bool LooksFramed(const char* path) {
  vq::ZFileInputStreamWintel in(path);
  char head[4 + sizeof(vq::ZPackedStream::kMagic)] = {};
  if (in.Read(head, sizeof(head)) != static_cast<std::int64_t>(sizeof(head))) return false;
  return std::memcmp(head, vq::ZPackedStream::kMagic, sizeof(vq::ZPackedStream::kMagic)) != 0 &&
         std::memcmp(head + 4, vq::ZPackedStream::kMagic, sizeof(vq::ZPackedStream::kMagic)) == 0;
}

int Dump(const char* path) {
  vq::ZFileInputStreamWintel file(path);
  if (!file.IsOpen()) {
    std::fprintf(stderr, "vqtool packed: cannot open '%s'\n", path);
    return 1;
  }
  vq::ZCRCInputStream framed(&file);
  vq::IInputStream* source = LooksFramed(path) ? static_cast<vq::IInputStream*>(&framed) : &file;
  vq::ZPackedInput in(source, nullptr);
  const std::uint32_t flags = in.Flags();
  std::printf("swap %u flags %u (%s%s%s%s) channel %d objects %d\n", in.Swap(), flags, flags & 1 ? "tagged " : "",
              flags & 2 ? "keyed " : "", flags & 4 ? "named-values " : "", flags & 8 ? "string-table" : "",
              in.Channel(), in.ObjectCount());
  const KeyNames keys(in.Keys());
  if (flags & 2) {
    std::printf("keys (%d nodes):\n", in.Keys().NodeCount());
    for (std::size_t i = 0; i < keys.Count(); ++i)
      std::printf("  %zu %s\n", i, keys.Name(static_cast<std::int32_t>(i)).c_str());
  }
  if (flags & 8) {
    std::printf("strings (%d):\n", in.Strings().HighestId() + 1);
    for (std::int32_t i = 0; i <= in.Strings().HighestId(); ++i) std::printf("  %d \"%s\"\n", i, in.Strings().Text(i));
  }
  int rc = 0;
  if (!(flags & 1)) {
    std::printf("untagged body: its items carry no tags and cannot be walked without the reading code\n");
  } else if (!in.HasError()) {
    std::printf("items:\n");
    Printer printer(keys);
    while (in.VisitNext(printer)) {
    }
  }
  if (!in.Finish()) {
    std::fprintf(stderr, "vqtool packed: '%s' is damaged or truncated\n", path);
    rc = 1;
  }
  return rc;
}

int PackedMain(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[0], "dump") == 0) return Dump(argv[1]);
  std::fprintf(stderr, "usage: vqtool packed dump FILE\n");
  return 2;
}

vq::tool::Command s_packed("packed", "dump FILE", &PackedMain);

}  // namespace
