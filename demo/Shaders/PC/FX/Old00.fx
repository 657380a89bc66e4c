// The Old material: the older mesh prims. Their vertices carry float normals, not packed ones.
// Plain and tweened meshes take the CPU's colour stream (COLOR0 at 2: the vertex colours or
// their lighting, written halved, doubled here); a tweened mesh's next key frame arrives as
// texture coordinates 1 to 3 (position 5, normal 6, uv 7) and COLOR1 (3), blended by
// vTweenFactor. Rigid meshes follow the part's one bone and weighted ones their blend of
// bones (weights 12, bone bytes 13); both light their stored vertex colour (COLOR0) with the
// lights gathered for the character. The ambient pass is that lit colour times the diffuse
// texture, with the material's opacity, alpha test and fog.
#include "Common.fxh"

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
    VertexProgram = OldVs;
    PixelProgram = OldPs;
  }
}

technique ZFill < string Identifier = "ZFill"; >
{
  pass P0 { ColorWriteEnable = 0; CullMode = Culling; VertexProgram = OldDepthVs; PixelProgram = DepthPs; }
}

vertexprogram OldVs {
  layout(location = 0) in vec3 inPosition;
  layout(location = 1) in vec3 inNormal;
  layout(location = 2) in vec4 inColour;
  layout(location = 4) in vec2 inUV;
#ifdef MESH_TWEENED
  layout(location = 3) in vec4 inColour1;
  layout(location = 5) in vec3 inPosition1;
  layout(location = 6) in vec3 inNormal1;
  layout(location = 7) in vec2 inUV1;
#endif
#ifdef MESH_WEIGHTED
  layout(location = 12) in vec3 inWeights;
  layout(location = 13) in vec4 inBones;
#endif
  out vec4 vLit;
  out vec2 vUV;
  out float vDepth;
  vec4 Bone(int bone, vec4 p) {
    return vec4(dot(v4Bones[bone * 3], p), dot(v4Bones[bone * 3 + 1], p), dot(v4Bones[bone * 3 + 2], p), p.w);
  }
  // The gathered lights on a posed normal, doubled as the CPU's lit colour is.
  vec3 BoneLights(vec3 n) {
    vec3 sum = v4BonesLights[6].rgb;
    for (int i = 0; i < 3; ++i) sum += v4BonesLights[i * 2 + 1].rgb * max(dot(n, v4BonesLights[i * 2].xyz), 0.0);
    return sum * 2.0;
  }
  void main() {
    vec4 p = vec4(inPosition, 1.0);
    vec3 n = inNormal;
    vec4 lit = inColour.bgra * 2.0;
    vec2 uv = inUV;
#ifdef MESH_TWEENED
    float t = vTweenFactor.x;
    p.xyz = mix(p.xyz, inPosition1, t);
    n = mix(n, inNormal1, t);
    lit = mix(lit, inColour1.bgra * 2.0, t);
    uv = mix(uv, inUV1, t);
#endif
#ifdef MESH_RIGID
    p = Bone(0, p);
    n = Bone(0, vec4(n, 0.0)).xyz;
    lit = vec4(BoneLights(normalize(n)) * inColour.bgr, inColour.a);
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
    lit = vec4(BoneLights(normalize(n)) * inColour.bgr, inColour.a);
#endif
    vLit = lit;
    vUV = uv;
    vDepth = (p * m44ModelView).z;
    gl_Position = m44ModelViewProj * p;
    gl_Position.z -= gm_vZBiasOffset.y * 0.0001 * gl_Position.w;
  }
}

// Positions only, posed as the ambient pass poses them.
vertexprogram OldDepthVs {
  layout(location = 0) in vec3 inPosition;
#ifdef MESH_TWEENED
  layout(location = 5) in vec3 inPosition1;
#endif
#ifdef MESH_WEIGHTED
  layout(location = 12) in vec3 inWeights;
  layout(location = 13) in vec4 inBones;
#endif
  out float vDepth;
  vec4 Bone(int bone, vec4 p) {
    return vec4(dot(v4Bones[bone * 3], p), dot(v4Bones[bone * 3 + 1], p), dot(v4Bones[bone * 3 + 2], p), p.w);
  }
  void main() {
    vec4 p = vec4(inPosition, 1.0);
#ifdef MESH_TWEENED
    p.xyz = mix(p.xyz, inPosition1, vTweenFactor.x);
#endif
#ifdef MESH_RIGID
    p = Bone(0, p);
#endif
#ifdef MESH_WEIGHTED
    vec4 w = vec4(inWeights, 1.0 - inWeights.x - inWeights.y - inWeights.z);
    vec4 sp = vec4(0.0);
    for (int i = 0; i < 4; ++i) sp += w[i] * Bone(int(inBones[i] * 255.0 + 0.5), p);
    p = vec4(sp.xyz, 1.0);
#endif
    gl_Position = m44ModelViewProj * p;
    vDepth = gl_Position.z / gl_Position.w;
  }
}

pixelprogram OldPs {
  in vec4 vLit;
  in vec2 vUV;
  in float vDepth;
  out vec4 outColour;
  void main() {
    vec4 texel = texture(mapDiffuse, vUV);
    vec4 c = vec4(texel.rgb * vLit.rgb, texel.a * vLit.a);
#ifdef BLENDENABLED
    c.a *= v4Opacity.a;
#endif
    if (AlphaTestEnabled != 0 && c.a * 255.0 < float(AlphaTestValue)) discard;
    if (FogEnabled != 0) c.rgb = mix(vFogColor.rgb, c.rgb, clamp(vFogSettings.x - vDepth * vFogSettings.y, 0.0, 1.0));
    outColour = c;
  }
}
