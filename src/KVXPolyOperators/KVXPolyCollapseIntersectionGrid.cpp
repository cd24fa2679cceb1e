#include "KVXPolyCollapseIntersectionGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <new>

#include "KVXPolyHeldRef.h"
#include "KVXPolyTopoUtil.h"
#include "KVXPolyTriangleIntersector.h"
#include "KVXTolerance.h"

namespace {

// Block layout: [0] capacity, [1] count, then the triangles.
constexpr int kCapacity = 0;
constexpr int kCount = 1;
constexpr int kHeader = 2;

// Cells along one axis for an extent, as a double so that huge counts neither
// overflow nor wrap before they are compared with the cap.
double AxisCount(double iExtent, double iCellSize) { return std::max(1.0, std::ceil(iExtent / iCellSize)); }

// A cell coordinate limited to [0, iMax]; a NaN goes to 0.
int Clamp(double iValue, int iMax) {
  if (!(iValue >= 0.0)) return 0;
  if (!(iValue <= static_cast<double>(iMax))) return iMax;
  return static_cast<int>(iValue);
}

bool Contains(const std::vector<int>& iSorted, int iValue) {
  return std::binary_search(iSorted.begin(), iSorted.end(), iValue);
}

void SortUnique(std::vector<int>& ioValues) {
  std::sort(ioValues.begin(), ioValues.end());
  ioValues.erase(std::unique(ioValues.begin(), ioValues.end()), ioValues.end());
}

// Strict overlap on all three axes: more than a shared point or face.
bool OverlapStrictly(const KVXMathBox& a, const KVXMathBox& b) {
  return a.GetMax().GetX() > b.GetMin().GetX() && b.GetMax().GetX() > a.GetMin().GetX() &&
         a.GetMax().GetY() > b.GetMin().GetY() && b.GetMax().GetY() > a.GetMin().GetY() &&
         a.GetMax().GetZ() > b.GetMin().GetZ() && b.GetMax().GetZ() > a.GetMin().GetZ();
}

// Sign of the orientation of d against the plane (a, b, c) when double
// arithmetic certifies it, 0 when it cannot (then only the exact intersector
// can tell). The bound is the classic static one of the 3D orientation
// determinant evaluated on differences to d (about 7.8e-16 of the permanent),
// rounded up.
int CertainOrientation(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c, const KVXMathPoint& d) {
  const double adx = a.GetX() - d.GetX(), ady = a.GetY() - d.GetY(), adz = a.GetZ() - d.GetZ();
  const double bdx = b.GetX() - d.GetX(), bdy = b.GetY() - d.GetY(), bdz = b.GetZ() - d.GetZ();
  const double cdx = c.GetX() - d.GetX(), cdy = c.GetY() - d.GetY(), cdz = c.GetZ() - d.GetZ();
  const double bc = bdy * cdz - bdz * cdy, ca = cdy * adz - cdz * ady, ab = ady * bdz - adz * bdy;
  const double det = adx * bc + bdx * ca + cdx * ab;
  const double permanent = (std::fabs(bdy * cdz) + std::fabs(bdz * cdy)) * std::fabs(adx) +
                           (std::fabs(cdy * adz) + std::fabs(cdz * ady)) * std::fabs(bdx) +
                           (std::fabs(ady * bdz) + std::fabs(adz * bdy)) * std::fabs(cdx);
  const double bound = 1e-15 * permanent;
  if (!(std::fabs(det) > bound)) return 0;
  return det > 0 ? 1 : -1;
}

// True when the points are certainly strictly on one side of the plane
// (a, b, c): a triangle with those corners then meets the plane at most in its
// corners on it. False when they are not, or when it cannot be certified.
bool StrictlyOnOneSide(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c,
                       std::initializer_list<const KVXMathPoint*> iPoints) {
  int side = 0;
  for (const KVXMathPoint* p : iPoints) {
    const int o = CertainOrientation(a, b, c, *p);
    if (o == 0 || (side != 0 && o != side)) return false;
    side = o;
  }
  return true;
}

}  // namespace

