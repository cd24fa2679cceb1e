#pragma once
// Closest triangle of a mesh to a query point, with the location of the
// closest point on that triangle and its barycentric weights: by brute force
// over the triangles a triangle iterator yields, or through the octree
// accelerator (KVXPolyPointMeshDistanceAccelerator) for large meshes.
//
// The result's distance is the squared Euclidean distance. The closest point
// is w1 P1 + w2 P2 + w3 P3, with P1, P2, P3 the positions of the triangle's
// vertices in the order KVXIPolyMesh::GetTriangle gives them. Location codes
// (KVXPolyPointTriangleDistance): 0 inside, 1 bar P1-P2, 2 bar P2-P3, 3 bar
// P1-P3, 4 at P1, 5 at P2, 6 at P3, 7 not located (nothing evaluated).
//
// Both runs are const and keep their working state on the stack: one operator
// may serve several threads when no observer is set.
#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"
#include "KVXResult.h"

class KVXPolyPointMeshDistanceAccelerator;
class KVXPolyPointMeshDistanceObserver;
class KVXechExt;

class KVXPolyPointMeshDistance {
 public:
  // The caller's record; the constructor sets the "nothing found" defaults.
  struct Result {
    int triangle = 0;         // closest triangle, 0 when none was found
    double distance = -1.0;   // squared distance to it
    int location = 7;         // location code of the closest point
    double weights[3] = {2.0, 2.0, 2.0};
  };

  // The two tolerances go unchanged to KVXPolyPointTriangleDistance: a
  // location tolerance (a length: the closest point counts as at a vertex or
  // on a bar within it) and a flatness tolerance (a length: a triangle whose
  // smallest height is at most this is handled as its bars). Registers with
  // the platform's record/replay hooks under "KVXPolyPointMeshDistance".
  KVXPolyPointMeshDistance(double iFirstTolerance, double iSecondTolerance);
  // Tells the observer ReactToDestruction. The observer stays its owner's
  // unless the platform's record/replay monitoring is off for this class or
  // playback is on; then the destructor deletes it.
  virtual ~KVXPolyPointMeshDistance();
  // A copy shares the observer but never owns it: destroying a copy neither
  // deletes the observer nor releases an extension. The target of an
  // assignment likewise shares the source's observer without owning it (until
  // SetObserver gives it one of its own), and keeps its own extension.
  KVXPolyPointMeshDistance(const KVXPolyPointMeshDistance& iOther);
  KVXPolyPointMeshDistance& operator=(const KVXPolyPointMeshDistance& iOther);

  void SetObserver(KVXPolyPointMeshDistanceObserver* iObserver) {
    _observer = iObserver;
    _observerShared = false;
  }
  KVXPolyPointMeshDistanceObserver* GetObserver() const { return _observer; }
  double GetFirstTolerance() const { return _firstTolerance; }
  double GetSecondTolerance() const { return _secondTolerance; }

  // Brute force over the triangles iTriangles yields (from Begin to End).
  // Resets the result's triangle, distance and location (not its weights),
  // then keeps the first triangle of strictly smallest distance. A triangle
  // whose vertices, positions or distance cannot be read is skipped.
  // Returns 0 when a triangle was found; 1 when none was (empty iterator, or a
  // mesh without a vertex-position layer), the result then at its reset
  // values; the negative code of the last triangle visited when reading or
  // measuring it failed, even though an earlier triangle may be kept.
  // Observer: ReactToRunStart, ReactToSetPoint, ReactToSetMesh, then after the
  // search ReactToRunEnd and ReactToResult.
  KVXResult Run(const KVXMathPoint& iPoint, const KVXIPolyMesh& iMesh, KVXIPolyMeshTriangleIterator& iTriangles,
                Result& oResult) const;

  // Through an accelerator built on the mesh: returns what
  // KVXPolyPointMeshDistanceAccelerator::Run returns (0 found, 1 nothing to
  // find in the octree; negative on failure: KVX_E_OUTOFMEMORY for a mesh
  // without triangles, KVX_E_INVALIDARG for a non-finite point).
  // Observer: ReactToSetPoint, ReactToSetMesh, ReactToRunStart, then after the
  // search ReactToResult and ReactToRunEnd.
  KVXResult Run(const KVXMathPoint& iPoint, const KVXPolyPointMeshDistanceAccelerator& iAccelerator,
                Result& oResult) const;

 private:
  double _firstTolerance;
  double _secondTolerance;
  KVXPolyPointMeshDistanceObserver* _observer;
  KVXechExt* _extension;
  // False for copies: only the object the hook registered runs its destruction half.
  bool _registered;
  // True while the observer is another object's (taken by copy or assignment).
  bool _observerShared;
};
