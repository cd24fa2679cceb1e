#pragma once
// Walks the bars of a set that join two given vertices (in either direction).
// A set holds at most one such bar, so the walk meets one bar or none; it is
// read when the walk begins, and removing that bar during the walk is safe.
//   for (it.Begin(); !it.End(); ++it) use(it.Get());
#include "KVXPolyBars.h"

class KVXPolyBarsVertexVertexBarIterator {
 public:
  KVXPolyBarsVertexVertexBarIterator(const KVXPolyBars& iBars, int iVertexA, int iVertexB)
      : _bars(&iBars), _a(iVertexA), _b(iVertexB) {
    Begin();
  }

  void Begin() { _bar = _bars->FindBar(_a, _b); }
  bool End() const { return _bar == 0; }
  // The current bar's number (0 past the end).
  int Get() const { return _bar; }
  KVXPolyBarsVertexVertexBarIterator& operator++() {
    _bar = 0;
    return *this;
  }

 private:
  const KVXPolyBars* _bars;
  int _a;
  int _b;
  int _bar = 0;
};
