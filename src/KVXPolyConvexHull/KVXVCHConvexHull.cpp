/*
 * Builds the convex hull of 16-bit integer points incrementally, as a triangle mesh held in
 * index-linked arrays. Points are added up to the capacity, then Compute makes a first tetrahedron
 * and inserts the remaining points one at a time, replacing the faces each point sees with a cone
 * of new ones. A point still outside the hull waits in the conflict run of one face it lies
 * outside, so an insertion can start there without searching the mesh. Tagging then classifies
 * faces against the voxel box and spreads component ids, and WriteHull emits the faces of kind 0.
 * Tagging reuses the visible flag of the faces, so it has to come after all insertions.
 */
#include "KVXVCHConvexHull.h"

#include <new>

#include "KVXGMQOutput.h"
#include "KVXGMQnull.h"
#include "KVXVCHOutputPolygon.h"
#include "internal/KVXPolyVoxelConvexHullImp.h"

// A null box is taken as all zeros. If either array cannot be allocated, both are dropped and the
// capacity becomes 0, so AddPoint then refuses every point and Compute returns 0 instead of the
// constructor throwing.
KVXVCHConvexHull::KVXVCHConvexHull(int iCapacity, const unsigned int iBoxMin[3], const unsigned int iBoxMax[3]) {
  for (int k = 0; k < 3; ++k) {
    _boxMin[k] = iBoxMin ? iBoxMin[k] : 0u;
    _boxMax[k] = iBoxMax ? iBoxMax[k] : 0u;
  }
  if (iCapacity <= 0) return;
  try {
    _points.resize(static_cast<std::size_t>(iCapacity));
    _pointFace.assign(static_cast<std::size_t>(iCapacity), -1);
    _capacity = iCapacity;
  } catch (const std::bad_alloc&) {
    std::vector<Point>().swap(_points);
    std::vector<int>().swap(_pointFace);
    _capacity = 0;
  }
}

KVXVCHConvexHull::~KVXVCHConvexHull() { Release(); }

// Swapping with an empty vector gives the memory back, which clear() alone would not do.
// _deadConflicts has to be reset together with _conflicts, because InsertPoint and
// CompactConflicts subtract it from the size of that array as an unsigned value.
void KVXVCHConvexHull::Release() {
  std::vector<Point>().swap(_points);
  std::vector<int>().swap(_pointFace);
  std::vector<Conflict>().swap(_conflicts);
  std::vector<Conflict>().swap(_conflictsSpare);
  std::vector<Conflict>().swap(_moved);
  std::vector<int>().swap(_movedSlot);
  _deadConflicts = 0;
  std::vector<Vertex>().swap(_vertices);
  std::vector<Edge>().swap(_edges);
  std::vector<Face>().swap(_faces);
  _freeVertices.clear();
  _freeEdges.clear();
  _freeFaces.clear();
  _capacity = 0;
  _count = 0;
  _vertexHead = _faceHead = -1;
  _nbVertices = _nbFaces = 0;
}

// Fails once the capacity is reached or when the coordinates are null. A negative id is not
// stored, so the slot keeps the value it already had. An idA of 0 or more marks a vertex the
// output already knows: GetVertices and WriteHull pass over it.
KVXResult KVXVCHConvexHull::AddPoint(const std::uint16_t iXYZ[3], int iIdA, int iIdB, std::uint8_t iTag) {
  if (_count < 0 || _count >= _capacity || !iXYZ) return KVX_E_FAIL;
  Point& p = _points[static_cast<std::size_t>(_count)];
  p.x = iXYZ[0];
  p.y = iXYZ[1];
  p.z = iXYZ[2];
  p.tag = iTag;
  if (iIdA >= 0) p.idA = iIdA;
  if (iIdB >= 0) p.idB = iIdB;
  ++_count;
  return KVX_S_OK;
}

// ---------------------------------------------------------------------------
// Records

void KVXVCHConvexHull::SetPlane(Face& ioFace) const {
  const Vertex& a = _vertices[static_cast<std::size_t>(ioFace.w[0])];
  const Vertex& b = _vertices[static_cast<std::size_t>(ioFace.w[1])];
  const Vertex& c = _vertices[static_cast<std::size_t>(ioFace.w[2])];
  const std::int64_t ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const std::int64_t vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  // Components below 2^33, the plane offset below 2^51: exact.
  ioFace.nx = uy * vz - uz * vy;
  ioFace.ny = uz * vx - ux * vz;
  ioFace.nz = ux * vy - uy * vx;
  ioFace.d = ioFace.nx * a.x + ioFace.ny * a.y + ioFace.nz * a.z;
}

