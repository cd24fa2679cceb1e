/*
 * Finds the shortest path between two mesh vertices with Dijkstra's algorithm and can turn it into
 * a list of points. Run prepares the arrays, searches, optionally straightens the path, then
 * builds the points and their length; a stage that fails ends the run. The search state
 * (distances, predecessors, flags and queue) belongs to one start vertex and survives between
 * runs, so another end resumes the search instead of repeating it. Choosing a start discards that
 * state. The operator holds a reference on its mesh and owns its arrays, helpers and points.
 */
#include "KVXPolyMeshGeodesicOperator.h"

#include <new>

#include "KVXGMQOutput.h"
#include "KVXPolyFinitePositions.h"
#include "KVXPolyGeoUtil.h"
#include "KVXPolyHeap.h"
#include "KVXPolyRunGuard.h"
#include "KVXPolyTopoUtil.h"

namespace {

// Bits of a vertex's state. Settled: its distance is final. Reached: it has a distance and a
// predecessor. Jumped: its current distance came across a bar, not along one. They combine; the
// start gets settled and reached together.
constexpr unsigned char kSettled = 1;
constexpr unsigned char kReached = 2;
constexpr unsigned char kJumped = 4;

struct QueueEntry {
  int vertex = 0;
  double distance = 0.0;
};

// Orders the queue by distance and records where each vertex sits, so that a
// shorter distance found later re-keys the vertex's entry in place: the queue
// never holds more than one entry per vertex.
class QueueEvaluator : public KVXPolyHeapEvaluator<QueueEntry> {
 public:
  // The nearer entry orders first, so heap position 0 holds the smallest distance: 2.0 against 3.5
  // gives -1.
  int Compare(QueueEntry iFirst, QueueEntry iSecond) override {
    return iFirst.distance < iSecond.distance ? -1 : (iFirst.distance > iSecond.distance ? 1 : 0);
  }
  // Vertex numbers start at 1 and the array at 0: vertex 5 at the top of the heap sets
  // positions[4] to 0.
  void SetIndex(QueueEntry iItem, int iPosition) override { positions[iItem.vertex - 1] = iPosition; }

  int* positions = nullptr;
};

}  // namespace

// The heap with its table of positions, where -1 means not queued. The heap keeps a pointer to the
// evaluator beside it and the table is freed here, so the object must not be copied.
struct KVXPolyGeodesicQueue {
  explicit KVXPolyGeodesicQueue(int iNbVertices)
      : positions(new (std::nothrow) int[static_cast<std::size_t>(iNbVertices > 0 ? iNbVertices : 1)]),
        heap(1024, &evaluator) {
    if (positions)
      for (int i = 0; i < iNbVertices; ++i) positions[i] = -1;
    evaluator.positions = positions;
  }
  ~KVXPolyGeodesicQueue() { delete[] positions; }
  KVXPolyGeodesicQueue(const KVXPolyGeodesicQueue&) = delete;
  KVXPolyGeodesicQueue& operator=(const KVXPolyGeodesicQueue&) = delete;

  // Allocation failures in the constructor do not throw for the table; the owner must check this
  // before the first Push.
  bool IsUsable() const { return positions && heap.GetCapacity() > 0; }
  // Adds the vertex, or lowers its key when it is queued already.
  bool Push(int iVertex, double iDistance) {
    const int at = positions[iVertex - 1];
    if (at >= 0) {
      heap.Replace(at, QueueEntry{iVertex, iDistance});
      return true;
    }
    return heap.Add(QueueEntry{iVertex, iDistance});
  }
  void PopTop() {
    if (heap.Size() == 0) return;
    // Read before Remove, after which position 0 no longer holds this entry. The slot then returns
    // to -1, or Push would take the vertex for a queued one.
    const int vertex = heap.GetNum(0).vertex;
    heap.Remove(0);
    positions[vertex - 1] = -1;
  }

  int* positions;
  // Declared before the heap, whose constructor receives its address.
  QueueEvaluator evaluator;
  KVXPolyHeap<QueueEntry> heap;
  // Scratch lists of the relaxation, kept to spare an allocation per vertex.
  KVXRawCollint around;
  KVXRawCollint triangles;
};

int KVXPolyPointOnGeodesic::_NextSerialNumber = 0;

KVXPolyMeshGeodesicOperator::KVXPolyMeshGeodesicOperator(KVXIPolyMesh* iMesh) {
  Initialize();
  if (iMesh) {
    _Mesh = iMesh;
    _Mesh->AddRef();
    _Status = 0;
  }
}

