// Operators on bad but possible input: extreme coordinates and parameters that
// once made loops run forever or memory grow without bound. Each case runs in
// a forked child with a time limit (BadInputSuite.h).
#include <cmath>
#include <limits>

#include "BadInputSuite.h"
#include "KVXMathBox.h"
#include "KVXPolyBarFlip.h"
#include "KVXPolyDecimateOper.h"
#include "KVXPolyLocalBisectionRefineOper.h"
#include "KVXPolyMeshAlphaShapeFilter.h"
#include "KVXPolyMeshBisector.h"
#include "KVXPolyMeshNormalComputer.h"
#include "KVXPolyMeshPartitionOper.h"
#include "KVXPolyMeshSqrt3RefinementOper.h"
#include "KVXPolyMeshTriangleKDTree.h"
#include "KVXPolySpatialPartitionOper.h"
#include "KVXTestConformity.h"

namespace {

using badinput::Case;
using badinput::Outcome;
using kvxtest::MeshPtr;

// Halving cannot bring an infinite coordinate back: the midpoint of an infinite and a finite end
// is infinite again, so a split bar keeps one infinite half.
constexpr double kInf = std::numeric_limits<double>::infinity();
// NaN fails every ordered comparison, so a rejection written as x < 0 or x > limit lets it
// through. That is why NaN has cases apart from the negative and infinite ones.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

KVXMathBox Box(const KVXIPolyMesh& iMesh) {
  KVXMathBox box;
  iMesh.GetBoundingBox(box);
  return box;
}

// At both scales used below the coordinates are ordinary finite doubles, but their squares are
// not: 1e-300 squared underflows to 0 and 1e300 squared overflows to infinity.
MeshPtr ScaledTetrahedron(double iFactor) { return kvxtest::Scaled(*kvxtest::Tetrahedron(), iFactor); }

// A refinement that succeeded: more triangles, still consistent and conforming.
std::string Refined(const KVXIPolyMesh& iMesh, int iBefore) {
  if (iMesh.GetNbTriangles() <= iBefore) return "nothing was split";
  return kvxtest::CheckConforming(iMesh);
}

// iMesh must be a tetrahedron: triangle 1 is the one bisected, and 4, the face count of a
// tetrahedron, is the count that has to be exceeded. The checks follow the expected code, so a run
// that should fail is not asked for new triangles.
std::string Bisect(MeshPtr iMesh, KVXResult iExpected) {
  Outcome out(*iMesh);
  KVXPolyMeshBisector bisector;
  out.Code(bisector.Run(*iMesh, 1), iExpected);
  if (iExpected >= 0) out.Add(Refined(*iMesh, 4));
  return out.Report(*iMesh);
}

// Each expected code brings its own demand: KVX_S_OK needs more triangles than before, KVX_S_FALSE
// needs the mesh as it was, and an error adds nothing to the code and the final report.
std::string LocalRefine(MeshPtr iMesh, KVXResult iExpected) {
  Outcome out(*iMesh);
  const int before = iMesh->GetNbTriangles();
  {
    // The inner block ends the operator's life before the mesh is examined, so whatever its
    // destructor does to the mesh is covered by the checks as well.
    KVXPolyLocalBisectionRefineOper op(*iMesh, nullptr, nullptr);
    out.Code(op.Run(), iExpected);
  }
  if (iExpected == KVX_S_OK) out.Add(Refined(*iMesh, before));
  if (iExpected == KVX_S_FALSE) out.Unchanged(*iMesh);
  return out.Report(*iMesh);
}

// iLimit goes into both the chordal deviation and the bar length, so the helper need not branch on
// iCriterion. The criterion must be set to the one under test.
std::string Decimate(MeshPtr iMesh, KVXPolyDecimateOper::DecimationType iType,
                     KVXPolyDecimateOper::StoppingCriterion iCriterion, double iLimit, KVXResult iExpected) {
  Outcome out(*iMesh);
  {
    KVXPolyDecimateOper op(iMesh.get());
    op.SetDecimationType(iType);
    op.SetStoppingCriterion(iCriterion);
    op.SetChordalDeviation(iLimit);
    op.SetBarLength(iLimit);
    out.Code(op.Run(), iExpected);
  }
  // A tetrahedron allows no collapse: a limit it cannot reach leaves it whole.
  if (iExpected == KVX_S_FALSE) out.Unchanged(*iMesh);
  return out.Report(*iMesh);
}

// The setters report nothing here, so a bad delta or bucket count has to be refused by Initialize,
// whose code is the one compared.
std::string TriangleTree(MeshPtr iMesh, std::size_t iDelta, std::size_t iBuckets, KVXResult iExpected) {
  Outcome out(*iMesh);
  {
    KVXPolyMeshTriangleKDTree tree(*iMesh);
    tree.SetMinTriangleDelta(iDelta);
    tree.SetNumberOfBuckets(iBuckets);
    out.Code(tree.Initialize(), iExpected);
  }
  return out.Report(*iMesh);
}

// A refused alpha must give both KVX_E_INVALIDARG and a null result. If a mesh comes back all the
// same, it belongs to the caller and is released after the check has recorded it.
std::string AlphaShape(double iAlpha) {
  MeshPtr mesh = kvxtest::Grid(4);
  Outcome out(*mesh);
  KVXPolyMeshAlphaShapeFilter filter;
  KVXIPolyMesh* result = nullptr;
  out.Code(static_cast<KVXResult>(filter.Run(*mesh, iAlpha, result)), KVX_E_INVALIDARG);
  out.Check(result == nullptr, "a result for a meaningless alpha");
  if (result) result->Release();
  return out.Report(*mesh);
}

// Each row is a name and a lambda that returns an empty string on success or the text of the
// failure. Meshes are built inside the lambdas, so nothing is constructed during static
// initialisation and trouble in a fixture stays within its own case.
const Case kCases[] = {
    {"BisectorTinyTetrahedron", [] { return Bisect(ScaledTetrahedron(1e-300), KVX_S_OK); }},
    {"BisectorHugeTetrahedron", [] { return Bisect(ScaledTetrahedron(1e300), KVX_S_OK); }},
    {"BisectorNaNCorner",
     [] {
       return Bisect(kvxtest::WithVertexAt(*kvxtest::Tetrahedron(), 1, {kNaN, 0, 0}), KVX_E_INVALIDARG);
     }},
    {"BisectorInfiniteCorner",
     [] {
       return Bisect(kvxtest::WithVertexAt(*kvxtest::Tetrahedron(), 1, {kInf, 0, 0}), KVX_E_INVALIDARG);
     }},
    {"LocalRefineTinyTetrahedron", [] { return LocalRefine(ScaledTetrahedron(1e-300), KVX_S_OK); }},
    {"LocalRefineHugeSphere", [] { return LocalRefine(kvxtest::Scaled(*kvxtest::Icosphere(1), 1e300), KVX_S_OK); }},
    {"LocalRefineInfiniteVertex",
     [] { return LocalRefine(kvxtest::WithVertexAt(*kvxtest::Grid(3), 5, {kInf, 0, 0}), KVX_E_INVALIDARG); }},
    {"LocalRefineAllAtOnePoint",
     [] {
       // Nothing to split: every bar is zero long.
       return LocalRefine(kvxtest::Transformed(*kvxtest::Grid(3), [](const KVXMathPoint&) { return KVXMathPoint(); }),
                          KVX_S_FALSE);
     }},
    {"DecimateInfiniteDeviation",
     [] {
       return Decimate(kvxtest::Tetrahedron(), KVXPolyDecimateOper::QuadricDecimation,
                       KVXPolyDecimateOper::ChordalDeviationCriterion, kInf, KVX_E_INVALIDARG);
     }},
    {"DecimateHugeDeviationStopsAtTheTetrahedron",
     [] {
       // Large but finite, so it is accepted as a limit, unlike kInf above. The run has to end
       // with KVX_S_FALSE because no collapse is possible, not because the limit was met.
       return Decimate(kvxtest::Tetrahedron(), KVXPolyDecimateOper::QuadricDecimation,
                       KVXPolyDecimateOper::ChordalDeviationCriterion, 1e16, KVX_S_FALSE);
     }},
    {"DecimateNegativeDeviation",
     [] {
       return Decimate(kvxtest::Tetrahedron(), KVXPolyDecimateOper::QuadricDecimation,
                       KVXPolyDecimateOper::ChordalDeviationCriterion, -1.0, KVX_E_INVALIDARG);
     }},
    {"DecimateInfiniteBarLength",
     [] {
       return Decimate(kvxtest::Tetrahedron(), KVXPolyDecimateOper::BarLengthDecimation,
                       KVXPolyDecimateOper::BarLengthCriterion, kInf, KVX_E_INVALIDARG);
     }},
    {"DecimateNaNBarLength",
     [] {
       return Decimate(kvxtest::Tetrahedron(), KVXPolyDecimateOper::BarLengthDecimation,
                       KVXPolyDecimateOper::BarLengthCriterion, kNaN, KVX_E_INVALIDARG);
     }},
    {"DecimateHugeBarLengthStopsAtTheTetrahedron",
     [] {
       // The limit is finite although its square overflows to infinity; it must be told apart from
       // the infinite length, which is an invalid argument.
       return Decimate(kvxtest::Tetrahedron(), KVXPolyDecimateOper::BarLengthDecimation,
                       KVXPolyDecimateOper::BarLengthCriterion, 1e300, KVX_S_FALSE);
     }},
    {"SpatialPartitionTooManyCells",
     [] {
       MeshPtr mesh = kvxtest::Icosphere(1);
       Outcome out(*mesh);
       // 65536 x 65536 x 1 is 2^32 cells, which wraps to 0 in 32-bit arithmetic; a size check made
       // after such a product would see an empty grid.
       KVXPolySpatialPartitionOper partition(65536, 65536, 1);
       partition.SetBox(Box(*mesh));
       KVXRawCollint vertices, firsts, seconds;
       for (int v = 1; v <= mesh->GetMaxVertexIndex(); ++v) vertices.Append(v);
       for (int t = 1; t <= mesh->GetMaxTriangleIndex(); ++t) {
         int w[3];
         mesh->GetTriangle(t, w);
         // Only the first two corners are taken, which gives one bar per triangle. firsts and
         // seconds run in parallel: entry i of both makes bar i.
         firsts.Append(w[0]);
         seconds.Append(w[1]);
       }
       out.Check(!partition.AddVerticesAndBars(mesh.get(), vertices, firsts, seconds), "too large a grid accepted");
       return out.Report(*mesh);
     }},
    {"MeshPartitionTooManyCells",
     [] {
       MeshPtr mesh = kvxtest::Grid(3);
       Outcome out(*mesh);
       // 2000 cubed is 8e9 cells, beyond 32 bits. Here the refusal comes as a code, while the
       // spatial partition above answers false.
       KVXPolyMeshPartitionOper partition(2000, 2000, 2000);
       partition.SetBox(Box(*mesh));
       out.Code(static_cast<KVXResult>(partition.AddMesh(mesh.get(), nullptr)), KVX_E_OUTOFMEMORY);
       return out.Report(*mesh);
     }},
    {"TriangleTreeZeroDelta", [] { return TriangleTree(kvxtest::Tetrahedron(), 0, 16, KVX_E_INVALIDARG); }},
    {"TriangleTreeZeroDeltaOnGrid", [] { return TriangleTree(kvxtest::Grid(8), 0, 16, KVX_E_INVALIDARG); }},
    {"TriangleTreeHugeBucketCount",
     [] {
       // Half the range of size_t: the count itself is a valid number, but its size in bytes no
       // longer fits size_t once an element takes three bytes or more.
       return TriangleTree(kvxtest::Grid(8), 8, std::numeric_limits<std::size_t>::max() / 2, KVX_E_INVALIDARG);
     }},
    {"Sqrt3RefinementNaNVertex",
     [] {
       MeshPtr mesh = kvxtest::WithVertexAt(*kvxtest::Icosphere(1), 2, {kNaN, 0, 0});
       Outcome out(*mesh);
       out.Code(static_cast<KVXResult>(KVXPolyMeshSqrt3RefinementOper(*mesh).Run()), KVX_E_INVALIDARG);
       return out.Report(*mesh);
     }},
    {"NormalsOfANaNVertex",
     [] {
       MeshPtr mesh = kvxtest::WithVertexAt(*kvxtest::Icosphere(1), 2, {kNaN, 0, 0});
       // ComputeVertexNormals writes into the mesh's normal layer, so the layer must exist first;
       // otherwise the code could be about the missing layer and not about the NaN.
       mesh->CreateVertexNormalLayer();
       Outcome out(*mesh);
       out.Code(KVXPolyMeshNormalComputer::ComputeVertexNormals(*mesh), KVX_E_INVALIDARG);
       return out.Report(*mesh);
     }},
    {"AlphaShapeNaNAlpha", [] { return AlphaShape(std::nan("")); }},
    {"AlphaShapeNegativeAlpha", [] { return AlphaShape(-1.0); }},
    {"BarFlipInfiniteVertex",
     [] {
       MeshPtr mesh = kvxtest::WithVertexAt(*kvxtest::Grid(3), 6, {kInf, 0.5, 0});
       Outcome out(*mesh);
       // The flip operator gets a bare pointer to the manager, so the manager is declared outside
       // the block and outlives it.
       kvxtest::RefPtr<KVXPolyBarFlip::TriangleDataManager> manager{CreateTriangleShapeFactorManager<0>()};
       {
         KVXPolyBarFlip flip(mesh.get(), manager.get());
         flip.AddShapeFactorValenceFilter(0.5, false);
         out.Code(flip.Run(), KVX_E_INVALIDARG);
       }
       return out.Report(*mesh);
     }},
};

}  // namespace

BADINPUT_CASES(HangsAndCrashes, kCases);
