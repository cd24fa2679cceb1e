/*
 * Turns the triangles of a bar graph into bodies of faces, edges and vertices, each new face
 * carrying a compact mesh. The Run overloads create the bodies, then let
 * KVXPolyBodyBarGraphManifolds walk the graph and report patches and edge lines to a
 * BodyBuildingObserver, which fills the meshes and ties the topology to them. Faces have to be
 * reported before the edges beside them, because an edge looks up its faces and their node tables
 * and skips a face it does not find. When the graph's flags do not ask for copied normals, they
 * are computed after the walk.
 */
#include "KVXPolyBodyBarGraphBodyBuilder.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "KVXPolyBodyBarGraphManifolds.h"
#include "KVXPolyCompactMesh.h"
#include "KVXPolyMeshNormalComputer.h"
#include "KVXPolyRunGuard.h"
#include "KVXPolySurfaceVertex.h"
#include "KVXPolyTextureLayers.h"

namespace {

// A node of a face, with the texture id of its corners where the face keeps
// texture cuts (0 otherwise): one mesh vertex per key.
using NodeKey = unsigned long long;
// The node takes the high 32 bits and the texture id the low 32: node 5 with texture 2 gives 5 *
// 2^32 + 2 = 21474836482. The id goes through unsigned first, so a negative one cannot spread its
// sign over the node bits.
NodeKey KeyOf(unsigned iNode, int iTextureId) {
  return (static_cast<NodeKey>(iNode) << 32) | static_cast<unsigned>(iTextureId);
}
using NodeTable = std::unordered_map<NodeKey, int>;  // key -> mesh vertex (negated once the face took its vertex)

// Recomputes a face mesh's normals from its own layers; 1 when it has not both.
KVXResult RecomputeMeshNormals(KVXIPolyMesh& ioMesh) {
  KVXIPolySurfaceVertexPositionConstLayer* positions = ioMesh.GetVertexPositionConstLayer();
  KVXIPolySurfaceVertexNormalLayer* normals = ioMesh.GetVertexNormalLayer();
  KVXResult result = 1;
  // Both layers are fetched as references of their own, so they are released below whether or not
  // the computation ran.
  if (positions && normals) result = KVXPolyMeshNormalComputer::ComputeVertexNormals(ioMesh, *positions, *normals);
  KVXPolyReleasePtr(positions);
  KVXPolyReleasePtr(normals);
  return result;
}

// Recomputes every face's normals; the result of the last computation, 1 when none ran.
KVXResult RecomputeBodyNormals(KVXPolyBody& ioBody) {
  KVXResult result = 1;
  for (int f = 1; f <= ioBody.GetNbFaces(); ++f) {
    KVXIPolySurface* surface = ioBody.GetFace(f)->GetSurface();
    // A face without a surface, or whose surface is not a polygon mesh, is passed over and leaves
    // the result as it was.
    KVXIPolyMesh* mesh = surface ? surface->CastToPolyMesh() : nullptr;
    if (mesh) result = RecomputeMeshNormals(*mesh);
  }
  return result;
}

// Receives the cells of the walk and builds them in the bodies. BeginFace picks or makes the face,
// AddTriangle collects its triangles, and EndFace writes the mesh. AddEdge then links faces
// through the tables the face calls left behind. Of the pointers it keeps, only _mesh is a counted
// reference. The body list is held by reference and must outlive the observer.
class BodyBuildingObserver final : public KVXPolyBodyBarGraphManifolds::Observer {
 public:
  BodyBuildingObserver(KVXPolyBodyBarGraph& ioGraph, const KVXRawCollPV& iBodies, KVXMapOfIntToInt* iFaceToBody,
                       KVXMapOfIntToInt* iParentMap, KVXIPolyBodyFrameLayers* iFrameLayers,
                       KVXPolyBodyBarGraphBodyBuilder::Observer* iCaller, bool iBuildEdges)
      : _graph(ioGraph),
        _faceToBody(iFaceToBody),
        _parentMap(iParentMap),
        _bodies(iBodies),
        _frameLayers(iFrameLayers),
        _caller(iCaller),
        _buildEdges(iBuildEdges) {
    const unsigned char flags = _graph.GetFlags();
    // Bit 2 wins over bit 4 when both are set. Further on the mode is only compared with 0, so
    // either bit turns on the copying of textures.
    _textureMode = (flags & 2u) ? 1 : ((flags & 4u) ? 2 : 0);
    _precision = (flags & 8u) ? 0 : 1;
  }
  // Drops the mesh of a face that was begun but never ended, as when the walk stops in between.
  ~BodyBuildingObserver() { KVXPolyReleasePtr(_mesh); }

  KVXResult GetResult() const { return _result; }

