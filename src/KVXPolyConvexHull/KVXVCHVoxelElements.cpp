/*
 * Cuts a triangle surface into convex pieces along a voxel grid, in three stages: grid edges, grid
 * faces, then cells. An edge keeps its lowest and highest crossing, a face builds a 2D hull from
 * pierced points and edge crossings, and a cell builds a 3D hull from triangle vertices and its
 * face hulls. Asking an edge or face for a point freezes it, so a stage needs its triangles before
 * the next one reads it. Written in the same order, the stages pass their output vertex numbers on
 * for reuse, and component ids travel with them.
 */
#include "internal/KVXVCHVoxelElements.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <random>
#include <utility>
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXGMQnull.h"
#include "KVXVCHConvexHull.h"
#include "KVXVCHOutputPolygon.h"
#include "internal/KVXPolyVoxelConvexHullImp.h"

namespace {

// Below this determinant (65535^2 x 1e-14) a triangle is parallel to an edge.
constexpr double kParallelDeterminant = 4.294836225e-5;
// Barycentric weights may be this far below zero, so a grid edge passing exactly through the side
// shared by two triangles is not lost by both to rounding.
constexpr double kWeightSlack = -1e-8;
// Below this sum of distances (65535 x 1e-5) a triangle side does not pierce.
constexpr double kPierceDistance = 0.6553500000000001;
constexpr double kGridUnits = 65535.0;

unsigned Clamp(long long iValue, unsigned iLo, unsigned iHi) {
  // Keeps lo + 1 .. hi - 1; a voxel one unit wide keeps lo + 1.
  const long long lo = static_cast<long long>(iLo) + 1, hi = static_cast<long long>(iHi) - 1;
  // The max is applied last, so lo + 1 wins when no interior value exists: for 10 and 11 the min
  // gives at most 10 and the max returns 11.
  return static_cast<unsigned>(std::max(lo, std::min(iValue, hi)));
}

// Sorts 48-bit keys. Past a few tens of thousands (the cell of a grid of one
// voxel holds every vertex of the input, once per triangle around it) three
// counting passes on 16-bit digits beat a comparison sort; the order is the
// same.
void SortKeys(std::vector<std::uint64_t>& ioKeys) {
  constexpr std::size_t kCountingSortMinimum = 1u << 15;
  if (ioKeys.size() < kCountingSortMinimum) {
    std::sort(ioKeys.begin(), ioKeys.end());
    return;
  }
  std::vector<std::uint64_t> buffer(ioKeys.size());
  std::vector<std::size_t> start(std::size_t{1} << 16);
  // Digits go from lowest to highest, and each pass keeps the order of equal digits, which is what
  // makes the final order correct. The swap after each pass leaves the result in ioKeys.
  for (int shift = 0; shift < 48; shift += 16) {
    std::fill(start.begin(), start.end(), std::size_t{0});
    for (std::uint64_t key : ioKeys) ++start[(key >> shift) & 0xFFFFu];
    std::size_t sum = 0;
    // Turns counts into the first slot of each digit: counts 2, 0, 3 become 0, 2, 2.
    for (std::size_t& s : start) sum += std::exchange(s, sum);
    for (std::uint64_t key : ioKeys) buffer[start[(key >> shift) & 0xFFFFu]++] = key;
    ioKeys.swap(buffer);
  }
}

void WorldPoint(const std::uint16_t iXYZ[3], const double* iOrigin, const double* iStep, float oXYZ[3]) {
  for (int k = 0; k < 3; ++k) oXYZ[k] = static_cast<float>(static_cast<double>(iXYZ[k]) * iStep[k] + iOrigin[k]);
}

}  // namespace

// ---------------------------------------------------------------------------
// Edge

KVXVCHEdgeV::KVXVCHEdgeV(KVXPolyVoxelConvexHullImp& iHull, int iAxis, unsigned iC1, unsigned iC2, unsigned iLo,
                         unsigned iHi)
    : _hull(iHull),
      _axis(iAxis),
      _lo(iLo),
      _c1(iC1),
      _c2(iC2),
      _hi(iHi),
      _min(static_cast<std::uint16_t>(iHi)),
      _max(static_cast<std::uint16_t>(iLo)) {}