KVXPolyCollapseIntersectionGrid::KVXPolyCollapseIntersectionGrid(KVXIPolyMesh* iMesh, double iCellSize)
    : _mesh(iMesh),
      _positions(nullptr),
      _cellSize(iCellSize),
      // A margin far below any cell keeps a triangle lying on a cell face in
      // both cells despite rounding.
      _margin(KVXGetDefaultTolerance().SecondDistance()),
      _arithmetic(KVXPolyExactArithmetic::FloatingMode),
      _intersector(new (std::nothrow) KVXPolyTriangleIntersector(_arithmetic)) {}

KVXPolyCollapseIntersectionGrid::~KVXPolyCollapseIntersectionGrid() {
  FreeCells();
  delete _intersector;
  KVXPolyReleasePtr(_positions);
}

void KVXPolyCollapseIntersectionGrid::FreeCells() {
  for (int*& block : _cells) {
    std::free(block);
    block = nullptr;
  }
  std::vector<int*>().swap(_cells);
  _built = false;
  _pending = false;
}

double KVXPolyCollapseIntersectionGrid::ComputeCellCounts(const double iExtent[3], double iCellSize, int oCounts[3]) {
  double n[3];
  auto count = [&]() {
    for (int k = 0; k < 3; ++k) n[k] = AxisCount(iExtent[k], iCellSize);
    return n[0] * n[1] * n[2];
  };
  double product = count();
  if (product > MaxNbCells) {
    iCellSize /= std::cbrt(MaxNbCells / product);
    product = count();
    // Rounding up may overshoot the cap a little; an axis held at one cell
    // (a flat or thin mesh) can leave it far above, so enlarge again.
    while (product > 2.0 * MaxNbCells) {
      iCellSize /= std::cbrt(MaxNbCells / product);
      product = count();
    }
  }
  for (int k = 0; k < 3; ++k) oCounts[k] = static_cast<int>(n[k]);
  return iCellSize;
}

KVXResult KVXPolyCollapseIntersectionGrid::Initialize() {
  FreeCells();
  if (!_mesh) return KVX_E_FAIL;
  if (!_positions) _positions = _mesh->GetVertexPositionConstLayer();
  if (!_positions) return KVX_E_FAIL;
  if (!(_cellSize > 0.0) || !std::isfinite(_cellSize)) return KVX_E_INVALIDARG;
  KVXMathBox box;
  const KVXResult boxResult = _mesh->GetBoundingBox(box);
  if (boxResult < 0) return boxResult;
  double lo[3] = {0.0, 0.0, 0.0}, hi[3] = {0.0, 0.0, 0.0};
  if (!box.IsEmpty()) box.GetLimits(lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(lo[k]) || !std::isfinite(hi[k])) return KVX_E_INVALIDARG;

  const double extent[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
  int n[3];
  _cellSize = ComputeCellCounts(extent, _cellSize, n);
  _nx = n[0];
  _ny = n[1];
  _nz = n[2];
  _maxX = _nx - 1;
  _maxY = _ny - 1;
  _maxZ = _nz - 1;
  _inverseCellSize = 1.0 / _cellSize;
  for (int k = 0; k < 3; ++k) _minus[k] = -lo[k];
  const KVXResult filled = Fill();
  if (filled < 0) {
    FreeCells();
    return filled;
  }
  _built = true;
  return KVX_S_OK;
}

KVXResult KVXPolyCollapseIntersectionGrid::Fill() {
  try {
    _cells.assign(static_cast<std::size_t>(_nx) * static_cast<std::size_t>(_ny) * static_cast<std::size_t>(_nz),
                  nullptr);
  } catch (...) {
    return KVX_E_OUTOFMEMORY;
  }
  KVXPolyHeldRef<KVXIPolyMeshTriangleIterator> it(_mesh->GetTriangleIterator());
  if (!it) return KVX_E_FAIL;
  for (it->Begin(); !it->End(); ++*it) {
    const int t = it->Get();
    KVXMathBox box;
    KVXMathPoint corners[3];
    if (!TriangleBox(t, box, corners)) return KVX_E_FAIL;
    bool stored = true;
    ForEachCell(GetRange(box), [&](int c) { stored = stored && AppendToCell(c, t); });
    if (!stored) return KVX_E_OUTOFMEMORY;
  }
  return KVX_S_OK;
}

bool KVXPolyCollapseIntersectionGrid::TriangleBox(int iTriangle, KVXMathBox& oBox, KVXMathPoint oCorners[3],
                                                  int* oVertices) const {
  oBox.SetToEmpty();
  int local[3] = {0, 0, 0};
  int* v = oVertices ? oVertices : local;
  if (!_positions || _mesh->GetTriangle(iTriangle, v) < 0) return false;
  for (int k = 0; k < 3; ++k) {
    if (_positions->Get(v[k], oCorners[k]) < 0) return false;
    oBox.AddInside(oCorners[k]);
  }
  return !oBox.IsEmpty();
}

KVXPolyCollapseIntersectionGrid::Range KVXPolyCollapseIntersectionGrid::GetRange(const KVXMathBox& iBox) const {
  double lo[3], hi[3];
  iBox.GetLimits(lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]);
  const int max[3] = {_maxX, _maxY, _maxZ};
  Range r;
  for (int k = 0; k < 3; ++k) {
    r.lo[k] = Clamp(std::floor((lo[k] + _minus[k]) * _inverseCellSize - _margin), max[k]);
    r.hi[k] = Clamp(std::floor((hi[k] + _minus[k]) * _inverseCellSize + _margin), max[k]);
  }
  return r;
}

