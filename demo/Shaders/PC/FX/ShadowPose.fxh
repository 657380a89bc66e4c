// Included inside the body of a shadow vertex program, after its inputs: the mesh vertex
// posed as the ambient pass poses it (tweened, rigid or weighted), so that a caster's shadow
// map and a receiver's look-up follow the skeleton. The program declares inPosition and, by
// mesh kind, inPosition1 (tweened) or inWeights and inBones (weighted).
  vec4 ShadowBone(int bone, vec4 p) {
    return vec4(dot(v4Bones[bone * 3], p), dot(v4Bones[bone * 3 + 1], p), dot(v4Bones[bone * 3 + 2], p), p.w);
  }
  vec4 Posed() {
    vec4 p = vec4(inPosition, 1.0);
#ifdef MESH_TWEENED
    p.xyz = mix(p.xyz, inPosition1, vTweenFactor.x);
#endif
#ifdef MESH_RIGID
    p = ShadowBone(0, p);
#endif
#ifdef MESH_WEIGHTED
    vec4 w = vec4(inWeights, 1.0 - inWeights.x - inWeights.y - inWeights.z);
    vec4 sp = vec4(0.0);
    for (int i = 0; i < 4; ++i) sp += w[i] * ShadowBone(int(inBones[i] * 255.0 + 0.5), p);
    p = vec4(sp.xyz, 1.0);
#endif
    return p;
  }
