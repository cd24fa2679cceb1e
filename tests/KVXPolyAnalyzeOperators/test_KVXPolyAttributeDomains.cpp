/*
 * Checks a table that sorts triangle numbers into domains numbered from 1, with 0 as the answer
 * for a triangle in no domain. A domain has to be added before a triangle can go into it, so the
 * tests add domains first and then read the grouping back both ways, from triangle to domain and
 * from domain to triangles. Refused calls are followed by such reads, to show that the table kept
 * its earlier content.
 */
#include <gtest/gtest.h>

#include "KVXPolyAttributeDomains.h"
#include "KVXTestDiagnostics.h"

namespace {

TEST(KVXPolyAttributeDomains, NewObjectIsEmpty) {
  KVXPolyAttributeDomains domains(7);
  EXPECT_EQ(domains.GetNbDomains(), 0);
  for (int t : {-1, 0, 1, 1000000}) EXPECT_EQ(domains.GetDomainFromTriangle(t), 0) << t;
}

TEST(KVXPolyAttributeDomains, DomainsAreNumberedInOrderAndEmptyOnesCount) {
  KVXPolyAttributeDomains domains(0);
  EXPECT_EQ(domains.AddDomain(), 1);
  EXPECT_EQ(domains.AddDomain(), 2);
  EXPECT_EQ(domains.AddDomain(), 3);
  EXPECT_EQ(domains.GetNbDomains(), 3);
  EXPECT_EQ(domains.GetTrianglesFromDomain(3).Size(), 0);
}

TEST(KVXPolyAttributeDomains, TriangleLiesInOneDomainOnly) {
  KVXPolyAttributeDomains domains(0);
  domains.AddDomain();
  domains.AddDomain();
  ASSERT_EQ(domains.AddTriangleIntoDomain(9, 2), KVX_S_OK);
  ASSERT_EQ(domains.AddTriangleIntoDomain(4, 2), KVX_S_OK);
  EXPECT_EQ(domains.GetDomainFromTriangle(9), 2);
  // The list keeps the order of insertion, 9 before 4, and is not sorted.
  EXPECT_EQ(domains.GetTrianglesFromDomain(2), (KVXRawCollint{9, 4}));

  struct Case {
    int triangle, domain;
  } refused[] = {{9, 1}, {9, 2}, {4, 1}};
  // The pair (9, 2) repeats an entry already there: it is refused like a move to another domain,
  // so a list gains no duplicate.
  for (const Case& c : refused) {
    SCOPED_TRACE(testing::Message() << "triangle " << c.triangle << " into " << c.domain);
    EXPECT_EQ(domains.AddTriangleIntoDomain(c.triangle, c.domain), KVX_E_FAIL);
  }
  EXPECT_EQ(domains.GetDomainFromTriangle(9), 2);
  EXPECT_EQ(domains.GetTrianglesFromDomain(1).Size(), 0);
  EXPECT_EQ(domains.GetTrianglesFromDomain(2), (KVXRawCollint{9, 4}));
}

TEST(KVXPolyAttributeDomains, UnknownDomainIsRefusedWithAnAssertion) {
  KVXPolyAttributeDomains domains(0);
  domains.AddDomain();
  kvxtest::CaptureOutput capture;
  const long before = KVXGetFatalErrorCount();
  EXPECT_EQ(domains.AddTriangleIntoDomain(5, 2), KVX_E_FAIL);
  EXPECT_EQ(domains.AddTriangleIntoDomain(5, 0), KVX_E_FAIL);
  EXPECT_EQ(domains.GetTrianglesFromDomain(7).Size(), 0);
  // Two refused additions and one lookup of domain 7 count one error each. The difference is
  // compared because errors counted earlier may have left the counter above zero.
  EXPECT_EQ(KVXGetFatalErrorCount() - before, 3);
  EXPECT_NE(capture.Text().find("AssertionFailed:"), std::string::npos);
  EXPECT_EQ(domains.GetDomainFromTriangle(5), 0);
}

TEST(KVXPolyAttributeDomains, ClearFreesTrianglesForNewDomains) {
  KVXPolyAttributeDomains domains(0);
  domains.AddDomain();
  domains.AddDomain();
  domains.AddTriangleIntoDomain(1, 1);
  domains.AddTriangleIntoDomain(2, 2);
  domains.AddTriangleIntoDomain(3, 2);
  domains.Clear();
  EXPECT_EQ(domains.GetNbDomains(), 0);
  for (int t : {1, 2, 3}) EXPECT_EQ(domains.GetDomainFromTriangle(t), 0);
  EXPECT_EQ(domains.AddDomain(), 1);
  // Triangle 3 was in domain 2 before; an entry left behind by Clear would make this call fail.
  EXPECT_EQ(domains.AddTriangleIntoDomain(3, 1), KVX_S_OK);
  EXPECT_EQ(domains.GetDomainFromTriangle(3), 1);
}

TEST(KVXPolyAttributeDomains, CopyOwnsItsOwnLists) {
  auto* domains = new KVXPolyAttributeDomains(0);
  domains->AddDomain();
  domains->AddTriangleIntoDomain(8, 1);
  KVXPolyAttributeDomains copy(*domains);
  // The source is emptied and released before the copy is read, so a list shared between the two
  // would lose triangle 8.
  domains->Clear();
  domains->Release();
  EXPECT_EQ(copy.GetNbDomains(), 1);
  EXPECT_EQ(copy.GetDomainFromTriangle(8), 1);
  EXPECT_EQ(copy.GetTrianglesFromDomain(1), (KVXRawCollint{8}));
  KVXPolyAttributeDomains assigned;
  assigned.AddDomain();
  assigned.AddTriangleIntoDomain(2, 1);
  assigned = copy;
  EXPECT_EQ(assigned.GetDomainFromTriangle(2), 0);
  EXPECT_EQ(assigned.GetDomainFromTriangle(8), 1);
}

}  // namespace
