// The StaticShadow material: shadow meshes made with the level, whose vertices carry only a
// position and the shadow's colour, blended over the lit scene as the material's render
// states say (usually "STATICSHADOW": by the colour's alpha).
#include "Common.fxh"

technique StaticShadow < string Identifier = "StaticShadow"; >
{
  pass P0
  {
    ZWriteEnable = gi_iWriteZBuffer;
    ZFunc = LESSEQUAL;
    CullMode = Culling;
#ifdef BLENDENABLED
    AlphaBlendEnable = TRUE;
    SrcBlend = BlendSrc;
    DestBlend = BlendDst;
#endif
    VertexProgram = ShadowVs;
    PixelProgram = ShadowPs;
  }
}

vertexprogram ShadowVs {
  layout(location = 0) in vec3 inPosition;
  layout(location = 2) in vec4 inColour;
  out vec4 vColour;
  out float vDepth;
  void main() {
    vColour = inColour.bgra;
    vDepth = (vec4(inPosition, 1.0) * m44ModelView).z;
    gl_Position = m44ModelViewProj * vec4(inPosition, 1.0);
    gl_Position.z -= gm_vZBiasOffset.y * 0.0001 * gl_Position.w;
  }
}

pixelprogram ShadowPs {
  in vec4 vColour;
  in float vDepth;
  out vec4 outColour;
  void main() {
    vec4 c = vColour;
#ifdef BLENDENABLED
    c.a *= v4Opacity.a;
#endif
    if (FogEnabled != 0) c.a *= clamp(vFogSettings.x - vDepth * vFogSettings.y, 0.0, 1.0);
    outColour = c;
  }
}
