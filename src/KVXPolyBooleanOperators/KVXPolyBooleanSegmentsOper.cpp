/*
 * Turns the contacts between triangles of two meshes into directed segments, and merges what those
 * contacts show into a position for each shell. Run draws contributing segments one at a time from
 * the pair search, which hands every point or segment record to the processing here. The
 * contribution tests are const and run earlier, while pairs are tested in parallel; changes to
 * shell positions wait for the later step that takes the records in order. The operation and the
 * shells must therefore be set before Run.
 */
#include "KVXPolyBooleanSegmentsOper.h"

#include "KVXGMQOutput.h"
#include "KVXPolyBooleanUtils.h"
#include "KVXPolyRunGuard.h"
#include "KVXPolyTriangleUtil.h"
#include "KVXRawColl.h"
#include "internal/KVXPolyBooleanSegmentsPairSearch.h"

namespace {

constexpr int kVertex = KVXPolyIntersectionPoint::OnVertex;
constexpr int kBar = KVXPolyIntersectionPoint::OnBar;
constexpr int kInterior = KVXPolyIntersectionPoint::InInterior;

// Codes of a point against a plane: 3 above, 4 in it, 5 below; 0 to 2 are
// the wedge table's intermediate values.
constexpr int kAbove = 3;
constexpr int kInPlane = 4;
constexpr int kBelow = 5;

// W[r][c]: r, c the test vertex against the other pair's first and second
// triangle (0 above, 1 in the plane, 2 below).
constexpr int kWedge[3][3] = {{3, 0, 1}, {0, 4, 2}, {1, 2, 5}};
// X[r][k]: r the other pair's first opposite vertex against the pair's second
// triangle, k an intermediate wedge value.
constexpr int kConvexity[3][3] = {{4, 5, 5}, {0, 1, 2}, {3, 3, 4}};
// C[operand][operation][normals opposite]: the code a coplanar triangle
// counts as, for a triangle of operand 0 judged against operand 1, and of
// operand 1 judged against operand 0.
constexpr int kCoplanar[2][4][2] = {{{4, 4}, {3, 5}, {5, 3}, {5, 3}}, {{4, 4}, {5, 5}, {3, 3}, {3, 3}}};

// Position (1, 0, -1) to table index (0, 1, 2) and code (3, 4, 5).
int Index(int iPosition) { return 1 - iPosition; }
int Code(int iPosition) { return 4 - iPosition; }

// True for each ShellPosition except Crossed (4), so SetCrossed writes only where that mark is not
// yet set.
bool IsKnownPosition(int iValue) {
  return iValue == KVXPolyBooleanSegmentsOper::NoEvidence || (iValue >= -2 && iValue <= 2);
}

// The local tests use another scale than ShellPosition: local -1 becomes Outside (-2) and local 1
// becomes Inside (2), while -1 and 1 as shell positions mean a side with contact. Other answers,
// such as the -2 ProcessPointIntersection starts from, count as no evidence.
int Evidence(int iLocalPosition) {
  switch (iLocalPosition) {
    case -1:
      return KVXPolyBooleanSegmentsOper::Outside;
    case 0:
      return KVXPolyBooleanSegmentsOper::ContactOnly;
    case 1:
      return KVXPolyBooleanSegmentsOper::Inside;
    default:
      return KVXPolyBooleanSegmentsOper::NoEvidence;
  }
}

}  // namespace

KVXPolyBooleanSegmentsOper::KVXPolyBooleanSegmentsOper(KVXPolyGriddedMeshAndBarsConst& iOperand0,
                                                       KVXPolyGriddedMeshAndBarsConst& iOperand1,
                                                       KVXPolyMeshPartitionOper& iPartition)
    : _arithmetic(&iOperand0.GetVertexPositions()->GetExactArithmetic()), _partition(&iPartition) {
  // Leaving here keeps the operands, the topology helpers and the intersector null. Run and the
  // pair processing test for that and then find nothing.
  if (&iOperand1.GetVertexPositions()->GetExactArithmetic() != _arithmetic) return;
  _operands[0] = &iOperand0;
  _operands[1] = &iOperand1;
  _topo[0] = std::make_unique<KVXPolyTopoUtil>(iOperand0.GetMesh());
  _topo[1] = std::make_unique<KVXPolyTopoUtil>(iOperand1.GetMesh());
  _intersector = std::make_unique<KVXPolyTriangleIntersector>(*_arithmetic);
  _intersector->IgnoreCoplanarTriangles();
}

