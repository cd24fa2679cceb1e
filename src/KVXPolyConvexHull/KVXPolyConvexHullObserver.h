#pragma once
// Observer of a body convex hull, implemented by the caller; told of the calls
// made on the front end.
class KVXIPolyMesh;
class KVXMathTransformation;
class KVXPolyBody;

class KVXPolyConvexHullObserver {
 public:
  virtual ~KVXPolyConvexHullObserver() = default;
  virtual void ReactToAddPolyBody(KVXPolyBody* iBody, KVXMathTransformation* iTransformation) = 0;
  virtual void ReactToSetOutputMesh(KVXIPolyMesh* iMesh) = 0;
  virtual void ReactToConstruction() = 0;
  virtual void ReactToRunStart(KVXIPolyMesh*& ioMesh) = 0;
  virtual void ReactToRunEnd() = 0;
  virtual void ReactToDestruction() = 0;
};
