/*
 * Wraps the dynamic loader, with the dlopen handle itself, cast to an opaque type, as the module.
 * To measure an image, the load address from the loader's link map is matched against a walk over
 * the loaded objects, and the matching object's segments give the range.
 */
#include "platform/os/OsModule.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdint>

namespace vq::os {

OsModule* OpenModule(const char* path, std::string& error) {
  error.clear();
  if (!path || !*path) {
    error = "no path";
    return nullptr;
  }
  // RTLD_LOCAL: two modules never see each other's symbols; RTLD_NOW: a missing symbol shows
  // at open, not at a first call in the middle of a level.
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    error = reason ? reason : "cannot open";
    return nullptr;
  }
  return static_cast<OsModule*>(handle);
}

void* FindModuleSymbol(OsModule* module, const char* name) {
  if (!module || !name) return nullptr;
  dlerror();
  return dlsym(module, name);
}

namespace {
struct ImageQuery {
  std::uintptr_t loadAddress;
  // The range starts inverted, so the first segment sets both ends; if nothing matches, high stays
  // below low and GetModuleImage returns false.
  std::uintptr_t low = UINTPTR_MAX;
  std::uintptr_t high = 0;
};

int VisitImage(dl_phdr_info* info, std::size_t, void* user) {
  auto* query = static_cast<ImageQuery*>(user);
  // Returning 0 lets dl_iterate_phdr go on to the next object; the 1 below ends the walk.
  if (info->dlpi_addr != query->loadAddress) return 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    const std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
    if (start < query->low) query->low = start;
    // Segments at offsets 0 (size 0x500) and 0x1000 (size 0x234) give an extent of 0x1234, gaps
    // included.
    if (start + header.p_memsz > query->high) query->high = start + header.p_memsz;
  }
  return 1;
}
}  // namespace

bool GetModuleImage(OsModule* module, const void*& base, std::size_t& size) {
  base = nullptr;
  size = 0;
  if (!module) return false;
  link_map* map = nullptr;
  if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || !map) return false;
  ImageQuery query{map->l_addr};
  dl_iterate_phdr(VisitImage, &query);
  if (query.high <= query.low) return false;
  base = reinterpret_cast<const void*>(query.low);
  size = query.high - query.low;
  return true;
}

void CloseModule(OsModule* module) {
  if (module) dlclose(module);
}

}  // namespace vq::os
