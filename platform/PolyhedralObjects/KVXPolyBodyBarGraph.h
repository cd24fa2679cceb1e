#pragma once
// A body described as a graph: nodes (points, with a position per frame) and
// bars (segments between two nodes). The triangles of the body's faces are
// loops of three bars. Every node has a type (1 vertex, 2 edge, 4 face) and a
// cell tag; every bar a type (2 edge, 4 face) and a cell tag (its face for a
// face bar, its edge for an edge bar), and on each of its two sides the tag
// of the face it borders there (0: none; a bar with a side without face is a
// boundary bar). Cell tags are positive; a manifold cell made for a parent
// tag (AddManifoldCell) gets a new tag. Per face tag, optional surface layers
// hold the surface vertex of each node, with vertex normals and texture
// coordinates per frame (KVXPolyBodyBarGraphSurfaceLayers).
//
// Sides and fans. Seen from node n, a bar b = (n, m) has its left side (the
// face whose triangle runs n -> m) and its clockwise side (the face whose
// triangle runs m -> n). Around n, the bars of n's triangles form fans:
// NextBarInFan(n, b) is the bar (n, x) of the triangle (n, m, x) on b's left
// seen from n, PreviousBarInFan(n, b) the bar (n, y) of the triangle (m, n, y)
// on its clockwise side; 0 where there is no triangle.
//
// This graph keeps at most one triangle on each side of a bar: AddTriangle
// refuses a third triangle on a bar or a second one running the same way.
//
// Texture cuts. Surface layers that keep texture cuts let the texture
// coordinates of one node differ from triangle to triangle (across seams):
// such a node is cut (SetCutStatus), and each corner of its triangles names a
// texture id (an index of the layers' coordinates, numbered with the surface
// vertices). The corner at node p of the triangle on the left of bar b seen
// from p names the bar's texture id at p (0: p's surface vertex). The
// duplicate-node maps number the distinct (node, texture id) pairs of a patch.
//
// Nodes and bars are numbered from 1 in the order they are added.
#include <memory>
#include <unordered_map>
#include <vector>

#include "KVXMathPoint.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"
#include "KVXSetOfInt.h"

class KVXPolyBodyBarGraphSurfaceLayers;

class KVXPolyBodyBarGraph {
 public:
  enum NodeType : int { VertexNode = 1, EdgeNode = 2, FaceNode = 4 };
  enum BarType : int { EdgeBar = 2, FaceBar = 4 };

  // An empty graph with iNbFrames frames of node positions (1 at least).
  explicit KVXPolyBodyBarGraph(int iNbFrames = 1);
  ~KVXPolyBodyBarGraph();
  KVXPolyBodyBarGraph(const KVXPolyBodyBarGraph&) = delete;
  KVXPolyBodyBarGraph& operator=(const KVXPolyBodyBarGraph&) = delete;

  // Flags: bit 0 normals given; bits 1, 2 texture mode; bit 3 vertex
  // precision; bits 5, 6, 7 domain dimensions 1, 2, 3.
  unsigned char GetFlags() const { return _flags; }
  void SetFlags(unsigned char iFlags) { _flags = iFlags; }
  int GetNbFrames() const { return _nbFrames; }

  // Building. AddNode returns the new node (from 1); AddBar the new bar, or 0
  // for nodes that do not exist or are one node. AddTriangle records the
  // triangle (a, b, c) of face iFace on the bars (a, b), (b, c), (c, a), which
  // must exist: KVX_E_INVALIDARG otherwise or when a side is taken.
  unsigned AddNode(int iType, unsigned iCell);
  unsigned AddBar(unsigned iNode0, unsigned iNode1, int iType, unsigned iCell);
  KVXResult AddTriangle(unsigned iA, unsigned iB, unsigned iC, unsigned iFace);
  // The position of a node in a frame (0-based); false outside.
  bool SetNodePosition(int iFrame, unsigned iNode, const KVXMathPoint& iPosition);
  bool GetNodePosition(int iFrame, unsigned iNode, KVXMathPoint& oPosition) const;