KVXPolyBooleanSegmentsOper::~KVXPolyBooleanSegmentsOper() = default;

// Until a value from 1 to 3 is given the operation is 0, for which kCoplanar yields kInPlane
// whatever the normals.
void KVXPolyBooleanSegmentsOper::SetBooleanOperation(int iOperation) {
  if (iOperation >= 1 && iOperation <= 3) _operation = iOperation;
}

void KVXPolyBooleanSegmentsOper::SetShells(const KVXPolyAttributeDomains* iShells0,
                                           const KVXPolyAttributeDomains* iShells1) {
  const KVXPolyAttributeDomains* shells[2] = {iShells0, iShells1};
  // Each list has one slot more than there are shells, because shells count from 1 and 0 stands
  // for no shell. A null argument leaves the list empty, so later updates for that operand are
  // ignored.
  for (int k = 0; k < 2; ++k) {
    _positions[k].clear();
    _shells[k] = shells[k];
    if (shells[k] != nullptr)
      _positions[k].assign(static_cast<std::size_t>(shells[k]->GetNbDomains()) + 1, NoEvidence);
  }
}

KVXPolyBooleanSegmentsOper::ShellPosition KVXPolyBooleanSegmentsOper::GetShellPosition(int iOperand,
                                                                                       int iShell) const {
  if (iOperand < 0 || iOperand > 1 || _shells[iOperand] == nullptr) return NoEvidence;
  const std::vector<int>& positions = _positions[iOperand];
  if (iShell < 1 || static_cast<std::size_t>(iShell) >= positions.size()) return NoEvidence;
  return static_cast<ShellPosition>(positions[static_cast<std::size_t>(iShell)]);
}

void KVXPolyBooleanSegmentsOper::UpdateShellPosition(int iOperand, int iShell, ShellPosition iNew) {
  if (iOperand < 0 || iOperand > 1) return;
  std::vector<int>& positions = _positions[iOperand];
  if (iShell < 1 || static_cast<std::size_t>(iShell) >= positions.size()) return;
  int& c = positions[static_cast<std::size_t>(iShell)];
  // The first evidence is taken as it is, contact is kept as a flag beside a side, and two
  // opposite sides give Crossed. For example, ContactOnly followed by Outside gives
  // OutsideWithContact (-1), and a later Inside turns that into Crossed. Crossed itself lands in
  // the default branch, so no later evidence changes it.
  switch (c) {
    case NoEvidence:
      c = iNew;
      break;
    case ContactOnly:
      c = iNew == Outside ? OutsideWithContact : (iNew == Inside ? InsideWithContact : iNew);
      break;
    case InsideWithContact:
    case Inside:
      if (iNew == Outside || iNew == Crossed)
        c = Crossed;
      else if (iNew == ContactOnly)
        c = InsideWithContact;
      break;
    case Outside:
    case OutsideWithContact:
      if (iNew == Inside || iNew == Crossed)
        c = Crossed;
      else if (iNew == ContactOnly)
        c = OutsideWithContact;
      break;
    default:
      break;
  }
}

