// The Sprites material: camera-facing quads the CPU builds in view space, a diffuse texture
// cut by a mask, with the blending, alpha test, fog and depth states the sprite binder sets
// per batch from the sprite flags.
#include "Common.fxh"

texture mapDiffuseMask;
int gm_mapDiffuseMaskAddressU = 1;
int gm_mapDiffuseMaskAddressV = 1;
int gi_AlphaBlendEnabled = 0;
int gi_BlendSrc = 5;
int gi_BlendDst = 6;
int gi_AlphaTestEnabled = 0;
int gi_AlphaTestValue = 0;
int gi_iZBufferFunc = 4;

technique Sprites < string Identifier = "Sprites"; >
{
  pass P0
  {
    AlphaBlendEnable = gi_AlphaBlendEnabled;
    SrcBlend = gi_BlendSrc;
    DestBlend = gi_BlendDst;
    ZWriteEnable = gi_iWriteZBuffer;
    ZFunc = gi_iZBufferFunc;
    CullMode = Culling;
    Texture[0] = mapDiffuse;
    AddressU[0] = gm_mapDiffuseAddressU;
    AddressV[0] = gm_mapDiffuseAddressV;
    Texture[1] = mapDiffuseMask;
    AddressU[1] = gm_mapDiffuseMaskAddressU;
    AddressV[1] = gm_mapDiffuseMaskAddressV;
    VertexProgram = SpriteVs;
    PixelProgram = SpritePs;
  }
}

vertexprogram SpriteVs {
  layout(location = 0) in vec3 inPosition;
  layout(location = 2) in vec4 inColour;
  layout(location = 4) in vec2 inUV;
  out vec4 vColour;
  out vec2 vUV;
  out float vDepth;
  void main() {
    vColour = inColour.bgra;
    vUV = inUV;
    vDepth = inPosition.z;
    gl_Position = m44Proj * vec4(inPosition, 1.0);
  }
}

pixelprogram SpritePs {
  in vec4 vColour;
  in vec2 vUV;
  in float vDepth;
  out vec4 outColour;
  void main() {
    vec4 c = texture(mapDiffuse, vUV) * vColour;
    c.a *= texture(mapDiffuseMask, vUV).a;
    if (gi_AlphaTestEnabled != 0 && c.a * 255.0 < float(gi_AlphaTestValue)) discard;
    if (FogEnabled != 0) c.rgb = mix(vFogColor.rgb, c.rgb, clamp(vFogSettings.x - vDepth * vFogSettings.y, 0.0, 1.0));
    outColour = c;
  }
}
