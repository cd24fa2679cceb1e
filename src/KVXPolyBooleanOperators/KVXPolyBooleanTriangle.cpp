/*
 * Collects the mesh points that fall on one triangle and the segments joining them, then answers
 * questions about their order along the bars. A mesh point gets a polygon number, its 1-based
 * place in _points; the vertex, bar and interior lists and the segments hold these numbers, so a
 * point can change list without its segments being touched. The manager's map groups mesh points
 * into map points and supplies positions and vertices, and several mesh points may share one map
 * point. Bar k is kept in order from corner k to corner k + 1, and inserting a point may make the
 * map reconcile positions first. The reclassifying methods expect the point to have been added
 * before.
 */
#include "KVXPolyBooleanTriangle.h"

#include "KVXGMQOutput.h"
#include "KVXPolyBooleanMap.h"
#include "KVXPolyBooleanTriangleManager.h"
#include "KVXPolyBooleanUtils.h"
#include "KVXPolyPolygon2D.h"
#include "KVXPolyTriangleUtil.h"

namespace {

// Reconciliations tried before a bar point is given up.
constexpr int kMaxReconciliations = 16;

int Sign(double v) { return v > 0.0 ? 1 : (v < 0.0 ? -1 : 0); }

}  // namespace

// Without a manager, operand or mesh the constructor stops early and the remaining members keep
// their initial values.
KVXPolyBooleanTriangle::KVXPolyBooleanTriangle(KVXPolyBooleanTriangleManager* iManager, int iTriangle)
    : _manager(iManager), _triangle(iTriangle) {
  const KVXPolyGriddedMeshAndBarsConst* op = _manager ? _manager->GetOperand() : nullptr;
  const KVXIPolyMesh* mesh = op ? op->GetMesh() : nullptr;
  if (!mesh) return;
  _tag = mesh->GetTriangleTag(iTriangle);
  if (mesh->GetTriangle(iTriangle, _vertices) < 0) _vertices[0] = _vertices[1] = _vertices[2] = 0;
  if (const KVXPolyGriddedPositionsConst* positions = op->GetVertexPositions())
    for (int k = 0; k < 3; ++k) positions->Get(_vertices[k], _corners[k]);
  _code = KVXPolyTriangleUtil::ProjectTriangleTo2D(_corners[0], _corners[1], _corners[2], _projected[0], _projected[1],
                                                   _projected[2]);
  // The sign is that of start minus end for bar k. If x goes from 2 at corner k to 5 at the next
  // corner, the sign is -1. LocateOnBar multiplies by it to order points along the bar.
  for (int k = 0; k < 3; ++k)
    for (int a = 0; a < 3; ++a) _signs[k][a] = Sign(_corners[k][a] - _corners[(k + 1) % 3][a]);
}

const KVXPolyBooleanMap* KVXPolyBooleanTriangle::Map() const { return _manager ? _manager->GetMap() : nullptr; }
KVXPolyBooleanMap* KVXPolyBooleanTriangle::MutableMap() { return _manager ? _manager->GetMap() : nullptr; }
int KVXPolyBooleanTriangle::Operand() const { return _manager ? _manager->GetMeshIndex() : -1; }
// Requires a map and does not test for it; AddBarPoint and FindSegmentOverBarPoint check before
// they get here.
int KVXPolyBooleanTriangle::MapIndex(int iMeshPoint) const { return Map()->GetMapIndex(iMeshPoint); }
const KVXMathPoint& KVXPolyBooleanTriangle::Position(int iMeshPoint) const {
  return Map()->GetMeshPointPosition(iMeshPoint);
}

int KVXPolyBooleanTriangle::MapVertex(int iMeshPoint) const {
  const int op = Operand();
  if (op != 0 && op != 1) return -1;
  return Map()->GetVertex(op, MapIndex(iMeshPoint));
}

// Numbers start at 1, which leaves 0 free to mean no point in the lists, the map slots and the
// removed segments.
int KVXPolyBooleanTriangle::NewPolygonPoint(int iMeshPoint) {
  _points.push_back(iMeshPoint);
  return static_cast<int>(_points.size());
}

