/*
 * Turns the symbolic records of triangle-triangle or triangle-plane crossings into located,
 * positioned mesh points. The triangle corners are read from the operands, and the pair of kinds
 * in a record selects either a direct copy of a vertex or a construction that is snapped to the
 * grid. The snapped result is then compared with the ends or corners it was built from, which
 * decides between vertex, bar and triangle. ConstructBooleanSegments2 runs this over the records
 * in index order before it copies the segments, because the segments refer to points by that
 * index.
 */
#include "KVXPolyBooleanTools.h"

#include <cmath>

#include "KVXFatalError.h"
#include "KVXPolyConstruction.h"

namespace {

constexpr int kVertex = KVXPolyIntersectionPoint::OnVertex;
constexpr int kBar = KVXPolyIntersectionPoint::OnBar;
constexpr int kInterior = KVXPolyIntersectionPoint::InInterior;

// Exact equality on purpose: one grid step of difference already makes two positions distinct. The
// tolerance tests further down are not used for locating points.
bool SamePosition(const KVXMathPoint& iP, const KVXMathPoint& iQ) {
  return iP.GetX() == iQ.GetX() && iP.GetY() == iQ.GetY() && iP.GetZ() == iQ.GetZ();
}

// A point constructed on the bar (a, b): an end when it snapped onto it.
void LocateOnBar(const KVXMathPoint& iPosition, const KVXMathPoint& iPa, const KVXMathPoint& iPb, int iVa, int iVb,
                 KVXPolyMPointTopo& oLocation) {
  // The first end is tested first, so if both ends share one position the point is given to iVa.
  if (SamePosition(iPosition, iPa))
    oLocation.SetVertex(iVa);
  else if (SamePosition(iPosition, iPb))
    oLocation.SetVertex(iVb);
  else
    oLocation.SetBar(iVa, iVb);
}

// A point constructed on a triangle: a corner when it snapped onto it.
void LocateOnTriangle(const KVXMathPoint& iPosition, const KVXMathPoint iP[3], const int iV[3], int iTriangle,
                      KVXPolyMPointTopo& oLocation) {
  // The first matching corner wins, so the result for coinciding corners depends on their order in
  // the triangle.
  for (int k = 0; k < 3; ++k) {
    if (SamePosition(iPosition, iP[k])) {
      oLocation.SetVertex(iV[k]);
      return;
    }
  }
  oLocation.SetTriangle(iTriangle);
}

}  // namespace

unsigned char KVXPolyBooleanTools::ArePointsWithinMergingDistance(const KVXMathPoint& iP,
                                                                  const KVXMathPoint& iQ) const {
  // This is a box test, not a Euclidean distance. With a tolerance of 3, differences of (2, 2, 2)
  // pass although the distance is about 3.46, while (3, 0, 0) fails.
  const double t = GetTolerance();
  return std::fabs(iP.GetX() - iQ.GetX()) < t && std::fabs(iP.GetY() - iQ.GetY()) < t &&
         std::fabs(iP.GetZ() - iQ.GetZ()) < t;
}

unsigned char KVXPolyBooleanTools::IsPointWithinToleranceOfBar(const KVXMathPoint& iP, const KVXMathPoint& iA,
                                                               const KVXMathPoint& iB) const {
  // The cross product with the unit direction has the length of the distance to the infinite line,
  // so the ends of the bar do not limit the test. For a = (0,0,0), b = (10,0,0) and p = (50,1,0)
  // it gives (0,0,-1), a distance of 1.
  const KVXMathVector ab = iB - iA;
  const double length = ab.Norm();
  // Coinciding ends give no direction, and dividing by their zero length would yield NaN.
  if (length == 0.0) return (iP - iA).Norm() < GetTolerance();
  return (iP - iA).Cross(ab / length).Norm() < GetTolerance();
}

unsigned char KVXPolyBooleanTools::IsPointWithinToleranceOfTriangle(const KVXMathPoint& iP, const KVXMathPoint& iA,
                                                                    const KVXMathPoint& iB,
                                                                    const KVXMathPoint& iC) const {
  const KVXMathVector n = (iB - iA).Cross(iC - iA);
  const double length = n.Norm();
  // A flat triangle has no plane to be near.
  if (!(length > 0.0)) return 0;
  // Dividing by the length of the normal turns the dot product into a distance. The triangle's
  // outline plays no part, so a point far outside it but near its plane passes.
  return std::fabs((iP - iA).Dot(n / length)) <= GetTolerance();
}

KVXResult KVXPolyBooleanTools::ConstructBarBarPoint(const KVXMathPoint& iA, const KVXMathPoint& iB,
                                                    const KVXMathPoint& iC, const KVXMathPoint& iD,
                                                    KVXMathPoint& oPoint) const {
  const KVXResult rc = KVXPolyConstruction::ConstructIntersection(iA, iB, iC, iD, oPoint);
  // The snap must come before any location test, since LocateOnBar and LocateOnTriangle compare
  // for exact equality with the ends.
  if (rc >= 0) _arithmetic->Normalize(oPoint);
  return rc;
}