// Takes a freed slot before growing the array, so every field is set again here. Growing may move
// the storage: references into _vertices must not be kept across this call. The vertex stays out
// of the list until PushVertexBehindFront links it.
int KVXVCHConvexHull::NewVertex(const Point& iPoint) {
  int id;
  if (!_freeVertices.empty()) {
    id = _freeVertices.back();
    _freeVertices.pop_back();
  } else {
    id = static_cast<int>(_vertices.size());
    _vertices.emplace_back();
  }
  Vertex& v = _vertices[static_cast<std::size_t>(id)];
  v.idA = iPoint.idA;
  v.idB = iPoint.idB;
  v.horizonOut = -1;
  v.prev = v.next = -1;
  v.x = iPoint.x;
  v.y = iPoint.y;
  v.z = iPoint.z;
  v.tag = iPoint.tag;
  v.removal = 0;
  ++_nbVertices;
  return id;
}

// Inserts in second place, so the head stays the same until it is deleted itself. Pushing A, B, C,
// D in turn gives the list A, D, C, B. The links of iVertex must be -1 on entry, as NewVertex
// leaves them.
void KVXVCHConvexHull::PushVertexBehindFront(int iVertex) {
  Vertex& v = _vertices[static_cast<std::size_t>(iVertex)];
  if (_vertexHead < 0) {
    _vertexHead = iVertex;
    return;
  }
  Vertex& front = _vertices[static_cast<std::size_t>(_vertexHead)];
  v.prev = _vertexHead;
  v.next = front.next;
  if (front.next >= 0) _vertices[static_cast<std::size_t>(front.next)].prev = iVertex;
  front.next = iVertex;
}

// Unlinks the vertex and makes its id available for reuse, so no remaining face or edge may still
// refer to it.
void KVXVCHConvexHull::DeleteVertex(int iVertex) {
  Vertex& v = _vertices[static_cast<std::size_t>(iVertex)];
  if (v.prev >= 0)
    _vertices[static_cast<std::size_t>(v.prev)].next = v.next;
  else
    _vertexHead = v.next;
  if (v.next >= 0) _vertices[static_cast<std::size_t>(v.next)].prev = v.prev;
  v.prev = v.next = -1;
  _freeVertices.push_back(iVertex);
  --_nbVertices;
}

int KVXVCHConvexHull::NewEdge(int iV0, int iV1) {
  int id;
  if (!_freeEdges.empty()) {
    id = _freeEdges.back();
    _freeEdges.pop_back();
  } else {
    id = static_cast<int>(_edges.size());
    _edges.emplace_back();
  }
  // A face index of -1 means that the side is not attached yet. The caller fills both slots, and a
  // closed hull has none left at -1.
  _edges[static_cast<std::size_t>(id)] = Edge{{iV0, iV1}, {-1, -1}};
  return id;
}

// Edge e[j] must join w[j] and w[(j + 1) % 3], since InsertPoint reads the two ends of a side from
// w in that way. The winding must make the normal point out of the hull. The new face goes to the
// head of the list, starts with an empty conflict run and leaves the edges' own face links to the
// caller.
int KVXVCHConvexHull::NewFace(int iW1, int iW2, int iW3, int iE1, int iE2, int iE3) {
  int id;
  if (!_freeFaces.empty()) {
    id = _freeFaces.back();
    _freeFaces.pop_back();
  } else {
    id = static_cast<int>(_faces.size());
    _faces.emplace_back();
  }
  Face& f = _faces[static_cast<std::size_t>(id)];
  f.w[0] = iW1;
  f.w[1] = iW2;
  f.w[2] = iW3;
  f.e[0] = iE1;
  f.e[1] = iE2;
  f.e[2] = iE3;
  f.conflictBegin = 0;
  f.conflictCount = 0;
  f.visible = 0;
  f.kind = 0;
  SetPlane(f);
  f.prev = -1;
  f.next = _faceHead;
  if (_faceHead >= 0) _faces[static_cast<std::size_t>(_faceHead)].prev = id;
  _faceHead = id;
  ++_nbFaces;
  return id;
}

void KVXVCHConvexHull::DeleteFace(int iFace) {
  Face& f = _faces[static_cast<std::size_t>(iFace)];
  // The entries stay where they are in _conflicts and are only counted as dead, until
  // CompactConflicts drops them. InsertPoint has already emptied the run by then, so nothing is
  // counted twice.
  _deadConflicts += static_cast<std::size_t>(f.conflictCount);
  f.conflictCount = 0;
  if (f.prev >= 0)
    _faces[static_cast<std::size_t>(f.prev)].next = f.next;
  else
    _faceHead = f.next;
  if (f.next >= 0) _faces[static_cast<std::size_t>(f.next)].prev = f.prev;
  f.prev = f.next = -1;
  f.visible = 0;
  _freeFaces.push_back(iFace);
  --_nbFaces;
}

// ---------------------------------------------------------------------------
// Construction