// The direction of the pair does not matter. With vertices (7, 9, 4), both (4, 7) and (7, 4) give
// bar 2; a pair that is no bar gives -1.
int KVXPolyBooleanTriangle::GetBarIndex(int iVertexA, int iVertexB) const {
  for (int k = 0; k < 3; ++k) {
    const int a = _vertices[k], b = _vertices[(k + 1) % 3];
    if ((a == iVertexA && b == iVertexB) || (a == iVertexB && b == iVertexA)) return k;
  }
  return -1;
}

bool KVXPolyBooleanTriangle::AreConsistentOnBar(const KVXMathPoint& iP, const KVXMathPoint& iQ, int k) const {
  const KVXPolyGriddedMeshAndBarsConst* op = _manager ? _manager->GetOperand() : nullptr;
  if (!op || !op->GetVertexPositions()) return false;
  const int* s = _signs[k % 3];
  return KVXPolyBooleanUtils::AreConsistentPoints(op->GetVertexPositions()->GetExactArithmetic(), iP, iQ, s[0], s[1],
                                                  s[2]) != 0;
}

// Returns true just when this very mesh point is listed, with its number and 1-based place.
// Otherwise oPlace is where it should be inserted and oPolygonPoint the neighbour to compare it
// with, or 0 when it goes at the end.
bool KVXPolyBooleanTriangle::LocateOnBar(int iMeshPoint, int k, int& oPolygonPoint, int& oPlace) const {
  oPolygonPoint = 0;
  oPlace = 0;
  const std::vector<int>& bar = _bars[k % 3];
  const int m = MapIndex(iMeshPoint);
  const KVXMathPoint& p = Position(iMeshPoint);
  const int* d = _signs[k % 3];
  bool sameMapPoint = false;
  for (std::size_t i = 0; i < bar.size(); ++i) {
    const int n = bar[i];
    const int q = GetMeshPoint(n);
    const int place = static_cast<int>(i) + 1;
    if (q == iMeshPoint) {
      oPolygonPoint = n;
      oPlace = place;
      return true;
    }
    // Another mesh point of the same map point is remembered, but the scan goes on because the
    // wanted one may follow in the same run.
    if (MapIndex(q) == m) {
      oPolygonPoint = n;
      oPlace = place;
      sameMapPoint = true;
      continue;
    }
    // The run of equal map points has ended. The place kept is that of its last member, so a new
    // point is inserted inside the run and the run stays contiguous.
    if (sameMapPoint) return false;
    // q comes before p when, along the bar, the first non-zero signed
    // difference is positive and no later one is negative.
    const KVXMathPoint& qp = Position(q);
    // Example: with a bar sign of -1 in x, q at x = 3 and p at x = 4, the product is -1 * -1 = 1,
    // so q comes first and the scan continues. Equal positions or contradicting axes stop the scan
    // at q, which InsertOnBar then checks against p.
    int first = 0;
    bool contradicted = false;
    for (int a = 0; a < 3; ++a) {
      const int s = d[a] * Sign(qp[a] - p[a]);
      if (first == 0)
        first = s;
      else if (s < 0)
        contradicted = true;
    }
    if (first > 0 && !contradicted) continue;
    oPolygonPoint = n;
    oPlace = place;
    return false;
  }
  if (!sameMapPoint) oPlace = static_cast<int>(bar.size()) + 1;
  return false;
}

// Inserts p on bar k under number n, or under a new number if n is 0. While p disagrees with its
// neighbour, the map reconciles the two and the place is searched again, up to the limit. Returns
// the number, or -1 on failure.
int KVXPolyBooleanTriangle::InsertOnBar(int n, int p, int k, int& ioPlace, int& ioCompared, KVXResult& oFailure) {
  // Set in advance to cover the exits that have no code of their own. It keeps this value on
  // success too, so callers must test the returned number first.
  oFailure = KVX_E_FAIL;
  KVXPolyBooleanMap* map = MutableMap();
  for (int attempt = 0; attempt < kMaxReconciliations; ++attempt) {
    std::vector<int>& bar = _bars[k];
    if (ioPlace > static_cast<int>(bar.size()) || ioCompared == 0 ||
        AreConsistentOnBar(Position(GetMeshPoint(ioCompared)), Position(p), k)) {
      // The number is created once the place is accepted, so a failed insertion adds no entry to
      // _points.
      if (n == 0) n = NewPolygonPoint(p);
      bar.insert(bar.begin() + (ioPlace - 1), n);
      return n;
    }
    const int q = GetMeshPoint(ioCompared);
    KVXGMQOutput::GetOut() << "** Inconsistency between two bar points: " << p << ", " << q << " **" << "\n";
    const int* s = _signs[k];
    // Reconciling acts on map points and may alter what the place was based on, so both the place
    // and the neighbour are looked up afresh afterwards.
    const KVXResult rc = map->ReconcilePoints(MapIndex(q), MapIndex(p), s[0], s[1], s[2]);
    if (rc < 0) {
      oFailure = rc;
      return -1;
    }
    if (LocateOnBar(p, k, ioCompared, ioPlace)) return -1;
  }
  return -1;
}

