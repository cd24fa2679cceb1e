/*
 * Measures mesh vertices and curve points against a plane. The first class keeps the origin and
 * normal of its plane as plain doubles, and its triangle query looks for a corner on the plane
 * before it falls back on the bar query. The splitter below makes one pass over a curve, comparing
 * the distances of neighbouring points, and sorts the stretches into an on-plane and an off-plane
 * list. The two classes share no state and keep separate tolerances, 1e-6 and 0.001.
 */
#include "KVXPolyPlanarSectionUtil.h"

#include <algorithm>
#include <cmath>

#include "KVXPolyMCurve.h"
#include "KVXPolyUtil.h"

// ---- KVXPolyPlanarSectionUtil ----------------------------------------------------

KVXPolyPlanarSectionUtil::KVXPolyPlanarSectionUtil(KVXIPolyMesh* iMesh) : _mesh(iMesh) {
  if (_mesh) _mesh->AddRef();
}

KVXPolyPlanarSectionUtil::~KVXPolyPlanarSectionUtil() {
  if (_mesh) _mesh->Release();
}

void KVXPolyPlanarSectionUtil::SetPlane(const KVXMathPlane& iPlane) {
  _plane = iPlane;
  const KVXMathPoint& o = _plane.GetOrigin();
  const KVXMathDirection& n = _plane.GetNormal();
  _origin[0] = o.GetX(), _origin[1] = o.GetY(), _origin[2] = o.GetZ();
  _normal[0] = n.GetX(), _normal[1] = n.GetY(), _normal[2] = n.GetZ();
  _planeSet = true;
}

double KVXPolyPlanarSectionUtil::GetSignedDistance(const KVXMathPoint& iP) const {
  return (iP.GetX() - _origin[0]) * _normal[0] + (iP.GetY() - _origin[1]) * _normal[1] +
         (iP.GetZ() - _origin[2]) * _normal[2];
}

int KVXPolyPlanarSectionUtil::Side(double iDistance) const {
  if (iDistance > _tolerance) return 1;
  if (iDistance < -_tolerance) return -1;
  return 0;
}

bool KVXPolyPlanarSectionUtil::IntersectBar(int iVa, int iVb, KVXMathPoint& oPoint, int& oVertex) const {
  if (!_mesh || !_planeSet) return false;
  KVXMathPoint p1, p2;
  if (_mesh->GetVertexPosition(iVa, p1) < 0 || _mesh->GetVertexPosition(iVb, p2) < 0) return false;
  const double d1 = GetSignedDistance(p1), d2 = GetSignedDistance(p2);
  oVertex = 0;
  const int s1 = Side(d1), s2 = Side(d2);
  // Ends on the plane are settled before the sides are compared; otherwise a bar lying in the
  // plane, with both sides 0, would count as missed by the s1 == s2 test.
  if (s1 == 0) {
    oPoint = p1;
    oVertex = iVa;
    return true;
  }
  if (s2 == 0) {
    oPoint = p2;
    oVertex = iVb;
    return true;
  }
  if (s1 == s2) return false;
  // t is the share of the bar from iVa to the plane: d1 = 2 and d2 = -6 give 2 / 8 = 0.25, a
  // quarter of the way to iVb. Both ends lie beyond the tolerance here, so the divisor cannot be
  // zero.
  const double t = std::min(1.0, std::fabs(d1) / (std::fabs(d1) + std::fabs(d2)));
  oPoint = KVXMathPoint(p1.GetX() * (1 - t) + p2.GetX() * t, p1.GetY() * (1 - t) + p2.GetY() * t,
                        p1.GetZ() * (1 - t) + p2.GetZ() * t);
  return true;
}

bool KVXPolyPlanarSectionUtil::GetTrianglePlanePoint(int iTriangle, KVXMathPoint& oPoint, int& oA, int& oB) const {
  if (!_mesh || !_planeSet) return false;
  int v[3];
  if (!_mesh->IsTriangle(iTriangle) || _mesh->GetTriangle(iTriangle, v) < 0) return false;
  for (int k = 0; k < 3; ++k) {
    KVXMathPoint p;
    if (_mesh->GetVertexPosition(v[k], p) < 0) return false;
    // This test is strict while Side counts a distance of exactly 1e-6 as on the plane. Such a
    // corner passes here and is reported by IntersectBar below as a vertex hit.
    if (std::fabs(GetSignedDistance(p)) < _tolerance) {
      oPoint = p;
      oA = oB = v[k];
      return true;
    }
  }
  bool found = false;
  for (int k = 0; k < 3; ++k) {
    const int a = v[k], b = v[(k + 1) % 3];
    KVXMathPoint p;
    int vertex = 0;
    if (!IntersectBar(a, b, p, vertex)) continue;
    oPoint = p;
    if (vertex) {
      oA = oB = vertex;
    } else {
      oA = a;
      oB = b;
    }
    found = true;
  }
  return found;
}

