#pragma once
// The bad-input suite: every case builds its mesh, runs one operator on it and
// checks the outcome inside a forked child (kvxtest::RunForked), so that a
// hang, a crash or a sanitizer report fails that case alone. A case's body
// returns "" when all went well, else what went wrong.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include "KVXIPolyMesh.h"
#include "KVXResult.h"
#include "KVXTestForked.h"
#include "KVXTestMeshChecker.h"
#include "KVXTestMeshes.h"
#include "KVXTestRefPtr.h"

namespace badinput {

struct Case {
  const char* name;
  std::function<std::string()> body;
};

// What one run gave, checked against what it must give. Made before the run
// (it keeps the mesh as it was); Report after it checks the mesh consistent
// and, when the run failed, unchanged.
class Outcome {
 public:
  explicit Outcome(const KVXIPolyMesh& iMesh) : _before(kvxtest::MeshText(iMesh)) {}
  Outcome() = default;

  void Code(KVXResult iActual, KVXResult iExpected) {
    _code = iActual;
    if (iActual != iExpected) Add("code " + Hex(iActual) + ", expected " + Hex(iExpected));
  }
  void Check(bool iOk, const std::string& iWhat) {
    if (!iOk) Add(iWhat);
  }
  void Add(const std::string& iProblem) {
    if (iProblem.empty()) return;
    if (!_problems.empty()) _problems += "; ";
    _problems += iProblem;
  }
  // Requires the mesh as it was, whatever the code.
  void Unchanged(const KVXIPolyMesh& iMesh) {
    if (kvxtest::MeshText(iMesh) != _before) Add("the mesh changed");
  }
  std::string Report(const KVXIPolyMesh& iMesh) {
    Add(kvxtest::CheckMesh(iMesh));
    if (_code < 0 && !_before.empty() && kvxtest::MeshText(iMesh) != _before) Add("the mesh changed on a failed run");
    return _problems;
  }
  std::string Report() const { return _problems; }

  static std::string Hex(KVXResult iCode) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(iCode));
    return text;
  }

 private:
  std::string _before;
  KVXResult _code = KVX_S_OK;
  std::string _problems;
};

inline void PrintTo(const Case& iCase, std::ostream* ioOut) { *ioOut << iCase.name; }

class Suite : public testing::TestWithParam<Case> {};

inline std::string CaseName(const testing::TestParamInfo<Case>& iInfo) { return iInfo.param.name; }

}  // namespace badinput

// One parameterised suite over a table of cases, each run forked.
#define BADINPUT_CASES(Name, Table)                                                                        \
  class Name : public badinput::Suite {};                                                                  \
  TEST_P(Name, EndsWellInAForkedChild) { EXPECT_EQ(kvxtest::RunForked(GetParam().body), ""); }             \
  INSTANTIATE_TEST_SUITE_P(BadInput, Name, testing::ValuesIn(Table), badinput::CaseName)