template <class F>
void KVXPolyCollapseIntersectionGrid::ForEachCell(const Range& iRange, F&& iVisit) const {
  for (int ix = iRange.lo[0]; ix <= iRange.hi[0]; ++ix)
    for (int iy = iRange.lo[1]; iy <= iRange.hi[1]; ++iy)
      for (int iz = iRange.lo[2]; iz <= iRange.hi[2]; ++iz) iVisit((ix * _ny + iy) * _nz + iz);
}

bool KVXPolyCollapseIntersectionGrid::AppendToCell(int iCell, int iTriangle) {
  int*& block = _cells[static_cast<std::size_t>(iCell)];
  if (!block) {
    block = static_cast<int*>(std::malloc((kHeader + 1) * sizeof(int)));
    if (!block) return false;
    block[kCapacity] = 1;
    block[kCount] = 0;
  } else if (block[kCount] == block[kCapacity]) {
    // Growth by half keeps crowded cells (fine triangles in a coarse grid)
    // from doubling their slack.
    const int capacity = block[kCapacity] + (block[kCapacity] + 1) / 2;
    int* grown = static_cast<int*>(std::realloc(block, (kHeader + static_cast<std::size_t>(capacity)) * sizeof(int)));
    if (!grown) return false;
    block = grown;
    block[kCapacity] = capacity;
  }
  block[kHeader + block[kCount]++] = iTriangle;
  return true;
}

void KVXPolyCollapseIntersectionGrid::RemoveFromCell(int iCell, int iTriangle) {
  int* block = _cells[static_cast<std::size_t>(iCell)];
  if (!block) return;
  int* triangles = block + kHeader;
  const int count = block[kCount];
  for (int i = 0; i < count; ++i)
    if (triangles[i] == iTriangle) {
      triangles[i] = triangles[count - 1];
      --block[kCount];
      return;
    }
}

int KVXPolyCollapseIntersectionGrid::GetCellNumber(const KVXMathPoint& iPoint) const {
  if (!_built) return -1;
  const double p[3] = {iPoint.GetX(), iPoint.GetY(), iPoint.GetZ()};
  const int max[3] = {_maxX, _maxY, _maxZ};
  int i[3];
  for (int k = 0; k < 3; ++k) i[k] = Clamp(std::floor((p[k] + _minus[k]) * _inverseCellSize), max[k]);
  return (i[0] * _ny + i[1]) * _nz + i[2];
}

