#pragma once
// The platform's concrete triangle mesh.
//
// Indices start at 1; removed vertices and triangles leave gaps until Compact.
// Non-manifold bars (three or more triangles) and non-manifold vertices are
// allowed, and so are duplicate triangles. Every triangle has a tag (0 unless
// given). Normals, texture coordinates, tangents and binormals are optional
// per-vertex layers made on request.
//
// Storage: positions and a live flag per vertex; three vertex indices and a tag
// per triangle; and, for adjacency, one linked list per vertex of the triangle
// corners on it (a first corner per vertex, a next corner per corner, corner
// c = 3 * (t - 1) + k being corner k of triangle t). Local queries and edits cost
// O(valence); a closed mesh without layers costs under 100 bytes per triangle.
//
// Choices this mesh makes where the interface leaves room:
// - "First" triangle on a bar (neighbours, GetBarTriangles) is the one of
//   smallest index; lists of triangles come in increasing index order, lists
//   of vertices around a vertex in increasing vertex order.
// - Bad or removed indices give KVX_E_INVALIDARG (false or 0 for the bool and
//   count queries); valid vertices that form no bar give KVX_E_FAIL, and so do
//   refused FlipBar and a RemoveVertex of a referenced vertex.
// - MergeVertices(k, r) tells PrepareToMergeVertices(k, r), then
//   PrepareToRemoveTriangle for each triangle holding both (increasing), then
//   ReactToUpdateTriangle(t, t, r, k) before each corner of r moves (increasing
//   t), then ReactToMergeVertices(k, r).
// - SplitBar(a, b) tells ReactToAddVertex(n); then, for each triangle t on the
//   bar in increasing order: ReactToUpdateTriangle(t, t, b, n) (t keeps its
//   number as the half holding a), ReactToAddTriangle for the new half t2 (t's
//   corners in t's order with a replaced by n, t's tag), ReactToSplitTriangle(t,
//   t, t2); finally ReactToSplitBar(a, b, n). Normals, tangents and binormals
//   of n are the normalised mean of a's and b's, texture coordinates the mean.
// - FlipBar(a, b), with t1 running a->b as (a, b, c) and t2 as (b, a, d), tells
//   ReactToUpdateTriangle(t1, t1, b, d), ReactToUpdateTriangle(t2, t2, a, c),
//   then ReactToFlipBar(a, b, t1, t2).
// - SetTriangle tells PrepareToRemoveTriangle(t) then ReactToAddTriangle; Clear
//   (and Build over a non-empty mesh) tells PrepareToRemoveTriangle for every
//   triangle, then PrepareToRemoveVertex for every vertex, increasing.
// - Compact always tells ReactToCompact, even when nothing moved.
// - Observers registered during a notification are told from the next one on;
//   one unregistered during a notification is not told of it any further.
// - Reserve takes total counts (like std::vector::reserve).
#include <cstdint>
#include <memory>
#include <vector>

#include "KVXIPolyMesh.h"

class KVXPolyMeshImpl : public KVXIPolyMesh {
 public:
  KVXPolyMeshImpl();
  // A new mesh with a reference count of 1.
  static KVXPolyMeshImpl* New();
  // A new mesh (reference count 1) sized for iNbVertices vertices and
  // iNbTriangles triangles (Reserve; 0 for none), with a texture-coordinate
  // layer when iWithTextureCoordinates is not 0. Null when memory runs out.
  static KVXPolyMeshImpl* New(int iNbVertices, int iNbTriangles, int iWithTextureCoordinates);
  // The concrete mesh behind an interface pointer, null when iMesh is null or
  // another kind of mesh (no reference taken).
  static KVXPolyMeshImpl* Cast(KVXIPolyMesh* iMesh) { return dynamic_cast<KVXPolyMeshImpl*>(iMesh); }
  static const KVXPolyMeshImpl* Cast(const KVXIPolyMesh* iMesh) { return dynamic_cast<const KVXPolyMeshImpl*>(iMesh); }
  static KVXPolyMeshImpl* Cast(KVXIPolySurface* iSurface) { return dynamic_cast<KVXPolyMeshImpl*>(iSurface); }
  static const KVXPolyMeshImpl* Cast(const KVXIPolySurface* iSurface) {
    return dynamic_cast<const KVXPolyMeshImpl*>(iSurface);
  }

