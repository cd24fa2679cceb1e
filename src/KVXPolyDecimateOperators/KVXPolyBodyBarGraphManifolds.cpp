/*
 * Splits a body bar graph into manifold cells by retagging its bars and nodes in place. Nodes
 * where three or more curve bars meet become vertices, a flood fill over triangles then gives
 * connected patches of a face their own cell tags, and chains of edge bars are walked and tagged
 * last. Faces come before edges because edges are reported with the face tags the first pass
 * leaves on their bars. A patch with a new tag also takes its normals and texture coordinates out
 * of the old face's surface layers. An optional observer hears of triangles and edges as they are
 * found.
 */
#include "KVXPolyBodyBarGraphManifolds.h"

#include <algorithm>
#include <vector>

// Splitting at vertex nodes starts switched on. The observer may be null: it is tested before
// anything is reported.
KVXPolyBodyBarGraphManifolds::KVXPolyBodyBarGraphManifolds(unsigned char iStopAtEdgeBars,
                                                           unsigned char iBoundaryBarsMakeEdges, Observer* iObserver)
    : _stopAtEdgeBars(iStopAtEdgeBars),
      _boundaryBarsMakeEdges(iBoundaryBarsMakeEdges),
      _splitAtVertexNodes(1),
      _observer(iObserver) {}

KVXResult KVXPolyBodyBarGraphManifolds::BuildManifoldCells(KVXPolyBodyBarGraph& ioGraph) const {
  for (unsigned n = 1; _splitAtVertexNodes && n <= static_cast<unsigned>(ioGraph.GetNbNodes()); ++n) {
    // A bar that is both an edge bar and a boundary bar counts once. Two edge bars and one
    // boundary bar give 3 and make the node a vertex; a plain curve passing through gives 2 and
    // leaves it alone.
    int count = 0;
    for (const unsigned b : ioGraph.GetNodeBars(n))
      if (ioGraph.GetBarType(b) == KVXPolyBodyBarGraph::EdgeBar || ioGraph.IsBoundaryBar(b)) ++count;
    if (count >= 3) ioGraph.UpdateVertexNode(n, 0);
  }
  const KVXResult faces = GroupFacetsIntoFaceSets(ioGraph);
  if (faces < 0) return faces;
  return GroupBarsIntoEdgeSets(ioGraph);
}

KVXResult KVXPolyBodyBarGraphManifolds::GroupFacetsIntoFaceSets(KVXPolyBodyBarGraph& ioGraph) const {
  KVXMapOfIntToInt map;
  // Bars are numbered from 1, hence the extra bit. In this pass a bar's bit stands for one side of
  // it: the triangle that runs along the bar from its smaller node to its larger one has been
  // claimed.
  KVXPolyBitSet visited(static_cast<std::size_t>(ioGraph.GetNbBars()) + 1u);
  return IterateThroughFacetSets(ioGraph, map, visited);
}

KVXResult KVXPolyBodyBarGraphManifolds::GroupBarsIntoEdgeSets(KVXPolyBodyBarGraph& ioGraph) const {
  KVXMapOfIntToInt map;
  // A fresh set is needed, since here a bit means that the whole bar already belongs to a gathered
  // chain.
  KVXPolyBitSet visited(static_cast<std::size_t>(ioGraph.GetNbBars()) + 1u);
  return IterateThroughBarSets(ioGraph, map, visited);
}

// The first cell met for a nonzero tag keeps that tag, and later ones get a new cell made from it.
// If tag 5 turns up twice, the first call returns 5 and the second returns what AddManifoldCell(5)
// gives, say 12, leaving 5 -> 5 and 12 -> 5 in the map. Tag 0 gets a new cell each time.
unsigned KVXPolyBodyBarGraphManifolds::NewCell(KVXPolyBodyBarGraph& ioGraph, KVXMapOfIntToInt& ioMap,
                                               unsigned iTag) const {
  const unsigned cell =
      iTag != 0 && !ioMap.Contains(static_cast<int>(iTag)) ? iTag : ioGraph.AddManifoldCell(iTag);
  ioMap.Set(static_cast<int>(cell), static_cast<int>(iTag));
  return cell;
}