KVXResult KVXPolyBooleanTools::ConstructBarTrianglePoint(const KVXMathPoint& iA, const KVXMathPoint& iB,
                                                         const KVXMathPoint& iP, const KVXMathPoint& iQ,
                                                         const KVXMathPoint& iR, KVXMathPoint& oPoint) const {
  const KVXResult rc = KVXPolyConstruction::ConstructIntersection(iA, iB, iP, iQ, iR, oPoint);
  if (rc >= 0) _arithmetic->Normalize(oPoint);
  return rc;
}

KVXResult KVXPolyBooleanTools::ConstructBarPlanePoint(const KVXMathPoint& iA, const KVXMathPoint& iB,
                                                      const KVXMathPlane& iPlane, KVXMathPoint& oPoint) const {
  const KVXResult rc = KVXPolyConstruction::ConstructIntersection(iA, iB, iPlane.GetOrigin(), iPlane.GetNormal(),
                                                                  oPoint);
  if (rc >= 0) _arithmetic->Normalize(oPoint);
  return rc;
}

// The operand index is used unchecked and must be 0 or 1. After a false result the output arrays
// may be partly filled.
bool KVXPolyBooleanTools::ReadTriangle(int iOperand, int iTriangle, int oVertices[3], KVXMathPoint oPoints[3]) const {
  const KVXPolyGriddedMeshAndBarsConst* operand = _operands[iOperand];
  if (operand == nullptr || operand->GetMesh()->GetTriangle(iTriangle, oVertices) < 0) return false;
  for (int k = 0; k < 3; ++k)
    if (operand->GetVertexPositions()->Get(oVertices[k], oPoints[k]) < 0) return false;
  return true;
}

KVXResult KVXPolyBooleanTools::ConstructIntersectionPoint(const KVXPolyIntersectionPoint& iPoint,
                                                          KVXPolyMPointTopo& oOn0, KVXPolyMPointTopo& oOn1,
                                                          KVXMathPoint& oPosition) const {
  const int t0 = iPoint.GetElement(0), t1 = iPoint.GetElement(1);
  int v0[3], v1[3];
  KVXMathPoint p0[3], p1[3];
  if (!ReadTriangle(0, t0, v0, p0) || !ReadTriangle(1, t1, v1, p1)) return KVX_E_FAIL;
  const int k0 = iPoint.GetKind(0), k1 = iPoint.GetKind(1);
  const int i = iPoint.GetLocalIndex(0), j = iPoint.GetLocalIndex(1);
  // The range is checked for both sides whatever their kind, so an interior record must carry a
  // local index from 0 to 2 as well.
  if (i < 0 || i > 2 || j < 0 || j > 2) return KVX_E_FAIL;
  // Bar i runs from corner i to the next one, wrapping round: i = 2 means the bar from corner 2 to
  // corner 0.
  const int i1 = (i + 1) % 3, j1 = (j + 1) % 3;
  // A vertex needs no construction, so its stored position is copied unchanged. When both sides
  // are vertices, the position comes from operand 0.
  if (k0 == kVertex && (k1 == kVertex || k1 == kBar || k1 == kInterior)) {
    oOn0.SetVertex(v0[i]);
    if (k1 == kVertex)
      oOn1.SetVertex(v1[j]);
    else if (k1 == kBar)
      oOn1.SetBar(v1[j], v1[j1]);
    else
      oOn1.SetTriangle(t1);
    oPosition = p0[i];
    return 0;
  }
  // A vertex on mesh 0 was handled above, so here the vertex of mesh 1 supplies the position.
  if (k1 == kVertex && (k0 == kBar || k0 == kInterior)) {
    if (k0 == kBar)
      oOn0.SetBar(v0[i], v0[i1]);
    else
      oOn0.SetTriangle(t0);
    oOn1.SetVertex(v1[j]);
    oPosition = p1[j];
    return 0;
  }
  KVXMathPoint q;
  KVXResult rc;
  if (k0 == kBar && k1 == kBar) {
    rc = ConstructBarBarPoint(p0[i], p0[i1], p1[j], p1[j1], q);
    if (rc < 0) return rc;
    // The same point is located on the two bars independently; it can become a vertex of one mesh
    // and stay inside a bar of the other.
    LocateOnBar(q, p0[i], p0[i1], v0[i], v0[i1], oOn0);
    LocateOnBar(q, p1[j], p1[j1], v1[j], v1[j1], oOn1);
  } else if (k0 == kBar && k1 == kInterior) {
    rc = ConstructBarTrianglePoint(p0[i], p0[i1], p1[0], p1[1], p1[2], q);
    if (rc < 0) return rc;
    LocateOnBar(q, p0[i], p0[i1], v0[i], v0[i1], oOn0);
    LocateOnTriangle(q, p1, v1, t1, oOn1);
  } else if (k0 == kInterior && k1 == kBar) {
    // The roles are swapped: the bar belongs to mesh 1 and the triangle to mesh 0, and the
    // locations below follow suit.
    rc = ConstructBarTrianglePoint(p1[j], p1[j1], p0[0], p0[1], p0[2], q);
    if (rc < 0) return rc;
    LocateOnTriangle(q, p0, v0, t0, oOn0);
    LocateOnBar(q, p1[j], p1[j1], v1[j], v1[j1], oOn1);
  } else if (k0 == kInterior && k1 == kInterior) {
    // Two triangle interiors meet along a segment, never in a single point.
    KVX_ASSERT(0);
    return KVX_E_FAIL;
  } else {
    return KVX_E_FAIL;
  }
  oPosition = q;
  return rc;
}