  KVXPolyMeshImpl(const KVXPolyMeshImpl&) = delete;
  KVXPolyMeshImpl& operator=(const KVXPolyMeshImpl&) = delete;

  // Optional layers: made on request (zero vectors or coordinates for existing
  // vertices), dropped with the Remove variants.
  KVXResult CreateVertexNormalLayer();
  KVXResult CreateVertexTextureCoordinateLayer();
  KVXResult CreateVertexTangentLayer();
  KVXResult CreateVertexBinormalLayer();
  void RemoveVertexNormalLayer();
  void RemoveVertexTextureCoordinateLayer();
  bool HasVertexNormals() const;
  bool HasVertexTextureCoordinates() const;
  // Makes the texture-coordinate layer under the name iName, with the tangent
  // and binormal layers that go with it (each made unless present). KVX_E_FAIL
  // when the mesh has a texture-coordinate layer already, KVX_E_POINTER for a
  // null name; nothing is left made on failure.
  KVXResult AddVertexTextureCoordLayer(const char* iName);
  // Name given to the texture-coordinate layer ("" when made without one).
  const char* GetVertexTextureCoordLayerName() const;

  // Attributes (see KVXPolyAttribute): the mesh holds each one with a
  // reference and tells it of every edit as a registered observer. Adding
  // refuses (KVX_E_FAIL) an attribute when one of its kind is held; removing
  // answers KVX_S_FALSE when none of that kind is held.
  KVXResult AddAttribute(KVXPolyAttribute* iAttribute);
  KVXResult RemoveAttribute(int iKind);
  KVXPolyAttribute* GetAttribute(int iKind) const override;

  // Builds from arrays: iPositions holds 3 * iNbVertices doubles, iTriangles
  // 3 * iNbTriangles vertex indices from 1. Replaces the content (observers are
  // told of every vertex and triangle added). A bad index fails before anything
  // is changed.
  KVXResult Build(const double* iPositions, int iNbVertices, const int* iTriangles, int iNbTriangles);
  // Removes every vertex and triangle and resets the index counters.
  void Clear();

  // KVXIPolySurface
  KVXIPolyMesh* CastToPolyMesh() override { return this; }
  const KVXIPolyMesh* CastToPolyMesh() const override { return this; }
  int GetNbVertices() const override;
  int GetNbFacets() const override;
  int GetMaxVertexIndex() const override;
  int GetMaxFacetIndex() const override;
  bool IsVertex(int iVertex) const override;
  bool IsFacet(int iFacet) const override;
  bool IsVertexReferenced(int iVertex) const override;
  KVXResult GetFacetVertices(int iFacet, KVXRawCollint& oVertices) const override;
  KVXResult GetVertices(KVXRawCollint& oVertices) const override;
  KVXResult GetVertexPosition(int iVertex, KVXMathPoint& oPosition) const override;
  KVXResult SetVertexPosition(int iVertex, const KVXMathPoint& iPosition) override;
  KVXResult GetBoundingBox(KVXMathBox& oBox) const override;
  KVXResult AddVertex(const KVXMathPoint& iPosition, int& oVertex) override;
  KVXResult AddEmptyVertex(int& oVertex) override;
  KVXResult RemoveVertex(int iVertex) override;
  KVXResult MergeVertices(int iKeptVertex, int iRemovedVertex) override;
  KVXResult SplitBar(int iVertexA, int iVertexB, int& oNewVertex) override;
  KVXResult Compact() override;
  KVXResult Reserve(int iNbVertices, int iNbFacets) override;
  KVXResult CompleteUpdate() override;
  KVXIPolySurfaceVertexIterator* GetVertexIterator() const override;
  KVXIPolySurfaceFacetIterator* GetFacetIterator() const override;
  KVXIPolySurfaceVertexPositionLayer* GetVertexPositionLayer() override;
  KVXIPolySurfaceVertexPositionConstLayer* GetVertexPositionConstLayer() const override;
  KVXIPolySurfaceVertexNormalLayer* GetVertexNormalLayer() override;
  KVXIPolySurfaceVertexNormalConstLayer* GetVertexNormalConstLayer() const override;
  KVXIPolySurfaceVertexTextureCoordinateLayer* GetVertexTextureCoordinateLayer() override;
  KVXIPolySurfaceVertexTextureCoordinateConstLayer* GetVertexTextureCoordinateConstLayer() const override;
  KVXIPolySurfaceVertexTangentLayer* GetVertexTangentLayer() override;
  KVXIPolySurfaceVertexTangentConstLayer* GetVertexTangentConstLayer() const override;
  KVXIPolySurfaceVertexBinormalLayer* GetVertexBinormalLayer() override;
  KVXIPolySurfaceVertexBinormalConstLayer* GetVertexBinormalConstLayer() const override;
  KVXResult RegisterObserver(KVXIPolySurfaceObserver* iObserver) const override;
  KVXResult UnregisterObserver(KVXIPolySurfaceObserver* iObserver) const override;

