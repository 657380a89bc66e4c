// The procedural lookup textures of the shared device resources, texel by texel. Each texture
// fills every mip level from its formula at that level's own size (levels are not filtered
// from level 0). Texel centres: u = 2(i + 0.5)/W - 1, v = 2(j + 0.5)/H - 1 for column i, row
// j. Texels are A8R8G8B8 words (alpha in the top byte); byte(x) = clamp(trunc(x × 255 + 0.5)).
#pragma once

#include <cstdint>

namespace vq::lookup {

// The direction through texel (i, j) of cube face 0..5 (+X, -X, +Y, -Y, +Z, -Z), normalised
// into colour: R, G, B = byte(0.5 n + 0.5), A = 255.
std::uint32_t NormalisationTexel(int face, int i, int j, int edge);
// Single scattering: 0xFF000000 on the centre lines.
std::uint32_t ScatterTexel(int i, int j, int width, int height);
// The phase function per channel (asymmetry R 0.8, G 0.3, B 0); the same along a row.
std::uint32_t PhaseTexel(int j, int height);
// Fresnel refraction into a medium of index 1.4; the same down a column, 0 at x = 0.
std::uint32_t RefractionTexel(int i, int width);
// Light attenuation with inner radius `inner`: radial or box falloff, replicated into all four
// bytes, 0 on the outermost rows and columns.
std::uint32_t RadialAttenuationTexel(int i, int j, int width, int height, float inner);
std::uint32_t BoxAttenuationTexel(int i, int j, int width, int height, float inner);

}  // namespace vq::lookup