  void BeginFace(unsigned iParentCell, unsigned iCell) override {
    // All patch state is cleared before the early return, so a patch with no body leaves _mesh,
    // _face and _nodeTable null and EndFace then writes nothing for it.
    KVXPolyReleasePtr(_mesh);
    _face = nullptr;
    _nodeTable = nullptr;
    _patch.clear();
    _patchIndex.clear();
    _triangles.clear();
    int index = 1;
    if (_faceToBody) {
      const int* found = _faceToBody->Locate(static_cast<int>(iParentCell));
      // Without a face-to-body map everything goes to body 1. With one, an unlisted parent gets
      // index 0, which fails the range check below, and its patch is left out.
      index = found ? *found : 0;
    }
    _body = index >= 1 && index <= _bodies.Size() ? static_cast<KVXPolyBody*>(_bodies[index]) : nullptr;
    if (!_body) return;
    _parent = MapParent(iParentCell);
    _cell = iCell;
    // With a parent map, several patches can map to one parent and then share a single face: later
    // patches add to the mesh and node table of the first. The creation is therefore reported to
    // the caller once per face, not once per patch.
    if (_parentMap) {
      auto it = _faces.find(_parent);
      if (it != _faces.end()) {
        _face = it->second;
        _mesh = static_cast<KVXPolyCompactMesh*>(_face->GetSurface());
        // Takes a reference to match the one a new mesh starts with, because EndFace releases
        // _mesh in both cases.
        _mesh->AddRef();
        _nodeTable = &_nodeTables[_face];
        return;
      }
    }
    _mesh = KVXPolyCompactMesh::New(_precision, 0, 0, true, false);
    if (!_mesh || _body->MakeFace(_mesh, _face) < 0) {
      _face = nullptr;
      KVXPolyReleasePtr(_mesh);
      // Keeps the first failure of the walk and does not replace it with a later one.
      _result = _result < 0 ? _result : KVX_E_FAIL;
      return;
    }
    // The pointer stays valid while more faces are added, since an unordered_map does not move its
    // elements when it rehashes.
    _nodeTable = &_nodeTables[_face];
    // Keyed by the tag that FaceOf will be asked for: the mapped parent when there is a map,
    // otherwise the cell itself, which MapParent returns unchanged.
    _faces[_parentMap ? _parent : iCell] = _face;
    if (_caller) _caller->ReactToCellCreated(_parent, _face);
  }

  void AddTriangle(const unsigned iNodes[3]) override { _triangles.insert(_triangles.end(), iNodes, iNodes + 3); }

  void EndFace(const KVXSetOfInt& iNodes, const KVXSetOfInt&) override {
    KVXResult r = KVX_S_OK;
    KVXPolyBodyBarGraphSurfaceLayers* layers = _graph.GetSurfaceLayers(_cell);
    KVXPolyBodyBarGraphSurfaceLayers* cuts = layers && layers->PreserveTextureCuts() ? layers : nullptr;
    // The duplicate maps have to exist before FillMesh, which makes one mesh vertex for each
    // duplicate id and asks for the ids of every triangle corner.
    if (cuts) r = cuts->BuildDuplicateNodeMaps(iNodes, _graph);
    if (r >= 0 && _mesh && _face && _nodeTable) {
      // FillMesh comes first because it fills _patch, the list that the copy steps go through.
      // Positions come before normals, since normals may have to be computed from them. An empty
      // patch returns 1, which is not a failure, and the copies then have no patch vertex to
      // write.
      r = FillMesh(iNodes, layers, cuts);
      if (r >= 0) r = CopyPositions();
      if (r >= 0 && (_graph.GetFlags() & 1u)) r = CopyNormals();
      if (r >= 0 && _textureMode != 0 && layers) r = CopyTextures(*layers);
    }
    _triangles.clear();
    KVXPolyReleasePtr(_mesh);
    _patch.clear();
    _patchIndex.clear();
    // A failed patch does not stop the walk. The first error is kept here, and Run reads it
    // through GetResult when the walk has ended.
    if (r < 0 && _result >= 0) _result = r;
  }

  void BeginEdge(unsigned iParentCell, unsigned iCell) override {
    _parent = MapParent(iParentCell);
    _cell = iCell;
  }

