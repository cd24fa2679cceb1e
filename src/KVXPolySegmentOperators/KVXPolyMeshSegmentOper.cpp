/*
 * Splits a triangle mesh into patches, grown one at a time from seed triangles. Set builds the
 * mesh accessor and the working object; Run then takes the given seed, grows a front of vertices
 * and a patch of triangles from it, and goes on with the lowest-numbered free triangle until none
 * is left or the seed limit is reached. A final fitting pass follows, after which FillSegmentLayer
 * can copy each patch's normal and deviation into a layer. The working object refers to the
 * accessor and the parameters without owning them, which fixes the order of destruction.
 */
#include "KVXPolyMeshSegmentOper.h"

#include <memory>
#include <new>

#include "KVXPolyRunGuard.h"
#include "KVXTrace.h"

namespace {

// The module's trace channels, made when the library loads; nothing writes to them.
struct SegmentTraces {
  KVXTrace t1{"KVXPolySegmentOperators", "KVXPolySegmentOperators module traces", 0, "STDERR", 1024};
  KVXTrace t2{"KVXPolySegmentOperators", "KVXPolySegmentOperators module traces", 0, "STDERR", 1024};
  KVXTrace t3{"KVXPolySegmentOperators", "KVXPolySegmentOperators module traces", 0, "STDERR", 1024};
  KVXTrace t4{"KVXPolySegmentOperators", "Traces for module KVXPolySegmentOperators", 1, "STDERR", 1024};
};
const SegmentTraces gSegmentTraces;

// Upper bound on seeds in one run, the given one included; triangles still free after the 500th
// stay without a patch.
constexpr int kMaxSeeds = 500;

}  // namespace

class KVXPolyMeshSegmentOperImpl {
 public:
  KVXPolyMeshSegmentOperImpl(const KVXPolySegmentMeshAccessor& iAccessor,
                             const KVXPolyMeshSegmentParameters& iParameters, KVXPolyIntegerSetPartition* iPartition)
      : _accessor(iAccessor),
        _parameters(iParameters),
        _facets(new KVXPolyFacetsPropagation(iPartition)),
        _fronts(new KVXPolyFrontsPropagation(iAccessor.GetMaxVertexIndex(), nullptr)) {}
  virtual ~KVXPolyMeshSegmentOperImpl() {
    _fronts.reset();
    _facets.reset();
  }

  KVXResult Run(const KVXRawCollint& iSeeds);
  KVXResult Seed(int iTriangle);
  KVXPolyFacetsPropagation* Facets() const { return _facets.get(); }
  KVXPolyFrontsPropagation* Fronts() const { return _fronts.get(); }

 private:
  const KVXPolySegmentMeshAccessor& _accessor;
  const KVXPolyMeshSegmentParameters& _parameters;
  std::unique_ptr<KVXPolyFacetsPropagation> _facets;
  std::unique_ptr<KVXPolyFrontsPropagation> _fronts;
  // Set once the seed has passed its checks. Nothing resets it, so another run needs the new
  // object that Set makes.
  bool _ran = false;
};

