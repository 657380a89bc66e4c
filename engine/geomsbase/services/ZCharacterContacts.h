// The triangles a moving character touched during its last sweep (ZCharacterSweep), kept by the
// character between sweeps: at most three, the grounded flag and the floor's surface id.
//
// A contact stores its triangle with the touched feature first: a vertex contact's vertex is
// corner 0, an edge contact's edge runs from corner 0 to corner 1; the triangle is turned
// cyclically to get there, so its winding is kept. Corners are in the frame of the query box
// the sweep ran in. A contact added while three are held overwrites the first one.
#pragma once

#include <cstdint>

#include "engine/zstdlib/math/ZVec.h"

namespace vq {

class ZBaseGeom;

// Which feature of a triangle touched, as bits; corners numbered as the triangle was gathered.
enum ZContactKind : std::int32_t {
  kContactEdge01 = 1,
  kContactEdge12 = 2,
  kContactEdge20 = 4,
  kContactVertex0 = 8,
  kContactVertex1 = 16,
  kContactVertex2 = 32,
  kContactFace = 64,
};
constexpr std::int32_t kContactEdges = kContactEdge01 | kContactEdge12 | kContactEdge20;
constexpr std::int32_t kContactVertices = kContactVertex0 | kContactVertex1 | kContactVertex2;

struct ZCollisionContact {
  std::int32_t m_nKind = 0;           // a ZContactKind
  std::int32_t m_nTriangleIndex = 0;  // triangle within its block plus the block's index base
  ZVec3 m_Corners[3]{};               // query box frame, touched feature first
  ZBaseGeom* m_pRecord = nullptr;     // the geom record whose mesh the block came from
  std::uint32_t m_nEntryWord0 = 0;    // strip entry word 0 of the block
  std::uint32_t m_nEntryPrim = 0;     // strip entry word 1 (prim handle)
};

struct ZCharacterContacts {
  static constexpr int kMaxContacts = 3;

  std::int32_t m_nContacts = 0;  // valid entries of m_Contacts, 0 to 3
  ZCollisionContact m_Contacts[kMaxContacts];
  std::int32_t m_nFloorSurface = 0;  // surface id of the last floor touched
  bool m_bKeepContacts = false;      // a new sweep adds to the list instead of clearing it
  bool m_bGrounded = false;          // stood on a floor contact during the last sweep

  // Appends, or overwrites the first entry when three are held.
  void Add(const ZCollisionContact& contact) {
    if (m_nContacts >= kMaxContacts) {
      m_Contacts[0] = contact;
    } else {
      m_Contacts[m_nContacts++] = contact;
    }
  }
};

// The geom a character leans on: `current` when there are no contacts or one of them is on
// it, otherwise the record of the last contact.
inline ZBaseGeom* PickContactGeom(const ZCharacterContacts& contacts, ZBaseGeom* current) {
  if (contacts.m_nContacts <= 0) return current;
  for (int i = 0; i < contacts.m_nContacts; ++i) {
    if (contacts.m_Contacts[i].m_pRecord == current) return current;
  }
  return contacts.m_Contacts[contacts.m_nContacts - 1].m_pRecord;
}

}  // namespace vq
