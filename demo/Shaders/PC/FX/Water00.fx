// The WaterSurface material: a patch's grid raised by its four sine waves (the engine's
// v4WaterPatchSineWaves: rows x and z of each wave's direction times its wave number, its
// amplitude, its phase) and by the ripples the CPU wrote into the wave stream (slope x, 1,
// slope z, height) a grid point. The ambient pass shades the water colour by the disturbed
// normal against a fixed sky light, adds the CPU's lit colour and the ambient light times the
// diffuse texture.
#include "Common.fxh"

float4 v4WaterPatchSineWaves[4];
float4 gm_vWaterColour = {0.12, 0.32, 0.42, 1};
float4 gm_vSkyDirection = {0.4, 1.0, 0.3, 0};

technique Ambient < string Identifier = "Ambient"; >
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
    VertexProgram = WaterVs;
    PixelProgram = WaterPs;
  }
}

technique ZFill < string Identifier = "ZFill"; >
{
  pass P0 { ColorWriteEnable = 0; CullMode = Culling; VertexProgram = DepthVs; PixelProgram = DepthPs; }
}

// The grid point (position 0), its wave vector (NORMAL0 at 1, four floats) and the CPU's lit
// colour (COLOR0 at 2, the same word in either lighting form).
vertexprogram WaterVs {
  layout(location = 0) in vec3 inPosition;
  layout(location = 1) in vec4 inWave;
  layout(location = 2) in vec4 inLit;
  layout(location = 4) in vec2 inUV;
  out vec3 vNormal;
  out vec4 vLit;
  out vec2 vUV;
  out float vDepth;
  void main() {
    vec4 p = vec4(inPosition, 1.0);
    float height = inWave.w;
    vec2 slope = inWave.xz;
    for (int i = 0; i < 4; ++i) {
      vec2 k = vec2(v4WaterPatchSineWaves[0][i], v4WaterPatchSineWaves[1][i]);
      float a = dot(k, p.xz) + v4WaterPatchSineWaves[3][i];
      height += v4WaterPatchSineWaves[2][i] * sin(a);
      slope += v4WaterPatchSineWaves[2][i] * cos(a) * k;
    }
    p.y += height;
    vNormal = vec3(-slope.x, 1.0, -slope.y);
    vLit = inLit.bgra * 2.0;
    vUV = inUV;
    vDepth = (p * m44ModelView).z;
    gl_Position = m44ModelViewProj * p;
  }
}

pixelprogram WaterPs {
  in vec3 vNormal;
  in vec4 vLit;
  in vec2 vUV;
  in float vDepth;
  out vec4 outColour;
  void main() {
    vec3 n = normalize(vNormal);
    float sky = max(dot(n, normalize(gm_vSkyDirection.xyz)), 0.0);
    vec4 texel = texture(mapDiffuse, vUV);
    vec3 c = texel.rgb * (vLit.rgb + v4LightAmbientColor.rgb) + gm_vWaterColour.rgb * (0.25 + 1.5 * pow(sky, 8.0));
    vec4 result = vec4(c, gm_vWaterColour.a);
#ifdef BLENDENABLED
    result.a *= v4Opacity.a;
#endif
    if (FogEnabled != 0) result.rgb = mix(vFogColor.rgb, result.rgb, clamp(vFogSettings.x - vDepth * vFogSettings.y, 0.0, 1.0));
    outColour = result;
  }
}
