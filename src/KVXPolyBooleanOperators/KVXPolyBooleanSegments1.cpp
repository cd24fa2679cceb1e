/*
 * Keeps the points and directed segments of an intersection search in two tables that the
 * constructor creates together or not at all. Counts and insertions on an object without tables
 * answer 0 or false. Segments hold point indices that are not checked here against the stored
 * points, so points are added first and their returned indices used. The walk reads the segment
 * table by entry number, while the listings go through its ForEach.
 */
#include "KVXPolyBooleanSegments1.h"

#include <algorithm>
#include <vector>

#include "KVXFatalError.h"

namespace {

// The table grows with the segments; the size from the meshes only bounds it.
constexpr int kInitialSegments = 1024;

void PrintSegmentLine(KVXGMQOutput& ioOut, int iOrdinal, int i, int j) {
  ioOut << "Segment " << iOrdinal << ": " << i << " " << j << "\n";
}

}  // namespace

unsigned char KVXPolyBooleanSegmentsWalk::GetNextSegment(int& oI, int& oJ) {
  if (_table == nullptr) {
    oI = oJ = 0;
    return 0;
  }
  // The bound is read afresh on each call, so segments inserted between calls are reached. _next
  // advances even when GetPair finds nothing: with a bound of 4 and number 2 removed, successive
  // calls give 1, 3, then false.
  const int bound = _table->GetNumberBound();
  while (_next < bound) {
    if (_table->GetPair(_next++, oI, oJ)) return 1;
  }
  return 0;
}

KVXPolyBooleanSegments1::KVXPolyBooleanSegments1(const KVXIPolyMesh* iMesh0, const KVXIPolyMesh* iMesh1) {
  const int max0 = iMesh0 != nullptr ? iMesh0->GetMaxTriangleIndex() : 0;
  const int max1 = iMesh1 != nullptr ? iMesh1->GetMaxTriangleIndex() : 0;
  if (max0 == 0 && max1 == 0) return;
  _points = std::make_unique<KVXPolyBooleanIntersectionPoints>(iMesh0, iMesh1);
  // The larger triangle index sets the size up to the cap: 300 and 20 ask for 300 entries, 5000
  // and 20 for 1024.
  _segments = std::make_unique<KVXHTableOfOrderedIntInt>(std::min(std::max(max0, max1), kInitialSegments));
}

KVXPolyBooleanSegments1::~KVXPolyBooleanSegments1() = default;

int KVXPolyBooleanSegments1::AddIntersectionPoint(const KVXPolyIntersectionPoint& iPoint) {
  return _points ? _points->AddIntersectionPoint(iPoint) : 0;
}

unsigned char KVXPolyBooleanSegments1::AddSegment(int i, int j) { return _segments && _segments->Insert(i, j); }

unsigned char KVXPolyBooleanSegments1::LocateSegment(int i, int j) const {
  return _segments && _segments->Locate(i, j);
}

unsigned char KVXPolyBooleanSegments1::RemoveSegment(int i, int j) { return _segments && _segments->Remove(i, j); }

int KVXPolyBooleanSegments1::GetNbSegments() const { return _segments ? _segments->Size() : 0; }

int KVXPolyBooleanSegments1::GetNbIntersectionPoints() const {
  return _points ? _points->GetNbIntersectionPoints() : 0;
}

const KVXPolyIntersectionPoint& KVXPolyBooleanSegments1::GetIntersectionPoint(int i) const {
  // Static, so the reference handed back stays valid after the call.
  static const KVXPolyIntersectionPoint undefined;
  if (!KVX_ASSERT_TEXT(_points, "_IntersectionPoints")) return undefined;
  return _points->GetIntersectionPoint(i);
}

int KVXPolyBooleanSegments1::GetIndex(const KVXPolyIntersectionPoint& iPoint) const {
  return _points ? _points->GetIndex(iPoint) : 0;
}

const KVXIPolyMesh* KVXPolyBooleanSegments1::GetMesh(int i) const { return _points ? _points->GetMesh(i) : nullptr; }

void KVXPolyBooleanSegments1::Print(KVXGMQOutput& ioOut) const {
  PrintIntersectionPoints(ioOut);
  PrintSegments(ioOut);
}

void KVXPolyBooleanSegments1::PrintIntersectionPoints(KVXGMQOutput& ioOut) const {
  if (_points) _points->Print(ioOut);
}

void KVXPolyBooleanSegments1::PrintSegments(KVXGMQOutput& ioOut) const {
  ioOut << "INTERSECTION SEGMENTS: " << "\n";
  ioOut << "Number of intersection segments: " << GetNbSegments() << "\n";
  int k = 0;
  if (_segments) _segments->ForEach([&](int i, int j) { PrintSegmentLine(ioOut, ++k, i, j); });
  ioOut << "\n";
}

void KVXPolyBooleanSegments1::PrintConcatenation(KVXGMQOutput& ioOut) const {
  ioOut << "CONCATENATION OF INTERSECTION SEGMENTS: " << "\n";
  ioOut << "Number of intersection segments: " << GetNbSegments() << "\n";
  struct Segment {
    int first, second;
  };
  std::vector<Segment> segments;
  if (_segments) _segments->ForEach([&](int i, int j) { segments.push_back({i, j}); });
  std::vector<char> visited(segments.size(), 0);
  int chain = 0;
  for (std::size_t s = 0; s < segments.size(); ++s) {
    if (visited[s]) continue;
    // Marked before followers are sought, so a closed loop such as (1, 2), (2, 1) ends instead of
    // returning to its start.
    visited[s] = 1;
    ioOut << "Chain " << ++chain << "\n";
    PrintSegmentLine(ioOut, static_cast<int>(s) + 1, segments[s].first, segments[s].second);
    int end = segments[s].second;
    for (bool found = true; found;) {
      found = false;
      // Rescans from the first segment, since a follower may be stored earlier, and takes the
      // first unused match at a fork. Segments (1, 2), (5, 6), (2, 3) print as chain 1 with
      // segments 1 and 3, then chain 2 with segment 2.
      for (std::size_t n = 0; n < segments.size(); ++n) {
        if (visited[n] || segments[n].first != end) continue;
        visited[n] = 1;
        PrintSegmentLine(ioOut, static_cast<int>(n) + 1, segments[n].first, segments[n].second);
        end = segments[n].second;
        found = true;
        break;
      }
    }
  }
  ioOut << "\n";
}