// Returns the existing number if the point is already on the bar, 0 for an unknown bar or a
// missing map, and -1 if the insertion fails. AddSegment treats anything below 1 as failure.
int KVXPolyBooleanTriangle::AddBarPoint(int iMeshPoint, int iVertexA, int iVertexB) {
  const int k = GetBarIndex(iVertexA, iVertexB);
  if (k < 0 || !Map()) return 0;
  int compared = 0, place = 0;
  if (LocateOnBar(iMeshPoint, k, compared, place)) return compared;
  KVXResult failure = KVX_S_OK;
  return InsertOnBar(0, iMeshPoint, k, place, compared, failure);
}

int KVXPolyBooleanTriangle::AddTrianglePoint(int iMeshPoint) {
  const int op = Operand();
  KVXPolyBooleanMap* map = MutableMap();
  if (map && (op == 0 || op == 1)) {
    // The slot is the point's 1-based place in _trianglePoints, kept in the map per operand, which
    // spares a search of the list.
    const int slot = map->GetSlot(op, iMeshPoint);
    if (slot > 0 && slot <= static_cast<int>(_trianglePoints.size())) return _trianglePoints[slot - 1];
  } else {
    // Zero entries are points that were reclassified and no longer belong to the interior.
    for (int n : _trianglePoints)
      if (n && GetMeshPoint(n) == iMeshPoint) return n;
  }
  const int n = NewPolygonPoint(iMeshPoint);
  _trianglePoints.push_back(n);
  if (map && (op == 0 || op == 1)) map->SetSlot(op, iMeshPoint, static_cast<int>(_trianglePoints.size()));
  return n;
}

int KVXPolyBooleanTriangle::FindVertexPoint(int iMeshPoint) const {
  for (int n : _vertexPoints)
    if (GetMeshPoint(n) == iMeshPoint) return n;
  return 0;
}

int KVXPolyBooleanTriangle::AddVertexPoint(int iMeshPoint) {
  if (const int n = FindVertexPoint(iMeshPoint)) return n;
  const int n = NewPolygonPoint(iMeshPoint);
  _vertexPoints.push_back(n);
  return n;
}

// The vertex pair of an end encodes its location: (0, 0) is the interior, (a, b) the bar between a
// and b, and (a, 0) a vertex.
KVXResult KVXPolyBooleanTriangle::AddSegment(int iP1, int iA1, int iB1, int iP2, int iA2, int iB2) {
  // A repeated segment counts as success and is not stored again. Direction matters here: the same
  // two points in reverse order make another segment.
  for (const auto& s : _segments)
    if (s.first && GetMeshPoint(s.first) == iP1 && GetMeshPoint(s.second) == iP2) return 1;
  auto place = [this](int p, int a, int b) {
    if (a == 0 && b == 0) return AddTrianglePoint(p);
    if (b != 0) return AddBarPoint(p, a, b);
    return AddVertexPoint(p);
  };
  const int n1 = place(iP1, iA1, iB1);
  if (n1 <= 0) return KVX_E_FAIL;
  const int n2 = place(iP2, iA2, iB2);
  if (n2 <= 0) return KVX_E_FAIL;
  _segments.emplace_back(n1, n2);
  return 1;
}

void KVXPolyBooleanTriangle::RemoveSegment(int iP1, int iP2) {
  for (auto& s : _segments)
    if (s.first && GetMeshPoint(s.first) == iP1 && GetMeshPoint(s.second) == iP2) {
      // The entry is zeroed rather than erased, and the loops over _segments skip it by its zero
      // first number. The points of the segment stay in their lists.
      s = {0, 0};
      return;
    }
}

