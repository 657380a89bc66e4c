/*
 * Supplies the shader source of the post-filter passes and the list that ties each pass to its
 * number. ZPostFilterWintelD3D compiles the text whenever it makes its device objects, then
 * fetches techniques, textures and v4Bump by name, so a renamed technique, tTex0 to tTex3 or
 * v4Bump must change on both sides. QuadVs hands the position through untransformed and swaps the
 * colour's first and third channels, and the pixel program does the actual work. In the lerp
 * programs a weight of 1 shows tTex0 and 0 shows tTex1, and the weight is also written to alpha
 * for whatever reads the target next.
 */
#include "engine/drawing/_wintel/renderd3d/postfilter/ZPostFilterProgramsD3D.h"

namespace vq::postfilter {

namespace {

// Textures of the palette programs: t1 the red table (1 × 256, read down its column by the red
// level), t2 the green table (256 × 1, along its row by the green level), t3 the blue table
// (1 × 256, by the blue level); the three looked-up colours add up.
const char kEffect[] = R"(
texture tTex0;
texture tTex1;
texture tTex2;
texture tTex3;
float4 v4Bump;

technique Add { pass P0 { Texture[0] = tTex0; Texture[1] = tTex1; VertexProgram = QuadVs; PixelProgram = AddPs; } }
technique AlphaLerp { pass P0 { Texture[0] = tTex0; Texture[1] = tTex1; VertexProgram = QuadVs; PixelProgram = AlphaLerpPs; } }
technique DepthLerpCurve {
  pass P0 { Texture[0] = tTex0; Texture[1] = tTex1; Texture[2] = tTex2; Texture[3] = tTex3;
            VertexProgram = QuadVs; PixelProgram = DepthLerpCurvePs; }
}
technique DepthLerp {
  pass P0 { Texture[0] = tTex0; Texture[1] = tTex1; Texture[2] = tTex2; VertexProgram = QuadVs; PixelProgram = DepthLerpPs; }
}
technique PaletteVertexAlpha {
  pass P0 { Texture[0] = tTex0; Texture[1] = tTex1; Texture[2] = tTex2; Texture[3] = tTex3;
            VertexProgram = QuadVs; PixelProgram = PaletteVertexAlphaPs; }
}
technique PaletteTextureAlpha {
  pass P0 { Texture[0] = tTex0; Texture[1] = tTex1; Texture[2] = tTex2; Texture[3] = tTex3;
            VertexProgram = QuadVs; PixelProgram = PaletteTextureAlphaPs; }
}
technique ChannelSelect {
  pass P0 { Texture[0] = tTex0; Texture[1] = tTex1; Texture[2] = tTex2; VertexProgram = QuadVs; PixelProgram = ChannelSelectPs; }
}
technique HalfAlphaToGrey { pass P0 { Texture[0] = tTex0; Texture[1] = tTex1; VertexProgram = QuadVs; PixelProgram = HalfAlphaToGreyPs; } }
technique Luminance { pass P0 { Texture[0] = tTex0; VertexProgram = QuadVs; PixelProgram = LuminancePs; } }
technique FourTap {
  pass P0 { Texture[0] = tTex0; Texture[1] = tTex1; Texture[2] = tTex2; Texture[3] = tTex3;
            VertexProgram = QuadVs; PixelProgram = FourTapPs; }
}
technique Grain { pass P0 { Texture[0] = tTex0; Texture[1] = tTex1; VertexProgram = QuadVs; PixelProgram = GrainPs; } }
technique Copy { pass P0 { Texture[0] = tTex0; VertexProgram = QuadVs; PixelProgram = CopyPs; } }
technique Distort { pass P0 { Texture[0] = tTex0; Texture[1] = tTex1; VertexProgram = QuadVs; PixelProgram = DistortPs; } }

vertexprogram QuadVs {
  layout(location = 0) in vec3 inPosition;
  layout(location = 2) in vec4 inColour;
  layout(location = 4) in vec2 inTex0;
  layout(location = 5) in vec2 inTex1;
  layout(location = 6) in vec2 inTex2;
  layout(location = 7) in vec2 inTex3;
  out vec4 vColour;
  out vec2 vTex0;
  out vec2 vTex1;
  out vec2 vTex2;
  out vec2 vTex3;
  void main() {
    vColour = inColour.zyxw;
    vTex0 = inTex0;
    vTex1 = inTex1;
    vTex2 = inTex2;
    vTex3 = inTex3;
    gl_Position = vec4(inPosition, 1.0);
  }
}

pixelprogram AddPs {
  in vec2 vTex0;
  in vec2 vTex1;
  out vec4 o;
  void main() { o = clamp(texture(tTex0, vTex0) + texture(tTex1, vTex1), 0.0, 1.0); }
}

pixelprogram AlphaLerpPs {
  in vec2 vTex0;
  in vec2 vTex1;
  out vec4 o;
  void main() {
    vec4 t0 = texture(tTex0, vTex0);
    vec4 t1 = texture(tTex1, vTex1);
    o = vec4(mix(t1.rgb, t0.rgb, t0.a), t0.a);
  }
}

pixelprogram DepthLerpCurvePs {
  in vec2 vTex0;
  in vec2 vTex1;
  in vec2 vTex2;
  out vec4 o;
  void main() {
    vec4 t0 = texture(tTex0, vTex0);
    vec4 t1 = texture(tTex1, vTex1);
    vec4 t2 = texture(tTex2, vTex2);
    float a = clamp(texture(tTex3, t2.gb).b, 0.0, 1.0);
    o = vec4(mix(t1.rgb, t0.rgb, a), a);
  }
}

pixelprogram DepthLerpPs {
  in vec2 vTex0;
  in vec2 vTex1;
  in vec2 vTex2;
  out vec4 o;
  void main() {
    vec4 t0 = texture(tTex0, vTex0);
    vec4 t1 = texture(tTex1, vTex1);
    float a = clamp(texture(tTex2, vTex2).b, 0.0, 1.0);
    o = vec4(mix(t1.rgb, t0.rgb, a), a);
  }
}

pixelprogram PaletteVertexAlphaPs {
  in vec4 vColour;
  in vec2 vTex0;
  out vec4 o;
  void main() {
    vec4 c = texture(tTex0, vTex0);
    vec3 sum = texture(tTex1, c.ar).rgb + texture(tTex2, c.gb).rgb + texture(tTex3, c.gb).rgb;
    o = vec4(clamp(sum, 0.0, 1.0), vColour.a);
  }
}

pixelprogram PaletteTextureAlphaPs {
  in vec2 vTex0;
  out vec4 o;
  void main() {
    vec4 c = texture(tTex0, vTex0);
    vec3 sum = texture(tTex1, c.ar).rgb + texture(tTex2, c.gb).rgb + texture(tTex3, c.gb).rgb;
    o = vec4(clamp(sum, 0.0, 1.0), c.a);
  }
}

pixelprogram ChannelSelectPs {
  in vec4 vColour;
  in vec2 vTex0;
  in vec2 vTex1;
  in vec2 vTex2;
  out vec4 o;
  void main() {
    o = vec4(texture(tTex0, vTex0).r, texture(tTex1, vTex1).g, texture(tTex2, vTex2).b, 0.0) * vColour;
  }
}

pixelprogram HalfAlphaToGreyPs {
  in vec2 vTex0;
  out vec4 o;
  void main() {
    vec4 t0 = texture(tTex0, vTex0);
    float ramp = texture(tTex1, t0.ar).a;
    o = vec4(vec3(ramp), ramp * 0.5);
  }
}

pixelprogram LuminancePs {
  in vec2 vTex0;
  out vec4 o;
  void main() {
    vec3 t0 = texture(tTex0, vTex0).rgb;
    o = vec4(clamp(dot(t0, t0), 0.0, 1.0));
  }
}

pixelprogram FourTapPs {
  in vec4 vColour;
  in vec2 vTex0;
  in vec2 vTex1;
  in vec2 vTex2;
  in vec2 vTex3;
  out vec4 o;
  void main() {
    vec4 sum = texture(tTex0, vTex0) + texture(tTex1, vTex1) + texture(tTex2, vTex2) + texture(tTex3, vTex3);
    o = clamp(sum * vColour, 0.0, 1.0);
  }
}

pixelprogram GrainPs {
  in vec4 vColour;
  in vec2 vTex0;
  in vec2 vTex1;
  out vec4 o;
  void main() {
    float a = clamp(texture(tTex0, vTex0).a * vColour.a, 0.0, 1.0);
    o = mix(texture(tTex1, vTex1), vec4(vColour.rgb, 1.0), a);
  }
}

pixelprogram CopyPs {
  in vec4 vColour;
  in vec2 vTex0;
  out vec4 o;
  void main() { o = texture(tTex0, vTex0) * vColour; }
}

pixelprogram DistortPs {
  in vec2 vTex0;
  in vec2 vTex1;
  out vec4 o;
  void main() {
    vec2 offset = texture(tTex0, vTex0).rg;
    vec2 at = vTex1 + vec2(v4Bump.x * offset.x + v4Bump.y * offset.y, v4Bump.z * offset.x + v4Bump.w * offset.y);
    o = texture(tTex1, at);
  }
}
)";

// The position in this list is the program's number: RestoreDeviceObjects walks i from 0 up to
// Program::Count and stores the technique named at i, so Add is 0, FourTap is 9 and Distort is 12.
// A new technique needs its name here at the same place as its enumerator; a list shorter than the
// enum would be read past its end, and two swapped names would silently run the wrong pass. Names
// must match the technique blocks in the text, not the pixel programs, which carry the suffix Ps.
// The text may declare its techniques in a different order, because they are looked up by name.
constexpr const char* kTechniques[] = {"Add",          "AlphaLerp", "DepthLerpCurve", "DepthLerp",
                                       "PaletteVertexAlpha", "PaletteTextureAlpha", "ChannelSelect",
                                       "HalfAlphaToGrey", "Luminance", "FourTap", "Grain", "Copy", "Distort"};

}  // namespace

const char* ProgramsEffectText() { return kEffect; }
// Returns the bare array without a length, so the caller must bound its index by Program::Count.
// DistortPs, the last entry, treats v4Bump as a 2 x 2 matrix: with (0.1, 0, 0, 0.1) an offset of
// (0.5, -0.5) moves the lookup by (0.05, -0.05).
const char* const* ProgramTechniques() { return kTechniques; }

}  // namespace vq::postfilter
