/*
 * Holds the curve's point list and implements its access, editing, resampling, tests, measures and
 * printing. IsRegular is the central test: it asks the mesh helper for a triangle common to each
 * consecutive pair, and IsAVertexPath, SuperSample and Print rely on it. The editing methods for
 * single points do not repeat that test, so a caller that needs a regular curve must ask again
 * after a change. Methods that rebuild the list fill a separate one and move it into place once it
 * is complete, so a refusal on the way leaves the old points.
 */
#include "KVXPolyMCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "KVXPolyMPointTopoUtil.h"
#include "KVXPolyMPointUtil.h"
#include "KVXPolyTopoUtil.h"

namespace {

bool IsEnd(int iVertex, int iBarA, int iBarB) { return iVertex == iBarA || iVertex == iBarB; }

// The element on which the points inserted between two consecutive points of
// a regular curve lie: their bar when both are on it, else the triangle both
// are on. False when the platform finds no such triangle.
bool GetCommonLocation(const KVXPolyTopoUtil& iTopo, const KVXPolyMPointTopo& iP, const KVXPolyMPointTopo& iQ,
                       KVXPolyMPointTopo& oLocation) {
  int v = 0, w = 0, a = 0, b = 0, c = 0, d = 0, t = 0;
  const KVXPoly::MeshPointType pType = iP.GetType(), qType = iQ.GetType();
  // A point inside a triangle settles the answer, because no other triangle can hold it. The other
  // point is not checked against t: the caller must already know that the pair shares a triangle,
  // as SuperSample does by testing IsRegular first.
  if (pType == KVXPoly::eTriangle) {
    iP.GetTriangle(t);
    oLocation.SetTriangle(t);
    return true;
  }
  if (qType == KVXPoly::eTriangle && (pType == KVXPoly::eVertex || pType == KVXPoly::eBar)) {
    iQ.GetTriangle(t);
    oLocation.SetTriangle(t);
    return true;
  }
  // Two different vertices of one triangle are joined by a bar, so the mesh need not be asked:
  // vertices 4 and 9 give bar (4, 9).
  if (pType == KVXPoly::eVertex && qType == KVXPoly::eVertex) {
    iP.GetVertex(v);
    iQ.GetVertex(w);
    // The same vertex at two positions: the new points stay on that vertex.
    if (v == w)
      oLocation.SetVertex(v);
    else
      oLocation.SetBar(v, w);
    return true;
  }
  if ((pType == KVXPoly::eVertex && qType == KVXPoly::eBar) || (pType == KVXPoly::eBar && qType == KVXPoly::eVertex)) {
    const KVXPolyMPointTopo& vertex = pType == KVXPoly::eVertex ? iP : iQ;
    const KVXPolyMPointTopo& bar = pType == KVXPoly::eBar ? iP : iQ;
    vertex.GetVertex(v);
    bar.GetBar(a, b);
    // With bar (4, 9), vertex 4 is an end and the new points stay on the bar. Vertex 12 is not, so
    // the segment crosses a triangle that the mesh has to find.
    if (IsEnd(v, a, b)) {
      oLocation.SetBar(a, b);
      return true;
    }
    // A negative return and a triangle number of 0 both count as not found.
    if (iTopo.CheckSameTriangleVertexBar(v, a, b, t) < 0 || t == 0) return false;
    oLocation.SetTriangle(t);
    return true;
  }
  if (pType == KVXPoly::eBar && qType == KVXPoly::eBar) {
    iP.GetBar(a, b);
    iQ.GetBar(c, d);
    // The order of the two ends does not matter: (4, 9) and (9, 4) are the same bar.
    if ((a == c && b == d) || (a == d && b == c)) {
      oLocation.SetBar(a, b);
      return true;
    }
    if (iTopo.CheckSameTriangleBarBar(a, b, c, d, t) < 0 || t == 0) return false;
    oLocation.SetTriangle(t);
    return true;
  }
  return false;
}

}  // namespace

const KVXMetaClass* KVXPolyMCurve::meta_object = nullptr;

KVXPolyMCurve::KVXPolyMCurve(KVXIPolyMesh* iMesh) : _mesh(iMesh) {}

KVXPolyMCurve::KVXPolyMCurve(const KVXPolyMCurve& iOther)
    : KVXBaseUnknown(iOther), _mesh(iOther._mesh), _points(iOther._points) {}