// Intersects the triangle with the grid edge by projecting along the edge, which becomes the point
// (0, 0). Projected corners (-4, -4), (8, -4), (-4, 8) give d = 144 and weights of 1/3 each; with
// heights 3, 6, 9 above _lo the crossing lies at h = 6. Once the edge is finished triangles are
// ignored, since faces may already hold its points.
void KVXVCHEdgeV::AddTriangle(const std::uint16_t iRecord[9]) {
  if (_finished) return;
  const int a = _axis, b = (a + 1) % 3, c = (a + 2) % 3;
  double s[3], t[3], w[3];
  for (int i = 0; i < 3; ++i) {
    s[i] = static_cast<double>(iRecord[3 * i + b]) - _c1;
    t[i] = static_cast<double>(iRecord[3 * i + c]) - _c2;
    w[i] = static_cast<double>(iRecord[3 * i + a]) - _lo;
  }
  const double d = (s[1] - s[0]) * (t[2] - t[0]) - (s[2] - s[0]) * (t[1] - t[0]);
  if (std::fabs(d) <= kParallelDeterminant) return;
  const double l1 = (s[1] * t[2] - s[2] * t[1]) / d;
  const double l2 = (s[2] * t[0] - t[2] * s[0]) / d;
  const double l3 = (t[1] * s[0] - s[1] * t[0]) / d;
  if (l1 < kWeightSlack || l2 < kWeightSlack || l3 < kWeightSlack) return;
  const double h = l1 * w[0] + l2 * w[1] + l3 * w[2];
  const double length = static_cast<double>(_hi) - _lo;
  // Crossings a little beyond the ends still count, by a full grid unit when free edges are kept;
  // the clamp below then pulls them inside.
  const double slack = _hull.GetRemoveFreeEdges() ? _hull.GetStep()[a] / kGridUnits : 1.0;
  if (h < -slack || h > length + slack) return;
  // The fraction of h is dropped and the result kept strictly between the ends, so a crossing does
  // not land on a grid corner: with ends 100 and 120, h = -0.5 gives 100, then 101.
  const auto q = static_cast<std::uint16_t>(Clamp(static_cast<long long>(_lo) + static_cast<long long>(h), _lo, _hi));
  _min = std::min(_min, q);
  _max = std::max(_max, q);
  ++_nbCrossings;
}

// Closes the edge once; later calls change nothing, so the ids and points already handed out stay
// valid.
void KVXVCHEdgeV::Finish() {
  if (_finished || _nbCrossings == 0) return;
  _finished = true;
  // A single crossing value is spread into two points, one unit to each side but still inside: 106
  // becomes 105 and 107, while 101 on an edge starting at 100 becomes 101 and 102.
  if (_min == _max) {
    const long long m = _min;
    _max = static_cast<std::uint16_t>(std::min(m + 1, static_cast<long long>(_hi) - 1));
    _min = static_cast<std::uint16_t>(std::max(m - 1, static_cast<long long>(_lo) + 1));
  }
  // Both ends start as separate components; faces link them later if the surface joins them.
  _componentId[1] = _hull.NewComponentId();
  _componentId[0] = _hull.NewComponentId();
}

// Gives the lower (iK = 0) or upper (iK = 1) crossing and freezes the edge. On a return of 0 the
// outputs are left untouched.
int KVXVCHEdgeV::GetPoint(int iK, std::uint16_t oXYZ[3], int& oRecordId, int& oComponentId) {
  if (_nbCrossings == 0) return 0;
  Finish();
  if (iK != 0 && iK != 1) return 0;
  oXYZ[_axis] = iK == 0 ? _min : _max;
  oXYZ[(_axis + 1) % 3] = static_cast<std::uint16_t>(_c1);
  oXYZ[(_axis + 2) % 3] = static_cast<std::uint16_t>(_c2);
  oRecordId = _recordId[iK];
  oComponentId = _componentId[iK];
  return 1;
}

void KVXVCHEdgeV::Write(KVXVCHOutputPolygon* iOutput) {
  if (_nbCrossings == 0) return;
  if (!iOutput) {
    KVXGMQnull(__FILE__, __LINE__);
    return;
  }
  Finish();
  for (int k = 0; k < 2; ++k) {
    std::uint16_t xyz[3];
    int record, component;
    GetPoint(k, xyz, record, component);
    float world[3];
    WorldPoint(xyz, _hull.GetOrigin(), _hull.GetStep(), world);
    // GetPoint hands this vertex number to the faces, so it must be set before they compute their
    // hulls or they will not see it.
    _recordId[k] = iOutput->AddVertex(world, component);
  }
}

