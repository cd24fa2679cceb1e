/*
 * Adds up triangle normals, each weighted by the triangle's angle at the corner, and normalises
 * the sum to give a vertex its normal. The one-argument form fetches the mesh's layers and hands
 * them to the three-argument form, which checks the positions, clears the normal layer,
 * accumulates into it triangle by triangle and normalises in a last pass. ComputeVertexNormal goes
 * the other way round: it visits the facets around one vertex, sums in a local vector and writes
 * the layer once, at the end.
 */
#include "KVXPolyMeshNormalComputer.h"

#include <algorithm>
#include <cmath>

#include "KVXPolyComputeTriangleNormal.h"
#include "KVXPolyFinitePositions.h"
#include "KVXPolyTriangleUtil.h"

KVXResult KVXPolyMeshNormalComputer::ComputeVertexNormals(KVXIPolyMesh& iMesh) {
  KVXIPolySurfaceVertexPositionConstLayer* positions = iMesh.GetVertexPositionConstLayer();
  KVXIPolySurfaceVertexNormalLayer* normals = iMesh.GetVertexNormalLayer();
  KVXResult r = KVX_E_FAIL;
  if (positions && normals) r = ComputeVertexNormals(iMesh, *positions, *normals);
  // Both layers are released whether or not the computation ran, so no return may be added above.
  KVXPolyReleasePtr(positions);
  KVXPolyReleasePtr(normals);
  return r;
}

KVXResult KVXPolyMeshNormalComputer::ComputeVertexNormals(const KVXIPolyMesh& iMesh,
                                                          const KVXIPolyVertexPositionConstLayer& iPositions,
                                                          KVXIPolySurfaceVertexNormalLayer& iNormals) {
  KVXIPolyMeshTriangleVertexIterator* triangles = iMesh.GetTriangleVertexIterator();
  KVXIPolySurfaceVertexIterator* vertices = iMesh.GetVertexIterator();
  bool finite = true;
  if (triangles && vertices) {
    // A position that is not finite would spread NaN normals to its neighbours.
    for (vertices->Begin(); !vertices->End() && finite; ++*vertices) {
      KVXMathPoint p;
      // A position that cannot be read does not reject the mesh; only one that was read and is not
      // finite does.
      finite = iPositions.Get(vertices->Get(), p) < 0 || KVXPolyIsFinite(p);
    }
  }
  if (triangles && vertices && finite) {
    // The normal layer is itself the accumulator, so old normals must be cleared before the first
    // triangle is added.
    for (vertices->Begin(); !vertices->End(); ++*vertices) iNormals.Set(vertices->Get(), 0.0, 0.0, 0.0);
    for (triangles->Begin(); !triangles->End(); ++*triangles) {
      int corners[3] = {0, 0, 0};
      triangles->GetVertices(corners);
      KVXMathPoint p[3];
      for (int k = 0; k < 3; ++k) iPositions.Get(corners[k], p[k]);
      KVXMathVector n;
      KVXPolyComputeTriangleNormal(p[0], p[1], p[2], n);
      double angles[3] = {0.0, 0.0, 0.0};
      KVXPolyTriangleUtil::GetTriangleAngles(p[0], p[1], p[2], angles);
      // A triangle of extreme size overflows (NaN) or underflows (no normal):
      // measured again at the unit scale.
      const bool measured = std::isfinite(n.GetX() + n.GetY() + n.GetZ() + angles[0] + angles[1] + angles[2]) &&
                            (n.GetX() != 0.0 || n.GetY() != 0.0 || n.GetZ() != 0.0);
      // The corners are rescaled in place, and only when the first measure failed; a factor of 1.0
      // keeps that first measure.
      if (!measured && KVXPolyRescaleIfExtreme(p) != 1.0) {
        KVXPolyComputeTriangleNormal(p[0], p[1], p[2], n);
        KVXPolyTriangleUtil::GetTriangleAngles(p[0], p[1], p[2], angles);
      }
      for (int k = 0; k < 3; ++k) {
        KVXMathVector sum;
        if (iNormals.Get(corners[k], sum) < 0) continue;
        // Weighting by angle makes the sum independent of how a flat face is cut: one corner of 90
        // degrees adds 1.571 n, two of 45 degrees add 0.785 n each.
        iNormals.Set(corners[k], sum + n * angles[k]);
      }
    }
    for (vertices->Begin(); !vertices->End(); ++*vertices) {
      const int v = vertices->Get();
      KVXMathVector sum;
      if (iNormals.Get(v, sum) < 0) continue;
      sum.Normalize();
      iNormals.Set(v, sum);
    }
  }
  KVXPolyReleasePtr(triangles);
  KVXPolyReleasePtr(vertices);
  return finite ? KVX_S_OK : KVX_E_INVALIDARG;
}

KVXResult KVXPolyMeshNormalComputer::ComputeVertexNormal(const KVXIPolyMesh& iMesh, int iVertex,
                                                         const KVXIPolyVertexPositionConstLayer& iPositions,
                                                         const KVXIPolySurfaceVertexFacetNeighborhood& iNeighborhood,
                                                         KVXIPolySurfaceVertexNormalLayer& iNormals) {
  KVXRawCollint facets;
  KVXResult r = iNeighborhood.GetFacetsAroundVertex(iVertex, facets);
  if (r < 0) return r;
  KVXMathPoint position;
  r = iPositions.Get(iVertex, position);
  if (r < 0) return r;
  KVXMathVector sum;
  for (int f : facets) {
    int corners[3] = {0, 0, 0};
    r = iMesh.GetTriangle(f, corners);
    if (r < 0) return r;
    KVXMathPoint p[3];
    // Local corner of iVertex in this facet; still -1 after the loop when the facet does not touch
    // it.
    int at = -1;
    for (int k = 0; k < 3; ++k) {
      if (corners[k] == iVertex) {
        p[k] = position;
        at = k;
      } else if ((r = iPositions.Get(corners[k], p[k])) < 0) {
        return r;
      }
    }
    if (at < 0) return KVX_E_FAIL;
    KVXPolyRescaleIfExtreme(p);
    // Taken from p, not from position, so that all three corners have the same scale after the
    // possible rescaling.
    const KVXMathPoint& at0 = p[at];
    KVXMathVector n;
    KVXPolyComputeTriangleNormal(p[0], p[1], p[2], n);
    const KVXMathPoint& p1 = p[(at + 1) % 3];
    const KVXMathPoint& p2 = p[(at + 2) % 3];
    const double a2 = at0.SquareDistanceTo(p1), b2 = at0.SquareDistanceTo(p2);
    // The cosine is undefined when a side at the vertex has no length: such a
    // facet has no angle there and adds nothing.
    if (a2 == 0.0 || b2 == 0.0) continue;
    // Law of cosines: sides 3 and 4 with an opposite side of 5 give (16 + 9 - 25) / 24 = 0, a
    // right angle. Taking two roots avoids the product a2 * b2, which could overflow or underflow.
    const double cosine = (b2 + a2 - p1.SquareDistanceTo(p2)) / (2.0 * std::sqrt(a2) * std::sqrt(b2));
    // Rounding can push the cosine of a flat angle just past 1 or -1, where acos would return NaN.
    sum += n * std::acos(std::clamp(cosine, -1.0, 1.0));
  }
  sum.Normalize();
  return iNormals.Set(iVertex, sum);
}