bool KVXVCHConvexHull::BuildInitialTetrahedron() {
  const int n = _capacity;
  if (n < 4) return false;
  const auto at = [this](int k) -> const Point& { return _points[static_cast<std::size_t>(k)]; };
  const Point& p0 = at(0);
  int i1 = 1;
  while (i1 < n && at(i1).x == p0.x && at(i1).y == p0.y && at(i1).z == p0.z) ++i1;
  if (i1 >= n) return false;
  const std::int64_t ux = at(i1).x - p0.x, uy = at(i1).y - p0.y, uz = at(i1).z - p0.z;
  int i2 = i1 + 1;
  std::int64_t nx = 0, ny = 0, nz = 0;
  for (; i2 < n; ++i2) {
    const std::int64_t vx = at(i2).x - p0.x, vy = at(i2).y - p0.y, vz = at(i2).z - p0.z;
    nx = uy * vz - uz * vy;
    ny = uz * vx - ux * vz;
    nz = ux * vy - uy * vx;
    // A zero cross product means that this point is on the line through the first two, so the
    // search goes on.
    if (nx || ny || nz) break;
  }
  if (i2 >= n) return false;
  const std::int64_t d = nx * p0.x + ny * p0.y + nz * p0.z;
  // Starting again just after i1 is harmless: the points skipped while looking for i2 are
  // collinear with the first two, so they give s = 0 here, as does i2 itself.
  int i3 = i1 + 1;
  std::int64_t s = 0;
  for (; i3 < n; ++i3) {
    s = nx * at(i3).x + ny * at(i3).y + nz * at(i3).z - d;
    if (s) break;
  }
  if (i3 >= n) return false;

  try {
    _vertices.reserve(64);
    _faces.reserve(128);
    _edges.reserve(192);
  } catch (const std::bad_alloc&) {
    KVXGMQnull(__FILE__, __LINE__);
    return false;
  }

  for (int k : {0, i1, i2, i3}) _points[static_cast<std::size_t>(k)].used = 1;
  // The last two points are exchanged when the fourth is below the plane, so that the fixed
  // windings below always face outwards. With (0,0,0), (1,0,0), (0,1,0), (0,0,1), s is 1 and C is
  // the third point; face A, C, B then has normal (0,0,-1), pointing away from D.
  const int c3 = s > 0 ? i2 : i3;
  const int d3 = s > 0 ? i3 : i2;
  const int A = NewVertex(at(0));
  const int B = NewVertex(at(i1));
  const int C = NewVertex(at(c3));
  const int D = NewVertex(at(d3));
  PushVertexBehindFront(A);
  PushVertexBehindFront(B);
  PushVertexBehindFront(C);
  PushVertexBehindFront(D);

  const int eAB = NewEdge(A, B), eAC = NewEdge(A, C), eAD = NewEdge(A, D);
  const int eBC = NewEdge(B, C), eBD = NewEdge(B, D), eCD = NewEdge(C, D);
  const int f0 = NewFace(A, C, B, eAC, eBC, eAB);
  const int f1 = NewFace(B, C, D, eBC, eCD, eBD);
  const int f2 = NewFace(A, D, C, eAD, eCD, eAC);
  const int f3 = NewFace(A, B, D, eAB, eBD, eAD);
  for (int f : {f0, f1, f2, f3}) {
    for (int j = 0; j < 3; ++j) {
      Edge& e = _edges[static_cast<std::size_t>(_faces[static_cast<std::size_t>(f)].e[j])];
      // The first face to reach an edge takes slot 0 and the second takes slot 1. Each of the six
      // edges belongs to two of the four faces, so both slots end up filled.
      e.f[e.f[0] < 0 ? 0 : 1] = f;
    }
  }
  _moved.clear();
  _moved.reserve(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    const Point& p = _points[static_cast<std::size_t>(k)];
    // Every point but the four corners is handed out once, to a face it lies outside or to none.
    if (!p.used) _moved.push_back(Conflict{k, p.x, p.y, p.z, 0});
  }
  _conflicts.reserve(_moved.size());
  _newFaces.assign({f0, f1, f2, f3});
  DistributeConflicts(_newFaces);
  return true;
}

