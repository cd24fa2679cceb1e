#pragma once
// The record of one cell of the mesh partition, shared by its files.
#include "KVXPolyMeshPartitionOper.h"

struct KVXPolyMeshPartitionOper::Cell {
  KVXRawCollint triangles[2];
  // Storage position: a triangle's cells are kept in this order, which lets
  // the pair enumerations find the first cell two triangles share.
  int linear = 0;
  // During a whole-mesh fill: first how many triangles it is about to add,
  // so that the list grows once, then where they start in the list; 0
  // otherwise.
  int pending = 0;
};
