// The ScatterMaterial: a field of blades (grass, leaves, pebbles) generated once from a scatter
// prim. The four vertices of a blade all sit at its root (position 0) with its colour (COLOR0
// at 2) and a byte word (POSITION1 at 12): corner 0..3, size 0..255, variant high part 0..63,
// variant low part 0..3. This program expands each blade into a quad facing the camera in view
// space, standing up from its root: corner 0 at the bottom left, 1 top left, 2 top right, 3
// bottom right; it is gm_fScatterSize world units high and wide at size 255. The variant's low
// part picks one of the prim's billboards, whose corners' texture coordinates the engine writes
// into v4ScatterBillboard (four entries a billboard; an entry it leaves unset, v 0, falls back
// to the first billboard); an odd high part mirrors the blade. The pixel is the texture times
// the blade colour, alpha-tested and fogged as the mesh materials are.
#include "Common.fxh"

float4 v4ScatterBillboard[16];
float gm_fScatterSize = 1.0;

technique Ambient < string Identifier = "Ambient"; >
{
  pass P0
  {
    ZWriteEnable = gi_iWriteZBuffer;
    CullMode = NONE;
#ifdef BLENDENABLED
    AlphaBlendEnable = TRUE;
    SrcBlend = BlendSrc;
    DestBlend = BlendDst;
#endif
    Texture[0] = mapDiffuse;
    AddressU[0] = CLAMP;
    AddressV[0] = CLAMP;
    MinFilter[0] = gm_mapDiffuseMinFilter;
    MagFilter[0] = gm_mapDiffuseMagFilter;
    MipFilter[0] = gm_mapDiffuseMipFilter;
    VertexProgram = ScatterVs;
    PixelProgram = ScatterPs;
  }
}

vertexprogram ScatterVs {
  layout(location = 0) in vec3 inRoot;
  layout(location = 2) in vec4 inColour;
  layout(location = 12) in vec4 inBlade;
  out vec4 vColour;
  out vec2 vUV;
  out float vDepth;
  void main() {
    int corner = int(inBlade.x + 0.5);
    int billboard = int(inBlade.w + 0.5);
    if (v4ScatterBillboard[billboard * 4].y == 0.0) billboard = 0;
    vec2 uv = v4ScatterBillboard[billboard * 4 + corner].xy;
    float side = corner == 0 || corner == 1 ? -0.5 : 0.5;
    if ((int(inBlade.z + 0.5) & 1) != 0) side = -side;
    float up = corner == 1 || corner == 2 ? 1.0 : 0.0;
    float size = inBlade.y / 255.0 * gm_fScatterSize;
    vec4 view = vec4(inRoot, 1.0) * m44ModelView;
    view.xy += vec2(side, up) * size;
    vColour = inColour.bgra;
    vUV = uv;
    vDepth = view.z;
    gl_Position = m44Proj * view;
  }
}

pixelprogram ScatterPs {
  in vec4 vColour;
  in vec2 vUV;
  in float vDepth;
  out vec4 outColour;
  void main() {
    vec4 texel = texture(mapDiffuse, vUV);
    vec4 c = texel * vColour;
#ifdef BLENDENABLED
    c.a *= v4Opacity.a;
#endif
    if (AlphaTestEnabled != 0 && c.a * 255.0 < float(AlphaTestValue)) discard;
    if (FogEnabled != 0) c.rgb = mix(vFogColor.rgb, c.rgb, clamp(vFogSettings.x - vDepth * vFogSettings.y, 0.0, 1.0));
    outColour = c;
  }
}
