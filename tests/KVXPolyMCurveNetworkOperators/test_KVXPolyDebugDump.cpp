// The debug factory draws nothing by default, and the debug dump stays off
// unless the host names its library by an absolute path.
#include <gtest/gtest.h>

#include "KVXMathPoint.h"
#include "KVXPolyDebugDump.h"
#include "KVXPolyDebugFactoryItf.h"
#include "KVXTestDiagnostics.h"

namespace {
const char* const kNoLibraryLine = "@@@@@ Debug_Error: impossible de charger la m\xE9thode de stream\n";
}

TEST(KVXPolyDebugFactoryItf, DefaultFactoryDrawsNothing) {
  auto* factory = new KVXPolyDebugFactoryItf;
  const double a[3] = {0, 0, 0}, b[3] = {1, 0, 0};
  EXPECT_EQ(factory->CreatePoint(a, 1, 2, 3), 0u);
  EXPECT_EQ(factory->CreatePoint(KVXMathPoint(1, 2, 3), 1, 2, 3), 0u);
  EXPECT_EQ(factory->CreateLine(a, b, 1, 2, 3), 0u);
  EXPECT_EQ(factory->CreateLine(KVXMathPoint(0, 0, 0), KVXMathPoint(1, 1, 1), 1, 2, 3), 0u);
  EXPECT_EQ(factory->GetRefCount(), 1u);
  factory->Release();
}

TEST(DumpMeshAndCurves, WithoutAnEnabledLibraryPrintsItsLineAndFails) {
  struct Case {
    const char* path;  // given to KVXPolySetDebugDumpLibrary, null: not called
    bool accepted;
  };
  const Case cases[] = {
      {nullptr, true},
      {"libKVXDebugDump.so", false},           // a bare name is never searched for
      {"./libKVXDebugDump.so", false},         // nor a relative path
      {"/nonexistent/libKVXDebugDump.so", true},  // absolute but missing
      {"", true},                              // turns the dump off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "(not set)");
    if (c.path) {
      EXPECT_EQ(KVXPolySetDebugDumpLibrary(c.path), c.accepted);
    }
    kvxtest::CaptureOutput out;
    KVXRawCollPV meshes;
    KVXListPtrKVXPolyMCurve curves;
    EXPECT_FALSE(DumpMeshAndCurves("dump.nqdf", meshes, curves));
    EXPECT_EQ(out.Text(), kNoLibraryLine);
  }
  KVXPolySetDebugDumpLibrary(nullptr);
}
