#include "KVXPolyBodyBarGraphBodyBuilder.h"

#include <cstdlib>
#include <memory>
#include <unordered_map>
#include <vector>

#include "KVXPolyBodyBarGraphManifolds.h"
#include "KVXPolyCompactMesh.h"
#include "KVXPolyMeshNormalComputer.h"
#include "KVXPolyRunGuard.h"
#include "KVXPolySurfaceVertex.h"

namespace {

using NodeTable = std::unordered_map<int, int>;  // node -> mesh vertex (negated once the face took its vertex)

// Recomputes a face mesh's normals from its own layers; 1 when it has not both.
KVXResult RecomputeMeshNormals(KVXIPolyMesh& ioMesh) {
  KVXIPolySurfaceVertexPositionConstLayer* positions = ioMesh.GetVertexPositionConstLayer();
  KVXIPolySurfaceVertexNormalLayer* normals = ioMesh.GetVertexNormalLayer();
  KVXResult result = 1;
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
    KVXIPolyMesh* mesh = surface ? surface->CastToPolyMesh() : nullptr;
    if (mesh) result = RecomputeMeshNormals(*mesh);
  }
  return result;
}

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
    _textureMode = (flags & 2u) ? 1 : ((flags & 4u) ? 2 : 0);
    _precision = (flags & 8u) ? 0 : 1;
  }
  ~BodyBuildingObserver() { KVXPolyReleasePtr(_mesh); }

  KVXResult GetResult() const { return _result; }

  void BeginFace(unsigned iParentCell, unsigned iCell) override {
    KVXPolyReleasePtr(_mesh);
    _face = nullptr;
    _nodeTable = nullptr;
    _patch.clear();
    _triangles.clear();
    int index = 1;
    if (_faceToBody) {
      const int* found = _faceToBody->Locate(static_cast<int>(iParentCell));
      index = found ? *found : 0;
    }
    _body = index >= 1 && index <= _bodies.Size() ? static_cast<KVXPolyBody*>(_bodies[index]) : nullptr;
    if (!_body) return;
    _parent = MapParent(iParentCell);
    _cell = iCell;
    if (_parentMap) {
      auto it = _faces.find(_parent);
      if (it != _faces.end()) {
        _face = it->second;
        _mesh = static_cast<KVXPolyCompactMesh*>(_face->GetSurface());
        _mesh->AddRef();
        _nodeTable = &_nodeTables[_face];
        return;
      }
    }
    _mesh = KVXPolyCompactMesh::New(_precision, 0, 0, true, false);
    if (!_mesh || _body->MakeFace(_mesh, _face) < 0) {
      _face = nullptr;
      KVXPolyReleasePtr(_mesh);
      _result = _result < 0 ? _result : KVX_E_FAIL;
      return;
    }
    _nodeTable = &_nodeTables[_face];
    _faces[_parentMap ? _parent : iCell] = _face;
    if (_caller) _caller->ReactToCellCreated(_parent, _face);
  }

  void AddTriangle(const unsigned iNodes[3]) override { _triangles.insert(_triangles.end(), iNodes, iNodes + 3); }

  void EndFace(const KVXSetOfInt& iNodes, const KVXSetOfInt&) override {
    KVXResult r = KVX_S_OK;
    if (_mesh && _face && _nodeTable) {
      r = FillMesh(iNodes);
      if (r >= 0) r = CopyPositions();
      if (r >= 0 && (_graph.GetFlags() & 1u)) r = CopyNormals();
      if (r >= 0 && _textureMode != 0) r = CopyTextures();
    }
    _triangles.clear();
    KVXPolyReleasePtr(_mesh);
    _patch.clear();
    if (r < 0 && _result >= 0) _result = r;
  }

  void BeginEdge(unsigned iParentCell, unsigned iCell) override {
    _parent = MapParent(iParentCell);
    _cell = iCell;
  }

  void AddEdge(const KVXRawCollint& iNodes, unsigned iFirstBar, unsigned iLastBar, unsigned iFace1,
               unsigned iFace2) override {
    if (!_buildEdges || _bodies.Size() < 1 || !_bodies[1] || iNodes.Size() < 2) return;
    KVXPolyBody& body = *static_cast<KVXPolyBody*>(_bodies[1]);
    const unsigned face1 = MapParent(iFace1), face2 = MapParent(iFace2);
    KVXPolyFace* f1 = FaceOf(face1);
    KVXPolyFace* f2 = face2 != face1 ? FaceOf(face2) : nullptr;
    KVXPolyEdge* edge = nullptr;
    const unsigned firstNode = static_cast<unsigned>(iNodes[1]),
                   lastNode = static_cast<unsigned>(iNodes[iNodes.Size()]);
    for (KVXPolyFace* face : {f1, f2}) {
      if (!face) continue;
      const bool second = face == f2;
      KVXPolyCompactSurfaceVertexLine* line = MakeLine(face, iNodes, second);
      KVXPolyVertex* start = FaceVertexAt(body, face, second ? lastNode : firstNode);
      KVXPolyVertex* end = FaceVertexAt(body, face, second ? firstNode : lastNode);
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
    return parent ? static_cast<unsigned>(*parent) : iTag;
  }

  KVXPolyFace* FaceOf(unsigned iTag) const {
    auto it = _faces.find(iTag);
    return it == _faces.end() ? nullptr : it->second;
  }

  KVXResult FillMesh(const KVXSetOfInt& iNodes) {
    const int n = iNodes.Size();
    const int m = static_cast<int>(_triangles.size() / 3);
    if (n == 0 || m == 0) return 1;
    if (_mesh->GetNbVertices() == 0) _mesh->Reserve(n, m);
    for (const int node : iNodes) {
      auto it = _nodeTable->find(node);
      int vertex = 0;
      if (it != _nodeTable->end()) {
        vertex = std::abs(it->second);
      } else {
        if (_mesh->AddEmptyVertex(vertex) < 0) return KVX_E_FAIL;
        (*_nodeTable)[node] = vertex;
      }
      _patch[node] = vertex;
    }
    for (std::size_t t = 0; t < _triangles.size(); t += 3) {
      int v[3];
      for (int k = 0; k < 3; ++k) {
        auto it = _patch.find(static_cast<int>(_triangles[t + static_cast<std::size_t>(k)]));
        if (it == _patch.end()) return KVX_E_FAIL;
        v[k] = it->second;
      }
      int added = 0;
      if (_mesh->AddTriangle(v[0], v[1], v[2], added) < 0) return KVX_E_FAIL;
    }
    return KVX_S_OK;
  }

  KVXResult CopyPositions() {
    const int frames = _frameLayers ? _graph.GetNbFrames() : 1;
    for (int f = 0; f < frames; ++f) {
      KVXIPolySurfaceVertexPositionLayer* layer =
          _frameLayers ? _frameLayers->GetPositionLayer(_face, f + 1) : _mesh->GetVertexPositionLayer();
      if (!layer) return KVX_E_FAIL;
      KVXResult r = KVX_S_OK;
      for (const auto& entry : _patch) {
        KVXMathPoint p;
        if (!_graph.GetNodePosition(f, static_cast<unsigned>(entry.first), p)) {
          r = KVX_E_FAIL;
          break;
        }
        layer->Set(entry.second, p);
        // The mesh itself holds the first frame.
        if (_frameLayers && f == 0) _mesh->SetVertexPosition(entry.second, p);
      }
      layer->Release();
      if (r < 0) return r;
    }
    return KVX_S_OK;
  }

  KVXResult CopyNormals() {
    const KVXPolyBodyBarGraphSurfaceLayers* layers = _graph.GetSurfaceLayers(_cell);
    const int frames = _frameLayers ? _graph.GetNbFrames() : 1;
    for (int f = 0; f < frames; ++f) {
      KVXIPolySurfaceVertexNormalLayer* target =
          _frameLayers ? _frameLayers->GetNormalLayer(_face, f + 1) : _mesh->GetVertexNormalLayer();
      if (!target) return KVX_E_FAIL;
      if (layers && layers->HasVertexNormalLayer(f)) {
        for (const auto& entry : _patch) {
          double n[3] = {0.0, 0.0, 0.0};
          const int s = layers->GetSurfaceVertex(static_cast<unsigned>(entry.first));
          if (!layers->GetNormal(f, s, n)) n[0] = n[1] = n[2] = 0.0;
          target->Set(entry.second, n[0], n[1], n[2]);
        }
      } else {
        KVXIPolySurfaceVertexPositionLayer* positions =
            _frameLayers ? _frameLayers->GetPositionLayer(_face, f + 1) : _mesh->GetVertexPositionLayer();
        if (positions) KVXPolyMeshNormalComputer::ComputeVertexNormals(*_mesh, *positions, *target);
        KVXPolyReleasePtr(positions);
      }
      target->Release();
    }
    return KVX_S_OK;
  }

  KVXResult CopyTextures() {
    const KVXPolyBodyBarGraphSurfaceLayers* layers = _graph.GetSurfaceLayers(_cell);
    if (!layers || layers->GetNbTextureLayers() < 1 || !layers->HasTextureLayer(1, 0)) return KVX_S_OK;
    if (!_mesh->HasVertexTextureCoordinates() && _mesh->CreateVertexTextureCoordinateLayer() < 0) return KVX_E_FAIL;
    KVXIPolySurfaceVertexTextureCoordinateLayer* target = _mesh->GetVertexTextureCoordinateLayer();
    if (!target) return KVX_E_FAIL;
    KVXResult r = KVX_S_OK;
    for (const auto& entry : _patch) {
      double uv[2] = {0.0, 0.0};
      const int s = layers->GetSurfaceVertex(static_cast<unsigned>(entry.first));
      if (!layers->GetTexture(1, 0, s, uv)) {
        uv[0] = uv[1] = 0.0;
        r = KVX_E_FAIL;
      }
      target->Set(entry.second, uv[0], uv[1]);
    }
    target->Release();
    return r;
  }

  KVXPolyCompactSurfaceVertexLine* MakeLine(KVXPolyFace* iFace, const KVXRawCollint& iNodes, bool iReverse) {
    NodeTable& table = _nodeTables[iFace];
    KVXPolyCompactSurfaceVertexLine* line =
        KVXPolyCompactSurfaceVertexLine::New(iFace->GetSurface(), iNodes.Size(), 0, 0);
    if (!line) return nullptr;
    const int n = iNodes.Size();
    for (int i = 1; i <= n; ++i) {
      auto it = table.find(iNodes[iReverse ? n + 1 - i : i]);
      if (it == table.end()) {
        line->Release();
        return nullptr;
      }
      line->SetVertex(i, std::abs(it->second));
    }
    return line;
  }

  KVXPolyVertex* FaceVertexAt(KVXPolyBody& ioBody, KVXPolyFace* iFace, unsigned iNode) {
    KVXPolyVertex*& vertex = _vertices[iNode];
    NodeTable& table = _nodeTables[iFace];
    auto it = table.find(static_cast<int>(iNode));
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
      it->second = -it->second;
    }
    if (!vertex && _caller) _caller->ReactToVertexFailure(iNode);
    return vertex;
  }

  // Turning from iBar around iNode (backwards, or forwards with the
  // clockwise side) to the first bar that leaves iFace, and its edge.
  KVXPolyEdge* NeighbourEdge(unsigned iNode, unsigned iBar, unsigned iFace, bool iForwards) const {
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
  std::unordered_map<unsigned, KVXPolyFace*> _faces;
  std::unordered_map<const KVXPolyFace*, NodeTable> _nodeTables;
  std::unordered_map<unsigned, KVXPolyVertex*> _vertices;
  std::unordered_map<unsigned, KVXPolyEdge*> _edges;
  KVXPolyBody* _body = nullptr;
  unsigned _parent = 0, _cell = 0;
  KVXResult _result = KVX_S_OK;
  std::vector<unsigned> _triangles;
  KVXPolyCompactMesh* _mesh = nullptr;
  KVXPolyFace* _face = nullptr;
  NodeTable* _nodeTable = nullptr;
  NodeTable _patch;
};

}  // namespace

