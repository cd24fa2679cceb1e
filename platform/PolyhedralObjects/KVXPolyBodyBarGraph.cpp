/*
 * Keeps a body as nodes and bars in vectors numbered from 1, with 0 standing for none, and answers
 * questions about the triangles on either side of a bar. Nodes come first, then the bars between
 * them, then the triangles, which have no record of their own: each is a third node and a face tag
 * on one side of its three bars. Fan steps, triangle loops and curve chains are walked from the
 * bars. Surface layers, held per face tag, add normals, texture coordinates and texture ids, and
 * number the distinct node and texture id pairs found around the nodes.
 */
#include "KVXPolyBodyBarGraph.h"

#include <algorithm>

namespace {
// GetNodeBars returns a reference, so its empty answer needs an object that outlives the call.
const std::vector<unsigned> NoBars;
}  // namespace

// _positions is sized from the corrected _nbFrames, which works because the class declares
// _nbFrames first.
KVXPolyBodyBarGraph::KVXPolyBodyBarGraph(int iNbFrames)
    : _nbFrames(iNbFrames > 0 ? iNbFrames : 1), _positions(static_cast<std::size_t>(_nbFrames)) {}

// Defined here, where the surface layers are a complete type, because the header only declares
// them ahead of the graph and the owning pointers must be able to delete them.
KVXPolyBodyBarGraph::~KVXPolyBodyBarGraph() = default;

unsigned KVXPolyBodyBarGraph::AddNode(int iType, unsigned iCell) {
  Node node;
  node.type = iType;
  node.cell = iCell;
  _nodes.push_back(node);
  // Each frame gets a slot for the new node, so a valid frame and node can index _positions
  // without a further check.
  for (auto& frame : _positions) frame.emplace_back();
  _maxCell = std::max(_maxCell, iCell);
  return static_cast<unsigned>(_nodes.size());
}

unsigned KVXPolyBodyBarGraph::AddBar(unsigned iNode0, unsigned iNode1, int iType, unsigned iCell) {
  if (!IsNode(iNode0) || !IsNode(iNode1) || iNode0 == iNode1) return 0;
  Bar bar;
  bar.nodes[0] = iNode0;
  bar.nodes[1] = iNode1;
  bar.type = iType;
  bar.cell = iCell;
  _bars.push_back(bar);
  const unsigned b = static_cast<unsigned>(_bars.size());
  // Listed at both ends, so that FindBar and GetNodeBars find the bar from either node.
  _nodes[iNode0 - 1].bars.push_back(b);
  _nodes[iNode1 - 1].bars.push_back(b);
  _maxCell = std::max(_maxCell, iCell);
  return b;
}

// Works in two passes: the first finds the three bars and checks their sides, the second writes,
// so a refused triangle leaves the graph unchanged. For (1, 2, 3) with a bar stored as (2, 1),
// corner 1 sees side 1, and that side gets apex 3. A neighbour running 2, 1, 4 then takes side 0
// of the same bar.
KVXResult KVXPolyBodyBarGraph::AddTriangle(unsigned iA, unsigned iB, unsigned iC, unsigned iFace) {
  const unsigned corners[3] = {iA, iB, iC};
  unsigned bars[3];
  int sides[3];
  for (int k = 0; k < 3; ++k) {
    bars[k] = FindBar(corners[k], corners[(k + 1) % 3]);
    if (!bars[k]) return KVX_E_INVALIDARG;
    sides[k] = SideFrom(_bars[bars[k] - 1], corners[k]);
    // The apex, not the face tag, shows that a side is taken, so clearing a tag with
    // SetAdjacentFace does not free the side.
    if (_bars[bars[k] - 1].apex[sides[k]] != 0) return KVX_E_INVALIDARG;
  }
  for (int k = 0; k < 3; ++k) {
    Bar& bar = _bars[bars[k] - 1];
    bar.apex[sides[k]] = corners[(k + 2) % 3];
    bar.face[sides[k]] = iFace;
  }
  // AddManifoldCell counts on from the largest tag passed to AddNode, AddBar and here.
  _maxCell = std::max(_maxCell, iFace);
  return KVX_S_OK;
}