KVXResult KVXPolyBooleanSegmentsOper::Run() {
  return KVXPolyGuardedRun("KVXPolyBooleanSegmentsOper::Run", [&]() -> KVXResult {
    _segments.reset();
    _search.reset();
    const KVXIPolyMesh* mesh0 = _operands[0] != nullptr ? _operands[0]->GetMesh() : nullptr;
    const KVXIPolyMesh* mesh1 = _operands[1] != nullptr ? _operands[1]->GetMesh() : nullptr;
    // The segment set is created even when the operands are unusable. The search then stays null,
    // FindContributingPair returns 1 at once, and the caller gets an empty set rather than a null
    // one.
    _segments = std::make_unique<KVXPolyBooleanSegments1>(mesh0, mesh1);
    if (mesh0 != nullptr && mesh1 != nullptr) PrepareSearch();
    KVXPolyIntersectionPoint first, second;
    KVXResult rc;
    // A return of 0 delivers one segment and the loop asks for the next. Both 1 (pairs exhausted)
    // and a failure code end the loop and become the result of Run.
    while ((rc = FindContributingPair(first, second)) == 0) {
      const int i = _segments->AddIntersectionPoint(first);
      const int j = _segments->AddIntersectionPoint(second);
      // A point that could not be stored would make a segment to point 0.
      if (i == 0 || j == 0) return KVX_E_OUTOFMEMORY;
      _segments->AddSegment(i, j);
    }
    _search.reset();
    return rc;
  });
}

// On failure the output may be partly filled, so callers must drop it when this returns false.
bool KVXPolyBooleanSegmentsOper::ReadTriangle(int iOperand, int iTriangle, KVXMathPoint oPoints[3]) const {
  int v[3];
  if (_operands[iOperand]->GetMesh()->GetTriangle(iTriangle, v) < 0) return false;
  for (int k = 0; k < 3; ++k)
    if (_operands[iOperand]->GetVertexPositions()->Get(v[k], oPoints[k]) < 0) return false;
  return true;
}

int KVXPolyBooleanSegmentsOper::ShellOf(int iOperand, int iTriangle) const {
  return _shells[iOperand] != nullptr ? _shells[iOperand]->GetDomainFromTriangle(iTriangle) : 0;
}

// A crossed shell cannot change any more, so callers use this to skip geometric tests whose answer
// would have no effect.
bool KVXPolyBooleanSegmentsOper::CanLearn(int iOperand, int iShell) const {
  return iShell != 0 && GetShellPosition(iOperand, iShell) != Crossed;
}

void KVXPolyBooleanSegmentsOper::SetCrossed(int iOperand, int iShell) {
  if (iShell == 0) return;
  if (IsKnownPosition(GetShellPosition(iOperand, iShell)))
    _positions[iOperand][static_cast<std::size_t>(iShell)] = Crossed;
}

void KVXPolyBooleanSegmentsOper::Learn(int iOperand, int iShell, int iLocalPosition) {
  UpdateShellPosition(iOperand, iShell, static_cast<ShellPosition>(Evidence(iLocalPosition)));
}

// A single contact point creates no segment; it only tells on which side a shell lies. For each
// operand, one vertex of its triangle is located relative to the other mesh around the contact, by
// a test chosen from where the point lies on that mesh: at a vertex, on a bar or inside the
// triangle.
KVXResult KVXPolyBooleanSegmentsOper::ProcessPointIntersection(const PairRecord& iRecord) {
  if (_operands[0] == nullptr || _operands[1] == nullptr || !_intersector) return 0;
  if (iRecord.code < 0) return iRecord.code;
  const Pair& pair = iRecord.pair;
  const KVXPolyIntersectionPoint& point = iRecord.a;
  for (int k = 0; k < 2; ++k) {
    const int shell = ShellOf(k, pair.t[k]);
    // Point contacts only supply a first position. Once a shell has any evidence, further points
    // are not tested for it.
    if (shell == 0 || GetShellPosition(k, shell) != NoEvidence) continue;
    const int other = 1 - k;
    // The test vertex must differ from the contact point, which would only answer that it touches.
    // If the contact is local vertex 2, the test uses (2 + 1) % 3 = 0; if it is on a bar or in the
    // interior, it coincides with no vertex and vertex 0 will do.
    const int test = point.GetKind(k) == kVertex ? (point.GetLocalIndex(k) + 1) % 3 : 0;
    const KVXMathPoint& p = pair.p[k][test];
    int v[3];
    if (_operands[other]->GetMesh()->GetTriangle(pair.t[other], v) < 0) continue;
    const int local = point.GetLocalIndex(other);
    int answer = -2;
    if (point.GetKind(other) == kVertex && local >= 0 && local < 3)
      answer = KVXPolyBooleanUtils::GetLocalPositionOfPointNearVertex(*_operands[other], v[local], p);
    else if (point.GetKind(other) == kBar && local >= 0 && local < 3)
      answer = KVXPolyBooleanUtils::GetLocalPositionOfPointNearBar(*_operands[other], v[local], v[(local + 1) % 3], p);
    else if (point.GetKind(other) == kInterior)
      answer = KVXPolyBooleanUtils::GetLocalPositionOfPointNearTriangle(*_operands[other], pair.t[other], p);
    Learn(k, shell, answer);
  }
  return 0;
}

