/*
 * Maps points between two meshes by finding the nearest triangle and its barycentric weights on
 * one mesh, then applying the same triangle number and weights to the other, so both meshes must
 * number triangles and corners alike. The constructor builds one evaluator per mesh, then couples
 * vertices on the boundary of mesh 1 that coincide on mesh 0, which lets one evaluation return
 * further images across a seam. Lock builds the search accelerators; without them a point search
 * still works but prints a warning and takes a new triangle iterator each time. Stretch is
 * computed separately, from edge lengths on the two meshes.
 */
#include "KVXPolyMeshMappingFunctionImp.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "KVXGMQOutput.h"
#include "KVXGetEnv.h"
#include "KVXIPolySurfaceVertexFacetNeighborhood.h"
#include "KVXMathConstants.h"
#include "KVXPolyGetHolesOper.h"
#include "KVXPolyHeldRef.h"
#include "KVXPolyMeshMappingDiagnostics.h"
#include "KVXPolyPointMeshDistance.h"
#include "KVXPolyPointMeshDistanceAccelerator.h"
#include "KVXPolyPointTriangleDistance.h"
#include "KVXSoftwareConfiguration.h"

namespace {

// An unset variable, "0" and text that does not start with a number all leave the old rule off,
// because atoi gives 0 for them.
bool ReadOldSeamRule() {
  const char* value = KVXGetEnv("KVXParamDisableNewSeamMgnt");
  return value && std::atoi(value) != 0;
}
// Read once, when the library is loaded.
std::atomic<bool> gOldSeamRule{ReadOldSeamRule()};

// Widens the distance already found on mesh 0 into the limit for a neighbouring triangle. The
// added constant keeps the limit above zero for a point lying exactly on the mesh: distance 0
// gives 0.0125 under the new rule and 0.000125 under the old one.
double SeamTolerance(double iDistance) {
  return KVXPolyMeshMappingOldSeamRule() ? (iDistance + 0.0001) * 1.25 : (iDistance + 0.01) * 1.25;
}

}  // namespace

bool KVXPolyMeshMappingOldSeamRule() { return gOldSeamRule.load(); }
// The switch is shared by all mappings in the process. EvalSeamImages reads it to choose its
// branch and SeamTolerance reads it again, so change it while no evaluation is running.
void KVXPolyMeshMappingSetOldSeamRule(bool iOn) { gOldSeamRule.store(iOn); }

// Evaluator ------------------------------------------------------------------------

KVXPolyMeshMappingEvaluator::KVXPolyMeshMappingEvaluator(KVXIPolyMesh* iMesh, KVXSoftwareConfiguration* iConfiguration)
    : _mesh(iMesh), _configuration(iConfiguration), _nbTriangles(iMesh ? iMesh->GetNbTriangles() : 0) {
  // The references taken here are given back in the destructor. The triangle count was read once
  // in the initializer list, and Evaluate checks triangle numbers against that stored value.
  if (_mesh) _mesh->AddRef();
  if (_configuration) _configuration->AddRef();
}

KVXPolyMeshMappingEvaluator::~KVXPolyMeshMappingEvaluator() {
  if (_iterator) _iterator->Release();
  delete _accelerator;
  if (_mesh) _mesh->Release();
  if (_configuration) _configuration->Release();
}

// Repeated calls cost nothing: once the iterator and accelerator exist, the call succeeds at once.
// They are kept until the destructor.
KVXResult KVXPolyMeshMappingEvaluator::Lock() {
  if (!_mesh) return KVX_E_FAIL;
  if (_iterator || _accelerator) return KVX_S_OK;
  _iterator = _mesh->GetTriangleIterator();
  if (!_iterator) return KVX_E_FAIL;
  _accelerator = KVXPolyPointMeshDistanceAccelerator::New(*_mesh, *_iterator);
  if (!_accelerator) {
    // The iterator must go back to null here. Otherwise the next Lock would take the test above as
    // already locked and report success without an accelerator.
    _iterator->Release();
    _iterator = nullptr;
    return KVX_E_FAIL;
  }
  return KVX_S_OK;
}

// Finds the triangle nearest to the point, with its weights and distance. oLocation is written
// only on success, so a failed search leaves the caller's values as they were.
KVXResult KVXPolyMeshMappingEvaluator::Locate(const KVXMathPoint& iPoint, KVXPolyMeshMappingLocation& oLocation) const {
  if (!_mesh) return KVX_E_FAIL;
  if (!_iterator || !_accelerator) KVXGMQOutput::GetOut() << " Be careful, CPU impact, call Lock before \n";
  KVXPolyPointMeshDistance::Result result;
  long r = 0;
  if (_accelerator) {
    r = _distance.Run(iPoint, *_accelerator, result);
  } else {
    // Without an accelerator the search runs over an iterator made for this call alone, which is
    // released before the result is tested so that a failed run does not keep it.
    KVXIPolyMeshTriangleIterator* triangles = _mesh->GetTriangleIterator();
    if (!triangles) return KVX_E_FAIL;
    r = _distance.Run(iPoint, *_mesh, *triangles, result);
    triangles->Release();
  }
  if (r < 0) return KVX_E_FAIL;
  oLocation.triangle = result.triangle;
  oLocation.w0 = result.weights[0];
  oLocation.w1 = result.weights[1];
  oLocation.w2 = result.weights[2];
  oLocation.distance = result.distance;
  return KVX_S_OK;
}