  void AddEdge(const KVXRawCollint& iNodes, unsigned iFirstBar, unsigned iLastBar, unsigned iFace1,
               unsigned iFace2) override {
    // Edges are built in the first body only, and a line needs at least two nodes. LineKeys relies
    // on that minimum when it looks at the neighbour of each node.
    if (!_buildEdges || _bodies.Size() < 1 || !_bodies[1] || iNodes.Size() < 2) return;
    KVXPolyBody& body = *static_cast<KVXPolyBody*>(_bodies[1]);
    const unsigned face1 = MapParent(iFace1), face2 = MapParent(iFace2);
    KVXPolyFace* f1 = FaceOf(face1);
    // When both sides map to the same face, f2 stays null and the edge is added to that face once.
    KVXPolyFace* f2 = face2 != face1 ? FaceOf(face2) : nullptr;
    KVXPolyEdge* edge = nullptr;
    const unsigned firstNode = static_cast<unsigned>(iNodes[1]),
                   lastNode = static_cast<unsigned>(iNodes[iNodes.Size()]);
    // The first face that succeeds makes the edge, and the other one is attached to it with its
    // own vertex line. The first face follows the nodes as given, the second runs against them, so
    // its keys and its start and end nodes are reversed. Failures here go to the caller's observer
    // and do not change _result.
    for (KVXPolyFace* face : {f1, f2}) {
      if (!face) continue;
      const bool second = face == f2;
      // The keys of the nodes in the face's own order along the edge.
      std::vector<NodeKey> keys = LineKeys(iNodes, second ? iFace2 : iFace1);
      if (second) std::reverse(keys.begin(), keys.end());
      KVXPolyCompactSurfaceVertexLine* line = MakeLine(face, keys);
      KVXPolyVertex* start = FaceVertexAt(body, face, second ? lastNode : firstNode, keys.front());
      KVXPolyVertex* end = FaceVertexAt(body, face, second ? firstNode : lastNode, keys.back());
      KVXPolyEdge* previous = NeighbourEdge(firstNode, iFirstBar, face1, false);
      KVXPolyEdge* next = NeighbourEdge(lastNode, iLastBar, face1, true);
      if (second) std::swap(previous, next);
      KVXResult r = KVX_E_FAIL;
      if (line && start && end) {
        if (edge) {
          r = body.FaceAddEdge(face, previous, edge, next, line);
        } else {
          r = body.MakeFaceEdge(face, start, previous, end, next, line, edge);
          if (r >= 0) {
            // Registered under both end bars, so that NeighbourEdge can find the edge from
            // whichever end it arrives at. For an edge of a single bar the two entries are the
            // same.
            _edges[iFirstBar] = edge;
            _edges[iLastBar] = edge;
            if (_caller) _caller->ReactToCellCreated(_parent, edge);
          }
        }
      }
      KVXPolyReleasePtr(line);
      if (r < 0 && _caller) _caller->ReactToEdgeFailure(_cell, iNodes);
    }
  }

  void AddClosedEdge(const KVXRawCollint& iNodes, const KVXRawCollint& iBars, unsigned iFace1,
                     unsigned iFace2) override {
    const int n = iNodes.Size();
    if (!_buildEdges || n != iBars.Size() || n < 3) return;
    // Splits the loop in two so that each edge has two different end nodes. Bar i joins node i to
    // node i + 1, and bar n closes the loop. With n = 5, k is 3: the first edge takes nodes 1, 2,
    // 3 and bars 1 to 2, the second takes nodes 3, 4, 5, 1 and bars 3 to 5. Below three nodes this
    // cannot work, hence the check above.
    const int k = n / 2 + 1;
    KVXRawCollint first, second;
    for (int i = 1; i <= k; ++i) first.Append(iNodes[i]);
    for (int i = k; i <= n; ++i) second.Append(iNodes[i]);
    second.Append(iNodes[1]);
    AddEdge(first, static_cast<unsigned>(iBars[1]), static_cast<unsigned>(iBars[k - 1]), iFace1, iFace2);
    AddEdge(second, static_cast<unsigned>(iBars[k]), static_cast<unsigned>(iBars[n]), iFace1, iFace2);
  }

 private:
  unsigned MapParent(unsigned iTag) const {
    if (!_parentMap) return iTag;
    const int* parent = _parentMap->Locate(static_cast<int>(iTag));
    // A tag the map does not list stands for itself.
    return parent ? static_cast<unsigned>(*parent) : iTag;
  }

  KVXPolyFace* FaceOf(unsigned iTag) const {
    auto it = _faces.find(iTag);
    return it == _faces.end() ? nullptr : it->second;
  }

  // One mesh vertex per node of the patch (a node met before in the face
  // keeps its vertex) or, with texture cuts, per duplicate id of the maps
  // (always new); then the triangles.
  KVXResult FillMesh(const KVXSetOfInt& iNodes, const KVXPolyBodyBarGraphSurfaceLayers* iLayers,
                     const KVXPolyBodyBarGraphSurfaceLayers* iCuts) {
    const int n = iCuts ? iCuts->GetNbDuplicates() : iNodes.Size();
    const int m = static_cast<int>(_triangles.size() / 3);
    if (n == 0 || m == 0) return 1;
    // Only an untouched mesh is sized in advance. When a later patch joins the same face, the mesh
    // already has vertices and simply grows.
    if (_mesh->GetNbVertices() == 0) _mesh->Reserve(n, m);
    _patch.reserve(static_cast<std::size_t>(n));
    if (iCuts) {
      // Going through the ids in order puts duplicate id at _patch[id - 1], which the triangle
      // loop below depends on.
      for (int id = 1; id <= n; ++id) {
        const unsigned node = iCuts->GetDuplicateNode(id);
        const int texture = iCuts->GetDuplicateTextureId(id);
        int vertex = 0;
        if (_mesh->AddEmptyVertex(vertex) < 0) return KVX_E_FAIL;
        (*_nodeTable)[KeyOf(node, texture)] = vertex;
        _patch.push_back({node, texture, vertex});
      }
    } else {
      for (const int node : iNodes) {
        auto it = _nodeTable->find(KeyOf(static_cast<unsigned>(node), 0));
        int vertex = 0;
        if (it != _nodeTable->end()) {
          // An entry may be negative once FaceVertexAt has used it, and the mesh vertex is its
          // absolute value.
          vertex = std::abs(it->second);
        } else {
          if (_mesh->AddEmptyVertex(vertex) < 0) return KVX_E_FAIL;
          (*_nodeTable)[KeyOf(static_cast<unsigned>(node), 0)] = vertex;
        }
        // Without texture cuts the node's surface vertex serves as its texture id, and
        // WriteTextures later looks up the coordinates with it. The key in the node table still
        // uses 0, as LineKeys does for such a face.
        const int surfaceVertex = iLayers ? iLayers->GetSurfaceVertex(static_cast<unsigned>(node)) : 0;
        _patch.push_back({static_cast<unsigned>(node), surfaceVertex, vertex});
        _patchIndex[static_cast<unsigned>(node)] = vertex;
      }
    }
    for (std::size_t t = 0; t < _triangles.size(); t += 3) {
      const unsigned* corners = &_triangles[t];
      int v[3];
      if (iCuts) {
        int ids[3];
        if (iCuts->GetCCWTriangleDuplicateIds(_graph, corners, ids) < 0) return KVX_E_FAIL;
        for (int k = 0; k < 3; ++k) v[k] = _patch[static_cast<std::size_t>(ids[k] - 1)].vertex;
      } else {
        for (int k = 0; k < 3; ++k) {
          auto it = _patchIndex.find(corners[k]);
          // A corner that is not among the nodes reported for the patch has no mesh vertex, so the
          // whole patch fails.
          if (it == _patchIndex.end()) return KVX_E_FAIL;
          v[k] = it->second;
        }
      }
      int added = 0;
      if (_mesh->AddTriangle(v[0], v[1], v[2], added) < 0) return KVX_E_FAIL;
    }
    return KVX_S_OK;
  }