bool KVXPolyBodyBarGraph::SetNodePosition(int iFrame, unsigned iNode, const KVXMathPoint& iPosition) {
  if (iFrame < 0 || iFrame >= _nbFrames || !IsNode(iNode)) return false;
  _positions[static_cast<std::size_t>(iFrame)][iNode - 1] = iPosition;
  return true;
}

bool KVXPolyBodyBarGraph::GetNodePosition(int iFrame, unsigned iNode, KVXMathPoint& oPosition) const {
  if (iFrame < 0 || iFrame >= _nbFrames || !IsNode(iNode)) return false;
  oPosition = _positions[static_cast<std::size_t>(iFrame)][iNode - 1];
  return true;
}

int KVXPolyBodyBarGraph::GetNodeType(unsigned iNode) const { return IsNode(iNode) ? _nodes[iNode - 1].type : 0; }
unsigned KVXPolyBodyBarGraph::GetNodeCell(unsigned iNode) const { return IsNode(iNode) ? _nodes[iNode - 1].cell : 0; }
int KVXPolyBodyBarGraph::GetBarType(unsigned iBar) const { return IsBar(iBar) ? _bars[iBar - 1].type : 0; }
unsigned KVXPolyBodyBarGraph::GetBarCell(unsigned iBar) const { return IsBar(iBar) ? _bars[iBar - 1].cell : 0; }

void KVXPolyBodyBarGraph::GetBar(unsigned iBar, unsigned& oNode0, unsigned& oNode1) const {
  oNode0 = oNode1 = 0;
  if (!IsBar(iBar)) return;
  oNode0 = _bars[iBar - 1].nodes[0];
  oNode1 = _bars[iBar - 1].nodes[1];
}

unsigned KVXPolyBodyBarGraph::Node0(unsigned iBar) const { return IsBar(iBar) ? _bars[iBar - 1].nodes[0] : 0; }

// Scans the bars of iNode0 only, at a cost that grows with their number. Should two bars join the
// same nodes, the one added first is returned.
unsigned KVXPolyBodyBarGraph::FindBar(unsigned iNode0, unsigned iNode1) const {
  if (!IsNode(iNode0) || !IsNode(iNode1)) return 0;
  for (const unsigned b : _nodes[iNode0 - 1].bars) {
    const Bar& bar = _bars[b - 1];
    if ((bar.nodes[0] == iNode0 && bar.nodes[1] == iNode1) || (bar.nodes[0] == iNode1 && bar.nodes[1] == iNode0))
      return b;
  }
  return 0;
}

const std::vector<unsigned>& KVXPolyBodyBarGraph::GetNodeBars(unsigned iNode) const {
  return IsNode(iNode) ? _nodes[iNode - 1].bars : NoBars;
}

// Exactly one side must have a face: tags (7, 0) give true, while (7, 7) and (0, 0) give false, so
// a bar that borders nothing at all is not a boundary bar.
bool KVXPolyBodyBarGraph::IsBoundaryBar(unsigned iBar) const {
  if (!IsBar(iBar)) return false;
  const Bar& bar = _bars[iBar - 1];
  return (bar.face[0] == 0) != (bar.face[1] == 0);
}

bool KVXPolyBodyBarGraph::GetAdjacentFace(unsigned iNode, unsigned iBar, unsigned& oFace) const {
  oFace = 0;
  if (!IsBar(iBar)) return false;
  const Bar& bar = _bars[iBar - 1];
  // SideFrom answers 1 for a node that is not the bar's first, even one that is not on the bar, so
  // membership has to be tested before it is used.
  if (bar.nodes[0] != iNode && bar.nodes[1] != iNode) return false;
  oFace = bar.face[SideFrom(bar, iNode)];
  return oFace != 0;
}

bool KVXPolyBodyBarGraph::GetAdjacentFaceCW(unsigned iNode, unsigned iBar, unsigned& oFace) const {
  oFace = 0;
  if (!IsBar(iBar)) return false;
  const Bar& bar = _bars[iBar - 1];
  if (bar.nodes[0] != iNode && bar.nodes[1] != iNode) return false;
  oFace = bar.face[1 - SideFrom(bar, iNode)];
  return oFace != 0;
}

unsigned KVXPolyBodyBarGraph::GetLoopNode(unsigned iNode, unsigned iBar) const {
  if (!IsBar(iBar)) return 0;
  const Bar& bar = _bars[iBar - 1];
  if (bar.nodes[0] != iNode && bar.nodes[1] != iNode) return 0;
  return bar.apex[SideFrom(bar, iNode)];
}