// ---------------------------------------------------------------------------
// Face

KVXVCHFaceV::KVXVCHFaceV(KVXPolyVoxelConvexHullImp& iHull, int iAxis, unsigned iPos, unsigned iLo1, unsigned iHi1,
                         unsigned iLo2, unsigned iHi2)
    : _hull(iHull), _axis(iAxis), _hi1(iHi1), _hi2(iHi2), _pos(iPos), _lo1(iLo1), _lo2(iLo2) {}

// Each edge kept here must yield two points, as ComputeCH counts on 2 * _nbEdges of them. Edges
// without a crossing at this moment are dropped, so they must have received their triangles first.
void KVXVCHFaceV::AddEdge(KVXVCHEdgeV* iEdge) {
  if (!iEdge || !iEdge->HasCrossing() || _nbEdges >= 4) return;
  _edges[_nbEdges++] = iEdge;
}

// Tests the three sides of the triangle against the plane of the face and stores where they pierce
// it. The w values are signed distances to the plane, so a side pierces it when its two ends
// differ in sign or one of them is zero.
void KVXVCHFaceV::AddTriangle(const std::uint16_t iRecord[9]) {
  if (_computed) return;
  const int a = _axis, b = (a + 1) % 3, c = (a + 2) % 3;
  const bool strict = _hull.GetRemoveFreeEdges();
  double s[3], t[3], w[3];
  for (int i = 0; i < 3; ++i) {
    w[i] = static_cast<double>(iRecord[3 * i + a]) - _pos;
    s[i] = static_cast<double>(iRecord[3 * i + b]) - (strict ? 0.0 : _lo1);
    t[i] = static_cast<double>(iRecord[3 * i + c]) - (strict ? 0.0 : _lo2);
  }
  static constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  const long long width1 = static_cast<long long>(_hi1) - _lo1, width2 = static_cast<long long>(_hi2) - _lo2;
  for (const auto& pair : kPairs) {
    const int i = pair[0], j = pair[1];
    if (!(w[i] * w[j] <= 0.0)) continue;
    // A side lying in the plane has no single piercing point. If the third corner is off the
    // plane, the other two sides report both ends of this one.
    if (w[i] == 0.0 && w[j] == 0.0) continue;
    const double d = std::fabs(w[i]) + std::fabs(w[j]);
    if (d < kPierceDistance) continue;
    // Each end is weighted by the distance of the other: with w = -1 and 3 and s = 0 and 8, the
    // result is (1 * 8 + 3 * 0) / 4 = 2, a quarter of the way.
    const double ps = (std::fabs(w[i]) * s[j] + std::fabs(w[j]) * s[i]) / d;
    const double pt = (std::fabs(w[i]) * t[j] + std::fabs(w[j]) * t[i]) / d;
    long long u, v;
    if (strict) {
      // The cast drops the fraction toward zero, so -0.5 becomes 0 and is accepted; a point is
      // refused from one full unit below the face. The other branch allows one unit more on each
      // side.
      u = static_cast<long long>(ps - _lo1);
      v = static_cast<long long>(pt - _lo2);
      if (u < 0 || u > width1 || v < 0 || v > width2) continue;
    } else {
      u = static_cast<long long>(ps);
      v = static_cast<long long>(pt);
      if (u < -1 || u > width1 + 1 || v < -1 || v > width2 + 1) continue;
    }
    _points.push_back(static_cast<std::uint16_t>(Clamp(_lo1 + u, _lo1, _hi1)));
    _points.push_back(static_cast<std::uint16_t>(Clamp(_lo2 + v, _lo2, _hi2)));
    ++_count;
  }
}

// Leaves the face with no points, so that AddFace refuses it; the swap also gives back the memory,
// which clear would keep.
void KVXVCHFaceV::Empty() {
  _hullPoints.clear();
  std::vector<std::uint16_t>().swap(_points);
  _count = 0;
}

