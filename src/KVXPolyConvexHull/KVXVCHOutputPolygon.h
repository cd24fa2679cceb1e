#pragma once
// Sink of the voxel hull's output: vertices and triangles, each tagged with the
// id of its connected component.
//
// Output records ("_OUTPUT" stream): 16-byte little-endian records, no header.
// A vertex record is the tag (component id + 2, so >= 2) and x, y, z as
// float32; a triangle record is the tag (-2 - component id, so <= -2) and the
// int32 record numbers of its three vertices. Vertex record numbers count vertex
// records only, from 0; a triangle refers to vertices written before it. Tags 0
// and 1 never occur in a valid stream.
#include <ostream>

class KVXIPolyMesh;

class KVXVCHOutputPolygon {
 public:
  virtual ~KVXVCHOutputPolygon() = default;
  // Index of the new vertex, or a negative value when it was not added.
  virtual int AddVertex(const float iXYZ[3], int iComponentId) = 0;
  // The three indices are results of earlier AddVertex calls.
  virtual void AddTriangle(const int iVertices[3], int iComponentId) = 0;
};

// Appends output records to an open stream it does not own. A negative
// component id or vertex index skips the record (a skipped vertex answers -1).
class KVXVCHStreamOutputPolygon : public KVXVCHOutputPolygon {
 public:
  explicit KVXVCHStreamOutputPolygon(std::ostream* iStream) : _stream(iStream) {}
  int AddVertex(const float iXYZ[3], int iComponentId) override;
  void AddTriangle(const int iVertices[3], int iComponentId) override;
  int GetNbVertices() const { return _nbVertices; }

 private:
  std::ostream* _stream;
  int _nbVertices = 0;
};

// Adds vertices and triangles to a mesh, on which it holds a reference; the
// component id is not used.
class KVXVCHMeshOutputPolygon : public KVXVCHOutputPolygon {
 public:
  explicit KVXVCHMeshOutputPolygon(KVXIPolyMesh* iMesh);
  ~KVXVCHMeshOutputPolygon() override;
  KVXVCHMeshOutputPolygon(const KVXVCHMeshOutputPolygon&) = delete;
  KVXVCHMeshOutputPolygon& operator=(const KVXVCHMeshOutputPolygon&) = delete;
  int AddVertex(const float iXYZ[3], int iComponentId) override;
  void AddTriangle(const int iVertices[3], int iComponentId) override;

 private:
  KVXIPolyMesh* _mesh;
};
