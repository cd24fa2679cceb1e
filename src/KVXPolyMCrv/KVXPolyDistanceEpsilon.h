#pragma once
// The library's default confusion distance: two positions closer than this are
// the same point (curve points compare their squared distance with the square).
inline constexpr double KVXPolyDistanceEpsilon = 0.001;
inline constexpr double KVXPolyDistanceSquareEpsilon = 1e-6;
