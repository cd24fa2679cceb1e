/*
 * Finds triangles that are exactly collinear and edits each out of the mesh, by a bar collapse or
 * by a new split shared with its neighbour. Run passes the mesh's triangles to
 * RunOnSelectedTriangles, which filters them with GetDegenerateTriangles and hands the rest to
 * RemoveDegenerateTriangles. Connectivity and positions are read afresh for each triangle, since
 * earlier edits can change them. A negative code stops the loop, and the two result lists then
 * describe the edits completed up to there.
 */
#include "KVXPolyRemoveDegenerateTrianglesOper.h"

#include "KVXFatalError.h"
#include "KVXGMQOutput.h"
#include "KVXMathPoint.h"
#include "KVXPolyBarCollapseOper.h"
#include "KVXPolyRunGuard.h"

namespace {

constexpr const char* kWhere = "KVXPolyRemoveDegenerateTrianglesOper::RemoveDegenerateTriangles: ";

bool StrictlyBetween(double iValue, double iA, double iB) {
  return (iA < iValue && iValue < iB) || (iB < iValue && iValue < iA);
}

// Assumes three collinear points: along a line each coordinate either stays constant or moves one
// way, so being strictly between on one axis settles it. For x values 0, 1, 3 with equal y and z,
// the x axis alone picks the point at 1.
bool IsMiddle(const KVXMathPoint& iM, const KVXMathPoint& iA, const KVXMathPoint& iB) {
  return StrictlyBetween(iM.GetX(), iA.GetX(), iB.GetX()) || StrictlyBetween(iM.GetY(), iA.GetY(), iB.GetY()) ||
         StrictlyBetween(iM.GetZ(), iA.GetZ(), iB.GetZ());
}

}  // namespace

KVXPolyRemoveDegenerateTrianglesOper::KVXPolyRemoveDegenerateTrianglesOper(KVXPolyExactArithmetic* iExactArithmetic)
    : _exactArithmetic(iExactArithmetic) {
  KVX_ASSERT(iExactArithmetic);
}

KVXPolyRemoveDegenerateTrianglesOper::~KVXPolyRemoveDegenerateTrianglesOper() = default;

KVXResult KVXPolyRemoveDegenerateTrianglesOper::Run() {
  return KVXPolyGuardedRun("KVXPolyRemoveDegenerateTrianglesOper::Run", [&]() -> KVXResult {
    KVXRawCollint triangles;
    if (_polyMesh) {
      const KVXResult got = _polyMesh->GetTriangles(triangles);
      if (got < 0) return got;
    }
    return RunOnSelectedTriangles(triangles);
  });
}

KVXResult KVXPolyRemoveDegenerateTrianglesOper::RunOnSelectedTriangles(const KVXRawCollint& iTriangles) {
  return KVXPolyGuardedRun("KVXPolyRemoveDegenerateTrianglesOper::RunOnSelectedTriangles", [&]() -> KVXResult {
    KVXRawCollint degenerate;
    GetDegenerateTriangles(iTriangles, degenerate);
    return RemoveDegenerateTriangles(degenerate);
  });
}

void KVXPolyRemoveDegenerateTrianglesOper::GetDegenerateTriangles(const KVXRawCollint& iTriangles,
                                                                  KVXRawCollint& oDegenerate) const {
  oDegenerate.RemoveAll();
  if (!_exactArithmetic || !_polyMesh) return;
  for (int i = 1; i <= iTriangles.Size(); ++i) {
    const int t = iTriangles[i];
    if (!_polyMesh->IsTriangle(t)) continue;
    KVXMathPoint p[3];
    if (_polyMesh->GetTrianglePositions(t, p) < 0) continue;
    if (_exactArithmetic->AreColinear(p[0], p[1], p[2])) oDegenerate.Append(t);
  }
}

