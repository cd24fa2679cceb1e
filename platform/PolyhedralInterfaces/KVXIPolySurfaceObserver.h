#pragma once
// Observer of a surface's edits. A surface tells every registered observer of
// every edit, in registration order; the answers are not used by the surface.
// Every notification does nothing by default, so an observer overrides only
// what it follows. The surface holds a reference on each registered observer
// until it is unregistered or the surface is destroyed.
//
// When each notification comes, relative to the edit:
//   ReactToAddVertex(v)               after v exists with its position
//   PrepareToRemoveVertex(v)          before v is removed (v is unreferenced)
//   ReactToMoveVertex(v)              after v's position changed
//   PrepareToMergeVertices(k, r)      before r is merged into k (k is kept)
//   ReactToMergeVertices(k, r)        after the merge: r is then unreferenced
//   ReactToAddTriangle(a, b, c, t)    after t = (a, b, c) exists
//   PrepareToRemoveTriangle(t)        before t is removed
//   ReactToUpdateTriangle(t1, t2, v1, v2)
//                                     before the corner of t1 holding v1 is
//                                     made to hold v2, the result being t2
//                                     (t1 == t2 for every edit of this mesh):
//                                     t1 still reads with v1 when told
//   ReactToSplitTriangle(t, t1, t2)   after t was cut in two: t1 and t2 are the
//                                     halves (t1 == t, which keeps its number)
//   ReactToSplitBar(a, b, v)          after every triangle on bar (a, b) was cut
//                                     at the new vertex v
//   ReactToFlipBar(a, b, t1, t2)      after the bar (a, b) shared by t1 and t2
//                                     was replaced by the other diagonal
//   ReactToReverseTriangle(t)         after t's orientation was reversed
//   ReactToCompact(vmap, tmap)        after renumbering: vmap[old] and tmap[old]
//                                     give the new indices (0 for none)
#include "KVXPolyRefCounted.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXIPolySurfaceObserver : public KVXPolyRefCounted {
 public:
  virtual KVXResult ReactToAddVertex(int iVertex);
  virtual KVXResult PrepareToRemoveVertex(int iVertex);
  virtual KVXResult ReactToMoveVertex(int iVertex);
  virtual KVXResult PrepareToMergeVertices(int iKeptVertex, int iRemovedVertex);
  virtual KVXResult ReactToMergeVertices(int iKeptVertex, int iRemovedVertex);
  virtual KVXResult ReactToAddTriangle(int iVertexA, int iVertexB, int iVertexC, int iTriangle);
  virtual KVXResult PrepareToRemoveTriangle(int iTriangle);
  virtual KVXResult ReactToUpdateTriangle(int iTriangle1, int iTriangle2, int iVertex1, int iVertex2);
  virtual KVXResult ReactToSplitTriangle(int iTriangle, int iTriangle1, int iTriangle2);
  virtual KVXResult ReactToSplitBar(int iVertexA, int iVertexB, int iNewVertex);
  virtual KVXResult ReactToFlipBar(int iVertexA, int iVertexB, int iTriangle1, int iTriangle2);
  virtual KVXResult ReactToReverseTriangle(int iTriangle);
  virtual KVXResult ReactToCompact(const KVXRawCollint& iVertexMap, const KVXRawCollint& iTriangleMap);

 protected:
  ~KVXIPolySurfaceObserver() override = default;
};
