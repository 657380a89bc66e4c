/*
 * Keeps shader sources in memory together with the graph of what includes what. Load reads a file,
 * stores it and scans its text, and the scan calls Load again for each quoted include, so one call
 * brings in the whole tree. Open then serves the compiler from that store alone, so a source has
 * to be loaded before an effect that includes it is compiled. NewestTime walks the same graph to
 * date a source by its newest part.
 */
#include "engine/drawing/_wintel/renderd3d/effects/ZEffectCacheD3DFX.h"

#include <unordered_set>

#include "common/basic/ZLog.h"
#include "engine/system/files/ZSysFile.h"

namespace vq {

// Checks the name one component at a time, splitting at both kinds of slash. "a/../b" is refused
// for its middle component, while "a..b" passes because only a component of exactly two dots
// climbs.
bool ZEffectCacheD3DFX::IsConfinedName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    const std::size_t end = name.find_first_of("/\\", start);
    const std::size_t stop = end == std::string::npos ? name.size() : end;
    if (name.compare(start, stop - start, "..") == 0 && stop - start == 2) return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

// Paths are compared character by character, so the same file under another spelling or slash is a
// separate source.
ZEffectSourceD3DFX* ZEffectCacheD3DFX::FindMutable(const std::string& path) const {
  for (const auto& source : m_Sources)
    if (source->path == path) return source.get();
  return nullptr;
}

const ZEffectSourceD3DFX* ZEffectCacheD3DFX::Find(const std::string& path) const { return FindMutable(path); }

// An include named twice is recorded once and counts once towards the limit. Without an includer
// there is nothing to record, which counts as success.
bool ZEffectCacheD3DFX::AddInclude(ZEffectSourceD3DFX* includer, ZEffectSourceD3DFX* source) {
  if (!includer) return true;
  for (const ZEffectSourceD3DFX* known : includer->includes)
    if (known == source) return true;
  if (int(includer->includes.size()) >= kMaxIncludes) {
    Log("Effect sources: %s includes more than %d files; %s is left out\n", includer->path.c_str(), kMaxIncludes,
        source->path.c_str());
    return false;
  }
  includer->includes.push_back(source);
  return true;
}

const ZEffectSourceD3DFX* ZEffectCacheD3DFX::Load(const std::string& path, ZEffectSourceD3DFX* includer) {
  if (ZEffectSourceD3DFX* cached = FindMutable(path)) return AddInclude(includer, cached) ? cached : nullptr;
  if (!g_pSysFile) return nullptr;
  const std::int64_t size = g_pSysFile->GetFileSize(path.c_str(), false);
  if (size < 0) return nullptr;
  if (size > std::int64_t(kMaxSourceBytes)) {
    Log("Effect sources: %s is larger than %u bytes\n", path.c_str(), kMaxSourceBytes);
    return nullptr;
  }
  if (int(m_Sources.size()) >= kMaxSources) {
    Log("Effect sources: more than %d shader sources; %s is not read\n", kMaxSources, path.c_str());
    return nullptr;
  }
  auto source = std::make_unique<ZEffectSourceD3DFX>();
  source->text.resize(std::size_t(size));
  if (size > 0 && g_pSysFile->ReadFile(path.c_str(), source->text.data(), std::uint32_t(size), 0, false) != size) {
    Log("Effect sources: %s could not be read\n", path.c_str());
    return nullptr;
  }
  source->path = path;
  source->length = std::uint32_t(size);
  source->fileTime = g_pSysFile->GetFileTime64(path.c_str(), false);
  ZEffectSourceD3DFX* added = source.get();
  // The source must be in the list before its includes are scanned: a file that includes itself,
  // directly or in a circle, is then found as cached and the recursion ends. The list holds
  // pointers, so sources stay in place while it grows.
  m_Sources.push_back(std::move(source));
  AddInclude(includer, added);
  ScanIncludes(*added);
  return added;
}

void ZEffectCacheD3DFX::ScanIncludes(ZEffectSourceD3DFX& source) {
  const std::size_t slash = source.path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : source.path.substr(0, slash + 1);
  std::size_t at = 0;
  while ((at = source.text.find("#include", at)) != std::string::npos) {
    const std::size_t open = source.text.find('"', at + 8);
    const std::size_t close = open == std::string::npos ? open : source.text.find('"', open + 1);
    if (close == std::string::npos) break;
    const std::string name = source.text.substr(open + 1, close - open - 1);
    // Moved on before the name is checked, so that a refused name cannot be found again without
    // end.
    at = close + 1;
    if (!IsConfinedName(name)) {
      Log("Effect sources: %s includes \"%s\", which is outside the shader folder\n", source.path.c_str(),
          name.c_str());
      continue;
    }
    Load(folder + name, &source);
  }
}

std::uint64_t ZEffectCacheD3DFX::NewestTime(const ZEffectSourceD3DFX& source) const {
  std::uint64_t newest = 0;
  std::unordered_set<const ZEffectSourceD3DFX*> seen;
  std::vector<const ZEffectSourceD3DFX*> pending{&source};
  while (!pending.empty()) {
    const ZEffectSourceD3DFX* s = pending.back();
    pending.pop_back();
    if (!seen.insert(s).second) continue;
    if (s->fileTime > newest) newest = s->fileTime;
    for (const ZEffectSourceD3DFX* include : s->includes) pending.push_back(include);
  }
  return newest;
}

// The parent is not used; the joined path must match, backslash included, the one the source was
// loaded under.
bool ZEffectCacheD3DFX::Open(const std::string& name, const std::string&, std::string* text) {
  const ZEffectSourceD3DFX* source = Find(m_ShaderFolder + "\\" + name);
  if (!source) return false;
  *text = source->text;
  return true;
}

}  // namespace vq