// For triangle (1, 2, 3), the step from bar (1, 2) around node 1 gives bar (1, 3). Repeated steps
// turn around the node until they return to the first bar or reach 0 at an open side.
unsigned KVXPolyBodyBarGraph::NextBarInFan(unsigned iNode, unsigned iBar) const {
  const unsigned apex = GetLoopNode(iNode, iBar);
  return apex ? FindBar(iNode, apex) : 0;
}

// Undoes NextBarInFan: around node 1 of triangle (1, 2, 3), bar (1, 3) has the triangle on its
// clockwise side with apex 2, which leads back to bar (1, 2).
unsigned KVXPolyBodyBarGraph::PreviousBarInFan(unsigned iNode, unsigned iBar) const {
  if (!IsBar(iBar)) return 0;
  const Bar& bar = _bars[iBar - 1];
  if (bar.nodes[0] != iNode && bar.nodes[1] != iNode) return 0;
  const unsigned apex = bar.apex[1 - SideFrom(bar, iNode)];
  return apex ? FindBar(iNode, apex) : 0;
}

KVXResult KVXPolyBodyBarGraph::SetAdjacentFace(unsigned iNode, unsigned iBar, unsigned iFace, int) {
  if (!IsBar(iBar)) return KVX_E_INVALIDARG;
  Bar& bar = _bars[iBar - 1];
  if (bar.nodes[0] != iNode && bar.nodes[1] != iNode) return KVX_E_INVALIDARG;
  // Only the tag on this one side changes; the apex stays, so fans still cross the triangle.
  // Retagging a whole triangle (a, b, c) takes a call for each bar, seen from a, b and c in turn.
  bar.face[SideFrom(bar, iNode)] = iFace;
  return KVX_S_OK;
}

KVXResult KVXPolyBodyBarGraph::UpdateVertexNode(unsigned iNode, unsigned iCell) {
  if (!IsNode(iNode)) return KVX_E_INVALIDARG;
  _nodes[iNode - 1].type = VertexNode;
  _nodes[iNode - 1].cell = iCell;
  return KVX_S_OK;
}

KVXResult KVXPolyBodyBarGraph::UpdateEdgeNode(unsigned iNode, unsigned iCell) {
  if (!IsNode(iNode)) return KVX_E_INVALIDARG;
  _nodes[iNode - 1].type = EdgeNode;
  _nodes[iNode - 1].cell = iCell;
  return KVX_S_OK;
}

KVXResult KVXPolyBodyBarGraph::UpdateFaceNode(unsigned iNode, unsigned iCell) {
  if (!IsNode(iNode)) return KVX_E_INVALIDARG;
  _nodes[iNode - 1].type = FaceNode;
  _nodes[iNode - 1].cell = iCell;
  return KVX_S_OK;
}

// Leaves the face tags of both sides as they are, unlike UpdateFaceBar.
KVXResult KVXPolyBodyBarGraph::UpdateEdgeBar(unsigned iBar, unsigned iCell) {
  if (!IsBar(iBar)) return KVX_E_INVALIDARG;
  _bars[iBar - 1].type = EdgeBar;
  _bars[iBar - 1].cell = iCell;
  return KVX_S_OK;
}

KVXResult KVXPolyBodyBarGraph::UpdateFaceBar(unsigned iBar, unsigned iCell, int) {
  if (!IsBar(iBar)) return KVX_E_INVALIDARG;
  Bar& bar = _bars[iBar - 1];
  bar.type = FaceBar;
  bar.cell = iCell;
  // Sides without a face keep 0, so giving the bar a new non-zero tag does not change whether it
  // is a boundary bar.
  for (unsigned& f : bar.face)
    if (f != 0) f = iCell;
  return KVX_S_OK;
}

unsigned KVXPolyBodyBarGraph::AddManifoldCell(unsigned iParent) {
  // With 12 as the largest tag so far, the new cell is 13 and the next one 14.
  const unsigned cell = ++_maxCell;
  _parents.emplace_back(cell, iParent);
  return cell;
}