KVXResult KVXPolyBooleanTriangle::ReclassifyTrianglePointAsBarPoint(int iMeshPoint, int iVertexA, int iVertexB) {
  KVXPolyBooleanMap* map = MutableMap();
  const int op = Operand();
  if (!map || (op != 0 && op != 1)) return 0;
  const int slot = map->GetSlot(op, iMeshPoint);
  if (slot < 1 || slot > static_cast<int>(_trianglePoints.size())) return KVX_E_FAIL;
  const int n = _trianglePoints[slot - 1];
  // The entry is cleared, not erased, because the slots of other points are places in this list.
  // Clearing slot 2 of 3 leaves slot 3 valid.
  _trianglePoints[slot - 1] = 0;
  map->SetSlot(op, iMeshPoint, 0);
  const int k = GetBarIndex(iVertexA, iVertexB);
  if (k < 0 || n == 0) return KVX_E_FAIL;
  int compared = 0, place = 0;
  if (LocateOnBar(iMeshPoint, k, compared, place)) return KVX_E_FAIL;
  KVXResult failure = KVX_S_OK;
  // The point keeps its number n, so segments that already use it now end on the bar without being
  // changed.
  return InsertOnBar(n, iMeshPoint, k, place, compared, failure) < 0 ? failure : 0;
}

KVXResult KVXPolyBooleanTriangle::ReclassifyTrianglePointAsVertexPoint(int iMeshPoint) {
  KVXPolyBooleanMap* map = MutableMap();
  const int op = Operand();
  if (!map || (op != 0 && op != 1)) return KVX_E_FAIL;
  const int slot = map->GetSlot(op, iMeshPoint);
  if (slot < 1 || slot > static_cast<int>(_trianglePoints.size())) return KVX_E_FAIL;
  const int n = _trianglePoints[slot - 1];
  _trianglePoints[slot - 1] = 0;
  map->SetSlot(op, iMeshPoint, 0);
  // A mesh point may appear just once among the vertex points, since FindVertexPoint returns the
  // first match.
  if (n == 0 || FindVertexPoint(iMeshPoint)) return KVX_E_FAIL;
  _vertexPoints.push_back(n);
  return 0;
}

KVXResult KVXPolyBooleanTriangle::ReclassifyBarPointAsVertexPoint(int iMeshPoint) {
  for (int k = 0; k < 3; ++k) {
    int n = 0, place = 0;
    if (!LocateOnBar(iMeshPoint, k, n, place)) continue;
    // LocateOnBar returned true, so the place is that of the point itself and not merely an
    // insertion place.
    _bars[k].erase(_bars[k].begin() + (place - 1));
    if (FindVertexPoint(iMeshPoint)) break;
    _vertexPoints.push_back(n);
    return 0;
  }
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  out << "** Bar-point-to-vertex-point-upate failed. **" << "\n";
  Print(out);
  return KVX_E_FAIL;
}

// The points are appended in bar order even when the result is KVX_E_FAIL, which signals that some
// point has merged with an end vertex of the bar.
KVXResult KVXPolyBooleanTriangle::GetBarMeshPoints(int k, KVXRawCollint& oMeshPoints) const {
  KVXResult rc = KVX_S_OK;
  const int a = _vertices[k % 3], b = _vertices[(k + 1) % 3];
  for (int n : _bars[k % 3]) {
    const int p = GetMeshPoint(n);
    oMeshPoints.Append(p);
    const int v = MapVertex(p);
    if (v == a || v == b) rc = KVX_E_FAIL;
  }
  return rc;
}

// Consecutive equal vertices are written once. A bar from 4 to 9 whose points map to 4, 12, 12
// gives 4, 12, 9.
void KVXPolyBooleanTriangle::GetBarVertices(int k, KVXRawCollint& oVertices) const {
  int last = _vertices[k % 3];
  oVertices.Append(last);
  for (int n : _bars[k % 3]) {
    const int v = MapVertex(GetMeshPoint(n));
    if (v != last) oVertices.Append(last = v);
  }
  if (_vertices[(k + 1) % 3] != last) oVertices.Append(_vertices[(k + 1) % 3]);
}

