// The Fur material: a skinned base mesh drawn as the Standard material draws weighted meshes
// (ambient pass), and the fin and shell meshes made with the level, pushed out along their
// normals by the fur length times their vertex alpha (0 at the skin, 1 at the tips; a shell's
// vertices carry its level). A fin or shell pixel stays where the fur texture's alpha reaches
// the level it is drawn at, so strands thin out towards their tips.
int StandardLightingWords = 1;
#include "Common.fxh"

float gm_fFurLength = 2.0;

technique Ambient < string Identifier = "Ambient"; >
{
  pass P0
  {
    ZWriteEnable = gi_iWriteZBuffer;
    CullMode = Culling;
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

technique FurFins < string Identifier = "FurFins"; >
{
  pass P0
  {
    ZWriteEnable = FALSE;
    ZFunc = LESSEQUAL;
    CullMode = NONE;
    Texture[0] = mapDiffuse;
    AddressU[0] = gm_mapDiffuseAddressU;
    AddressV[0] = gm_mapDiffuseAddressV;
    MinFilter[0] = gm_mapDiffuseMinFilter;
    MagFilter[0] = gm_mapDiffuseMagFilter;
    MipFilter[0] = gm_mapDiffuseMipFilter;
    MaxAnisotropy[0] = gm_mapDiffuseMaxAnisotropy;
    VertexProgram = FurVs;
    PixelProgram = FurPs;
  }
}

technique FurShells < string Identifier = "FurShells"; >
{
  pass P0
  {
    ZWriteEnable = FALSE;
    ZFunc = LESSEQUAL;
    CullMode = Culling;
    Texture[0] = mapDiffuse;
    AddressU[0] = gm_mapDiffuseAddressU;
    AddressV[0] = gm_mapDiffuseAddressV;
    MinFilter[0] = gm_mapDiffuseMinFilter;
    MagFilter[0] = gm_mapDiffuseMagFilter;
    MipFilter[0] = gm_mapDiffuseMipFilter;
    MaxAnisotropy[0] = gm_mapDiffuseMaxAnisotropy;
    VertexProgram = FurVs;
    PixelProgram = FurPs;
  }
}

// A weighted vertex (position 0, normal 1 as packed bytes, colour 2, uv 4, weights 12, bones
// 13) skinned, then moved along its normal by its level.
vertexprogram FurVs {
  layout(location = 0) in vec3 inPosition;
  layout(location = 1) in vec4 inNormal;
  layout(location = 2) in vec4 inColour;
  layout(location = 4) in vec2 inUV;
#ifdef MESH_WEIGHTED
  layout(location = 12) in vec3 inWeights;
  layout(location = 13) in vec4 inBones;
#endif
  out vec4 vColour;
  out vec2 vUV;
  out float vLevel;
  vec3 Direction(vec4 bytes) { return bytes.zyx * 2.0 - 1.0; }
  vec4 Bone(int bone, vec4 p) {
    return vec4(dot(v4Bones[bone * 3], p), dot(v4Bones[bone * 3 + 1], p), dot(v4Bones[bone * 3 + 2], p), p.w);
  }
  void main() {
    vec4 p = vec4(inPosition, 1.0);
    vec3 n = Direction(inNormal);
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
    vec4 colour = inColour.bgra;
    vLevel = colour.a;
    p.xyz += normalize(n) * (gm_fFurLength * vLevel);
    vColour = vec4(colour.rgb, 1.0);
    vUV = inUV;
    gl_Position = m44ModelViewProj * p;
  }
}

pixelprogram FurPs {
  in vec4 vColour;
  in vec2 vUV;
  in float vLevel;
  out vec4 outColour;
  void main() {
    vec4 texel = texture(mapDiffuse, vUV);
    if (texel.a < vLevel) discard;
    outColour = vec4(texel.rgb * vColour.rgb * (v4LightAmbientColor.rgb + vec3(0.5)), 1.0);
  }
}