  int GetNbNodes() const { return static_cast<int>(_nodes.size()); }
  int GetNbBars() const { return static_cast<int>(_bars.size()); }
  bool IsNode(unsigned iNode) const { return iNode >= 1 && iNode <= _nodes.size(); }
  bool IsBar(unsigned iBar) const { return iBar >= 1 && iBar <= _bars.size(); }

  // Queries (0 / false for a node or bar that does not exist).
  int GetNodeType(unsigned iNode) const;
  unsigned GetNodeCell(unsigned iNode) const;
  int GetBarType(unsigned iBar) const;
  unsigned GetBarCell(unsigned iBar) const;
  // The two nodes of a bar (0, 0 for no bar).
  void GetBar(unsigned iBar, unsigned& oNode0, unsigned& oNode1) const;
  unsigned Node0(unsigned iBar) const;
  // The bar between two nodes, 0 when none.
  unsigned FindBar(unsigned iNode0, unsigned iNode1) const;
  // The bars around a node, in the order they were added.
  const std::vector<unsigned>& GetNodeBars(unsigned iNode) const;
  bool IsEdgeBar(unsigned iBar) const { return GetBarType(iBar) == EdgeBar; }
  // A bar with a side that borders no face.
  bool IsBoundaryBar(unsigned iBar) const;
  // The face tag on the left of iBar seen from iNode (CW: on its clockwise
  // side); false when there is none.
  bool GetAdjacentFace(unsigned iNode, unsigned iBar, unsigned& oFace) const;
  bool GetAdjacentFaceCW(unsigned iNode, unsigned iBar, unsigned& oFace) const;
  unsigned NextBarInFan(unsigned iNode, unsigned iBar) const;
  unsigned PreviousBarInFan(unsigned iNode, unsigned iBar) const;
  // The node of the triangle on the left of iBar seen from iNode (0: none).
  unsigned GetLoopNode(unsigned iNode, unsigned iBar) const;

  // Edits. Each returns KVX_E_INVALIDARG for a node or bar that does not
  // exist. The trailing argument is not read (pass 0).
  KVXResult SetAdjacentFace(unsigned iNode, unsigned iBar, unsigned iFace, int iReserved);
  KVXResult UpdateVertexNode(unsigned iNode, unsigned iCell);
  KVXResult UpdateEdgeNode(unsigned iNode, unsigned iCell);
  KVXResult UpdateFaceNode(unsigned iNode, unsigned iCell);
  KVXResult UpdateEdgeBar(unsigned iBar, unsigned iCell);
  KVXResult UpdateFaceBar(unsigned iBar, unsigned iCell, int iReserved);
  // A new cell tag whose parent is iParent.
  unsigned AddManifoldCell(unsigned iParent);
  // The parent of a tag made by AddManifoldCell (0 for others).
  unsigned GetParentCell(unsigned iCell) const;

  // Surface layers of a face tag (owned by the graph; null when none).
  KVXPolyBodyBarGraphSurfaceLayers* GetSurfaceLayers(unsigned iFace) const;
  // Makes (or remakes, empty) the layers of iFace, sized for iNbNodes
  // surface vertices, with the graph's frames.
  KVXResult AddSurfaceLayers(unsigned iFace, int iNbNodes);

 private:
  struct Node {
    int type = 0;
    unsigned cell = 0;
    std::vector<unsigned> bars;
  };
  struct Bar {
    unsigned nodes[2] = {0, 0};
    int type = 0;
    unsigned cell = 0;
    // Side 0: the face on the left of nodes[0] -> nodes[1]; side 1 the other.
    unsigned face[2] = {0, 0};
    // The third node of the triangle on each side (0: none).
    unsigned apex[2] = {0, 0};
  };
  int SideFrom(const Bar& iBar, unsigned iNode) const { return iBar.nodes[0] == iNode ? 0 : 1; }

  unsigned char _flags = 0;
  int _nbFrames;
  std::vector<Node> _nodes;
  std::vector<Bar> _bars;
  std::vector<std::vector<KVXMathPoint>> _positions;  // per frame, per node
  unsigned _maxCell = 0;
  std::vector<std::pair<unsigned, unsigned>> _parents;  // (cell, parent)
  std::vector<std::pair<unsigned, std::unique_ptr<KVXPolyBodyBarGraphSurfaceLayers>>> _layers;
};

