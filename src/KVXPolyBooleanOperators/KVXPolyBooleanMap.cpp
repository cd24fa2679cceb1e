/*
 * Clusters mesh points that share a position and keeps that clustering consistent while the
 * boolean adds points, ties them to operand vertices and moves or merges them. Build makes one
 * pass over the segment set, filling the per-map-point arrays and a vertex-to-map-index table per
 * operand; the sub-maps are made after it because they read its groups. Later edits funnel into
 * AddMeshPoint and Merge, which refresh the sub-maps, while mesh points that are new or displaced
 * are queued for the caller. CreateVertices must run before UpdateSegmentVertices, since only
 * entries that already hold a real vertex are written back to the segments.
 */
#include "KVXPolyBooleanMap.h"

#include <algorithm>
#include <cmath>

#include "KVXFatalError.h"
#include "KVXGMQOutput.h"
#include "KVXPolyBooleanTools.h"
#include "KVXPolyBooleanUtils.h"
#include "KVXPolyConstruction.h"
#include "KVXPolyProjectOntoCartesianPlane.h"

// ---------------------------------------------------------------------------
// Sub-map of one operand

KVXPolyBooleanSubMap::KVXPolyBooleanSubMap(int iOperand, const KVXIPolyMesh* iMesh,
                                           const KVXPolyBooleanSegments2& iSegments, const KVXPolyBooleanMap& iMap)
    : _operand(iOperand), _segments(&iSegments), _map(&iMap), _topo(std::make_unique<KVXPolyMPointTopoUtil>(iMesh)) {
  _groups.emplace_back();  // group numbers start at 1
  // The numbers must exist before the joins below, which read and overwrite them.
  Grow();
  for (int m = 1; m <= _map->GetNbMapPoints(); ++m) {
    const std::vector<int>& g = _map->GetGroup(m);
    for (std::size_t a = 0; a < g.size(); ++a)
      for (std::size_t b = a + 1; b < g.size(); ++b) Join(g[a], g[b]);
  }
}

// Extends the numbering to mesh points the map has gained since the last call. A new point i
// starts alone with number -i, and points already grouped keep their number. Starting at 1 leaves
// the unused entry 0 at 0.
void KVXPolyBooleanSubMap::Grow() {
  const int n = _map->GetNbMeshPoints();
  const int old = static_cast<int>(_numbers.size());
  _numbers.resize(static_cast<std::size_t>(n) + 1, 0);
  for (int i = std::max(old, 1); i <= n; ++i) _numbers[i] = -i;
}

int KVXPolyBooleanSubMap::GetGroupSize(int iMeshPoint) const {
  const int g = _numbers[iMeshPoint];
  return g < 0 ? 1 : static_cast<int>(_groups[g].size());
}

// Puts two mesh points in one group if they lie on a common triangle of the operand. Only i and j
// are compared, so groups grow transitively. For example, joining lone points 3 and 5 makes group
// 1 = {3, 5}; joining 7 with 5 then appends 7 to group 1 without comparing it with 3.
void KVXPolyBooleanSubMap::Join(int i, int j) {
  int gi = _numbers[i], gj = _numbers[j];
  if (gi > 0 && gi == gj) return;
  // A mesh point not yet in the segment set has no location: it joins any group.
  const int known = _segments->GetNbMeshPoints();
  // The test is skipped when either point has no defined location on this operand, so such a point
  // does not keep a group apart.
  if ((_operand == 0 || _operand == 1) && i <= known && j <= known) {
    const KVXPolyMPointTopo& li = _segments->GetMeshPoint(_operand, i);
    const KVXPolyMPointTopo& lj = _segments->GetMeshPoint(_operand, j);
    if (li.GetType() != KVXPoly::eUndefined && lj.GetType() != KVXPoly::eUndefined &&
        _topo->SameTriangle(li, lj) < 0)
      return;
  }
  if (gi < 0 && gj < 0) {
    _groups.push_back({i, j});
    _numbers[i] = _numbers[j] = static_cast<int>(_groups.size()) - 1;
  } else if (gi < 0) {
    _groups[gj].push_back(i);
    _numbers[i] = gj;
  } else if (gj < 0) {
    _groups[gi].push_back(j);
    _numbers[j] = gi;
  } else {
    // The list of group gj is taken out first and its points renumbered to gi. Number gj then
    // stays behind as an empty group and is not reused, so the other group numbers remain valid.
    std::vector<int> moved;
    moved.swap(_groups[gj]);
    for (int p : moved) {
      _numbers[p] = gi;
      _groups[gi].push_back(p);
    }
  }
}

