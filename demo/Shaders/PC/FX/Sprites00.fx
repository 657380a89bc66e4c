// The Sprites material: camera-facing quads the CPU builds in view space, a diffuse texture
// cut by a mask, with the blending, alpha test, fog and depth states the sprite binder sets
// per batch from the sprite flags. The CPU writes each sprite's colour halved, alpha included,
// as it writes the meshes' lit colours: doubled here, so that a white sprite shows its texture
// as it is.
//
// Snow and rain ("Snow" and "Rain" techniques) are expanded here instead: a flake's four
// vertices carry its place in a weather cell (position 0, each axis 0..1), its quad size
// (BLENDWEIGHT0 at 12: 2 x its size; rain: its streak first, then that) and its corner (u, v, w
// at 13). The binder hands the volume the cell is drawn in as eight corners
// (gi_vSpriteBoxPositions: the four -z corners, then the four +z ones, each face in the order
// (+x,+y), (+x,-y), (-x,-y), (-x,+y)), which place the cell's point in the object by
// interpolation; a flake without a size of its own takes the box's (gi_vSpriteBoxFar.x). A snow
// flake is a camera-facing square; a rain drop a band from its point along its streak, as wide
// as its size. Both are the diffuse texture times the box colour.
#include "Common.fxh"

texture mapDiffuseMask;
int gm_mapDiffuseMaskAddressU = 1;
int gm_mapDiffuseMaskAddressV = 1;
int gm_mapDiffuseMaskMinFilter = 2;
int gm_mapDiffuseMaskMagFilter = 2;
int gm_mapDiffuseMaskMipFilter = 2;
int gm_mapDiffuseMaskMaxAnisotropy = 1;
int gi_AlphaBlendEnabled = 0;
int gi_BlendSrc = 5;
int gi_BlendDst = 6;
int gi_AlphaTestEnabled = 0;
int gi_AlphaTestValue = 0;
int gi_iZBufferFunc = 4;
float4 gi_vSpriteBoxFar = {1, 0, 0, 0};
float4 gi_vSpriteBoxColor = {1, 1, 1, 1};
float4 gi_vSpriteBoxPositions[8];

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
    MinFilter[0] = gm_mapDiffuseMinFilter;
    MagFilter[0] = gm_mapDiffuseMagFilter;
    MipFilter[0] = gm_mapDiffuseMipFilter;
    MaxAnisotropy[0] = gm_mapDiffuseMaxAnisotropy;
    Texture[1] = mapDiffuseMask;
    AddressU[1] = gm_mapDiffuseMaskAddressU;
    AddressV[1] = gm_mapDiffuseMaskAddressV;
    MinFilter[1] = gm_mapDiffuseMaskMinFilter;
    MagFilter[1] = gm_mapDiffuseMaskMagFilter;
    MipFilter[1] = gm_mapDiffuseMaskMipFilter;
    MaxAnisotropy[1] = gm_mapDiffuseMaskMaxAnisotropy;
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
    vColour = inColour.bgra * 2.0;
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

technique Snow < string Identifier = "Snow"; >
{
  pass P0
  {
    AlphaBlendEnable = gi_AlphaBlendEnabled;
    SrcBlend = gi_BlendSrc;
    DestBlend = gi_BlendDst;
    ZWriteEnable = gi_iWriteZBuffer;
    ZFunc = gi_iZBufferFunc;
    CullMode = NONE;
    Texture[0] = mapDiffuse;
    AddressU[0] = gm_mapDiffuseAddressU;
    AddressV[0] = gm_mapDiffuseAddressV;
    MinFilter[0] = gm_mapDiffuseMinFilter;
    MagFilter[0] = gm_mapDiffuseMagFilter;
    MipFilter[0] = gm_mapDiffuseMipFilter;
    VertexProgram = SnowVs;
    PixelProgram = WeatherPs;
  }
}

technique Rain < string Identifier = "Rain"; >
{
  pass P0
  {
    AlphaBlendEnable = gi_AlphaBlendEnabled;
    SrcBlend = gi_BlendSrc;
    DestBlend = gi_BlendDst;
    ZWriteEnable = gi_iWriteZBuffer;
    ZFunc = gi_iZBufferFunc;
    CullMode = NONE;
    Texture[0] = mapDiffuse;
    AddressU[0] = gm_mapDiffuseAddressU;
    AddressV[0] = gm_mapDiffuseAddressV;
    MinFilter[0] = gm_mapDiffuseMinFilter;
    MagFilter[0] = gm_mapDiffuseMagFilter;
    MipFilter[0] = gm_mapDiffuseMipFilter;
    VertexProgram = RainVs;
    PixelProgram = WeatherPs;
  }
}

vertexprogram SnowVs {
  layout(location = 0) in vec3 inCell;
  layout(location = 12) in float inSize;
  layout(location = 13) in vec3 inCorner;
  out vec2 vUV;
  out float vDepth;
  vec3 Face(int base, vec2 c) {
    return mix(mix(gi_vSpriteBoxPositions[base + 2].xyz, gi_vSpriteBoxPositions[base + 1].xyz, c.x),
               mix(gi_vSpriteBoxPositions[base + 3].xyz, gi_vSpriteBoxPositions[base].xyz, c.x), c.y);
  }
  void main() {
    vec3 p = mix(Face(0, inCell.xy), Face(4, inCell.xy), inCell.z);
    float size = inSize > 0.0 ? inSize : gi_vSpriteBoxFar.x;
    vec4 view = vec4(p, 1.0) * m44ModelView;
    view.xy += (inCorner.xy - 0.5) * size;
    vUV = inCorner.xy;
    vDepth = view.z;
    gl_Position = m44Proj * view;
  }
}

vertexprogram RainVs {
  layout(location = 0) in vec3 inCell;
  layout(location = 12) in vec4 inStreak;
  layout(location = 13) in vec3 inCorner;
  out vec2 vUV;
  out float vDepth;
  vec3 Face(int base, vec2 c) {
    return mix(mix(gi_vSpriteBoxPositions[base + 2].xyz, gi_vSpriteBoxPositions[base + 1].xyz, c.x),
               mix(gi_vSpriteBoxPositions[base + 3].xyz, gi_vSpriteBoxPositions[base].xyz, c.x), c.y);
  }
  vec3 Place(vec3 c) { return mix(Face(0, c.xy), Face(4, c.xy), c.z); }
  void main() {
    float size = inStreak.w > 0.0 ? inStreak.w : gi_vSpriteBoxFar.x;
    vec4 a = vec4(Place(inCell), 1.0) * m44ModelView;
    vec4 b = vec4(Place(inCell + inStreak.xyz), 1.0) * m44ModelView;
    vec2 along = b.xy - a.xy;
    vec2 across = dot(along, along) > 0.0 ? normalize(vec2(-along.y, along.x)) : vec2(1.0, 0.0);
    vec4 view = mix(a, b, inCorner.y);
    view.xy += across * (inCorner.x - 0.5) * size;
    vUV = inCorner.xy;
    vDepth = view.z;
    gl_Position = m44Proj * view;
  }
}

pixelprogram WeatherPs {
  in vec2 vUV;
  in float vDepth;
  out vec4 outColour;
  void main() {
    vec4 c = texture(mapDiffuse, vUV) * gi_vSpriteBoxColor;
    if (gi_AlphaTestEnabled != 0 && c.a * 255.0 < float(gi_AlphaTestValue)) discard;
    if (FogEnabled != 0) c.rgb = mix(vFogColor.rgb, c.rgb, clamp(vFogSettings.x - vDepth * vFogSettings.y, 0.0, 1.0));
    outColour = c;
  }
}