// Surface data of one face of a bar graph: surface vertices (from 1) with a
// normal per frame and texture coordinates per texture layer and frame, and
// the surface vertex of each node (0: none).
class KVXPolyBodyBarGraphSurfaceLayers {
 public:
  explicit KVXPolyBodyBarGraphSurfaceLayers(int iNbFrames, unsigned iFace = 0) : _nbFrames(iNbFrames), _face(iFace) {}
  // The face tag these layers belong to.
  unsigned GetFace() const { return _face; }

  int GetNbFrames() const { return _nbFrames; }
  int AddSurfaceVertex();
  void RemoveSurfaceVertex(int iVertex);
  int GetNbSurfaceVertices() const { return _nbVertices; }
  void SetSurfaceVertex(unsigned iNode, int iVertex);
  int GetSurfaceVertex(unsigned iNode) const;

  bool HasVertexNormalLayer(int iFrame) const;
  void AddVertexNormalLayer(int iFrame);
  // false for a missing layer or vertex.
  bool GetNormal(int iFrame, int iVertex, double oNormal[3]) const;
  bool SetNormal(int iFrame, int iVertex, const double iNormal[3]);

  // Texture layers, from 1, each with a class id, a dimension and an
  // identifier, present in some frames.
  int GetNbTextureLayers() const { return static_cast<int>(_textures.size()); }
  int GetTextureClassId(int iLayer) const;
  int GetTextureDimension(int iLayer) const;
  int GetTextureIdentifier(int iLayer) const;
  // The layer of that identifier, found or added, present in iFrame; returns its index.
  int AddVertexTextureCoordLayer(int iFrame, int iClassId, int iDimension, int iIdentifier);
  bool HasTextureLayer(int iLayer, int iFrame) const;
  bool GetTexture(int iLayer, int iFrame, int iVertex, double oUV[2]) const;
  bool SetTexture(int iLayer, int iFrame, int iVertex, const double iUV[2]);

  // The layer index of a texture identifier; 0 when none.
  int FindTextureLayer(int iIdentifier) const;

  // Texture cuts (see the top of this file).
  bool PreserveTextureCuts() const { return _preserveCuts; }
  void SetPreserveTextureCuts(bool iPreserve) { _preserveCuts = iPreserve; }
  bool GetCutStatus(unsigned iNode) const { return iNode < _cut.size() && _cut[iNode]; }
  void SetCutStatus(unsigned iNode, bool iCut);
  // A new texture id that no node names (its coordinates start at zero).
  int GetNewCutTextureId() { return AddSurfaceVertex(); }
  // The texture id of a bar at its first node (iEnd 0) or second (iEnd 1); 0 when none.
  int GetBarTextureId(unsigned iBar, int iEnd) const;
  void SetCutTextureId(unsigned iBar, int iEnd, int iTextureId);
  void RemoveBarTextureIdNode0(unsigned iBar) { SetCutTextureId(iBar, 0, 0); }
  void RemoveBarTextureIdNode1(unsigned iBar) { SetCutTextureId(iBar, 1, 0); }
  // The texture id of the corner at iNode of the triangle on the left of iBar
  // seen from iNode: the bar's id there at a cut node, else (and for id 0)
  // the node's surface vertex.
  int GetCornerTextureId(const KVXPolyBodyBarGraph& iGraph, unsigned iNode, unsigned iBar) const;

  // Numbers from 1 the distinct (node, texture id) pairs of the corners at
  // iNodes of this face's triangles (an uncut node gives one pair, with its
  // surface vertex), nodes in increasing order. Replaces the previous maps.
  KVXResult BuildDuplicateNodeMaps(const KVXSetOfInt& iNodes, const KVXPolyBodyBarGraph& iGraph);
  int GetNbDuplicates() const { return static_cast<int>(_duplicates.size()); }
  // The node and texture id of a duplicate id (0 outside).
  unsigned GetDuplicateNode(int iId) const;
  int GetDuplicateTextureId(int iId) const;
  // The duplicate id of a pair; 0 when the maps hold none.
  int GetDuplicateId(unsigned iNode, int iTextureId) const;
  // The duplicate ids of the corners of the triangle (a, b, c) running a -> b -> c;
  // KVX_E_FAIL when a corner has none.
  KVXResult GetCCWTriangleDuplicateIds(const KVXPolyBodyBarGraph& iGraph, const unsigned iNodes[3],
                                       int oIds[3]) const;