  // KVXIPolyMesh
  int GetNbTriangles() const override;
  int GetMaxTriangleIndex() const override;
  bool IsTriangle(int iTriangle) const override;
  using KVXIPolyMesh::GetTriangle;
  KVXResult GetTriangle(int iTriangle, int oVertices[3]) const override;
  KVXResult GetTriangleNeighbors(int iTriangle, int oNeighbors[3]) const override;
  KVXResult GetTriangleAndNeighbors(int iTriangle, int oVertices[3], int oNeighbors[3]) const override;
  KVXResult GetBarTriangles(int iVertexA, int iVertexB, int& oTriangle1, int& oTriangle2) const override;
  // GetBarTriangles' choice from the first two triangles met running a -> b
  // (iForward) and b -> a (iBackward), 0 where fewer: one of each way, else
  // the first two running one way; on a bar of one triangle, the second for
  // one running a -> b, the first for one running b -> a. False when the bar
  // has none.
  static bool PickBarTriangles(const int iForward[2], const int iBackward[2], int& oTriangle1, int& oTriangle2) {
    if (!iForward[0] && !iBackward[0]) return false;
    if (iForward[0] && iBackward[0]) {
      oTriangle1 = iForward[0];
      oTriangle2 = iBackward[0];
    } else if (iForward[0]) {
      oTriangle1 = iForward[0];
      oTriangle2 = iForward[1];
    } else if (iBackward[1]) {
      // Two triangles running b -> a: both are handed out, in index order.
      oTriangle1 = iBackward[0];
      oTriangle2 = iBackward[1];
    } else {
      oTriangle2 = iBackward[0];
    }
    return true;
  }
  KVXResult GetTrianglesAroundBar(int iVertexA, int iVertexB, KVXRawCollint& oTriangles) const override;
  KVXResult GetTrianglesAroundVertex(int iVertex, KVXRawCollint& oTriangles) const override;
  KVXResult GetVerticesAroundVertex(int iVertex, KVXRawCollint& oVertices) const override;
  KVXResult GetTriangles(KVXRawCollint& oTriangles) const override;
  KVXResult GetBar(int iTriangle, int iSide, int& oVertexA, int& oVertexB) const override;
  KVXResult GetSharedBar(int iTriangle1, int iTriangle2, int& oVertexA, int& oVertexB) const override;
  int GetNbTrianglesAroundBar(int iVertexA, int iVertexB) const override;
  bool IsBar(int iVertexA, int iVertexB) const override;
  bool IsBoundaryBar(int iVertexA, int iVertexB) const override;
  bool IsManifoldBar(int iVertexA, int iVertexB) const override;
  bool IsBoundaryVertex(int iVertex) const override;
  bool IsManifoldVertex(int iVertex) const override;
  int GetTriangleTag(int iTriangle) const override;
  KVXResult SetTriangleTag(int iTriangle, int iTag) override;
  KVXResult GetTrianglePositions(int iTriangle, KVXMathPoint oPositions[3]) const override;
  KVXResult AddTriangle(int iVertexA, int iVertexB, int iVertexC, int& oTriangle) override;
  KVXResult AddTriangleWithTag(int iVertexA, int iVertexB, int iVertexC, int iTag, int& oTriangle) override;
  KVXResult RemoveTriangle(int iTriangle, int iRemoveVertices = 0) override;
  KVXResult SetTriangle(int iTriangle, int iVertexA, int iVertexB, int iVertexC) override;
  KVXResult ReverseTriangle(int iTriangle) override;
  KVXResult FlipBar(int iVertexA, int iVertexB) override;
  KVXIPolyMeshTriangleIterator* GetTriangleIterator() const override;
  KVXIPolyMeshTriangleVertexIterator* GetTriangleVertexIterator() const override;

