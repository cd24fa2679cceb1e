/*
 * Tests tolerance values as they are read, reporting a bad one without replacing it, and holds the
 * two tolerance objects shared by the whole process.
 */
#include "KVXTolerance.h"

#include <cmath>
#include <sstream>
#include <string>

#include "KVXFatalError.h"

namespace {
bool IsPositiveFinite(double iValue) { return std::isfinite(iValue) && iValue > 0.0; }

double Checked(const char* iName, double iValue) {
  if (!IsPositiveFinite(iValue)) KVXToleranceError(iName, iValue);
  return iValue;
}
}  // namespace

KVXTolerance::KVXTolerance(double iResolution) : _resolution(iResolution) {}

// The second test is not redundant: a resolution of 1e-320 is positive, but times 1e-5 it
// underflows to zero.
bool KVXTolerance::IsValid() const { return IsPositiveFinite(_resolution) && IsPositiveFinite(SecondDistance()); }

double KVXTolerance::GetCheckedConfusionDistance() const { return Checked("ConfusionDistance", ConfusionDistance()); }

double KVXTolerance::GetCheckedSecondDistance() const { return Checked("SecondDistance", SecondDistance()); }

double KVXTolerance::GetCheckedScale() const { return Checked("Scale", _scale); }

const KVXTolerance& KVXGetDefaultTolerance() {
  static const KVXTolerance tolerance(1e-3);
  return tolerance;
}

KVXTolerance* GetIsolatedScaledKVXTolerance(int iKind) {
  (void)iKind;
  // One object serves every kind and is distinct from the default one, so a SetScale through this
  // pointer would reach all callers.
  static KVXTolerance tolerance(1e-3);
  return &tolerance;
}

void KVXToleranceError(const char* iValueName, double iValue) {
  std::ostringstream text;
  // A null name is printed as a question mark.
  text << "KVXToleranceError:" << (iValueName ? iValueName : "?") << " is not a valid tolerance value (" << iValue
       << ")";
  const std::string s = text.str();
  KVXFatalError(s.c_str(), nullptr, nullptr, nullptr, __FILE__, __LINE__);
}
