// Every run entry point answers the library's 32-bit result code, whatever
// the width of long on the platform: a host stores and compares these values
// as 32-bit codes.
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <vector>

#include "KVXPolyBisectTriangleOper.h"
#include "KVXPolyFixNonManifoldVerticesOperator.h"
#include "KVXPolyMeshAlphaShapeFilter.h"
#include "KVXPolyMeshBisector.h"
#include "KVXPolyMeshPartitionOper.h"
#include "KVXPolyMeshSqrt3RefinementOper.h"
#include "KVXPolySelfIntersectOper.h"

namespace {

// The types must be identical: a different type fails even if it has the same width.
template <class R>
constexpr bool IsResult = std::is_same_v<R, KVXResult>;

// The calls stand inside decltype and are never carried out, so the null arguments and the objects
// that do not exist do no harm. A wrong return type stops the build, not the test run.
static_assert(IsResult<decltype(std::declval<KVXPolyMeshPartitionOper&>().AddMesh(nullptr, nullptr))>);
static_assert(IsResult<decltype(std::declval<KVXPolyMeshPartitionOper&>().RemoveMesh(nullptr))>);
static_assert(IsResult<decltype(std::declval<KVXPolySelfIntersectOper&>().Run(
                  std::declval<const KVXIPolyMesh&>(), std::declval<KVXPolyGriddedPositionsConst&>(), nullptr))>);
// Asked of a const operator, so the check also requires that the pair can be read without changing
// it.
static_assert(IsResult<decltype(std::declval<const KVXPolySelfIntersectOper&>().GetIntersectingPair(
                  1, std::declval<int&>(), std::declval<int&>()))>);
static_assert(IsResult<decltype(std::declval<KVXPolyMeshSqrt3RefinementOper&>().Run())>);
// The argument picks the overload that takes a list; the line before covers the one without.
static_assert(IsResult<decltype(std::declval<KVXPolyMeshSqrt3RefinementOper&>().Run(std::vector<int>()))>);
static_assert(IsResult<decltype(std::declval<KVXPolyBisectTriangleOper&>().RunOnSelectedTriangle(1, 2, 3, 4))>);
// The two int references select the longer overload, which has to be checked apart from the
// four-argument one.
static_assert(IsResult<decltype(std::declval<KVXPolyBisectTriangleOper&>().RunOnSelectedTriangle(
                  1, 2, 3, 4, std::declval<int&>(), std::declval<int&>()))>);
static_assert(IsResult<decltype(std::declval<KVXPolyMeshBisector&>().Run(std::declval<KVXIPolyMesh&>(), 1))>);
static_assert(IsResult<decltype(std::declval<KVXPolyMeshBisector&>().Run(
                  std::declval<KVXIPolyMesh&>(), std::declval<KVXIPolySurfaceVertexPositionLayer&>(),
                  std::declval<const KVXIPolySurfaceVertexFacetNeighborhood&>(), 1))>);
static_assert(IsResult<decltype(std::declval<KVXPolyMeshBisector::BarSplitter&>().Split(1, 2))>);
static_assert(IsResult<decltype(std::declval<KVXPolyFixNonManifoldVerticesOperator&>().Run())>);
static_assert(IsResult<decltype(std::declval<KVXPolyMeshAlphaShapeFilter&>().SetMesh(std::declval<KVXIPolyMesh&>()))>);
// Declared as a reference to a pointer, because the filter's output argument needs an lvalue to
// bind to.
static_assert(
    IsResult<decltype(std::declval<KVXPolyMeshAlphaShapeFilter&>().Run(1.0, std::declval<KVXIPolyMesh*&>()))>);
static_assert(IsResult<decltype(std::declval<KVXPolyMeshAlphaShapeFilter&>().Run(std::declval<KVXIPolyMesh&>(), 1.0,
                                                                                 std::declval<KVXIPolyMesh*&>()))>);

TEST(ResultCodes, AreThirtyTwoBitsWide) {
  // Holds where long has 8 bytes too, which a result type based on long would not.
  EXPECT_EQ(sizeof(KVXResult), 4u);
  // Failures must stay negative in the 32-bit type, so that a caller's test for less than zero
  // catches them.
  EXPECT_LT(KVX_E_FAIL, 0);
  EXPECT_LT(KVX_E_OUTOFMEMORY, 0);
}

}  // namespace