// ---- KVXPolyMCurvePlaneSplitter --------------------------------------------------

void KVXPolyMCurvePlaneSplitter::RemoveDuplicatePoints(KVXListPtrKVXPolyMCurve& ioCurves) {
  for (int i = 1; i <= ioCurves.Size(); ++i)
    if (ioCurves[i]) ioCurves[i]->RemoveDuplicates();
}

bool KVXPolyMCurvePlaneSplitter::Split(KVXPolyMCurve* iCurve, KVXListPtrKVXPolyMCurve& oInPlane,
                                       KVXListPtrKVXPolyMCurve& oOffPlane) const {
  if (!iCurve) {
    RemoveDuplicatePoints(oInPlane);
    RemoveDuplicatePoints(oOffPlane);
    return false;
  }
  const int n = iCurve->GetNumPoints();
  if (n >= 2) {
    // A splitter made without a mesh builds its pieces on the mesh of the curve itself.
    KVXIPolyMesh* mesh = _mesh ? _mesh : iCurve->GetPolyMesh();
    const double t = _tolerance;
    KVXPolyMCurve* in = nullptr;
    KVXPolyMCurve* off = nullptr;
    // Starts a piece with its first point only when none is running, so a step that extends a
    // piece does not repeat its start.
    const auto open = [&](KVXPolyMCurve*& ioPiece, const KVXPolyMPoint& iFirst) {
      if (!ioPiece) {
        ioPiece = new KVXPolyMCurve(mesh);
        ioPiece->AppendPoint(iFirst);
      }
    };
    KVXPolyMPoint p, q;
    iCurve->GetMeshPoint(1, p);
    double dp = Distance(p.GetPosition(), _plane);
    for (int i = 1; i < n; ++i, p = q) {
      iCurve->GetMeshPoint(i + 1, q);
      const double dq = Distance(q.GetPosition(), _plane);
      // Six points at distances 0, 0, 5, 5, 0, 0 give the on-plane pieces 1-2 and 5-6 and the
      // off-plane piece 2-3-4-5; points 2 and 5 belong to both kinds.
      if (dp < t && dq < t) {
        open(in, p);
        in->AppendPoint(q);
      } else if (dp < t && dq > t) {
        // When the curve starts on the plane and leaves it at once, this makes a piece of the
        // single point p, so oInPlane can receive one-point curves.
        open(in, p);
        oInPlane.Append(in);
        in = nullptr;
        open(off, p);
        off->AppendPoint(q);
      } else if (dp > t && dq < t) {
        if (off) {
          // After an earlier off-plane step p is already the last point of this piece; the
          // clean-up at the end removes the repeat.
          off->AppendPoint(p);
          off->AppendPoint(q);
          oOffPlane.Append(off);
          off = nullptr;
        }
        if (in)
          in->AppendPoint(q);
        else
          open(in, q);
      } else if (dp > t && dq > t) {
        open(off, p);
        off->AppendPoint(q);
      }
      dp = dq;
    }
    // The loop hands over a stretch only when the curve changes sides, so the last one is still
    // held here and would otherwise be lost and leaked.
    if (in) oInPlane.Append(in);
    if (off) oOffPlane.Append(off);
  }
  RemoveDuplicatePoints(oInPlane);
  RemoveDuplicatePoints(oOffPlane);
  return true;
}

bool KVXPolyMCurvePlaneSplitter::GetInPlanePieces(KVXPolyMCurve* iCurve, KVXListPtrKVXPolyMCurve& oInPlane) const {
  KVXListPtrKVXPolyMCurve off;
  const bool ok = Split(iCurve, oInPlane, off);
  // Split made these curves with new and no caller sees them, so they are released here.
  KVXPolyUtil::ReleaseObjects(off);
  return ok;
}