// The box spans the two neighbours that enclose the run of this map point, with a corner standing
// in where the run reaches the end of the bar. For map points 5, 8, 8, 6 and index 8 it spans the
// positions of 5 and 6. A map point not on the bar gets the box of the whole bar.
void KVXPolyBooleanTriangle::GetNeighbourBox(int k, int iMapIndex, KVXMathBox& oBox) const {
  k %= 3;
  const std::vector<int>& bar = _bars[k];
  oBox.SetToEmpty();
  std::size_t i = 0;
  while (i < bar.size() && MapIndex(GetMeshPoint(bar[i])) != iMapIndex) ++i;
  if (i == bar.size()) {
    oBox.AddInside(_corners[k]);
    oBox.AddInside(_corners[(k + 1) % 3]);
    return;
  }
  oBox.AddInside(i == 0 ? _corners[k] : Position(GetMeshPoint(bar[i - 1])));
  std::size_t j = i + 1;
  while (j < bar.size() && MapIndex(GetMeshPoint(bar[j])) == iMapIndex) ++j;
  oBox.AddInside(j == bar.size() ? _corners[(k + 1) % 3] : Position(GetMeshPoint(bar[j])));
}

// The two lists run in parallel: an entry of oOthers is the far end for the same entry of oEnds. A
// segment with both ends at this map point is left out, as it leads nowhere.
void KVXPolyBooleanTriangle::GetSegmentsAt(int iMapIndex, KVXRawCollint& oEnds, KVXRawCollint& oOthers) const {
  for (const auto& s : _segments) {
    if (!s.first) continue;
    const int a = GetMeshPoint(s.first), b = GetMeshPoint(s.second);
    const bool atA = MapIndex(a) == iMapIndex, atB = MapIndex(b) == iMapIndex;
    if (atA && !atB) {
      oEnds.Append(a);
      oOthers.Append(b);
    } else if (atB && !atA) {
      oEnds.Append(b);
      oOthers.Append(a);
    }
  }
}

// By map point, segments of other mesh points merged with this one count too; otherwise the mesh
// point itself must be an end.
void KVXPolyBooleanTriangle::GetSegmentEnds(int iMeshPoint, KVXRawCollint& oEnds, bool iByMapPoint) const {
  const int m = MapIndex(iMeshPoint);
  for (const auto& s : _segments) {
    if (!s.first) continue;
    const int a = GetMeshPoint(s.first), b = GetMeshPoint(s.second);
    const bool atA = iByMapPoint ? MapIndex(a) == m : a == iMeshPoint;
    const bool atB = iByMapPoint ? MapIndex(b) == m : b == iMeshPoint;
    if (atA && !atB)
      oEnds.Append(b);
    else if (atB && !atA)
      oEnds.Append(a);
  }
}

int KVXPolyBooleanTriangle::FindBarPointBetween(int k, int iMeshPointA, int iMeshPointB) const {
  k %= 3;
  const std::vector<int>& bar = _bars[k];
  const int size = static_cast<int>(bar.size());
  // Corners are not in the bar list, so they get the places 0 and size + 1 around it. A point that
  // is listed keeps its own place even if it has merged with a corner.
  auto placeOf = [&](int p, int& oPlace) {
    int n = 0;
    if (LocateOnBar(p, k, n, oPlace)) return true;
    const int v = MapVertex(p);
    if (v == _vertices[k]) {
      oPlace = 0;
      return true;
    }
    if (v == _vertices[(k + 1) % 3]) {
      oPlace = size + 1;
      return true;
    }
    return false;
  };
  int ia = 0, ib = 0;
  if (!placeOf(iMeshPointA, ia) || !placeOf(iMeshPointB, ib) || ia == ib) return 0;
  const int ma = MapIndex(iMeshPointA), mb = MapIndex(iMeshPointB);
  const int step = ib > ia ? 1 : -1;
  // Walks from A towards B, so the point nearest to A is found first. With A at the start corner
  // and B at place 3, places 1 and 2 are examined; points merged with either end do not count.
  for (int i = ia + step; i != ib; i += step) {
    if (i < 1 || i > size) continue;
    const int q = GetMeshPoint(bar[i - 1]);
    const int mq = MapIndex(q);
    if (mq != ma && mq != mb) return q;
  }
  return 0;
}

