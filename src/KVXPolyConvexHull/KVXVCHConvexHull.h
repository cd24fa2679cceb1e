#pragma once
// Exact convex hull of points with unsigned 16-bit integer coordinates: an
// incremental hull with a conflict graph; inserting a point replaces the faces
// it sees by a cone from the point to the horizon. Orientation tests are exact
// (every intermediate value fits in 52 bits), with no tolerance anywhere.
//
// A point p sees a face (w1, w2, w3) when orient(w1, w2, w3, p) >= 0 and lies
// strictly outside it when the value is +1; faces are oriented so that every
// point strictly inside the hull gives -1 with every face. orient(a, b, c, d)
// is the sign of the determinant of the rows b - a, c - a, d - a.
//
// The conflict graph is kept lean: a point outside the hull is listed with one
// face it lies strictly outside of, and the faces it sees are found from there
// when it is inserted (they form one connected patch). A point strictly
// outside a replaced face that is still outside the hull lies strictly
// outside one of the new faces (the first in cone order), so nothing else
// needs to be followed; a point found inside or on the hull leaves the graph
// for good. The lists are flat: each face owns one contiguous run of a shared
// array of (point, coordinates) entries, so that redistributing them reads
// memory in order; runs of deleted faces are reclaimed by compacting the array
// once they outweigh the live ones.
//
// Use: construct with the number of points, fill every record with AddPoint,
// Compute once, read the vertices, Release (or destroy). One thread at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyVoxelConvexHullImp;
class KVXVCHOutputPolygon;

class KVXVCHConvexHull {
 public:
  // Room for iCapacity point records (idA = idB = -1, zero coordinates) and the
  // box the points lie in. When the records cannot be allocated the capacity
  // becomes 0.
  KVXVCHConvexHull(int iCapacity, const unsigned int iBoxMin[3], const unsigned int iBoxMax[3]);
  ~KVXVCHConvexHull();
  KVXVCHConvexHull(const KVXVCHConvexHull&) = delete;
  KVXVCHConvexHull& operator=(const KVXVCHConvexHull&) = delete;

  int GetCapacity() const { return _capacity; }
  int GetCount() const { return _count; }

  // Fills the next record with the coordinates and the tag; idA and idB are
  // stored only when >= 0 (a negative value leaves -1). KVX_E_FAIL when every
  // record is already filled.
  KVXResult AddPoint(const std::uint16_t iXYZ[3], int iIdA, int iIdB, std::uint8_t iTag);

  // Builds the hull from all capacity records (fill them all first). 0 when no
  // initial tetrahedron exists (fewer than four distinct, non-coplanar
  // points), else 4 plus the number of later insertions that made a vertex
  // (a vertex may be removed again by a later one).
  // Insertion order: the extreme point in each of the 26 directions with
  // components in {-1, 0, 1} (the lowest index on a tie), then every 29th
  // record, then all records.
  int Compute();

  // Inserts record iIndex: 1 when it became a hull vertex, 0 when it is out of
  // range, already used, inside or on the hull, or when the hull around it is
  // found broken (a line on the diagnostic stream; the hull is left unchanged).
  int InsertPoint(int iIndex);

  // Appends x, y, z of every hull vertex whose idA is negative, in vertex-list
  // order: the first vertex of the initial tetrahedron first while it remains a
  // vertex, then the others, most recently created first. KVX_E_FAIL when the
  // hull is empty or nothing was appended.
  KVXResult GetVertices(KVXRawCollint& oXYZ) const;

  int GetNbVertices() const { return _nbVertices; }
  int GetNbFaces() const { return _nbFaces; }

  // Voxel cells. idA of a point is its output record number (-1 until
  // written), idB its component id (-1 when none), the tag 0 for a point of
  // the surface inside the cell and k + 1 for a point of the cell's k-th face.
  //
  // Every hull vertex gets the component id.
  void SetConnectedComponentId(int iComponentId);
  // Classifies the faces (0 kept; 1 lying in a plane of the box; 2 running
  // along a voxel edge line) and floods component ids over the kept faces;
  // two ids meeting on a face are recorded as one component in iHull.
  void TagConnectedComponents(KVXPolyVoxelConvexHullImp& ioHull);
  // Writes the vertices without a record number (world point = grid value *
  // step + origin, as floats), then every kept face as a triangle in face
  // order, counterclockwise seen from outside, with its first vertex's id.
  void WriteHull(KVXVCHOutputPolygon* iOutput, const double iOrigin[3], const double iStep[3]);
  // Class of each face after TagConnectedComponents, in face-list order.
  std::vector<int> GetFaceClasses() const;

