#pragma once
// The inputs and outputs of one small-angle fixing, as the record/replay
// mechanism keeps them. Nothing in the library fills it. A copy holds its own
// reference on the mesh and its own copies of the triangle arrays.
#include "KVXIPolyMesh.h"
#include "KVXLISTV_KVXUnicodeString.h"
#include "KVXRawCollPV.h"
#include "KVXRawCollint.h"

class KVXPolyFixSmallAngleTrianglesOperParams {
 public:
  KVXPolyFixSmallAngleTrianglesOperParams() = default;
  KVXPolyFixSmallAngleTrianglesOperParams(const KVXPolyFixSmallAngleTrianglesOperParams& iOther);
  KVXPolyFixSmallAngleTrianglesOperParams& operator=(const KVXPolyFixSmallAngleTrianglesOperParams& iOther);
  // Releases the mesh and frees the triangle arrays.
  virtual ~KVXPolyFixSmallAngleTrianglesOperParams();

  double GetAngleTolerance() const { return _angleTolerance; }
  void SetAngleTolerance(double iTolerance) { _angleTolerance = iTolerance; }

  // Releases the mesh held so far and takes a reference on iMesh.
  void SetPolyMesh(KVXIPolyMesh* iMesh);
  // A new reference for the caller, or null.
  KVXIPolyMesh* GetPolyMesh() const;
  bool IsInputMeshAvailable() const { return _mesh != nullptr; }

  // Appends a copy of the list as an int array of its size.
  void AppendTriangles(const KVXRawCollint& iTriangles);
  // The arrays (int*), their sizes in getTrianglesSize.
  const KVXRawCollPV& GetListOfTriangles() const { return _triangleLists; }
  const KVXRawCollint& getTrianglesSize() const { return _triangleSizes; }

  void SetDecimatedTriangles(const KVXRawCollint& iTriangles) { _decimatedTriangles = iTriangles; }
  const KVXRawCollint& GetDecimatedTriangles() const { return _decimatedTriangles; }
  void SetSmallTriangles(const KVXRawCollint& iTriangles) { _smallTriangles = iTriangles; }
  const KVXRawCollint& GetSmallTriangles() const { return _smallTriangles; }

  void SetOperRunDone(bool iDone) { _runDone = iDone; }
  bool IsOperRunDone() const { return _runDone; }

  // Appends one call's text.
  void SetAPIcall(const KVXUnicodeString& iCall) { _apiCalls.Append(iCall); }
  const KVXListValKVXUnicodeString& GetAPIcalls() const { return _apiCalls; }

 private:
  void CopyFrom(const KVXPolyFixSmallAngleTrianglesOperParams& iOther);
  void Clear();

  double _angleTolerance = 0.0001;
  KVXRawCollint _spare;
  KVXIPolyMesh* _mesh = nullptr;
  KVXRawCollPV _triangleLists;
  KVXRawCollint _triangleSizes;
  KVXRawCollint _decimatedTriangles;
  KVXRawCollint _smallTriangles;
  bool _runDone = false;
  KVXListValKVXUnicodeString _apiCalls;
};
