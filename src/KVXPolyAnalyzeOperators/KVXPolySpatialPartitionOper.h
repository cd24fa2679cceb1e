#pragma once
// Chosen vertices and bars of one mesh sorted into a regular grid, to find
// the vertices near a vertex and the bars whose lines pass near it without
// scanning the mesh. Bars are given as two parallel lists of end vertices and
// are known by their 1-based position in those lists (the bar number).
//
// Use: construct with the counts, SetBox, AddVerticesAndBars, then query.
// Positions are read from the mesh at each fill and query; bar ends from the
// stored lists. The mesh is held with a reference.
#include "KVXIPolyMesh.h"
#include "KVXPolyBaseSpatialPartitionOper.h"
#include "KVXRawCollint.h"

class KVXPolySpatialPartitionOper : public KVXPolyBaseSpatialPartitionOper {
 public:
  KVXPolySpatialPartitionOper(int iNx, int iNy, int iNz);
  ~KVXPolySpatialPartitionOper() override;

  // Stores the mesh (a reference is taken; the previous mesh's is released)
  // and the lists, then puts each listed vertex into the cell of its position
  // and each bar number into every cell its segment crosses. False for a null
  // mesh, when SetBox was not called, or when the grid got no cells because it
  // was too large (nothing is put into cells). End lists
  // of unequal sizes are a broken precondition
  // ("AssertionFailed:_barVertices1.Size() == _numBars"). A second call
  // replaces the lists and adds to the cells without removing earlier entries.
  bool AddVerticesAndBars(KVXIPolyMesh* iMesh, const KVXRawCollint& iVertices, const KVXRawCollint& iFirstEnds,
                          const KVXRawCollint& iSecondEnds);

  // Appends the stored vertices, other than iVertex itself, at a distance
  // strictly below iRadius from iVertex, in cell order. False without a mesh
  // or when iVertex is not a vertex of it.
  bool GetVertices(int iVertex, double iRadius, KVXRawCollint& oVertices) const;

  // Appends, once each and in increasing bar number, the ends of the stored
  // bars listed in the cells near iVertex whose infinite line passes within
  // iRadius of it (bars no longer than KVXEpsilon excluded). The line, not the
  // segment: a bar whose ends are both far can be reported. False as for
  // GetVertices.
  bool GetBars(int iVertex, double iRadius, KVXRawCollint& oFirstEnds, KVXRawCollint& oSecondEnds) const;

 protected:
  bool CleanupCell(void* ioCell) override;
  void PrintCell(KVXGMQOutput& ioOut, void* iCell) const override;

  bool BuildVertices();
  bool BuildBars();
  bool AddVertex(int iVertex);
  bool AddBar(int iBar, int iVertex1, int iVertex2);
  void GetBarCells(int iVertex1, int iVertex2, KVXRawCollint& oIs, KVXRawCollint& oJs, KVXRawCollint& oKs) const;

 private:
  struct Cell;
  Cell* FindOrCreateCell(int i, int j, int k);

  KVXIPolyMesh* _mesh = nullptr;
  KVXRawCollint _vertices;
  int _numVertices = 0;
  KVXRawCollint _barVertices0;
  int _numBars = 0;
  KVXRawCollint _barVertices1;
};