  KVXResult CopyPositions() {
    // Frames count from 0 in the graph and from 1 in the frame layers, hence f + 1. Without frame
    // layers only frame 0 is read, and it goes straight to the mesh's own layer.
    const int frames = _frameLayers ? _graph.GetNbFrames() : 1;
    for (int f = 0; f < frames; ++f) {
      KVXIPolySurfaceVertexPositionLayer* layer =
          _frameLayers ? _frameLayers->GetPositionLayer(_face, f + 1) : _mesh->GetVertexPositionLayer();
      if (!layer) return KVX_E_FAIL;
      KVXResult r = KVX_S_OK;
      for (const PatchVertex& entry : _patch) {
        KVXMathPoint p;
        if (!_graph.GetNodePosition(f, entry.node, p)) {
          r = KVX_E_FAIL;
          // Leaves the loop instead of returning, so that the layer is still released below.
          break;
        }
        layer->Set(entry.vertex, p);
        // The mesh itself holds the first frame.
        if (_frameLayers && f == 0) _mesh->SetVertexPosition(entry.vertex, p);
      }
      layer->Release();
      if (r < 0) return r;
    }
    return KVX_S_OK;
  }

  // Normals of every frame (frame 0 only without frame layers); the mesh
  // itself holds those of the first frame.
  KVXResult CopyNormals() {
    const KVXPolyBodyBarGraphSurfaceLayers* layers = _graph.GetSurfaceLayers(_cell);
    const int frames = _frameLayers ? _graph.GetNbFrames() : 1;
    for (int f = 0; f < frames; ++f) {
      if (_frameLayers) {
        KVXIPolySurfaceVertexNormalLayer* target = _frameLayers->GetNormalLayer(_face, f + 1);
        KVXIPolySurfaceVertexPositionLayer* positions = _frameLayers->GetPositionLayer(_face, f + 1);
        const KVXResult r = target && positions ? CopyFrameNormals(layers, f, *positions, *target) : KVX_E_FAIL;
        KVXPolyReleasePtr(target);
        KVXPolyReleasePtr(positions);
        if (r < 0) return r;
      }
      // The mesh gets its own copy of frame 0 even when the frame layers have just received the
      // same normals.
      if (f == 0) {
        KVXIPolySurfaceVertexNormalLayer* target = _mesh->GetVertexNormalLayer();
        KVXIPolySurfaceVertexPositionLayer* positions = _mesh->GetVertexPositionLayer();
        const KVXResult r = target && positions ? CopyFrameNormals(layers, f, *positions, *target) : KVX_E_FAIL;
        KVXPolyReleasePtr(target);
        KVXPolyReleasePtr(positions);
        if (r < 0) return r;
      }
    }
    return KVX_S_OK;
  }

  // The normals of the nodes' surface vertices in frame iFrame, or, without
  // a normal layer there, normals recomputed from iPositions.
  KVXResult CopyFrameNormals(const KVXPolyBodyBarGraphSurfaceLayers* iLayers, int iFrame,
                             KVXIPolySurfaceVertexPositionLayer& iPositions, KVXIPolySurfaceVertexNormalLayer& ioTarget) {
    // The computation is given the whole mesh, not just the patch, so it needs the triangles and
    // positions to be in place already.
    if (!iLayers || !iLayers->HasVertexNormalLayer(iFrame)) {
      KVXPolyMeshNormalComputer::ComputeVertexNormals(*_mesh, iPositions, ioTarget);
      return KVX_S_OK;
    }
    for (const PatchVertex& entry : _patch) {
      double n[3] = {0.0, 0.0, 0.0};
      // A vertex whose normal cannot be read gets a zero normal, and the copy goes on.
      if (!iLayers->GetNormal(iFrame, iLayers->GetSurfaceVertex(entry.node), n)) n[0] = n[1] = n[2] = 0.0;
      ioTarget.Set(entry.vertex, n[0], n[1], n[2]);
    }
    return KVX_S_OK;
  }