KVXResult KVXPolyBodyBarGraphManifolds::IterateThroughFacetSets(KVXPolyBodyBarGraph& ioGraph, KVXMapOfIntToInt& ioMap,
                                                                KVXPolyBitSet& ioVisited) const {
  KVXResult result = KVX_S_OK;
  KVXSetOfInt nodes, bars;
  for (unsigned b = 1; b <= static_cast<unsigned>(ioGraph.GetNbBars()) && result >= 0; ++b) {
    unsigned n0 = 0, n1 = 0;
    ioGraph.GetBar(b, n0, n1);
    // Starting from the smaller node is enough to reach each triangle: going round three distinct
    // node numbers, at least one side must ascend.
    const unsigned n = std::min(n0, n1);
    unsigned f = 0;
    if (!ioVisited.Test(b) && ioGraph.GetAdjacentFace(n, b, f)) {
      const unsigned c = NewCell(ioGraph, ioMap, f);
      result = BuildManifoldFace(ioGraph, n, b, f, c, nodes, bars, ioVisited);
    }
    // Set even when there is no face on this side or the fetch failed, so the bar is not used as a
    // start again. Positive results do not end the loop, negative ones do.
    ioVisited.Set(b);
  }
  return result;
}

// Reads one loop of the iterator and, if it is an unclaimed triangle, claims it and pushes its
// three corners. It returns 1 and pushes nothing for a loop that is open, has another number of
// sides or is already claimed, which lets callers try a neighbour without checking it first.
KVXResult KVXPolyBodyBarGraphManifolds::FetchTriangle(const KVXPolyBodyBarGraph&,
                                                      KVXPolyBarGraphNodeBarLoopIterator& ioLoop,
                                                      KVXStackOfInt& ioNodes, KVXStackOfInt& ioBars,
                                                      KVXPolyBitSet& ioVisited) {
  unsigned nodes[4] = {0, 0, 0, 0}, bars[4] = {0, 0, 0, 0};
  int count = 0;
  for (; !ioLoop.End(); ++ioLoop) {
    // A fourth corner means the loop is not a triangle.
    if (count == 3) return 1;
    nodes[count] = ioLoop.GetNode();
    bars[count] = ioLoop.GetBar();
    ++count;
    if (bars[count - 1] == 0) break;
  }
  if (count != 3 || bars[2] == 0) return 1;
  // Claim through the bars running from the smaller node to the larger.
  bool claimed = false;
  // Triangle 2, 5, 9 is claimed through bars 2-5 and 5-9; its side 9-2 descends, so that bar's bit
  // is left to the triangle across it. Testing before setting leaves the bits untouched when the
  // triangle is refused.
  for (int i = 0; i < 3; ++i)
    if (nodes[i] < nodes[(i + 1) % 3]) claimed = claimed || ioVisited.Test(bars[i]);
  if (claimed) return 1;
  for (int i = 0; i < 3; ++i)
    if (nodes[i] < nodes[(i + 1) % 3]) ioVisited.Set(bars[i]);
  // Pushed in reverse so that the pops give the corners back in loop order.
  for (int i = 2; i >= 0; --i) {
    ioNodes.Push(static_cast<int>(nodes[i]));
    ioBars.Push(static_cast<int>(bars[i]));
  }
  return 0;
}

