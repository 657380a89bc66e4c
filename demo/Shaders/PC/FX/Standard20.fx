// The Standard material at high and very high shader quality: the lighting passes light per
// pixel, with a specular highlight where the material switches it on ("Specular"); at very
// high quality the highlight follows the eye per pixel as well. Ambient and depth passes as
// at low quality.
#include "Common.fxh"

float4 v4LightPosObject;
float4 v4LightAttributes;
float4 v4LightColor;
float4 v4LightAmbientColor = {0.1, 0.1, 0.1, 1};
float4 v4EyePosObject;
#ifdef SPECULAR
float4 v4SpecularColor = {1, 1, 1, 1};
float fSpecularPower = 16;
#endif

technique ZFill < string Identifier = "ZFill"; >
{
  pass P0 { ColorWriteEnable = 0; CullMode = Culling; VertexProgram = DepthVs; PixelProgram = DepthPs; }
}

technique Ambient < string Identifier = "Ambient"; string Performance = "Quality"; >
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

technique LightingHigh < string Identifier = "Lighting"; string Quality = "High"; >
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

technique LightingVeryHigh < string Identifier = "Lighting"; string Quality = "VeryHigh"; >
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
    PixelProgram = LightingSpecularPs;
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
    vec3 l = toLight / max(d, 0.0001);
    vec3 n = normalize(vNormal);
    float a = v4LightAttributes.y * d;
    float attenuation = clamp(v4LightAttributes.x - a * a, 0.0, 1.0) * v4LightAttributes.z;
    vec3 c = texture(mapDiffuse, vUV).rgb * v4LightColor.rgb * max(dot(n, l), 0.0);
#ifdef SPECULAR
    vec3 h = normalize(l + vec3(0.0, 0.0, 1.0));
    c += v4SpecularColor.rgb * pow(max(dot(n, h), 0.0), fSpecularPower);
#endif
    c *= attenuation;
    if (FogEnabled != 0) c *= clamp(vFogSettings.x - vDepth * vFogSettings.y, 0.0, 1.0);
    outColour = vec4(c, 1.0);
  }
}

pixelprogram LightingSpecularPs {
  in vec3 vPosition;
  in vec3 vNormal;
  in vec4 vColour;
  in vec2 vUV;
  in float vDepth;
  out vec4 outColour;
  void main() {
    vec3 toLight = v4LightPosObject.xyz - vPosition;
    float d = length(toLight);
    vec3 l = toLight / max(d, 0.0001);
    vec3 n = normalize(vNormal);
    float a = v4LightAttributes.y * d;
    float attenuation = clamp(v4LightAttributes.x - a * a, 0.0, 1.0) * v4LightAttributes.z;
    vec3 c = texture(mapDiffuse, vUV).rgb * v4LightColor.rgb * max(dot(n, l), 0.0);
#ifdef SPECULAR
    vec3 h = normalize(l + normalize(v4EyePosObject.xyz - vPosition));
    c += v4SpecularColor.rgb * pow(max(dot(n, h), 0.0), fSpecularPower);
#endif
    c *= attenuation;
    if (FogEnabled != 0) c *= clamp(vFogSettings.x - vDepth * vFogSettings.y, 0.0, 1.0);
    outColour = vec4(c, 1.0);
  }
}