// Gives each entry of _moved to the first face of iFaces it is strictly outside of, and empties
// _moved. The runs are appended to the end of _conflicts, one contiguous block per face. A point
// in _moved must not be in another live run, as _pointFace holds a single face per point.
void KVXVCHConvexHull::DistributeConflicts(const std::vector<int>& iFaces) {
  const std::size_t m = iFaces.size();
  _planes.resize(m);
  for (std::size_t k = 0; k < m; ++k) {
    const Face& f = _faces[static_cast<std::size_t>(iFaces[k])];
    _planes[k] = Plane{f.nx, f.ny, f.nz, f.d};
  }
  // Counting sort by face: slot m means inside or on the hull.
  _slotStart.assign(m + 1, 0);
  _movedSlot.resize(_moved.size());
  for (std::size_t i = 0; i < _moved.size(); ++i) {
    const Conflict& c = _moved[i];
    std::size_t k = 0;
    while (k < m && !Outside(_planes[k], c)) ++k;
    _movedSlot[i] = static_cast<int>(k);
    ++_slotStart[k];
  }
  std::size_t start = _conflicts.size();
  _conflicts.resize(start + _moved.size() - static_cast<std::size_t>(_slotStart[m]));
  for (std::size_t k = 0; k < m; ++k) {
    Face& f = _faces[static_cast<std::size_t>(iFaces[k])];
    // With two faces and three points falling in slots 0, 1, 0, the counts are 2 and 1, so the
    // runs begin at start and start + 2.
    f.conflictBegin = start;
    f.conflictCount = _slotStart[k];
    start += static_cast<std::size_t>(f.conflictCount);
  }
  for (std::size_t i = 0; i < _moved.size(); ++i) {
    const Conflict& c = _moved[i];
    const std::size_t k = static_cast<std::size_t>(_movedSlot[i]);
    if (k == m) {
      _pointFace[static_cast<std::size_t>(c.point)] = -1;
      continue;
    }
    Face& f = _faces[static_cast<std::size_t>(iFaces[k])];
    // The count is decreased before it is used, so each run fills from its last place down to its
    // first and _slotStart[k] ends at 0. The face keeps its own copy of the count.
    _conflicts[f.conflictBegin + static_cast<std::size_t>(--_slotStart[k])] = c;
    _pointFace[static_cast<std::size_t>(c.point)] = iFaces[k];
  }
  _moved.clear();
}

// Copies the live runs in face list order and drops everything else. Only conflictBegin has to
// change: _pointFace stores face ids and not positions, so it stays valid.
void KVXVCHConvexHull::CompactConflicts() {
  _conflictsSpare.clear();
  _conflictsSpare.reserve(_conflicts.size() - _deadConflicts);
  for (int fi = _faceHead; fi >= 0; fi = _faces[static_cast<std::size_t>(fi)].next) {
    Face& f = _faces[static_cast<std::size_t>(fi)];
    const auto first = _conflicts.begin() + static_cast<std::ptrdiff_t>(f.conflictBegin);
    f.conflictBegin = _conflictsSpare.size();
    _conflictsSpare.insert(_conflictsSpare.end(), first, first + f.conflictCount);
  }
  _conflicts.swap(_conflictsSpare);
  _deadConflicts = 0;
}

void KVXVCHConvexHull::RemoveConflict(int iPoint) {
  int& face = _pointFace[static_cast<std::size_t>(iPoint)];
  if (face < 0) return;
  Face& f = _faces[static_cast<std::size_t>(face)];
  face = -1;
  Conflict* run = _conflicts.data() + f.conflictBegin;
  for (int j = 0; j < f.conflictCount; ++j) {
    if (run[j].point != iPoint) continue;
    // The last entry of the run fills the hole, which is allowed because the order within a run
    // does not matter. The place given up at the end becomes a dead entry.
    run[j] = run[--f.conflictCount];
    ++_deadConflicts;
    return;
  }
}

// Undoes an insertion abandoned before the hull was changed. Visiting the corners of the visible
// faces is enough, since removal and horizonOut are set on no other vertices.
void KVXVCHConvexHull::ClearInsertionMarks() {
  for (int fi : _visibleFaces) {
    Face& f = _faces[static_cast<std::size_t>(fi)];
    f.visible = 0;
    for (int w : f.w) {
      _vertices[static_cast<std::size_t>(w)].removal = 0;
      _vertices[static_cast<std::size_t>(w)].horizonOut = -1;
    }
  }
}