void KVXPolyCollapseIntersectionGrid::GetCellsOfBox(const KVXMathBox& iBox, KVXRawCollint& oCells) const {
  oCells.RemoveAll();
  if (!_built || iBox.IsEmpty()) return;
  ForEachCell(GetRange(iBox), [&](int c) { oCells.Append(c); });
}

void KVXPolyCollapseIntersectionGrid::GetCellTriangles(int iCell, KVXRawCollint& oTriangles) const {
  oTriangles.RemoveAll();
  if (iCell < 0 || static_cast<std::size_t>(iCell) >= _cells.size() || !_cells[static_cast<std::size_t>(iCell)])
    return;
  const int* block = _cells[static_cast<std::size_t>(iCell)];
  for (int i = 0; i < block[kCount]; ++i) oTriangles.Append(block[kHeader + i]);
}

int KVXPolyCollapseIntersectionGrid::GetCellCapacity(int iCell) const {
  if (iCell < 0 || static_cast<std::size_t>(iCell) >= _cells.size() || !_cells[static_cast<std::size_t>(iCell)])
    return 0;
  return _cells[static_cast<std::size_t>(iCell)][kCapacity];
}

// Check ---------------------------------------------------------------------

bool KVXPolyCollapseIntersectionGrid::Check(const int iBar[2], const KVXMathPoint& iTarget,
                                            const KVXRawCollint& iFan, const KVXRawCollint& iRemoved) {
  if (!Test(iBar, iTarget, iFan, iRemoved)) return false;
  ApplyLastTest();
  return true;
}

bool KVXPolyCollapseIntersectionGrid::Test(const int iBar[2], const KVXMathPoint& iTarget,
                                           const KVXRawCollint& iFan, const KVXRawCollint& iRemoved) {
  _pending = false;
  _visitedCells.clear();
  _candidates.clear();
  _newFanBox.SetToEmpty();
  _bar[0] = iBar[0];
  _bar[1] = iBar[1];
  _target = iTarget;
  // A grid that was not built knows nothing of the mesh, and a fan that cannot
  // be read cannot be tested: either way the collapse is refused, never let
  // through unchecked.
  if (!_built || !_intersector || !PrepareFan(iFan, iRemoved)) return false;
  if (FanIntersectsItself()) return false;

  for (int i = 0; i < _fanSize; ++i) {
    std::vector<int>& cells = _newCells[static_cast<std::size_t>(i)];
    cells.clear();
    ForEachCell(GetRange(_newBoxes[static_cast<std::size_t>(i)]), [&](int c) {
      cells.push_back(c);
      _visitedCells.push_back(c);
    });
  }
  SortUnique(_visitedCells);
  // A triangle filed in several visited cells is a candidate once: a stamp
  // per triangle, renewed each check, instead of sorting the candidates.
  if (++_stampOfCheck == 0) {
    std::fill(_stamps.begin(), _stamps.end(), 0u);
    _stampOfCheck = 1;
  }
  const std::size_t maxT = static_cast<std::size_t>(std::max(_mesh->GetMaxTriangleIndex(), 0));
  if (_stamps.size() <= maxT) _stamps.resize(maxT + 1, 0u);
  for (int c : _visitedCells) {
    const int* block = _cells[static_cast<std::size_t>(c)];
    if (!block) continue;
    for (int k = 0; k < block[kCount]; ++k) {
      const int t = block[kHeader + k];
      if (t < 1 || static_cast<std::size_t>(t) > maxT) continue;
      unsigned& stamp = _stamps[static_cast<std::size_t>(t)];
      if (stamp == _stampOfCheck) continue;
      stamp = _stampOfCheck;
      _candidates.push_back(t);
    }
  }
  for (int t : _candidates)
    if (IntersectsFan(t)) return false;

  // The removed triangles are read now: once the collapse is made they are gone.
  _removedBoxes.clear();
  for (int t : iRemoved) {
    KVXMathBox box;
    KVXMathPoint corners[3];
    if (TriangleBox(t, box, corners)) _removedBoxes.emplace_back(t, box);
  }
  _pending = true;
  return true;
}

