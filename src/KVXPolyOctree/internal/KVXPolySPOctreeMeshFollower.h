#pragma once
// The mesh observer behind KVXPolySPOctreePartition::FollowMeshEdits.
//
// Triangles are taken out of the tree while they still have the geometry
// they were sorted with and put back once the edit is done:
//   - added and removed triangles directly (after the add, before the removal);
//   - a triangle whose corner is about to change (ReactToUpdateTriangle) is
//     taken out at once and put back at the next notification, by which time
//     the mesh has applied the change (splits, flips and merges all end with
//     a notification of their own);
//   - a moved vertex is told only afterwards, so the follower keeps the
//     position of every vertex as last seen and takes the vertex's triangles
//     out with the old position before putting them back with the new one;
//   - compaction renumbers the stored triangles.
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXIPolyMeshObserver.h"

class KVXPolySPOctreePartition;

class KVXPolySPOctreeMeshFollower final : public KVXIPolyMeshObserver {
 public:
  // One reference to the caller; null when memory runs out.
  static KVXPolySPOctreeMeshFollower* New(KVXPolySPOctreePartition* iPartition, const KVXIPolyMesh* iMesh);

  // Records the vertex positions and registers on the mesh (holding a
  // reference on it until Stop).
  KVXResult Start();
  // Unregisters, forgets the partition and releases the mesh.
  void Stop();
  KVXResult GetStatus() const { return _status; }

  KVXResult ReactToAddVertex(int iVertex) override;
  KVXResult PrepareToRemoveVertex(int iVertex) override;
  KVXResult ReactToMoveVertex(int iVertex) override;
  KVXResult PrepareToMergeVertices(int iKeptVertex, int iRemovedVertex) override;
  KVXResult ReactToMergeVertices(int iKeptVertex, int iRemovedVertex) override;
  KVXResult ReactToAddTriangle(int iVertexA, int iVertexB, int iVertexC, int iTriangle) override;
  KVXResult PrepareToRemoveTriangle(int iTriangle) override;
  KVXResult ReactToUpdateTriangle(int iTriangle1, int iTriangle2, int iVertex1, int iVertex2) override;
  KVXResult ReactToSplitTriangle(int iTriangle, int iTriangle1, int iTriangle2) override;
  KVXResult ReactToSplitBar(int iVertexA, int iVertexB, int iNewVertex) override;
  KVXResult ReactToFlipBar(int iVertexA, int iVertexB, int iTriangle1, int iTriangle2) override;
  KVXResult ReactToReverseTriangle(int iTriangle) override;
  KVXResult ReactToCompact(const KVXRawCollint& iVertexMap, const KVXRawCollint& iTriangleMap) override;

 private:
  KVXPolySPOctreeMeshFollower(KVXPolySPOctreePartition* iPartition, const KVXIPolyMesh* iMesh)
      : _partition(iPartition), _mesh(iMesh) {}
  ~KVXPolySPOctreeMeshFollower() override;

  // Puts back the triangles taken out for an update.
  void Flush();
  void Note(KVXResult iResult);
  void NoteRemoval(KVXResult iResult);
  void StorePosition(int iVertex);
  bool GetStoredPosition(int iVertex, KVXMathPoint& oPosition) const;

  KVXPolySPOctreePartition* _partition;
  const KVXIPolyMesh* _mesh;
  bool _registered = false;
  // Three doubles per vertex, vertex v at 3 (v - 1).
  std::vector<double> _positions;
  std::vector<int> _pending;
  KVXResult _status = KVX_S_OK;
};