KVXPolyMCurve& KVXPolyMCurve::operator=(const KVXPolyMCurve& iOther) {
  // Without this test, emptying _points below would destroy the very points to be copied.
  if (this == &iOther) return *this;
  _points.RemoveAll();
  _mesh = iOther._mesh;
  _points.Append(iOther._points);
  return *this;
}

KVXPolyMCurve::~KVXPolyMCurve() { _mesh = nullptr; }

const KVXMetaClass* KVXPolyMCurve::MetaObject() {
  // The local static runs the registration once, on the first call, and leaves the same pointer in
  // meta_object.
  static const KVXMetaClass* record = meta_object = fct_RetrieveMetaObject(
      "KVXPolyMCurve", 1, KVXBaseUnknown::ClassMetaObject(), "KVXNull", "PolyhedralOperators", 64);
  return record;
}

const KVXMetaClass* KVXPolyMCurve::GetMetaObject() const { return MetaObject(); }

const char* KVXPolyMCurve::ClassId() { return MetaObject()->GetName(); }

// ---- Access ------------------------------------------------------------------

bool KVXPolyMCurve::GetMeshPoint(int iIndex, KVXPolyMPoint& oPoint) const {
  if (!KVX_ASSERT(iIndex >= 1 && iIndex <= GetNumPoints())) return false;
  oPoint = _points[iIndex];
  return true;
}

bool KVXPolyMCurve::SetMeshPoint(int iIndex, const KVXPolyMPoint& iPoint) {
  if (!KVX_ASSERT(iIndex >= 1 && iIndex <= GetNumPoints())) return false;
  _points[iIndex] = iPoint;
  return true;
}

bool KVXPolyMCurve::GetPoint(int iIndex, KVXMathPoint& oPosition) const {
  if (!KVX_ASSERT(iIndex >= 1 && iIndex <= GetNumPoints())) return false;
  _points[iIndex].GetPosition(oPosition);
  return true;
}

bool KVXPolyMCurve::GetStartPoint(KVXPolyMPoint& oPoint) const {
  if (GetNumPoints() == 0) return false;
  oPoint = _points[1];
  return true;
}

bool KVXPolyMCurve::GetEndPoint(KVXPolyMPoint& oPoint) const {
  if (GetNumPoints() == 0) return false;
  oPoint = _points[GetNumPoints()];
  return true;
}

bool KVXPolyMCurve::GetNextPoint(int iIndex, KVXPolyMPoint& oPoint) const {
  if (!KVX_ASSERT(iIndex >= 1 && iIndex <= GetNumPoints())) return false;
  if (iIndex < GetNumPoints()) {
    oPoint = _points[iIndex + 1];
    return true;
  }
  if (!IsClosedLoop()) return false;
  // The last point of a loop repeats the first, so this step gives a point equal to the one at
  // iIndex. On P Q R P, the point after position 4 is P, not Q.
  oPoint = _points[1];
  return true;
}

bool KVXPolyMCurve::GetPreviousPoint(int iIndex, KVXPolyMPoint& oPoint) const {
  if (!KVX_ASSERT(iIndex >= 1 && iIndex <= GetNumPoints())) return false;
  if (iIndex > 1) {
    oPoint = _points[iIndex - 1];
    return true;
  }
  if (!IsClosedLoop()) return false;
  oPoint = _points[GetNumPoints()];
  return true;
}

bool KVXPolyMCurve::GetVertexPath(KVXRawCollint& oVertices) const {
  oVertices.RemoveAll();
  oVertices.Reserve(GetNumPoints());
  // Kept outside the loop so that a point that is no vertex repeats the index before it: vertex 5,
  // a bar, vertex 8 give 5, 5, 8.
  int last = 0;
  for (const KVXPolyMPoint& p : _points) {
    p.GetVertex(last);
    oVertices.Append(last);
  }
  return true;
}

bool KVXPolyMCurve::GetPoints(KVXMathSetOfPoints& oPoints) const {
  const int n = GetNumPoints();
  if (n == 0) return false;
  oPoints.SetNumberOfPoints(n);
  for (int i = 1; i <= n; ++i) oPoints.SetPoint(_points[i].GetPosition(), i - 1);
  return true;
}

// ---- Editing -----------------------------------------------------------------

