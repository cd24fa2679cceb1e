#pragma once
// Segmentation of a triangle mesh into patches of nearly constant normal.
//
// From one seed triangle a front of vertices spreads while the vertex normals
// stay within MaxFitting of the seed's normal (squared deviation
// (n . N - 1)^2); the front becomes a patch of the triangles whose three
// vertices it accepted. The next seed is the first triangle, in index order,
// that no patch holds; at most 500 seeds are tried, triangles still free then
// stay in no patch. Each patch is finally fitted with its area-weighted
// normal and its largest squared deviation, and handed out as a curved-plane
// form by FillSegmentLayer.
//
// Patches are the sub-sets of an integer-set partition of the triangles (the
// caller's, emptied by Set, or one of the operator's own), fronts the sub-sets
// of an integer-set cover of the vertices. The mesh is only read; it must
// outlive the operator (or the next Set or Clear).
#include "KVXIPolyMesh.h"
#include "KVXPolyAnalyzeOper.h"
#include "KVXPolyFacetsPropagation.h"
#include "KVXPolyFrontsPropagation.h"
#include "KVXPolyIntegerSetPartition.h"
#include "KVXPolyMeshSegmentParameters.h"
#include "KVXPolySegmentLayer.h"
#include "KVXPolySegmentMeshAccessor.h"
#include "KVXRawCollint.h"
#include "KVXResult.h"

class KVXPolyMeshSegmentOperImpl;

class KVXPolyMeshSegmentOper : public KVXPolyAnalyzeOper {
 public:
  KVXPolyMeshSegmentOper();
  ~KVXPolyMeshSegmentOper() override;
  KVXPolyMeshSegmentOper(const KVXPolyMeshSegmentOper&) = delete;
  KVXPolyMeshSegmentOper& operator=(const KVXPolyMeshSegmentOper&) = delete;

  // Drops earlier results and prepares a run over iMesh from the seeds (the
  // list must hold exactly one triangle index by Run). iPartition, when given,
  // receives the patches; it is emptied here and stays the caller's. Returns 0.
  KVXResult Set(const KVXIPolyMesh& iMesh, const KVXRawCollint& iSeeds, KVXPolyIntegerSetPartition* iPartition);
  // Segments the mesh. KVX_E_FAIL, with nothing seeded, without Set, when the
  // seed list does not hold exactly one entry, when the seed is neither 0 nor
  // a triangle, when the mesh has no vertex, and on a second Run after the
  // same Set (the results stay). A seed 0 runs no seed and leaves the
  // partition empty. A seed that fails does not stop the run; 0 then.
  KVXResult Run() override;
  // Drops the mesh, the seeds and the results; the parameters stay. Returns 0.
  KVXResult Clear();

  // Parameter setters (read by the next Run); KVX_E_FAIL without parameter record.
  KVXResult SetSharpEdges(int iValue);
  KVXResult SetUpdateSeed(int iValue);
  KVXResult SetFarthestNewSeed(int iValue);
  KVXResult SetMaxNbPatchs(int iValue);
  KVXResult SetOldAlgo(int iValue);
  KVXResult SetMaxFitting(double iValue);
  KVXResult SetDefaultFitting(double iValue);
  const KVXPolyMeshSegmentParameters* GetParameters() const { return _parameters; }

  // The patches (partition manager, facet records) and the fronts (cover,
  // vertex records); null before Set.
  KVXPolyFacetsPropagation* GetFacetsPropagation() const;
  KVXPolyFrontsPropagation* GetFrontsPropagation() const;
  // Stores, for every patch i, a curved plane with its normal and deviation as
  // the layer's form i. KVX_E_FAIL before Set; 0 with nothing written before Run.
  KVXResult FillSegmentLayer(KVXPolySegmentLayer& ioLayer) const;

 private:
  KVXPolyMeshSegmentParameters* _parameters = nullptr;
  KVXPolySegmentMeshAccessor* _accessor = nullptr;
  KVXPolyMeshSegmentOperImpl* _impl = nullptr;
  KVXRawCollint _seeds;
};
