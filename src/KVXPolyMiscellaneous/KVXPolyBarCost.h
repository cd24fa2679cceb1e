#pragma once
// Heap items of the decimation: a bar with its collapse cost. They are plain
// values (copied into and out of KVXPolyHeap); a default item is all zero.

// A bar of the bar builder, by its number, with a single-precision cost.
struct KVXPolyBarCost {
  KVXPolyBarCost() = default;
  KVXPolyBarCost(int iBar, float iCost) : cost(iCost), bar(iBar) {}

  float cost = 0.0f;
  int bar = 0;
};

// A bar named by its two ends, with a double-precision cost.
struct KVXPolyQMBarCost {
  KVXPolyQMBarCost() = default;
  KVXPolyQMBarCost(unsigned int iVertex1, unsigned int iVertex2, double iCost)
      : cost(iCost), vertex1(iVertex1), vertex2(iVertex2) {}

  double cost = 0.0;
  unsigned int vertex1 = 0;
  unsigned int vertex2 = 0;
};