void KVXPolyCollapseIntersectionGrid::ApplyLastTest() {
  if (!_pending || !_built) return;
  _pending = false;
  bool filed = true;
  for (int i = 0; i < _fanSize; ++i) filed = MoveFanTriangle(i) && filed;
  for (const auto& removed : _removedBoxes) {
    const int t = removed.first;
    ForEachCell(GetRange(removed.second), [&](int c) { RemoveFromCell(c, t); });
  }
  _removedBoxes.clear();
  // Out of memory a triangle could not be filed: a grid that misses it would
  // let intersections through, so it refuses from now on.
  if (!filed) FreeCells();
}

bool KVXPolyCollapseIntersectionGrid::PrepareFan(const KVXRawCollint& iFan, const KVXRawCollint& iRemoved) {
  if (!_positions) return false;
  _fanSize = iFan.Size();
  _fan.assign(iFan.begin(), iFan.end());
  _excluded.assign(iFan.begin(), iFan.end());
  _excluded.insert(_excluded.end(), iRemoved.begin(), iRemoved.end());
  SortUnique(_excluded);
  const std::size_t n = static_cast<std::size_t>(_fanSize);
  _newCorners.resize(3 * n);
  _otherVertices.resize(2 * n);
  _oldBoxes.resize(n);
  _newBoxes.resize(n);
  if (_newCells.size() < n) _newCells.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    KVXMathBox& oldBox = _oldBoxes[i];
    KVXMathBox& newBox = _newBoxes[i];
    oldBox.SetToEmpty();
    newBox.SetToEmpty();
    int v[3] = {0, 0, 0};
    if (_mesh->GetTriangle(_fan[i], v) < 0) return false;
    int others = 0;
    bool moving = false;
    for (int k = 0; k < 3; ++k) {
      KVXMathPoint p;
      if (_positions->Get(v[k], p) < 0) return false;
      oldBox.AddInside(p);
      if (v[k] == _bar[0] || v[k] == _bar[1]) {
        // A fan triangle holds exactly one end of the bar.
        if (moving) return false;
        moving = true;
        _newCorners[3 * i] = _target;
        newBox.AddInside(_target);
      } else {
        if (others == 2) return false;
        _otherVertices[2 * i + static_cast<std::size_t>(others)] = v[k];
        _newCorners[3 * i + 1 + static_cast<std::size_t>(others)] = p;
        ++others;
        newBox.AddInside(p);
      }
    }
    if (!moving || others != 2) return false;
    _newFanBox.AddInside(newBox);
  }
  return true;
}

bool KVXPolyCollapseIntersectionGrid::FanIntersectsItself() {
  KVXPolyTriangleIntersector& x = *_intersector;
  const KVXMathPoint& T = _target;
  for (int i = 0; i < _fanSize; ++i) {
    const std::size_t si = static_cast<std::size_t>(i);
    const int ai = _otherVertices[2 * si], bi = _otherVertices[2 * si + 1];
    const KVXMathPoint& Ai = _newCorners[3 * si + 1];
    const KVXMathPoint& Bi = _newCorners[3 * si + 2];
    for (int j = i + 1; j < _fanSize; ++j) {
      const std::size_t sj = static_cast<std::size_t>(j);
      const int aj = _otherVertices[2 * sj], bj = _otherVertices[2 * sj + 1];
      const KVXMathPoint& Aj = _newCorners[3 * sj + 1];
      const KVXMathPoint& Bj = _newCorners[3 * sj + 2];
      // Most pairs are settled by a certified side test: two triangles on a
      // shared bar meet beyond it only when they are coplanar (a fold), two
      // sharing T only when one is not strictly on one side of the other.
      bool hit;
      if (ai == aj)
        hit = bi == bj || (CertainOrientation(T, Ai, Bi, Bj) == 0 && x.Intersect(T, Ai, Bi, Bj) > 2);
      else if (ai == bj)
        hit = bi == aj || (CertainOrientation(T, Ai, Bi, Aj) == 0 && x.Intersect(T, Ai, Bi, Aj) > 2);
      else if (bi == aj)
        hit = CertainOrientation(T, Bi, Ai, Bj) == 0 && x.Intersect(T, Bi, Ai, Bj) > 2;
      else if (bi == bj)
        hit = CertainOrientation(T, Bi, Ai, Aj) == 0 && x.Intersect(T, Bi, Ai, Aj) > 2;
      else
        hit = !StrictlyOnOneSide(T, Ai, Bi, {&Aj, &Bj}) && !StrictlyOnOneSide(T, Aj, Bj, {&Ai, &Bi}) &&
              x.Intersect(T, Ai, Bi, Aj, Bj) > 1;
      if (hit) return true;
    }
  }
  return false;
}

