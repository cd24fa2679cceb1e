/*
 * Triangulates a closed border in space without projecting it, by filling a table over its
 * sub-polygons. The sub-polygon (i, k) is the run of vertices i to k closed by the edge from k to
 * i; its best weight comes from trying each apex m between them and adding the triangle (i, m, k)
 * to the two shorter parts. SetBoundaryData stores the border, Run checks it and computes index
 * triangles by area or by angle and area, and GetResult writes them to a mesh. Run must follow
 * each SetBoundaryData, which leaves the triangles of an earlier run in place.
 */
#include "KVXPolyFillNonPlanarHole.h"

#include <cmath>
#include <limits>
#include <optional>

#include "KVXGMQOutput.h"
#include "KVXPolyRunGuard.h"
#include "internal/KVXPolyHoleTriangulationTables.h"

namespace {

// An absolute area, so it depends on the model's units. Run uses it to tell a border on one line,
// GetResult to leave out flat triangles.
constexpr double kZeroArea = 1e-10;

// The length of the result is twice the triangle's area and its direction follows the order a, b,
// c; swapping two corners flips it.
KVXMathVector Cross(const KVXMathPoint& a, const KVXMathPoint& b, const KVXMathPoint& c) {
  const KVXMathVector u(b.GetX() - a.GetX(), b.GetY() - a.GetY(), b.GetZ() - a.GetZ());
  const KVXMathVector v(c.GetX() - a.GetX(), c.GetY() - a.GetY(), c.GetZ() - a.GetZ());
  return u.Cross(v);
}

double Area(const std::vector<KVXMathPoint>& p, int a, int b, int c) {
  return 0.5 *
         Cross(p[static_cast<std::size_t>(a)], p[static_cast<std::size_t>(b)], p[static_cast<std::size_t>(c)]).Norm();
}

KVXMathVector Normal(const std::vector<KVXMathPoint>& p, int a, int b, int c) {
  KVXMathVector n =
      Cross(p[static_cast<std::size_t>(a)], p[static_cast<std::size_t>(b)], p[static_cast<std::size_t>(c)]);
  n.Normalize();
  return n;
}

// The unit normal of (a, b, c) (zero when flat) and its area.
KVXMathVector NormalAndArea(const std::vector<KVXMathPoint>& p, int a, int b, int c, double& oArea) {
  KVXMathVector n =
      Cross(p[static_cast<std::size_t>(a)], p[static_cast<std::size_t>(b)], p[static_cast<std::size_t>(c)]);
  // Normalize returns the length the vector had, which saves computing the norm a second time for
  // the area.
  oArea = 0.5 * n.Normalize();
  return n;
}

// The cosine whose arc cosine KVXMathVector::GetAngleTo gives (1 when either
// vector is zero).
double Cosine(const KVXMathVector& u, const KVXMathVector& v) {
  const double n = u.Norm() * v.Norm();
  // A zero vector counts as no bend at all. This is how flat triangles and borders given without
  // normals add nothing to the angle.
  if (n <= 0.0) return 1.0;
  const double c = u.Dot(v) / n;
  // Rounding can push the quotient slightly beyond 1 or -1, where std::acos would give
  // not-a-number.
  return c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c);
}

bool IsFinite(double x, double y, double z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }

// Progress of the table filling: reports at the start, after the lengths 3,
// 26, 51, 76, ... and at the end, through a child callback over 0 to 100.
class FillProgress {
 public:
  explicit FillProgress(KVXProgressCallback* iCallback) {
    if (iCallback) {
      _child.emplace(iCallback, 0.0, 100.0);
      _goOn = _child->SetProgress(0.0, 100.0);
    }
  }
  // After the sub-polygons of length iLength; false asks to stop.
  bool AfterLength(int iLength, int iN) {
    if (!_child || iLength <= _threshold) return true;
    // The answer tested here is that of the previous report: a stop asked for at length 3 takes
    // effect at length 26, or at the GoOn test after the loop when the table ends sooner.
    if (!_goOn) {
      KVXGMQOutput::GetOut() << "\nCallback (Hole Triangulation)\n"
                             << "\n";
      _child.reset();
      return false;
    }
    _goOn = _child->SetProgress(iLength * 100.0 / (iN - 2), 100.0);
    _threshold += 25;
    return true;
  }
  bool GoOn() const { return _goOn; }
  bool Finish() {
    if (_child) _goOn = _child->SetProgress(100.0, 100.0);
    _child.reset();
    return _goOn;
  }