// Builds the hull by an angular sort and a scan, then spreads component ids around it. The flag is
// set before any work, so a face that fails stays empty instead of being tried again.
void KVXVCHFaceV::ComputeCH() {
  if (_computed) return;
  _computed = true;
  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  const int total = _count + 2 * _nbEdges;
  if (total == 0) return;
  std::vector<HullPoint> entries;
  entries.reserve(static_cast<std::size_t>(total));
  // Pierced points start with -1 for both component and vertex number, meaning not assigned yet;
  // edge points bring their own.
  for (std::size_t i = 0; i + 1 < _points.size(); i += 2) entries.push_back({_points[i], _points[i + 1], -1, -1});
  std::vector<std::uint16_t>().swap(_points);
  if (static_cast<int>(entries.size()) != _count) {
    out << "KVXVCHFaceV::ComputeCH() : CounterPoints= " << static_cast<int>(entries.size()) << ", _NbPoints= " << _count
        << "\n";
    Empty();
    return;
  }
  const int b = (_axis + 1) % 3, c = (_axis + 2) % 3;
  for (int e = 0; e < _nbEdges; ++e) {
    for (int k = 0; k < 2; ++k) {
      std::uint16_t xyz[3];
      int record = -1, component = -1;
      if (!_edges[e]->GetPoint(k, xyz, record, component)) continue;
      if (xyz[_axis] != _pos)
        out << "KVXVCHFaceV::ComputeCH() : Coord [_FaceNormalAxis]= " << xyz[_axis] << ", _Origin[0]= " << _pos << "\n";
      entries.push_back({xyz[b], xyz[c], component, record});
    }
  }
  if (static_cast<int>(entries.size()) != total) {
    out << "KVXVCHFaceV::ComputeCH() : CounterPoints= " << static_cast<int>(entries.size())
        << ", NbTotalPoints= " << total << "\n";
    Empty();
    return;
  }
  // The scan below starts from two entries, so a lone point cannot go through it.
  if (total == 1) {
    out << "KVXVCHFaceV::ComputeCH() : NbTotalPoints= " << 1 << "\n";
    Empty();
    return;
  }

  // Angular order around the lowest point; products in 64 bits, as faces
  // may be wider than the 46340 units a 32-bit product holds.
  const HullPoint pivot = *std::min_element(entries.begin(), entries.end(), [](const HullPoint& p, const HullPoint& q) {
    // The lowest u, then the lowest v, puts all other points within a half turn of the pivot,
    // where the sign of a cross product gives a consistent order.
    return p.u < q.u || (p.u == q.u && p.v < q.v);
  });
  const auto rel = [&](const HullPoint& p, std::int64_t& oU, std::int64_t& oV) {
    oU = static_cast<std::int64_t>(p.u) - pivot.u;
    oV = static_cast<std::int64_t>(p.v) - pivot.v;
  };
  // Counterclockwise order, nearer points first along one direction. The pivot is a copy because
  // the sort moves the entries.
  std::sort(entries.begin(), entries.end(), [&](const HullPoint& p, const HullPoint& q) {
    std::int64_t pu, pv, qu, qv;
    rel(p, pu, pv);
    rel(q, qu, qv);
    const std::int64_t x = pu * qv - qu * pv;
    if (x != 0) return x > 0;
    if (pu != qu) return pu < qu;
    return pv < qv;
  });
  const auto cross = [](const HullPoint& o, const HullPoint& p, const HullPoint& q) {
    const double pu = static_cast<double>(p.u) - o.u, pv = static_cast<double>(p.v) - o.v;
    const double qu = static_cast<double>(q.u) - o.u, qv = static_cast<double>(q.v) - o.v;
    return pu * qv - qu * pv;
  };
  std::vector<HullPoint> hull;
  hull.reserve(entries.size());
  hull.push_back(entries[0]);
  hull.push_back(entries[1]);
  // Removes the last point while it does not make a strict left turn. This also drops duplicates
  // and points in the middle of a side: for (0,0), (2,0), (4,0) the cross product is 0 and (2,0)
  // goes.
  for (std::size_t i = 2; i < entries.size(); ++i) {
    while (hull.size() >= 2 && cross(hull[hull.size() - 2], hull.back(), entries[i]) <= 0.0) hull.pop_back();
    hull.push_back(entries[i]);
  }
  _hullPoints.swap(hull);
  _count = static_cast<int>(_hullPoints.size());

  // No crossed edge means that the polygon touches no neighbouring face, so it gets one new id for
  // all its points.
  if (_nbEdges == 0) {
    const int id = _hull.NewComponentId();
    for (HullPoint& p : _hullPoints) p.componentId = id;
    return;
  }
  const int n = _count;
  int first = -1;
  for (int i = 0; i < n && first < 0; ++i)
    if (_hullPoints[static_cast<std::size_t>(i)].componentId >= 0) first = i;
  if (first < 0) {
    out << "KVXVCHFaceV::ComputeCH() : FirstValuedCCIndex == -1 "
        << "\n";
    Empty();
    return;
  }
  // True when both points lie on one border of the face. Pierced points are clamped inside, so
  // this concerns edge crossings.
  const auto sameSide = [this](const HullPoint& p, const HullPoint& q) {
    return (p.u == _lo1 && q.u == _lo1) || (p.u == _hi1 && q.u == _hi1) || (p.v == _lo2 && q.v == _lo2) ||
           (p.v == _hi2 && q.v == _hi2);
  };
  int current = _hullPoints[static_cast<std::size_t>(first)].componentId;
  int reference = first;
  // Goes once around the polygon and ends on the starting point, so the closing stretch is handled
  // too. Points without an id take the last one met.
  for (int step = 1; step <= n; ++step) {
    HullPoint& p = _hullPoints[static_cast<std::size_t>((first + step) % n)];
    if (p.componentId < 0) {
      p.componentId = current;
      continue;
    }
    // Two crossings on different borders are joined through the face, so their components are one.
    // With 3 on the left, a free point and 5 on the right, the free point gets 3 and then 3 and 5
    // are linked. Crossings on the same border are not linked here.
    if (!sameSide(p, _hullPoints[static_cast<std::size_t>(reference)])) _hull.LinkComponents(current, p.componentId);
    current = p.componentId;
    reference = (first + step) % n;
  }
}

