// The Standard material at low and medium shader quality: the vertex colour the CPU lights
// times the diffuse texture for the ambient pass, one light per lighting pass added per
// vertex, and the depth passes.
#include "Common.fxh"

float4 v4LightPosObject;
float4 v4LightAttributes;
float4 v4LightColor;
float4 v4LightAmbientColor = {0.1, 0.1, 0.1, 1};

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
    VertexProgram = MeshVs;
    PixelProgram = LightingPs;
  }
}

technique ShadowMap < string Identifier = "ShadowMap"; >
{
  pass P0 { CullMode = Culling; VertexProgram = DepthVs; PixelProgram = DepthPs; }
}

pixelprogram AmbientPs {
  in vec3 vPosition;
  in vec3 vNormal;
  in vec4 vColour;
  in vec2 vUV;
  in float vDepth;
  out vec4 outColour;
  void main() {
    vec4 c = texture(mapDiffuse, vUV) * (vColour.bgra + v4LightAmbientColor);
#ifdef BLENDENABLED
    c.a *= v4Opacity.a;
#endif
    if (AlphaTestEnabled != 0 && c.a * 255.0 < float(AlphaTestValue)) discard;
    if (FogEnabled != 0) c.rgb = mix(vFogColor.rgb, c.rgb, clamp(vFogSettings.x - vDepth * vFogSettings.y, 0.0, 1.0));
    outColour = c;
  }
}

pixelprogram LightingPs {
  in vec3 vPosition;
  in vec3 vNormal;
  in vec4 vColour;
  in vec2 vUV;
  in float vDepth;
  out vec4 outColour;
  void main() {
    vec3 toLight = v4LightPosObject.xyz - vPosition;
    float d = length(toLight);
    float a = v4LightAttributes.y * d;
    float attenuation = clamp(v4LightAttributes.x - a * a, 0.0, 1.0) * v4LightAttributes.z;
    float lambert = max(dot(normalize(vNormal), toLight / max(d, 0.0001)), 0.0);
    vec4 c = texture(mapDiffuse, vUV) * v4LightColor * (lambert * attenuation);
    if (FogEnabled != 0) c.rgb *= clamp(vFogSettings.x - vDepth * vFogSettings.y, 0.0, 1.0);
    outColour = vec4(c.rgb, 1.0);
  }
}
