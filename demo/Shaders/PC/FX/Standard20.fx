// The Standard material at high and very high shader quality (three lighting words a vertex:
// the lit colour, the dominant light's direction and colour): the ambient pass draws the
// colour the CPU lit, and where the material switches it on ("Specular") a highlight of the
// dominant light; the lighting passes light per pixel, fading with distance and, for a cone
// light, across its cone, with the same highlight, which at very high quality follows the eye
// per pixel. Depth passes as at low quality.
int StandardLightingWords = 3;
#include "Common.fxh"

float4 v4LightPosObject;
float4 v4LightAttributes;
float4 v4LightColor;
float4 v4EyePosObject;
// A cone light's shape: the light's projection (2 x its outer angle across) takes an
// object-space point to the attenuation map, which is 1 inside the inner angle, falls off
// smoothly to 0 at the outer one and is 0 on its border (beyond the cone); the engine picks the
// map by the ratio of the two angles. Lights of other kinds bind a white map: no cone.
float4x4 m44WorldLightProj;
texture mapLightAttenuation;
// The light's shadow map (the one its pass drew of its casters, white where none drew, else the
// caster's depth as m44WorldShadowProj gives it: Common.fxh), read only while the light casts.
texture mapShadowColor;
float vObjectReceiveShadow = 0;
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
    PixelProgram = AmbientHighPs;
  }
}

