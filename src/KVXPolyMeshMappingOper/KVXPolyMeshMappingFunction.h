#pragma once
// Maps points between two meshes of equal topology: mesh 0, the surface in
// space, and mesh 1, its image (as a rule a flattening whose x and y act as
// parameter coordinates). Both meshes have the same vertex and triangle indices
// and the same vertex order in every triangle, so a point given as a triangle
// and three barycentric weights (of the triangle's vertices in GetTriangle
// order) has one counterpart on the other mesh.
//
// Seams: where mesh 1 was cut open, the vertices of its outer boundary that
// coincide in mesh 0 (squared distance below 1e-6) are coupled into seam
// clusters, and a point of mesh 0 near a seam has several images in mesh 1.
//
// Locating a point means finding the closest point of the mesh. Without Lock
// every location scans all triangles (and says so on the diagnostic stream);
// Lock builds one closest-point accelerator per mesh, kept until destruction.
// Distances of locations are squared, as the closest-point query gives them.
//
// Every KVXResult is 0 on success and 0x80004005 on failure. The function
// writes itself to a KVXMathStream (Stream) and is read back by the stream
// constructor; the stream's version selects the form: below 1696 both meshes
// whole, from 1696 one compressed mesh (positions of mesh 0, texture
// coordinates from mesh 1's x and y, renumbered, 32-bit floats, mesh 1 at
// z = 0), from 1700 with compacted floats.
//
// Not safe for concurrent use of one object. Reference-counted: created with a
// count of 1 and destroyed by the last Release.
#include "KVXIPolyMesh.h"
#include "KVXMathPoint.h"
#include "KVXPolyRefCounted.h"
#include "KVXResult.h"

class KVXMathStream;
class KVXSoftwareConfiguration;
class KVXPolyMeshMappingFunctionImp;

class KVXPolyMeshMappingFunction : public KVXPolyRefCounted {
 public:
  // Takes a reference on each mesh and on the configuration (which may be
  // null), then couples the seam vertices.
  KVXPolyMeshMappingFunction(KVXIPolyMesh* iMesh0, KVXIPolyMesh* iMesh1, KVXSoftwareConfiguration* iConfiguration);
  // Reads both meshes from the stream. A stream that cannot be read leaves the
  // function without meshes (reported through KVXGMQnull); every operation
  // then fails.
  KVXPolyMeshMappingFunction(KVXSoftwareConfiguration* iConfiguration, KVXMathStream& ioStream);
  ~KVXPolyMeshMappingFunction() override;
  KVXPolyMeshMappingFunction(const KVXPolyMeshMappingFunction&) = delete;
  KVXPolyMeshMappingFunction& operator=(const KVXPolyMeshMappingFunction&) = delete;

  // Locates iPoint on mesh 0 and evaluates the location on mesh 1.
  KVXResult Eval(const KVXMathPoint& iPoint, KVXMathPoint& oPoint) const;
  // The image and, near a seam, the images across it: a new array of oCount
  // points (the main image first) that the caller deletes with delete[].
  // oPoints must be null on entry; oCount is set to 0 first.
  KVXResult Eval(const KVXMathPoint& iPoint, int& oCount, KVXMathPoint*& oPoints) const;
  // Evaluates triangle and weights on mesh 1.
  KVXResult Eval(int iTriangle, double iW0, double iW1, double iW2, KVXMathPoint& oPoint) const;
  // Locates on mesh 1 and evaluates on mesh 0.
  KVXResult EvalInverse(const KVXMathPoint& iPoint, KVXMathPoint& oPoint) const;
  KVXResult EvalInverse(int iTriangle, double iW0, double iW1, double iW2, KVXMathPoint& oPoint) const;
  // The location on mesh 0 (mesh 1): the four outputs are -1 until found.
  KVXResult EvalParam(const KVXMathPoint& iPoint, int& oTriangle, double& oW0, double& oW1, double& oW2) const;
  KVXResult EvalInverseParam(const KVXMathPoint& iPoint, int& oTriangle, double& oW0, double& oW1, double& oW2) const;
  // Stretch at a location: the weighted mean of the vertices' mean ratio of
  // bar lengths in mesh 1 to mesh 0. On failure oDistortion is -100.0.
  KVXResult EvalDistortion(int iTriangle, double iW0, double iW1, double iW2, double& oDistortion) const;

  KVXResult Lock();
  KVXResult UnLock();

  // Writes the function in the form the stream's version selects.
  void Stream(KVXMathStream& ioStream) const;

  // No reference is taken; null without mesh.
  KVXIPolyMesh* GetMesh0() const;
  KVXIPolyMesh* GetMesh1() const;
  KVXSoftwareConfiguration* GetSoftwareConfiguration() const;

  // The implementation (null when its allocation failed), for the module's tests.
  KVXPolyMeshMappingFunctionImp* GetImp() const { return _imp; }

 private:
  KVXPolyMeshMappingFunctionImp* _imp;
};