// Returns 0 with the segment in the outputs when it contributes, 1 when the search should go on,
// or the record's failure code. Shell evidence is gathered in both of the first two cases.
KVXResult KVXPolyBooleanSegmentsOper::ProcessSegmentIntersection(const PairRecord& iRecord,
                                                                 KVXPolyIntersectionPoint& oFirst,
                                                                 KVXPolyIntersectionPoint& oSecond) {
  if (_operands[0] == nullptr || _operands[1] == nullptr || !_intersector) return 1;
  if (iRecord.code < 0) return iRecord.code;
  const Pair& pair = iRecord.pair;
  const KVXPolyIntersectionPoint& a = iRecord.a;
  const KVXPolyIntersectionPoint& b = iRecord.b;
  KVXResult answer = 1;
  const bool contributing = iRecord.contributing;
  if (contributing) {
    // Orientation 1 keeps the order of the record's points and -1 swaps them. ClassifySegment has
    // already turned other orientations of contributing segments into a failure code.
    oFirst = iRecord.orientation == 1 ? a : b;
    oSecond = iRecord.orientation == 1 ? b : a;
    answer = 0;
  }

  if (_shells[0] == nullptr && _shells[1] == nullptr) return answer;
  const int d0 = ShellOf(0, pair.t[0]), d1 = ShellOf(1, pair.t[1]);
  if (!CanLearn(0, d0) && !CanLearn(1, d1)) return answer;
  if (contributing) {
    SetCrossed(0, d0);
    SetCrossed(1, d1);
    return answer;
  }
  // A segment that does not contribute can still show a side. The bars it runs along decide which
  // vertices are tested and against what.
  int bar0 = -1, bar1 = -1, direction = 0;
  const bool onBar0 = KVXPolyBooleanUtils::IsSegmentOnBar(0, a, b, bar0, direction) != 0;
  const bool onBar1 = KVXPolyBooleanUtils::IsSegmentOnBar(1, a, b, bar1, direction) != 0;
  if (!onBar0 && !onBar1) {
    SetCrossed(0, d0);
    SetCrossed(1, d1);
    return answer;
  }
  int v0[3], v1[3];
  if (_operands[0]->GetMesh()->GetTriangle(pair.t[0], v0) < 0 ||
      _operands[1]->GetMesh()->GetTriangle(pair.t[1], v1) < 0)
    return answer;
  // The vertex opposite bar i of a triangle is its local vertex i - 1.
  const int opposite0 = (bar0 + 2) % 3, opposite1 = (bar1 + 2) % 3;
  KVXPolyGriddedMeshAndBarsConst& operand0 = *_operands[0];
  KVXPolyGriddedMeshAndBarsConst& operand1 = *_operands[1];
  // Operand 0 touches with a bar and operand 1 with the inside of a triangle. The vertex opposite
  // the bar tells the side for shell 0 against that triangle.
  if (onBar0 && !onBar1) {
    if (CanLearn(0, d0))
      Learn(0, d0,
            KVXPolyBooleanUtils::GetLocalPositionOfPointNearTriangle(operand1, pair.t[1], pair.p[0][opposite0]));
    // The segment cuts through this triangle, so its vertices may lie on different sides of the
    // bar's two faces. All three are tried, and an Inside after an Outside makes the shell
    // Crossed, which ends the loop through CanLearn.
    for (int i = 0; i < 3 && CanLearn(1, d1); ++i)
      Learn(1, d1,
            KVXPolyBooleanUtils::GetLocalPositionOfPointNearBar(operand0, v0[bar0], v0[(bar0 + 1) % 3], pair.p[1][i]));
  } else if (onBar0 && onBar1) {
    if (CanLearn(0, d0))
      Learn(0, d0,
            KVXPolyBooleanUtils::GetLocalPositionOfPointNearBar(operand1, v1[bar1], v1[(bar1 + 1) % 3],
                                                                pair.p[0][opposite0]));
    if (CanLearn(1, d1))
      Learn(1, d1,
            KVXPolyBooleanUtils::GetLocalPositionOfPointNearBar(operand0, v0[bar0], v0[(bar0 + 1) % 3],
                                                                pair.p[1][opposite1]));
  } else {
    // The mirror of the first case: the triangle of operand 0 is cut through, so its three
    // vertices are tested against the bar of operand 1.
    for (int i = 0; i < 3 && CanLearn(0, d0); ++i)
      Learn(0, d0,
            KVXPolyBooleanUtils::GetLocalPositionOfPointNearBar(operand1, v1[bar1], v1[(bar1 + 1) % 3], pair.p[0][i]));
    if (CanLearn(1, d1))
      Learn(1, d1,
            KVXPolyBooleanUtils::GetLocalPositionOfPointNearTriangle(operand0, pair.t[0], pair.p[1][opposite1]));
  }
  return answer;
}

