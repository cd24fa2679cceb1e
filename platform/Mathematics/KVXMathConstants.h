#pragma once
// Numeric constants of the platform's geometry.
#include <limits>

// Largest finite double: the starting value of a running minimum.
inline constexpr double KVXdoubleMax = std::numeric_limits<double>::max();
// Below it a (squared) length is taken as zero by the plain geometric tests.
inline constexpr double KVXEpsilon = 1e-10;
// Geometric epsilon: cell sizes (and lengths) below it are taken as zero.
inline constexpr double KVXEpsg = 1e-10;
// The ratio of a circle's circumference to its diameter.
inline constexpr double KVXPI = 3.14159265358979323846;
// A full turn in radians.
inline constexpr double KVX2PI = 2.0 * KVXPI;