  // The mesh layer of the graph's texture layer iLayer: the one with its
  // identifier, else a new one of its class (null when the class or the
  // dimension cannot be made).
  KVXPolyVertexTextureLayer* MeshTextureLayer(const KVXPolyBodyBarGraphSurfaceLayers& iLayers, int iLayer) {
    const int identifier = iLayers.GetTextureIdentifier(iLayer), dimension = iLayers.GetTextureDimension(iLayer);
    // Looking up the identifier first lets patches that share a face write into one layer instead
    // of adding a second.
    if (KVXPolyVertexTextureLayer* found = _mesh->FindTextureLayer(identifier)) return found;
    switch (iLayers.GetTextureClassId(iLayer)) {
      case KVXPolyTextureLayerClass::TextureVertexCoords2D: {
        KVXPolyVertexTextureLayer* made =
            KVXPolyTextureVertexCoords2DLayer::AddNewLayer(_mesh, 0, dimension, identifier);
        KVXIPolySurfaceVertexTextureCoordinateLayer* view = made ? made->GetWritableView() : nullptr;
        if (!view) return nullptr;
        // WriteTextures sets only the vertices of the current patch. Starting every existing
        // vertex at (0, 0) gives those of earlier patches in the same face a defined value.
        // Indices that hold no vertex are skipped.
        for (int v = 1; v <= _mesh->GetMaxVertexIndex(); ++v)
          if (_mesh->IsVertex(v)) view->Set(v, 0.0, 0.0);
        view->Release();
        return made;
      }
      case KVXPolyTextureLayerClass::Float1D:
      case KVXPolyTextureLayerClass::Float2D:
      case KVXPolyTextureLayerClass::Generic:
        return Poly::AddNewLayer(_mesh, iLayers.GetTextureClassId(iLayer), dimension, identifier);
      default:
        return nullptr;
    }
  }

  // Every texture layer of the cell present in frame 0 goes to a mesh layer
  // of the same identifier (frame 0) and, with frame layers, to the frame
  // layers' texture layer of that identifier for every frame that holds it.
  KVXResult CopyTextures(const KVXPolyBodyBarGraphSurfaceLayers& iLayers) {
    KVXResult result = KVX_S_OK;
    for (int t = 1; t <= iLayers.GetNbTextureLayers(); ++t) {
      // A layer missing in frame 0 is skipped altogether, even if later frames hold it.
      if (!iLayers.HasTextureLayer(t, 0)) continue;
      KVXPolyVertexTextureLayer* meshLayer = MeshTextureLayer(iLayers, t);
      if (!meshLayer) return KVX_E_FAIL;
      const int classId = meshLayer->GetClassId();
      const int frames = _frameLayers ? _graph.GetNbFrames() : 1;
      for (int f = 0; f < frames; ++f) {
        if (!iLayers.HasTextureLayer(t, f)) continue;
        if (f == 0) {
          KVXIPolySurfaceVertexTextureCoordinateLayer* view = meshLayer->GetWritableView();
          if (!view) return KVX_E_FAIL;
          const KVXResult r = WriteTextures(iLayers, t, f, classId, *view);
          view->Release();
          // A failed write is remembered but the remaining frames and layers are still copied,
          // whereas a layer that cannot be obtained ends the copy at once.
          if (r < 0) result = r;
        }
        if (_frameLayers) {
          KVXIPolySurfaceVertexTextureCoordinateLayer* target =
              _frameLayers->GetTextureLayer(_face, f + 1, iLayers.GetTextureIdentifier(t));
          if (!target) return KVX_E_FAIL;
          const KVXResult r = WriteTextures(iLayers, t, f, classId, *target);
          target->Release();
          if (r < 0) result = r;
        }
      }
    }
    return result;
  }

  // The (u, v) of each patch vertex's texture id; a missing id writes (0, 0) and fails.
  KVXResult WriteTextures(const KVXPolyBodyBarGraphSurfaceLayers& iLayers, int iLayer, int iFrame, int iClassId,
                          KVXIPolySurfaceVertexTextureCoordinateLayer& ioTarget) const {
    KVXResult result = KVX_S_OK;
    for (const PatchVertex& entry : _patch) {
      double uv[2] = {0.0, 0.0};
      if (!iLayers.GetTexture(iLayer, iFrame, entry.textureId, uv)) {
        uv[0] = uv[1] = 0.0;
        result = KVX_E_FAIL;
      }
      // A one-dimensional layer keeps only u, so whatever was read as v is cleared.
      if (iClassId == KVXPolyTextureLayerClass::Float1D) uv[1] = 0.0;
      ioTarget.Set(entry.vertex, uv[0], uv[1]);
    }
    return result;
  }