KVXResult KVXPolyBooleanTools::ConstructIntersectionPoint(const KVXPolyIntersectionPoint& iPoint,
                                                          const KVXMathPlane& iPlane, KVXPolyMPointTopo& oOn0,
                                                          KVXMathPoint& oPosition) const {
  const KVXPolyGriddedMeshAndBarsConst* operand = _operands[0];
  if (operand == nullptr) return KVX_E_FAIL;
  int v[3];
  if (operand->GetMesh()->GetTriangle(iPoint.GetElement(0), v) < 0) return KVX_E_FAIL;
  const int i = iPoint.GetLocalIndex(0);
  if (i < 0 || i > 2) return KVX_E_FAIL;
  const int i1 = (i + 1) % 3;
  // Against a plane, just the first side of the record is read, and its kind must be vertex or
  // bar; an interior kind is refused below.
  if (iPoint.GetKind(0) == kVertex) {
    const KVXResult rc = operand->GetVertexPositions()->Get(v[i], oPosition);
    oOn0.SetVertex(v[i]);
    return rc;
  }
  if (iPoint.GetKind(0) != kBar) return KVX_E_FAIL;
  KVXMathPoint a, b;
  KVXResult rc = operand->GetVertexPositions()->Get(v[i], a);
  if (rc < 0) return rc;
  rc = operand->GetVertexPositions()->Get(v[i1], b);
  if (rc < 0) return rc;
  KVXMathPoint q;
  rc = ConstructBarPlanePoint(a, b, iPlane, q);
  if (rc < 0) return rc;
  LocateOnBar(q, a, b, v[i], v[i1], oOn0);
  oPosition = q;
  return rc;
}

KVXResult KVXPolyBooleanTools::CopySegments(const KVXPolyBooleanSegments1& iSource,
                                            KVXPolyBooleanSegments2& oTarget) const {
  KVXPolyBooleanSegments1Iterator it(iSource);
  int i = 0, j = 0;
  // The index pairs are copied without translation, which holds as long as the target's points
  // were added in the order of the source.
  while (it.GetNextSegment(i, j))
    if (!oTarget.AddSegment(i, j)) return KVX_E_FAIL;
  return 0;
}

KVXResult KVXPolyBooleanTools::ConstructBooleanSegments2(const KVXPolyBooleanSegments1& iSource,
                                                         KVXPolyBooleanSegments2& oTarget) const {
  // Points already present would shift the numbering, and the copied segments would then join the
  // wrong points.
  if (oTarget.GetNbMeshPoints() != 0) return KVX_E_FAIL;
  const int n = iSource.GetNbIntersectionPoints();
  if (n == 0) return 0;
  // Intersection points are numbered from 1, hence the bounds.
  for (int k = 1; k <= n; ++k) {
    KVXPolyMPointTopo on0, on1;
    KVXMathPoint position;
    const KVXResult rc = ConstructIntersectionPoint(iSource.GetIntersectionPoint(k), on0, on1, position);
    if (rc < 0) return rc;
    oTarget.AddPoint(on0, on1, position);
  }
  return CopySegments(iSource, oTarget);
}

KVXResult KVXPolyBooleanTools::ConstructBooleanSegments2(const KVXPolyBooleanSegments1& iSource,
                                                         const KVXIPolyMesh& iMesh, const KVXMathPlane& iPlane,
                                                         KVXPolyBooleanSegments2& oTarget) const {
  // The mesh is compared by address. Triangles and positions are read through operand 0, so
  // another mesh with equal content is refused too.
  if (_operands[0] == nullptr || _operands[0]->GetMesh() != &iMesh || oTarget.GetNbMeshPoints() != 0)
    return KVX_E_FAIL;
  const int n = iSource.GetNbIntersectionPoints();
  if (n == 0) return 0;
  for (int k = 1; k <= n; ++k) {
    KVXPolyMPointTopo on0;
    KVXMathPoint position;
    const KVXResult rc = ConstructIntersectionPoint(iSource.GetIntersectionPoint(k), iPlane, on0, position);
    if (rc < 0) return rc;
    oTarget.AddPoint(on0, KVXPolyMPointTopo(), position);
  }
  return CopySegments(iSource, oTarget);
}