// Returns 1 if the point became a vertex and 0 otherwise. The work runs in two parts: the first
// only sets marks and checks the mesh, the second changes it. An incoherent mesh is reported, the
// marks are cleared and the point is given up.
int KVXVCHConvexHull::InsertPoint(int iIndex) {
  if (iIndex < 0 || iIndex >= _capacity) return 0;
  Point& p = _points[static_cast<std::size_t>(iIndex)];
  if (p.used) return 0;
  // Set before any test, so a point found inside or given up on is never tried again.
  p.used = 1;

  // Inside or on the hull: the point lies strictly outside no face.
  const int seed = _pointFace[static_cast<std::size_t>(iIndex)];
  if (seed < 0) return 0;

  // The faces the point sees (orientation >= 0) form a patch around the seed.
  const char* incoherence = nullptr;
  _visibleFaces.clear();
  _faces[static_cast<std::size_t>(seed)].visible = 1;
  _visibleFaces.push_back(seed);
  // _visibleFaces serves as the queue of the search and grows inside the loop, hence the index
  // instead of an iterator.
  for (std::size_t k = 0; k < _visibleFaces.size() && !incoherence; ++k) {
    const int fi = _visibleFaces[k];
    const Face& f = _faces[static_cast<std::size_t>(fi)];
    // Marks every corner of the patch as a candidate for removal. Those on the horizon are cleared
    // when the cone is built; the ones still marked after that are enclosed by it.
    for (int w : f.w) _vertices[static_cast<std::size_t>(w)].removal = 1;
    for (int j = 0; j < 3; ++j) {
      const Edge& e = _edges[static_cast<std::size_t>(f.e[j])];
      const int other = e.f[0] == fi ? e.f[1] : (e.f[1] == fi ? e.f[0] : -2);
      if (other == -2) {
        incoherence = "KVXVCHConvexHull::InsertPoint : Incoherence du mesh 1 !";
        break;
      }
      if (other < 0) continue;
      Face& g = _faces[static_cast<std::size_t>(other)];
      // Coplanar faces count as seen. A face beyond the horizon therefore has the point strictly
      // below its plane, so the point cannot be on the line of a horizon side and no new triangle
      // is flat.
      if (!g.visible && Orient(g, p) >= 0) {
        g.visible = 1;
        _visibleFaces.push_back(other);
      }
    }
  }
  if (incoherence) {
    KVXGMQOutput::GetOut() << incoherence << "\n";
    ClearInsertionMarks();
    RemoveConflict(iIndex);
    return 0;
  }

  // Horizon: the sides of visible faces whose other face is hidden, each taken
  // in the direction of its visible face. Everything is checked before the
  // hull is touched, so that a broken hull is left as it was.
  std::vector<HorizonEdge>& horizon = _horizonEdges;
  horizon.clear();
  for (std::size_t k = 0; k < _visibleFaces.size() && !incoherence; ++k) {
    const int fi = _visibleFaces[k];
    const Face& f = _faces[static_cast<std::size_t>(fi)];
    for (int j = 0; j < 3; ++j) {
      const Edge& e = _edges[static_cast<std::size_t>(f.e[j])];
      int other;
      if (e.f[0] == fi)
        other = e.f[1];
      else if (e.f[1] == fi)
        other = e.f[0];
      else {
        incoherence = "KVXVCHConvexHull::InsertPoint : Incoherence du mesh 1 !";
        break;
      }
      if (other < 0) {
        incoherence = "KVXVCHConvexHull::InsertPoint : Incoherence du mesh 3 !";
        break;
      }
      if (_faces[static_cast<std::size_t>(other)].visible) continue;
      const int u = f.w[j];
      Vertex& vu = _vertices[static_cast<std::size_t>(u)];
      // A second side leaving the same vertex would mean that the horizon touches itself there,
      // and a single cone could not close it.
      if (vu.horizonOut >= 0) {
        incoherence = "KVXVCHConvexHull::InsertPoint : Incoherence du mesh 2 !";
        break;
      }
      vu.horizonOut = static_cast<int>(horizon.size());
      horizon.push_back(HorizonEdge{f.e[j], u, f.w[(j + 1) % 3], fi, other});
    }
  }
  if (!incoherence && horizon.empty()) incoherence = "KVXVCHConvexHull::InsertPoint : Incoherence du mesh 3 !";
  // Walk the loop: it must pass through every horizon side exactly once.
  _horizon.clear();
  if (!incoherence) {
    int cur = 0;
    do {
      _horizon.push_back(cur);
      // The end of one side is the start of the next, so horizonOut of v leads to the following
      // side.
      const int next = _vertices[static_cast<std::size_t>(horizon[static_cast<std::size_t>(cur)].v)].horizonOut;
      if (next < 0 || _horizon.size() > horizon.size()) {
        incoherence = "KVXVCHConvexHull::InsertPoint : Incoherence du mesh 2 !";
        break;
      }
      cur = next;
    } while (cur != 0);
    // Coming back to the start too early means that there are several loops: with 6 sides and a
    // walk closed after 3, the other 3 would get no face.
    if (!incoherence && _horizon.size() != horizon.size())
      incoherence = "KVXVCHConvexHull::InsertPoint : Incoherence du mesh 2 !";
  }
  if (incoherence) {
    KVXGMQOutput::GetOut() << incoherence << "\n";
    ClearInsertionMarks();
    RemoveConflict(iIndex);
    return 0;
  }

  // The cone from the new vertex to the horizon.
  const int m = static_cast<int>(_horizon.size());
  // The hull changes from here on. The replaced faces, edges and vertices are freed only after the
  // cone is complete, so none of the new records can take an id that is still being read through
  // _visibleFaces.
  const int nv = NewVertex(p);
  PushVertexBehindFront(nv);
  _newEdges.resize(static_cast<std::size_t>(m));
  _newFaces.resize(static_cast<std::size_t>(m));
  for (int k = 0; k < m; ++k) {
    const HorizonEdge& h = horizon[static_cast<std::size_t>(_horizon[static_cast<std::size_t>(k)])];
    _vertices[static_cast<std::size_t>(h.u)].removal = 0;
    _vertices[static_cast<std::size_t>(h.u)].horizonOut = -1;
    // One edge per horizon vertex, made before the faces because each face shares one with its
    // neighbour on either side.
    _newEdges[static_cast<std::size_t>(k)] = NewEdge(nv, h.u);
  }
  for (int k = 0; k < m; ++k) {
    const HorizonEdge& h = horizon[static_cast<std::size_t>(_horizon[static_cast<std::size_t>(k)])];
    const int eIn = _newEdges[static_cast<std::size_t>(k)];
    const int eOut = _newEdges[static_cast<std::size_t>((k + 1) % m)];
    // The corners follow the direction of the visible face that is replaced, so the new normal
    // also points outwards. The modulo makes the last face share the first edge and closes the
    // cone.
    const int f = NewFace(nv, h.u, h.v, eIn, h.edge, eOut);
    _newFaces[static_cast<std::size_t>(k)] = f;
    _edges[static_cast<std::size_t>(eIn)].f[0] = f;
    _edges[static_cast<std::size_t>(eOut)].f[1] = f;
    Edge& he = _edges[static_cast<std::size_t>(h.edge)];
    // Only the slot of the visible face is overwritten; the hidden face on the other side stays
    // attached.
    he.f[he.f[0] == h.visible ? 0 : 1] = f;
  }

  // Points outside a replaced face that are still outside the hull lie
  // strictly outside one of the new faces; the others are inside for good.
  _moved.clear();
  for (int fi : _visibleFaces) {
    Face& f = _faces[static_cast<std::size_t>(fi)];
    const Conflict* run = _conflicts.data() + f.conflictBegin;
    for (int j = 0; j < f.conflictCount; ++j)
      if (run[j].point != iIndex) _moved.push_back(run[j]);
    _deadConflicts += static_cast<std::size_t>(f.conflictCount);
    // The run is emptied here, after being counted as dead, so that the later DeleteFace adds
    // nothing more.
    f.conflictCount = 0;
  }
  _pointFace[static_cast<std::size_t>(iIndex)] = -1;
  DistributeConflicts(_newFaces);

  // Remove what the cone replaces: the inner sides, the visible faces with
  // their lists, the vertices left inside.
  for (int fi : _visibleFaces) {
    const Face& f = _faces[static_cast<std::size_t>(fi)];
    for (int j = 0; j < 3; ++j) {
      Edge& e = _edges[static_cast<std::size_t>(f.e[j])];
      // Acting only for the face in slot 0 frees an inner side once: both slots are then -1, so
      // its other face no longer matches. This needs the visible flags of the neighbours, which
      // DeleteFace clears, so the faces are deleted last.
      if (e.f[0] == fi && e.f[1] >= 0 && _faces[static_cast<std::size_t>(e.f[1])].visible) {
        e.f[0] = e.f[1] = -1;
        _freeEdges.push_back(f.e[j]);
      }
    }
  }
  for (int fi : _visibleFaces) {
    const Face& f = _faces[static_cast<std::size_t>(fi)];
    for (int w : f.w) {
      Vertex& v = _vertices[static_cast<std::size_t>(w)];
      if (v.removal) {
        // Cleared before the deletion because several visible faces share the vertex, and it must
        // go to the free list only once.
        v.removal = 0;
        DeleteVertex(w);
      }
    }
  }
  for (int fi : _visibleFaces) DeleteFace(fi);
  // Runs of replaced faces are left in place until they outweigh what a
  // compaction reads (the live entries and the face list), which keeps the
  // compactions linear in the entries ever written.
  const std::size_t live = _conflicts.size() - _deadConflicts;
  // With 5000 dead entries, 3000 live ones and 1000 faces, 5000 exceeds 4000 and the array is
  // compacted; with 4500 live ones the limit is 5500 and it is left alone.
  if (_deadConflicts > 4096 && _deadConflicts > live + static_cast<std::size_t>(_nbFaces)) CompactConflicts();
  return 1;
}