 private:
  std::optional<KVXProgressCallback> _child;
  bool _goOn = true;
  int _threshold = 0;
};

// Triangles of the sub-polygon (0, n - 1) from the split table: the left part,
// the triangle of the split, the right part, without recursion. False when a
// split is missing (the weights gave no triangulation).
bool RecoverTriangles(const UpperTriangularMatrix<int>& iSplit, int iN, std::vector<std::array<int, 3>>& oTriangles) {
  struct Item {
    int i, m, k;  // m < 0: the sub-polygon (i, k); else the triangle (i, m, k)
  };
  std::vector<Item> stack;
  stack.push_back({0, -1, iN - 1});
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    if (item.m >= 0) {
      oTriangles.push_back({item.i, item.m, item.k});
      continue;
    }
    const int i = item.i, k = item.k;
    // Three consecutive vertices leave no choice of apex. The table must not be asked here,
    // because TriangulateArea leaves the splits of this length at -1.
    if (k == i + 2) {
      oTriangles.push_back({i, i + 1, k});
      continue;
    }
    const int m = iSplit(i, k);
    // Besides catching the -1 of a missing split, this guarantees that both parts are shorter than
    // (i, k), so that the loop ends.
    if (m <= i || m >= k) return false;
    // Pushed in reverse, so that the left part is popped first. With five vertices and the split
    // of (0, 4) at 2, the output is (0, 1, 2), (0, 2, 4), (2, 3, 4). A part of length one is a
    // bare edge and is not pushed.
    if (m != k - 1) stack.push_back({m, -1, k});
    stack.push_back({i, m, k});
    if (m != i + 1) stack.push_back({i, -1, m});
  }
  return true;
}

// Minimises the total area. The time grows with the cube of the number of vertices, which is why
// the inner loop is arranged for contiguous reads.
bool TriangulateArea(const std::vector<KVXMathPoint>& p, KVXProgressCallback* iCallback, bool& oStopped,
                     std::vector<std::array<int, 3>>& oTriangles) {
  const int n = static_cast<int>(p.size());
  FillProgress progress(iCallback);
  UpperTriangularMatrix<double> W;
  // W mirrored, R(n - 1 - k, n - 1 - m) = W(m, k): the weights W(m, k) of one
  // k lie side by side, as the inner loop reads them.
  UpperTriangularMatrix<double> R;
  UpperTriangularMatrix<int> O;
  W.Resize(n);
  R.Resize(n);
  O.Resize(n);
  O.Fill(-1);
  // The sub-polygons of one triangle start the table. With n = 6 and i = 1, the same area goes to
  // W(1, 3) and R(2, 4). The entries of length one stand for bare edges; they are not written here
  // and must be zero after Resize for the sums below to hold.
  for (int i = 0; i + 2 < n; ++i) W(i, i + 2) = R(n - 3 - i, n - 1 - i) = Area(p, i, i + 1, i + 2);
  // Lengths go upwards because both parts of a split are shorter than L and must be final when
  // they are read.
  for (int L = 3; L <= n - 1; ++L) {
    for (int i = 0; i + L <= n - 1; ++i) {
      const int k = i + L;
      // rowI[m] = W(i, m) and colK[-m] = W(m, k) for i < m < k.
      const double* rowI = &W(i, i) - i;
      // Relies on the entries of a row lying side by side. With n = 6, k = 4 and m = 3, colK[-3]
      // is R(1, 2), the mirror of W(3, 4).
      const double* colK = &R(n - 1 - k, n - 1);
      double best = std::numeric_limits<double>::max();
      int split = -1;
      for (int m = i + 1; m <= k - 1; ++m) {
        // Areas are not negative: a split whose two parts already weigh as
        // much as the best cannot win.
        const double parts = rowI[m] + colK[-m];
        // Written as a negation so that a not-a-number sum is skipped as well.
        if (!(best > parts)) continue;
        const double w = parts + Area(p, i, m, k);
        if (best > w) {
          best = w;
          split = m;
        }
      }
      // If no split won, best is still the largest double and split is -1, which RecoverTriangles
      // reports as a failure when it reaches this entry.
      W(i, k) = R(n - 1 - k, n - 1 - i) = best;
      O(i, k) = split;
    }
    if (!progress.AfterLength(L, n)) {
      // A stop is not a failure: the function returns true with no triangles, and Run turns
      // oStopped into KVX_E_ABORT.
      oStopped = true;
      return true;
    }
  }
  if (!progress.GoOn()) {
    oStopped = true;
    return true;
  }
  if (!RecoverTriangles(O, n, oTriangles)) return false;
  oStopped = !progress.Finish();
  return true;
}