// The copy gets settings and results but no search state, so its first Run searches from the
// beginning.
KVXPolyMeshGeodesicOperator::KVXPolyMeshGeodesicOperator(const KVXPolyMeshGeodesicOperator& iOther) {
  Initialize();
  CopySettingsAndResults(iOther);
}

KVXPolyMeshGeodesicOperator& KVXPolyMeshGeodesicOperator::operator=(const KVXPolyMeshGeodesicOperator& iOther) {
  if (this == &iOther) return *this;
  // Take the new reference before dropping the old one: both may be the same mesh.
  if (iOther._Mesh) iOther._Mesh->AddRef();
  KVXIPolyMesh* previous = _Mesh;
  _Mesh = nullptr;
  // Everything owned is freed before Initialize, which only overwrites the pointers.
  CleanDijkstraArrays();
  RemovePointsOnGeodesic();
  delete _TopoUtil;
  delete _GeoUtil;
  Initialize();
  // Released after the helpers built on that mesh are gone.
  if (previous) previous->Release();
  CopySettingsAndResults(iOther);
  // Drops the temporary reference; CopySettingsAndResults has taken its own.
  if (iOther._Mesh) iOther._Mesh->Release();
  return *this;
}

KVXPolyMeshGeodesicOperator::~KVXPolyMeshGeodesicOperator() {
  CleanDijkstraArrays();
  RemovePointsOnGeodesic();
  delete _TopoUtil;
  delete _GeoUtil;
  if (_Mesh) _Mesh->Release();
}

// Sets the fields without freeing anything. Call it only on a new object or after the owned memory
// has been deleted, otherwise that memory is lost.
void KVXPolyMeshGeodesicOperator::Initialize() {
  _Status = 1;
  _Mesh = nullptr;
  _StartVertex = -1;
  _EndVertex = -1;
  _Initialized = false;
  _UseExtendedDijkstra = false;
  _ComputeGeodesic = false;
  _Verbose = false;
  _ForceScanCreation = false;
  _ShortestPath.RemoveAll();
  _Length = -1.0;
  _Geodesic.RemoveAll();
  _TopoUtil = nullptr;
  _GeoUtil = nullptr;
  _NbVertices = 0;
  _Predecessors = nullptr;
  _Distances = nullptr;
  _Queue = nullptr;
  _States = nullptr;
  _PointsOnGeodesic.RemoveAll();
}

// Expects a freshly initialized object: _Mesh is overwritten without a release. _Initialized stays
// false because the search arrays are not copied.
void KVXPolyMeshGeodesicOperator::CopySettingsAndResults(const KVXPolyMeshGeodesicOperator& iOther) {
  _Mesh = iOther._Mesh;
  if (_Mesh) _Mesh->AddRef();
  _Status = iOther._Status;
  _StartVertex = iOther._StartVertex;
  _EndVertex = iOther._EndVertex;
  _UseExtendedDijkstra = iOther._UseExtendedDijkstra;
  _ComputeGeodesic = iOther._ComputeGeodesic;
  _Verbose = iOther._Verbose;
  _ForceScanCreation = iOther._ForceScanCreation;
  _ShortestPath = iOther._ShortestPath;
  _Length = iOther._Length;
  _Geodesic = iOther._Geodesic;
}

// The pointers are nulled so that a second call is harmless and InitOperator allocates again.
// _Initialized is left alone; it must be false before the next run.
void KVXPolyMeshGeodesicOperator::CleanDijkstraArrays() {
  delete[] _Predecessors;
  delete[] _Distances;
  delete[] _States;
  delete _Queue;
  _Predecessors = nullptr;
  _Distances = nullptr;
  _States = nullptr;
  _Queue = nullptr;
}

void KVXPolyMeshGeodesicOperator::RemovePointsOnGeodesic() {
  for (void* p : _PointsOnGeodesic) delete static_cast<KVXPolyPointOnGeodesic*>(p);
  _PointsOnGeodesic.RemoveAll();
}

// Distances are measured from the start, so a new one makes the saved search useless. A new end
// does not, and SetEndExtremity leaves the flag alone.
void KVXPolyMeshGeodesicOperator::SetStartExtremity(int iVertex) {
  _StartVertex = iVertex;
  _Initialized = false;
}