// Returns 0 when no tetrahedron can be built, otherwise 4 plus the number of successful
// insertions. This can be more than the vertices left on the hull, as later points may enclose
// earlier ones.
int KVXVCHConvexHull::Compute() {
  bool built = false;
  try {
    built = BuildInitialTetrahedron();
  } catch (const std::bad_alloc&) {
    KVXGMQnull(__FILE__, __LINE__);
    built = false;
  }
  if (!built) return 0;

  // The 26 directional extremes first: they carve away most of the points
  // before the bulk is inserted.
  int best[26];
  std::int64_t bestValue[26];
  int dirs[26][3];
  int nd = 0;
  const int steps[3] = {0, -1, 1};
  for (int a : steps)
    for (int b : steps)
      for (int c : steps) {
        if (!a && !b && !c) continue;
        dirs[nd][0] = a;
        dirs[nd][1] = b;
        dirs[nd][2] = c;
        best[nd] = 0;
        const Point& p0 = _points[0];
        bestValue[nd] = a * std::int64_t{p0.x} + b * std::int64_t{p0.y} + c * std::int64_t{p0.z};
        ++nd;
      }
  for (int k = 1; k < _capacity; ++k) {
    const Point& p = _points[static_cast<std::size_t>(k)];
    for (int d = 0; d < 26; ++d) {
      const std::int64_t v =
          dirs[d][0] * std::int64_t{p.x} + dirs[d][1] * std::int64_t{p.y} + dirs[d][2] * std::int64_t{p.z};
      // The strict comparison keeps the lowest index among equal extremes.
      if (v > bestValue[d]) {
        bestValue[d] = v;
        best[d] = k;
      }
    }
  }
  int inserted = 0;
  // The three passes overlap on purpose: a point already tried returns 0 at once, so it is neither
  // inserted nor counted twice. The stride of 29 takes a sparse sample to enlarge the hull before
  // the full pass.
  for (int d = 0; d < 26; ++d) inserted += InsertPoint(best[d]);
  for (int k = 0; k < _capacity; k += 29) inserted += InsertPoint(k);
  for (int k = 0; k < _capacity; ++k) inserted += InsertPoint(k);
  return 4 + inserted;
}

