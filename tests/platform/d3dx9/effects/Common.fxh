// Shared by the test effects: the transform every vertex program applies, and the vertex
// program that applies it (positions at attribute location 0).
float4x4 m44ModelViewProj;

vertexprogram TransformVs {
  layout(location = 0) in vec3 inPosition;
  void main() { gl_Position = m44ModelViewProj * vec4(inPosition, 1.0); }
}
