#pragma once
// Where a point lies on a triangle mesh: on a vertex, inside a bar or inside a
// triangle. A plain value (three ints: the type, the first index, the second
// index), copied freely. The default location is undefined (all zeros).
//
// A bar is an unordered pair: the bar (a, b) is the bar (b, a). The indices are
// not checked against any mesh.
#include "KVXGMQOutput.h"
#include "KVXResult.h"

namespace KVXPoly {
enum MeshPointType : int { eUndefined = 0, eVertex = 1, eBar = 2, eTriangle = 3 };
}  // namespace KVXPoly

class KVXPolyMPointTopo {
 public:
  KVXPolyMPointTopo() = default;
  KVXPolyMPointTopo(const KVXPolyMPointTopo&) = default;
  KVXPolyMPointTopo& operator=(const KVXPolyMPointTopo&) = default;

  // Vertex iVertex (the second index becomes 0).
  void SetVertex(int iVertex);
  // The bar (a, b), kept in the order given.
  void SetBar(int iVertexA, int iVertexB);
  // Triangle iTriangle (the second index becomes 0).
  void SetTriangle(int iTriangle);

  KVXPoly::MeshPointType GetType() const { return static_cast<KVXPoly::MeshPointType>(_type); }
  // Each gives the indices and returns 0 when the location has that type;
  // otherwise returns KVX_E_FAIL and leaves the outputs untouched.
  KVXResult GetVertex(int& oVertex) const;
  KVXResult GetBar(int& oVertexA, int& oVertexB) const;
  KVXResult GetTriangle(int& oTriangle) const;

  // Same type and same element: vertices and triangles compare their first
  // index only, bars as unordered pairs, two undefined locations are equal; a
  // type outside 0 to 3 equals nothing.
  bool operator==(const KVXPolyMPointTopo& iOther) const;
  bool operator!=(const KVXPolyMPointTopo& iOther) const { return !(*this == iOther); }

  // Writes "Vertex v ", "Bar (a, b) ", "Triangle t " or "Undefined " (no line end).
  void Print(KVXGMQOutput& ioOut) const;

 protected:
  int _type = KVXPoly::eUndefined;
  int _first = 0;
  int _second = 0;
};