// Turns a triangle number and weights into a point on this evaluator's mesh. oPoint is written
// only when every check has passed.
KVXResult KVXPolyMeshMappingEvaluator::Evaluate(const KVXPolyMeshMappingLocation& iLocation, KVXMathPoint& oPoint) const {
  if (!_mesh) return KVX_E_FAIL;
  double w0 = iLocation.w0, w1 = iLocation.w1, w2 = iLocation.w2;
  // Non-finite weights are refused like weights that do not sum to 1.
  if (!std::isfinite(w0) || !std::isfinite(w1) || !std::isfinite(w2)) {
    KVX_MAPPING_LINE(" WrongBarycentricCoords ");
    return KVX_E_FAIL;
  }
  // Clears rounding noise such as -1e-17, but also any truly negative weight, which the sum test
  // then catches: (-0.2, 0.6, 0.6) sums to 1 as given, becomes (0, 0.6, 0.6) and is refused at
  // 1.2.
  if (w0 < 1e-15) w0 = 0.0;
  if (w1 < 1e-15) w1 = 0.0;
  if (w2 < 1e-15) w2 = 0.0;
  if (std::fabs(1.0 - ((w1 + w0) + w2)) > 2e-15) {
    KVX_MAPPING_LINE(" WrongBarycentricCoords ");
    return KVX_E_FAIL;
  }
  // Triangle numbers start at 1, so the -1 that LocateParam leaves after a failure is refused here
  // too.
  if (iLocation.triangle < 1 || iLocation.triangle > _nbTriangles) {
    KVX_MAPPING_LINE(" Wrong triangle idx ");
    return KVX_E_FAIL;
  }
  KVXMathPoint p[3];
  if (_mesh->GetTrianglePositions(iLocation.triangle, p) < 0) {
    KVX_MAPPING_LINE(" Wrong triangle idx ");
    return KVX_E_FAIL;
  }
  // Corner 1 is added before corner 0. Changing the order of the terms can change the last bits of
  // the result.
  const double x = w1 * p[1].GetX() + w0 * p[0].GetX() + w2 * p[2].GetX();
  const double y = w1 * p[1].GetY() + w0 * p[0].GetY() + w2 * p[2].GetY();
  const double z = w1 * p[1].GetZ() + w0 * p[0].GetZ() + w2 * p[2].GetZ();
  // A mesh with non-finite positions gives no image rather than a NaN one.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return KVX_E_FAIL;
  oPoint = KVXMathPoint(x, y, z);
  return KVX_S_OK;
}

// Construction ---------------------------------------------------------------------

KVXPolyMeshMappingFunctionImp::KVXPolyMeshMappingFunctionImp(KVXIPolyMesh* iMesh0, KVXIPolyMesh* iMesh1,
                                                             KVXSoftwareConfiguration* iConfiguration)
    : _configuration(iConfiguration) {
  if (_configuration) _configuration->AddRef();
  // Allocation failure leaves a null evaluator instead of throwing, which is why the methods below
  // test both pointers. A null mesh still gives an evaluator, whose own methods then fail.
  _evaluator0 = new (std::nothrow) KVXPolyMeshMappingEvaluator(iMesh0, iConfiguration);
  _evaluator1 = new (std::nothrow) KVXPolyMeshMappingEvaluator(iMesh1, iConfiguration);
  // Must follow the creation of both evaluators, since the meshes are reached through them. Its
  // result is ignored: a mapping without seams still gives the direct image of a point.
  ComputeSeamVertexCoupling();
}

KVXPolyMeshMappingFunctionImp::~KVXPolyMeshMappingFunctionImp() {
  KVXGMQOutput::GetOut() << " KVXPolyMeshMappingFunctionImp_NLoc:" << _nLoc << "\n";
  delete _evaluator0;
  delete _evaluator1;
  if (_configuration) _configuration->Release();
  FreeSeams();
}

// The callers in this file do not release this pointer; it must not be used after the evaluator
// that holds the mesh is deleted.
KVXIPolyMesh* KVXPolyMeshMappingFunctionImp::GetMesh0() const { return _evaluator0 ? _evaluator0->GetMesh() : nullptr; }
KVXIPolyMesh* KVXPolyMeshMappingFunctionImp::GetMesh1() const { return _evaluator1 ? _evaluator1->GetMesh() : nullptr; }

// Seams ------------------------------------------------------------------------------

void KVXPolyMeshMappingFunctionImp::FreeSeams() {
  _seamClusterOfVertex.clear();
  _seamClusters.clear();
}