KVXResult KVXPolyRemoveDegenerateTrianglesOper::RemoveDegenerateTriangles(const KVXRawCollint& iTriangles) {
  _deletedTriangles.RemoveAll();
  _newTriangles.RemoveAll();
  if (!_topoUtil) return KVX_S_OK;
  KVXPolyBarCollapseOper collapser(_polyMesh);
  // The triangles treated here are flat and the bar to collapse has zero length, which are cases a
  // normal or size check could refuse.
  collapser.SetCheckNormals(0);
  collapser.SetCheckSizes(0);

  KVXResult result = KVX_S_OK;
  for (int i = 1; i <= iTriangles.Size() && result >= 0; ++i) {
    const int t = iTriangles[i];
    // The list was drawn up before the first edit, so a collapse or split for an earlier entry may
    // already have removed this triangle.
    if (!_polyMesh->IsTriangle(t)) continue;
    int w[3];
    int neighbours[3];
    result = _polyMesh->GetTriangleAndNeighbors(t, w, neighbours);
    if (result < 0) break;
    KVXMathPoint p[3];
    for (int k = 0; k < 3 && result >= 0; ++k) result = _polyMesh->GetVertexPosition(w[k], p[k]);
    if (result < 0) break;

    int equal = -1;
    for (int k = 0; k < 3 && equal < 0; ++k)
      if (p[k] == p[(k + 1) % 3]) equal = k;
    if (equal >= 0) {
      const int a = w[equal];
      const int b = w[(equal + 1) % 3];
      // Both ends share this position, so the collapse shifts neither of them. For equal = 2 the
      // bar runs from w[2] to w[0].
      collapser.SetBarToCollapse(a, b, p[equal]);
      result = collapser.Run();
      if (result < 0) {
        KVXGMQOutput::GetOut() << kWhere << "Failed to collapse Bar (" << a << ", " << b << ") for Triangle " << t
                               << "\n";
        break;
      }
      int triangle0 = 0, triangle1 = 0, vertex0 = 0, vertex1 = 0, nbRemovedTriangles = 0;
      collapser.GetCollapseResults(triangle0, triangle1, vertex0, vertex1, nbRemovedTriangles);
      KVX_ASSERT(nbRemovedTriangles);
      KVX_ASSERT_TEXT(triangle0 == t || triangle1 == t, "triangle0 == triangle || triangle1 == triangle");
      if (triangle0) _deletedTriangles.Append(triangle0);
      if (triangle1) _deletedTriangles.Append(triangle1);
      continue;
    }

    int middle = -1;
    for (int k = 0; k < 3 && middle < 0; ++k)
      if (IsMiddle(p[k], p[(k + 1) % 3], p[(k + 2) % 3])) middle = k;
    if (middle < 0) {
      KVXGMQOutput::GetOut() << kWhere << "Failed to degenerate triangle: " << t << "\n";
      result = KVX_E_FAIL;
      break;
    }
    // pv and qv follow m in the winding of t, so t runs its long side from pv to qv and a
    // consistently oriented neighbour runs it from qv to pv.
    const int m = w[middle];
    const int pv = w[(middle + 1) % 3];
    const int qv = w[(middle + 2) % 3];

    int barTriangle1 = 0, barTriangle2 = 0;
    result = _polyMesh->GetBarTriangles(pv, qv, barTriangle1, barTriangle2);
    if (result < 0) break;
    // The triangle running the bar the other way is the one the split keeps
    // consistently oriented; take it first.
    const int neighbour = barTriangle2 && barTriangle2 != t ? barTriangle2 : (barTriangle1 != t ? barTriangle1 : 0);
    int opposite = 0;
    if (neighbour) {
      result = _topoUtil->GetOppositeVertex(neighbour, pv, qv, opposite);
      if (result < 0) break;
    }
    // A neighbour through the middle vertex is the flat triangle reversed:
    // both go and nothing is left to split. Otherwise the two new triangles
    // come first, so that a refused edit is undone by removals and the mesh
    // keeps no hole.
    const bool split = neighbour && opposite != m;
    int added1 = 0, added2 = 0;
    if (split) {
      // The outer bars keep their direction. With m = 5, pv = 6, qv = 7 and opposite = 8, the flat
      // triangle (5, 6, 7) and its neighbour (7, 6, 8) become (6, 8, 5) and (7, 5, 8): bars 5-6,
      // 7-5, 6-8 and 8-7 run as before, and the long side 6-7 gives way to 5-8.
      result = _polyMesh->AddTriangle(pv, opposite, m, added1);
      if (result >= 0) result = _polyMesh->AddTriangle(qv, m, opposite, added2);
      if (result < 0) {
        if (added1 > 0) _polyMesh->RemoveTriangle(added1, 0);
        break;
      }
    }
    // Read while t still exists, since putting it back after a failed removal of the neighbour
    // needs the tag.
    const int tag = _polyMesh->GetTriangleTag(t);
    result = _polyMesh->RemoveTriangle(t, 0);
    if (result >= 0 && neighbour) {
      result = _polyMesh->RemoveTriangle(neighbour, 0);
      // The flat triangle comes back, under a new number.
      int back = 0;
      if (result < 0) _polyMesh->AddTriangleWithTag(w[0], w[1], w[2], tag, back);
    }
    if (result < 0) {
      // Numbers above 0 mark triangles that were really added; without a split both are still 0
      // and there is nothing to take back.
      if (added2 > 0) _polyMesh->RemoveTriangle(added2, 0);
      if (added1 > 0) _polyMesh->RemoveTriangle(added1, 0);
      break;
    }
    // Recorded only after the whole replacement has succeeded, so an undone split leaves no trace
    // in the result lists.
    _deletedTriangles.Append(t);
    if (neighbour) _deletedTriangles.Append(neighbour);
    if (split) {
      _newTriangles.Append(added1);
      _newTriangles.Append(added2);
    }
  }
  if (result < 0) return result;
  // A split through the middle vertex of a flat run of triangles may make
  // flat triangles again (all collinear, the mesh has nothing else to give):
  // the run did not reach its goal.
  KVXRawCollint stillDegenerate;
  // _newTriangles may name triangles that a later step deleted; GetDegenerateTriangles passes over
  // those. A new triangle is flat again when the opposite vertex lies on the same line, for
  // example pv, m, qv and opposite at x = 0, 1, 3 and 5.
  GetDegenerateTriangles(_newTriangles, stillDegenerate);
  return stillDegenerate.Size() > 0 ? KVX_S_FALSE : KVX_S_OK;
}
