#include "KVXSetOf3Doubles.h"

#include <bit>
#include <cmath>

#include "KVXCompareDoublePoints.h"

namespace {

std::int64_t CellIndex(double iValue, double iSize) {
  // Far or non-finite coordinates share the outermost cells; the comparator
  // still decides, so they are only slower to find, never lost.
  const double q = std::floor(iValue / iSize);
  if (!(q > -4.0e18)) return static_cast<std::int64_t>(-4.0e18);
  if (!(q < 4.0e18)) return static_cast<std::int64_t>(4.0e18);
  return static_cast<std::int64_t>(q);
}

}  // namespace

KVXSetOf3Doubles::KVXSetOf3Doubles(const KVXCompareDoublePoints* iComparator)
    : _comparator(iComparator), _cellSize(iComparator ? 16.0 * iComparator->GetTolerance() : 0.0) {}

KVXSetOf3Doubles::~KVXSetOf3Doubles() = default;

std::size_t KVXSetOf3Doubles::CellHash::operator()(const Cell& c) const {
  std::uint64_t h = static_cast<std::uint64_t>(c.i) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<std::uint64_t>(c.j) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
  h ^= static_cast<std::uint64_t>(c.k) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
  return static_cast<std::size_t>(h ^ (h >> 31));
}

KVXSetOf3Doubles::Cell KVXSetOf3Doubles::CellOf(const double iXYZ[3]) const {
  if (_cellSize > 0.0)
    return {CellIndex(iXYZ[0], _cellSize), CellIndex(iXYZ[1], _cellSize), CellIndex(iXYZ[2], _cellSize)};
  // Adding 0.0 makes -0.0 and 0.0 one key.
  return {std::bit_cast<std::int64_t>(iXYZ[0] + 0.0), std::bit_cast<std::int64_t>(iXYZ[1] + 0.0),
          std::bit_cast<std::int64_t>(iXYZ[2] + 0.0)};
}

bool KVXSetOf3Doubles::Equal(const double* iA, const double* iB) const {
  if (_comparator) return _comparator->AreEqual(iA, iB);
  return iA[0] == iB[0] && iA[1] == iB[1] && iA[2] == iB[2];
}

const double* KVXSetOf3Doubles::Find(const double iXYZ[3]) const {
  auto look = [&](const Cell& c) -> const double* {
    const auto [first, last] = _cells.equal_range(c);
    for (auto it = first; it != last; ++it)
      if (Equal(it->second, iXYZ)) return it->second;
    return nullptr;
  };
  if (_cellSize <= 0.0) return look(CellOf(iXYZ));
  // Cells are wider than twice the tolerance: along each axis an equal triple
  // lies in the cell of the triple or in one neighbour, and only near a face.
  const double tol = _comparator->GetTolerance();
  std::int64_t lo[3], hi[3];
  for (int a = 0; a < 3; ++a) {
    lo[a] = CellIndex(iXYZ[a] - tol, _cellSize);
    hi[a] = CellIndex(iXYZ[a] + tol, _cellSize);
  }
  for (std::int64_t i = lo[0]; i <= hi[0]; ++i)
    for (std::int64_t j = lo[1]; j <= hi[1]; ++j)
      for (std::int64_t k = lo[2]; k <= hi[2]; ++k)
        if (const double* found = look(Cell{i, j, k})) return found;
  return nullptr;
}

void KVXSetOf3Doubles::Insert(const double* iXYZ) { _cells.emplace(CellOf(iXYZ), iXYZ); }