void KVXPolyMeshGeodesicOperator::SetEndExtremity(int iVertex) { _EndVertex = iVertex; }
void KVXPolyMeshGeodesicOperator::SetUseExtendedDijkstra() { _UseExtendedDijkstra = true; }
void KVXPolyMeshGeodesicOperator::SetComputeGeodesic() { _ComputeGeodesic = true; }
void KVXPolyMeshGeodesicOperator::SetForceScanCreation() { _ForceScanCreation = true; }
void KVXPolyMeshGeodesicOperator::SetVerbose() { _Verbose = true; }

// The length is that of the last stage that set it: the sum along the path after the search, or
// the length of the point list once one is built.
const KVXRawCollint& KVXPolyMeshGeodesicOperator::GetShortestPath(double* oLength) const {
  if (oLength) *oLength = _Length;
  return _ShortestPath;
}

const KVXListValKVXMathPoint& KVXPolyMeshGeodesicOperator::GetGeodesic(double* oLength) const {
  if (oLength) *oLength = _Length;
  return _Geodesic;
}

int KVXPolyMeshGeodesicOperator::Run() {
  const KVXResult r = KVXPolyGuardedRun("KVXPolyMeshGeodesicOperator::Run", [this]() -> KVXResult {
    _Status = InitOperator();
    if (_Status != 0) {
      KVXGMQOutput::GetOut() << "@@@@ Erreur dans KVXPolyMeshGeodesicOperator::InitOperator\n";
      return _Status;
    }
    _Status = ComputeShortestPath();
    if (_Status != 0) {
      KVXGMQOutput::GetOut() << "@@@@ Erreur dans KVXPolyMeshGeodesicOperator::ComputeShortestPath\n";
      return _Status;
    }
    if (_ComputeGeodesic && RunComputeGeodesic() != 0) {
      _Status = 1;
      KVXGMQOutput::GetOut() << "@@@@ Erreur dans KVXPolyMeshGeodesicOperator::RunComputeGeodesic\n";
      return _Status;
    }
    _Status = CreateGeodesicScan();
    if (_Status != 0) {
      KVXGMQOutput::GetOut() << "@@@@ Erreur dans KVXPolyMeshGeodesicOperator::CreateGeodesicScan\n";
      return _Status;
    }
    return 0;
  });
  // Covers exceptions the guard turned into a code, which leave _Status at the value of an earlier
  // stage.
  if (r != 0) _Status = 1;
  return _Status;
}

bool KVXPolyMeshGeodesicOperator::IsValidVertex(int iVertex) const {
  return _Mesh && iVertex >= 1 && iVertex <= _NbVertices && _Mesh->IsVertex(iVertex);
}

// Clears the previous path on each run, but rebuilds the search state only when _Initialized is
// false.
int KVXPolyMeshGeodesicOperator::InitOperator() {
  _ShortestPath.RemoveAll();
  RemovePointsOnGeodesic();
  // The saved search stays valid after a failed run (an unreachable end, a
  // failed straightening): answering with that old failure would refuse every
  // later end of the same start.
  if (_Initialized) return 0;
  if (!_Mesh) return 1;
  if (!_TopoUtil) _TopoUtil = new (std::nothrow) KVXPolyTopoUtil(_Mesh);
  if (!_GeoUtil) _GeoUtil = new (std::nothrow) KVXPolyGeoUtil(_Mesh);
  if (!_TopoUtil || !_GeoUtil) return 1;
  // Sized by the largest vertex index rather than the count: the arrays are
  // addressed by vertex number, and numbers have gaps after removals.
  const int nbVertices = _Mesh->GetMaxVertexIndex();
  if (nbVertices < 0) return 1;
  if (_Predecessors && nbVertices != _NbVertices) CleanDijkstraArrays();
  _NbVertices = nbVertices;
  const std::size_t n = static_cast<std::size_t>(nbVertices > 0 ? nbVertices : 1);
  if (!_Predecessors) _Predecessors = new (std::nothrow) int[n];
  if (!_Distances) _Distances = new (std::nothrow) double[n];
  if (!_States) _States = new (std::nothrow) unsigned char[n];
  if (!_Predecessors || !_Distances || !_States) return 1;
  // The arrays may be reused from another start, so old flags and distances must go.
  for (int i = 0; i < nbVertices; ++i) {
    _States[i] = 0;
    _Distances[i] = 0.0;
    _Predecessors[i] = 0;
  }
  delete _Queue;
  _Queue = new (std::nothrow) KVXPolyGeodesicQueue(nbVertices);
  if (!_Queue || !_Queue->IsUsable()) {
    delete _Queue;
    _Queue = nullptr;
    return 1;
  }
  _Length = -1.0;
  RemovePointsOnGeodesic();
  // Set last: after a failure above, the next run prepares everything again.
  _Initialized = true;
  return 0;
}

