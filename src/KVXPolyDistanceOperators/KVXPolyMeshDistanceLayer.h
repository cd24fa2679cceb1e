#pragma once
// KVXPolyMeshDistanceLayer: the result of a mesh distance (KVXPolyMeshDistance).
// It holds a private copy of the measured mesh, refined by local bisection
// until no bar is longer than a limit when a positive limit is given, and one
// record per vertex of that copy: the squared distance to the target mesh,
// the closest point on it (the projection), where that point lies on its
// triangle, and which triangle it is.
//
// Reference counted (1 at creation; the last Release destroys it). Records are
// found by vertex number, never by rank; a vertex the layer does not know is
// refused (KVX_E_FAIL) by every accessor. Not copyable.
#include <cstdint>
#include <vector>

#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"
#include "KVXPolyRefCounted.h"
#include "KVXResult.h"

class KVXPolyMeshDistanceLayerIterator;

class KVXPolyMeshDistanceLayer : public KVXPolyRefCounted {
 public:
  enum Location : std::int32_t {
    LocationInside = 0,     // the closest point lies strictly inside its triangle
    LocationBoundary = 1,   // on a bar of it or at one of its vertices
    LocationUndefined = 2,  // no distance stored yet
  };

  // Copies iMesh (the caller's mesh is only read). With iRefinementLimit > 0
  // the copy is refined until no bar is longer than the limit (as far as
  // bisection can split). Every record starts at location 2, distance 0.0,
  // projection (0, 0, 0), facet -1. When no mesh can be made the layer has no
  // mesh and no records.
  KVXPolyMeshDistanceLayer(const KVXIPolyMesh& iMesh, double iRefinementLimit);
  KVXPolyMeshDistanceLayer(const KVXPolyMeshDistanceLayer&) = delete;
  KVXPolyMeshDistanceLayer& operator=(const KVXPolyMeshDistanceLayer&) = delete;

  // Accessors of vertex iVertex's record: 0, or KVX_E_FAIL for a vertex the
  // layer does not know. SetIdxFacet also refuses a facet below 1 with
  // KVX_E_FAIL and leaves the record unchanged.
  virtual long SetData(int iVertex, const double& iDistance, const KVXMathPoint& iProjection,
                       const Location& iLocation, const int& iFacet);
  virtual long SetDistance(int iVertex, const double& iDistance);
  virtual long SetProjection(int iVertex, const KVXMathPoint& iProjection);
  virtual long SetLocation(int iVertex, Location iLocation);
  virtual long SetIdxFacet(int iVertex, const int& iFacet);
  virtual long GetDistance(int iVertex, double& oDistance) const;
  virtual long GetProjection(int iVertex, KVXMathPoint& oProjection) const;
  virtual long GetLocation(int iVertex, Location& oLocation) const;
  virtual long GetIdxFacet(int iVertex, int& oFacet) const;

  // The layer's mesh with a new reference for the caller; KVX_E_FAIL (null) when there is none.
  long GetPolyMesh(KVXIPolyMesh*& oMesh) const;
  // A new iterator over the layer mesh's vertices, owned by the caller;
  // KVX_E_FAIL (null) when the layer has no mesh.
  long GetIterator(KVXPolyMeshDistanceLayerIterator*& oIterator) const;
  // Writes (t, t) into the layer mesh's texture coordinates for every vertex,
  // t = (distance - minimum) / (maximum - minimum) over the stored distances;
  // 0 when every distance is the same. KVX_E_FAIL without a mesh, a vertex
  // iterator or a texture-coordinate layer; otherwise the code of the first
  // write that fails, or 0.
  long ExportToTextureCoordLayer() const;

  int GetNbRecords() const { return static_cast<int>(_records.size()); }

 protected:
  ~KVXPolyMeshDistanceLayer() override;

 private:
  struct Record {
    Location location = LocationUndefined;
    double distance = 0.0;
    KVXMathPoint projection{0.0, 0.0, 0.0};
    int facet = -1;
  };

  Record* Find(int iVertex);
  const Record* Find(int iVertex) const;
  void Build(const KVXIPolyMesh& iMesh, double iRefinementLimit);

  KVXIPolyMesh* _mesh = nullptr;
  std::vector<Record> _records;
  std::vector<int> _index;  // vertex number -> position in _records, -1 for none
};

// Walks the vertices of a layer's mesh; holds a reference on the mesh and,
// once made, on its vertex iterator.
class KVXPolyMeshDistanceLayerIterator {
 public:
  // Takes a reference on iMesh.
  explicit KVXPolyMeshDistanceLayerIterator(KVXIPolyMesh* iMesh);
  KVXPolyMeshDistanceLayerIterator(const KVXPolyMeshDistanceLayerIterator&) = delete;
  KVXPolyMeshDistanceLayerIterator& operator=(const KVXPolyMeshDistanceLayerIterator&) = delete;
  ~KVXPolyMeshDistanceLayerIterator();

  void Begin();
  // True when there is no vertex iterator or it is at its end.
  bool End() const;
  // The current vertex; -1 (and KVX_E_FAIL) when no vertex iterator can be made.
  long Get(int& oVertex);
  void Next();

 private:
  bool Make();

  KVXIPolyMesh* _mesh;
  KVXIPolySurfaceVertexIterator* _vertices = nullptr;
};