// Goes up one level only; for a cell made from another manifold cell, call it again on the result.
unsigned KVXPolyBodyBarGraph::GetParentCell(unsigned iCell) const {
  for (const auto& p : _parents)
    if (p.first == iCell) return p.second;
  return 0;
}

// The layers sit behind their own pointer, so the address returned stays good when other faces get
// layers, until AddSurfaceLayers remakes those of this face.
KVXPolyBodyBarGraphSurfaceLayers* KVXPolyBodyBarGraph::GetSurfaceLayers(unsigned iFace) const {
  for (const auto& l : _layers)
    if (l.first == iFace) return l.second.get();
  return nullptr;
}

// Remaking destroys the face's previous layers, and with them what earlier GetSurfaceLayers
// pointers refer to. The second argument is not read: the new layers have no surface vertex until
// AddSurfaceVertex is called.
KVXResult KVXPolyBodyBarGraph::AddSurfaceLayers(unsigned iFace, int) {
  auto layers = std::make_unique<KVXPolyBodyBarGraphSurfaceLayers>(_nbFrames, iFace);
  for (auto& l : _layers) {
    if (l.first == iFace) {
      l.second = std::move(layers);
      return KVX_S_OK;
    }
  }
  _layers.emplace_back(iFace, std::move(layers));
  return KVX_S_OK;
}

// Surface layers.

int KVXPolyBodyBarGraphSurfaceLayers::AddSurfaceVertex() {
  // Counted first, because Grow takes its size from the new count.
  ++_nbVertices;
  for (std::size_t f = 0; f < _normals.size(); ++f)
    if (_hasNormals[f]) Grow(_normals[f], 3);
  for (Texture& t : _textures)
    for (std::size_t f = 0; f < t.frames.size(); ++f)
      if (t.present[f]) Grow(t.frames[f], 2);
  return _nbVertices;
}

// Slot 0 is left unused so that vertex v starts at v * iPerVertex: three vertices with normals
// take 12 values, and vertex 3 has values 9 to 11. Existing values are kept and new ones start at
// zero.
void KVXPolyBodyBarGraphSurfaceLayers::Grow(std::vector<double>& ioValues, int iPerVertex) const {
  ioValues.resize(static_cast<std::size_t>(_nbVertices + 1) * static_cast<std::size_t>(iPerVertex), 0.0);
}

// Only unlinks the nodes. The vertex keeps its number and its values, so the numbers of the others
// do not shift.
void KVXPolyBodyBarGraphSurfaceLayers::RemoveSurfaceVertex(int iVertex) {
  for (int& v : _nodeVertices)
    if (v == iVertex) v = 0;
}

void KVXPolyBodyBarGraphSurfaceLayers::SetSurfaceVertex(unsigned iNode, int iVertex) {
  if (iNode >= _nodeVertices.size()) _nodeVertices.resize(static_cast<std::size_t>(iNode) + 1u, 0);
  _nodeVertices[iNode] = iVertex;
}

int KVXPolyBodyBarGraphSurfaceLayers::GetSurfaceVertex(unsigned iNode) const {
  return iNode < _nodeVertices.size() ? _nodeVertices[iNode] : 0;
}

bool KVXPolyBodyBarGraphSurfaceLayers::HasVertexNormalLayer(int iFrame) const {
  return iFrame >= 0 && static_cast<std::size_t>(iFrame) < _hasNormals.size() &&
         _hasNormals[static_cast<std::size_t>(iFrame)];
}

void KVXPolyBodyBarGraphSurfaceLayers::AddVertexNormalLayer(int iFrame) {
  if (iFrame < 0 || iFrame >= _nbFrames) return;
  const std::size_t f = static_cast<std::size_t>(iFrame);
  // Frames may be added in any order: adding frame 2 first makes slots 0 and 1 too, marked as
  // absent. Adding a frame again keeps its normals.
  if (_normals.size() <= f) {
    _normals.resize(f + 1);
    _hasNormals.resize(f + 1, false);
  }
  _hasNormals[f] = true;
  Grow(_normals[f], 3);
}

bool KVXPolyBodyBarGraphSurfaceLayers::GetNormal(int iFrame, int iVertex, double oNormal[3]) const {
  if (!HasVertexNormalLayer(iFrame) || iVertex < 1 || iVertex > _nbVertices) return false;
  const double* n = &_normals[static_cast<std::size_t>(iFrame)][3u * static_cast<std::size_t>(iVertex)];
  std::copy(n, n + 3, oNormal);
  return true;
}