// Finds the triangles of one operand that meet along the segment. Returns 2 when it runs along a
// bar shared by two triangles, 1 when only the pair's own triangle counts, 0 when there is none,
// and 3 on a read failure or a bar with more than two triangles. Slot 0 is always the pair's own
// triangle when one is returned.
int KVXPolyBooleanSegmentsOper::GetTriangles(int iOperand, const KVXPolyIntersectionPoint& iA,
                                             const KVXPolyIntersectionPoint& iB, int oTriangles[2],
                                             int* oBar) const {
  oTriangles[0] = oTriangles[1] = 0;
  if (oBar != nullptr) *oBar = -1;
  if (_operands[iOperand] == nullptr) return 0;
  const int t = iA.GetElement(iOperand);
  const int ka = iA.GetKind(iOperand), kb = iB.GetKind(iOperand);
  const int la = iA.GetLocalIndex(iOperand), lb = iB.GetLocalIndex(iOperand);
  int bar = -1;
  // Bar i joins local vertices i and (i + 1) % 3. Vertices 2 and 0 thus give bar 2, and a point on
  // bar 1 pairs with vertex 1 or 2. Points on two different bars share none, and the segment then
  // crosses the interior.
  if (ka == kVertex && kb == kVertex) {
    if (lb == (la + 1) % 3)
      bar = la;
    else if (la == (lb + 1) % 3)
      bar = lb;
  } else if (ka == kVertex && kb == kBar) {
    if (la == lb || la == (lb + 1) % 3) bar = lb;
  } else if (ka == kBar && kb == kVertex) {
    if (lb == la || lb == (la + 1) % 3) bar = la;
  } else if (ka == kBar && kb == kBar && la == lb) {
    bar = la;
  }
  if (bar < 0 || bar > 2) {
    oTriangles[0] = t;
    return 1;
  }
  if (oBar != nullptr) *oBar = bar;
  const KVXIPolyMesh& mesh = *_operands[iOperand]->GetMesh();
  int v[3];
  KVXRawCollint around;
  if (mesh.GetTriangle(t, v) < 0 || mesh.GetTrianglesAroundBar(v[bar], v[(bar + 1) % 3], around) < 0 ||
      around.Size() > 2)
    return 3;
  if (around.Size() == 0) return 0;
  oTriangles[0] = t;
  if (around.Size() == 1) return 1;
  oTriangles[1] = around[1] == t ? around[2] : around[1];
  return 2;
}

