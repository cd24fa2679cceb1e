#pragma once
// The pieces of the voxel sweep, in grid units (the u16 values of the input
// records): the crossings of the input surface with a voxel edge, its outline
// on a voxel face, and the convex hull of what it leaves in a voxel cell.
// Edges and faces are shared by the cells on either side, so that
// neighbouring cell hulls reuse the same points and output records.
#include <cstdint>
#include <vector>

class KVXPolyVoxelConvexHullImp;
class KVXVCHConvexHull;
class KVXVCHOutputPolygon;

// One voxel edge: the range of its crossings with the input triangles,
// reduced to two points.
class KVXVCHEdgeV {
 public:
  KVXVCHEdgeV(KVXPolyVoxelConvexHullImp& iHull, int iAxis, unsigned iC1, unsigned iC2, unsigned iLo, unsigned iHi);

  // Widens the crossing range when the triangle (nine grid values) crosses
  // the edge; a triangle parallel to the edge does not.
  void AddTriangle(const std::uint16_t iRecord[9]);
  // Ends the collection (once): a single crossing becomes two points two
  // units apart; the max point, then the min point, get fresh component ids.
  void Finish();
  bool HasCrossing() const { return _nbCrossings > 0; }
  int GetNbCrossings() const { return _nbCrossings; }
  bool IsFinished() const { return _finished; }
  // k = 0 the min point, k = 1 the max point, with its ids; 1, or 0 for an
  // edge without crossing or another k. Finishes the edge first.
  int GetPoint(int iK, std::uint16_t oXYZ[3], int& oRecordId, int& oComponentId);
  // Writes both points (finishing the edge first) and keeps their record
  // numbers; nothing for an edge without crossing.
  void Write(KVXVCHOutputPolygon* iOutput);

 private:
  KVXPolyVoxelConvexHullImp& _hull;
  // Crossing triangles seen; kept apart from the finished flag so that an
  // edge crossed by two triangles is still finished once.
  int _nbCrossings = 0;
  bool _finished = false;
  int _axis;
  unsigned _lo, _c1, _c2, _hi;
  std::uint16_t _min, _max;
  int _recordId[2] = {-1, -1};
  int _componentId[2] = {-1, -1};
};

// One voxel face: the points where triangle sides pierce it, the points of
// its edges, their 2D convex hull and the components meeting along it.
class KVXVCHFaceV {
 public:
  struct HullPoint {
    std::uint32_t u, v;
    int componentId;
    int recordId;
  };

  KVXVCHFaceV(KVXPolyVoxelConvexHullImp& iHull, int iAxis, unsigned iPos, unsigned iLo1, unsigned iHi1, unsigned iLo2,
              unsigned iHi2);

  // Takes an edge with crossings (at most four); null is ignored.
  void AddEdge(KVXVCHEdgeV* iEdge);
  void AddTriangle(const std::uint16_t iRecord[9]);
  // The 2D hull of the collected points and the edges' points; links the
  // component ids met along the outline (or gives the outline a fresh id
  // when the face has no edge). A broken state prints a line and empties
  // the face.
  void ComputeCH();
  // Number of hull points (computing the hull first when needed).
  int GetNbPoints();
  // Hull point j (pos on the normal axis) with its ids; 0 outside 0..count - 1.
  int GetPoint(int iJ, std::uint16_t oXYZ[3], int& oRecordId, int& oComponentId);
  // Writes the hull points that have no record number yet.
  void Write(KVXVCHOutputPolygon* iOutput);
  const std::vector<HullPoint>& GetHull() const { return _hullPoints; }
  int GetNbCollected() const { return _count; }

 private:
  void Empty();

  KVXPolyVoxelConvexHullImp& _hull;
  int _count = 0;
  int _axis;
  unsigned _hi1, _hi2, _pos, _lo1, _lo2;
  int _nbEdges = 0;
  KVXVCHEdgeV* _edges[4] = {nullptr, nullptr, nullptr, nullptr};
  std::vector<std::uint16_t> _points;  // (u, v) pairs
  bool _computed = false;
  std::vector<HullPoint> _hullPoints;
};

// One voxel cell: the input vertices near it and the hull points of its
// faces, and their 3D convex hull.
class KVXVCHCellV {
 public:
  KVXVCHCellV(KVXPolyVoxelConvexHullImp& iHull, unsigned iX0, unsigned iX1, unsigned iY0, unsigned iY1, unsigned iZ0,
              unsigned iZ1);
  ~KVXVCHCellV();
  KVXVCHCellV(const KVXVCHCellV&) = delete;
  KVXVCHCellV& operator=(const KVXVCHCellV&) = delete;

  // Taken when not null and with more than two hull points (at most six).
  void AddFace(KVXVCHFaceV* iFace);
  // Appends the vertices within one unit of the cell, moved inside it.
  void AddTriangle(const std::uint16_t iRecord[9]);
  // The cell hull and its component ids; false when the points make no solid.
  bool ComputeHull();
  bool HasHull() const { return _cellHull != nullptr; }
  void Write(KVXVCHOutputPolygon* iOutput);
  const KVXVCHConvexHull* GetCellHull() const { return _cellHull; }

 private:
  KVXPolyVoxelConvexHullImp& _hull;
  int _count = 0;
  unsigned _min[3], _max[3];
  int _nbFaces = 0;
  KVXVCHFaceV* _faces[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  KVXVCHConvexHull* _cellHull = nullptr;
  std::vector<std::uint16_t> _points;  // x, y, z triples
};