bool KVXPolyBodyBarGraphSurfaceLayers::SetNormal(int iFrame, int iVertex, const double iNormal[3]) {
  if (!HasVertexNormalLayer(iFrame) || iVertex < 1 || iVertex > _nbVertices) return false;
  std::copy(iNormal, iNormal + 3, &_normals[static_cast<std::size_t>(iFrame)][3u * static_cast<std::size_t>(iVertex)]);
  return true;
}

int KVXPolyBodyBarGraphSurfaceLayers::GetTextureClassId(int iLayer) const {
  return iLayer >= 1 && iLayer <= GetNbTextureLayers() ? _textures[static_cast<std::size_t>(iLayer - 1)].classId : 0;
}
int KVXPolyBodyBarGraphSurfaceLayers::GetTextureDimension(int iLayer) const {
  return iLayer >= 1 && iLayer <= GetNbTextureLayers() ? _textures[static_cast<std::size_t>(iLayer - 1)].dimension : 0;
}
int KVXPolyBodyBarGraphSurfaceLayers::GetTextureIdentifier(int iLayer) const {
  return iLayer >= 1 && iLayer <= GetNbTextureLayers() ? _textures[static_cast<std::size_t>(iLayer - 1)].identifier
                                                         : 0;
}

// The identifier alone decides which layer is meant; for a layer that exists already, the class id
// and dimension passed in are ignored and only the frame is added.
int KVXPolyBodyBarGraphSurfaceLayers::AddVertexTextureCoordLayer(int iFrame, int iClassId, int iDimension,
                                                                  int iIdentifier) {
  if (iFrame < 0 || iFrame >= _nbFrames) return 0;
  std::size_t index = _textures.size();
  for (std::size_t t = 0; t < _textures.size(); ++t)
    if (_textures[t].identifier == iIdentifier) index = t;
  if (index == _textures.size()) {
    Texture t;
    t.classId = iClassId;
    t.dimension = iDimension;
    t.identifier = iIdentifier;
    t.frames.resize(static_cast<std::size_t>(_nbFrames));
    t.present.resize(static_cast<std::size_t>(_nbFrames), false);
    _textures.push_back(std::move(t));
  }
  Texture& t = _textures[index];
  t.present[static_cast<std::size_t>(iFrame)] = true;
  Grow(t.frames[static_cast<std::size_t>(iFrame)], 2);
  return static_cast<int>(index) + 1;
}

bool KVXPolyBodyBarGraphSurfaceLayers::HasTextureLayer(int iLayer, int iFrame) const {
  return iLayer >= 1 && iLayer <= GetNbTextureLayers() && iFrame >= 0 && iFrame < _nbFrames &&
         _textures[static_cast<std::size_t>(iLayer - 1)].present[static_cast<std::size_t>(iFrame)];
}

bool KVXPolyBodyBarGraphSurfaceLayers::GetTexture(int iLayer, int iFrame, int iVertex, double oUV[2]) const {
  if (!HasTextureLayer(iLayer, iFrame) || iVertex < 1 || iVertex > _nbVertices) return false;
  const double* uv = &_textures[static_cast<std::size_t>(iLayer - 1)]
                          .frames[static_cast<std::size_t>(iFrame)][2u * static_cast<std::size_t>(iVertex)];
  oUV[0] = uv[0];
  oUV[1] = uv[1];
  return true;
}

bool KVXPolyBodyBarGraphSurfaceLayers::SetTexture(int iLayer, int iFrame, int iVertex, const double iUV[2]) {
  if (!HasTextureLayer(iLayer, iFrame) || iVertex < 1 || iVertex > _nbVertices) return false;
  double* uv = &_textures[static_cast<std::size_t>(iLayer - 1)]
                    .frames[static_cast<std::size_t>(iFrame)][2u * static_cast<std::size_t>(iVertex)];
  uv[0] = iUV[0];
  uv[1] = iUV[1];
  return true;
}

int KVXPolyBodyBarGraphSurfaceLayers::FindTextureLayer(int iIdentifier) const {
  for (std::size_t t = 0; t < _textures.size(); ++t)
    if (_textures[t].identifier == iIdentifier) return static_cast<int>(t) + 1;
  return 0;
}