 private:
  static unsigned long long PairKey(unsigned iNode, int iTextureId) {
    return (static_cast<unsigned long long>(iNode) << 32) | static_cast<unsigned>(iTextureId);
  }
  struct Texture {
    int classId = 0, dimension = 2, identifier = 0;
    std::vector<std::vector<double>> frames;  // per frame: 2 per vertex (empty: absent)
    std::vector<bool> present;
  };
  void Grow(std::vector<double>& ioValues, int iPerVertex) const;
  int _nbFrames;
  unsigned _face;
  int _nbVertices = 0;
  std::vector<int> _nodeVertices;
  bool _preserveCuts = false;
  std::vector<bool> _cut;
  std::unordered_map<unsigned, std::pair<int, int>> _barIds;  // bar -> ids at its first and second node
  std::vector<std::pair<unsigned, int>> _duplicates;          // duplicate id - 1 -> (node, texture id)
  std::unordered_map<unsigned long long, int> _duplicateIds;
  std::vector<std::vector<double>> _normals;  // per frame: 3 per vertex
  std::vector<bool> _hasNormals;
  std::vector<Texture> _textures;
};

// The loop of bars that starts at a node along a bar: from iNode along iBar to
// its other end, then along the bar to the third node of the triangle on the
// left, and so on until the loop comes back (a triangle gives three pairs) or
// no triangle lies on the left (the loop ends at a bar 0).
class KVXPolyBarGraphNodeBarLoopIterator {
 public:
  explicit KVXPolyBarGraphNodeBarLoopIterator(const KVXPolyBodyBarGraph& iGraph) : _graph(iGraph) {}
  void Begin(unsigned iNode, unsigned iBar);
  bool End() const { return _end; }
  void operator++();
  unsigned GetNode() const { return _node; }
  unsigned GetBar() const { return _bar; }

 private:
  static constexpr int MaxPairs = 64;
  const KVXPolyBodyBarGraph& _graph;
  unsigned _startNode = 0, _startBar = 0, _node = 0, _bar = 0;
  int _count = 0;
  bool _end = true;
};

// Which bars chains of bars follow: edge bars, and boundary bars on request.
class KVXPolyBodyBarGraphBarQuery {
 public:
  KVXPolyBodyBarGraphBarQuery(const KVXPolyBodyBarGraph& iGraph, bool iWithBoundaryBars)
      : _graph(iGraph), _withBoundaryBars(iWithBoundaryBars) {}
  bool IsCurveBar(unsigned iBar) const {
    return _graph.IsEdgeBar(iBar) || (_withBoundaryBars && _graph.IsBoundaryBar(iBar));
  }
  const KVXPolyBodyBarGraph& GetGraph() const { return _graph; }

 private:
  const KVXPolyBodyBarGraph& _graph;
  bool _withBoundaryBars;
};

// The chain of bars that starts at a node along a bar: it goes on through
// every node where exactly two bars of the query meet, and stops at another
// node, or when it comes back to its first node (a closed chain). oNodes gets
// the nodes in order, from iNode; oBars the bars, bar i joining node i and
// node i + 1, followed by a bar 0 when the chain is open.
class KVXPolyBarGraphCurveBuilder {
 public:
  explicit KVXPolyBarGraphCurveBuilder(const KVXPolyBodyBarGraphBarQuery& iQuery) : _query(iQuery) {}
  void Build(unsigned iNode, unsigned iBar, KVXRawCollint& oNodes, KVXRawCollint& oBars) const;

 private:
  const KVXPolyBodyBarGraphBarQuery& _query;
};
