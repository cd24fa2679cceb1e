#pragma once
// Record of triangle splits, parent to children. For every triangle of the
// mesh as it was before the first split (a refined triangle) the map keeps the
// list of triangles that now cover it, and for each of those the refined
// triangle it comes from. Operators that split triangles report each split
// with UpdateTriangle; the lists then always lead from a triangle of the
// original mesh to current triangles.
//
// A split may keep the number of the triangle it splits (t -> (t, b)): t then
// stays listed under its refined triangle, and a later split of t replaces it
// there like any other child. A triangle is never recorded as its own parent.
//
// Refined triangles come in the order they were first recorded.
#include <vector>

#include "KVXGMQOutput.h"
#include "KVXHTableOfIntToInt.h"
#include "KVXListOfInt.h"
#include "KVXRawCollint.h"

class KVXPolyRefineMap {
 public:
  KVXPolyRefineMap();
  // A copy lists the same refined triangles with the same children.
  KVXPolyRefineMap(const KVXPolyRefineMap& iOther);
  KVXPolyRefineMap& operator=(const KVXPolyRefineMap& iOther);
  ~KVXPolyRefineMap();

  // Records that iTriangle was replaced by iChildren (an empty list: removed).
  // When iTriangle is itself a current child of refined triangle p, its place
  // in p's list is taken by iChildren, which get p as parent (a child that
  // already has a parent keeps it). Otherwise iTriangle becomes a refined
  // triangle with iChildren, unless it already is one: that call is ignored.
  void UpdateTriangle(int iTriangle, const KVXRawCollint& iChildren);
  // The same with the one child given, or with no child when it is 0.
  void UpdateTriangle(int iTriangle, int iChild);
  // UpdateTriangle with every refined triangle of iOther and its children, in
  // iOther's order.
  void Update(const KVXPolyRefineMap& iOther);

  // True, with a copy of its children in oChildren, when iTriangle is a refined
  // triangle; false otherwise (oChildren untouched).
  bool GetChildren(int iTriangle, KVXRawCollint& oChildren) const;
  // Replaces oTriangles by every refined triangle.
  void GetRefinedTriangles(KVXRawCollint& oTriangles) const;
  // Replaces oTriangles by the children of every refined triangle, refined
  // triangle after refined triangle.
  void GetNewTriangles(KVXRawCollint& oTriangles) const;
  // oRefined as GetRefinedTriangles; oChildren a new array (new[]) of as many
  // lists, the i-th holding the children of the i-th refined triangle (the
  // caller delete[]s it; null when there is no refined triangle).
  void GetTriangles(KVXRawCollint& oRefined, KVXListOfInt*& oChildren) const;

  // Forgets every split.
  void Clear();

  // Writes the map to the given diagnostic stream: "***** maps *****", one
  // line per refined triangle (its index, a tab, each child and a space), then
  // "***** parents *****" and one line "child<tab>parent" per child.
  void Print(KVXGMQOutput& ioOut = KVXGMQOutput::GetOut()) const;

 private:
  struct TriangleMap {
    int triangle = 0;
    KVXRawCollint children;
  };

  // Adds the pair unless iChild already has a parent (which then stays); never
  // records a triangle as its own parent.
  void AddParent(int iChild, int iParent);
  bool RemoveParent(int iChild);
  // The entry of a refined triangle, or null.
  TriangleMap* FindTriangle(int iTriangle);
  const TriangleMap* FindTriangle(int iTriangle) const;
  // The refined triangle iChild is listed under, 0 when none.
  int FindParent(int iChild) const;

  // Refined triangles in recording order, and the position of each there.
  std::vector<TriangleMap> _maps;
  KVXHTableOfIntToInt _mapIndex;
  KVXHTableOfIntToInt _parents;
};
