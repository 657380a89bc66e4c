// Render option queries of ZRenderX86.
#include "engine/drawing/renderer/ZRenderX86.h"

#include "engine/drawing/module/ZRenderBaseDll.h"

namespace vq {

void ZRenderX86::GetRenderOption(int option, int& value) const {
  const ZRenderBaseDll* module = ZRenderBaseDll::Current();
  // Answered before the module check, so this option gives 100 even without a render module.
  if (option == 9) {
    value = 100;
    return;
  }
  if (!module) return;
  const ZVideoOptions& o = module->m_Options;
  switch (option) {
    case 1: value = o.anisotropy; break;
    case 2: value = o.antiAlias; break;
    // The module stores a disable flag and the caller asks for "allowed", so the value is
    // inverted.
    case 3: value = o.disableDXT ? 0 : 1; break;
    case 7: value = o.disableEMBM ? 0 : 1; break;
    case 8: value = o.trilinear ? 1 : 0; break;
    default: break;
  }
}

}  // namespace vq