// Finds how far the two bars meeting at corner k run over each other. oStart is a place on bar k
// and oEnd a place on the bar before it, both marking the far end of the shared stretch.
bool KVXPolyBooleanTriangle::GetCornerFold(int k, int& oStart, int& oEnd) const {
  k %= 3;
  const int before = (k + 2) % 3, after = (k + 1) % 3;
  const std::vector<int>& barK = _bars[k];
  const std::vector<int>& barBefore = _bars[before];
  // These defaults both denote corner k itself, as the start of bar k and the end of the bar
  // before, meaning no fold.
  oStart = 0;
  oEnd = static_cast<int>(barBefore.size()) + 1;
  bool hit = false;
  // The previous bar passes through the far end of bar k, so bar k is folded over its whole
  // length.
  for (std::size_t i = 0; i < barBefore.size(); ++i)
    if (MapVertex(GetMeshPoint(barBefore[i])) == _vertices[after]) {
      oStart = static_cast<int>(barK.size()) + 1;
      oEnd = static_cast<int>(i) + 1;
      hit = true;
      break;
    }
  // Scanning from the far end finds the longest fold first, and a match here replaces the result
  // above. With map points 3, 7, 5 on bar k and 9, 7, 3 on the bar before, 7 is met first and
  // gives places 2 and 2.
  for (int i = static_cast<int>(barK.size()); i >= 1; --i) {
    const int p = GetMeshPoint(barK[i - 1]);
    if (MapVertex(p) == _vertices[before]) {
      oStart = i;
      oEnd = 0;
      return true;
    }
    const int m = MapIndex(p);
    for (std::size_t j = 0; j < barBefore.size(); ++j)
      if (MapIndex(GetMeshPoint(barBefore[j])) == m) {
        oStart = i;
        oEnd = static_cast<int>(j) + 1;
        return true;
      }
  }
  return hit;
}

// Looks for the first segment that passes over a bar point other than its own ends, and returns
// its two ends and that point as mesh points. The outputs are written just when the result is
// true.
bool KVXPolyBooleanTriangle::FindSegmentOverBarPoint(int& oP, int& oQ, int& oC) const {
  const KVXPolyBooleanMap* map = Map();
  const int op = Operand();
  if (!map || (op != 0 && op != 1)) return false;
  for (const auto& s : _segments) {
    if (!s.first) continue;
    const int p = GetMeshPoint(s.first), q = GetMeshPoint(s.second);
    const int mp = MapIndex(p), mq = MapIndex(q);
    if (mp == mq) continue;
    bool onOneBar = false;
    for (int k = 0; k < 3 && !onOneBar; ++k) {
      const int a = _vertices[k], b = _vertices[(k + 1) % 3];
      // If both ends have a mesh point on the same bar, the segment runs along that bar and
      // whatever lies between them is in its way.
      const int x = map->FindMeshPointOnBar(mp, op, a, b);
      const int y = x ? map->FindMeshPointOnBar(mq, op, a, b) : 0;
      if (!y) continue;
      onOneBar = true;
      if (const int c = FindBarPointBetween(k, x, y)) {
        oP = p;
        oQ = q;
        oC = c;
        return true;
      }
    }
    // A segment lying along a bar with nothing between its ends is done; the fold test below is
    // for segments that share no bar.
    if (onOneBar) continue;
    for (int k = 0; k < 3; ++k) {
      const int before = (k + 2) % 3;
      // A map point found on both bars of corner k lies in the part where they may be folded
      // together.
      auto onBoth = [&](int m) {
        return map->FindMeshPointOnBar(m, op, _vertices[before], _vertices[k]) &&
               map->FindMeshPointOnBar(m, op, _vertices[k], _vertices[(k + 1) % 3]);
      };
      if (!onBoth(mp) && !onBoth(mq)) continue;
      int start = 0, end = 0;
      GetCornerFold(k, start, end);
      // Place 0 means no fold, and size + 1 means the fold ends at a corner; neither has an entry
      // in the bar list.
      if (start < 1 || start > static_cast<int>(_bars[k].size())) continue;
      const int c = GetMeshPoint(_bars[k][start - 1]);
      if (MapIndex(c) != mp && MapIndex(c) != mq) {
        oP = p;
        oQ = q;
        oC = c;
        return true;
      }
    }
  }
  return false;
}