// Cluster numbers start at 1, and 0 means the vertex is not on a seam. Vertices outside the table
// also give 0, which covers the case where no cluster was ever added and the table is empty.
int KVXPolyMeshMappingFunctionImp::GetSeamCluster(int iVertex) const {
  if (iVertex < 1 || iVertex >= static_cast<int>(_seamClusterOfVertex.size())) return 0;
  return _seamClusterOfVertex[static_cast<std::size_t>(iVertex)];
}

// An unknown cluster gives a shared empty list, so the reference can be used in every case. Adding
// a cluster may move the stored lists, so do not hold the reference across AddSeamCluster.
const std::vector<int>& KVXPolyMeshMappingFunctionImp::GetSeamClusterVertices(int iCluster) const {
  static const std::vector<int> kNone;
  if (iCluster < 1 || iCluster > GetNbSeamClusters()) return kNone;
  return _seamClusters[static_cast<std::size_t>(iCluster - 1)];
}

// Stores the cluster and marks its vertices with its number. A vertex already marked takes the
// newer number, while the older list keeps it.
void KVXPolyMeshMappingFunctionImp::AddSeamCluster(const std::vector<int>& iVertices) {
  KVXIPolyMesh* mesh0 = GetMesh0();
  // The table is made with the first cluster. If that allocation fails the cluster is dropped
  // before it is stored, so no cluster exists without a table.
  if (_seamClusters.empty()) {
    FreeSeams();
    // Sized by the largest vertex index, not the count: meshes with gaps in
    // their numbering must not be written past the end.
    const int size = (mesh0 ? mesh0->GetMaxVertexIndex() : 0) + 1;
    try {
      _seamClusterOfVertex.assign(static_cast<std::size_t>(size), 0);
    } catch (const std::bad_alloc&) {
      KVXGMQOutput::GetOut() << "lSeamVtxCouppling failed \n";
      return;
    }
  }
  _seamClusters.push_back(iVertices);
  // The number is the position in the list plus one, taken after the push, which is why
  // GetSeamClusterVertices subtracts one.
  const int number = static_cast<int>(_seamClusters.size());
  for (int v : iVertices)
    if (v >= 1 && v < static_cast<int>(_seamClusterOfVertex.size()))
      _seamClusterOfVertex[static_cast<std::size_t>(v)] = number;
}