// Flood fill from one triangle, with the stacks holding three entries per waiting triangle. It
// crosses a bar when the far side still carries iFace, and retags the sides it covers with iCell.
// The nodes and bars collected then drive the copy of the surface layers.
KVXResult KVXPolyBodyBarGraphManifolds::BuildManifoldFace(KVXPolyBodyBarGraph& ioGraph, unsigned iNode, unsigned iBar,
                                                          unsigned iFace, unsigned iCell, KVXSetOfInt& oNodes,
                                                          KVXSetOfInt& oBars, KVXPolyBitSet& ioVisited) const {
  oNodes.RemoveAll();
  oBars.RemoveAll();
  KVXStackOfInt nodeStack, barStack;
  KVXPolyBarGraphNodeBarLoopIterator loop(ioGraph);
  loop.Begin(iNode, iBar);
  KVXResult result = FetchTriangle(ioGraph, loop, nodeStack, barStack, ioVisited);
  bool begun = false;
  if (result == 0) {
    while (nodeStack.Size() >= 3) {
      unsigned n[3], b[3];
      for (int k = 0; k < 3; ++k) {
        n[k] = static_cast<unsigned>(nodeStack.Pop());
        b[k] = static_cast<unsigned>(barStack.Pop());
      }
      for (int k = 0; k < 3; ++k) {
        const unsigned next = n[(k + 1) % 3];
        const int t = ioGraph.GetBarType(b[k]);
        oNodes.Insert(static_cast<int>(n[k]));
        oBars.Insert(static_cast<int>(b[k]));
        // An edge bar ends the patch here, so this side alone is retagged and the triangle across
        // is left for another patch.
        if (_stopAtEdgeBars && t == KVXPolyBodyBarGraph::EdgeBar) {
          ioGraph.SetAdjacentFace(n[k], b[k], iCell, 0);
          continue;
        }
        unsigned other = 0;
        if (ioGraph.GetAdjacentFace(next, b[k], other) && other == iFace) {
          // When n[k] is the larger node, the neighbour ascends along this bar, so a set bit
          // proves it is claimed. Otherwise the bit belongs to the current triangle and says
          // nothing about the neighbour, and FetchTriangle has to decide.
          if (!(n[k] >= next && ioVisited.Test(b[k]))) {
            loop.Begin(next, b[k]);
            FetchTriangle(ioGraph, loop, nodeStack, barStack, ioVisited);
          }
        }
        // Retagging follows the neighbour test because that test compares with the old tag. A face
        // bar has a single cell tag, so the second triangle to reach it finds it changed and
        // leaves it; other bars are tagged one side at a time.
        if (iCell != iFace) {
          if (t != KVXPolyBodyBarGraph::FaceBar)
            ioGraph.SetAdjacentFace(n[k], b[k], iCell, 0);
          else if (ioGraph.GetBarCell(b[k]) == iFace)
            ioGraph.UpdateFaceBar(b[k], iCell, 0);
        }
      }
      if (_observer) {
        // Announced with the first triangle, so a start that yields no triangle reports neither a
        // beginning nor an end.
        if (!begun) _observer->BeginFace(iFace, iCell);
        begun = true;
        _observer->AddTriangle(n);
      }
    }
  }
  if (result >= 0) {
    if (oNodes.Size() > 0) result = KVX_S_OK;
    // A patch that kept the face's own tag also keeps its layers, so there is nothing to move.
    if (iCell != iFace) result = CopySurfaceLayers(ioGraph, iFace, iCell, oNodes, oBars);
  }
  if (_observer && begun) _observer->EndFace(oNodes, oBars);
  return result;
}

