#pragma once
// Conversions between radians and degrees.
#include "KVXMathConstants.h"

inline constexpr double KVXRadianToDegree(double iRadians) { return iRadians * (180.0 / KVXPI); }
inline constexpr double KVXDegreeToRadian(double iDegrees) { return iDegrees * (KVXPI / 180.0); }