technique LightingHigh < string Identifier = "Lighting"; string Quality = "High"; >
{
  pass P0
  {
    ZWriteEnable = FALSE;
    ZFunc = LESSEQUAL;
    // Small meshes' ambient pass draws them pre-transformed into world space, this pass through
    // their world matrix: the depths differ in their last bits, so the light is drawn a little
    // nearer.
    DepthBias = -0.00001;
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
    Texture[1] = mapLightAttenuation;
    AddressU[1] = CLAMP;
    AddressV[1] = CLAMP;
    MinFilter[1] = LINEAR;
    MagFilter[1] = LINEAR;
    MipFilter[1] = NONE;
    Texture[2] = mapShadowColor;
    AddressU[2] = CLAMP;
    AddressV[2] = CLAMP;
    MinFilter[2] = POINT;
    MagFilter[2] = POINT;
    MipFilter[2] = NONE;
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
    // Small meshes' ambient pass draws them pre-transformed into world space, this pass through
    // their world matrix: the depths differ in their last bits, so the light is drawn a little
    // nearer.
    DepthBias = -0.00001;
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
    Texture[1] = mapLightAttenuation;
    AddressU[1] = CLAMP;
    AddressV[1] = CLAMP;
    MinFilter[1] = LINEAR;
    MagFilter[1] = LINEAR;
    MipFilter[1] = NONE;
    Texture[2] = mapShadowColor;
    AddressU[2] = CLAMP;
    AddressV[2] = CLAMP;
    MinFilter[2] = POINT;
    MagFilter[2] = POINT;
    MipFilter[2] = NONE;
    VertexProgram = MeshVs;
    PixelProgram = LightingSpecularPs;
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
    // As for the lighting passes: the receivers are drawn through their world matrix, small
    // meshes' ambient pass pre-transformed, so the depths differ in their last bits.
    DepthBias = -0.00001;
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

pixelprogram LightingPs {
  in vec3 vPosition;
  in vec3 vNormal;
  in vec4 vColour;
  in vec4 vLit;
  in vec3 vDominantDir;
  in vec3 vDominantColour;
  in vec2 vUV;
  in float vDepth;
  out vec4 outColour;
#include "LightShadow.fxh"
  void main() {
    vec3 toLight = v4LightPosObject.xyz - vPosition;
    float d = length(toLight);
    vec3 l = toLight / max(d, 0.0001);
    vec3 n = normalize(vNormal);
    float a = v4LightAttributes.y * d;
    float attenuation = clamp(v4LightAttributes.x - a * a, 0.0, 1.0) * v4LightAttributes.z;
    // A pixel the light does not reach adds nothing: it is dropped before the texture reads,
    // and the rasteriser skips the rest of the program for a block whose pixels are all dropped.
    if (attenuation <= 0.0) discard;
#ifndef SPECULAR
    // Nor does a surface turned away from it, when no highlight is added.
    if (dot(n, l) <= 0.0) discard;
#endif
    // Behind the light the map's border is read: nothing of a cone, all of a white map.
    vec4 onMap = vec4(vPosition, 1.0) * m44WorldLightProj;
    vec2 cone = onMap.w > 0.0 ? onMap.xy / onMap.w * 0.5 + 0.5 : vec2(-1.0);
    attenuation *= texture(mapLightAttenuation, cone).r;
    if (attenuation <= 0.0) discard;
    attenuation *= LightReaches(vPosition, l, d);
    if (attenuation <= 0.0) discard;
    vec3 c = texture(mapDiffuse, vUV).rgb * vColour.rgb * v4LightColor.rgb * max(dot(n, l), 0.0);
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
  in vec4 vLit;
  in vec3 vDominantDir;
  in vec3 vDominantColour;
  in vec2 vUV;
  in float vDepth;
  out vec4 outColour;
#include "LightShadow.fxh"
  void main() {
    vec3 toLight = v4LightPosObject.xyz - vPosition;
    float d = length(toLight);
    vec3 l = toLight / max(d, 0.0001);
    vec3 n = normalize(vNormal);
    float a = v4LightAttributes.y * d;
    float attenuation = clamp(v4LightAttributes.x - a * a, 0.0, 1.0) * v4LightAttributes.z;
    // A pixel the light does not reach adds nothing: it is dropped before the texture reads,
    // and the rasteriser skips the rest of the program for a block whose pixels are all dropped.
    if (attenuation <= 0.0) discard;
#ifndef SPECULAR
    // Nor does a surface turned away from it, when no highlight is added.
    if (dot(n, l) <= 0.0) discard;
#endif
    // Behind the light the map's border is read: nothing of a cone, all of a white map.
    vec4 onMap = vec4(vPosition, 1.0) * m44WorldLightProj;
    vec2 cone = onMap.w > 0.0 ? onMap.xy / onMap.w * 0.5 + 0.5 : vec2(-1.0);
    attenuation *= texture(mapLightAttenuation, cone).r;
    if (attenuation <= 0.0) discard;
    attenuation *= LightReaches(vPosition, l, d);
    if (attenuation <= 0.0) discard;
    vec3 c = texture(mapDiffuse, vUV).rgb * vColour.rgb * v4LightColor.rgb * max(dot(n, l), 0.0);
#ifdef SPECULAR
    vec3 h = normalize(l + normalize(v4EyePosObject.xyz - vPosition));
    c += v4SpecularColor.rgb * pow(max(dot(n, h), 0.0), fSpecularPower);
#endif
    c *= attenuation;
    if (FogEnabled != 0) c *= clamp(vFogSettings.x - vDepth * vFogSettings.y, 0.0, 1.0);
    outColour = vec4(c, 1.0);
  }
}

// The ambient pass with the dominant light: the CPU's lit colour and the ambient light as at
// low quality, and with "Specular" a highlight of the dominant light towards the eye.
pixelprogram AmbientHighPs {
  in vec3 vPosition;
  in vec3 vNormal;
  in vec4 vColour;
  in vec4 vLit;
  in vec3 vDominantDir;
  in vec3 vDominantColour;
  in vec2 vUV;
  in float vDepth;
  out vec4 outColour;
  void main() {
    vec4 texel = texture(mapDiffuse, vUV);
    vec4 c = vec4(texel.rgb * (vLit.rgb + v4LightAmbientColor.rgb * vColour.rgb), texel.a * vColour.a);
#ifdef SPECULAR
    vec3 n = normalize(vNormal);
    vec3 h = normalize(normalize(vDominantDir) + normalize(v4EyePosObject.xyz - vPosition));
    c.rgb += v4SpecularColor.rgb * vDominantColour * pow(max(dot(n, h), 0.0), fSpecularPower);
#endif
#ifdef BLENDENABLED
    c.a *= v4Opacity.a;
#endif
    if (AlphaTestEnabled != 0 && c.a * 255.0 < float(AlphaTestValue)) discard;
    if (FogEnabled != 0) c.rgb = mix(vFogColor.rgb, c.rgb, clamp(vFogSettings.x - vDepth * vFogSettings.y, 0.0, 1.0));
    outColour = c;
  }
}