// Moves the data of a split-off patch from the layers of iFace to new layers of iCell, node by
// node. It relies on the bars being retagged already, since the adjacent tags decide which nodes
// are now borders and which corners move.
KVXResult KVXPolyBodyBarGraphManifolds::CopySurfaceLayers(KVXPolyBodyBarGraph& ioGraph, unsigned iFace,
                                                          unsigned iCell, const KVXSetOfInt& iNodes,
                                                          const KVXSetOfInt&) const {
  if (iNodes.Size() == 0) return KVX_S_OK;
  KVXResult result = KVX_S_OK;
  KVXPolyBodyBarGraphSurfaceLayers* src = ioGraph.GetSurfaceLayers(iFace);
  KVXPolyBodyBarGraphSurfaceLayers* dst = nullptr;
  if (iCell != iFace && src) {
    // A failure here is caught at the top of the node loop, before any node is changed.
    result = ioGraph.AddSurfaceLayers(iCell, iNodes.Size());
    dst = ioGraph.GetSurfaceLayers(iCell);
    if (dst) dst->SetPreserveTextureCuts(src->PreserveTextureCuts());
  }
  const int nbFrames = ioGraph.GetNbFrames();
  if (src && dst) {
    for (int f = 0; f < nbFrames; ++f) {
      if (src->HasVertexNormalLayer(f)) dst->AddVertexNormalLayer(f);
      for (int t = 1; t <= src->GetNbTextureLayers(); ++t)
        if (src->HasTextureLayer(t, f))
          dst->AddVertexTextureCoordLayer(f, src->GetTextureClassId(t), src->GetTextureDimension(t),
                                          src->GetTextureIdentifier(t));
    }
  }
  // Nodes in increasing order, so that the surface vertices come out the same every run.
  std::vector<unsigned> nodes;
  for (const int p : iNodes) nodes.push_back(static_cast<unsigned>(p));
  std::sort(nodes.begin(), nodes.end());
  for (const unsigned p : nodes) {
    if (result < 0) break;
    if (ioGraph.GetNodeType(p) == KVXPolyBodyBarGraph::FaceNode) {
      // A face node with another cell at one of its corners now lies on a border and becomes an
      // edge node; otherwise it is interior and takes the new cell's tag.
      for (const unsigned b : ioGraph.GetNodeBars(p)) {
        unsigned f = 0;
        if (ioGraph.GetAdjacentFace(p, b, f) && f != iCell) {
          ioGraph.UpdateEdgeNode(p, 0);
          break;
        }
      }
      if (iCell != iFace && ioGraph.GetNodeType(p) == KVXPolyBodyBarGraph::FaceNode) ioGraph.UpdateFaceNode(p, iCell);
    }
    // 0 means the node has no surface vertex in the old face.
    const int s = src ? src->GetSurfaceVertex(p) : 0;
    if (src && dst && s != 0) {
      const int d = dst->AddSurfaceVertex();
      dst->SetSurfaceVertex(p, d);
      for (int f = 0; f < nbFrames; ++f) {
        double normal[3];
        if (src->GetNormal(f, s, normal)) dst->SetNormal(f, d, normal);
      }
      if (src->GetCutStatus(p))
        MoveCutTextureIds(ioGraph, *src, *dst, p, iFace, iCell, s, d);
      else
        CopyTextureCoordinates(*src, s, *dst, d, nbFrames);
    }
    if (src && s != 0) {
      if (ioGraph.GetNodeType(p) == KVXPolyBodyBarGraph::FaceNode) {
        src->RemoveSurfaceVertex(s);
      } else {
        // A border node may still serve what is left of iFace. Its old vertex is dropped once no
        // bar at the node has iFace on either side.
        bool bordersFace = false;
        for (const unsigned b : ioGraph.GetNodeBars(p)) {
          unsigned f1 = 0, f2 = 0;
          ioGraph.GetAdjacentFace(p, b, f1);
          ioGraph.GetAdjacentFaceCW(p, b, f2);
          bordersFace = bordersFace || f1 == iFace || f2 == iFace;
        }
        if (!bordersFace) {
          src->RemoveSurfaceVertex(s);
          src->SetSurfaceVertex(p, 0);
        }
      }
    }
  }
  return result;
}

void KVXPolyBodyBarGraphManifolds::CopyTextureCoordinates(const KVXPolyBodyBarGraphSurfaceLayers& iSrc, int iFrom,
                                                          KVXPolyBodyBarGraphSurfaceLayers& ioDst, int iTo,
                                                          int iNbFrames) {
  for (int t = 1; t <= iSrc.GetNbTextureLayers(); ++t) {
    // Layers are matched by identifier because their indices can differ between the two sets; a
    // layer the target lacks is skipped.
    const int dt = ioDst.FindTextureLayer(iSrc.GetTextureIdentifier(t));
    for (int f = 0; f < iNbFrames; ++f) {
      double uv[2];
      if (dt != 0 && iSrc.HasTextureLayer(t, f) && iSrc.GetTexture(t, f, iFrom, uv)) ioDst.SetTexture(dt, f, iTo, uv);
    }
  }
}