bool KVXPolyCollapseIntersectionGrid::IntersectsFan(int iTriangle) {
  if (Contains(_excluded, iTriangle)) return false;
  int v[3] = {0, 0, 0};
  KVXMathBox box;
  KVXMathPoint corners[3];
  if (!TriangleBox(iTriangle, box, corners, v)) return false;
  if (!box.IsIntersecting(_newFanBox)) return false;
  KVXPolyTriangleIntersector& x = *_intersector;
  for (int i = 0; i < _fanSize; ++i) {
    const std::size_t si = static_cast<std::size_t>(i);
    const int a = _otherVertices[2 * si], b = _otherVertices[2 * si + 1];
    const KVXMathPoint* fan = &_newCorners[3 * si];
    int shared = 0, sharedCorner = -1;
    for (int k = 0; k < 3; ++k)
      if (v[k] == a || v[k] == b) {
        ++shared;
        sharedCorner = k;
      }
    bool hit = false;
    if (shared == 0) {
      hit = _newBoxes[si].IsIntersecting(box) &&
            !StrictlyOnOneSide(fan[0], fan[1], fan[2], {&corners[0], &corners[1], &corners[2]}) &&
            !StrictlyOnOneSide(corners[0], corners[1], corners[2], {&fan[0], &fan[1], &fan[2]}) &&
            x.Intersect(fan, corners) > 0;
    } else if (shared == 1) {
      // Triangles sharing one corner S: (S, t's two others) and (S, fan's
      // other corner, T).
      const int s = v[sharedCorner];
      const KVXMathPoint& S = corners[sharedCorner];
      const KVXMathPoint& other = s == a ? fan[2] : fan[1];
      const KVXMathPoint& t1 = corners[(sharedCorner + 1) % 3];
      const KVXMathPoint& t2 = corners[(sharedCorner + 2) % 3];
      hit = OverlapStrictly(_newBoxes[si], box) && !StrictlyOnOneSide(S, t1, t2, {&other, &fan[0]}) &&
            !StrictlyOnOneSide(S, other, fan[0], {&t1, &t2}) && x.Intersect(S, t1, t2, other, fan[0]) > 1;
    } else if (shared == 2) {
      const int third = KVXPolyTopoUtil::GetOppositeCorner(v, a, b);
      hit = CertainOrientation(fan[1], fan[2], corners[third], fan[0]) == 0 &&
            x.Intersect(fan[1], fan[2], corners[third], fan[0]) > 2;
    }
    if (hit) return true;
  }
  return false;
}

bool KVXPolyCollapseIntersectionGrid::MoveFanTriangle(int i) {
  const std::size_t si = static_cast<std::size_t>(i);
  const int t = _fan[si];
  const std::vector<int>& fresh = _newCells[si];
  // Both cell sequences increase: one merge walk keeps the cells the old and
  // the new box share and touches only those that change.
  std::size_t front = 0;
  bool filed = true;
  ForEachCell(GetRange(_oldBoxes[si]), [&](int c) {
    while (front < fresh.size() && fresh[front] < c) filed = AppendToCell(fresh[front++], t) && filed;
    if (front < fresh.size() && fresh[front] == c)
      ++front;
    else
      RemoveFromCell(c, t);
  });
  while (front < fresh.size()) filed = AppendToCell(fresh[front++], t) && filed;
  return filed;
}