// Picks the external boundary loop on mesh 1, then groups those of its vertices that fall at the
// same place on mesh 0: they are apart along the boundary in one mesh and joined in the other.
// Returns 1 when a mesh, a hole or a position layer is missing, and 0 otherwise, even if no
// cluster was formed.
int KVXPolyMeshMappingFunctionImp::ComputeSeamVertexCoupling() {
  KVXIPolyMesh* mesh0 = GetMesh0();
  KVXIPolyMesh* mesh1 = GetMesh1();
  if (!mesh0 || !mesh1) {
    KVX_MAPPING_NULL();
    return 1;
  }
  KVXPolyGetHolesOper holes;
  holes.SetMesh(mesh1);
  if (holes.Run() < 0) KVXGMQOutput::GetOut() << "HolesOper.Run failed \n";
  const int nbHoles = holes.GetNbHoles();
  KVXGMQOutput::GetOut() << " NbHoles : " << nbHoles << "\n";
  if (nbHoles == 0) {
    KVXGMQOutput::GetOut() << "NbHoles \n";
    return 1;
  }
  KVXPolyHeldRef<KVXIPolySurfaceVertexPositionConstLayer> layer1(mesh1->GetVertexPositionConstLayer());
  if (!layer1.Get()) {
    KVX_MAPPING_NULL();
    return 1;
  }
  // Loop 1 stands when there is a single hole, and also when no loop has an extent above zero.
  int external = 1;
  if (nbHoles > 1) {
    double best = 0.0;
    for (int h = nbHoles; h >= 1; --h) {
      const KVXRawCollint& hole = holes.GetHole(h);
      double lo[2] = {0, 0}, hi[2] = {0, 0};
      // Stays true until a position has been read, so the box starts from a real vertex and not
      // from the zeros above, even when the first vertices have no position.
      bool first = true;
      for (int i = 1; i <= hole.Size(); ++i) {
        KVXMathPoint p;
        if (layer1.Get()->Get(hole[i], p) < 0) continue;
        const double c[2] = {p.GetX(), p.GetY()};
        for (int k = 0; k < 2; ++k) {
          if (first || c[k] < lo[k]) lo[k] = c[k];
          if (first || c[k] > hi[k]) hi[k] = c[k];
        }
        first = false;
      }
      // Squared diagonal of the loop's box in x and y; z is ignored. A 3 by 4 box gives 25 and
      // beats a 1 by 1 box, which gives 2. The strict comparison with a descending h keeps the
      // higher loop number on a tie.
      const double key = (hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]);
      if (key > best) {
        best = key;
        external = h;
      }
    }
  }
  KVXGMQOutput::GetOut() << " - external lopp : " << external << "\n";
  const KVXRawCollint& loop = holes.GetHole(external);
  std::vector<int> entries;
  for (int i = 1; i < loop.Size(); ++i) entries.push_back(loop[i]);
  KVXGMQOutput::GetOut() << " - NbBoundaryVtx  : " << static_cast<int>(entries.size()) << "\n";
  // Sorting makes the clusters depend on vertex numbers and not on where the loop starts, since
  // the grouping below is greedy and the lowest free vertex becomes the seed.
  std::sort(entries.begin(), entries.end());
  KVXPolyHeldRef<KVXIPolySurfaceVertexPositionConstLayer> layer0(mesh0->GetVertexPositionConstLayer());
  if (!layer0.Get()) {
    KVX_MAPPING_NULL();
    return 1;
  }
  // Greedy clustering on mesh 0's positions: each entry takes every later
  // entry within squared distance 1e-6.
  std::vector<KVXMathPoint> positions(entries.size());
  std::vector<char> known(entries.size(), 0);
  for (std::size_t i = 0; i < entries.size(); ++i) known[i] = layer0.Get()->Get(entries[i], positions[i]) >= 0;
  std::vector<char> taken(entries.size(), 0);
  // Distances are taken from the seed only and do not chain. With x at 0, 0.0008 and 0.0016, the
  // second vertex joins the first (6.4e-7), the third does not (2.56e-6), and it cannot join the
  // second, which is already taken.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (taken[i] || !known[i]) continue;
    std::vector<int> cluster;
    for (std::size_t j = i + 1; j < entries.size(); ++j) {
      if (taken[j] || !known[j]) continue;
      if (positions[i].SquareDistanceTo(positions[j]) < 1e-6) {
        cluster.push_back(entries[j]);
        taken[j] = 1;
      }
    }
    if (!cluster.empty()) {
      // The seed goes in last, and a vertex that found no partner makes no cluster.
      // GetTrianglesAroundCluster walks the members from the end, so the seed's triangles come
      // first unless it is the excluded vertex.
      cluster.push_back(entries[i]);
      AddSeamCluster(cluster);
    }
  }
  // Seam ends: two coupled vertices whose only common neighbour is free.
  KVXIPolySurfaceVertexFacetNeighborhood* neighborhood = mesh0->GetVertexFacetNeighborhood();
  if (neighborhood) {
    // The count is fixed before the loop so that the clusters added below are not examined in
    // turn. Clusters are reached by index because adding one may move the storage.
    const std::size_t before = _seamClusters.size();
    for (std::size_t c = 0; c < before; ++c) {
      if (_seamClusters[c].size() != 2) continue;
      KVXRawCollint na, nb;
      if (neighborhood->GetVertexNeighborsOfVertex(_seamClusters[c][0], na) < 0 ||
          neighborhood->GetVertexNeighborsOfVertex(_seamClusters[c][1], nb) < 0)
        continue;
      int common = 0, nbCommon = 0;
      for (int i = 1; i <= na.Size(); ++i)
        if (nb.Locate(na[i])) {
          common = na[i];
          ++nbCommon;
        }
      // The end vertex gets a cluster of its own. If coupled vertices 5 and 9 share only neighbour
      // 7, and 7 is free, the cluster {7} is added; EvalSeamBarImages can then treat edge 5-7 as
      // coupled with 9-7.
      if (nbCommon == 1 && GetSeamCluster(common) == 0) AddSeamCluster({common});
    }
    neighborhood->Release();
  }
  return 0;
}

// Evaluation -------------------------------------------------------------------------

KVXResult KVXPolyMeshMappingFunctionImp::Eval(const KVXMathPoint& iPoint, KVXMathPoint& oPoint) const {
  if (!_evaluator0 || !_evaluator1) return KVX_E_FAIL;
  KVXPolyMeshMappingLocation location;
  if (_evaluator0->Locate(iPoint, location) < 0) return KVX_E_FAIL;
  return _evaluator1->Evaluate(location, oPoint) < 0 ? KVX_E_FAIL : KVX_S_OK;
}

KVXResult KVXPolyMeshMappingFunctionImp::EvalInverse(const KVXMathPoint& iPoint, KVXMathPoint& oPoint) const {
  if (!_evaluator0 || !_evaluator1) return KVX_E_FAIL;
  KVXPolyMeshMappingLocation location;
  if (_evaluator1->Locate(iPoint, location) < 0) return KVX_E_FAIL;
  return _evaluator0->Evaluate(location, oPoint) < 0 ? KVX_E_FAIL : KVX_S_OK;
}

// Skips the search on mesh 0: the triangle and weights can come from EvalParam, and Evaluate
// refuses them if they are out of range.
KVXResult KVXPolyMeshMappingFunctionImp::Eval(int iTriangle, double iW0, double iW1, double iW2,
                                              KVXMathPoint& oPoint) const {
  if (!_evaluator1) return KVX_E_FAIL;
  KVXPolyMeshMappingLocation location;
  location.triangle = iTriangle;
  location.w0 = iW0;
  location.w1 = iW1;
  location.w2 = iW2;
  return _evaluator1->Evaluate(location, oPoint) < 0 ? KVX_E_FAIL : KVX_S_OK;
}