// Weighs a triangulation by its largest angle between the normals of neighbouring triangles, or of
// a triangle and the border normal at its edge, together with its area. It follows the same table
// scheme as TriangulateArea, but also needs the stored splits while filling, to know which
// triangle lies across an inner edge.
bool TriangulateAngleArea(const std::vector<KVXMathPoint>& p, const std::vector<KVXMathVector>& iEdgeNormals,
                          KVXProgressCallback* iCallback, bool& oStopped, std::vector<std::array<int, 3>>& oTriangles) {
  const int n = static_cast<int>(p.size());
  FillProgress progress(iCallback);
  UpperTriangularMatrix<AngleAreaWeight> W;
  // The angles of W mirrored, A(n - 1 - k, n - 1 - m) = W(m, k).angle: the
  // inner loop reads those of one k side by side.
  UpperTriangularMatrix<double> A;
  UpperTriangularMatrix<int> O;
  W.Resize(n);
  A.Resize(n);
  O.Resize(n);
  O.Fill(-1);
  // N(i, i + 1) is the normal of border edge i; N(0, n - 1) the closing edge's.
  const auto edgeNormal = [&](int a) -> const KVXMathVector& { return iEdgeNormals[static_cast<std::size_t>(a)]; };
  for (int i = 0; i + 2 < n; ++i) {
    const KVXMathVector t = Normal(p, i, i + 1, i + 2);
    const double a1 = t.GetAngleTo(edgeNormal(i)), a2 = t.GetAngleTo(edgeNormal(i + 1));
    W(i, i + 2) = AngleAreaWeight(a1 > a2 ? a1 : a2, Area(p, i, i + 1, i + 2));
    A(n - 3 - i, n - 1 - i) = W(i, i + 2).angle;
    // Unlike in TriangulateArea, the apex is stored for this length too, since the longer
    // sub-polygons look up their neighbour triangle through O.
    O(i, i + 2) = i + 1;
  }
  for (int L = 3; L <= n - 1; ++L) {
    for (int i = 0; i + L <= n - 1; ++i) {
      const int k = i + L;
      const bool whole = i == 0 && k == n - 1;
      // angleColK[-m] = W(m, k).angle for i < m < k.
      const double* angleColK = &A(n - 1 - k, n - 1);
      AngleAreaWeight best;
      best.SetInfinite();
      int split = -1;
      for (int m = i + 1; m <= k - 1; ++m) {
        // The largest angle only grows when parts are combined: a split whose
        // parts already exceed the best angle cannot win.
        const AngleAreaWeight& wLeft = W(i, m);
        const double rightAngle = angleColK[-m];
        // Only a strictly larger angle is dropped; a split that ties on the angle still goes to
        // IsBetterThan with its area.
        if ((wLeft.angle > rightAngle ? wLeft.angle : rightAngle) > best.angle) continue;
        // The apex of the triangle across the edge (i, m), or -1 when that edge is on the border
        // and has a given normal instead. The same holds for right and the edge (m, k).
        const int left = m == i + 1 ? -1 : O(i, m);
        const int right = k == m + 1 ? -1 : O(m, k);
        if ((m != i + 1 && left < 0) || (k != m + 1 && right < 0)) continue;  // no triangulation below
        const AngleAreaWeight& wRight = W(m, k);
        double area = 0.0;
        const KVXMathVector t = NormalAndArea(p, i, m, k, area);
        // The largest angle is the arc cosine of the smallest cosine.
        double c = 1.0;
        // Both normals take their corners in increasing index order, so they point to the same
        // side: two coplanar triangles that continue each other give cosine 1 and angle 0, one
        // folded back onto the other gives -1.
        const double cLeft = left < 0 ? Cosine(t, edgeNormal(i)) : Cosine(t, Normal(p, i, left, m));
        const double cRight = right < 0 ? Cosine(t, edgeNormal(m)) : Cosine(t, Normal(p, m, right, k));
        if (cLeft < c) c = cLeft;
        if (cRight < c) c = cRight;
        // The edge from the last vertex to the first is a border edge only for the triangle that
        // closes the whole polygon; for shorter sub-polygons (i, k) is an inner edge, measured
        // later from its other side.
        if (whole) {
          const double cClose = Cosine(t, edgeNormal(n - 1));
          if (cClose < c) c = cClose;
        }
        const AngleAreaWeight candidate = wLeft.Combine(wRight).Combine(AngleAreaWeight(std::acos(c), area));
        if (candidate.IsBetterThan(best)) {
          best = candidate;
          split = m;
        }
      }
      // Without a valid split the weight stays infinite and the split -1, so that longer
      // sub-polygons pass over this one.
      W(i, k) = best;
      A(n - 1 - k, n - 1 - i) = best.angle;
      O(i, k) = split;
    }
    if (!progress.AfterLength(L, n)) {
      oStopped = true;
      return true;
    }
  }
  if (!progress.GoOn()) {
    oStopped = true;
    return true;
  }
  if (!RecoverTriangles(O, n, oTriangles)) return false;
  oStopped = !progress.Finish();
  return true;
}

}  // namespace