// The outputs are written only when both opposite vertices were found, so a return of 0 leaves
// them untouched.
int KVXPolyBooleanSegmentsOper::GetOppositeVertices(int iOperand, const int iTs[2], KVXMathPoint oPoints[2]) const {
  if (_operands[iOperand] == nullptr || !_topo[iOperand]) return 0;
  int a = 0, b = 0;
  if (_operands[iOperand]->GetMesh()->GetSharedBar(iTs[0], iTs[1], a, b) < 0 || a == 0 || b == 0) return 0;
  KVXMathPoint points[2];
  for (int k = 0; k < 2; ++k) {
    int o = 0;
    if (_topo[iOperand]->GetOppositeVertex(iTs[k], a, b, o) < 0) return 0;
    if (_operands[iOperand]->GetVertexPositions()->Get(o, points[k]) < 0) return 0;
  }
  oPoints[0] = points[0];
  oPoints[1] = points[1];
  return 2;
}

// Coplanar triangles have no side, so the table assigns one that depends on the operation. For
// union (1) with operand 0 judged, equal normals give 3 (above) and opposite normals give 5
// (below).
int KVXPolyBooleanSegmentsOper::CoplanarCode(int iTable, const KVXMathPoint iFirst[3],
                                             const KVXMathPoint iSecond[3]) const {
  const int normals = KVXPolyTriangleUtil::CompareTriangleNormals(iFirst, iSecond) == -1 ? 1 : 0;
  return kCoplanar[iTable][_operation][normals];
}

bool KVXPolyBooleanSegmentsOper::IsPairContributing(const KVXPolyIntersectionPoint& iA,
                                                    const KVXPolyIntersectionPoint& iB, int& oOrientation) const {
  oOrientation = 1;
  int t0[2], t1[2], b0 = -1, b1 = -1;
  const int r0 = GetTriangles(0, iA, iB, t0, &b0);
  const int r1 = GetTriangles(1, iA, iB, t1, &b1);
  // Orientation 0 together with true is an error signal: ClassifySegment turns it into KVX_E_FAIL,
  // which stops Run.
  if (r0 >= 3 || r1 >= 3) {
    oOrientation = 0;
    return true;
  }
  if (r0 == 2 && r1 == 2) {
    int c1 = 0, c0 = 0;
    if (!IsPairContributingBarBarCase(t0, t1, c1, c0)) return false;
    // The direction along N0 x N1 follows from whether the first point starts the bar and on which
    // side the first triangle lies. If it is the start of bar b0 and that triangle is above, the
    // points are swapped. The other branch measures on operand 1's bar, and its signs are reversed
    // because exchanging the operands negates the cross product.
    if (iA.GetKind(0) == kVertex) {
      const bool firstEnd = iA.GetLocalIndex(0) == b0;
      if ((firstEnd && c1 == kAbove) || (!firstEnd && c1 == kBelow)) oOrientation = -1;
    } else {
      const bool firstEnd = iA.GetKind(1) == kVertex && iA.GetLocalIndex(1) == b1;
      if ((!firstEnd && c0 == kAbove) || (firstEnd && c0 == kBelow)) oOrientation = -1;
    }
    return true;
  }
  if (r0 == 2) return IsPairContributingBarTriangleCase(0, t0, t1[0]);
  if (r1 == 2) return IsPairContributingBarTriangleCase(1, t1, t0[0]);
  return true;
}

// The bar of one operand lies on a triangle of the other. The segment contributes when the two
// triangles at the bar fall on different sides of that triangle's plane; equal codes mean that the
// surface only touches it.
bool KVXPolyBooleanSegmentsOper::IsPairContributingBarTriangleCase(int iOperand, const int iTs[2], int iT) const {
  const int other = 1 - iOperand;
  if (_operands[0] == nullptr || _operands[1] == nullptr || !_intersector || iT == 0) return false;
  KVXMathPoint opposite[2];
  if (GetOppositeVertices(iOperand, iTs, opposite) != 2) return false;
  KVXMathPoint plane[3];
  if (!ReadTriangle(other, iT, plane)) return false;
  const int c0 = Code(_intersector->GetPosition(plane[0], plane[1], plane[2], opposite[0]));
  const int c1 = Code(_intersector->GetPosition(plane[0], plane[1], plane[2], opposite[1]));
  if (c0 == c1) return false;
  // With one triangle in the plane, its assigned side is compared with the real side of the other.
  // For union, operand 0 and equal normals the coplanar one counts as 3, so the segment is kept if
  // the other is below (5) and dropped if it is above (3).
  if (c0 != kInPlane && c1 != kInPlane) return true;
  const int coplanar = c0 == kInPlane ? 0 : 1;
  KVXMathPoint triangle[3];
  if (!ReadTriangle(iOperand, iTs[coplanar], triangle)) return false;
  const int otherCode = coplanar == 0 ? c1 : c0;
  return otherCode != CoplanarCode(iOperand, triangle, plane);
}