bool KVXPolyMCurve::AppendPoint(const KVXPolyMPoint& iPoint) {
  _points.Append(iPoint);
  return true;
}

bool KVXPolyMCurve::PrependPoint(const KVXPolyMPoint& iPoint) {
  _points.InsertAt(1, iPoint);
  return true;
}

bool KVXPolyMCurve::InsertPoint(int iIndex, const KVXPolyMPoint& iPoint) {
  if (!KVX_ASSERT(1 <= iIndex && iIndex <= GetNumPoints () + 1)) return false;
  _points.InsertAt(iIndex, iPoint);
  return true;
}

bool KVXPolyMCurve::RemovePoint(int iIndex) {
  if (!KVX_ASSERT(1 <= iIndex && iIndex <= GetNumPoints ())) return false;
  _points.RemovePosition(iIndex);
  return true;
}

void KVXPolyMCurve::RemoveAllPoints() { _points.RemoveAll(); }

// Compares with the last point kept, not with the direct neighbour, because equality within a
// tolerance does not carry over from pair to pair. On one bar with a tolerance of 0.001, positions
// 0, 0.0008 and 0.0016 keep the first and the third; comparing neighbours would have dropped both
// later ones.
bool KVXPolyMCurve::RemoveDuplicates() {
  const int n = GetNumPoints();
  if (n < 2) return true;
  KVXListValKVXPolyMPoint kept(n);
  kept.Append(_points[1]);
  for (int i = 2; i <= n; ++i)
    if (_points[i] != kept[kept.Size()]) kept.Append(_points[i]);
  _points = std::move(kept);
  return true;
}

bool KVXPolyMCurve::Reverse() {
  if (GetNumPoints() == 0) return false;
  std::reverse(_points.begin(), _points.end());
  return true;
}

bool KVXPolyMCurve::GetSubMeshCurve(int iStart, int iEnd, KVXPolyMCurve& oCurve) const {
  if (iStart < 1 || iStart > iEnd || iEnd > GetNumPoints()) return false;
  // The stretch is copied out before oCurve changes, since oCurve may be this curve and its points
  // would otherwise be lost while being read.
  KVXListValKVXPolyMPoint stretch(iEnd - iStart + 1);
  for (int i = iStart; i <= iEnd; ++i) stretch.Append(_points[i]);
  oCurve._points = std::move(stretch);
  return true;
}

bool KVXPolyMCurve::SuperSample(double iStep) {
  const int n = GetNumPoints();
  // A step that is not positive (or not a number) would never end the
  // insertion loop below.
  if (!(iStep > 0.0) || n < 2 || !IsRegular()) return false;
  const KVXPolyTopoUtil topo(_mesh);
  KVXListValKVXPolyMPoint sampled(n);
  for (int i = 1; i < n; ++i) {
    const KVXPolyMPoint& p = _points[i];
    const KVXPolyMPoint& q = _points[i + 1];
    sampled.Append(p);
    const double d = p.GetPosition().DistanceTo(q.GetPosition());
    // The negated test also passes over a gap whose length is not a number; an infinite length
    // goes on to the next line and is refused.
    if (!(d > iStep)) continue;
    if (!std::isfinite(d)) return false;
    // The points go into an int-sized list: a step so small that they would
    // overflow it is as unusable as a step of zero (the loop would run on
    // until memory ran out).
    if (d / iStep >= static_cast<double>(std::numeric_limits<int>::max() - sampled.Size() - (n - i))) return false;
    KVXPolyMPoint meshPoint;
    // One location serves the whole gap; only the position changes from one inserted point to the
    // next.
    if (!GetCommonLocation(topo, p, q, meshPoint)) return false;
    if (!KVX_ASSERT(meshPoint.GetType() != KVXPoly::eUndefined)) return false;
    const KVXMathVector u = (q.GetPosition() - p.GetPosition()) / d;
    // Each position is computed from p with a whole number of steps, so rounding does not add up
    // along the gap. The strict comparison leaves q out: d = 1 with a step of 0.25 inserts points
    // at 0.25, 0.5 and 0.75, and a step of 0.4 inserts 0.4 and 0.8, leaving a last gap of 0.2.
    for (double k = 1.0; k * iStep < d; k += 1.0) {
      meshPoint.SetPosition(p.GetPosition() + u * (k * iStep));
      sampled.Append(meshPoint);
    }
  }
  // Each pass adds only the first point of its gap, so the end of the curve is still to be added.
  sampled.Append(_points[n]);
  _points = std::move(sampled);
  // A very small step can produce neighbours that compare equal. Merging them makes new pairs
  // adjacent, so regularity is tested again on the result.
  RemoveDuplicates();
  return IsRegular();
}

