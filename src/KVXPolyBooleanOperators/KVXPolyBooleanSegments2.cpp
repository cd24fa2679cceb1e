/*
 * Holds the constructed points of a boolean, each with a location on both meshes and a position,
 * and the directed segments that join them by index. Points are appended first and then located on
 * a mesh through the setters; segments refer to the indices those appends return.
 * RemoveOppositeSegments afterwards uses a map that groups points to cancel segments that collapse
 * or run against one another.
 */
#include "KVXPolyBooleanSegments2.h"

#include "KVXPolyBooleanMap.h"
#include "KVXPolyBooleanUtils.h"

// The source is kept by pointer and read again when the points are printed, so it must outlive any
// such print. Without intersection points no segment table is made: points can still be added, but
// AddSegment answers false and RemoveOppositeSegments fails.
KVXPolyBooleanSegments2::KVXPolyBooleanSegments2(const KVXPolyBooleanSegments1* iSource) : _source(iSource) {
  if (iSource == nullptr) return;
  _mesh0 = iSource->GetMesh(0);
  _mesh1 = iSource->GetMesh(1);
  const int n = iSource->GetNbIntersectionPoints();
  if (n > 0) _segments = std::make_unique<KVXHTableOfOrderedIntInt>(2 * n);
}

KVXPolyBooleanSegments2::~KVXPolyBooleanSegments2() = default;

int KVXPolyBooleanSegments2::AddPoint() { return AddPoint(KVXPolyMPointTopo(), KVXPolyMPointTopo(), KVXMathPoint()); }

int KVXPolyBooleanSegments2::AddPoint(const KVXPolyMPointTopo& iOn0, const KVXPolyMPointTopo& iOn1,
                                      const KVXMathPoint& iPosition) {
  // The three collections grow together, so one index, counted from 1, reads the same point in
  // each of them.
  _on0.Append(iOn0);
  _on1.Append(iOn1);
  _positions.Append(iPosition);
  return _positions.Size();
}

KVXPolyMPointTopo* KVXPolyBooleanSegments2::Location(int iMesh, int k) {
  if (iMesh == 0) return &_on0[k];
  if (iMesh == 1) return &_on1[k];
  return nullptr;
}

// Only the location on iMesh is filled in; the other mesh's location and the position keep their
// default-constructed values.
int KVXPolyBooleanSegments2::AddVertexPoint(int iMesh, int iVertex) {
  const int k = AddPoint();
  SetVertex(iMesh, k, iVertex);
  return k;
}

int KVXPolyBooleanSegments2::AddBarPoint(int iMesh, int iVertexA, int iVertexB) {
  const int k = AddPoint();
  SetBar(iMesh, k, iVertexA, iVertexB);
  return k;
}

int KVXPolyBooleanSegments2::AddTrianglePoint(int iMesh, int iTriangle) {
  const int k = AddPoint();
  SetTriangle(iMesh, k, iTriangle);
  return k;
}

void KVXPolyBooleanSegments2::SetVertex(int iMesh, int k, int iVertex) {
  if (KVXPolyMPointTopo* l = Location(iMesh, k)) l->SetVertex(iVertex);
}

void KVXPolyBooleanSegments2::SetBar(int iMesh, int k, int iVertexA, int iVertexB) {
  if (KVXPolyMPointTopo* l = Location(iMesh, k)) l->SetBar(iVertexA, iVertexB);
}

void KVXPolyBooleanSegments2::SetTriangle(int iMesh, int k, int iTriangle) {
  if (KVXPolyMPointTopo* l = Location(iMesh, k)) l->SetTriangle(iTriangle);
}

const KVXIPolyMesh* KVXPolyBooleanSegments2::GetMesh(int i) const {
  if (i == 0) return _mesh0;
  if (i == 1) return _mesh1;
  return nullptr;
}

unsigned char KVXPolyBooleanSegments2::AddSegment(int i, int j) { return _segments && _segments->Insert(i, j); }

unsigned char KVXPolyBooleanSegments2::LocateSegment(int i, int j) const {
  return _segments && _segments->Locate(i, j);
}

unsigned char KVXPolyBooleanSegments2::RemoveSegment(int i, int j) { return _segments && _segments->Remove(i, j); }

int KVXPolyBooleanSegments2::GetNbSegments() const { return _segments ? _segments->Size() : 0; }