// Appends x, y, z for each hull vertex without an output id. Fails if the hull is empty or if
// every vertex already has an id.
KVXResult KVXVCHConvexHull::GetVertices(KVXRawCollint& oXYZ) const {
  if (_vertexHead < 0) return KVX_E_FAIL;
  int appended = 0;
  for (int v = _vertexHead; v >= 0; v = _vertices[static_cast<std::size_t>(v)].next) {
    const Vertex& vx = _vertices[static_cast<std::size_t>(v)];
    if (vx.idA >= 0) continue;
    oXYZ.Append(static_cast<int>(vx.x));
    oXYZ.Append(static_cast<int>(vx.y));
    oXYZ.Append(static_cast<int>(vx.z));
    ++appended;
  }
  return appended ? KVX_S_OK : KVX_E_FAIL;
}

// ---------------------------------------------------------------------------
// Voxel cells

void KVXVCHConvexHull::SetConnectedComponentId(int iComponentId) {
  for (int v = _vertexHead; v >= 0; v = _vertices[static_cast<std::size_t>(v)].next)
    _vertices[static_cast<std::size_t>(v)].idB = iComponentId;
}

namespace {

// Bit k set when the point lies on plane k of the box: x = min, x = max,
// y = min, y = max, z = min, z = max.
unsigned BoxPlanes(std::int64_t iX, std::int64_t iY, std::int64_t iZ, const unsigned int iMin[3],
                   const unsigned int iMax[3]) {
  // For a box from (0,0,0) to (4,4,4), the point (0,4,2) sets bit 0 for x = min and bit 3 for y =
  // max, giving 9.
  const std::int64_t c[3] = {iX, iY, iZ};
  unsigned planes = 0;
  for (int k = 0; k < 3; ++k) {
    if (c[k] == static_cast<std::int64_t>(iMin[k])) planes |= 1u << (2 * k);
    if (c[k] == static_cast<std::int64_t>(iMax[k])) planes |= 1u << (2 * k + 1);
  }
  return planes;
}

int PlaneCount(unsigned iPlanes) {
  int n = 0;
  // Each step clears the lowest set bit, so 9 becomes 8, then 0, and the count is 2: the point is
  // on an edge line of the box.
  for (; iPlanes; iPlanes &= iPlanes - 1) ++n;
  return n;
}

}  // namespace