// Creates an empty patch and an empty front, grows the front over the vertices first, and only
// then lets the facets propagator work on the patch, since that propagator is given the finished
// front data.
KVXResult KVXPolyMeshSegmentOperImpl::Seed(int iTriangle) {
  int p = 0;
  KVXPolyFacetsPatch* patch = nullptr;
  KVXResult rc = _facets->CreatePatch(p, patch);
  if (KVXFailed(rc) || !patch) return KVXFailed(rc) ? rc : KVX_E_FAIL;
  int f = 0;
  rc = _fronts->AddFront(f);
  if (KVXFailed(rc)) return rc;
  KVXPolyVerticesFront* front = nullptr;
  if (KVXFailed(_fronts->GetFront(f, front)) || !front) return KVX_E_FAIL;
  KVXMathVector n;
  _accessor.GetTriangleUnitNormal(iTriangle, n);
  // The fitting cost measures vertex normals against this one, so it must be in place before
  // UpdateNeighbors. A vertex normal 60 degrees away costs (0.5 - 1)^2 = 0.25 per unit length.
  for (int k = 0; k < 3; ++k) front->_normal[k] = n[k];
  front->_seedTriangle = iTriangle;

  int v[3] = {0, 0, 0};
  rc = _accessor.GetTriangle(iTriangle, v);
  if (KVXFailed(rc)) return rc;
  // All three corners are accepted at distance 0 before any neighbour is updated, because a
  // tentative distance is computed from the accepted vertices of a triangle. Updating inside this
  // loop would work from an incomplete seed.
  for (int x : v) {
    _fronts->SetVertexFront(x, f);
    _fronts->SetVertexDistance(x, f, 0.0);
    _fronts->SetVertexState(x, f, 2);
  }
  KVXPolyFrontsPropagator frontsPropagator(_accessor, _parameters);
  for (int x : v) {
    rc = frontsPropagator.UpdateNeighbors(x, f, true, *_fronts);
    if (KVXFailed(rc)) return rc;
  }
  rc = frontsPropagator.Propagate(*_fronts, true, true);
  if (KVXFailed(rc)) return rc;
  // Patch and front indices come from separate stores and need not be equal, so the patch records
  // its front.
  patch->_frontIndex = f;
  KVXPolyFacetsPropagator facetsPropagator(_accessor, _parameters, _facets.get(), _fronts.get());
  facetsPropagator.RunPatch(p);
  return rc;
}

KVXResult KVXPolyMeshSegmentOperImpl::Run(const KVXRawCollint& iSeeds) {
  if (!_facets || !_fronts || !_fronts->Queue() || iSeeds.Size() != 1) return KVX_E_FAIL;
  int t = iSeeds[1];
  if (t != 0 && !_accessor.IsTriangle(t)) {
    KVXGMQOutput::GetOut() << "KVXPolyMeshSegmentOper::Run : seed " << t << " is not a triangle\n";
    return KVX_E_FAIL;
  }
  // The patches and fronts of a first run are the results; a second run over
  // them would mix two segmentations.
  if (_ran) {
    KVXGMQOutput::GetOut() << "KVXPolyMeshSegmentOper::Run : already run, call Set again\n";
    return KVX_E_FAIL;
  }
  _ran = true;
  const KVXPolyPartitionManager* manager = _facets->PartitionManager();
  const int maxTriangle = _accessor.GetMaxTriangleIndex();
  // Triangles only ever join patches, so every triangle before the last seed
  // stays taken: the search for the next free one resumes where it stopped.
  int cursor = 1;
  for (int count = 0; t != 0 && count < kMaxSeeds;) {
    ++count;
    // The fronts share one queue, and a propagation can stop with vertices still queued. Left
    // there, they would be accepted during the next seed's propagation.
    _fronts->Queue()->RemoveAll();
    Seed(t);
    t = 0;
    // If the first seed is 7 and its patch takes triangles 5 to 10, the search starts at 1 and
    // picks 1 next. Without a partition manager it finds nothing, and the loop ends after one
    // seed.
    for (; cursor <= maxTriangle; ++cursor)
      if (_accessor.IsTriangle(cursor) && manager && manager->IsElementAvailable(cursor)) {
        t = cursor;
        break;
      }
  }
  KVXPolyFacetsPropagator fitter(_accessor, _parameters, _facets.get(), _fronts.get());
  fitter.FitPatches();
  return KVX_S_OK;
}

// ---------------------------------------------------------------------------

KVXPolyMeshSegmentOper::KVXPolyMeshSegmentOper() : _parameters(new (std::nothrow) KVXPolyMeshSegmentParameters) {}

KVXPolyMeshSegmentOper::~KVXPolyMeshSegmentOper() {
  Clear();
  delete _parameters;
}

