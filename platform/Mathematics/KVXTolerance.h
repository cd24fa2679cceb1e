#pragma once
// The modelling tolerance handed to operators. Every value an operator reads
// from it is listed here, with the default tolerance's value:
//
//   value                        default   meaning
//   Resolution                   1e-3      smallest length the modeller tells apart
//   SquareResolution             1e-6      Resolution squared
//   EpsilonForLengthTest         1e-10     below it a length is taken as zero
//   EpsilonForSquareLengthTest   1e-20     below it a squared length is taken as zero
//   EpsilonForDeterminantTest    1e-20     below it a determinant is taken as zero
//   EpsilonForAngleTest          1e-10     below it an angle (radians) is taken as zero
//   Infinite                     1e+30     above any distance an operator computes
class KVXTolerance {
 public:
  explicit KVXTolerance(double iResolution = 1e-3);

  double Resolution() const { return _resolution; }
  double SquareResolution() const { return _resolution * _resolution; }
  double EpsilonForLengthTest() const { return _epsLength; }
  double EpsilonForSquareLengthTest() const { return _epsLength * _epsLength; }
  double EpsilonForDeterminantTest() const { return _epsDeterminant; }
  double EpsilonForAngleTest() const { return _epsAngle; }
  double Infinite() const { return _infinite; }

 private:
  double _resolution;
  double _epsLength = 1e-10;
  double _epsDeterminant = 1e-20;
  double _epsAngle = 1e-10;
  double _infinite = 1e30;
};

// The process-wide default tolerance (resolution 1e-3).
const KVXTolerance& KVXGetDefaultTolerance();
