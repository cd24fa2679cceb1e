#pragma once
// Rebuilds bodies from a body bar graph (KVXPolyBodyBarGraph): the graph is
// first split into manifold cells (KVXPolyBodyBarGraphManifolds), then each
// face cell becomes a face on a new KVXPolyCompactMesh (vertex positions of
// frame 0, normals and texture coordinates from the graph's surface layers),
// the vertex nodes that end edges become body vertices and every chain of
// edge bars a body edge with a vertex line on each face along it.
//
// Graph flags read: bit 0 normals given (clear: normals are recomputed from
// positions); bits 1 and 2 texture mode (1 when bit 1 is set, else 2 when bit
// 2 is, else no texture); bit 3 vertex precision (meshes of precision 1 when
// clear, 0 when set); bits 5, 6, 7 domain dimensions 1, 2, 3 of the single
// body's default attributes.
//
// Texture layers (any texture mode): every texture layer of a face cell's
// surface layers present in frame 0 fills a named texture layer of the face
// mesh with its identifier (made by its class id, KVXPolyTextureLayers.h;
// the first 2D texture-coordinates layer is the mesh's own) with frame 0,
// and, in the frame-layers Run, the frame layers' texture layer of that
// identifier for every frame that holds it. Where a cell's surface layers keep
// texture cuts, each node gets one mesh vertex per distinct texture id of
// its corners (the duplicates share the node's position and normal), and an
// edge's vertex line takes, at each node, the duplicate of the corner along
// the edge.
//
// A failed Run releases every body and frame layer it made and hands back
// nulls; failed edges and vertices are told to the caller's observer and do
// not stop the run.
#include "KVXIPolyBodyFrameLayers.h"
#include "KVXMapOfIntToInt.h"
#include "KVXPolyBody.h"
#include "KVXPolyBodyBarGraph.h"
#include "KVXRawCollPV.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

// The frame layers a Run hands out; the caller deletes them.
class KVXPolyBodyPreAllocatedFrameLayers : public KVXIPolyBodyFrameLayers {
 public:
  ~KVXPolyBodyPreAllocatedFrameLayers() override = default;
};

class KVXPolyBodyBarGraphBodyBuilder {
 public:
  // Follows what a Run makes.
  class Observer {
   public:
    // A face, edge or vertex was made for the cell tag.
    virtual void ReactToCellCreated(unsigned iCellTag, KVXPolyCell* iCell) = 0;
    // Making or adding a face edge failed.
    virtual void ReactToEdgeFailure(unsigned iCellTag, const KVXRawCollint& iNodes) = 0;
    // No face vertex could be made for a node.
    virtual void ReactToVertexFailure(unsigned iNode) = 0;

   protected:
    ~Observer() = default;
  };

  // iBoundaryBarsMakeEdges: boundary bars are gathered into edges (single-body
  // Run); iBuildEdges: make face vertices and edges (not in the multi-body
  // Run); iUseParentMap: use the map set below (manifold cells of one parent
  // tag feed one face).
  KVXPolyBodyBarGraphBodyBuilder(unsigned char iBoundaryBarsMakeEdges, unsigned char iBuildEdges,
                                 unsigned char iUseParentMap);
  ~KVXPolyBodyBarGraphBodyBuilder() { _parentMap = nullptr; }
  KVXPolyBodyBarGraphBodyBuilder(const KVXPolyBodyBarGraphBodyBuilder&) = delete;
  KVXPolyBodyBarGraphBodyBuilder& operator=(const KVXPolyBodyBarGraphBodyBuilder&) = delete;

  // Manifold cell tag -> parent cell tag (not owned).
  void SetMapOfManifoldCellTagsToParentCellTags(KVXMapOfIntToInt* iMap) { _parentMap = iMap; }

  // One body with per-frame positions and normals (frames 1 to the graph's
  // count, from its frames 0 onwards); patches stop at edge bars and boundary
  // bars make edges. KVX_E_FAIL when nothing can be made.
  KVXResult Run(KVXPolyBodyBarGraph& ioGraph, KVXPolyBody*& oBody, KVXIPolyBodyFrameLayers*& oFrameLayers,
                Observer* iObserver);
  // One body. The result is that of the last normal computation (1 when none
  // ran) or the first failure.
  KVXResult Run(KVXPolyBodyBarGraph& ioGraph, KVXPolyBody*& oBody, Observer* iObserver);
  // iNbBodies bodies appended to ioBodies, each face going to the body that
  // iFaceToBody gives for its face tag (1 by default); faces only.
  KVXResult Run(KVXPolyBodyBarGraph& ioGraph, KVXRawCollPV& ioBodies, unsigned iNbBodies,
                KVXMapOfIntToInt& iFaceToBody, Observer* iObserver);

 private:
  unsigned char _boundaryBarsMakeEdges;
  unsigned char _buildEdges;
  unsigned char _useParentMap;
  KVXMapOfIntToInt* _parentMap;
};
