// A module that lacks one of the four interface entries (its native slots): refused.
#include "engine/zstdlib/zscriptc/VqScriptModule.h"

#define VQ_SCRIPT_VISIBLE __attribute__((visibility("default")))
#define VQ_SCRIPT_EXPORT extern "C" VQ_SCRIPT_VISIBLE

extern "C" {
VQ_SCRIPT_VISIBLE ScriptModuleServices vq_script_services;
VQ_SCRIPT_VISIBLE ScriptInstance* vq_script_current_instance;
}

namespace {
const ScriptModuleInfo kInfo = {VQ_SCRIPT_MODULE_INFO_HEADER, 0, nullptr, 0, 0, nullptr, nullptr, nullptr};
}  // namespace

VQ_SCRIPT_EXPORT const void* const vq_script_classes[] = {&kInfo, nullptr};
