// Every operator that takes a whole mesh, run on every defect fixture: each
// pair in a forked child with a time limit. Whatever the code, the mesh must
// stay consistent, an analysis must leave it as it was, and an edit that fails
// must leave it as it was unless its contract keeps the edits made so far.
#include <limits>
#include <memory>
#include <vector>

#include "BadInputSuite.h"
#include "KVXIPolyFastMesh.h"
#include "KVXPolyBarFlip.h"
#include "KVXPolyBars.h"
#include "KVXPolyBooleanOper.h"
#include "KVXPolyDecimateOper.h"
#include "KVXPolyDecimatePlusOper.h"
#include "KVXPolyDegeneraciesOper.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyFixNonManifoldVerticesOperator.h"
#include "KVXPolyFixSmallAngleTrianglesOper.h"
#include "KVXPolyGetFreeBarsOper.h"
#include "KVXPolyGetHolesOper.h"
#include "KVXPolyLocalBisectionRefineOper.h"
#include "KVXPolyMassPropertiesOper.h"
#include "KVXPolyMeshAlphaShapeFilter.h"
#include "KVXPolyMeshBisector.h"
#include "KVXPolyMeshComponentOper.h"
#include "KVXPolyMeshGeodesicOperator.h"
#include "KVXPolyMeshNormalComputer.h"
#include "KVXPolyMeshSqrt3RefinementOper.h"
#include "KVXPolyMeshTriangleKDTree.h"
#include "KVXPolyMeshVertexKDTree.h"
#include "KVXPolyNormalizeUtils.h"
#include "KVXPolyRemoveConesOper.h"
#include "KVXPolyRemoveDegenerateTrianglesOper.h"
#include "KVXTestGriddedPositions.h"
#include "KVXTestMeshIO.h"

namespace {

using kvxtest::MeshPtr;

// make is a plain function pointer, so the rows use lambdas without captures. It may return null
// when a data file cannot be read, which the test reports as "no fixture".
struct Fixture {
  const char* name;
  MeshPtr (*make)();
};

// What a run may do to the mesh.
enum class Edits {
  None,         // an analysis: the mesh stays as it was
  AllOrNothing, // a failed run leaves the mesh as it was
  KeepsPartial  // a failed run may keep the edits made before the failure
};

// run returns the operator's code, which the sweep prints but does not judge; edits decides how
// strictly the mesh is compared afterwards. A wrong value there either hides damage or fails a
// legitimate edit.
struct Operator {
  const char* name;
  Edits edits;
  KVXResult (*run)(KVXIPolyMesh& ioMesh);
};

MeshPtr Merged(const char* iName) {
  kvxtest::ReadOptions options;
  options.mergeCoincidentVertices = true;
  return kvxtest::ReadDataMesh(iName, nullptr, options);
}

// Returns 0, which is no valid index, when there are no triangles, as in the first two fixtures.
// The search is needed because triangle 1 may not exist in a mesh with index gaps.
int FirstTriangle(const KVXIPolyMesh& iMesh) {
  for (int t = 1; t <= iMesh.GetMaxTriangleIndex(); ++t)
    if (iMesh.IsTriangle(t)) return t;
  return 0;
}

// Only functions are stored, so no mesh exists until a test calls make in its child, and each pair
// starts from a fresh one.
const Fixture kFixtures[] = {
    {"Empty", [] { return MeshPtr(KVXPolyMeshImpl::New()); }},
    {"VerticesWithoutTriangles",
     [] { return kvxtest::MakeMesh(std::vector<KVXMathPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}); }},
    {"SphereWithIndexGaps", [] { return kvxtest::WithIndexGaps(*kvxtest::Icosphere(1)); }},
    {"BarSharedByThree", [] { return kvxtest::BarSharedByThree(); }},
    {"GridWithFin", [] { return kvxtest::GridWithFin(3); }},
    {"PinchedVertex", [] { return kvxtest::PinchedVertex(); }},
    {"ConesTouchingAtApex", [] { return kvxtest::ConesTouchingAtApex(6); }},
    {"DuplicateTriangle", [] { return kvxtest::DuplicateTriangle(); }},
    {"ZeroAreaSliver", [] { return kvxtest::ZeroAreaSliver(); }},
    // Vertex (1, 1) of a 3 x 3 grid moved almost onto (2, 1): needles around it.
    {"Needles", [] { return kvxtest::WithVertexAt(*kvxtest::Grid(3), 6, {2.0 / 3.0 - 1e-9, 1.0 / 3.0, 0}); }},
    {"AllAtOnePoint",
     [] { return kvxtest::Transformed(*kvxtest::Grid(2), [](const KVXMathPoint&) { return KVXMathPoint(1, 2, 3); }); }},
    {"HugeTetrahedron", [] { return kvxtest::Scaled(*kvxtest::Tetrahedron(), 1e300); }},
    {"TinyTetrahedron", [] { return kvxtest::Scaled(*kvxtest::Tetrahedron(), 1e-300); }},
    {"NaNVertex",
     [] { return kvxtest::WithVertexAt(*kvxtest::Icosphere(1), 2, {std::numeric_limits<double>::quiet_NaN(), 0, 0}); }},
    {"InfiniteVertex",
     [] { return kvxtest::WithVertexAt(*kvxtest::Grid(3), 6, {std::numeric_limits<double>::infinity(), 0, 0}); }},
    {"MergedElephant", [] { return Merged("elephant-with-holes.off"); }},
    {"SpiderSoup", [] { return kvxtest::ReadDataMesh("assimp_spider.stl"); }},
};