void KVXPolyBodyBarGraphSurfaceLayers::SetCutStatus(unsigned iNode, bool iCut) {
  if (iNode >= _cut.size()) {
    // A node past the end already reads as uncut, so there is nothing to store.
    if (!iCut) return;
    _cut.resize(static_cast<std::size_t>(iNode) + 1u, false);
  }
  _cut[iNode] = iCut;
}

int KVXPolyBodyBarGraphSurfaceLayers::GetBarTextureId(unsigned iBar, int iEnd) const {
  auto it = _barIds.find(iBar);
  if (it == _barIds.end()) return 0;
  return iEnd == 0 ? it->second.first : it->second.second;
}

// An entry exists only while one of its two ids is non-zero: setting 0 on a bar without entry adds
// none, and clearing the last id erases it.
void KVXPolyBodyBarGraphSurfaceLayers::SetCutTextureId(unsigned iBar, int iEnd, int iTextureId) {
  auto it = _barIds.find(iBar);
  if (it == _barIds.end()) {
    if (iTextureId == 0) return;
    it = _barIds.emplace(iBar, std::make_pair(0, 0)).first;
  }
  (iEnd == 0 ? it->second.first : it->second.second) = iTextureId;
  if (it->second.first == 0 && it->second.second == 0) _barIds.erase(it);
}

// The bar must touch iNode, since a node that is not its first is read as its second. Say bar 9
// runs from node 5 to node 8 with ids (11, 0), and both nodes are cut: the corner at 5 names 11,
// the one at 8 falls back on the surface vertex of 8. At an uncut node the bar's ids are ignored.
int KVXPolyBodyBarGraphSurfaceLayers::GetCornerTextureId(const KVXPolyBodyBarGraph& iGraph, unsigned iNode,
                                                         unsigned iBar) const {
  const int s = GetSurfaceVertex(iNode);
  if (!GetCutStatus(iNode)) return s;
  const int id = GetBarTextureId(iBar, iGraph.Node0(iBar) == iNode ? 0 : 1);
  return id != 0 ? id : s;
}

KVXResult KVXPolyBodyBarGraphSurfaceLayers::BuildDuplicateNodeMaps(const KVXSetOfInt& iNodes,
                                                                   const KVXPolyBodyBarGraph& iGraph) {
  _duplicates.clear();
  _duplicateIds.clear();
  std::vector<unsigned> nodes;
  nodes.reserve(static_cast<std::size_t>(iNodes.Size()));
  for (const int n : iNodes)
    if (n > 0) nodes.push_back(static_cast<unsigned>(n));
  // Sorting makes the numbering independent of the order in which the set yields its nodes.
  std::sort(nodes.begin(), nodes.end());
  auto add = [this](unsigned iNode, int iTextureId) {
    // The id is the next free number, and the pair is appended only when its key was new, so the
    // list and the map stay in step.
    if (_duplicateIds.emplace(PairKey(iNode, iTextureId), static_cast<int>(_duplicates.size()) + 1).second)
      _duplicates.emplace_back(iNode, iTextureId);
  };
  for (const unsigned p : nodes) {
    if (!GetCutStatus(p)) {
      add(p, GetSurfaceVertex(p));
      continue;
    }
    // Each bar with a triangle of this face on its left stands for one corner at p, so each such
    // corner is visited once. If p has surface vertex 4 and its corners carry ids 11, 0 and 11,
    // two pairs result: (p, 11) and (p, 4). A cut node without a triangle in this face gets none.
    for (const unsigned b : iGraph.GetNodeBars(p)) {
      unsigned f = 0;
      if (iGraph.GetAdjacentFace(p, b, f) && f == _face && iGraph.GetLoopNode(p, b) != 0)
        add(p, GetCornerTextureId(iGraph, p, b));
    }
  }
  return KVX_S_OK;
}

unsigned KVXPolyBodyBarGraphSurfaceLayers::GetDuplicateNode(int iId) const {
  return iId >= 1 && iId <= GetNbDuplicates() ? _duplicates[static_cast<std::size_t>(iId - 1)].first : 0;
}

