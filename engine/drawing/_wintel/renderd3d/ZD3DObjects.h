// Small helpers for the device objects the Direct3D renderer holds.
#pragma once

namespace vq {

// Releases a held device object (any reference-counted object of the device layer) and
// forgets it.
template <class T>
void ReleaseD3DObject(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace vq
