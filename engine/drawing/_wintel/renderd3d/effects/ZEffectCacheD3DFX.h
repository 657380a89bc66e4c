// ZEffectCacheD3DFX: the shader-source cache of the effect resource and the include handler
// the effect compiler asks for included files.
//
// A source is read once (text, length and file time) and kept until the cache is cleared, so
// an effect compiled again after a device reset reads no file. Loading a source also loads
// every file it includes: each "#include" in its text (comments are not recognised) names the
// quoted file that follows, relative to the including file's folder. Each source remembers
// the sources it includes, which is how the compiled-effect cache decides whether a compiled
// file is older than anything it was made from.
//
// The include handler never reads a file: it serves the cached text of the shader folder's
// file of that name, or nothing. Names come from effect files and material data, so a name
// that climbs out of its folder ("..") or is absolute is refused before it touches the disk.
// Limits: 64 sources, 16 includes per source; past them the load is refused with a message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3dx9/EffectCompiler.h"

namespace vq {

struct ZEffectSourceD3DFX {
  std::string path;           // engine path, as loaded
  std::uint64_t fileTime = 0; // the file system's time of the file
  std::uint32_t length = 0;   // bytes of text
  std::string text;
  std::vector<ZEffectSourceD3DFX*> includes;  // at most kMaxIncludes, owned by the cache
};

class ZEffectCacheD3DFX final : public d3dx9::EffectInclude {
 public:
  static constexpr int kMaxSources = 64;
  static constexpr int kMaxIncludes = 16;
  static constexpr std::uint32_t kMaxSourceBytes = 4u << 20;

  ZEffectCacheD3DFX() = default;
  ZEffectCacheD3DFX(const ZEffectCacheD3DFX&) = delete;
  ZEffectCacheD3DFX& operator=(const ZEffectCacheD3DFX&) = delete;

  // The folder local includes are looked up in (engine path, no trailing separator).
  void SetShaderFolder(std::string folder) { m_ShaderFolder = std::move(folder); }
  const std::string& GetShaderFolder() const { return m_ShaderFolder; }

  // The source at `path`, read with what it includes unless cached; it joins the includer's
  // includes (when there is one). Null when the file cannot be read or a limit is reached.
  const ZEffectSourceD3DFX* Load(const std::string& path, ZEffectSourceD3DFX* includer = nullptr);
  // The cached source at exactly `path`, or null.
  const ZEffectSourceD3DFX* Find(const std::string& path) const;
  // The newest file time of `source` and every source it includes, directly or through other
  // includes (each visited once, so includes that form a cycle end).
  std::uint64_t NewestTime(const ZEffectSourceD3DFX& source) const;

  // Include handler: the cached text of the shader folder's file `name`; false when it is
  // not cached (the compiler then reports the include as not found).
  bool Open(const std::string& name, const std::string& parent, std::string* text) override;

  void Clear() { m_Sources.clear(); }
  int Count() const { return int(m_Sources.size()); }

  // True when `name` stays inside the folder it is joined to: not empty, not absolute, no
  // drive colon and no ".." component.
  static bool IsConfinedName(const std::string& name);

 private:
  ZEffectSourceD3DFX* FindMutable(const std::string& path) const;
  static bool AddInclude(ZEffectSourceD3DFX* includer, ZEffectSourceD3DFX* source);
  void ScanIncludes(ZEffectSourceD3DFX& source);

  std::string m_ShaderFolder;
  std::vector<std::unique_ptr<ZEffectSourceD3DFX>> m_Sources;
};

}  // namespace vq
