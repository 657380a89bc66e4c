// The post filter's programs: one effect (the effect format of platform/d3dx9) whose techniques
// are the filter's passes, each one quad drawn with the shared vertex program. The quad's vertex
// holds a position in clip space, a packed colour and four texture-coordinate sets; the pixel
// programs read up to four textures, tTex0 to tTex3, bound to samplers 0 to 3.
#pragma once

namespace vq::postfilter {

// The effect's source text.
const char* ProgramsEffectText();
// The technique of each program, in ZPostFilterWintelD3D::Program order.
const char* const* ProgramTechniques();

}  // namespace vq::postfilter
