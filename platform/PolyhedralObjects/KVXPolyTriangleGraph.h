#pragma once
// Triangles of a mesh as a graph: triangle i (0-based, consecutive in the
// mesh's triangle iterator order) holds the mesh numbers of its three vertices
// and three links. Link k is the triangle across the bar opposite vertex k
// (the bar from vertex k+1 to vertex k+2), negative when there is none. Only a
// bar with exactly two triangles links them: a border bar and a bar of three
// or more triangles both give no link, so links are always mutual.
//
// Removing a triangle marks it invalid and cuts the links to it, so that its
// neighbours find a border there. Indices are never reused. A copy is an
// independent graph.
#include <array>
#include <cstdint>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXMapOfIntToInt.h"

class KVXPolyTriangleGraph {
 public:
  // iSizeHint: the expected number of triangles.
  explicit KVXPolyTriangleGraph(int iSizeHint = 0);

  // Replaces the graph by the triangles of iMesh and fills ioTable with mesh
  // triangle number -> graph index (entries already there stay unless a
  // triangle overwrites them). Returns 0; KVX_E_POINTER when the mesh gives no
  // triangle iterator; a failing mesh query's code (the graph is then empty).
  long BuildFromMesh(const KVXIPolyMesh& iMesh, KVXMapOfIntToInt& ioTable);

  // The largest index ever given (valid or not), -1 for an empty graph.
  int64_t GetMaxTriangleIndex() const { return static_cast<int64_t>(_triangles.size()) - 1; }
  // False for an index out of range or a removed triangle.
  bool IsTriangleValid(uint64_t iTriangle) const;
  // The three vertices (mesh numbers); false (outputs untouched) for an index
  // out of range.
  bool GetTriangleVertices(uint64_t iTriangle, unsigned int oVertices[3]) const;
  // The three links; false (outputs untouched) for an index out of range.
  bool GetTriangleLinks(uint64_t iTriangle, int64_t oLinks[3]) const;
  // Marks the triangle removed and cuts its links both ways. False when it was
  // not a valid triangle.
  bool RemoveTriangle(uint64_t iTriangle);

 private:
  struct Triangle {
    std::array<unsigned int, 3> vertices{};
    std::array<int64_t, 3> links{-1, -1, -1};
    bool valid = true;
  };
  std::vector<Triangle> _triangles;
};
