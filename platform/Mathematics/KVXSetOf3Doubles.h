#pragma once
// Set of coordinate triples held by address (the triples live elsewhere and
// must not move while the set holds them), compared with a
// KVXCompareDoublePoints (none: exact equality). Triples are filed in cubic
// cells 16 times as wide as the comparator's tolerance, so that a look-up
// reads the cell of a triple and, near a face, its neighbours: constant
// expected time while few triples crowd one cell.
#include <cstdint>
#include <unordered_map>

class KVXCompareDoublePoints;

class KVXSetOf3Doubles {
 public:
  // The comparator is not owned and must outlive the set.
  explicit KVXSetOf3Doubles(const KVXCompareDoublePoints* iComparator = nullptr);
  ~KVXSetOf3Doubles();
  KVXSetOf3Doubles(const KVXSetOf3Doubles&) = delete;
  KVXSetOf3Doubles& operator=(const KVXSetOf3Doubles&) = delete;

  // A held triple equal to iXYZ, or null.
  const double* Find(const double iXYZ[3]) const;
  // Files the triple (no check for an equal one: call Find first). May throw
  // std::bad_alloc.
  void Insert(const double* iXYZ);
  int Size() const { return static_cast<int>(_cells.size()); }

 private:
  struct Cell {
    std::int64_t i, j, k;
    bool operator==(const Cell&) const = default;
  };
  struct CellHash {
    std::size_t operator()(const Cell& c) const;
  };
  Cell CellOf(const double iXYZ[3]) const;
  bool Equal(const double* iA, const double* iB) const;

  const KVXCompareDoublePoints* _comparator;
  double _cellSize;  // 0: exact comparison, cells keyed by the coordinates' bits
  std::unordered_multimap<Cell, const double*, CellHash> _cells;
};