  // The keys of an edge's nodes on the face of cell iCell: with texture cuts,
  // each node takes the texture id of the corner of the cell's triangle along
  // the edge (the bar to the next node, for the last node the bar from the
  // previous one).
  std::vector<NodeKey> LineKeys(const KVXRawCollint& iNodes, unsigned iCell) const {
    // The layers are looked up by the cell as reported, not by its mapped parent, because texture
    // ids belong to the patch's own cell.
    const KVXPolyBodyBarGraphSurfaceLayers* layers = _graph.GetSurfaceLayers(iCell);
    const bool cuts = layers && layers->PreserveTextureCuts();
    const int n = iNodes.Size();
    std::vector<NodeKey> keys(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
      const unsigned node = static_cast<unsigned>(iNodes[i]);
      // Stays 0 without cuts, which matches the keys FillMesh stored for such a face.
      int texture = 0;
      if (cuts) {
        const unsigned other = static_cast<unsigned>(i < n ? iNodes[i + 1] : iNodes[i - 1]);
        const unsigned bar = _graph.FindBar(node, other);
        unsigned face = 0;
        // The cell's triangle on the left of the bar seen from the node, or
        // on its clockwise side: then its corner is on the left of the
        // previous bar in the fan.
        const bool left = _graph.GetAdjacentFace(node, bar, face) && face == iCell;
        texture = layers->GetCornerTextureId(_graph, node, left ? bar : _graph.PreviousBarInFan(node, bar));
      }
      keys[static_cast<std::size_t>(i - 1)] = KeyOf(node, texture);
    }
    return keys;
  }

  // The vertex line of the keys on the face's surface: a const line when the
  // surface is not to be edited; null when a key has no vertex.
  KVXPolyCompactSurfaceVertexLine* MakeLine(KVXPolyFace* iFace, const std::vector<NodeKey>& iKeys) {
    NodeTable& table = _nodeTables[iFace];
    std::vector<int> vertices;
    vertices.reserve(iKeys.size());
    for (const NodeKey key : iKeys) {
      auto it = table.find(key);
      if (it == table.end()) return nullptr;
      // The sign only records whether the face has taken the vertex, so it is removed here. The
      // caller releases the line that is returned.
      vertices.push_back(std::abs(it->second));
    }
    KVXIPolySurface* surface = iFace->GetSurface();
    if (Poly::IsNotEditable(surface)) return KVXPolyCompactSurfaceVertexConstLine::New(surface, vertices);
    KVXPolyCompactSurfaceVertexLine* line =
        KVXPolyCompactSurfaceVertexLine::New(surface, static_cast<int>(vertices.size()), 0, 0);
    // Positions in the line count from 1. If the line could not be made, the loop does not run and
    // null is returned.
    for (std::size_t i = 0; line && i < vertices.size(); ++i) line->SetVertex(static_cast<int>(i) + 1, vertices[i]);
    return line;
  }

  // Gives the body vertex of a node, making it on the first face that needs it and attaching it to
  // each further one. A positive table entry means the face has not taken this mesh vertex yet.
  // After use an entry of 7 becomes -7, so another edge ending there on the same face does not
  // attach it twice. A node on a texture cut has one entry per texture id, and each is attached
  // separately.
  KVXPolyVertex* FaceVertexAt(KVXPolyBody& ioBody, KVXPolyFace* iFace, unsigned iNode, NodeKey iKey) {
    // One slot per graph node, shared by all faces. Being a reference, it stores the new vertex
    // directly when MakeFaceVertex fills it in.
    KVXPolyVertex*& vertex = _vertices[iNode];
    NodeTable& table = _nodeTables[iFace];
    auto it = table.find(iKey);
    if (it != table.end() && it->second > 0) {
      KVXPolySurfaceVertex* sv = KVXPolySurfaceVertex::New(iFace->GetSurface(), it->second);
      if (!vertex) {
        if (sv && ioBody.MakeFaceVertex(iFace, sv, vertex) >= 0) {
          if (_caller) _caller->ReactToCellCreated(_graph.GetNodeCell(iNode), vertex);
        } else {
          vertex = nullptr;
        }
      } else if ((!sv || ioBody.FaceAddVertex(iFace, vertex, sv) < 0) && _caller) {
        _caller->ReactToVertexFailure(iNode);
      }
      KVXPolyReleasePtr(sv);
      // Negated after a failure too, so the same face does not try this mesh vertex again.
      it->second = -it->second;
    }
    if (!vertex && _caller) _caller->ReactToVertexFailure(iNode);
    return vertex;
  }