// First sorts the faces into kinds, then floods component ids over those of kind 0. Kind 1 has
// three tagged vertices on one common box plane; kind 2 has exactly two on the same box edge line
// and takes precedence. For planes 9, 9 and 1, the shared bit 0 gives kind 1, then the two 9s turn
// it into kind 2.
void KVXVCHConvexHull::TagConnectedComponents(KVXPolyVoxelConvexHullImp& ioHull) {
  for (int fi = _faceHead; fi >= 0; fi = _faces[static_cast<std::size_t>(fi)].next) {
    Face& f = _faces[static_cast<std::size_t>(fi)];
    unsigned planes[3] = {0, 0, 0};
    int onFace = 0;
    for (int j = 0; j < 3; ++j) {
      const Vertex& v = _vertices[static_cast<std::size_t>(f.w[j])];
      // An untagged vertex keeps an empty plane set, even if its coordinates are on the box.
      if (v.tag == 0) continue;
      ++onFace;
      planes[j] = BoxPlanes(v.x, v.y, v.z, _boxMin, _boxMax);
    }
    f.kind = 0;
    if (onFace == 3 && (planes[0] & planes[1] & planes[2])) f.kind = 1;
    // Two vertices on the same voxel edge line (the same two box planes).
    int onLine = 0;
    unsigned line = 0;
    bool sameLine = true;
    for (int j = 0; j < 3; ++j) {
      if (PlaneCount(planes[j]) != 2) continue;
      if (onLine++ == 0)
        line = planes[j];
      else if (planes[j] != line)
        sameLine = false;
    }
    if (onLine == 2 && sameLine) f.kind = 2;
    // From here visible means already flooded, so marks from earlier use must be cleared.
    f.visible = 0;
  }

  KVXGMQOutput& out = KVXGMQOutput::GetOut();
  std::vector<int> stack;
  // A face skipped for lack of a labelled vertex may receive one from a flood that starts later in
  // the list, so passes repeat until one starts no flood.
  for (int pass = 0; pass <= 10000; ++pass) {
    bool flooded = false;
    for (int fi = _faceHead; fi >= 0; fi = _faces[static_cast<std::size_t>(fi)].next) {
      const Face& start = _faces[static_cast<std::size_t>(fi)];
      if (start.kind != 0 || start.visible) continue;
      int seed = -1;
      // The last corner with an id gives the component of the whole flood.
      for (int j = 2; j >= 0 && seed < 0; --j) seed = _vertices[static_cast<std::size_t>(start.w[j])].idB;
      if (seed < 0) continue;
      flooded = true;
      _faces[static_cast<std::size_t>(fi)].visible = 1;
      stack.assign(1, fi);
      while (!stack.empty()) {
        const int cur = stack.back();
        stack.pop_back();
        const Face& f = _faces[static_cast<std::size_t>(cur)];
        for (int w : f.w) {
          Vertex& v = _vertices[static_cast<std::size_t>(w)];
          if (v.idB < 0 || v.idB == seed)
            v.idB = seed;
          else
            ioHull.LinkComponents(v.idB, seed);
        }
        for (int k = 0; k < 3; ++k) {
          const int e = f.e[k];
          if (e < 0 || e >= static_cast<int>(_edges.size())) {
            out << "KVXVCHConvexHull::TagConnectedComponents() : the edge " << k << " Is 0 !"
                << "\n";
            continue;
          }
          const Edge& edge = _edges[static_cast<std::size_t>(e)];
          int other;
          if (edge.f[0] == cur)
            other = edge.f[1];
          else if (edge.f[1] == cur)
            other = edge.f[0];
          else {
            out << "KVXVCHConvexHull::TagConnectedComponents() : the edge " << k << "  does not know the face !"
                << "\n";
            continue;
          }
          if (other < 0) continue;
          Face& g = _faces[static_cast<std::size_t>(other)];
          if (g.kind != 0 || g.visible) continue;
          // Marked when pushed rather than when popped, so a face enters the stack only once.
          g.visible = 1;
          stack.push_back(other);
        }
      }
    }
    if (!flooded) break;
  }
}

// Vertices go first because the triangles need the ids that AddVertex returns. Component ids and
// kinds are read as they stand, so any tagging has to be done before. Both iOrigin and iStep must
// be non-null.
void KVXVCHConvexHull::WriteHull(KVXVCHOutputPolygon* iOutput, const double iOrigin[3], const double iStep[3]) {
  if (!iOutput) {
    KVXGMQnull(__FILE__, __LINE__);
    return;
  }
  for (int v = _vertexHead; v >= 0; v = _vertices[static_cast<std::size_t>(v)].next) {
    Vertex& vx = _vertices[static_cast<std::size_t>(v)];
    if (vx.idA >= 0) continue;
    // Scaled in double and narrowed to float last: x = 3 with step 0.5 and origin 10 gives 11.5.
    const float xyz[3] = {static_cast<float>(static_cast<double>(vx.x) * iStep[0] + iOrigin[0]),
                          static_cast<float>(static_cast<double>(vx.y) * iStep[1] + iOrigin[1]),
                          static_cast<float>(static_cast<double>(vx.z) * iStep[2] + iOrigin[2])};
    vx.idA = iOutput->AddVertex(xyz, vx.idB);
  }
  for (int fi = _faceHead; fi >= 0; fi = _faces[static_cast<std::size_t>(fi)].next) {
    const Face& f = _faces[static_cast<std::size_t>(fi)];
    // Faces on a box plane or along a box edge line are left out. NewFace sets kind 0, so without
    // tagging every face is written.
    if (f.kind != 0) continue;
    const int ids[3] = {_vertices[static_cast<std::size_t>(f.w[0])].idA,
                        _vertices[static_cast<std::size_t>(f.w[1])].idA,
                        _vertices[static_cast<std::size_t>(f.w[2])].idA};
    iOutput->AddTriangle(ids, _vertices[static_cast<std::size_t>(f.w[0])].idB);
  }
}

// Gives one kind per face in list order, most recently created first, which is also the order in
// which WriteHull visits them.
std::vector<int> KVXVCHConvexHull::GetFaceClasses() const {
  std::vector<int> classes;
  for (int fi = _faceHead; fi >= 0; fi = _faces[static_cast<std::size_t>(fi)].next)
    classes.push_back(_faces[static_cast<std::size_t>(fi)].kind);
  return classes;
}
