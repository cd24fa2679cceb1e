#pragma once
// Per-vertex normals addressed by an index: a vertex may hold several normals,
// one per index. Meshes use the triangle tag as the index: a triangle's three
// corners read the normal of its tag at each of its vertices, so a vertex has
// one normal for each distinct tag of its triangles (a crease vertex two or
// more, a smooth one a single normal).
//
// Reference-counted (a new layer has one reference). Vertices are indices from
// 1; the layer grows with the largest vertex given to Set. Getters answer
// KVX_E_INVALIDARG for a vertex below 1 and KVX_E_FAIL for a (vertex, index)
// pair that holds no normal.
#include <vector>

#include "KVXMathVector.h"
#include "KVXPolyRefCounted.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolySurfaceVertexNNormalsLayer : public KVXPolyRefCounted {
 public:
  static KVXPolySurfaceVertexNNormalsLayer* New();

  KVXResult Get(int iVertex, int iIndex, KVXMathVector& oNormal) const;
  // Adds or overwrites the normal of (vertex, index).
  KVXResult Set(int iVertex, int iIndex, const KVXMathVector& iNormal);
  // Drops the normal of (vertex, index): 0 when dropped, KVX_S_FALSE when there
  // was none.
  KVXResult Unset(int iVertex, int iIndex);
  // Replaces oIndices by the indices that hold a normal at the vertex, in the
  // order they were first set (empty, with 0, when none).
  KVXResult GetIndices(int iVertex, KVXRawCollint& oIndices) const;
  int GetNbNormals(int iVertex) const;

  // Drops every normal of the vertex.
  void RemoveVertex(int iVertex);
  // Renumbers the vertices: iVertexMap[old] is the new index, 0 to drop.
  void Renumber(const KVXRawCollint& iVertexMap);
  void Clear();

 protected:
  KVXPolySurfaceVertexNNormalsLayer() = default;
  ~KVXPolySurfaceVertexNNormalsLayer() override = default;

 private:
  struct Entry {
    int index;
    double xyz[3];
  };
  const std::vector<Entry>* Find(int iVertex) const;
  // Vertex v at position v - 1; most vertices hold one or two normals.
  std::vector<std::vector<Entry>> _normals;
};