int KVXVCHFaceV::GetNbPoints() {
  ComputeCH();
  return _count;
}

int KVXVCHFaceV::GetPoint(int iJ, std::uint16_t oXYZ[3], int& oRecordId, int& oComponentId) {
  ComputeCH();
  if (iJ < 0 || iJ >= static_cast<int>(_hullPoints.size())) return 0;
  const HullPoint& p = _hullPoints[static_cast<std::size_t>(iJ)];
  oXYZ[_axis] = static_cast<std::uint16_t>(_pos);
  oXYZ[(_axis + 1) % 3] = static_cast<std::uint16_t>(p.u);
  oXYZ[(_axis + 2) % 3] = static_cast<std::uint16_t>(p.v);
  oRecordId = p.recordId;
  oComponentId = p.componentId;
  return 1;
}

void KVXVCHFaceV::Write(KVXVCHOutputPolygon* iOutput) {
  if (!iOutput) {
    KVXGMQnull(__FILE__, __LINE__);
    return;
  }
  ComputeCH();
  for (int j = 0; j < static_cast<int>(_hullPoints.size()); ++j) {
    HullPoint& p = _hullPoints[static_cast<std::size_t>(j)];
    // Edge points written earlier already have a vertex and share it with the other faces around
    // that edge.
    if (p.recordId >= 0) continue;
    std::uint16_t xyz[3];
    int record, component;
    GetPoint(j, xyz, record, component);
    float world[3];
    WorldPoint(xyz, _hull.GetOrigin(), _hull.GetStep(), world);
    p.recordId = iOutput->AddVertex(world, p.componentId);
  }
}

// ---------------------------------------------------------------------------
// Cell

KVXVCHCellV::KVXVCHCellV(KVXPolyVoxelConvexHullImp& iHull, unsigned iX0, unsigned iX1, unsigned iY0, unsigned iY1,
                         unsigned iZ0, unsigned iZ1)
    : _hull(iHull), _min{iX0, iY0, iZ0}, _max{iX1, iY1, iZ1} {}

KVXVCHCellV::~KVXVCHCellV() { delete _cellHull; }

// Asking for the number of points freezes the face, so its edges and triangles must be in before
// this call. Two points or fewer enclose no area.
void KVXVCHCellV::AddFace(KVXVCHFaceV* iFace) {
  if (!iFace || _nbFaces >= 6 || iFace->GetNbPoints() <= 2) return;
  _faces[_nbFaces++] = iFace;
}

// Collects just the corners of the triangle that fall in this cell or one unit around it; where
// sides leave the cell is known from the faces. For a range of 100 to 120, a corner at 99 is taken
// and moved to 101, one at 98 is refused. The bounds are computed signed, as 0 - 1 would wrap in
// unsigned.
void KVXVCHCellV::AddTriangle(const std::uint16_t iRecord[9]) {
  for (int v = 0; v < 3; ++v) {
    const std::uint16_t* p = iRecord + 3 * v;
    bool near = true;
    for (int k = 0; k < 3 && near; ++k)
      near = static_cast<long long>(p[k]) >= static_cast<long long>(_min[k]) - 1 &&
             static_cast<long long>(p[k]) <= static_cast<long long>(_max[k]) + 1;
    if (!near) continue;
    for (int k = 0; k < 3; ++k) _points.push_back(static_cast<std::uint16_t>(Clamp(p[k], _min[k], _max[k])));
    ++_count;
  }
}