KVXResult KVXPolyMeshMappingFunctionImp::EvalInverse(int iTriangle, double iW0, double iW1, double iW2,
                                                     KVXMathPoint& oPoint) const {
  if (!_evaluator0) return KVX_E_FAIL;
  KVXPolyMeshMappingLocation location;
  location.triangle = iTriangle;
  location.w0 = iW0;
  location.w1 = iW1;
  location.w2 = iW2;
  return _evaluator0->Evaluate(location, oPoint) < 0 ? KVX_E_FAIL : KVX_S_OK;
}

namespace {
// The outputs are set to -1 before anything can fail, so a failed call leaves values that cannot
// be taken for a location.
KVXResult LocateParam(const KVXPolyMeshMappingEvaluator* iEvaluator, const KVXMathPoint& iPoint, int& oTriangle,
                      double& oW0, double& oW1, double& oW2) {
  oTriangle = -1;
  oW0 = oW1 = oW2 = -1.0;
  if (!iEvaluator) return KVX_E_FAIL;
  KVXPolyMeshMappingLocation location;
  if (iEvaluator->Locate(iPoint, location) < 0) return KVX_E_FAIL;
  oTriangle = location.triangle;
  oW0 = location.w0;
  oW1 = location.w1;
  oW2 = location.w2;
  return KVX_S_OK;
}
}  // namespace

KVXResult KVXPolyMeshMappingFunctionImp::EvalParam(const KVXMathPoint& iPoint, int& oTriangle, double& oW0, double& oW1,
                                                   double& oW2) const {
  return LocateParam(_evaluator0, iPoint, oTriangle, oW0, oW1, oW2);
}

KVXResult KVXPolyMeshMappingFunctionImp::EvalInverseParam(const KVXMathPoint& iPoint, int& oTriangle, double& oW0,
                                                          double& oW1, double& oW2) const {
  return LocateParam(_evaluator1, iPoint, oTriangle, oW0, oW1, oW2);
}

// Returns the direct image first, then the images across a seam. oPoints must be null on entry; on
// success it receives an array from new[] that the caller has to free with delete[]. On failure
// oCount is 0 and oPoints is not changed.
KVXResult KVXPolyMeshMappingFunctionImp::Eval(const KVXMathPoint& iPoint, int& oCount, KVXMathPoint*& oPoints) const {
  oCount = 0;
  if (oPoints) {
    KVX_MAPPING_LINE(" oPoints!=NULL !! ");
    return KVX_E_FAIL;
  }
  if (!_evaluator0 || !_evaluator1) return KVX_E_FAIL;
  KVXPolyMeshMappingLocation location;
  if (_evaluator0->Locate(iPoint, location) < 0) return KVX_E_FAIL;
  bool seamCorner = false;
  int corners[3] = {0, 0, 0};
  // Seam work is done only if a corner of the triangle found belongs to a cluster, so points away
  // from seams cost one table lookup per corner.
  if (!_seamClusters.empty() && GetMesh0()->GetTriangle(location.triangle, corners) >= 0)
    for (int k = 0; k < 3 && !seamCorner; ++k) seamCorner = GetSeamCluster(corners[k]) != 0;
  KVXMathPoint image;
  if (_evaluator1->Evaluate(location, image) < 0) return KVX_E_FAIL;
  std::vector<KVXMathPoint> extra;
  // The result is not tested: when the seam search fails, the direct image is still returned.
  if (seamCorner) EvalSeamImages(iPoint, location, extra);
  KVXMathPoint* points = new (std::nothrow) KVXMathPoint[1 + extra.size()];
  if (!points) {
    KVX_MAPPING_NULL();
    return KVX_E_FAIL;
  }
  points[0] = image;
  // EvalSeamVertexImages walks its triangles from last to first, and this reversal undoes that:
  // hits in triangles A, B, C arrive as C, B, A and are stored after the direct image as A, B, C.
  for (std::size_t i = 0; i < extra.size(); ++i) points[1 + i] = extra[extra.size() - 1 - i];
  oPoints = points;
  oCount = 1 + static_cast<int>(extra.size());
  return KVX_S_OK;
}