  // Frees every record; the hull is then empty with capacity 0.
  void Release();

 private:
  struct Point {
    int idA = -1;
    int idB = -1;
    std::uint16_t x = 0, y = 0, z = 0;
    std::uint8_t used = 0;
    std::uint8_t tag = 0;
  };
  struct Vertex {
    int idA, idB;
    int horizonOut;  // horizon edge leaving this vertex during an insertion
    int prev, next;  // vertex list
    std::int64_t x, y, z;
    std::uint8_t tag;
    std::uint8_t removal;
  };
  struct Edge {
    int v[2];
    int f[2];
  };
  // What the search of the visible patch reads comes first (plane, sides,
  // mark), so that a face met there mostly costs one cache line.
  struct Face {
    std::int64_t nx, ny, nz, d;  // plane: orient(p) = sign(n . p - d)
    int e[3];                    // e[j] joins w[j] and w[(j + 1) % 3]
    std::uint8_t visible;
    std::uint8_t kind;  // class of TagConnectedComponents
    int w[3];
    int conflictCount;
    std::size_t conflictBegin;  // run of the points strictly outside this face in _conflicts
    int prev, next;             // face list
  };

  // A point strictly outside some face, with its coordinates at hand.
  struct Conflict {
    int point;
    std::uint16_t x, y, z;
    std::uint16_t pad;
  };
  struct Plane {
    std::int64_t nx, ny, nz, d;
  };

  template <class P>
  static int Orient(const Face& iFace, const P& iPoint) {
    const std::int64_t s = iFace.nx * iPoint.x + iFace.ny * iPoint.y + iFace.nz * iPoint.z - iFace.d;
    return (s > 0) - (s < 0);
  }
  static bool Outside(const Plane& iPlane, const Conflict& iPoint) {
    return iPlane.nx * iPoint.x + iPlane.ny * iPoint.y + iPlane.nz * iPoint.z - iPlane.d > 0;
  }
  void SetPlane(Face& ioFace) const;
  int NewVertex(const Point& iPoint);
  int NewEdge(int iV0, int iV1);
  int NewFace(int iW1, int iW2, int iW3, int iE1, int iE2, int iE3);
  // Hands the points of _moved to the faces iFaces: each goes to the first
  // face it lies strictly outside of, or leaves the graph. The runs of the
  // faces the points came from must already be released.
  void DistributeConflicts(const std::vector<int>& iFaces);
  void CompactConflicts();
  void RemoveConflict(int iPoint);
  void DeleteFace(int iFace);
  void DeleteVertex(int iVertex);
  void PushVertexBehindFront(int iVertex);
  bool BuildInitialTetrahedron();
  void ClearInsertionMarks();

  int _capacity = 0;
  std::vector<Point> _points;
  std::vector<int> _pointFace;  // face whose run lists the point, -1 when none
  int _count = 0;
  unsigned int _boxMin[3] = {0, 0, 0};
  unsigned int _boxMax[3] = {0, 0, 0};

  std::vector<Vertex> _vertices;
  std::vector<Edge> _edges;
  std::vector<Face> _faces;
  std::vector<int> _freeVertices, _freeEdges, _freeFaces;
  int _vertexHead = -1;
  int _faceHead = -1;
  int _nbVertices = 0;
  int _nbFaces = 0;

  // Scratch of one insertion, kept to avoid reallocating per point.
  struct HorizonEdge {
    int edge, u, v, visible, hidden;
  };
  std::vector<HorizonEdge> _horizonEdges;
  std::vector<int> _visibleFaces, _horizon, _newEdges, _newFaces;

  std::vector<Conflict> _conflicts, _conflictsSpare;
  std::size_t _deadConflicts = 0;  // entries of _conflicts no run refers to
  std::vector<Conflict> _moved;
  std::vector<int> _movedSlot, _slotStart;
  std::vector<Plane> _planes;
};