// Splits the texture ids of a cut node between the old face and the new cell. Corners sharing a
// source id go on sharing one. With source ids 7, 7, 9 and iDstVertex 3, both 7s become 3 and 9
// gets a new cut id.
void KVXPolyBodyBarGraphManifolds::MoveCutTextureIds(const KVXPolyBodyBarGraph& iGraph,
                                                     KVXPolyBodyBarGraphSurfaceLayers& ioSrc,
                                                     KVXPolyBodyBarGraphSurfaceLayers& ioDst, unsigned iNode,
                                                     unsigned iFace, unsigned iCell, int iSrcVertex,
                                                     int iDstVertex) {
  const int nbFrames = iGraph.GetNbFrames();
  ioDst.SetCutStatus(iNode, true);
  std::vector<unsigned> ofFace;
  std::vector<std::pair<int, int>> moved;  // source id -> id in the cell's layers
  for (const unsigned b : iGraph.GetNodeBars(iNode)) {
    unsigned a = 0;
    if (!iGraph.GetAdjacentFace(iNode, b, a)) continue;
    if (a == iFace) {
      ofFace.push_back(b);
      continue;
    }
    if (a != iCell) continue;
    // The corner of the cell's triangle: its source id (none: the node's own
    // surface vertex) leaves the face for an id of the cell.
    const int end = iGraph.Node0(b) == iNode ? 0 : 1;
    // Read before the removal below, which would lose it.
    const int source = ioSrc.GetCornerTextureId(iGraph, iNode, b);
    if (end == 0)
      ioSrc.RemoveBarTextureIdNode0(b);
    else
      ioSrc.RemoveBarTextureIdNode1(b);
    int target = 0;
    for (const auto& m : moved)
      if (m.first == source) target = m.second;
    if (target == 0) {
      target = moved.empty() ? iDstVertex : ioDst.GetNewCutTextureId();
      moved.emplace_back(source, target);
      CopyTextureCoordinates(ioSrc, source, ioDst, target, nbFrames);
    }
    ioDst.SetCutTextureId(b, end, target);
  }
  // The face's corners left at the node: when none reads the node's surface
  // vertex any more, the first of their ids becomes it.
  if (ofFace.empty()) return;
  bool readsVertex = false;
  for (const unsigned b : ofFace) readsVertex = readsVertex || ioSrc.GetCornerTextureId(iGraph, iNode, b) == iSrcVertex;
  if (readsVertex) return;
  // If corners with ids 9, 9, 11 remain and iSrcVertex is 7, the two 9s become 7 and 11 stays.
  const int first = ioSrc.GetCornerTextureId(iGraph, iNode, ofFace.front());
  for (const unsigned b : ofFace)
    if (ioSrc.GetCornerTextureId(iGraph, iNode, b) == first)
      ioSrc.SetCutTextureId(b, iGraph.Node0(b) == iNode ? 0 : 1, iSrcVertex);
  // The cell's corners have taken their coordinates by now, so overwriting those of iSrcVertex
  // costs them nothing.
  CopyTextureCoordinates(ioSrc, first, ioSrc, iSrcVertex, nbFrames);
}

// Walks the curve from iNode over iBar and marks the bars found, so that the outer loop does not
// start the same chain again. Zero entries in the bar list are no bars and are skipped.
KVXResult KVXPolyBodyBarGraphManifolds::GatherBars(const KVXPolyBodyBarGraph& iGraph, unsigned iNode, unsigned iBar,
                                                   unsigned, KVXRawCollint& oNodes, KVXRawCollint& oBars,
                                                   KVXPolyBitSet& ioVisited) const {
  oNodes.RemoveAll(KVXCollec::FreeAllocation);
  oBars.RemoveAll(KVXCollec::FreeAllocation);
  KVXPolyBodyBarGraphBarQuery query(iGraph, _boundaryBarsMakeEdges != 0);
  KVXPolyBarGraphCurveBuilder(query).Build(iNode, iBar, oNodes, oBars);
  for (const int b : oBars)
    if (b != 0) ioVisited.Set(static_cast<std::size_t>(b));
  return KVX_S_OK;
}

