#include "KVXPolyBooleanSegmentsOper.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>

#include "KVXGMQOutput.h"
#include "KVXPolyBooleanUtils.h"
#include "KVXPolyMeshArrays.h"
#include "KVXPolyRunGuard.h"
#include "KVXPolyTriangleUtil.h"
#include "KVXRawColl.h"
#include "KVXTaskParallel.h"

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

bool IsKnownPosition(int iValue) {
  return iValue == KVXPolyBooleanSegmentsOper::NoEvidence || (iValue >= -2 && iValue <= 2);
}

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

// Pairs are tested in blocks of consecutive cells of about this many pairs,
// a wave of so many blocks per worker at a time. The records of a wave are
// applied in block order, so neither size changes a result; the waves only
// bound the records held at once.
constexpr std::int64_t kBlockPairs = 1024;
constexpr std::size_t kWaveBlocksPerWorker = 8;

// The corners of one operand's triangles for the pair tests: gridded
// positions copied by vertex once per run, triangles read in place when the
// mesh is the concrete one.
class OperandCorners {
 public:
  void Load(const KVXIPolyMesh& iMesh, const KVXPolyGriddedPositionsConst& iPositions) {
    _mesh = &iMesh;
    if (const KVXPolyMeshImpl* concrete = KVXPolyMeshArrays::Concrete(iMesh)) _arrays.emplace(*concrete);
    const int last = std::max(iMesh.GetMaxVertexIndex(), 0);
    _positions.assign(static_cast<std::size_t>(last) + 1, KVXMathPoint());
    _known.assign(static_cast<std::size_t>(last) + 1, 0);
    constexpr int kChunk = 8192;
    KVXTaskParallel::For(last / kChunk + 1, [&](std::int64_t iChunk) {
      const int begin = std::max(1, static_cast<int>(iChunk) * kChunk);
      const int end = std::min(last, static_cast<int>(iChunk) * kChunk + kChunk - 1);
      for (int v = begin; v <= end; ++v)
        if (iPositions.Get(v, _positions[static_cast<std::size_t>(v)]) >= 0) _known[static_cast<std::size_t>(v)] = 1;
    });
    _eligible =
        std::vector<std::atomic<signed char>>(static_cast<std::size_t>(std::max(iMesh.GetMaxTriangleIndex(), 0)) + 1);
  }
  // A triangle of the mesh with known corners: its corner positions.
  bool Read(int iTriangle, KVXMathPoint oPoints[3]) const {
    int stored[3];
    const int* v = stored;
    if (_arrays) {
      if (!_arrays->IsTriangle(iTriangle)) return false;
      v = _arrays->Triangle(iTriangle);
    } else if (!_mesh->IsTriangle(iTriangle) || _mesh->GetTriangle(iTriangle, stored) < 0) {
      return false;
    }
    for (int k = 0; k < 3; ++k) {
      if (v[k] < 1 || static_cast<std::size_t>(v[k]) >= _known.size() || !_known[static_cast<std::size_t>(v[k])])
        return false;
      oPoints[k] = _positions[static_cast<std::size_t>(v[k])];
    }
    return true;
  }
  // Whether the intersector can only answer "no contact" for this triangle
  // and any other one whose box lies apart: its corners are finite and not
  // colinear (neither an error nor a degenerate triangle could come out).
  // Found once per triangle by testing the triangle against itself.
  bool MaySkipApart(int iTriangle, const KVXMathPoint iPoints[3], KVXPolyTriangleIntersector& ioIntersector) const {
    if (iTriangle < 0 || static_cast<std::size_t>(iTriangle) >= _eligible.size()) return false;
    std::atomic<signed char>& state = _eligible[static_cast<std::size_t>(iTriangle)];
    signed char known = state.load(std::memory_order_relaxed);
    if (known == 0) {
      const int self = ioIntersector.Intersect(iPoints, iPoints);
      known =
          self == KVXPolyTriangleIntersector::DegenerateTriangle || self == KVXPolyTriangleIntersector::Error ? 2 : 1;
      state.store(known, std::memory_order_relaxed);
    }
    return known == 1;
  }

 private:
  const KVXIPolyMesh* _mesh = nullptr;
  std::optional<KVXPolyMeshArrays> _arrays;
  std::vector<KVXMathPoint> _positions;
  std::vector<unsigned char> _known;
  mutable std::vector<std::atomic<signed char>> _eligible;
};

struct Bounds {
  double low[3], high[3];
};

