#pragma once
// Base of flood fills whose stopping rule a derived class decides: from a
// seed triangle, a neighbour across a bar is added when OkToFill(seed,
// neighbour) accepts it. The base rule accepts nothing, so a fill with it
// yields the seed alone.
//
// The fill walks an explicit stack (no recursion) and remembers the visited
// triangles in a set made at construction. The mesh is read, never changed;
// it is not owned and must outlive the operator.
#include "KVXPolyAnalyzeOper.h"
#include "KVXRawCollint.h"
#include "KVXSetOfInt.h"

class KVXPolyBaseSeedFillOper : public KVXPolyAnalyzeOper {
 public:
  // Makes the visited set when the mesh has a triangle index of at least 1.
  explicit KVXPolyBaseSeedFillOper(const KVXIPolyMesh* iMesh);
  ~KVXPolyBaseSeedFillOper() override;
  // A copy owns a copy of the visited set.
  KVXPolyBaseSeedFillOper(const KVXPolyBaseSeedFillOper& iOther);
  KVXPolyBaseSeedFillOper& operator=(const KVXPolyBaseSeedFillOper& iOther);

  using KVXPolyAnalyzeOper::Run;

  // Calls SetupTriangle(iSeed), forgets the triangles visited before and
  // fills from the seed, appending the seed and then every accepted triangle,
  // in the order reached, to oTriangles (which is not emptied first).
  // KVX_E_FAIL without a mesh or a visited set, or when the seed is no
  // triangle of the mesh (oTriangles untouched); KVX_E_OUTOFMEMORY when the
  // working memory cannot be had.
  KVXResult Run(int iSeed, KVXRawCollint& oTriangles);

 protected:
  // Called before each fill with its seed; the base does nothing and answers
  // false (the answer is not used).
  virtual bool SetupTriangle(int iSeed);
  // Whether iCandidate, a neighbour of a filled triangle not yet visited, may
  // be filled from iSeed. The base answers false.
  virtual bool OkToFill(int iSeed, int iCandidate) const;

  // The fill itself; false without a mesh or a visited set.
  bool SeedFill(int iSeed, KVXRawCollint& oTriangles);

 private:
  KVXSetOfInt* _visited;
  int _maxTriangleIndex;
};