KVXResult KVXPolyBodyBarGraphManifolds::IterateThroughBarSets(KVXPolyBodyBarGraph& ioGraph, KVXMapOfIntToInt& ioMap,
                                                              KVXPolyBitSet& ioVisited) const {
  KVXRawCollint nodesA, barsA, nodesB, barsB;
  for (unsigned b = 1; b <= static_cast<unsigned>(ioGraph.GetNbBars()); ++b) {
    const bool curve = ioGraph.IsEdgeBar(b) || (_boundaryBarsMakeEdges && ioGraph.IsBoundaryBar(b));
    if (!curve || ioVisited.Test(b)) continue;
    unsigned p1 = 0, p2 = 0;
    ioGraph.GetBar(b, p1, p2);
    const unsigned e = ioGraph.GetBarCell(b);
    const unsigned c = NewCell(ioGraph, ioMap, e);
    if (_observer) _observer->BeginEdge(e, c);
    // Two walks leave over the same bar in opposite directions, one from each end, and together
    // cover the chain on both sides of it.
    GatherBars(ioGraph, p2, b, 0, nodesA, barsA, ioVisited);
    GatherBars(ioGraph, p1, b, 0, nodesB, barsB, ioVisited);
    // The chain is closed if the second walk ends on a real bar instead of 0, or if both walks
    // stop at the same node.
    const bool closed = barsB[barsB.Size()] != 0 || nodesA[nodesA.Size()] == nodesB[nodesB.Size()];
    if (c != e) {
      for (const KVXRawCollint* list : {&barsA, &barsB})
        for (const int bar : *list)
          if (bar != 0) ioGraph.UpdateEdgeBar(static_cast<unsigned>(bar), c);
    }
    // The ends of an open chain must be vertices, even where too few bars meet for the earlier
    // count to make them so.
    if (!closed) {
      for (const int end : {nodesA[nodesA.Size()], nodesB[nodesB.Size()]})
        if (ioGraph.GetNodeType(static_cast<unsigned>(end)) == KVXPolyBodyBarGraph::EdgeNode)
          ioGraph.UpdateVertexNode(static_cast<unsigned>(end), 0);
    }
    if (_observer) EmitEdges(ioGraph, nodesA, barsA, nodesB, barsB, closed);
  }
  return KVX_S_OK;
}