// Merges face points and inner vertices into one 3D hull and tags its components. On failure it
// returns false.
bool KVXVCHCellV::ComputeHull() {
  // A vertex comes once per triangle around it: equal points change nothing
  // in the hull but cost the hull a test each, so only one of them is kept.
  if (_count > 1) {
    std::vector<std::uint64_t> keys(static_cast<std::size_t>(_count));
    // Packs x, y, z into one integer, so equal points become equal keys: (1, 2, 3) is
    // 0x000100020003.
    for (std::size_t i = 0; i < keys.size(); ++i)
      keys[i] = (std::uint64_t{_points[3 * i]} << 32) | (std::uint64_t{_points[3 * i + 1]} << 16) | _points[3 * i + 2];
    SortKeys(keys);
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // The hull re-tests the points waiting outside each face it replaces: a
    // sorted (spatially coherent) insertion order makes those lists long, a
    // shuffled one keeps the work near n log n. A fixed seed keeps the
    // output the same from run to run.
    std::mt19937 shuffle(0x5EEDu);
    // The shuffle is written out because the standard fixes the numbers of mt19937 but not how
    // std::shuffle uses them.
    for (std::size_t i = keys.size(); i > 1; --i) std::swap(keys[i - 1], keys[static_cast<std::size_t>(shuffle() % i)]);
    _points.resize(3 * keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
      _points[3 * i] = static_cast<std::uint16_t>(keys[i] >> 32);
      _points[3 * i + 1] = static_cast<std::uint16_t>(keys[i] >> 16);
      _points[3 * i + 2] = static_cast<std::uint16_t>(keys[i]);
    }
    _count = static_cast<int>(keys.size());
  }
  // Summed in 64 bits so that the limit test sees the true total before it is narrowed to int.
  long long total = _count;
  for (int k = 0; k < _nbFaces; ++k) total += _faces[k]->GetNbPoints();
  if (total < 1 || total > 0x7FFFFFFFLL) {
    std::vector<std::uint16_t>().swap(_points);
    _count = 0;
    return false;
  }
  _cellHull = new (std::nothrow) KVXVCHConvexHull(static_cast<int>(total), _min, _max);
  if (!_cellHull) {
    KVXGMQnull(__FILE__, __LINE__);
    return false;
  }
  int added = 0;
  for (int k = 0; k < _nbFaces; ++k) {
    for (int j = 0; j < _faces[k]->GetNbPoints(); ++j) {
      std::uint16_t xyz[3];
      int record = -1, component = -1;
      if (!_faces[k]->GetPoint(j, xyz, record, component)) continue;
      // The last argument is the position of the face among those accepted, from 1; vertices
      // inside the cell pass 0.
      if (KVXSucceeded(_cellHull->AddPoint(xyz, record, component, static_cast<std::uint8_t>(k + 1)))) ++added;
    }
  }
  for (std::size_t i = 0; i + 2 < _points.size(); i += 3)
    if (KVXSucceeded(_cellHull->AddPoint(&_points[i], -1, -1, 0))) ++added;
  std::vector<std::uint16_t>().swap(_points);
  // Compute runs only if every point was accepted and there are at least four, the fewest that can
  // enclose a volume. _count changes meaning here, from collected points to the result of Compute.
  if (added != total || total < 4 || (_count = _cellHull->Compute()) < 1) {
    _count = 0;
    delete _cellHull;
    _cellHull = nullptr;
    return false;
  }
  // With no face there is no id to inherit, so the piece gets its own; it must be set before the
  // tagging.
  if (_nbFaces == 0) _cellHull->SetConnectedComponentId(_hull.NewComponentId());
  _cellHull->TagConnectedComponents(_hull);
  return true;
}

void KVXVCHCellV::Write(KVXVCHOutputPolygon* iOutput) {
  if (_cellHull) _cellHull->WriteHull(iOutput, _hull.GetOrigin(), _hull.GetStep());
}