Bounds BoundsOf(const KVXMathPoint iP[3]) {
  Bounds b;
  for (int a = 0; a < 3; ++a) {
    b.low[a] = std::min(iP[0][a], std::min(iP[1][a], iP[2][a]));
    b.high[a] = std::max(iP[0][a], std::max(iP[1][a], iP[2][a]));
  }
  return b;
}

// Boxes apart on an axis hold triangles that cannot meet; the comparison of
// the doubles is exact.
bool Apart(const Bounds& iA, const Bounds& iB) {
  for (int a = 0; a < 3; ++a)
    if (iA.high[a] < iB.low[a] || iB.high[a] < iA.low[a]) return true;
  return false;
}

}  // namespace

struct KVXPolyBooleanSegmentsOper::PairRecord {
  Pair pair;
  // The intersector's answer: 1 a point, 2 a segment, -6 or -2.
  int result = 0;
  // KVX_E_FAIL for a point count that does not fit the answer or a segment
  // that cannot be oriented, 0 otherwise.
  KVXResult code = 0;
  // The point, or the segment's ends in the intersector's order (triangles set).
  KVXPolyIntersectionPoint a, b;
  bool contributing = false;
  int orientation = 1;
};

struct KVXPolyBooleanSegmentsOper::PairSearch {
  explicit PairSearch(const KVXPolyMeshPartitionOper& iPartition) : cells(iPartition) {}
  KVXPolyMeshPartitionOper::TwoMeshCells cells;
  // First cell of each block, then the number of cells.
  std::vector<int> blocks;
  std::size_t nextBlock = 0;
  OperandCorners corners[2];
  std::vector<PairRecord> records;
  std::size_t nextRecord = 0;
};

KVXPolyBooleanSegmentsOper::KVXPolyBooleanSegmentsOper(KVXPolyGriddedMeshAndBarsConst& iOperand0,
                                                       KVXPolyGriddedMeshAndBarsConst& iOperand1,
                                                       KVXPolyMeshPartitionOper& iPartition)
    : _arithmetic(&iOperand0.GetVertexPositions()->GetExactArithmetic()), _partition(&iPartition) {
  if (&iOperand1.GetVertexPositions()->GetExactArithmetic() != _arithmetic) return;
  _operands[0] = &iOperand0;
  _operands[1] = &iOperand1;
  _topo[0] = std::make_unique<KVXPolyTopoUtil>(iOperand0.GetMesh());
  _topo[1] = std::make_unique<KVXPolyTopoUtil>(iOperand1.GetMesh());
  _intersector = std::make_unique<KVXPolyTriangleIntersector>(*_arithmetic);
  _intersector->IgnoreCoplanarTriangles();
}

KVXPolyBooleanSegmentsOper::~KVXPolyBooleanSegmentsOper() = default;

void KVXPolyBooleanSegmentsOper::SetBooleanOperation(int iOperation) {
  if (iOperation >= 1 && iOperation <= 3) _operation = iOperation;
}

