#include "KVXPolyTriangleTessellateOperator.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "KVXFatalError.h"
#include "KVXMathPlane.h"
#include "KVXMathSetOfPoints.h"
#include "KVXPolyTriangulateOperator.h"

namespace {

// Side k runs from corner k to corner (k + 1) mod 3; the index of the side
// whose corners are the bar's ends, -1 when none is.
int SideOfBar(const int iVertices[3], int iA, int iB) {
  for (int k = 0; k < 3; ++k) {
    const int u = iVertices[k], v = iVertices[(k + 1) % 3];
    if ((iA == u && iB == v) || (iA == v && iB == u)) return k;
  }
  return -1;
}

int CornerOfVertex(const int iVertices[3], int iV) {
  for (int k = 0; k < 3; ++k)
    if (iVertices[k] == iV) return k;
  return -1;
}

// Stable insertion sort: an entry moves left past the neighbours that
// compare strictly greater.
template <class Greater>
void InsertionSort(KVXListValMeshPointRecord& ioList, Greater iGreater) {
  for (int i = 2; i <= ioList.Size(); ++i) {
    const MeshPointRecord moving = ioList[i];
    int j = i - 1;
    while (j >= 1 && iGreater(ioList[j], moving)) {
      ioList[j + 1] = ioList[j];
      --j;
    }
    ioList[j + 1] = moving;
  }
}

}  // namespace

KVXPolyTriangleTessellateOperator::KVXPolyTriangleTessellateOperator(KVXIPolyMesh* iMesh,
                                                                     const KVXTolerance* iTolerance)
    : _mesh(iMesh), _tolerance(iTolerance) {
  if (!_mesh) return;
  _mesh->AddRef();
  _geomUtil = new KVXPolyGeoUtil(_mesh);
  _topoUtil = new KVXPolyTopoUtil(_mesh);
}

KVXPolyTriangleTessellateOperator::~KVXPolyTriangleTessellateOperator() {
  delete _geomUtil;
  delete _topoUtil;
  if (_mesh) _mesh->Release();
}

