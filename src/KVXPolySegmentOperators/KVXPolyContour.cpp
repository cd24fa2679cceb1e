/*
 * Builds an outline from directed bars and chains it into loops. AddBar turns mesh vertices into
 * contour vertices and counts a bar up or down by direction, so a bar entered once each way
 * cancels to 0 and leaves the outline. UpdateLoops then walks the bars with count 1 from end to
 * start, and the loop queries read what it stored, so it has to run after the bars are added.
 * Vertices, bars and loops refer to one another by 1-based index, with 0 for none.
 */
#include "KVXPolyContour.h"

// Adds the mesh vertex on first sight and finds it through _vertexOf afterwards, so each has one
// contour number. A failed append gives 0, which AddBar turns into KVX_E_FAIL.
int KVXPolyContour::GetVertex(int iMeshVertex) {
  if (const int* found = _vertexOf.Locate(iMeshVertex)) return *found;
  Vertex v;
  v.meshVertex = iMeshVertex;
  const int index = static_cast<int>(_vertices.Append(v));
  if (index) _vertexOf.Set(iMeshVertex, index);
  return index;
}

KVXResult KVXPolyContour::GetBar(int iFrom, int iTo, int& oBar) {
  if (!ValidVertex(iFrom) || !ValidVertex(iTo)) return KVX_S_OK;
  const KVXRawCollint& list = _vertices[iFrom].bars;
  for (int k = 1; k <= list.Size(); ++k) {
    const int c = list[k];
    if (!ValidBar(c)) continue;
    Bar& bar = _bars[c];
    if (bar.start == iTo || bar.end == iTo) {
      oBar = c;
      // The stored direction is that of the call that made the bar: 4 to 7 gives count 1, a later
      // 7 to 4 brings it to 0, and another 4 to 7 back to 1.
      bar.count += bar.end == iTo ? 1 : -1;
      return KVX_S_OK;
    }
  }
  const int c = static_cast<int>(_bars.Append(Bar{iFrom, iTo, 0, 1, 0}));
  if (!c) return KVX_E_OUTOFMEMORY;
  _vertices[iFrom].bars.Append(c);
  if (iTo != iFrom) _vertices[iTo].bars.Append(c);
  oBar = c;
  return KVX_S_OK;
}

KVXResult KVXPolyContour::AddBar(int iA, int iB, int iNeighbor) {
  const int a = GetVertex(iA);
  const int b = GetVertex(iB);
  if (!a || !b) return KVX_E_FAIL;
  int bar = 0;
  const KVXResult rc = GetBar(a, b, bar);
  if (KVXFailed(rc)) return rc;
  if (!bar || iNeighbor == 0) return KVX_E_FAIL;
  // The latest call's neighbour replaces the one kept before, whichever direction it came from.
  _bars[bar].neighbor = iNeighbor;
  return KVX_S_OK;
}

KVXResult KVXPolyContour::GetNextBar(int iBar, int& oNext) const {
  if (!ValidBar(iBar)) return KVX_E_FAIL;
  const int w = _bars[iBar].end;
  if (!ValidVertex(w)) return KVX_E_FAIL;
  const KVXRawCollint& list = _vertices[w].bars;
  for (int k = 1; k <= list.Size(); ++k) {
    const int c = list[k];
    // Only a bar leaving w continues the walk, so a loop follows the direction of its bars. Where
    // several leave the same vertex, the first in its list is taken.
    if (c != iBar && ValidBar(c) && _bars[c].count == 1 && _bars[c].start == w) {
      oNext = c;
      return KVX_S_OK;
    }
  }
  return KVX_E_FAIL;
}