// The working object goes before the accessor it refers to. The parameters are kept, so values set
// earlier also apply after the next Set.
KVXResult KVXPolyMeshSegmentOper::Clear() {
  delete _impl;
  _impl = nullptr;
  delete _accessor;
  _accessor = nullptr;
  _seeds.Size(0);
  return KVX_S_OK;
}

KVXResult KVXPolyMeshSegmentOper::Set(const KVXIPolyMesh& iMesh, const KVXRawCollint& iSeeds,
                                      KVXPolyIntegerSetPartition* iPartition) {
  return KVXPolyGuardedRun("KVXPolyMeshSegmentOper::Set", [&]() -> KVXResult {
    Clear();
    _accessor = new KVXPolySegmentMeshAccessor(iMesh);
    _seeds = iSeeds;
    if (_parameters) _impl = new KVXPolyMeshSegmentOperImpl(*_accessor, *_parameters, iPartition);
    return KVX_S_OK;
  });
}

KVXResult KVXPolyMeshSegmentOper::Run() {
  if (!_impl) return KVX_E_FAIL;
  return KVXPolyGuardedRun("KVXPolyMeshSegmentOper::Run", [&]() { return _impl->Run(_seeds); });
}

// The working object refers to this same parameter object, so a value changed between Set and Run
// still takes effect.
#define KVX_SEGMENT_SETTER(Name, Type)                         \
  KVXResult KVXPolyMeshSegmentOper::Set##Name(Type iValue) {   \
    if (!_parameters) return KVX_E_FAIL;                       \
    _parameters->Name = iValue;                                \
    return KVX_S_OK;                                           \
  }
KVX_SEGMENT_SETTER(SharpEdges, int)
KVX_SEGMENT_SETTER(UpdateSeed, int)
KVX_SEGMENT_SETTER(FarthestNewSeed, int)
KVX_SEGMENT_SETTER(MaxNbPatchs, int)
KVX_SEGMENT_SETTER(OldAlgo, int)
KVX_SEGMENT_SETTER(MaxFitting, double)
KVX_SEGMENT_SETTER(DefaultFitting, double)
#undef KVX_SEGMENT_SETTER

KVXPolyFacetsPropagation* KVXPolyMeshSegmentOper::GetFacetsPropagation() const {
  return _impl ? _impl->Facets() : nullptr;
}

KVXPolyFrontsPropagation* KVXPolyMeshSegmentOper::GetFrontsPropagation() const {
  return _impl ? _impl->Fronts() : nullptr;
}

KVXResult KVXPolyMeshSegmentOper::FillSegmentLayer(KVXPolySegmentLayer& ioLayer) const {
  if (!_impl || !_impl->Facets() || !_impl->Fronts()) return KVX_E_FAIL;
  const KVXPolyFacetsPropagation& facets = *_impl->Facets();
  const KVXPolyIntegerSetPartition* partition = facets.Partition();
  if (!partition) return KVX_S_OK;
  return KVXPolyGuardedRun("KVXPolyMeshSegmentOper::FillSegmentLayer", [&]() -> KVXResult {
    for (int i = 1; i <= partition->GetNbSubSets(); ++i) {
      // Removed subsets keep their index, so the layer's form numbers match the patch numbers and
      // may have gaps: with subset 2 removed out of 3, forms 1 and 3 are set.
      if (!partition->IsSubSetAlive(i)) continue;
      KVXPolyFacetsPatch* patch = nullptr;
      if (KVXFailed(facets.GetPatch(i, patch)) || !patch) continue;
      KVXPolyGeometricForm form;
      form.SetCurvedPlane(KVXMathVector(patch->_normal[0], patch->_normal[1], patch->_normal[2]), patch->_deviation);
      const KVXResult rc = ioLayer.SetGeometricForm(i, form);
      if (KVXFailed(rc)) return rc;
    }
    return KVX_S_OK;
  });
}
