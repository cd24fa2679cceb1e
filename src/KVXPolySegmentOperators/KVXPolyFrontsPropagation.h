#pragma once
// Fronts of vertices grown from seed triangles by a distance propagation.
//
// KVXPolyFrontsPropagation holds the fronts (sub-sets of a cover, a vertex
// possibly in several) and, per (vertex, front), a state and a distance:
// state 0 untouched, 1 queued with a tentative distance, 2 accepted.
// KVXPolyFrontsPropagator runs the propagation for one mesh: the seed's
// vertices start at distance 0; the cheapest queued vertex is accepted next
// and its neighbours' tentative distances are computed across the triangles
// around them. With fitting, the cost per unit length at a vertex is its
// squared normal deviation (n . N_f - 1)^2 from the front's normal, and the
// propagation stops as soon as the cheapest vertex deviates more than
// MaxFitting.
#include <vector>

#include "KVXIPolyIntIterator.h"
#include "KVXMathVector.h"
#include "KVXPolyElementsPatch.h"
#include "KVXPolyIntegerSetCover.h"
#include "KVXPolyMeshSegmentParameters.h"
#include "KVXPolyPagedArray.h"
#include "KVXPolyPatchManagers.h"
#include "KVXPolyPriorityQueue.h"
#include "KVXPolySegmentMeshAccessor.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyFrontsPropagation {
 public:
  struct VertexData {
    int state = 0;
    double distance;
  };

  // iSize is the largest vertex index of the mesh. Without iCover the
  // propagation makes and owns one.
  KVXPolyFrontsPropagation(int iSize, KVXPolyIntegerSetCover* iCover);
  ~KVXPolyFrontsPropagation();
  KVXPolyFrontsPropagation(const KVXPolyFrontsPropagation&) = delete;
  KVXPolyFrontsPropagation& operator=(const KVXPolyFrontsPropagation&) = delete;

  // A new empty front; oFront receives its index. KVX_E_FAIL without cover manager.
  KVXResult AddFront(int& oFront);
  KVXResult RemoveFront(int iFront);
  // The front (null for a removed one); KVX_E_FAIL out of range.
  KVXResult GetFront(int iFront, KVXPolyVerticesFront*& oFront) const;
  // A new iterator over the vertices of a front, which the caller deletes.
  KVXResult GetFrontVertices(int iFront, KVXIPolyIntIterator*& oIterator) const;
  int GetNbFronts() const;
  // The fronts holding the vertex, replacing the list's content.
  KVXResult GetVertexFronts(int iVertex, KVXRawCollint& oFronts) const;
  bool IsVertexInFront(int iVertex, int iFront) const;
  // Puts the vertex into the front (iFront != 0) unless it lies there already.
  KVXResult SetVertexFront(int iVertex, int iFront);

  // Record of (vertex, front), made on first write. KVX_E_FAIL when iVertex < 1.
  KVXResult SetVertexDistance(int iVertex, int iFront, double iDistance);
  KVXResult SetVertexState(int iVertex, int iFront, int iState);
  // KVXMathInfinite / 0 for a pair without record.
  double VertexDistance(int iVertex, int iFront) const;
  int VertexState(int iVertex, int iFront) const;

  // Removes every front and empties the queue; the vertex records stay.
  KVXResult Initialize();

  KVXPolyPriorityQueue2* Queue() const { return _queue; }
  KVXPolyIntegerSetCover* Cover() const { return _cover; }
  int GetSize() const { return _size; }
  double GetMaxDistance() const { return _maxDistance; }
  void SetMaxDistance(double iDistance) { _maxDistance = iDistance; }
  int GetLastAttributed() const { return _lastAttributed; }
  void SetLastAttributed(int iVertex) { _lastAttributed = iVertex; }

 private:
  // Records of one vertex: the first front inline (most vertices see one),
  // further fronts in a small list made on demand.
  struct Entry {
    int front;
    VertexData data;
  };
  struct VertexRecords {
    Entry first;
    std::vector<Entry>* more;
  };
  const VertexData* FindVertexData(int iVertex, int iFront) const;
  VertexData* GetVertexDataWithAlloc(int iVertex, int iFront);

  KVXPolyIntegerSetCover* _cover = nullptr;
  KVXPolyIntegerSetCover* _ownCover = nullptr;
  KVXPolyCoverManager* _coverManager = nullptr;
  int _size = 0;
  KVXPolyPagedArray<VertexRecords> _vertexData;
  KVXPolyPriorityQueue2* _queue = nullptr;
  double _maxDistance = 0.0;
  int _lastAttributed = 0;
};

class KVXPolyFrontsPropagator {
 public:
  // Neither the accessor nor the parameters are owned; both must outlive the propagator.
  KVXPolyFrontsPropagator(const KVXPolySegmentMeshAccessor& iAccessor, const KVXPolyMeshSegmentParameters& iParameters);
  virtual ~KVXPolyFrontsPropagator() = default;

  // Queues or lowers the tentative distances of the neighbours of iVertex in
  // iFront. KVX_E_FAIL when the propagation has no queue.
  KVXResult UpdateNeighbors(int iVertex, int iFront, bool iFitting, KVXPolyFrontsPropagation& ioPropagation) const;
  // Accepts queued vertices cheapest first, at most 2 * size + 1 of them.
  // KVX_E_FAIL when the propagation has no queue.
  KVXResult Propagate(KVXPolyFrontsPropagation& ioPropagation, bool iFitting, bool iStopAtInfinite) const;

  // Tentative distance of iVertex in iFront across one triangle, from its
  // accepted other vertices; KVXMathInfinite when none is accepted.
  double TriangleUpdate(int iTriangle, int iVertex, int iFront, double iCost,
                        const KVXPolyFrontsPropagation& iPropagation) const;
  // Smallest TriangleUpdate over the triangles around the vertex.
  double VertexUpdate(int iVertex, int iFront, double iCost, const KVXPolyFrontsPropagation& iPropagation) const;
  // Area-weighted unit normal at a vertex; zero when every triangle around it is degenerate.
  KVXMathVector VertexNormal(int iVertex) const;
  // As VertexNormal, over the triangles whose other two vertices are accepted
  // in the front; VertexNormal when there is none.
  KVXMathVector FrontVertexNormal(int iVertex, int iFront, const KVXPolyFrontsPropagation& iPropagation) const;
  // (n . N_f - 1)^2 in [0, 4]; KVXMathInfinite when the front does not exist.
  double Deviation(int iVertex, int iFront, const KVXPolyFrontsPropagation& iPropagation) const;
  // The vertices of the triangle other than iVertex, in the triangle's order (-1 when missing).
  void OtherVertices(int iTriangle, int iVertex, int oOthers[2]) const;

 private:
  KVXMathVector NormalOver(int iVertex, int iFront, const KVXPolyFrontsPropagation* iPropagation) const;

  const KVXPolySegmentMeshAccessor& _accessor;
  const KVXPolyMeshSegmentParameters& _parameters;
  int _size;
  // Scratch lists of triangles around a vertex, one per call level (they nest:
  // UpdateNeighbors -> VertexUpdate, UpdateNeighbors -> Deviation -> NormalOver).
  mutable KVXRawCollint _aroundNeighbors, _aroundUpdate, _aroundNormal;
  mutable std::vector<int> _seenNeighbors;
};