// Settles vertices in order of distance until the end is nearest in the queue. Say 1 is joined to
// 2 (1.0) and 3 (2.0), and 4 to 2 (1.5) and 3 (1.0). Settling 2 gives 4 the distance 2.5; settling
// 3 offers 3.0, which is refused. The path is 1, 2, 4.
int KVXPolyMeshGeodesicOperator::ComputeShortestPath() {
  if (!_Mesh || _StartVertex < 0 || _EndVertex < 0) return 1;
  // Numbers past the arrays (or of removed vertices) would address memory the
  // search does not own.
  if (!IsValidVertex(_StartVertex) || !IsValidVertex(_EndVertex) || !_Queue) return 1;
  if (_StartVertex == _EndVertex) {
    _Length = 0.0;
    _ShortestPath.RemoveAll();
    _ShortestPath.Append(_StartVertex);
    return 0;
  }
  const int end = _EndVertex - 1;
  // An earlier run towards a farther end may have settled this one; its distance and predecessors
  // are still in the arrays.
  if ((_States[end] & (kSettled | kReached)) == (kSettled | kReached)) {
    if (_Verbose)
      KVXGMQOutput::GetOut() << "--> Le chemin entre " << _StartVertex << " et " << _EndVertex
                             << " a d\xE9j\xE0 \xE9t\xE9 calcul\xE9\n";
  } else {
    const int start = _StartVertex - 1;
    // Done once per search. On a resumed run the queue already holds the frontier, and the start
    // itself is never queued.
    if (!(_States[start] & kSettled)) {
      _States[start] |= kSettled | kReached;
      _Distances[start] = 0.0;
      if (UpdateDistancesAroundVertex(_StartVertex) != 0) return 1;
    }
    for (;;) {
      if (!_Mesh) return 1;
      int vertex = 0;
      // An empty queue: every vertex the start reaches is settled, the end is not among them.
      if (FindMinDistanceVertex(vertex) != 0) return 1;
      // The end stays queued, unsettled, so that a later run towards a farther
      // end resumes from here.
      if (vertex == _EndVertex) break;
      // Settled and popped before its neighbours are relaxed, so that PopTop removes this vertex
      // and not one pushed meanwhile.
      _States[vertex - 1] |= kSettled;
      _Queue->PopTop();
      if (UpdateDistancesAroundVertex(vertex) != 0) return 1;
    }
  }
  // Final even when the end is still queued: steps are not negative, so no entry behind it can
  // shorten its distance.
  _Length = _Distances[end];
  if (_Length < 0.001) return 1;
  // Walked from the end, then reversed; a bound on the steps guards the walk.
  _ShortestPath.RemoveAll();
  int vertex = _EndVertex;
  for (int steps = 0; vertex != _StartVertex; ++steps) {
    // A sound chain passes each vertex at most once, so more steps than vertices mean a loop. A
    // predecessor of 0, the initial value, stops the walk too.
    if (steps > _NbVertices || vertex < 1 || vertex > _NbVertices) {
      _ShortestPath.RemoveAll();
      return 1;
    }
    _ShortestPath.Append(vertex);
    vertex = _Predecessors[vertex - 1];
  }
  _ShortestPath.Append(_StartVertex);
  int* path = _ShortestPath.Data();
  for (int i = 0, j = _ShortestPath.Size() - 1; i < j; ++i, --j) std::swap(path[i], path[j]);
  return 0;
}