KVXResult KVXPolyContour::UpdateLoops() {
  for (int b = 1; b <= _bars.Count(); ++b) {
    // Bars already in a loop are passed over, so a second call chains only the bars still free and
    // leaves earlier loops as they were.
    if (_bars[b].count != 1 || _bars[b].loop != 0) continue;
    const int l = static_cast<int>(_loops.Append(Loop()));
    if (!l) return KVX_E_OUTOFMEMORY;
    _bars[b].loop = l;
    const int s = _bars[b].start, e = _bars[b].end;
    if (!ValidVertex(s) || !ValidVertex(e)) continue;
    Loop& loop = _loops[l];
    loop.contourVertices.Append(s);
    loop.contourVertices.Append(e);
    loop.bars.Append(b);
    loop.meshVertices.Append(_vertices[s].meshVertex);
    loop.meshVertices.Append(_vertices[e].meshVertex);
    loop.neighbors.Append(_bars[b].neighbor);
    // Each step takes a bar not yet in a loop, so the walk ends within the bar count.
    int c = 0;
    for (KVXResult rc = GetNextBar(b, c); KVXSucceeded(rc); rc = GetNextBar(c, c)) {
      if (c == 0) break;
      const Bar& bar = _bars[c];
      // A closed loop ends here too: the bar after its last one is b, whose loop number is already
      // set.
      if (bar.count != 1 || bar.loop != 0 || !ValidVertex(bar.end)) break;
      loop.contourVertices.Append(bar.end);
      loop.bars.Append(c);
      loop.meshVertices.Append(_vertices[bar.end].meshVertex);
      loop.neighbors.Append(bar.neighbor);
      _bars[c].loop = l;
    }
    const int n = loop.contourVertices.Size();
    // Bars 1 to 2, 2 to 3 and 3 to 1 collect vertices 1, 2, 3, 1. Dropping the repeated end lines
    // the lists up, so bar p leaves vertex p. An open chain keeps one vertex more than it has bars
    // and stays unmarked.
    if (n > 0 && n == loop.meshVertices.Size() && loop.contourVertices[n] == loop.contourVertices[1]) {
      loop.contourVertices.RemovePosition(n);
      loop.meshVertices.RemovePosition(n);
      loop.closed = 1;
    }
  }
  return KVX_S_OK;
}

KVXResult KVXPolyContour::GetLoops(KVXRawCollint& oLoops) const {
  oLoops.Size(0);
  for (int l = 1; l <= _loops.Count(); ++l)
    if (_loops[l].closed) oLoops.Append(l);
  return KVX_S_OK;
}

KVXResult KVXPolyContour::GetLoopVertices(int iLoop, KVXRawCollint& oVertices) const {
  oVertices.Size(0);
  if (iLoop >= 1 && iLoop <= _loops.Count()) oVertices = _loops[iLoop].meshVertices;
  return KVX_S_OK;
}

KVXResult KVXPolyContour::GetLoopNeighbors(int iLoop, KVXRawCollint& oNeighbors) const {
  oNeighbors.Size(0);
  if (iLoop >= 1 && iLoop <= _loops.Count()) oNeighbors = _loops[iLoop].neighbors;
  return KVX_S_OK;
}

KVXResult KVXPolyContour::GetAllContourVertices(KVXRawCollint& oVertices) const {
  oVertices.Size(0);
  for (int v = 1; v <= _vertices.Count(); ++v) {
    const KVXRawCollint& list = _vertices[v].bars;
    for (int k = 1; k <= list.Size(); ++k)
      if (ValidBar(list[k]) && _bars[list[k]].count != 0) {
        oVertices.Append(_vertices[v].meshVertex);
        // One bar with a nonzero count is enough, and stopping here lists the vertex once.
        break;
      }
  }
  return KVX_S_OK;
}

KVXResult KVXPolyContour::GetAllContourNeighbors(KVXRawCollint& oNeighbors) const {
  oNeighbors.Size(0);
  for (int b = 1; b <= _bars.Count(); ++b)
    if (_bars[b].count != 0) oNeighbors.Append(_bars[b].neighbor);
  return KVX_S_OK;
}

KVXResult KVXPolyContour::GetNextNeighbors(int iVertex, int& oNext, int& oNeighbor) const {
  KVXResult result = KVX_E_FAIL;
  for (int l = 1; l <= _loops.Count(); ++l) {
    const Loop& loop = _loops[l];
    const int p = loop.meshVertices.Locate(iVertex);
    if (!p) continue;
    // The successor of the last vertex is the first: in a loop 4, 7, 9 the vertex after 9 is 4.
    const int q = p == loop.meshVertices.Size() ? 1 : p + 1;
    oNext = loop.meshVertices[q];
    // The last vertex of an open chain has no bar leaving it, so it yields no neighbour and does
    // not count as success. For a vertex found in several loops, later loops overwrite the outputs
    // of earlier ones.
    if (p <= loop.bars.Size() && ValidBar(loop.bars[p])) {
      oNeighbor = _bars[loop.bars[p]].neighbor;
      result = KVX_S_OK;
    }
  }
  return result;
}

KVXResult KVXPolyContour::Clear() {
  // The four containers are emptied together because they hold indices into one another.
  _vertices.RemoveAll();
  _bars.RemoveAll();
  _loops.RemoveAll();
  _vertexOf.RemoveAll();
  return KVX_S_OK;
}