// Decides from the weights whether the point is near a coupled vertex or a coupled edge, and hands
// over to the matching search. A point well inside its triangle gives success with no images.
KVXResult KVXPolyMeshMappingFunctionImp::EvalSeamImages(const KVXMathPoint& iPoint,
                                                        const KVXPolyMeshMappingLocation& iLocation,
                                                        std::vector<KVXMathPoint>& ioImages) const {
  if (!ioImages.empty()) {
    KVX_MAPPING_LINE(" invalid input !! ");
    return KVX_E_FAIL;
  }
  KVXIPolyMesh* mesh0 = GetMesh0();
  if (!mesh0) {
    KVX_MAPPING_NULL();
    return KVX_E_FAIL;
  }
  int v[3];
  if (mesh0->GetTriangle(iLocation.triangle, v) < 0) return KVX_E_FAIL;
  double w[3] = {iLocation.w0, iLocation.w1, iLocation.w2};
  const double d = iLocation.distance;
  KVXResult r = KVX_S_OK;
  if (KVXPolyMeshMappingOldSeamRule()) {
    const double threshold = 0.009974999999999956;
    if (w[0] > threshold && w[1] > threshold && w[2] > threshold) return KVX_S_OK;
    // Largest weight first, ties to the lower corner.
    int order[3] = {0, 1, 2};
    std::stable_sort(order, order + 3, [&w](int a, int b) { return w[a] > w[b]; });
    // The old rule looks at the two heaviest corners only and uses the first that is coupled. It
    // has no search along an edge.
    int vertex = 0;
    if (GetSeamCluster(v[order[0]]))
      vertex = v[order[0]];
    else if (GetSeamCluster(v[order[1]]))
      vertex = v[order[1]];
    if (vertex) r = EvalSeamVertexImages(iPoint, vertex, d, ioImages);
  } else {
    if (w[0] >= 0.1 && w[1] >= 0.1 && w[2] >= 0.1) return KVX_S_OK;
    // Three swaps sort the weights in descending order and move the corners with them: (0.05,
    // 0.15, 0.8) becomes (0.15, 0.05, 0.8), then (0.8, 0.05, 0.15), then (0.8, 0.15, 0.05). The
    // tests below rely on corner 0 being the heaviest.
    if (w[1] > w[0]) {
      std::swap(w[0], w[1]);
      std::swap(v[0], v[1]);
    }
    if (w[2] > w[0]) {
      std::swap(w[0], w[2]);
      std::swap(v[0], v[2]);
    }
    if (w[2] > w[1]) {
      std::swap(w[1], w[2]);
      std::swap(v[1], v[2]);
    }
    const bool in0 = GetSeamCluster(v[0]) != 0, in1 = GetSeamCluster(v[1]) != 0;
    if (!in0 && !in1) return KVX_S_OK;
    // With both heavy corners coupled, the second weight separates edge from vertex: (0.95, 0.04,
    // 0.01) is searched along the edge, while (0.9995, 0.0004, 0.0001) goes to the vertex search.
    if (in0 && in1 && w[1] > 0.001) {
      // The edge search gets a much wider limit: for d = 0.001 the new rule gives (0.1 + 0.01) *
      // 1.25 = 0.1375, against 0.01375 in a vertex search.
      r = EvalSeamBarImages(iPoint, v[0], v[1], 100.0 * d, ioImages);
    } else {
      const int k = in0 ? 0 : 1;
      if (w[k] >= 0.9) r = EvalSeamVertexImages(iPoint, v[k], d, ioImages);
    }
  }
  return r;
}

// Collects the mesh 0 triangles around the members of a cluster, leaving out the vertex the point
// was found at. One member without triangles fails the whole call, and oTriangles may then be
// partly filled.
KVXResult KVXPolyMeshMappingFunctionImp::GetTrianglesAroundCluster(int iCluster, int iExcludedVertex,
                                                                   std::vector<int>& oTriangles) const {
  oTriangles.clear();
  const std::vector<int>& members = GetSeamClusterVertices(iCluster);
  KVXIPolyMesh* mesh0 = GetMesh0();
  if (!mesh0 || members.empty()) return KVX_E_FAIL;
  for (std::size_t i = members.size(); i-- > 0;) {
    // A seam end is alone in its cluster and is therefore kept; excluding it would leave no
    // triangles to try.
    if (members[i] == iExcludedVertex && members.size() > 1) continue;
    KVXRawCollint around;
    if (mesh0->GetTrianglesAroundVertex(members[i], around) < 0 || around.Size() == 0) {
      KVXGMQOutput::GetOut() << "pas de voisin detecte! \n";
      return KVX_E_FAIL;
    }
    for (int j = 1; j <= around.Size(); ++j) oTriangles.push_back(around[j]);
  }
  // Duplicates removed, first occurrences kept in order.
  std::vector<int> unique;
  // A linear search is used instead of sorting because the order of the triangles decides the
  // order of the images returned.
  for (int t : oTriangles)
    if (std::find(unique.begin(), unique.end(), t) == unique.end()) unique.push_back(t);
  oTriangles.swap(unique);
  return KVX_S_OK;
}

// Projects the point on one given triangle of mesh 0 and, if it lies within the tolerance, carries
// the weights over to mesh 1. A distance equal to the tolerance is accepted.
bool KVXPolyMeshMappingFunctionImp::EvalThroughTriangle(const KVXMathPoint& iPoint, int iTriangle, double iTolerance,
                                                        KVXMathPoint& oImage) const {
  KVXIPolyMesh* mesh0 = GetMesh0();
  KVXMathPoint p[3];
  if (!mesh0 || mesh0->GetTrianglePositions(iTriangle, p) < 0) return false;
  KVXPolyPointTriangleDistance distance(0.001, 1e-8);
  KVXPolyPointTriangleDistance::Result result;
  if (distance.Run(iPoint, p[0], p[1], p[2], result) < 0 || result.distance > iTolerance) return false;
  KVXPolyMeshMappingLocation location;
  location.triangle = iTriangle;
  location.w0 = result.weights[0];
  location.w1 = result.weights[1];
  location.w2 = result.weights[2];
  return _evaluator1 && _evaluator1->Evaluate(location, oImage) >= 0;
}