void KVXPolyBooleanSegmentsOper::SetShells(const KVXPolyAttributeDomains* iShells0,
                                           const KVXPolyAttributeDomains* iShells1) {
  const KVXPolyAttributeDomains* shells[2] = {iShells0, iShells1};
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
    _segments = std::make_unique<KVXPolyBooleanSegments1>(mesh0, mesh1);
    if (mesh0 != nullptr && mesh1 != nullptr) {
      _search = std::make_unique<PairSearch>(*_partition);
      for (int k = 0; k < 2; ++k)
        _search->corners[k].Load(*_operands[k]->GetMesh(), *_operands[k]->GetVertexPositions());
      const KVXPolyMeshPartitionOper::TwoMeshCells& cells = _search->cells;
      std::int64_t pairs = 0;
      for (int c = 0; c < cells.Size(); ++c) {
        if (pairs == 0) _search->blocks.push_back(c);
        pairs += static_cast<std::int64_t>(cells.Triangles(c, 0).Size()) * cells.Triangles(c, 1).Size();
        if (pairs >= kBlockPairs) pairs = 0;
      }
      _search->blocks.push_back(cells.Size());
    }
    KVXPolyIntersectionPoint first, second;
    KVXResult rc;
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

bool KVXPolyBooleanSegmentsOper::ReadTriangle(int iOperand, int iTriangle, KVXMathPoint oPoints[3]) const {
  int v[3];
  if (_operands[iOperand]->GetMesh()->GetTriangle(iTriangle, v) < 0) return false;
  for (int k = 0; k < 3; ++k)
    if (_operands[iOperand]->GetVertexPositions()->Get(v[k], oPoints[k]) < 0) return false;
  return true;
}

KVXResult KVXPolyBooleanSegmentsOper::FindContributingPair(KVXPolyIntersectionPoint& oFirst,
                                                           KVXPolyIntersectionPoint& oSecond) {
  if (_operands[0] == nullptr || _operands[1] == nullptr || !_intersector || !_search) return 1;
  // The records come in the order of the partition's pair list, so the
  // effects below (segments, their numbering, the shells' evidence and the
  // diagnostics) are those of testing the pairs one after the other.
  for (;;) {
    std::vector<PairRecord>& records = _search->records;
    while (_search->nextRecord < records.size()) {
      const PairRecord& record = records[_search->nextRecord++];
      if (record.result == 1) {
        const KVXResult rc = ProcessPointIntersection(record);
        if (rc < 0) return rc;
      } else if (record.result == 2) {
        const KVXResult rc = ProcessSegmentIntersection(record, oFirst, oSecond);
        if (rc != 1) return rc;
      } else if (record.result == -6) {
        KVXGMQOutput::GetOut() << "KVXPolyBooleanSegmentsOper::FindContributingPair: Degenerate triangle!" << "\n";
        CheckTriangles(record.pair);
      } else if (record.result == -2) {
        KVXGMQOutput::GetOut() << "KVXPolyBooleanSegmentsOper::FindContributingPair: Triangle intersector error!"
                               << "\n";
        return KVX_E_FAIL;
      }
    }
    if (!TestNextWave()) return 1;
  }
}

bool KVXPolyBooleanSegmentsOper::TestNextWave() {
  PairSearch& search = *_search;
  const std::size_t nbBlocks = search.blocks.size() - 1;
  if (search.nextBlock >= nbBlocks) return false;
  const std::size_t wave =
      kWaveBlocksPerWorker * static_cast<std::size_t>(std::max(KVXTaskParallel::GetConcurrency(), 1));
  const std::size_t begin = search.nextBlock, end = std::min(nbBlocks, begin + wave);
  std::vector<std::vector<PairRecord>> found(end - begin);
  KVXTaskParallel::For(static_cast<std::int64_t>(end - begin), [&](std::int64_t w) {
    const std::size_t block = begin + static_cast<std::size_t>(w);
    TestBlock(search.blocks[block], search.blocks[block + 1], found[static_cast<std::size_t>(w)]);
  });
  search.records.clear();
  search.nextRecord = 0;
  for (const std::vector<PairRecord>& block : found)
    search.records.insert(search.records.end(), block.begin(), block.end());
  search.nextBlock = end;
  return true;
}

void KVXPolyBooleanSegmentsOper::TestBlock(int iBegin, int iEnd, std::vector<PairRecord>& oRecords) const {
  const PairSearch& search = *_search;
  const OperandCorners& corners0 = search.corners[0];
  const OperandCorners& corners1 = search.corners[1];
  KVXPolyTriangleIntersector intersector(*_arithmetic);
  intersector.IgnoreCoplanarTriangles();
  // The second mesh's triangles of a cell are read once per cell.
  struct Second {
    int t;
    bool ok;
    KVXMathPoint p[3];
    Bounds bounds;
  };
  std::vector<Second> seconds;
  PairRecord record;
  for (int c = iBegin; c < iEnd; ++c) {
    const KVXRawCollint& list0 = search.cells.Triangles(c, 0);
    const KVXRawCollint& list1 = search.cells.Triangles(c, 1);
    seconds.resize(static_cast<std::size_t>(list1.Size()));
    for (int y = 0; y < list1.Size(); ++y) {
      Second& s = seconds[static_cast<std::size_t>(y)];
      s.t = list1.Data()[y];
      s.ok = corners1.Read(s.t, s.p);
      if (s.ok) s.bounds = BoundsOf(s.p);
    }
    for (int x = 0; x < list0.Size(); ++x) {
      Pair& pair = record.pair;
      pair.t[0] = list0.Data()[x];
      if (!corners0.Read(pair.t[0], pair.p[0])) continue;
      const Bounds bounds0 = BoundsOf(pair.p[0]);
      for (const Second& s : seconds) {
        if (!s.ok) continue;
        if (Apart(bounds0, s.bounds) && corners0.MaySkipApart(pair.t[0], pair.p[0], intersector) &&
            corners1.MaySkipApart(s.t, s.p, intersector))
          continue;
        const int result = intersector.Intersect(pair.p[0], s.p);
        if (result != 1 && result != 2 && result != -6 && result != -2) continue;
        pair.t[1] = s.t;
        std::copy(s.p, s.p + 3, pair.p[1]);
        record.result = result;
        record.code = 0;
        record.contributing = false;
        record.orientation = 1;
        int count = 0;
        const KVXPolyIntersectionPoint* points = intersector.GetIntersectionPoints(count);
        if (result == 1) {
          if (count == 1)
            record.a = points[0];
          else
            record.code = KVX_E_FAIL;
        } else if (result == 2) {
          ClassifySegment(points, count, record);
        }
        oRecords.push_back(record);
      }
    }
  }
}

void KVXPolyBooleanSegmentsOper::ClassifySegment(const KVXPolyIntersectionPoint* iPoints, int iCount,
                                                 PairRecord& ioRecord) const {
  if (iCount != 2) {
    ioRecord.code = KVX_E_FAIL;
    return;
  }
  ioRecord.a = iPoints[0];
  ioRecord.b = iPoints[1];
  for (KVXPolyIntersectionPoint* p : {&ioRecord.a, &ioRecord.b}) {
    p->SetElement(0, ioRecord.pair.t[0]);
    p->SetElement(1, ioRecord.pair.t[1]);
  }
  ioRecord.contributing = IsPairContributing(ioRecord.a, ioRecord.b, ioRecord.orientation);
  if (ioRecord.contributing && ioRecord.orientation != 1 && ioRecord.orientation != -1) ioRecord.code = KVX_E_FAIL;
}

int KVXPolyBooleanSegmentsOper::ShellOf(int iOperand, int iTriangle) const {
  return _shells[iOperand] != nullptr ? _shells[iOperand]->GetDomainFromTriangle(iTriangle) : 0;
}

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

KVXResult KVXPolyBooleanSegmentsOper::ProcessPointIntersection(const PairRecord& iRecord) {
  if (_operands[0] == nullptr || _operands[1] == nullptr || !_intersector) return 0;
  if (iRecord.code < 0) return iRecord.code;
  const Pair& pair = iRecord.pair;
  const KVXPolyIntersectionPoint& point = iRecord.a;
  for (int k = 0; k < 2; ++k) {
    const int shell = ShellOf(k, pair.t[k]);
    if (shell == 0 || GetShellPosition(k, shell) != NoEvidence) continue;
    const int other = 1 - k;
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
  if (onBar0 && !onBar1) {
    if (CanLearn(0, d0))
      Learn(0, d0,
            KVXPolyBooleanUtils::GetLocalPositionOfPointNearTriangle(operand1, pair.t[1], pair.p[0][opposite0]));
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
    for (int i = 0; i < 3 && CanLearn(0, d0); ++i)
      Learn(0, d0,
            KVXPolyBooleanUtils::GetLocalPositionOfPointNearBar(operand1, v1[bar1], v1[(bar1 + 1) % 3], pair.p[0][i]));
    if (CanLearn(1, d1))
      Learn(1, d1,
            KVXPolyBooleanUtils::GetLocalPositionOfPointNearTriangle(operand0, pair.t[0], pair.p[1][opposite1]));
  }
  return answer;
}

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
  if (r0 >= 3 || r1 >= 3) {
    oOrientation = 0;
    return true;
  }
  if (r0 == 2 && r1 == 2) {
    int c1 = 0, c0 = 0;
    if (!IsPairContributingBarBarCase(t0, t1, c1, c0)) return false;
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
  if (c0 != kInPlane && c1 != kInPlane) return true;
  const int coplanar = c0 == kInPlane ? 0 : 1;
  KVXMathPoint triangle[3];
  if (!ReadTriangle(iOperand, iTs[coplanar], triangle)) return false;
  const int otherCode = coplanar == 0 ? c1 : c0;
  return otherCode != CoplanarCode(iOperand, triangle, plane);
}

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
  int k = kWedge[r][c];
  if (k < 3) k = kConvexity[Index(_intersector->GetPosition(iWedge1[0], iWedge1[1], iWedge1[2], iWedgeOpposite0))][k];
  if (k != kInPlane) return k;
  return CoplanarCode(iTable, iTriangle, r == 1 ? iWedge0 : iWedge1);
}

void KVXPolyBooleanSegmentsOper::CheckTriangles(const Pair& iPair) const {
  for (int k = 0; k < 2; ++k) {
    const KVXMathPoint* p = iPair.p[k];
    if (!_arithmetic->AreColinear(p[0], p[1], p[2])) continue;
    KVXGMQOutput& out = KVXGMQOutput::GetOut();
    out << "Mesh " << k << ", Triangle " << iPair.t[k] << " is flat!" << "\n";
    for (int i = 0; i < 3; ++i) out << p[i] << "\n";
  }
}
