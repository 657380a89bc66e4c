/*
 * Holds an owned heap copy of the module name beside a handle it never frees, and finds exports by
 * a linear, case-sensitive scan up to the table's null name.
 */
#include "engine/zstdlib/core/ZDllBase.h"

#include <cstring>

#include "common/basic/ZMemory.h"

namespace vq {

ZDllBase::~ZDllBase() { SysFree(m_name); }

void ZDllBase::SetModule(const ZBuiltinModule* handle, const char* name) {
  SysFree(m_name);
  m_name = nullptr;
  if (name) {
    std::size_t n = std::strlen(name);
    m_name = static_cast<char*>(DebugNew(n + 1, __FILE__, __LINE__));
    std::memcpy(m_name, name, n + 1);
  }
  m_module = handle;
}

void* ZDllBase::GetProc(const char* name) const {
  if (!m_module || !m_module->exports || !name) return nullptr;
  for (const ZModuleExport* e = m_module->exports; e->name; ++e)
    if (std::strcmp(e->name, name) == 0) return e->address;
  return nullptr;
}

}  // namespace vq