KVXResult KVXPolyMeshMappingFunctionImp::EvalSeamVertexImages(const KVXMathPoint& iPoint, int iVertex, double iDistance,
                                                              std::vector<KVXMathPoint>& ioImages) const {
  const int cluster = GetSeamCluster(iVertex);
  if (!cluster) return KVX_S_OK;
  if (GetSeamClusterVertices(cluster).empty()) {
    KVX_MAPPING_LINE(" can't found  the seam  vtx cluster !! ");
    return KVX_E_FAIL;
  }
  std::vector<int> triangles;
  if (GetTrianglesAroundCluster(cluster, iVertex, triangles) < 0) {
    KVXGMQOutput::GetOut() << "pas de triangle detecte! \n";
    return KVX_E_FAIL;
  }
  if (triangles.empty()) {
    KVX_MAPPING_LINE("internal problem, neeed dbg !! ");
    return KVX_E_FAIL;
  }
  const double tolerance = SeamTolerance(iDistance);
  // Each triangle within the tolerance adds its own image. Neighbouring triangles that share the
  // partner vertex can yield the same point, and repeats are not removed.
  for (std::size_t i = triangles.size(); i-- > 0;) {
    KVXMathPoint image;
    if (EvalThroughTriangle(iPoint, triangles[i], tolerance, image)) ioImages.push_back(image);
  }
  return KVX_S_OK;
}

// Finds the triangle on the other side of a coupled edge as the one common to the partners of both
// ends. If edge 5-6 is coupled with 9-10, and 9 touches triangles 20 and 21 while 10 touches 21
// and 22, the image is taken through 21.
KVXResult KVXPolyMeshMappingFunctionImp::EvalSeamBarImages(const KVXMathPoint& iPoint, int iA, int iB, double iDistance,
                                                           std::vector<KVXMathPoint>& ioImages) const {
  const int ca = GetSeamCluster(iA), cb = GetSeamCluster(iB);
  if (!ca && !cb) return KVX_S_OK;
  if (!ca || !cb || GetSeamClusterVertices(ca).empty() || GetSeamClusterVertices(cb).empty()) {
    KVX_MAPPING_LINE(" can't found  the seam  vtx cluster !! ");
    return KVX_E_FAIL;
  }
  std::vector<int> ta, tb;
  if (GetTrianglesAroundCluster(ca, iA, ta) < 0 || GetTrianglesAroundCluster(cb, iB, tb) < 0) return KVX_E_FAIL;
  std::vector<int> both;
  for (int t : ta)
    if (std::find(tb.begin(), tb.end(), t) != tb.end()) both.push_back(t);
  // The partners need not share a triangle; that is a normal case without a further image. More
  // than one common triangle is an error, because the choice would be ambiguous.
  if (both.empty()) return KVX_S_OK;
  if (both.size() > 1) {
    KVX_MAPPING_LINE("Non manifold or internal problem, neeed dbg !! ");
    return KVX_E_FAIL;
  }
  KVXMathPoint image;
  if (EvalThroughTriangle(iPoint, both[0], SeamTolerance(iDistance), image)) ioImages.push_back(image);
  return KVX_S_OK;
}

// Stretch ---------------------------------------------------------------------------

KVXResult KVXPolyMeshMappingFunctionImp::EvalVertexDistortion(int iVertex,
                                                              const KVXIPolySurfaceVertexPositionConstLayer& iLayer0,
                                                              const KVXIPolySurfaceVertexPositionConstLayer& iLayer1,
                                                              double& oDistortion) const {
  oDistortion = 0.0;
  KVXMathPoint p0, p1;
  if (iLayer0.Get(iVertex, p0) < 0) {
    KVX_MAPPING_LINE("RefPosition_x failed ");
    return KVX_E_FAIL;
  }
  if (iLayer1.Get(iVertex, p1) < 0) {
    KVX_MAPPING_LINE("RefPosition_y failed ");
    return KVX_E_FAIL;
  }
  KVXIPolySurfaceVertexFacetNeighborhood* neighborhood = GetMesh0()->GetVertexFacetNeighborhood();
  KVXRawCollint neighbours;
  const KVXResult got = neighborhood ? neighborhood->GetVertexNeighborsOfVertex(iVertex, neighbours) : KVX_E_FAIL;
  // Released before the result is tested, so the error returns below hold no reference; the
  // neighbours are already in the local list.
  if (neighborhood) neighborhood->Release();
  if (got < 0) {
    KVX_MAPPING_LINE("GetVertexNeighborsOfVertex failed ");
    return KVX_E_FAIL;
  }
  if (neighbours.Size() == 0) {
    KVX_MAPPING_LINE("isolated vertex found ");
    return KVX_E_FAIL;
  }
  double sum = 0.0;
  for (int i = neighbours.Size(); i >= 1; --i) {
    KVXMathPoint q0, q1;
    if (iLayer0.Get(neighbours[i], q0) < 0) {
      KVX_MAPPING_LINE("Position_x failed ");
      return KVX_E_FAIL;
    }
    if (iLayer1.Get(neighbours[i], q1) < 0) {
      KVX_MAPPING_LINE("Position_y failed ");
      return KVX_E_FAIL;
    }
    // The test below compares products to judge the size of the quotient before the division is
    // made. A single refused edge fails the whole vertex.
    const double d0 = p0.DistanceTo(q0), d1 = p1.DistanceTo(q1);
    // Non-finite lengths and two coincident vertices (0 / 0) are refused like
    // a division that would overflow.
    if (!std::isfinite(d0) || !std::isfinite(d1) || d0 == 0.0 || (d0 <= 1.0 && d1 > d0 * KVXdoubleMax) ||
        (d0 >= 1.0 && d0 * 2.2250738585072014e-308 > d1)) {
      KVX_MAPPING_LINE("division invalid ");
      return KVX_E_FAIL;
    }
    sum += d1 / d0;
  }
  oDistortion = sum / neighbours.Size();
  return KVX_S_OK;
}