KVXPolyFillNonPlanarHole::~KVXPolyFillNonPlanarHole() { _callback = nullptr; }

KVXResult KVXPolyFillNonPlanarHole::SetBoundaryData(int iCount, const KVXMathPoint* iPoints,
                                                    const KVXMathVector* iNormals) {
  // Too small a count returns before anything is cleared, so the earlier border stays. A null
  // iPoints is found only after the clearing and leaves an empty border, which Run refuses.
  if (iCount < 3) {
    KVXGMQOutput::GetOut() << "\nERROR: Number of vertices is not enough (must be >= 3)\n"
                           << "\n";
    return KVX_E_FAIL;
  }
  return KVXPolyGuardedRun("KVXPolyFillNonPlanarHole::SetBoundaryData", [&]() -> KVXResult {
    _points.clear();
    _normals.clear();
    if (!iPoints) {
      KVXGMQOutput::GetOut() << "\nERROR: NULL pointer\n"
                             << "\n";
      return KVX_E_FAIL;
    }
    _points.assign(iPoints, iPoints + iCount);
    if (iNormals)
      _normals.assign(iNormals, iNormals + iCount);
    else
      _normals.assign(static_cast<std::size_t>(iCount), KVXMathVector(0.0, 0.0, 0.0));
    return KVX_S_OK;
  });
}

KVXResult KVXPolyFillNonPlanarHole::SetProgressCallback(KVXProgressCallback* iCallback) {
  // Null is accepted with a warning and means a run without progress or a way to stop it.
  _callback = iCallback;
  if (!iCallback)
    KVXGMQOutput::GetOut() << "\nWARNING: pointer for progress callback shouldn't be NULL\n"
                           << "\n";
  return KVX_S_OK;
}

KVXResult KVXPolyFillNonPlanarHole::Run() {
  // Cleared before the checks, so that a refused run does not leave the triangles of an earlier
  // one for GetResult.
  _triangles.clear();
  KVXGMQOutput::GetOut() << (_measure == AreaMeasure ? "Non-planar hole filling: Area Measure"
                                                     : "Non-planar hole filling: Angle-Area Measure")
                         << "\n";
  if (!_callback)
    KVXGMQOutput::GetOut() << "\nWARNING: pointer for progress callback shouldn't be NULL\n"
                           << "\n";

  const int n = static_cast<int>(_points.size());
  const char* problem = nullptr;
  if (n < 3)
    problem = "\nERROR: Problem with dimension of vertex coordinates\n";
  else if (static_cast<int>(_normals.size()) != n)
    problem = "\nERROR: Problem with normals or vertex coordinates\n";
  if (!problem) {
    // Non-finite input gives not-a-number weights, and a border on one line
    // has nothing to fill.
    for (int i = 0; i < n && !problem; ++i) {
      const KVXMathPoint& q = _points[static_cast<std::size_t>(i)];
      const KVXMathVector& v = _normals[static_cast<std::size_t>(i)];
      if (!IsFinite(q.GetX(), q.GetY(), q.GetZ()) || !IsFinite(v.GetX(), v.GetY(), v.GetZ()))
        problem = "\nERROR: Non-finite vertex coordinates or normals\n";
    }
    if (!problem) {
      // The vertex farthest from vertex 0 gives the longest base for the line test, and keeps a
      // point that coincides with vertex 0 from hiding a real opening.
      int far = 0;
      double farthest = 0.0;
      for (int i = 1; i < n; ++i) {
        const double d = _points[static_cast<std::size_t>(i)].SquareDistanceTo(_points[0]);
        if (d > farthest) {
          farthest = d;
          far = i;
        }
      }
      bool flat = true;
      // For (0,0,0), (4,0,0), (2,1,0), far is 1 and the third vertex gives area 2, so the border
      // is not flat. When all points coincide, far stays 0, every area is 0 and the border is
      // refused.
      for (int i = 1; i < n && flat; ++i)
        if (i != far && Area(_points, 0, far, i) > kZeroArea) flat = false;
      if (flat) problem = "\nERROR: All vertices lie on one line\n";
    }
  }
  if (problem) {
    KVXGMQOutput::GetOut() << problem << "\n";
    KVXGMQOutput::GetOut() << "\nERROR: Non-planar hole triangulation: Problem with Input Data\n"
                           << "\n";
    return KVX_E_FAIL;
  }

  return KVXPolyGuardedRun("KVXPolyFillNonPlanarHole::Run", [&]() -> KVXResult {
    std::vector<std::array<int, 3>> found;
    bool stopped = false;
    const bool ok = _measure == AreaMeasure ? TriangulateArea(_points, _callback, stopped, found)
                                            : TriangulateAngleArea(_points, _normals, _callback, stopped, found);
    if (!ok) {
      KVXGMQOutput::GetOut() << "\nERROR: Non-planar hole triangulation: no triangulation found\n"
                             << "\n";
      return KVX_E_FAIL;
    }
    // Also done after a stop: the result is empty when the table was cut short, but complete when
    // the stop came only with the final report.
    _triangles = std::move(found);
    return stopped ? KVX_E_ABORT : KVX_S_OK;
  });
}