// A lambda converts to Operator::run only if it returns exactly KVXResult, hence the casts where
// an operator's Run has another type. Operators are local to their lambda and gone before the mesh
// is checked.
const Operator kOperators[] = {
    {"DecimateQuadric", Edits::KeepsPartial,
     [](KVXIPolyMesh& m) {
       KVXPolyDecimateOper op(&m);
       op.SetPercentage(50);
       return op.Run();
     }},
    {"DecimateBarLengthToOneTriangle", Edits::KeepsPartial,
     [](KVXIPolyMesh& m) {
       KVXPolyDecimateOper op(&m);
       op.SetDecimationType(KVXPolyDecimateOper::BarLengthDecimation);
       op.SetStoppingCriterion(KVXPolyDecimateOper::TriangleCountCriterion);
       // Out of reach for a closed shell, so the run goes on until no further collapse is allowed.
       op.SetTriangleCount(1);
       return op.Run();
     }},
    {"DecimatePlus", Edits::KeepsPartial,
     [](KVXIPolyMesh& m) {
       KVXPolyDecimatePlusOper op;
       op.SetMesh(&m);
       op.SetPercentage(50);
       return op.Run();
     }},
    {"FixSmallAngles", Edits::KeepsPartial,
     [](KVXIPolyMesh& m) {
       KVXPolyFixSmallAngleTrianglesOper op;
       op.SetMesh(&m);
       op.SetTolerance(0.2);
       const KVXResult r = op.Run();
       // Detached only after the code has been stored, while the operator is still alive.
       op.SetMesh(nullptr);
       return r;
     }},
    {"FixNonManifoldVertices", Edits::KeepsPartial,
     [](KVXIPolyMesh& m) { return static_cast<KVXResult>(KVXPolyFixNonManifoldVerticesOperator(m).Run()); }},
    {"RemoveCones", Edits::KeepsPartial, [](KVXIPolyMesh& m) { return KVXPolyRemoveConesOper(&m).Run(); }},
    {"RemoveDegenerateTriangles", Edits::KeepsPartial,
     [](KVXIPolyMesh& m) {
       KVXPolyExactArithmetic arithmetic;
       KVXPolyRemoveDegenerateTrianglesOper op(&arithmetic);
       op.SetMesh(&m);
       const KVXResult r = op.Run();
       op.SetMesh(nullptr);
       return r;
     }},
    {"BarFlip", Edits::KeepsPartial,
     [](KVXIPolyMesh& m) {
       kvxtest::RefPtr<KVXPolyBarFlip::TriangleDataManager> manager{CreateTriangleShapeFactorManager<0>()};
       // Locals are destroyed in reverse order, so the flip operator goes before the manager whose
       // bare pointer it holds.
       KVXPolyBarFlip flip(&m, manager.get());
       flip.AddShapeFactorValenceFilter(0.5, false);
       return flip.Run();
     }},
    {"MeshBisector", Edits::KeepsPartial,
     [](KVXIPolyMesh& m) {
       KVXPolyMeshBisector bisector;
       // On a mesh without triangles this passes 0, so the bisector also has to cope with an index
       // that names nothing.
       return static_cast<KVXResult>(bisector.Run(m, FirstTriangle(m)));
     }},
    {"LocalBisectionRefine", Edits::KeepsPartial,
     [](KVXIPolyMesh& m) { return KVXPolyLocalBisectionRefineOper(m, nullptr, nullptr).Run(); }},
    {"Sqrt3Refinement", Edits::KeepsPartial,
     [](KVXIPolyMesh& m) { return static_cast<KVXResult>(KVXPolyMeshSqrt3RefinementOper(m).Run()); }},
    {"AlphaShapeFilter", Edits::None,
     [](KVXIPolyMesh& m) {
       KVXPolyMeshAlphaShapeFilter filter;
       KVXIPolyMesh* result = nullptr;
       const KVXResult r = static_cast<KVXResult>(filter.Run(m, 0.5, result));
       // The filter's output is a mesh of its own that the caller must release; the input m is
       // what the sweep compares.
       if (result) result->Release();
       return r;
     }},
    {"Degeneracies", Edits::None, [](KVXIPolyMesh& m) { return KVXPolyDegeneraciesOper(&m).Run(); }},
    {"Components", Edits::None,
     [](KVXIPolyMesh& m) {
       KVXPolyMeshComponentOper op;
       op.SetMesh(&m);
       return op.Run();
     }},
    {"MassProperties", Edits::None,
     [](KVXIPolyMesh& m) {
       KVXPolyMassPropertiesOper op;
       op.SetMesh(&m);
       return op.Run();
     }},
    {"Holes", Edits::None,
     [](KVXIPolyMesh& m) {
       KVXPolyGetHolesOper op;
       op.SetMesh(&m);
       return op.Run();
     }},
    {"FreeBars", Edits::None,
     [](KVXIPolyMesh& m) {
       int count = 0;
       return KVXPolyGetFreeBarsOper(&m).Run(count);
     }},
    {"Geodesic", Edits::None,
     [](KVXIPolyMesh& m) {
       KVXPolyMeshGeodesicOperator op(&m);
       // Neither index is tested first: on the empty mesh they name no vertex, and on others they
       // may lie in separate components. The operator has to answer with a code in each case.
       op.SetStartExtremity(1);
       op.SetEndExtremity(m.GetMaxVertexIndex());
       return static_cast<KVXResult>(op.Run());
     }},
    {"VertexNormals", Edits::None,
     [](KVXIPolyMesh& m) {
       // The normal layer is not part of the compared state.
       if (auto* impl = dynamic_cast<KVXPolyMeshImpl*>(&m)) impl->CreateVertexNormalLayer();
       return KVXPolyMeshNormalComputer::ComputeVertexNormals(m);
     }},
    {"TriangleKDTree", Edits::None, [](KVXIPolyMesh& m) { return KVXPolyMeshTriangleKDTree(m).Initialize(); }},
    {"VertexKDTree", Edits::None, [](KVXIPolyMesh& m) { return KVXPolyMeshVertexKDTree(m).Initialize(); }},
    {"FastMeshClassify", Edits::None,
     [](KVXIPolyMesh& m) {
       std::unique_ptr<KVXIPolyFastMesh> fast(KVXIPolyFastMesh::New(m, KVXIPolyFastMesh::UseVoxelTree, -1.0));
       // No fast mesh counts as a failed analysis, not as a failed test: m is still checked for
       // being unchanged.
       if (!fast) return KVX_E_FAIL;
       int position = 0;
       return fast->ClassifyPoint(KVXMathPoint(0.25, 0.25, 0.25), position);
     }},
    // Union with a sphere through the mesh's positions snapped on reading.
    {"BooleanUnionWithSphere", Edits::KeepsPartial,
     [](KVXIPolyMesh& m) {
       MeshPtr sphere = kvxtest::Icosphere(2, 0.6, {0.3, 0.2, 0.1});
       KVXMathBox box, sphereBox;
       m.GetBoundingBox(box);
       sphere->GetBoundingBox(sphereBox);
       // The box must hold both operands, as one grid is derived from it and coordinates outside
       // would not be covered.
       box.AddInside(sphereBox);
       KVXPolyExactArithmetic* grid = nullptr;
       if (KVXPolyNormalizeUtils::NormalizeBoundingBox(box, grid) < 0) return KVX_E_FAIL;
       // The grid comes back through a bare pointer that the caller owns. The positions and the
       // operator below refer to it, so it is declared before them and destroyed after them.
       std::unique_ptr<KVXPolyExactArithmetic> arithmetic(grid);
       // Both operands are snapped by the same arithmetic, so that equal coordinates in the two
       // meshes stay equal on the grid.
       kvxtest::GriddedMeshPositions positions(m, *arithmetic), spherePositions(*sphere, *arithmetic);
       KVXPolyBars bars, sphereBars;
       KVXPolyGriddedMeshAndBars operand(m, bars, positions), other(*sphere, sphereBars, spherePositions);
       KVXPolyBooleanOper op(*arithmetic);
       // Takes the box as NormalizeBoundingBox left it, which is the one that matches the grid,
       // and has to come before Run.
       if (op.SetBoundingBox(box) < 0) return KVX_E_FAIL;
       op.SetBooleanOperation(KVXPolyBooleanOper::Union);
       return op.Run(operand, other, nullptr);
     }},
};