  // Whether an observer (an attribute included) is registered: edits then
  // owe it their notifications one by one.
  bool IsObserved() const;

  // Bulk edit for passes that rewrite a large part of a mesh no observer
  // watches: appends iNbVertices vertices at iPositions (3 doubles each, 0 in
  // every optional layer), then iNbTriangles triangles (iTriangles: 3 vertices
  // each, which may name the vertices just appended; iTags: one tag each, null
  // for 0), then removes the iNbRemoved triangles of iRemoved (triangles of
  // the mesh before the call). The mesh ends as the same AddVertex,
  // AddTriangleWithTag and RemoveTriangle(t, 0) calls would leave it, indices,
  // corner lists and array capacities included, for one write of each corner.
  // KVX_E_FAIL when an observer is registered; KVX_E_INVALIDARG for a negative
  // count, a vertex that is not in the mesh, a triangle with a repeated vertex,
  // or a removal of a triangle not in the mesh or listed twice; KVX_E_POINTER
  // for a null array with a positive count; KVX_E_OUTOFMEMORY when the indices
  // would overflow or memory runs out. Nothing is changed on failure.
  KVXResult AddAndRemoveInBulk(const double* iPositions, int iNbVertices, const int* iTriangles, const int* iTags,
                               int iNbTriangles, const int* iRemoved, int iNbRemoved);

  // Bytes held by the mesh's arrays (for memory measurements).
  std::size_t GetMemoryFootprint() const;

  // Read-only views of the storage for whole-mesh scans, valid until the next
  // edit. Corner c = 3 * (t - 1) + k holds vertex k of triangle t (0 at the
  // three corners of a removed triangle), 3 * GetMaxTriangleIndex() entries.
  // The corners on vertex v start at GetFirstCorners()[v - 1] and go on through
  // GetNextCorners()[c] in increasing order, -1 ending the list;
  // GetVertexLiveFlags()[v - 1] is not 0 for a vertex of the mesh. Null when
  // the mesh has no triangle (corners) or no vertex index (vertex arrays).
  // GetVertexPositions()[3 * (v - 1) + a] is coordinate a of vertex v (stale
  // on a removed vertex).
  const int* GetCornerVertices() const;
  const int* GetNextCorners() const;
  const int* GetFirstCorners() const;
  // GetLastCorners()[v - 1] is the last corner of v's list (-1 when empty):
  // every corner on v lies between the first and the last.
  const int* GetLastCorners() const;
  const unsigned char* GetVertexLiveFlags() const;
  const double* GetVertexPositions() const;

 protected:
  ~KVXPolyMeshImpl() override;

 private:
  struct Storage;
  std::unique_ptr<Storage> _s;
};
