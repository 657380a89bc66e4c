// Path look-ups below a group. A path is names joined by '\': every component but the last
// names a child group exactly (without regard to case); the last is matched against every
// child with '*' wildcards. "ROOT" on the root answers the root; a leading "ROOT\" (in exactly
// that case) is dropped. Child groups flagged 0x2 or 0x800 are left out of path look-ups.
//
// A malformed path (an empty component, a component or whole path longer than a name can be)
// finds nothing and says so in the log.
#include <cstring>

#include "common/basic/ZLog.h"
#include "engine/geomsbase/geoms/ZBaseGeom.h"
#include "engine/geomsbase/groups/ZGROUP.h"
#include "engine/zstdlib/text/ZString.h"

namespace vq {

namespace {

constexpr std::size_t kMaxPath = 1023;
constexpr std::size_t kMaxComponent = 255;
constexpr std::uint32_t kHiddenFromPath = kGroupHiddenFromPath2 | kGroupHiddenFromPath800;

bool PathIsWellFormed(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length > kMaxPath) return false;
  std::size_t run = 0;
  for (std::size_t i = 0; i <= length; ++i) {
    if (path[i] == '\\' || path[i] == '\0') {
      if (run == 0 || run > kMaxComponent) return false;
      run = 0;
    } else {
      ++run;
    }
  }
  return true;
}

bool HiddenGroup(const ZBaseGeom* record, std::uint32_t flags) {
  return ZGROUP::IsGroupRecord(record) && (static_cast<ZGROUP*>(record->m_pGeom)->m_lGroupFlags & flags);
}

bool NameMatches(const ZBaseGeom* record, const char* pattern) {
  return record->m_pGeom && WildcardCompare(record->GetDisplayName(), pattern) == 0;
}

// The name equals the first n characters of the component, and has no more.
bool NameIsComponent(const ZBaseGeom* record, const char* component, std::size_t n) {
  const char* name = record->GetName();
  return name && std::strlen(name) == n && CompareNoCaseN(name, component, int(n)) == 0;
}

}  // namespace

ZGEOM* ZGROUP::FindByPath(const char* path, ZBaseGeom* start) {
  if (!path || !*path) return nullptr;
  if (!PathIsWellFormed(path)) {
    Log("FindByPath: malformed path \"%.64s%s\" below \"%s\"", path, std::strlen(path) > 64 ? "..." : "",
        m_pBaseGeom->GetDisplayName());
    return nullptr;
  }
  if (!m_pBaseGeom->m_pParent && CompareNoCase(path, "ROOT") == 0) return this;
  if (start) {
    const char* last = std::strrchr(path, '\\');
    last = last ? last + 1 : path;
    for (ZBaseGeom* r = start->GetNextSibling(); r; r = r->GetNextSibling()) {
      if (HiddenGroup(r, kHiddenFromPath)) continue;
      if (NameMatches(r, last)) return r->m_pGeom;
    }
    return nullptr;
  }
  const char* rest = path;
  if (std::strlen(path) > 5 && std::strncmp(path, "ROOT\\", 5) == 0) rest = path + 5;
  if (const char* slash = std::strchr(rest, '\\')) {
    const std::size_t n = std::size_t(slash - rest);
    for (ZBaseGeom* r = m_pFirstChild; r && IsGroupRecord(r); r = r->GetNextSibling()) {
      if (HiddenGroup(r, kHiddenFromPath) || !NameIsComponent(r, rest, n)) continue;
      if (ZGEOM* found = static_cast<ZGROUP*>(r->m_pGeom)->FindByPath(slash + 1, nullptr)) return found;
    }
    return nullptr;
  }
  for (ZBaseGeom* r = m_pFirstChild; r; r = r->GetNextSibling()) {
    if (HiddenGroup(r, kHiddenFromPath)) continue;
    if (NameMatches(r, rest)) return r->m_pGeom;
  }
  return nullptr;
}

ZGEOM* ZGROUP::FindChild(const char* path, std::uint32_t mask) {
  if (!path || !*path) return nullptr;
  if (!PathIsWellFormed(path)) {
    Log("FindChild: malformed path \"%.64s\" below \"%s\"", path, m_pBaseGeom->GetDisplayName());
    return nullptr;
  }
  const char* slash = std::strchr(path, '\\');
  const std::size_t n = slash ? std::size_t(slash - path) : std::strlen(path);
  for (ZBaseGeom* r = m_pFirstChild; r && IsGroupRecord(r); r = r->GetNextSibling()) {
    if (!HiddenGroup(r, mask) || !NameIsComponent(r, path, n)) continue;
    auto* group = static_cast<ZGROUP*>(r->m_pGeom);
    if (!slash) return group;
    if (ZGEOM* found = group->FindByPath(slash + 1, nullptr)) return found;
  }
  return nullptr;
}

}  // namespace vq
