// The search of the triangle pairs of KVXPolyBooleanSegmentsOper: blocks of
// cells tested in parallel, their records applied in the order of the pair list.
#include "KVXGMQOutput.h"
#include "KVXPolyBooleanSegmentsOper.h"
#include "internal/KVXPolyBooleanSegmentsPairSearch.h"

using kvxbooleansegments::Apart;
using kvxbooleansegments::Bounds;
using kvxbooleansegments::BoundsOf;
using kvxbooleansegments::kBlockPairs;
using kvxbooleansegments::kWaveBlocksPerWorker;
using kvxbooleansegments::OperandCorners;

// Splits the cells into blocks of at least kBlockPairs pairs where enough cells remain. If the
// limit were 100 and three cells held 60, 50 and 10 pairs, the list would be 0, 2, 3: cells 0 and
// 1 form one block and cell 2 the last.
void KVXPolyBooleanSegmentsOper::PrepareSearch() {
  _search = std::make_unique<PairSearch>(*_partition);
  for (int k = 0; k < 2; ++k) _search->corners[k].Load(*_operands[k]->GetMesh(), *_operands[k]->GetVertexPositions());
  const KVXPolyMeshPartitionOper::TwoMeshCells& cells = _search->cells;
  std::int64_t pairs = 0;
  for (int c = 0; c < cells.Size(); ++c) {
    if (pairs == 0) _search->blocks.push_back(c);
    // The product is taken in 64 bits because two large triangle lists in one cell can exceed the
    // range of int.
    pairs += static_cast<std::int64_t>(cells.Triangles(c, 0).Size()) * cells.Triangles(c, 1).Size();
    if (pairs >= kBlockPairs) pairs = 0;
  }
  // The closing entry lets block b always end at blocks[b + 1]. Without cells the list is just
  // this entry, which TestNextWave reads as no blocks.
  _search->blocks.push_back(cells.Size());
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
      // The position advances before the record is processed, so the next call resumes after a
      // segment that was returned.
      const PairRecord& record = records[_search->nextRecord++];
      if (record.result == 1) {
        const KVXResult rc = ProcessPointIntersection(record);
        if (rc < 0) return rc;
      } else if (record.result == 2) {
        const KVXResult rc = ProcessSegmentIntersection(record, oFirst, oSecond);
        // Here 1 means that the segment did not contribute and the loop goes on; 0 and failure
        // codes go back to the caller.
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
  // At least one worker is assumed, because an empty wave would return true without advancing and
  // the caller would loop forever.
  const std::size_t wave =
      kWaveBlocksPerWorker * static_cast<std::size_t>(std::max(KVXTaskParallel::GetConcurrency(), 1));
  const std::size_t begin = search.nextBlock, end = std::min(nbBlocks, begin + wave);
  // Each block fills a list of its own, so tasks share no output, and joining the lists by block
  // index restores the pair order whatever task ended first.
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
  // Intersect leaves its points in the intersector for GetIntersectionPoints to fetch, so each
  // block needs one of its own.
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
        // Separate bounds alone do not drop a pair: the corners of both operands must also allow
        // it. Otherwise the pair still goes to Intersect, so that results such as -6 can be
        // recorded.
        if (Apart(bounds0, s.bounds) && corners0.MaySkipApart(pair.t[0], pair.p[0], intersector) &&
            corners1.MaySkipApart(s.t, s.p, intersector))
          continue;
        const int result = intersector.Intersect(pair.p[0], s.p);
        if (result != 1 && result != 2 && result != -6 && result != -2) continue;
        pair.t[1] = s.t;
        std::copy(s.p, s.p + 3, pair.p[1]);
        // One record is reused for all pairs, so these fields must be reset each time. For a
        // single point, b keeps an old value, which ProcessPointIntersection does not read.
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

// Runs inside the parallel tests, so it writes only to the record and reads no shell position. A
// count other than two is stored as a failure, to be returned when the record's turn comes.
void KVXPolyBooleanSegmentsOper::ClassifySegment(const KVXPolyIntersectionPoint* iPoints, int iCount,
                                                 PairRecord& ioRecord) const {
  if (iCount != 2) {
    ioRecord.code = KVX_E_FAIL;
    return;
  }
  ioRecord.a = iPoints[0];
  ioRecord.b = iPoints[1];
  // GetTriangles takes the pair's own triangle from the points, so the triangle numbers must be
  // set before the contribution test.
  for (KVXPolyIntersectionPoint* p : {&ioRecord.a, &ioRecord.b}) {
    p->SetElement(0, ioRecord.pair.t[0]);
    p->SetElement(1, ioRecord.pair.t[1]);
  }
  ioRecord.contributing = IsPairContributing(ioRecord.a, ioRecord.b, ioRecord.orientation);
  // Orientation 0 comes from a bar whose triangles could not be read or number more than two.
  if (ioRecord.contributing && ioRecord.orientation != 1 && ioRecord.orientation != -1) ioRecord.code = KVX_E_FAIL;
}
