#pragma once
// Contour of a set of facets. The facets' bars are entered one by one with
// their orientation; a bar's count is the number of entries in its first
// direction minus those in the other, so the border of a consistently
// oriented set keeps the bars of count 1, each with the element given across
// it. UpdateLoops chains those bars head to tail into loops of mesh vertices:
// a loop lists each border vertex once, in the facets' orientation, and its
// bar k joins its vertices k and k + 1 (the last bar closes a closed loop).
// Where several loops meet at a vertex the first outgoing bar made there is
// followed. Bars and contour vertices are numbered from 1.
#include "KVXHTableOfIntToInt.h"
#include "KVXHTable_K_D.h"
#include "KVXPolyPagedArray.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyContour {
 public:
  KVXPolyContour() = default;
  virtual ~KVXPolyContour() { Clear(); }
  KVXPolyContour(const KVXPolyContour&) = delete;
  KVXPolyContour& operator=(const KVXPolyContour&) = delete;

  // Enters the bar from mesh vertex iA to iB with the element across it.
  // KVX_E_FAIL when iNeighbor is 0: the bar and its count are updated, its
  // neighbour is not.
  KVXResult AddBar(int iA, int iB, int iNeighbor);
  // Chains the bars of count 1 not yet in a loop into loops.
  KVXResult UpdateLoops();
  // The numbers of the closed loops (replaces the list).
  KVXResult GetLoops(KVXRawCollint& oLoops) const;
  int GetNbLoops() const { return _loops.Count(); }
  // The mesh vertices / the neighbours of a loop (replaces the list; empty for
  // a loop that does not exist).
  KVXResult GetLoopVertices(int iLoop, KVXRawCollint& oVertices) const;
  KVXResult GetLoopNeighbors(int iLoop, KVXRawCollint& oNeighbors) const;
  // The mesh vertex of every contour vertex with a bar of count != 0, once each.
  KVXResult GetAllContourVertices(KVXRawCollint& oVertices) const;
  // The neighbour of every bar of count != 0, in bar order.
  KVXResult GetAllContourNeighbors(KVXRawCollint& oNeighbors) const;
  // The vertex after iVertex in its loop and the neighbour of the bar between
  // them; a later loop through iVertex overrides an earlier one. KVX_E_FAIL
  // when no loop holds iVertex with a bar after it.
  KVXResult GetNextNeighbors(int iVertex, int& oNext, int& oNeighbor) const;
  // Number of bars and the count of one bar (0 out of range), for inspection.
  int GetNbBars() const { return _bars.Count(); }
  int GetBarCount(int iBar) const { return ValidBar(iBar) ? _bars[iBar].count : 0; }
  KVXResult Clear();

 private:
  struct Vertex {
    int meshVertex = 0;
    KVXRawCollint bars;
  };
  struct Bar {
    int start, end, neighbor, count, loop;
  };
  struct Loop {
    KVXRawCollint contourVertices, bars, meshVertices, neighbors;
    int closed = 0;
  };
  bool ValidBar(int iBar) const { return iBar >= 1 && iBar <= _bars.Count(); }
  bool ValidVertex(int iVertex) const { return iVertex >= 1 && iVertex <= _vertices.Count(); }
  // The contour vertex of a mesh vertex, appended when new; 0 when out of memory.
  int GetVertex(int iMeshVertex);
  KVXResult GetBar(int iFrom, int iTo, int& oBar);
  KVXResult GetNextBar(int iBar, int& oNext) const;

  KVXPolyPagedArray<Vertex> _vertices;
  KVXPolyPagedArray<Bar> _bars;
  KVXPolyPagedArray<Loop> _loops;
  // Mesh vertex -> contour vertex, so that entering a bar costs O(1) rather
  // than a search over the contour.
  KVXHTable_K_D<int, int, KVXHTableOfIntToInt::Hash> _vertexOf;
};
