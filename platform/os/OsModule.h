// Shared libraries opened at run time: open by path, look symbols up by name, close. The
// handle is opaque; every call on a null handle fails (null / false). A library that cannot be
// opened gives the loader's reason in `error`.
#pragma once

#include <cstddef>
#include <string>

namespace vq::os {

struct OsModule;

// Opens the shared library at `path` (a file path, never searched for). Null on failure,
// with the reason in `error`.
OsModule* OpenModule(const char* path, std::string& error);
// The address of an exported symbol, or null.
void* FindModuleSymbol(OsModule* module, const char* name);
// The lowest address and the extent in bytes of the library's mapped image; false when unknown.
bool GetModuleImage(OsModule* module, const void*& base, std::size_t& size);
// Closes the library (null does nothing).
void CloseModule(OsModule* module);

}  // namespace vq::os
