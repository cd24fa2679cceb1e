#pragma once
// A polygon object of the platform that hands out its tessellation: vertex
// positions (three doubles per vertex) and triangles (three vertex indices from
// 0 per triangle). The arrays are allocated with new[] and belong to the caller,
// who frees them with delete[].
class KVXPolyTessellatedPolygon {
 public:
  virtual ~KVXPolyTessellatedPolygon() = default;
  // oCoords and oTriangles are null when the matching count is 0 or less.
  virtual void GetTessellation(int& oNbVertices, double*& oCoords, int& oNbTriangles, int*& oTriangles) const = 0;
};

// A polygon holding its tessellation in arrays, as hosts and tests build one.
class KVXPolyTessellatedPolygonArrays : public KVXPolyTessellatedPolygon {
 public:
  KVXPolyTessellatedPolygonArrays(int iNbVertices, const double* iCoords, int iNbTriangles, const int* iTriangles);
  ~KVXPolyTessellatedPolygonArrays() override;
  KVXPolyTessellatedPolygonArrays(const KVXPolyTessellatedPolygonArrays&) = delete;
  KVXPolyTessellatedPolygonArrays& operator=(const KVXPolyTessellatedPolygonArrays&) = delete;
  void GetTessellation(int& oNbVertices, double*& oCoords, int& oNbTriangles, int*& oTriangles) const override;

 private:
  int _nbVertices = 0;
  double* _coords = nullptr;
  int _nbTriangles = 0;
  int* _triangles = nullptr;
};