// googletest finds PrintTo by argument type, so it must stay in the namespace of Fixture. Without
// it a failure would show the raw bytes of the struct.
void PrintTo(const Fixture& iFixture, std::ostream* ioOut) { *ioOut << iFixture.name; }
void PrintTo(const Operator& iOperator, std::ostream* ioOut) { *ioOut << iOperator.name; }

using Pair = std::tuple<Fixture, Operator>;

class Sweep : public testing::TestWithParam<Pair> {};

// The lambda runs in the child and its string comes back to the parent, where empty means success.
// The mesh is made, edited and checked in the child, so a crash or a hang costs just this pair.
TEST_P(Sweep, KeepsTheMeshConsistent) {
  const Fixture fixture = std::get<0>(GetParam());
  const Operator op = std::get<1>(GetParam());
  EXPECT_EQ(kvxtest::RunForked([&]() -> std::string {
              MeshPtr mesh = fixture.make();
              if (!mesh) return "no fixture";
              badinput::Outcome out(*mesh);
              const KVXResult code = op.run(*mesh);
              // An analysis must leave the mesh alone whether it succeeds or fails. Operators
              // marked KeepsPartial are held only to the consistency check that follows.
              if (op.edits == Edits::None || (code < 0 && op.edits == Edits::AllOrNothing)) out.Unchanged(*mesh);
              out.Add(kvxtest::CheckMesh(*mesh));
              // The code is put in front of the message because nothing else reports it: any code
              // is acceptable by itself.
              if (!out.Report().empty()) return "code " + badinput::Outcome::Hex(code) + ": " + out.Report();
              return "";
            }),
            "");
}

// Gives names such as DecimateQuadric_Empty. googletest accepts only letters, digits and
// underscores here and wants each name once, so the names in both tables must keep to that.
std::string PairName(const testing::TestParamInfo<Pair>& iInfo) {
  return std::string(std::get<1>(iInfo.param).name) + "_" + std::get<0>(iInfo.param).name;
}

// Crosses the tables, 17 fixtures by 23 operators or 391 tests; a new row in one is run against
// the whole of the other.
INSTANTIATE_TEST_SUITE_P(BadInput, Sweep, testing::Combine(testing::ValuesIn(kFixtures), testing::ValuesIn(kOperators)),
                         PairName);

}  // namespace