bool KVXPolyTriangleTessellateOperator::Run(KVXPolyMCurve* iMeshCurve, const KVXRawCollPV& iSegments, int iTriangle,
                                            KVXRawCollint& oTriangles) {
  if (!_mesh || !_geomUtil || !_topoUtil || !iMeshCurve) return false;
  if (!KVX_ASSERT(_meshCurve == NULL)) return false;
  int v[3] = {0, 0, 0};
  if (KVXFailed(_mesh->GetTriangle(iTriangle, v[0], v[1], v[2]))) return false;
  _triangle = iTriangle;
  for (int k = 0; k < 3; ++k) {
    _vertices[k] = v[k];
    if (KVXFailed(_mesh->GetVertexPosition(v[k], _corners[k]))) return false;
    _cornerPoints[k] = KVXPolyMPoint();
    _cornerPoints[k].SetVertex(v[k]);
    _cornerPoints[k].SetPosition(_corners[k]);
  }

  _meshCurve = iMeshCurve;
  bool ok = false;
  try {
    PrepareSegments(iSegments);
    _startPositions.assign(_segments.size() + 1, -1);
    _endPositions.assign(_segments.size() + 1, -1);
    ok = ClassifySegmentEnds();
    if (ok) {
      ComputeSideRecordKeys();
      for (KVXListValMeshPointRecord& side : _sideRecords)
        InsertionSort(side, [](const MeshPointRecord& a, const MeshPointRecord& b) {
          if (std::fabs(a.distance - b.distance) > 1e-6) return a.distance > b.distance;
          return a.cosine > b.cosine;
        });
      ComputeCornerRecordKeys();
      for (KVXListValMeshPointRecord& corner : _cornerRecords)
        InsertionSort(corner, [](const MeshPointRecord& a, const MeshPointRecord& b) { return a.cosine > b.cosine; });
      BuildBoundary();
      ok = !HasCrossingSegments();
    }
    _polygons.clear();
    if (ok) {
      const int n = _border.Size();
      for (int start = 1; ok && start < n; ++start) {
        if (_border[start].visited) continue;
        std::vector<int> polygon;
        ok = BuildPolygon(start, polygon);
        _polygons.push_back(std::move(polygon));
      }
    }
    if (ok) ok = TriangulatePolygons(oTriangles);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  _segments.clear();
  _meshCurve = nullptr;
  return ok;
}

KVXPolyMPoint KVXPolyTriangleTessellateOperator::GetPoint(int iId) const {
  if (iId <= 0) return iId >= -2 ? _cornerPoints[-iId] : KVXPolyMPoint();
  KVXPolyMPoint p;
  _meshCurve->GetMeshPoint(iId, p);
  return p;
}

void KVXPolyTriangleTessellateOperator::PrepareSegments(const KVXRawCollPV& iSegments) {
  _segments.clear();
  const int nbPoints = _meshCurve->GetNumPoints();
  for (int s = 1; s <= iSegments.Size(); ++s) {
    const KVXRawCollint* segment = static_cast<const KVXRawCollint*>(iSegments[s]);
    if (!segment) continue;
    const int n = segment->Size();
    KVXRawCollint piece;
    for (int i = 1; i <= n; ++i) {
      const int id = (*segment)[i];
      // Ids that name no curve point are left out.
      if (id < 1 || id > nbPoints) continue;
      piece.Append(id);
      const KVXPoly::MeshPointType type = GetPoint(id).GetType();
      if (i > 1 && i < n && (type == KVXPoly::eVertex || type == KVXPoly::eBar)) {
        _segments.push_back(piece);
        piece = KVXRawCollint();
        piece.Append(id);
      }
    }
    if (piece.Size() > 0) _segments.push_back(piece);
  }
  // A piece that steps from a vertex onto a bar through it first (or last)
  // loses that vertex: the bar point alone is its end.
  for (KVXRawCollint& piece : _segments) {
    const int n = piece.Size();
    if (n < 2) continue;
    auto vertexThenItsBar = [this](int iVertexId, int iBarId) {
      const KVXPolyMPoint p = GetPoint(iVertexId), q = GetPoint(iBarId);
      if (p.GetType() != KVXPoly::eVertex || q.GetType() != KVXPoly::eBar) return false;
      int v = 0, a = 0, b = 0;
      p.GetVertex(v);
      q.GetBar(a, b);
      return v == a || v == b;
    };
    if (vertexThenItsBar(piece[1], piece[2])) {
      KVXRawCollint rest;
      for (int i = 2; i <= n; ++i) rest.Append(piece[i]);
      piece = rest;
    } else if (vertexThenItsBar(piece[n], piece[n - 1])) {
      piece.Size(n - 1);
    }
  }
}

bool KVXPolyTriangleTessellateOperator::ClassifySegmentEnds() {
  _border.RemoveAll();
  for (int k = 0; k < 3; ++k) {
    _sideRecords[k].RemoveAll();
    _cornerRecords[k].RemoveAll();
  }
  for (const KVXRawCollint& segment : _segments) {
    const int n = segment.Size();
    for (int end = 0; end < (n >= 2 ? 2 : 1); ++end) {
      MeshPointRecord record;
      record.segment = &segment;
      record.isStart = end == 0;
      record.pointId = end == 0 ? segment[1] : segment[n];
      record.meshPoint = GetPoint(record.pointId);
      bool placed = false;
      if (record.meshPoint.GetType() == KVXPoly::eBar) {
        int a = 0, b = 0;
        record.meshPoint.GetBar(a, b);
        const int side = SideOfBar(_vertices, a, b);
        if (side >= 0) {
          _sideRecords[side].Append(record);
          placed = true;
        }
      } else if (record.meshPoint.GetType() == KVXPoly::eVertex) {
        int v = 0;
        record.meshPoint.GetVertex(v);
        const int corner = CornerOfVertex(_vertices, v);
        if (corner >= 0 && n == 1) continue;  // a lone corner adds nothing
        if (corner >= 0) {
          _cornerRecords[corner].Append(record);
          placed = true;
        }
      }
      // An end off the border would leave its chord without a position.
      if (!placed) return false;
    }
  }
  return true;
}

double KVXPolyTriangleTessellateOperator::StepCosine(const MeshPointRecord& iRecord,
                                                     const KVXMathVector& iDirection) const {
  const KVXRawCollint& segment = *iRecord.segment;
  const int n = segment.Size();
  if (n < 2) return 0.0;
  const int neighbour = iRecord.isStart ? segment[2] : segment[n - 1];
  KVXMathVector step = GetPoint(neighbour).GetPosition() - iRecord.meshPoint.GetPosition();
  if (step.Normalize() <= 0.0) return 0.0;
  return step.Dot(iDirection);
}

void KVXPolyTriangleTessellateOperator::ComputeSideRecordKeys() {
  for (int k = 0; k < 3; ++k) {
    KVXMathVector d = _corners[(k + 1) % 3] - _corners[k];
    d.Normalize();
    for (int i = 1; i <= _sideRecords[k].Size(); ++i) {
      MeshPointRecord& record = _sideRecords[k][i];
      if (!record.segment) continue;
      record.distance = (record.meshPoint.GetPosition() - _corners[k]).Norm();
      record.cosine = StepCosine(record, d);
    }
  }
}

void KVXPolyTriangleTessellateOperator::ComputeCornerRecordKeys() {
  for (int k = 0; k < 3; ++k) {
    KVXMathVector d = _corners[(k + 1) % 3] - _corners[k];
    d.Normalize();
    for (int i = 1; i <= _cornerRecords[k].Size(); ++i) {
      MeshPointRecord& record = _cornerRecords[k][i];
      if (record.segment) record.cosine = StepCosine(record, d);
    }
  }
}

void KVXPolyTriangleTessellateOperator::BuildBoundary() {
  _border.RemoveAll();
  for (int k = 0; k < 3; ++k) {
    MeshPointRecord corner;
    corner.meshPoint = _cornerPoints[k];
    corner.pointId = -k;
    _border.Append(corner);
    _border.Append(_cornerRecords[k]);
    _border.Append(_sideRecords[k]);
  }
  for (int p = 1; p <= _border.Size(); ++p) {
    MeshPointRecord& record = _border[p];
    record.position = p;
    if (!record.segment) continue;
    const std::size_t s = static_cast<std::size_t>(SegmentIndex(record.segment));
    if (record.segment->Size() == 1)
      _startPositions[s] = _endPositions[s] = p;
    else if (record.isStart)
      _startPositions[s] = p;
    else
      _endPositions[s] = p;
  }
}

int KVXPolyTriangleTessellateOperator::SegmentIndex(const KVXRawCollint* iSegment) const {
  return static_cast<int>(iSegment - _segments.data()) + 1;
}

int KVXPolyTriangleTessellateOperator::FindOtherEnd(const MeshPointRecord& iRecord) const {
  const std::size_t s = static_cast<std::size_t>(SegmentIndex(iRecord.segment));
  return iRecord.isStart ? _endPositions[s] : _startPositions[s];
}

bool KVXPolyTriangleTessellateOperator::HasCrossingSegments() const {
  const int n = _border.Size();
  for (int a = 1; a <= n; ++a) {
    const MeshPointRecord& ra = _border[a];
    if (!ra.segment) continue;
    const int oa = FindOtherEnd(ra);
    for (int b = a + 1; b <= n; ++b) {
      const MeshPointRecord& rb = _border[b];
      if (!rb.segment || rb.segment == ra.segment) continue;
      const int ob = FindOtherEnd(rb);
      if (a < b && b < oa && oa < ob) return true;
    }
  }
  return false;
}

void KVXPolyTriangleTessellateOperator::AppendPolygonPoint(int iId, std::vector<int>& ioPolygon) const {
  // Only the same point is dropped (the same vertex, the same place on the
  // same bar or triangle, or the closing point of a closed curve, which is its
  // first point again whatever the rounding of its stored position): two curve
  // points closer than the tolerance still become two vertices, and leaving
  // one out of this polygon would leave a hole beside the polygon that keeps it.
  if (!ioPolygon.empty()) {
    const KVXPolyMPoint p = GetPoint(iId);
    const int n = _meshCurve->GetNumPoints();
    const bool closed = n > 1 && _meshCurve->IsClosedLoop();
    auto same = [&](int iOther) {
      if (iOther == iId) return true;
      if (closed && std::min(iId, iOther) == 1 && std::max(iId, iOther) == n) return true;
      const KVXPolyMPoint q = GetPoint(iOther);
      return p == q && (p.GetType() == KVXPoly::eVertex || p.GetPosition() == q.GetPosition());
    };
    if (same(ioPolygon.back()) || same(ioPolygon.front())) return;
  }
  ioPolygon.push_back(iId);
}

bool KVXPolyTriangleTessellateOperator::BuildPolygon(int iStart, std::vector<int>& oPolygon) {
  const int n = _border.Size();
  // Every record and every segment point is taken at most once per polygon;
  // a walk longer than that is going round a broken cycle.
  std::size_t limit = static_cast<std::size_t>(n) + 1;
  for (const KVXRawCollint& segment : _segments) limit += static_cast<std::size_t>(segment.Size());
  int pos = iStart;
  for (std::size_t step = 0; step <= limit; ++step) {
    MeshPointRecord& record = _border[pos];
    const MeshPointRecord& next = _border[pos % n + 1];
    AppendPolygonPoint(record.pointId, oPolygon);
    record.visited = true;
    if (next.segment) {
      const KVXRawCollint& segment = *next.segment;
      const int m = segment.Size();
      if (next.isStart && m > 1) {
        for (int i = 1; i <= m - 1; ++i) AppendPolygonPoint(segment[i], oPolygon);
      } else if (!next.isStart) {
        for (int i = m; i >= 2; --i) AppendPolygonPoint(segment[i], oPolygon);
      }
      pos = FindOtherEnd(next);
    } else {
      pos = pos % n + 1;
    }
    if (pos < 1 || pos > n) return false;
    if (pos == iStart) return true;
  }
  return false;
}

bool KVXPolyTriangleTessellateOperator::TriangulatePolygons(KVXRawCollint& oTriangles) const {
  for (const std::vector<int>& polygon : _polygons) {
    const std::size_t n = polygon.size();
    if (n < 3) continue;
    if (n == 3) {
      for (int id : polygon) oTriangles.Append(id);
      continue;
    }
    KVXRawCollint triples;
    const bool ok = TriangulatePolygon(polygon, triples);
    std::vector<int> ids;
    for (int i = 1; i <= triples.Size(); ++i) {
      const int local = triples[i];
      if (local >= 0 && static_cast<std::size_t>(local) < n) ids.push_back(polygon[static_cast<std::size_t>(local)]);
    }
    if (ok) FlipFlatTriangles(ids);
    for (int id : ids) oTriangles.Append(id);
    if (!ok) return false;
  }
  return true;
}

int KVXPolyTriangleTessellateOperator::SideMask(int iId) const {
  if (iId <= 0) return iId >= -2 ? (1 << -iId) | (1 << ((-iId + 2) % 3)) : 0;
  const KVXPolyMPoint p = GetPoint(iId);
  if (p.GetType() == KVXPoly::eBar) {
    int a = 0, b = 0;
    p.GetBar(a, b);
    const int side = SideOfBar(_vertices, a, b);
    return side >= 0 ? 1 << side : 0;
  }
  if (p.GetType() == KVXPoly::eVertex) {
    int v = 0;
    p.GetVertex(v);
    const int corner = CornerOfVertex(_vertices, v);
    return corner >= 0 ? (1 << corner) | (1 << ((corner + 2) % 3)) : 0;
  }
  return 0;
}

// The planar triangulation works on positions rounded onto a grid, so a
// point of a side can land a little outside the triangle, and a triangle
// joining the two side points around it is then a valid ear in the plane.
// In space that triangle has no area and keeps the bar the point splits,
// so the mesh across the side would meet the curve at a bar that no longer
// borders it. Flipping its long edge puts the point back on the side.
void KVXPolyTriangleTessellateOperator::FlipFlatTriangles(std::vector<int>& ioIds) const {
  const std::size_t count = ioIds.size() / 3;
  // Each flip removes one flat triangle and makes none (the far corner of the
  // neighbour is off the side), so count passes are enough.
  for (std::size_t pass = 0; pass < count; ++pass) {
    bool flipped = false;
    for (std::size_t f = 0; f < count && !flipped; ++f) {
      int* t = &ioIds[3 * f];
      const int common = SideMask(t[0]) & SideMask(t[1]) & SideMask(t[2]);
      if (!common) continue;
      int side = 0;
      while (!(common & (1 << side))) ++side;
      const KVXMathVector along = _corners[(side + 1) % 3] - _corners[side];
      double key[3];
      for (int k = 0; k < 3; ++k) key[k] = (GetPoint(t[k]).GetPosition() - _corners[side]).Dot(along);
      // m: the corner of the flat triangle between the other two.
      int m = 0;
      for (int k = 0; k < 3; ++k) {
        const double a = key[(k + 1) % 3], b = key[(k + 2) % 3];
        if (key[k] >= std::min(a, b) && key[k] <= std::max(a, b)) m = k;
      }
      const int mid = t[m], p = t[(m + 1) % 3], q = t[(m + 2) % 3];
      for (std::size_t g = 0; g < count; ++g) {
        if (g == f) continue;
        int* u = &ioIds[3 * g];
        for (int k = 0; k < 3; ++k) {
          if (u[k] != q || u[(k + 1) % 3] != p) continue;
          const int x = u[(k + 2) % 3];
          t[0] = mid, t[1] = p, t[2] = x;
          u[0] = mid, u[1] = x, u[2] = q;
          flipped = true;
          break;
        }
        if (flipped) break;
      }
    }
    if (!flipped) return;
  }
}

bool KVXPolyTriangleTessellateOperator::TriangulatePolygon(const std::vector<int>& iIds,
                                                           KVXRawCollint& oTriples) const {
  if (!KVX_ASSERT(_meshCurve)) return false;
  KVXMathSetOfPoints points;
  double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
  for (std::size_t i = 0; i < iIds.size(); ++i) {
    const KVXMathPoint p = GetPoint(iIds[i]).GetPosition();
    const double c[3] = {p.GetX(), p.GetY(), p.GetZ()};
    for (int k = 0; k < 3; ++k) {
      low[k] = i == 0 ? c[k] : std::min(low[k], c[k]);
      high[k] = i == 0 ? c[k] : std::max(high[k], c[k]);
    }
    points.AddPoint(p);
  }
  // Small polygons are enlarged by powers of ten to a largest extent of at
  // least 10.
  double extent = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
  if (!(extent > 0.0) || !std::isfinite(extent)) return false;
  double scale = 1.0;
  while (extent < 10.0) {
    extent *= 10.0;
    scale *= 10.0;
  }
  const KVXMathPoint origin(low[0], low[1], low[2]);
  for (int i = 0; i < points.GetNumberOfPoints(); ++i) {
    const KVXMathVector d = points.GetPoint(i) - origin;
    points.SetPoint(KVXMathPoint(d.GetX() * scale, d.GetY() * scale, d.GetZ() * scale), i);
  }
  KVXMathVector normal = (_corners[1] - _corners[0]).Cross(_corners[2] - _corners[0]);
  if (!(normal.Normalize() > 0.0)) return false;
  const KVXMathPlane plane(_corners[0], _corners[1], _corners[2]);
  KVXPolyTriangulateOperator triangulate(_tolerance);
  return triangulate.Triangulate(points, plane, oTriples);
}