// Pairs up the whole group of the map point again; pairs already in one shared group return at
// once from Join. Grow comes first because a mesh point just added has no number yet.
void KVXPolyBooleanSubMap::Update(int iMapIndex) {
  Grow();
  const std::vector<int>& g = _map->GetGroup(iMapIndex);
  for (std::size_t a = 0; a < g.size(); ++a)
    for (std::size_t b = a + 1; b < g.size(); ++b) Join(g[a], g[b]);
}

// The cursor moves before the test, so the next call resumes after the point returned here. With
// map group {2, 4, 9} where only 2 and 4 share a triangle, the sizes are 2, 2 and 1 against 3, so
// successive calls return all three. The limit is read again at each call, so points added in
// between are visited too.
int KVXPolyBooleanSubMap::NextNonManifoldPoint() {
  const int n = static_cast<int>(_numbers.size()) - 1;
  while (_cursor < n) {
    const int p = ++_cursor;
    if (GetGroupSize(p) < _map->GetGroupSize(_map->GetMapIndex(p))) return p;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Map

KVXPolyBooleanMap::KVXPolyBooleanMap(const KVXPolyExactArithmetic& iArithmetic,
                                     const KVXPolyGriddedMeshAndBarsConst* iOperand0,
                                     const KVXPolyGriddedMeshAndBarsConst* iOperand1,
                                     KVXPolyBooleanFeasibleBoxes* iBoxes, KVXPolyBooleanSegments2& iSegments)
    : _arithmetic(&iArithmetic), _op0(iOperand0), _op1(iOperand1), _boxes(iBoxes), _segments(&iSegments) {
  // Build must precede the sub-maps, whose constructor walks the finished groups. They are made
  // even when Build reports a broken invariant, so callers have to look at IsValid.
  _valid = Build() >= 0;
  for (int k = 0; k < 2; ++k)
    if (Operand(k) && Operand(k)->GetMesh())
      _subMaps[k] = std::make_unique<KVXPolyBooleanSubMap>(k, Operand(k)->GetMesh(), *_segments, *this);
}

KVXPolyBooleanMap::~KVXPolyBooleanMap() = default;

// Each mesh point looks up its position key: the first one at a position founds a map point under
// its own number, and later ones join it. If points 1 and 4 share a key, group 1 becomes {1, 4},
// and map index 4 keeps an empty group and vertex entries of -1. A failed check changes the result
// but does not stop the pass, so the arrays are complete either way.
KVXResult KVXPolyBooleanMap::Build() {
  const int n = _segments->GetNbMeshPoints();
  _positions = _segments->GetConstructedPoints();
  const std::size_t size = static_cast<std::size_t>(n) + 1;
  for (int k = 0; k < 2; ++k) {
    _vertices[k].assign(size, -1);
    _slots[k].assign(size, 0);
    if (Operand(k)) _vertexMaps[k] = std::make_unique<KVXMapOfIntToInt>(0);
  }
  _marks.assign(size, 0);
  _groups.assign(size, {});
  _mapIndex.assign(size, 0);

  KVXMapOfFloatsToInt keys(n);
  KVXResult rc = KVX_S_OK;
  for (int i = 1; i <= n; ++i) {
    // Zero stands for a mesh point that is not at a vertex of that operand.
    int w[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const KVXPolyMPointTopo& loc = _segments->GetMeshPoint(k, i);
      if (loc.GetType() == KVXPoly::eVertex) loc.GetVertex(w[k]);
    }
    const KVXMathPoint& p = _positions[i];
    const KVXFloatTriple key = KVXMapOfFloatsToInt::Key(p.GetX(), p.GetY(), p.GetZ());
    int m = i;
    if (const int* known = keys.Locate(key)) {
      m = *known;
      // Only a real vertex overwrites the entry, so a later point lying on a bar or inside a
      // triangle cannot erase a vertex found earlier.
      for (int k = 0; k < 2; ++k)
        if (w[k]) _vertices[k][m] = w[k];
    } else {
      // A first point that is no vertex of an operand stores 0 here, not -1, which asks
      // CreateVertices to make a vertex for it in that operand.
      _vertices[0][m] = w[0];
      _vertices[1][m] = w[1];
      keys.Insert(key, m);
    }
    _groups[m].push_back(i);
    _mapIndex[i] = m;
    for (int k = 0; k < 2; ++k) {
      if (!w[k] || !_vertexMaps[k]) continue;
      // One vertex must lead to one map point. Meeting it again under a different map index breaks
      // the table that SetVertex and GetOrCreateMapIndex rely on, hence the failure.
      const int* previous = _vertexMaps[k]->Locate(w[k]);
      if (!previous) {
        _vertexMaps[k]->Insert(w[k], m);
      } else if (k == 0 ? !KVX_ASSERT_TEXT(*previous == m, "mapIndex == mapIndex0")
                        : !KVX_ASSERT_TEXT(*previous == m, "mapIndex == mapIndex1")) {
        rc = KVX_E_FAIL;
      }
    }
  }
  return rc;
}

// Extends every per-map-point array by one entry, keeping them in step with the positions, so that
// the new size is also the new index. The point starts with no vertex wanted in either operand and
// with an empty group.
int KVXPolyBooleanMap::NewMapPoint(const KVXMathPoint& iPosition) {
  _positions.Append(iPosition);
  for (int k = 0; k < 2; ++k) _vertices[k].push_back(-1);
  _marks.push_back(0);
  _groups.emplace_back();
  return _positions.Size();
}

// Searches by vertex, not by position, so a vertex without an entry gets a new map point even if
// another one lies at the same place. Returns 0 for an unknown operand or a vertex whose position
// cannot be read.
int KVXPolyBooleanMap::GetOrCreateMapIndex(int iMesh, int iVertex) {
  if (iMesh != 0 && iMesh != 1) return 0;
  if (const int m = GetMapIndexOfVertex(iMesh, iVertex)) return m;
  const KVXPolyGriddedMeshAndBarsConst* op = Operand(iMesh);
  if (!op || !op->GetVertexPositions() || !_vertexMaps[iMesh]) return 0;
  KVXMathPoint position;
  if (op->GetVertexPositions()->Get(iVertex, position) < 0) return 0;
  const int m = NewMapPoint(position);
  _vertices[iMesh][m] = iVertex;
  _vertexMaps[iMesh]->Insert(iVertex, m);
  return m;
}

void KVXPolyBooleanMap::UpdateSubMaps(int iMapIndex) {
  for (auto& s : _subMaps)
    if (s) s->Update(iMapIndex);
}

// The new mesh point is numbered past the existing ones and may exceed the segment set's count,
// because nothing is added there; Join and FindMeshPointOnBar test for that. The sub-maps come
// last, as they read both the new count and the enlarged group.
int KVXPolyBooleanMap::AddMeshPoint(int iMapIndex) {
  if (iMapIndex < 1 || iMapIndex > GetNbMapPoints()) return 0;
  _mapIndex.push_back(iMapIndex);
  for (int k = 0; k < 2; ++k) _slots[k].push_back(0);
  const int p = GetNbMeshPoints();
  _groups[iMapIndex].push_back(p);
  _moved.push_back(p);
  UpdateSubMaps(iMapIndex);
  return p;
}

int KVXPolyBooleanMap::AddMeshPointAtVertex(int iMesh, int iVertex, int iInBothMeshes) {
  if (iMesh != 0 && iMesh != 1) return 0;
  const int before = GetNbMapPoints();
  const int m = GetOrCreateMapIndex(iMesh, iVertex);
  if (!m) return 0;
  // An index above the old count means the map point was made just now. Its entry for the other
  // operand goes from -1 to 0, requesting a vertex there; an existing map point keeps its entry.
  if (m > before && iInBothMeshes) _vertices[1 - iMesh][m] = 0;
  return AddMeshPoint(m);
}

// The queue is not filtered, so one mesh point can appear in it several times. Merge has to call
// this before it empties the removed group.
void KVXPolyBooleanMap::AppendMoved(int iMapIndex) {
  const std::vector<int>& g = _groups[iMapIndex];
  _moved.insert(_moved.end(), g.begin(), g.end());
}

// Three cases: the map point already has a vertex in this operand, which must be the same one; the
// vertex already belongs to another map point, which then absorbs this one; or the vertex is free
// and is attached here.
KVXResult KVXPolyBooleanMap::SetVertex(int iMeshPoint, int iMesh, int iVertex) {
  if ((iMesh != 0 && iMesh != 1) || !Operand(iMesh) || !_vertexMaps[iMesh]) return 1;
  const int m = GetMapIndex(iMeshPoint);
  int& entry = _vertices[iMesh][m];
  if (entry >= 1) {
    if (!KVX_ASSERT_TEXT(entry == iVertex, "_Vertices[iMesh][mapIndex] == iVertex")) return KVX_E_FAIL;
    return 1;
  }
  if (const int* known = _vertexMaps[iMesh]->Locate(iVertex)) {
    const int m0 = *known;
    // Had the vertex been registered at m, the entry read above would be positive, so equality
    // here means the two tables disagree.
    if (!KVX_ASSERT_TEXT(m0 != m, "mapIndex0 != mapIndex")) return KVX_E_FAIL;
    const KVXResult rc = Merge(m0, m);
    return rc < 0 ? rc : 0;
  }
  KVXResult rc = 1;
  _vertexMaps[iMesh]->Insert(iVertex, m);
  // The map point adopts the vertex's own position only while the other operand's vertex is still
  // to be created. With any other entry there, the position stays.
  if (_vertices[1 - iMesh][m] == 0) {
    KVXMathPoint position;
    const KVXPolyGriddedPositionsConst* positions = Operand(iMesh)->GetVertexPositions();
    if (positions && positions->Get(iVertex, position) >= 0 && !(position == _positions[m])) {
      _positions[m] = position;
      AppendMoved(m);
      rc = 0;
    }
  }
  entry = iVertex;
  return rc;
}

// Turns -1 into 0 and leaves a pending request or an existing vertex as it is.
void KVXPolyBooleanMap::RequestVertex(int iMesh, int iMapIndex) {
  if ((iMesh == 0 || iMesh == 1) && _vertices[iMesh][iMapIndex] < 0) _vertices[iMesh][iMapIndex] = 0;
}

// Numbers left unused by Build and map points removed by Merge hold -1, so they get no vertex. If
// map point 6 has entry 0 and the mesh hands out vertex 41, the entry becomes 41 and 41 leads back
// to 6. The first failure ends the loop, leaving the vertices made so far.
KVXResult KVXPolyBooleanMap::CreateVertices(int iOperand, const KVXPolyGriddedMeshAndBars& iOperandMesh) {
  if (iOperand != 0 && iOperand != 1) return KVX_E_FAIL;
  const KVXPolyGriddedMeshAndBarsConst* op = Operand(iOperand);
  KVXIPolyMesh* mesh = iOperandMesh.GetMesh();
  KVXPolyGriddedPositions* positions = iOperandMesh.GetVertexPositions();
  if (!op || !mesh || !positions || op->GetMesh() != mesh) return KVX_E_FAIL;
  for (int m = 1; m <= GetNbMapPoints(); ++m) {
    if (_vertices[iOperand][m] != 0) continue;
    int v = 0;
    const KVXResult rc = mesh->AddEmptyVertex(v);
    if (rc < 0) return rc;
    const KVXResult set = positions->Set(v, _positions[m]);
    if (set < 0) return set;
    _vertices[iOperand][m] = v;
    if (_vertexMaps[iOperand]) _vertexMaps[iOperand]->Set(v, m);
  }
  return KVX_S_OK;
}

void KVXPolyBooleanMap::UpdateSegmentVertices(int iMesh, KVXPolyBooleanSegments2& ioSegments) const {
  if (iMesh != 0 && iMesh != 1) return;
  // The map can hold more mesh points than the segment set, so the smaller count bounds the loop.
  const int n = std::min(GetNbMeshPoints(), ioSegments.GetNbMeshPoints());
  for (int p = 1; p <= n; ++p) {
    const int v = _vertices[iMesh][_mapIndex[p]];
    if (v > 0) ioSegments.SetVertex(iMesh, p, v);
  }
}

namespace {

// The common part of two boxes; empty when they do not meet.
KVXMathBox Intersection(const KVXMathBox& iA, const KVXMathBox& iB) {
  KVXMathBox out;
  if (!iA.IsIntersecting(iB)) return out;
  KVXMathPoint lo, hi;
  // On each axis the larger minimum and the smaller maximum remain: [0, 4] and [3, 9] give [3, 4].
  for (int a = 0; a < 3; ++a) {
    lo[a] = std::max(iA.GetMin()[a], iB.GetMin()[a]);
    hi[a] = std::min(iA.GetMax()[a], iB.GetMax()[a]);
  }
  out.SetLimits(lo, hi);
  return out;
}

// Both ends count as inside, and an empty box admits no value.
bool WithinOnAxis(const KVXMathBox& iBox, int iAxis, double iValue) {
  return !iBox.IsEmpty() && iValue >= iBox.GetMin()[iAxis] && iValue <= iBox.GetMax()[iAxis];
}

}  // namespace

// Folds iRemoved into iKept in a fixed order: settle the position, combine the vertices, move the
// mesh points, then refresh the sub-maps. The removed index stays in the arrays as an empty
// number, so other map indices do not shift. Equal or out-of-range indices change nothing and
// return 1.
KVXResult KVXPolyBooleanMap::Merge(int iKept, int iRemoved) {
  const int nb = GetNbMapPoints();
  if (iKept == iRemoved || iKept < 1 || iRemoved < 1 || iKept > nb || iRemoved > nb) return 1;
  KVXResult rc = 1;
  KVXMathPoint& pk = _positions[iKept];
  const KVXMathPoint pr = _positions[iRemoved];
  if (!(pk == pr) && _boxes) {
    KVXMathBox boxR;
    rc = _boxes->GetFeasibleBox(iRemoved, boxR);
    // The kept position is preferred, then the removed one, then a point in the part common to
    // both boxes. On one axis, with kept 2 in [0, 6] and removed 8 in [5, 9], neither box holds
    // the other point, so the kept point is projected onto [5, 6] and both groups count as moved.
    if (boxR.IsContaining(pk)) {
      AppendMoved(iRemoved);
    } else if (rc >= 0) {
      KVXMathBox boxK;
      rc = _boxes->GetFeasibleBox(iKept, boxK);
      if (boxK.IsContaining(pr)) {
        pk = pr;
        AppendMoved(iKept);
      } else {
        const KVXMathBox common = Intersection(boxK, boxR);
        if (common.IsEmpty()) {
          KVXGMQOutput::GetOut() << "** Intersection of bounding boxes is empty! **" << "\n";
        } else {
          KVXPolyConstruction::ProjectToBoundingBox(common, pk);
        }
        AppendMoved(iKept);
        AppendMoved(iRemoved);
      }
    }
  }
  for (int k = 0; k < 2; ++k) {
    const int kv = _vertices[k][iKept], rv = _vertices[k][iRemoved];
    if (kv < 1) {
      // The larger entry wins: -1 with 0 gives 0, so a pending request survives, and 0 with 7
      // gives 7. The vertex table must then be redirected from the removed index to the kept one.
      _vertices[k][iKept] = std::max(kv, rv);
      if (rv > 0) {
        int* slot = _vertexMaps[k] ? _vertexMaps[k]->Locate(rv) : nullptr;
        if (slot)
          *slot = iKept;
        else
          rc = KVX_E_FAIL;
      }
    } else if (rv > 0 && rv != kv) {
      // Two different vertices of one operand cannot stand for the same map point.
      rc = KVX_E_FAIL;
    }
  }
  std::vector<int> group;
  group.swap(_groups[iRemoved]);
  for (int p : group) {
    _mapIndex[p] = iKept;
    _groups[iKept].push_back(p);
  }
  // Without this reset, CreateVertices could still make a vertex for the emptied map point.
  _vertices[0][iRemoved] = _vertices[1][iRemoved] = -1;
  UpdateSubMaps(iKept);
  return rc;
}

// Makes two map points consistent by equalising coordinates axis by axis, smallest difference
// first, and merges them if they end up equal. The work is done on copies, which are stored once
// the loop is over.
KVXResult KVXPolyBooleanMap::ReconcilePoints(int iMapIndex0, int iMapIndex1, int iDx, int iDy, int iDz) {
  KVXResult rc = 1;
  KVXMathBox boxA, boxB;
  if (_boxes && (_boxes->GetFeasibleBox(iMapIndex0, boxA) < 0 || _boxes->GetFeasibleBox(iMapIndex1, boxB) < 0)) {
    rc = KVX_E_FAIL;
  } else {
    KVXMathPoint pa = _positions[iMapIndex0], pb = _positions[iMapIndex1];
    // With no box to limit either point, both get the box spanned by the two points, so each may
    // take any coordinate of the other.
    if (boxA.IsEmpty() && boxB.IsEmpty()) {
      boxA.AddInside(pa);
      boxA.AddInside(pb);
      boxB = boxA;
    }
    bool movedA = false, movedB = false;
    const double tolerance = 3.0 * _arithmetic->GetGridStep();
    auto consistent = [&] { return KVXPolyBooleanUtils::AreConsistentPoints(*_arithmetic, pa, pb, iDx, iDy, iDz); };
    // Each pass either equalises an axis or fails, so three passes suffice.
    for (int pass = 0; pass < 4 && rc >= 0 && !consistent(); ++pass) {
      double d[3];
      double smallest = 0.0;
      for (int a = 0; a < 3; ++a) {
        d[a] = std::fabs(pa[a] - pb[a]);
        // Raising small differences to three grid steps makes them tie. With a step of 0.01,
        // differences of 0.01 and 0.02 both become 0.03, so both axes are equalised in the same
        // pass.
        if (d[a] != 0.0) d[a] = std::max(d[a], tolerance);
        if (d[a] != 0.0 && (smallest == 0.0 || d[a] < smallest)) smallest = d[a];
      }
      if (smallest == 0.0) break;
      for (int a = 0; a < 3; ++a) {
        if (d[a] == 0.0 || d[a] > smallest) continue;
        rc = 0;
        // The first point moves if its box reaches the other's coordinate; only otherwise is the
        // second one tried.
        if (WithinOnAxis(boxA, a, pb[a])) {
          pa[a] = pb[a];
          movedA = true;
        } else if (WithinOnAxis(boxB, a, pa[a])) {
          pb[a] = pa[a];
          movedB = true;
        } else {
          rc = KVX_E_FAIL;
        }
      }
    }
    if (movedA) {
      _positions[iMapIndex0] = pa;
      AppendMoved(iMapIndex0);
    }
    if (movedB) {
      _positions[iMapIndex1] = pb;
      AppendMoved(iMapIndex1);
    }
    // The new positions are already stored, so Merge sees equal points and asks for no feasible
    // box.
    if (pa == pb) {
      const KVXResult merged = Merge(iMapIndex0, iMapIndex1);
      if (merged < 0) rc = merged;
    }
  }
  if (rc == KVX_E_FAIL) KVXGMQOutput::GetOut() << "** Cannot reconcile points. **" << "\n";
  return rc;
}

void KVXPolyBooleanMap::ProjectMeshPoint(int iMeshPoint, int iAxis, KVXMathPoint2D& oPoint) const {
  KVXPolyProjectOntoCartesianPlane(iAxis, GetMeshPointPosition(iMeshPoint), oPoint);
}

// Zero is free to mean none because map indices start at 1.
int KVXPolyBooleanMap::GetMapIndexOfVertex(int iMesh, int iVertex) const {
  if ((iMesh != 0 && iMesh != 1) || !_vertexMaps[iMesh]) return 0;
  const int* m = _vertexMaps[iMesh]->Locate(iVertex);
  return m ? *m : 0;
}

int KVXPolyBooleanMap::GetMeshIndex(const KVXIPolyMesh* iMesh) const {
  if (iMesh && _op0 && _op0->GetMesh() == iMesh) return 0;
  if (iMesh && _op1 && _op1->GetMesh() == iMesh) return 1;
  return -1;
}

// An index is listed when its mark leaves 0, so ClearMarks resets just the listed entries instead
// of the whole array.
void KVXPolyBooleanMap::SetMark(int iMapIndex, int iMark) {
  if (_marks[iMapIndex] == 0 && iMark != 0) _marked.push_back(iMapIndex);
  _marks[iMapIndex] = iMark;
}

void KVXPolyBooleanMap::ClearMarks() {
  for (int m : _marked) _marks[m] = 0;
  _marked.clear();
}

// Mesh points numbered beyond the segment set have no location to test and are passed over.
int KVXPolyBooleanMap::FindMeshPointOnBar(int iMapIndex, int iMesh, int iVertexA, int iVertexB) const {
  if (iMesh != 0 && iMesh != 1) return 0;
  for (int p : _groups[iMapIndex])
    if (p <= _segments->GetNbMeshPoints() &&
        KVXPolyMPointTopoUtil::IsMeshPointOnBar(_segments->GetMeshPoint(iMesh, p), iVertexA, iVertexB)) return p;
  return 0;
}

// Tries the pairs in group order and stops at the first segment; oA and oB are left untouched when
// there is none.
bool KVXPolyBooleanMap::FindSegmentBetween(int iMapIndexA, int iMapIndexB, int& oA, int& oB) const {
  for (int a : _groups[iMapIndexA])
    for (int b : _groups[iMapIndexB])
      if (_segments->LocateSegment(a, b)) {
        oA = a;
        oB = b;
        return true;
      }
  return false;
}
