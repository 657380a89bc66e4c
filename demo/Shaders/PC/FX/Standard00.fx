// The Standard material at low and medium shader quality (one lighting word a vertex): the
// ambient pass draws the colour the CPU lit per vertex, times the diffuse texture; each
// lighting pass adds one light computed per vertex; the depth passes fill depth and the
// shadow map.
int StandardLightingWords = 1;
#include "Common.fxh"

float4 v4LightPosObject;
float4 v4LightAttributes;
float4 v4LightColor;

technique ZFill < string Identifier = "ZFill"; >
{
  pass P0 { ColorWriteEnable = 0; CullMode = Culling; VertexProgram = DepthVs; PixelProgram = DepthPs; }
}

technique Ambient < string Identifier = "Ambient"; string Performance = "Fastest"; >
{
  pass P0
  {
    ZWriteEnable = gi_iWriteZBuffer;
    CullMode = Culling;
#ifdef BLENDENABLED
    AlphaBlendEnable = TRUE;
    SrcBlend = BlendSrc;
    DestBlend = BlendDst;
#endif
    Texture[0] = mapDiffuse;
    AddressU[0] = gm_mapDiffuseAddressU;
    AddressV[0] = gm_mapDiffuseAddressV;
    MinFilter[0] = gm_mapDiffuseMinFilter;
    MagFilter[0] = gm_mapDiffuseMagFilter;
    MipFilter[0] = gm_mapDiffuseMipFilter;
    MaxAnisotropy[0] = gm_mapDiffuseMaxAnisotropy;
    VertexProgram = MeshVs;
    PixelProgram = AmbientPs;
  }
}

technique Lighting < string Identifier = "Lighting"; string Performance = "Fastest"; >
{
  pass P0
  {
    ZWriteEnable = FALSE;
    ZFunc = LESSEQUAL;
    CullMode = Culling;
    AlphaBlendEnable = TRUE;
    SrcBlend = ONE;
    DestBlend = ONE;
    Texture[0] = mapDiffuse;
    AddressU[0] = gm_mapDiffuseAddressU;
    AddressV[0] = gm_mapDiffuseAddressV;
    MinFilter[0] = gm_mapDiffuseMinFilter;
    MagFilter[0] = gm_mapDiffuseMagFilter;
    MipFilter[0] = gm_mapDiffuseMipFilter;
    MaxAnisotropy[0] = gm_mapDiffuseMaxAnisotropy;
    VertexProgram = VertexLightingVs;
    PixelProgram = VertexLightingPs;
  }
}

technique ShadowMap < string Identifier = "ShadowMap"; >
{
  pass P0 { CullMode = Culling; VertexProgram = ShadowMapVs; PixelProgram = ShadowMapPs; }
}

technique ShadowDrop < string Identifier = "ShadowDrop"; >
{
  pass P0
  {
    ZWriteEnable = FALSE;
    ZFunc = LESSEQUAL;
    CullMode = Culling;
    AlphaBlendEnable = TRUE;
    SrcBlend = ONE;
    DestBlend = ONE;
    BlendOp = MAX;
    Texture[0] = mapShadowDropColor;
    AddressU[0] = CLAMP;
    AddressV[0] = CLAMP;
    MinFilter[0] = POINT;
    MagFilter[0] = POINT;
    MipFilter[0] = NONE;
    VertexProgram = ShadowDropVs;
    PixelProgram = ShadowDropPs;
  }
}

// One light per vertex: the mesh vertex (skinned or tweened as the ambient pass does it) and
// the light's diffuse term with its attenuation.
vertexprogram VertexLightingVs {
  layout(location = 0) in vec3 inPosition;
  layout(location = 1) in vec4 inNormal;
  layout(location = 4) in vec2 inUV;
#ifdef MESH_TWEENED
  layout(location = 12) in vec3 inPosition1;
  layout(location = 13) in vec4 inNormal1;
#endif
#ifdef MESH_WEIGHTED
  layout(location = 12) in vec3 inWeights;
  layout(location = 13) in vec4 inBones;
#endif
  out vec3 vLight;
  out vec2 vUV;
  out float vDepth;
  vec3 Direction(vec4 bytes) { return bytes.zyx * 2.0 - 1.0; }
  vec4 Bone(int bone, vec4 p) {
    return vec4(dot(v4Bones[bone * 3], p), dot(v4Bones[bone * 3 + 1], p), dot(v4Bones[bone * 3 + 2], p), p.w);
  }
  void main() {
    vec4 p = vec4(inPosition, 1.0);
    vec3 n = Direction(inNormal);
#ifdef MESH_TWEENED
    p.xyz = mix(p.xyz, inPosition1, vTweenFactor.x);
    n = mix(n, Direction(inNormal1), vTweenFactor.x);
#endif
#ifdef MESH_RIGID
    p = Bone(0, p);
    n = Bone(0, vec4(n, 0.0)).xyz;
#endif
#ifdef MESH_WEIGHTED
    vec4 w = vec4(inWeights, 1.0 - inWeights.x - inWeights.y - inWeights.z);
    vec4 sp = vec4(0.0), sn = vec4(0.0);
    for (int i = 0; i < 4; ++i) {
      int bone = int(inBones[i] * 255.0 + 0.5);
      sp += w[i] * Bone(bone, p);
      sn += w[i] * Bone(bone, vec4(n, 0.0));
    }
    p = vec4(sp.xyz, 1.0);
    n = sn.xyz;
#endif
    vec3 toLight = v4LightPosObject.xyz - p.xyz;
    float d = length(toLight);
    float a = v4LightAttributes.y * d;
    float attenuation = clamp(v4LightAttributes.x - a * a, 0.0, 1.0) * v4LightAttributes.z;
    float lambert = max(dot(normalize(n), toLight / max(d, 0.0001)), 0.0);
    vLight = v4LightColor.rgb * (lambert * attenuation);
    vUV = inUV;
    vDepth = (p * m44ModelView).z;
    gl_Position = m44ModelViewProj * p;
    gl_Position.z -= gm_vZBiasOffset.y * 0.0001 * gl_Position.w;
  }
}

pixelprogram VertexLightingPs {
  in vec3 vLight;
  in vec2 vUV;
  in float vDepth;
  out vec4 outColour;
  void main() {
    vec3 c = texture(mapDiffuse, vUV).rgb * vLight;
    if (FogEnabled != 0) c *= clamp(vFogSettings.x - vDepth * vFogSettings.y, 0.0, 1.0);
    outColour = vec4(c, 1.0);
  }
}
