#pragma once
// Copies the triangles of one mesh, all of them or a given list, into another
// mesh, optionally moving the vertices by a transformation, and keeps the
// correspondences between source and copied vertices and triangles.
//
// Only the vertices used by the copied triangles are copied; new vertices are
// numbered in the order the copied triangles first use them. The target may
// already hold vertices and triangles: the maps are sized by the index range
// the target reaches, so the copy is appended. The source is never edited.
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXMathTransformation.h"
#include "KVXRawCollint.h"

class KVXPolyMeshCopyOper {
 public:
  KVXPolyMeshCopyOper() = default;
  ~KVXPolyMeshCopyOper() = default;
  KVXPolyMeshCopyOper(const KVXPolyMeshCopyOper&) = delete;
  KVXPolyMeshCopyOper& operator=(const KVXPolyMeshCopyOper&) = delete;

  // Copies the listed triangles of iSource into ioTarget, in list order (an
  // entry of 0 is skipped; a triangle listed twice is copied twice, its
  // vertices once). False for a null mesh, an empty list (with the line "Error
  // In Copy because triangleList.Size() = n"), or an entry that is not a
  // triangle of the source or names a vertex outside the vertex range.
  bool Run(const KVXIPolyMesh* iSource, const KVXRawCollint& iTriangles, KVXIPolyMesh* ioTarget);
  // Copies every triangle of iSource, in its iterator's order. False for a
  // null mesh, a source without triangles (line "Error In Copy because
  // iPolyMesh->GetNbTriangles() = n") or without a triangle iterator.
  bool Run(const KVXIPolyMesh* iSource, KVXIPolyMesh* ioTarget);

  // Later runs move every copied position by the transformation (not owned: it
  // must outlive the runs). A null pointer is ignored.
  void SetPosition(KVXMathTransformation* iTransformation);
  // When set, the vertex range of a run is the largest index the source's
  // vertex iterator meets instead of its GetMaxVertexIndex.
  void ForceComputeVertexRange(unsigned char iForce) { _forceComputeVertexRange = iForce != 0; }

  // The target index of source vertex iOld, 0 when it was not copied or lies
  // outside the vertex range of the last run.
  int GetNewVertex(int iOld) const;
  // The source vertex of target vertex iNew, 0 when iNew was not made by the
  // last run.
  int GetOldVertex(int iNew) const;
  // The source triangle of the k-th triangle the last run considered (k from
  // 1), 0 for a skipped entry or k out of range.
  int GetOldNumTriangle(int iK) const;
  // The number of vertices the last run copied.
  int GetNbNewVertices() const { return _newCount; }

 private:
  // Vertex range of the source for the next run.
  int VertexRange(const KVXIPolyMesh& iSource) const;
  // Empties and sizes the maps for a run over iRange source vertices; false
  // when iRange < 1.
  bool PrepareMaps(int iRange);
  // Reserves room in ioTarget and the reverse map for a run that adds up to
  // iVertices vertices and iTriangles triangles.
  void Reserve(KVXIPolyMesh& ioTarget, int iVertices, int iTriangles);
  // Copies triangle iTriangle (and its unmapped vertices); false on bad input.
  bool CopyTriangle(const KVXIPolyMesh& iSource, int iTriangle, KVXIPolyMesh& ioTarget);

  std::vector<int> _oldToNew;   // entry x - 1: target index of source vertex x
  int _newCount = 0;
  std::vector<int> _newToOld;   // entry w - 1: source vertex of target vertex w
  KVXMathTransformation* _transformation = nullptr;
  bool _transformationSet = false;
  bool _forceComputeVertexRange = false;
  std::vector<int> _triangleMap;  // entry k - 1: source of the k-th considered triangle
};