// Joins the two walks into one node list s with matching bars, then cuts it at vertex nodes and
// reports the pieces. Lists count from 1.
void KVXPolyBodyBarGraphManifolds::EmitEdges(const KVXPolyBodyBarGraph& iGraph, const KVXRawCollint& iNodesA,
                                             const KVXRawCollint& iBarsA, const KVXRawCollint& iNodesB,
                                             const KVXRawCollint& iBarsB, bool iClosed) const {
  // The nodes from one end of the chain to the other; a closed chain once round.
  KVXRawCollint s, bars;
  if (iClosed && iBarsB[iBarsB.Size()] != 0) {
    s = iNodesB;
  } else {
    // The first two nodes of A are those of B in reverse, so they are left out. A = p2, p1, x, y
    // and B = p1, p2, u give y, x, p1, p2, u. The first bar of A is skipped below for the same
    // reason.
    for (int i = iNodesA.Size(); i >= 3; --i) s.Append(iNodesA[i]);
    s.Append(iNodesB);
  }
  // A loop that came back to its start lists that node twice; one copy goes, and the closing bar
  // is looked up separately.
  if (s.Size() >= 2 && s[1] == s[s.Size()]) s.Size(s.Size() - 1);
  if (s.Size() < 2) return;
  if (iClosed) {
    for (int i = 1; i < s.Size(); ++i)
      bars.Append(static_cast<int>(iGraph.FindBar(static_cast<unsigned>(s[i]), static_cast<unsigned>(s[i + 1]))));
    bars.Append(static_cast<int>(iGraph.FindBar(static_cast<unsigned>(s[s.Size()]), static_cast<unsigned>(s[1]))));
  } else {
    for (int i = iBarsA.Size(); i >= 1; --i)
      if (iBarsA[i] != 0 && i >= 2) bars.Append(iBarsA[i]);
    for (const int b : iBarsB)
      if (b != 0) bars.Append(b);
  }
  // Cut positions: vertex nodes after the first.
  std::vector<int> cuts;
  for (int i = 2; i <= s.Size(); ++i)
    if (_splitAtVertexNodes && iGraph.GetNodeType(static_cast<unsigned>(s[i])) == KVXPolyBodyBarGraph::VertexNode)
      cuts.push_back(i);
  auto faces = [&](unsigned iNode, unsigned iBar, unsigned& oFace1, unsigned& oFace2) {
    iGraph.GetAdjacentFace(iNode, iBar, oFace1);
    iGraph.GetAdjacentFaceCW(iNode, iBar, oFace2);
  };
  if (iClosed) {
    const bool firstIsVertex = iGraph.GetNodeType(static_cast<unsigned>(s[1])) == KVXPolyBodyBarGraph::VertexNode;
    // A loop without a vertex has no place to be cut and is reported whole, without repeating its
    // first node.
    if (cuts.empty() && !firstIsVertex) {
      unsigned f1 = 0, f2 = 0;
      faces(static_cast<unsigned>(s[1]), static_cast<unsigned>(bars[1]), f1, f2);
      _observer->AddClosedEdge(s, bars, f1, f2);
      return;
    }
    if (!firstIsVertex) {
      // Start the loop at its last cut.
      const int shift = cuts.back() - 1;
      // Nodes a b c d e with cuts 2 and 4 give shift 3 and the order d e a b c. The cuts become 4
      // and 1; 1 is the new start and is removed, which leaves 4, where b now stands.
      KVXRawCollint rs, rb;
      for (int i = 0; i < s.Size(); ++i) {
        rs.Append(s[(i + shift) % s.Size() + 1]);
        rb.Append(bars[(i + shift) % bars.Size() + 1]);
      }
      for (int& cut : cuts) cut = (cut - 1 - shift + s.Size()) % s.Size() + 1;
      std::sort(cuts.begin(), cuts.end());
      cuts.erase(cuts.begin());  // the new first node
      s = rs;
      bars = rb;
    }
    // The piece back to the first node.
    s.Append(s[1]);
  }
  // Pieces between consecutive cuts (positions from 1; bar i joins node i and i + 1).
  std::vector<int> ends{1};
  // A cut on the last node is dropped because that position is added as the final end anyway.
  for (const int cut : cuts)
    if (cut < s.Size()) ends.push_back(cut);
  ends.push_back(s.Size());
  // Continuing that example, s is d e a b c d and the ends are 1, 4, 6, so the pieces are d e a b
  // and b c d. Neighbouring pieces share their cut node.
  for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
    const int from = ends[k], to = ends[k + 1];
    if (to <= from) continue;
    KVXRawCollint piece;
    for (int i = from; i <= to; ++i) piece.Append(s[i]);
    const unsigned firstBar = from <= bars.Size() ? static_cast<unsigned>(bars[from]) : 0;
    const unsigned lastBar = to - 1 <= bars.Size() ? static_cast<unsigned>(bars[to - 1]) : 0;
    if (firstBar == 0 || lastBar == 0) continue;
    unsigned f1 = 0, f2 = 0;
    // The bars are looked at from opposite ends of the piece, inwards each time, so the two calls
    // give the faces on its two sides.
    iGraph.GetAdjacentFace(static_cast<unsigned>(s[from]), firstBar, f1);
    iGraph.GetAdjacentFace(static_cast<unsigned>(s[to]), lastBar, f2);
    _observer->AddEdge(piece, firstBar, lastBar, f1, f2);
  }
}