// Interpolates the stretch of the three corners with the weights: corners 1, 1.25 and 2 with
// weights 0.5, 0.25 and 0.25 give 1.3125. Every failure sets oDistortion to -100.
KVXResult KVXPolyMeshMappingFunctionImp::EvalDistortion(int iTriangle, double iW0, double iW1, double iW2,
                                                        double& oDistortion) const {
  oDistortion = 0.0;
  KVXIPolyMesh* mesh0 = GetMesh0();
  KVXIPolyMesh* mesh1 = GetMesh1();
  if (!mesh0 || !mesh1) {
    oDistortion = -100.0;
    return KVX_E_FAIL;
  }
  // Failures are counted rather than returned at once; a nonzero count skips the corner
  // computation and leads to the common failure exit.
  int failures = 0;
  KVXPolyHeldRef<KVXIPolySurfaceVertexPositionConstLayer> layer0(mesh0->GetVertexPositionConstLayer());
  KVXPolyHeldRef<KVXIPolySurfaceVertexPositionConstLayer> layer1(mesh1->GetVertexPositionConstLayer());
  if (!layer0.Get()) ++failures;
  if (!layer1.Get()) ++failures;
  int v[3] = {0, 0, 0};
  if (mesh0->GetTriangle(iTriangle, v) < 0) ++failures;
  // Non-finite weights give no stretch.
  if (!std::isfinite(iW0) || !std::isfinite(iW1) || !std::isfinite(iW2)) ++failures;
  // Weights that are negative or do not sum to 1 are printed with the point they describe but not
  // refused, unlike in Evaluate; the result is then an extrapolation.
  if (!failures && (iW0 < 0.0 || iW1 < 0.0 || iW2 < 0.0 || std::fabs(1.0 - (iW0 + iW1 + iW2)) > 2e-15)) {
    KVXMathPoint p[3];
    KVXGMQOutput& out = KVXGMQOutput::GetOut();
    out << iW0 << ", " << iW1 << ", " << iW2 << " (iu+iv+iw) " << (iW0 + iW1 + iW2) << "\n";
    if (mesh0->GetTrianglePositions(iTriangle, p) >= 0)
      out << KVXMathPoint(iW0 * p[0].GetX() + iW1 * p[1].GetX() + iW2 * p[2].GetX(),
                          iW0 * p[0].GetY() + iW1 * p[1].GetY() + iW2 * p[2].GetY(),
                          iW0 * p[0].GetZ() + iW1 * p[1].GetZ() + iW2 * p[2].GetZ())
          << "\n";
  }
  double d[3] = {0.0, 0.0, 0.0};
  for (int k = 0; k < 3 && !failures; ++k)
    if (EvalVertexDistortion(v[k], *layer0.Get(), *layer1.Get(), d[k]) < 0) ++failures;
  const double result = d[0] * iW0 + d[1] * iW1 + d[2] * iW2;
  if (failures || !std::isfinite(result)) {
    oDistortion = -100.0;
    return KVX_E_FAIL;
  }
  oDistortion = result;
  return KVX_S_OK;
}

// Locking ---------------------------------------------------------------------------

KVXResult KVXPolyMeshMappingFunctionImp::Lock() {
  if (!_evaluator0 || !_evaluator1) return KVX_E_FAIL;
  if (_evaluator0->Lock() < 0 || _evaluator1->Lock() < 0) return KVX_E_FAIL;
  ++_nLoc;
  KVXGMQOutput::GetOut() << " Lock:" << _nLoc << "\n";
  return KVX_S_OK;
}

// Lowers the count only. The accelerators stay until the destructor, so later searches still use
// them.
KVXResult KVXPolyMeshMappingFunctionImp::UnLock() {
  if (!_evaluator0 || !_evaluator1) return KVX_E_FAIL;
  --_nLoc;
  return KVX_S_OK;
}