// Appends without clearing, so a caller that wants only this table's segments passes empty
// collections. Entry n of both collections describes one segment.
long KVXPolyBooleanSegments2::GetSegments(KVXRawCollint& oFirsts, KVXRawCollint& oSeconds) const {
  if (_segments)
    _segments->ForEach([&](int i, int j) {
      oFirsts.Append(i);
      oSeconds.Append(j);
    });
  return 0;
}

void KVXPolyBooleanSegments2::Print(KVXGMQOutput& ioOut) const {
  PrintMeshPoints(ioOut);
  PrintSegments(ioOut);
}

void KVXPolyBooleanSegments2::PrintMeshPoints(KVXGMQOutput& ioOut) const {
  ioOut.precision(20);
  int nbIntersectionPoints = 0;
  if (_source != nullptr) {
    nbIntersectionPoints = _source->GetNbIntersectionPoints();
    ioOut << "MESH POINTS:" << "\n";
    ioOut << "Number of intersection points: " << nbIntersectionPoints << "\n";
    ioOut << "Number of mesh points for each mesh: " << GetNbMeshPoints() << "\n";
  }
  for (int k = 1; k <= GetNbMeshPoints(); ++k) {
    // Point k is printed beside intersection point k of the source, so the pairing holds only if
    // the first points were added in the source's order.
    if (k <= nbIntersectionPoints) {
      ioOut << "IP " << k << ": ";
      KVXPolyBooleanUtils::PrintIntersectionPoint(ioOut, _source->GetIntersectionPoint(k), _mesh0, _mesh1);
    }
    ioOut << "MPs " << k << ": ";
    _on0[k].Print(ioOut);
    ioOut << "; ";
    _on1[k].Print(ioOut);
    ioOut << "\n";
    const KVXMathPoint& p = _positions[k];
    ioOut << "(" << p.GetX() << ", " << p.GetY() << ", " << p.GetZ() << ") " << "\n";
  }
  ioOut << "\n";
}

void KVXPolyBooleanSegments2::PrintSegments(KVXGMQOutput& ioOut) const {
  ioOut << "CONSTRUCTED SEGMENTS: " << "\n";
  ioOut << "Number of constructed segments: " << GetNbSegments() << "\n";
  int k = 0;
  if (_segments)
    _segments->ForEach([&](int i, int j) { ioOut << "Segment " << ++k << ": " << i << " " << j << "\n"; });
  ioOut << "\n";
}

// Removes segments whose two ends share a map index, and pairs that run in opposite directions
// between the same two groups. With points 1 and 4 in one group and 2 and 5 in another, (1, 2)
// cancels (5, 4), and the outputs receive 1, 5 and 2, 4. A failure on a missing table or map
// returns before the outputs are cleared.
KVXResult KVXPolyBooleanSegments2::RemoveOppositeSegments(const KVXPolyBooleanMap* iMap, KVXRawCollint& oFirsts,
                                                          KVXRawCollint& oSeconds) {
  if (!_segments || !iMap) return KVX_E_FAIL;
  oFirsts.RemoveAll();
  oSeconds.RemoveAll();
  // Walk a copy of the table, so that removals never skip a segment.
  KVXRawCollint firsts, seconds;
  GetSegments(firsts, seconds);
  const int nbMeshPoints = iMap->GetNbMeshPoints();
  for (int i = 1; i <= firsts.Size(); ++i) {
    const int a = firsts[i], b = seconds[i];
    // The copy still lists segments already taken as the opposite of an earlier one; they must not
    // cancel a second partner.
    if (!LocateSegment(a, b)) continue;
    // A segment with an end outside the map's range has no group to compare and stays in the
    // table.
    if (a < 1 || b < 1 || a > nbMeshPoints || b > nbMeshPoints) continue;
    const int ma = iMap->GetMapIndex(a), mb = iMap->GetMapIndex(b);
    if (ma == mb) {
      RemoveSegment(a, b);
      oFirsts.Append(a);
      oSeconds.Append(b);
      continue;
    }
    bool removed = false;
    for (int x : iMap->GetGroup(ma)) {
      for (int y : iMap->GetGroup(mb))
        if (LocateSegment(y, x)) {
          RemoveSegment(a, b);
          RemoveSegment(y, x);
          oFirsts.Append(a);
          oFirsts.Append(y);
          oSeconds.Append(b);
          oSeconds.Append(x);
          removed = true;
          break;
        }
      // The inner break leaves only the loop over y. Without this one, the same segment, already
      // removed, could take further opposites with it.
      if (removed) break;
    }
  }
  return KVX_S_OK;
}