  // Turning from iBar around iNode (backwards, or forwards with the
  // clockwise side) to the first bar that leaves iFace, and its edge.
  KVXPolyEdge* NeighbourEdge(unsigned iNode, unsigned iBar, unsigned iFace, bool iForwards) const {
    // Bars between patches merged into one face are passed over, because faces are compared by
    // mapped parent. The search ends with null when the fan runs out, when it comes back to iBar,
    // or after 1024 turns, which bounds the loop. Null also means that the edge found has not been
    // built yet, so the answer depends on the order in which edges arrive.
    unsigned bar = iBar;
    for (int guard = 0; guard < 1024; ++guard) {
      bar = iForwards ? _graph.NextBarInFan(iNode, bar) : _graph.PreviousBarInFan(iNode, bar);
      if (bar == 0 || bar == iBar) return nullptr;
      unsigned face = 0;
      const bool has =
          iForwards ? _graph.GetAdjacentFaceCW(iNode, bar, face) : _graph.GetAdjacentFace(iNode, bar, face);
      if (!has || MapParent(face) != iFace) {
        auto it = _edges.find(bar);
        return it == _edges.end() ? nullptr : it->second;
      }
    }
    return nullptr;
  }

  KVXPolyBodyBarGraph& _graph;
  KVXMapOfIntToInt* _faceToBody;
  KVXMapOfIntToInt* _parentMap;
  const KVXRawCollPV& _bodies;
  KVXIPolyBodyFrameLayers* _frameLayers;
  KVXPolyBodyBarGraphBodyBuilder::Observer* _caller;
  bool _buildEdges;
  int _textureMode = 0;
  int _precision = 1;
  // By mapped parent with a parent map, otherwise by cell. The faces are not counted references.
  std::unordered_map<unsigned, KVXPolyFace*> _faces;
  std::unordered_map<const KVXPolyFace*, NodeTable> _nodeTables;
  std::unordered_map<unsigned, KVXPolyVertex*> _vertices;
  // Holds each built edge under its first and last bar only. Inner bars are not listed.
  std::unordered_map<unsigned, KVXPolyEdge*> _edges;
  KVXPolyBody* _body = nullptr;
  unsigned _parent = 0, _cell = 0;
  KVXResult _result = KVX_S_OK;
  std::vector<unsigned> _triangles;
  KVXPolyCompactMesh* _mesh = nullptr;
  KVXPolyFace* _face = nullptr;
  NodeTable* _nodeTable = nullptr;
  // The vertices of the current patch, with the node and the texture id each
  // reads; without texture cuts also node -> vertex.
  struct PatchVertex {
    unsigned node;
    int textureId;
    int vertex;
  };
  std::vector<PatchVertex> _patch;
  std::unordered_map<unsigned, int> _patchIndex;
};

}  // namespace

KVXPolyBodyBarGraphBodyBuilder::KVXPolyBodyBarGraphBodyBuilder(unsigned char iBoundaryBarsMakeEdges,
                                                               unsigned char iBuildEdges, unsigned char iUseParentMap)
    : _boundaryBarsMakeEdges(iBoundaryBarsMakeEdges),
      _buildEdges(iBuildEdges),
      _useParentMap(iUseParentMap),
      _parentMap(nullptr) {}

// Builds one body together with position, normal and texture layers for each frame. On success the
// caller receives both objects, and on failure both are dropped.
KVXResult KVXPolyBodyBarGraphBodyBuilder::Run(KVXPolyBodyBarGraph& ioGraph, KVXPolyBody*& oBody,
                                              KVXIPolyBodyFrameLayers*& oFrameLayers, Observer* iObserver) {
  oBody = KVXPolyBody::NewNative();
  oFrameLayers = nullptr;
  KVXResult result = KVXPolyGuardedRun("KVXPolyBodyBarGraphBodyBuilder::Run", [&]() -> KVXResult {
    oFrameLayers = new KVXPolyBodyPreAllocatedFrameLayers();
    if (!oBody) return KVX_E_FAIL;
    KVXRawCollPV bodies;
    bodies.Append(oBody);
    BodyBuildingObserver observer(ioGraph, bodies, nullptr, _useParentMap ? _parentMap : nullptr, oFrameLayers,
                                  iObserver, _buildEdges != 0);
    // The second argument is fixed to 1 here, where the overload without frame layers passes
    // _boundaryBarsMakeEdges, so that setting plays no part in this one.
    KVXResult r = KVXPolyBodyBarGraphManifolds(1, 1, &observer).BuildManifoldCells(ioGraph);
    if (r >= 0) r = observer.GetResult();
    // With bit 1 set, EndFace has already copied the normals. Otherwise they are computed now,
    // first for the mesh and then for each frame from the positions of that frame. The result is 1
    // when there was nothing to compute.
    if (r >= 0 && !(ioGraph.GetFlags() & 1u)) {
      r = 1;
      for (int f = 1; f <= oBody->GetNbFaces(); ++f) {
        KVXPolyFace* face = oBody->GetFace(f);
        KVXIPolyMesh* mesh = face->GetSurface() ? face->GetSurface()->CastToPolyMesh() : nullptr;
        // The mesh holds the first frame.
        if (mesh) r = RecomputeMeshNormals(*mesh);
        for (int frame = 1; mesh && frame <= ioGraph.GetNbFrames(); ++frame) {
          KVXIPolySurfaceVertexNormalLayer* normals = oFrameLayers->GetNormalLayer(face, frame);
          KVXIPolySurfaceVertexPositionLayer* positions = oFrameLayers->GetPositionLayer(face, frame);
          if (normals && positions) r = KVXPolyMeshNormalComputer::ComputeVertexNormals(*mesh, *positions, *normals);
          KVXPolyReleasePtr(normals);
          KVXPolyReleasePtr(positions);
        }
      }
    }
    return r;
  });
  if (result < 0) {
    KVXPolyReleasePtr(oBody);
    delete oFrameLayers;
    oFrameLayers = nullptr;
  }
  return result;
}

