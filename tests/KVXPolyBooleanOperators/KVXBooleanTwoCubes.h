#pragma once

#include <memory>

#include "KVXPolyBars.h"
#include "KVXPolyBooleanSegments1.h"
#include "KVXPolyBooleanSegments2.h"
#include "KVXPolyExactArithmetic.h"
#include "KVXPolyGriddedMeshAndBars.h"
#include "KVXTestGriddedPositions.h"
#include "KVXTestMeshes.h"

namespace kvxtest {

// A unit cube as operand 0 and a copy moved by half a unit as operand 1, both
// gridded on one arithmetic, with a source holding a single intersection point
// (triangle 1 against triangle 1) and an empty segment set built over it.
struct BooleanTwoCubes {
  BooleanTwoCubes()
      : cube0(Cube()),
        cube1(Cube({0.5, 0.5, 0.5}, {1.5, 1.5, 1.5})),
        arithmetic(GridArithmeticFor(*Cube({-2, -2, -2}, {2, 2, 2}))),
        positions0(*cube0, *arithmetic),
        positions1(*cube1, *arithmetic),
        operand0(*cube0, bars0, positions0),
        operand1(*cube1, bars1, positions1),
        source(cube0.get(), cube1.get()) {
    KVXPolyIntersectionPoint ip;
    ip.SetElement(0, 1);
    ip.SetElement(1, 1);
    source.AddIntersectionPoint(ip);
    segments = std::make_unique<KVXPolyBooleanSegments2>(&source);
  }

  MeshPtr cube0, cube1;
  std::unique_ptr<KVXPolyExactArithmetic> arithmetic;
  GriddedMeshPositions positions0, positions1;
  KVXPolyBars bars0, bars1;
  KVXPolyGriddedMeshAndBarsConst operand0, operand1;
  KVXPolyBooleanSegments1 source;
  std::unique_ptr<KVXPolyBooleanSegments2> segments;
};

}  // namespace kvxtest