KVXPolyBodyBarGraphBodyBuilder::KVXPolyBodyBarGraphBodyBuilder(unsigned char iBoundaryBarsMakeEdges,
                                                               unsigned char iBuildEdges, unsigned char iUseParentMap)
    : _boundaryBarsMakeEdges(iBoundaryBarsMakeEdges),
      _buildEdges(iBuildEdges),
      _useParentMap(iUseParentMap),
      _parentMap(nullptr) {}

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
    KVXResult r = KVXPolyBodyBarGraphManifolds(1, 1, &observer).BuildManifoldCells(ioGraph);
    if (r >= 0) r = observer.GetResult();
    if (r >= 0 && !(ioGraph.GetFlags() & 1u)) {
      r = 1;
      for (int f = 1; f <= oBody->GetNbFaces(); ++f) {
        KVXPolyFace* face = oBody->GetFace(f);
        KVXIPolyMesh* mesh = face->GetSurface() ? face->GetSurface()->CastToPolyMesh() : nullptr;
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
    for (int i = first; i <= ioBodies.Size(); ++i) bodies.Append(ioBodies[i]);
    BodyBuildingObserver observer(ioGraph, bodies, &iFaceToBody, _useParentMap ? _parentMap : nullptr, nullptr,
                                  iObserver, false);
    KVXResult r = KVXPolyBodyBarGraphManifolds(0, 0, &observer).BuildManifoldCells(ioGraph);
    if (r < 0) return r;
    r = observer.GetResult();
    if (r >= 0 && !(ioGraph.GetFlags() & 1u)) {
      for (int i = 1; i <= bodies.Size(); ++i) r |= RecomputeBodyNormals(*static_cast<KVXPolyBody*>(bodies[i]));
    }
    return r;
  });
  if (result < 0) {
    for (int i = first; i <= ioBodies.Size(); ++i) {
      auto* body = static_cast<KVXPolyBody*>(ioBodies[i]);
      KVXPolyReleasePtr(body);
      ioBodies[i] = nullptr;
    }
  }
  return result;
}
