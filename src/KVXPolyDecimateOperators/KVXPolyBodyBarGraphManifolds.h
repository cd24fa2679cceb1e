#pragma once
// Splits a body bar graph (KVXPolyBodyBarGraph) into manifold cells, editing
// the graph in place and telling an observer what it builds:
// - nodes where three or more edge or boundary bars meet become vertex nodes;
// - every connected patch of triangles of one face tag becomes a face cell:
//   the first patch met keeps the tag, every further patch gets a new child
//   cell (AddManifoldCell), its bars' side tags, face bars and nodes retagged
//   and its surface layers moved to the child; patches do not grow across
//   edge bars when asked to stop there;
// - every chain of edge bars (and boundary bars, on request) becomes an edge
//   cell (the first chain of an edge tag keeps it), split at vertex nodes
//   into the pieces reported to the observer; a closed chain without vertex
//   node is reported whole.
// Faces are reported first (bars in index order), then edges. Triangles that
// are not loops of three bars, or were claimed already, are skipped.
#include "KVXPolyBitSet.h"
#include "KVXPolyBodyBarGraph.h"
#include "KVXMapOfIntToInt.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"
#include "KVXSetOfInt.h"
#include "KVXStackOfInt.h"

class KVXPolyBodyBarGraphManifolds {
 public:
  // What the manifold pass reports, in this order per face patch:
  // BeginFace, AddTriangle per triangle, EndFace; then per edge chain:
  // BeginEdge, then AddEdge per piece or one AddClosedEdge.
  class Observer {
   public:
    virtual void BeginFace(unsigned iParentCell, unsigned iCell) = 0;
    virtual void EndFace(const KVXSetOfInt& iNodes, const KVXSetOfInt& iBars) = 0;
    virtual void AddTriangle(const unsigned iNodes[3]) = 0;
    virtual void BeginEdge(unsigned iParentCell, unsigned iCell) = 0;
    // One open piece of a chain with the face tags on its two sides.
    virtual void AddEdge(const KVXRawCollint& iNodes, unsigned iFirstBar, unsigned iLastBar, unsigned iFace1,
                         unsigned iFace2) = 0;
    virtual void AddClosedEdge(const KVXRawCollint& iNodes, const KVXRawCollint& iBars, unsigned iFace1,
                               unsigned iFace2) = 0;

   protected:
    ~Observer() = default;
  };

  KVXPolyBodyBarGraphManifolds(unsigned char iStopAtEdgeBars, unsigned char iBoundaryBarsMakeEdges,
                               Observer* iObserver);
  ~KVXPolyBodyBarGraphManifolds() { _observer = nullptr; }
  KVXPolyBodyBarGraphManifolds(const KVXPolyBodyBarGraphManifolds&) = delete;
  KVXPolyBodyBarGraphManifolds& operator=(const KVXPolyBodyBarGraphManifolds&) = delete;

  // The whole job: vertex nodes, faces, then edges. The failure of a face
  // patch is returned and the edge pass does not run.
  KVXResult BuildManifoldCells(KVXPolyBodyBarGraph& ioGraph) const;
  KVXResult GroupFacetsIntoFaceSets(KVXPolyBodyBarGraph& ioGraph) const;
  KVXResult GroupBarsIntoEdgeSets(KVXPolyBodyBarGraph& ioGraph) const;

  // Pushes the triangle of the loop (its three nodes and bars, the third pair
  // first) and claims it through the bars it runs along from the smaller to
  // the larger node: 0 when a new triangle was pushed, 1 otherwise (not three
  // bars, or claimed before).
  static KVXResult FetchTriangle(const KVXPolyBodyBarGraph& iGraph, KVXPolyBarGraphNodeBarLoopIterator& ioLoop,
                                 KVXStackOfInt& ioNodes, KVXStackOfInt& ioBars, KVXPolyBitSet& ioVisited);

 private:
  KVXResult IterateThroughFacetSets(KVXPolyBodyBarGraph& ioGraph, KVXMapOfIntToInt& ioMap,
                                    KVXPolyBitSet& ioVisited) const;
  KVXResult IterateThroughBarSets(KVXPolyBodyBarGraph& ioGraph, KVXMapOfIntToInt& ioMap,
                                  KVXPolyBitSet& ioVisited) const;
  KVXResult BuildManifoldFace(KVXPolyBodyBarGraph& ioGraph, unsigned iNode, unsigned iBar, unsigned iFace,
                              unsigned iCell, KVXSetOfInt& oNodes, KVXSetOfInt& oBars, KVXPolyBitSet& ioVisited) const;
  KVXResult CopySurfaceLayers(KVXPolyBodyBarGraph& ioGraph, unsigned iFace, unsigned iCell, const KVXSetOfInt& iNodes,
                              const KVXSetOfInt& iBars) const;
  KVXResult GatherBars(const KVXPolyBodyBarGraph& iGraph, unsigned iNode, unsigned iBar, unsigned,
                       KVXRawCollint& oNodes, KVXRawCollint& oBars, KVXPolyBitSet& ioVisited) const;
  void EmitEdges(const KVXPolyBodyBarGraph& iGraph, const KVXRawCollint& iNodesA, const KVXRawCollint& iBarsA,
                 const KVXRawCollint& iNodesB, const KVXRawCollint& iBarsB, bool iClosed) const;
  unsigned NewCell(KVXPolyBodyBarGraph& ioGraph, KVXMapOfIntToInt& ioMap, unsigned iTag) const;
  // The coordinates of texture id iFrom of every layer and frame of iSrc to
  // id iTo of the layer of the same identifier in ioDst.
  static void CopyTextureCoordinates(const KVXPolyBodyBarGraphSurfaceLayers& iSrc, int iFrom,
                                     KVXPolyBodyBarGraphSurfaceLayers& ioDst, int iTo, int iNbFrames);
  // At a cut node: the texture ids of the corners of the new cell's triangles
  // move from the face's layers to the cell's (the first distinct one becomes
  // the node's new surface vertex there, the others new cut ids, each with
  // its coordinates); the face's own corners keep theirs, the first of them
  // taking the node's surface vertex when none reads it any more.
  static void MoveCutTextureIds(const KVXPolyBodyBarGraph& iGraph, KVXPolyBodyBarGraphSurfaceLayers& ioSrc,
                                KVXPolyBodyBarGraphSurfaceLayers& ioDst, unsigned iNode, unsigned iFace,
                                unsigned iCell, int iSrcVertex, int iDstVertex);

  unsigned char _stopAtEdgeBars;
  unsigned char _boundaryBarsMakeEdges;
  unsigned char _splitAtVertexNodes;
  Observer* _observer;
};
