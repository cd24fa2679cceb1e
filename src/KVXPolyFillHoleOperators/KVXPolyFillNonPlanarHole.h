#pragma once
// Triangulates a closed polygon of 3D points (the border of a hole that need
// not be flat) and adds the triangles to a mesh. The triangulation is chosen
// by dynamic programming over the sub-polygons, with one of two measures:
//   - AreaMeasure: the least total area;
//   - AngleAreaMeasure: first the least largest angle between the normal of a
//     new triangle and the normals of its neighbours (the other new triangles,
//     and across the border the normal given for that border edge), then the
//     least total area.
// On equal weights the split at the smallest vertex wins. Time n^3, memory
// n(n+1)/2 table entries of 4 + 2 x 8 bytes (area) or 4 + 32 + 8 bytes
// (angle-area): the weights, or their angles, are kept twice, once in the
// order the inner loop reads them.
//
// A plain class, independent of the operator framework; it keeps no
// process-wide state and runs in the caller's thread.
#include <array>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"
#include "KVXMathVector.h"
#include "KVXProgressCallback.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyFillNonPlanarHole {
 public:
  enum KindMeasure { AreaMeasure = 0, AngleAreaMeasure = 1 };

  KVXPolyFillNonPlanarHole() = default;
  // Member by member: the progress callback (not owned) is shared.
  KVXPolyFillNonPlanarHole(const KVXPolyFillNonPlanarHole&) = default;
  KVXPolyFillNonPlanarHole& operator=(const KVXPolyFillNonPlanarHole&) = default;
  ~KVXPolyFillNonPlanarHole();

  // Stores the border: iCount points in order (the polygon closes from the
  // last to the first) and one normal per point, for the border edge from that
  // point to the next (the last one for the closing edge); a null iNormals
  // stores zero vectors. KVX_E_FAIL for fewer than 3 points (the stored border
  // is kept) or a null iPoints (the stored border is emptied).
  KVXResult SetBoundaryData(int iCount, const KVXMathPoint* iPoints, const KVXMathVector* iNormals);
  // Any value other than AreaMeasure selects the angle-area measure.
  void SetMeasure(KindMeasure iMeasure) { _measure = iMeasure; }
  KindMeasure GetMeasure() const { return _measure; }
  // Not owned. A null pointer prints a warning; 0 in both cases.
  KVXResult SetProgressCallback(KVXProgressCallback* iCallback);

  // Computes the triangles of the stored border. KVX_E_FAIL, with no triangle,
  // for fewer than 3 points, a normal count that differs from the point count,
  // non-finite points or normals, points all on one line, or weights that give
  // no triangulation. KVX_E_ABORT when the callback asked to stop: no triangle
  // after a stop during the table filling; the triangles found when the stop
  // came with the final report.
  KVXResult Run();

  // The triangles of the last Run, as 0-based point indices.
  const std::vector<std::array<int, 3>>& GetTriangles() const { return _triangles; }

  // Adds the triangles of the last Run to ioMesh (each call adds them again).
  // With iVertexIds, point j is the mesh vertex at position j + 1 of the list;
  // without, one vertex is added per point, in order. Triangles of area at most
  // 1e-10 are skipped and their number printed. KVX_E_FAIL, with the mesh
  // unchanged, for fewer than 3 points, an id list of the wrong length or a
  // triangle index outside the border; KVX_E_FAIL when the mesh refuses a
  // vertex or a triangle (what was added before stays).
  KVXResult GetResult(KVXIPolyMesh& ioMesh, KVXRawCollint* iVertexIds) const;

 private:
  KindMeasure _measure = AngleAreaMeasure;
  std::vector<KVXMathPoint> _points;
  std::vector<KVXMathVector> _normals;
  std::vector<std::array<int, 3>> _triangles;
  KVXProgressCallback* _callback = nullptr;
};