// ---- Tests and geometry ------------------------------------------------------

bool KVXPolyMCurve::IsRegular(KVXRawCollint* oTriangles) const {
  const KVXPolyMPointTopoUtil util(_mesh);
  const int n = GetNumPoints();
  bool regular = true;
  for (int i = 1; i < n; ++i) {
    int t = 0;
    // A negative result means no common triangle. Such a pair adds nothing to oTriangles, so on an
    // irregular curve the entries no longer match the pairs by position: 4 points whose middle
    // pair fails give 2 triangles for 3 pairs.
    if (util.SameTriangle(_points[i], _points[i + 1], t) >= 0) {
      if (oTriangles) oTriangles->Append(t);
    } else {
      regular = false;
      if (!oTriangles) return false;
    }
  }
  return regular;
}

bool KVXPolyMCurve::IsAVertexPath() const {
  for (const KVXPolyMPoint& p : _points)
    if (p.GetType() != KVXPoly::eVertex) return false;
  return IsRegular();
}

bool KVXPolyMCurve::IsClosedLoop() const {
  const int n = GetNumPoints();
  // The count is tested first so that an empty list is never indexed. Two equal points already
  // form a loop.
  return n >= 2 && _points[1] == _points[n];
}

double KVXPolyMCurve::GetLength() const {
  double length = 0.0;
  for (int i = 1; i < GetNumPoints(); ++i) length += _points[i].GetPosition().DistanceTo(_points[i + 1].GetPosition());
  return length;
}

bool KVXPolyMCurve::GetBox(KVXMathBox& oBox) const {
  if (GetNumPoints() == 0) return false;
  oBox.SetToEmpty();
  for (const KVXPolyMPoint& p : _points) oBox.AddInside(p.GetPosition());
  return true;
}

bool KVXPolyMCurve::GetMeshPointNormal(int index, KVXMathVector& oNormal) const {
  if (!KVX_ASSERT(index >= 1 && index <= GetNumPoints ())) return false;
  // The helper signals failure with a negative value, which becomes false here.
  return KVXPolyMPointUtil(_mesh).GetMeshPointNormal(_points[index], oNormal) >= 0;
}

// ---- Printing ----------------------------------------------------------------

void KVXPolyMCurve::Print(KVXGMQOutput& ioOut) const {
  const int n = GetNumPoints();
  ioOut << "Poly Mesh Curve" << "\n";
  ioOut << "Number of points: " << n << "\n";
  // This test reads the mesh, so the mesh must still be alive even for printing.
  if (IsRegular()) ioOut << "Curve is regular." << "\n";
  for (int i = 1; i <= n; ++i) {
    ioOut << i << ":";
    _points[i].Print(ioOut);
  }
  ioOut << "End curve." << "\n";
}

bool KVXPolyMCurve::PrintForDebug(KVXGMQOutput& ioOut) const {
  // A double needs 17 significant digits to be read back exactly, so 20 lose nothing.
  const std::streamsize former = ioOut.precision(20);
  const int n = GetNumPoints();
  ioOut << n << "\n";
  for (const KVXPolyMPoint& p : _points) {
    int a = 0, b = 0;
    switch (p.GetType()) {
      case KVXPoly::eVertex:
        p.GetVertex(a);
        ioOut << "vertex " << a << " ";
        break;
      case KVXPoly::eBar:
        p.GetBar(a, b);
        ioOut << "bar " << a << " " << b << " ";
        break;
      case KVXPoly::eTriangle:
        p.GetTriangle(a);
        ioOut << "triangle " << a << " ";
        break;
      // A point of any other type gets no location words; its line holds just the three
      // coordinates.
      default:
        break;
    }
    const KVXMathPoint& x = p.GetPosition();
    ioOut << x.GetX() << " " << x.GetY() << " " << x.GetZ() << "\n";
  }
  ioOut << "\n";
  ioOut.precision(former);
  return true;
}