KVXResult KVXPolyFillNonPlanarHole::GetResult(KVXIPolyMesh& ioMesh, KVXRawCollint* iVertexIds) const {
  const int n = static_cast<int>(_points.size());
  if (n < 3) {
    KVXGMQOutput::GetOut() << "\nERROR: Number of vertices is not enough (must be >= 3)\n"
                           << "\n";
    return KVX_E_FAIL;
  }
  if (iVertexIds && iVertexIds->Size() != n) {
    KVXGMQOutput::GetOut() << "\nERROR: Problem with dimension of vertex coordinates\n"
                           << "\n";
    return KVX_E_FAIL;
  }
  // All indices are checked before the mesh is touched, as triangles of an earlier run may not fit
  // a border set since.
  for (const std::array<int, 3>& t : _triangles) {
    for (int v : t) {
      if (v < 0 || v >= n) {
        KVXGMQOutput::GetOut() << "\nERROR: Problem with Triangle ID\n"
                               << "\n";
        return KVX_E_FAIL;
      }
    }
  }
  return KVXPolyGuardedRun("KVXPolyFillNonPlanarHole::GetResult", [&]() -> KVXResult {
    std::vector<int> vertex(static_cast<std::size_t>(n));
    if (iVertexIds) {
      // The collection counts from 1, the triangles and points from 0. The ids must follow the
      // order of the border points.
      for (int j = 0; j < n; ++j) vertex[static_cast<std::size_t>(j)] = (*iVertexIds)[j + 1];
    } else {
      for (int j = 0; j < n; ++j) {
        if (KVXFailed(ioMesh.AddVertex(_points[static_cast<std::size_t>(j)], vertex[static_cast<std::size_t>(j)]))) {
          KVXGMQOutput::GetOut() << "\nERROR: Problem when trying to add a vertex to the mesh\n"
                                 << "\n";
          return KVX_E_FAIL;
        }
      }
    }
    int skipped = 0;
    for (const std::array<int, 3>& t : _triangles) {
      // Flat triangles served to complete the triangulation but are not added to the mesh; they
      // are only counted for the message.
      if (Area(_points, t[0], t[1], t[2]) <= kZeroArea) {
        ++skipped;
        continue;
      }
      int triangle = 0;
      // Stops at the first refusal; the vertices and triangles added before it remain in the mesh.
      if (KVXFailed(ioMesh.AddTriangle(vertex[static_cast<std::size_t>(t[0])], vertex[static_cast<std::size_t>(t[1])],
                                       vertex[static_cast<std::size_t>(t[2])], triangle))) {
        KVXGMQOutput::GetOut() << "\nERROR: Problem with Triangle ID\n"
                               << "\n";
        return KVX_E_FAIL;
      }
    }
    if (skipped) KVXGMQOutput::GetOut() << "    Number of Elements with zero area: " << skipped << "\n";
    return KVX_S_OK;
  });
}