// Builds one body without frame layers, in two guarded stages: the walk, then the normals and the
// domain dimensions. The second stage starts only if the first succeeded.
KVXResult KVXPolyBodyBarGraphBodyBuilder::Run(KVXPolyBodyBarGraph& ioGraph, KVXPolyBody*& oBody, Observer* iObserver) {
  oBody = KVXPolyBody::NewNative();
  if (!oBody) return KVX_E_FAIL;
  KVXResult result = KVXPolyGuardedRun("KVXPolyBodyBarGraphBodyBuilder::Run", [&]() -> KVXResult {
    KVXRawCollPV bodies;
    bodies.Append(oBody);
    BodyBuildingObserver observer(ioGraph, bodies, nullptr, _useParentMap ? _parentMap : nullptr, nullptr, iObserver,
                                  _buildEdges != 0);
    const KVXResult r = KVXPolyBodyBarGraphManifolds(0, _boundaryBarsMakeEdges, &observer).BuildManifoldCells(ioGraph);
    return r < 0 ? r : observer.GetResult();
  });
  // A failed body is gone: nothing below may touch it.
  if (result < 0) {
    KVXPolyReleasePtr(oBody);
    return result;
  }
  result = KVXPolyGuardedRun("KVXPolyBodyBarGraphBodyBuilder::Run", [&]() -> KVXResult {
    KVXResult r = KVX_S_OK;
    if (!(ioGraph.GetFlags() & 1u)) {
      r = RecomputeBodyNormals(*oBody);
      if (r < 0) return r;
    }
    KVXPolyBodyDefaultAttributes* attributes = KVXPolyBodyDefaultAttributes::Cast(oBody->GetAttributes());
    const unsigned char flags = ioGraph.GetFlags();
    // Each of the three flag bits switches on one dimension independently: 0x80 for 3, 0x40 for 2
    // and 0x20 for 1. A body whose attributes are of another kind is left as it is.
    if (attributes) {
      if (flags & 0x80u) attributes->SetDomainDimension(3, true);
      if (flags & 0x40u) attributes->SetDomainDimension(2, true);
      if (flags & 0x20u) attributes->SetDomainDimension(1, true);
    }
    return r;
  });
  if (result < 0) KVXPolyReleasePtr(oBody);
  return result;
}

// Appends iNbBodies new bodies and spreads the faces over them. Edges are switched off, and since
// body vertices are made only while adding edges, these bodies receive faces alone.
KVXResult KVXPolyBodyBarGraphBodyBuilder::Run(KVXPolyBodyBarGraph& ioGraph, KVXRawCollPV& ioBodies, unsigned iNbBodies,
                                              KVXMapOfIntToInt& iFaceToBody, Observer* iObserver) {
  const int first = ioBodies.Size() + 1;
  for (unsigned i = 0; i < iNbBodies; ++i) {
    KVXPolyBody* body = KVXPolyBody::NewNative();
    if (!body) return KVX_E_FAIL;
    ioBodies.Append(body);
  }
  KVXResult result = KVXPolyGuardedRun("KVXPolyBodyBarGraphBodyBuilder::Run", [&]() -> KVXResult {
    KVXRawCollPV bodies;
    // The observer sees only the new bodies, so the values of iFaceToBody count from 1 among
    // those. If ioBodies already held 2 and 3 are added, first is 3 and a value of 1 means
    // ioBodies[3].
    for (int i = first; i <= ioBodies.Size(); ++i) bodies.Append(ioBodies[i]);
    BodyBuildingObserver observer(ioGraph, bodies, &iFaceToBody, _useParentMap ? _parentMap : nullptr, nullptr,
                                  iObserver, false);
    KVXResult r = KVXPolyBodyBarGraphManifolds(0, 0, &observer).BuildManifoldCells(ioGraph);
    if (r < 0) return r;
    r = observer.GetResult();
    if (r >= 0 && !(ioGraph.GetFlags() & 1u)) {
      // Combining with OR keeps the sign bit, so a failure in one body is not hidden by a later
      // success.
      for (int i = 1; i <= bodies.Size(); ++i) r |= RecomputeBodyNormals(*static_cast<KVXPolyBody*>(bodies[i]));
    }
    return r;
  });
  if (result < 0) {
    for (int i = first; i <= ioBodies.Size(); ++i) {
      auto* body = static_cast<KVXPolyBody*>(ioBodies[i]);
      KVXPolyReleasePtr(body);
      // Only the local copy of the pointer was released, so the slot is cleared separately. The
      // list keeps its new length, with null entries in place of the failed bodies.
      ioBodies[i] = nullptr;
    }
  }
  return result;
}