// Each triangle of operand 0 is classified against the wedge formed by operand 1's two triangles,
// and equal codes mean no change of side. The outputs, set only on true, hold the codes of each
// operand's first triangle, which IsPairContributing needs for the direction.
bool KVXPolyBooleanSegmentsOper::IsPairContributingBarBarCase(const int iT0[2], const int iT1[2], int& oC1,
                                                              int& oC0) const {
  if (_operands[0] == nullptr || _operands[1] == nullptr) return false;
  KVXMathPoint p0[2][3], p1[2][3], o0[2], o1[2];
  for (int k = 0; k < 2; ++k)
    if (!ReadTriangle(0, iT0[k], p0[k]) || !ReadTriangle(1, iT1[k], p1[k])) return false;
  if (GetOppositeVertices(0, iT0, o0) != 2 || GetOppositeVertices(1, iT1, o1) != 2) return false;
  const int first = ClassifyPositionBarBar(0, p0[0], o0[0], p1[0], p1[1], o1[0]);
  const int second = ClassifyPositionBarBar(0, p0[1], o0[1], p1[0], p1[1], o1[0]);
  if (first == second) return false;
  oC1 = first;
  oC0 = ClassifyPositionBarBar(1, p1[0], o1[0], p0[0], p0[1], o0[0]);
  return true;
}

int KVXPolyBooleanSegmentsOper::ClassifyPositionBarBar(int iTable, const KVXMathPoint iTriangle[3],
                                                       const KVXMathPoint& iOpposite, const KVXMathPoint iWedge0[3],
                                                       const KVXMathPoint iWedge1[3],
                                                       const KVXMathPoint& iWedgeOpposite0) const {
  if (!_intersector) return kInPlane;
  const int r = Index(_intersector->GetPosition(iWedge0[0], iWedge0[1], iWedge0[2], iOpposite));
  const int c = Index(_intersector->GetPosition(iWedge1[0], iWedge1[1], iWedge1[2], iOpposite));
  // When the two planes agree the table answers directly; otherwise the fold of the wedge decides.
  // Above the first and below the second gives k = 1: if the wedge's first opposite vertex is
  // above the second plane the result is 5, if below it is 3.
  int k = kWedge[r][c];
  if (k < 3) k = kConvexity[Index(_intersector->GetPosition(iWedge1[0], iWedge1[1], iWedge1[2], iWedgeOpposite0))][k];
  if (k != kInPlane) return k;
  // The vertex lies on one of the wedge's triangles here. Index 1 for the first plane means it is
  // that one; otherwise it is the second.
  return CoplanarCode(iTable, iTriangle, r == 1 ? iWedge0 : iWedge1);
}

// Either triangle of the pair may have caused the degenerate result, so both are tested and only
// the flat ones are printed.
void KVXPolyBooleanSegmentsOper::CheckTriangles(const Pair& iPair) const {
  for (int k = 0; k < 2; ++k) {
    const KVXMathPoint* p = iPair.p[k];
    if (!_arithmetic->AreColinear(p[0], p[1], p[2])) continue;
    KVXGMQOutput& out = KVXGMQOutput::GetOut();
    out << "Mesh " << k << ", Triangle " << iPair.t[k] << " is flat!" << "\n";
    for (int i = 0; i < 3; ++i) out << p[i] << "\n";
  }
}