int KVXPolyBodyBarGraphSurfaceLayers::GetDuplicateTextureId(int iId) const {
  return iId >= 1 && iId <= GetNbDuplicates() ? _duplicates[static_cast<std::size_t>(iId - 1)].second : 0;
}

int KVXPolyBodyBarGraphSurfaceLayers::GetDuplicateId(unsigned iNode, int iTextureId) const {
  auto it = _duplicateIds.find(PairKey(iNode, iTextureId));
  return it == _duplicateIds.end() ? 0 : it->second;
}

// Needs maps built by BuildDuplicateNodeMaps after the last change of ids or cuts. The nodes must
// run in the triangle's own direction, because corner k is read from the bar to corner k + 1,
// which has the triangle on its left only that way. On failure, oIds holds the ids found so far
// and a 0 for the corner that failed.
KVXResult KVXPolyBodyBarGraphSurfaceLayers::GetCCWTriangleDuplicateIds(const KVXPolyBodyBarGraph& iGraph,
                                                                       const unsigned iNodes[3], int oIds[3]) const {
  for (int k = 0; k < 3; ++k) {
    const unsigned bar = iGraph.FindBar(iNodes[k], iNodes[(k + 1) % 3]);
    oIds[k] = bar ? GetDuplicateId(iNodes[k], GetCornerTextureId(iGraph, iNodes[k], bar)) : 0;
    if (oIds[k] == 0) return KVX_E_FAIL;
  }
  return KVX_S_OK;
}

void KVXPolyBarGraphNodeBarLoopIterator::Begin(unsigned iNode, unsigned iBar) {
  _startNode = _node = iNode;
  _startBar = _bar = iBar;
  _count = 0;
  // A bar that does not exist ends the walk before its first pair.
  _end = !_graph.IsBar(iBar);
}

void KVXPolyBarGraphNodeBarLoopIterator::operator++() {
  if (_end) return;
  unsigned n0 = 0, n1 = 0;
  _graph.GetBar(_bar, n0, n1);
  const unsigned apex = _graph.GetLoopNode(_node, _bar);
  const unsigned next = n0 == _node ? n1 : n0;
  // Seen from the next node, the bar to the apex has the same triangle on its left, which keeps
  // the walk on one triangle: (1, 2, 3) gives nodes 1, 2, 3 with bars (1, 2), (2, 3), (3, 1).
  _bar = apex ? _graph.FindBar(next, apex) : 0;
  _node = next;
  ++_count;
  // Node and bar must both match the start; the count bounds a walk that does not come back to it.
  _end = (_node == _startNode && _bar == _startBar) || _count > MaxPairs;
}

// iNode must be an end of iBar; this is not checked. For a bar that does not exist both lists come
// back empty, without the closing 0.
void KVXPolyBarGraphCurveBuilder::Build(unsigned iNode, unsigned iBar, KVXRawCollint& oNodes,
                                        KVXRawCollint& oBars) const {
  oNodes.RemoveAll();
  oBars.RemoveAll();
  const KVXPolyBodyBarGraph& graph = _query.GetGraph();
  if (!graph.IsBar(iBar)) return;
  unsigned node = iNode, bar = iBar;
  oNodes.Append(static_cast<int>(node));
  // Bounds the walk by the number of bars, for a chain that enters a loop which does not pass
  // through iNode, as can happen when iBar is not itself a bar of the query.
  for (int guard = 0; guard <= graph.GetNbBars(); ++guard) {
    unsigned n0 = 0, n1 = 0;
    graph.GetBar(bar, n0, n1);
    node = n0 == node ? n1 : n0;
    oNodes.Append(static_cast<int>(node));
    oBars.Append(static_cast<int>(bar));
    // A closed chain repeats its first node at the end and gets no bar 0: round a triangle, nodes
    // 1, 2, 3, 1 come with three bars. An open chain 1, 2, 3 has two bars and then 0.
    if (node == iNode) return;
    unsigned next = 0;
    int count = 0;
    // All bars at the node are counted, rather than stopping at the first other one, because a
    // third curve bar makes the node a branch where the chain must stop.
    for (const unsigned b : graph.GetNodeBars(node)) {
      if (!_query.IsCurveBar(b)) continue;
      ++count;
      if (b != bar) next = b;
    }
    if (count != 2 || next == 0) break;
    bar = next;
  }
  oBars.Append(0);
}
