#pragma once
// Removes from a triangulation the triangles too large for a given alpha, in
// the manner of an alpha shape: a triangle is too large when the radius of its
// circumscribed circle exceeds alpha (a degenerate triangle always is).
//
// By default (only-filter-borders) the filter erodes from the borders inward:
// a too-large triangle goes only when it lies on the current border with a bar
// there longer than alpha or being its longest bar, so holes open from the
// outside and from existing holes; a too-large triangle enclosed by triangles
// that stay is never reached. Otherwise every too-large triangle goes.
//
// The mesh is not edited: the triangles kept come back as a new sub-mesh of it
// (KVXPolySubMesh), owned by the caller. The triangle graph is built once per
// mesh (SetMesh) and each Run filters a copy of it, so one filter can run many
// times with different alphas. The graph is a picture of the mesh when it was
// set: after editing the mesh, set it again through Flush and SetMesh.
#include <cstdint>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXMapOfIntToInt.h"
#include "KVXMathPoint.h"
#include "KVXPolyTriangleGraph.h"

class KVXPolyMeshAlphaShapeFilter {
 public:
  struct TriangleData {
    uint64_t triangle = 0;  // graph triangle index
    int longest = 0;        // longest bar (0, 1 or 2), the first of equal lengths
    // Circumradius; alpha + 1 for a degenerate triangle; alpha - 1 once the
    // triangle was removed by the erosion.
    double radius = 0.0;
    double lengths[3] = {0.0, 0.0, 0.0};  // bars (0, 1), (1, 2), (2, 0)
  };

  // Where the filter reads vertex positions (graph vertices are mesh numbers).
  class PositionGetter {
   public:
    virtual ~PositionGetter() = default;
    virtual KVXMathPoint Get(unsigned int iVertex) const = 0;
  };

  // Border mode on; no mesh.
  KVXPolyMeshAlphaShapeFilter();
  // A copy has the flag and the records of the source and its own reference on
  // the mesh, with its own graph and table built from the mesh as it is now.
  KVXPolyMeshAlphaShapeFilter(const KVXPolyMeshAlphaShapeFilter& iOther);
  KVXPolyMeshAlphaShapeFilter& operator=(const KVXPolyMeshAlphaShapeFilter& iOther);
  ~KVXPolyMeshAlphaShapeFilter();

  void SetOnlyFilterBorders(bool iOnlyFilterBorders) { _onlyFilterBorders = iOnlyFilterBorders; }

  // 1 when iMesh is already the filter's mesh (nothing done). Otherwise drops
  // what the filter held, holds iMesh with a reference and builds its triangle
  // graph: the code of the build (0 on success), KVX_E_FAIL when the graph or
  // the table cannot be made.
  KVXResult SetMesh(KVXIPolyMesh& iMesh);
  // Filters the set mesh with iAlpha. On success (0) oResult is a new
  // sub-mesh of the kept triangles. KVX_E_INVALIDARG without a mesh or for a
  // negative or NaN alpha (oResult untouched); KVX_E_FAIL when the sub-mesh cannot be made (oResult null) or
  // a mesh triangle is missing from the graph (the mesh gained triangles since
  // it was set; oResult holds the triangles added before); a failing sub-mesh
  // call's code likewise.
  KVXResult Run(double iAlpha, KVXIPolyMesh*& oResult);
  // SetMesh(iMesh) (its negative code is returned), then Run(iAlpha, oResult).
  KVXResult Run(KVXIPolyMesh& iMesh, double iAlpha, KVXIPolyMesh*& oResult);
  // Drops the mesh reference, the graph and the table.
  void Flush();

  // The steps, public for callers with a graph of their own.
  // Removes the too-large triangles from ioGraph.
  void Run(KVXPolyTriangleGraph& ioGraph, const PositionGetter& iGetter, double iAlpha);
  static TriangleData ComputeCCRadius(const KVXPolyTriangleGraph& iGraph, uint64_t iTriangle, double iAlpha,
                                      const PositionGetter& iGetter);
  // Whether the erosion takes the record's triangle: still valid, too large,
  // and on the border with a long or longest bar there.
  static bool CanPenetrate(const TriangleData& iRecord, const KVXPolyTriangleGraph& iGraph, double iAlpha);
  // Erodes from the record's triangle through its neighbours (records indexed
  // by graph triangle index).
  void PropagateAlphaFiltering(const TriangleData& iRecord, KVXPolyTriangleGraph& ioGraph, double iAlpha);

 private:
  bool _onlyFilterBorders = true;
  std::vector<TriangleData> _triangleData;
  KVXIPolyMesh* _mesh = nullptr;
  KVXPolyTriangleGraph* _graph = nullptr;
  KVXMapOfIntToInt* _table = nullptr;
};