// Offers each unsettled neighbour the route through iVertex. With the extended search or the
// geodesic asked for, it also offers the vertices facing iVertex across the opposite bars of its
// triangles.
int KVXPolyMeshGeodesicOperator::UpdateDistancesAroundVertex(int iVertex) {
  if (!_Mesh || !_Queue) return 1;
  KVXRawCollint& around = _Queue->around;
  if (_Mesh->GetVerticesAroundVertex(iVertex, around) < 0) return 1;
  const double d = _Distances[iVertex - 1];
  // The same straight distance as GetDistance, with this end read once.
  KVXMathPoint from;
  if (_Mesh->GetVertexPosition(iVertex, from) < 0) return 1;
  // False stops the whole search: the neighbour is out of range or the queue could not take it.
  auto relax = [&](int w, bool jump) -> bool {
    // A neighbour outside the arrays would mean the mesh changed under the search.
    if (w < 1 || w > _NbVertices) return false;
    unsigned char& state = _States[w - 1];
    if (state & kSettled) return true;
    KVXMathPoint to;
    _Mesh->GetVertexPosition(w, to);
    const double nd = d + KVXPolyRobustDistance(from, to);
    // On equal distances the earlier predecessor stays.
    if ((state & kReached) && _Distances[w - 1] <= nd) return true;
    _Distances[w - 1] = nd;
    _Predecessors[w - 1] = iVertex;
    // The flag follows the route just recorded, so a shorter route along a bar clears an earlier
    // jump.
    state = jump ? static_cast<unsigned char>(state | kReached | kJumped)
                 : static_cast<unsigned char>((state & ~kJumped) | kReached);
    return _Queue->Push(w, nd);
  };
  for (int w : around)
    if (!relax(w, false)) return 1;
  if (!_UseExtendedDijkstra && !_ComputeGeodesic) return 0;
  KVXRawCollint& triangles = _Queue->triangles;
  if (_Mesh->GetTrianglesAroundVertex(iVertex, triangles) < 0) return 1;
  for (int t : triangles) {
    int corners[3] = {0, 0, 0};
    if (_Mesh->GetTriangle(t, corners) < 0) continue;
    int a = 0, b = 0;
    // Fills a, then b, with the two corners other than iVertex: corners 7, 4, 9 around vertex 4
    // give a = 7 and b = 9.
    for (int c : corners)
      if (c != iVertex) (a ? b : a) = c;
    if (!a || !b) continue;
    int t1 = 0, t2 = 0;
    if (_Mesh->GetBarTriangles(a, b, t1, t2) < 0) continue;
    // The triangle on the other side of bar (a, b); with none there, no jump is possible.
    const int across = t1 == t ? t2 : t1;
    if (!across || across == t) continue;
    int far[3] = {0, 0, 0};
    if (_Mesh->GetTriangle(across, far) < 0) continue;
    const int w = KVXPolyTopoUtil::GetOppositeVertex(far, a, b);
    if (!w) continue;
    // The jump is measured as a straight line, which can leave the surface when the two triangles
    // are not in one plane.
    if (!relax(w, true)) return 1;
  }
  return 0;
}

// Only looks at the top; the caller pops it, which lets the end vertex stay queued.
int KVXPolyMeshGeodesicOperator::FindMinDistanceVertex(int& oVertex) {
  if (!_Queue || _Queue->heap.Size() == 0) {
    oVertex = 0;
    return 1;
  }
  oVertex = _Queue->heap.GetNum(0).vertex;
  return 0;
}

double KVXPolyMeshGeodesicOperator::GetDistance(int iVertexA, int iVertexB) const {
  if (!_Mesh) return -1.0;
  KVXMathPoint a, b;
  _Mesh->GetVertexPosition(iVertexA, a);
  _Mesh->GetVertexPosition(iVertexB, b);
  return KVXPolyRobustDistance(a, b);
}

// Builds the point list from the straightened points, or from the path vertices when forced. With
// neither option the list stays empty and _Length keeps the search's value.
int KVXPolyMeshGeodesicOperator::CreateGeodesicScan() {
  if (_Status != 0) return _Status;
  if (!_Mesh) return 1;
  _Geodesic.RemoveAll();
  if (_ComputeGeodesic) {
    // Closes gaps in place: p, null, q becomes p, q with kept = 2. The write position never passes
    // the read position.
    int kept = 0;
    for (void* p : _PointsOnGeodesic)
      if (p) _PointsOnGeodesic[++kept] = p;
    _PointsOnGeodesic.Size(kept);
    for (void* p : _PointsOnGeodesic) {
      const KVXPolyPointOnGeodesic* point = static_cast<KVXPolyPointOnGeodesic*>(p);
      if (!point) return 1;
      _Geodesic.Append(*point->GetPosition());
    }
  } else {
    if (!_ForceScanCreation) return 0;
    if (_ShortestPath.Size() < 2) return 1;
    for (int v : _ShortestPath) {
      KVXMathPoint position;
      if (_Mesh->GetVertexPosition(v, position) < 0) return 1;
      _Geodesic.Append(position);
    }
  }
  // Sums consecutive pairs of the 1-based list: (0,0,0), (3,4,0), (3,4,2) gives 5 + 2 = 7. Fewer
  // than two points give 0.
  double length = 0.0;
  for (int i = 2; i <= _Geodesic.Size(); ++i) length += KVXPolyRobustDistance(_Geodesic[i - 1], _Geodesic[i]);
  _Length = length;
  if (_Verbose) KVXGMQOutput::GetOut() << "Longueur du chemin: " << _Length << "\n";
  return 0;
}
