#pragma once
// The modelling tolerance handed to operators. Every value an operator reads
// from it is listed here, with the default tolerance's value:
//
//   value                        default   meaning
//   Resolution                   1e-3      smallest length the modeller tells apart
//   SquareResolution             1e-6      Resolution squared
//   ConfusionDistance            1e-3      two points closer than this are one (= Resolution)
//   SecondDistance               1e-8      Resolution * 1e-5: below it a triangle's height
//                                          counts as flat in closest-point queries
//   EpsilonForLengthTest         1e-10     below it a length is taken as zero
//   EpsilonForSquareLengthTest   1e-20     below it a squared length is taken as zero
//   EpsilonForDeterminantTest    1e-20     below it a determinant is taken as zero
//   EpsilonForAngleTest          1e-10     below it an angle (radians) is taken as zero
//   EpsilonForRelativeTest       1e-10     dimensionless: times a size (a box diagonal,
//                                          a ray parameter) gives a length taken as zero
//   Infinite                     1e+30     above any distance an operator computes
//   SquareInfinite               1e+60     Infinite squared: above any squared distance between
//                                          points whose coordinates stay below Infinite / 4
//   Scale                        1.0       the model's scale factor (SetScale); read through
//                                          its checked getter
//
// The closest-point queries (point-to-mesh distance, projection onto a mesh)
// read ConfusionDistance and SecondDistance, in that order, through the
// checked getters. The distance engines (element distance, minimum distance,
// mesh distance) read ConfusionDistance through its checked getter as their
// length value; the records of the minimum distance start at SquareInfinite.
class KVXTolerance {
 public:
  explicit KVXTolerance(double iResolution = 1e-3);

  double Resolution() const { return _resolution; }
  double SquareResolution() const { return _resolution * _resolution; }
  double ConfusionDistance() const { return _resolution; }
  double SecondDistance() const { return _resolution * 1e-5; }
  double EpsilonForLengthTest() const { return _epsLength; }
  double EpsilonForSquareLengthTest() const { return _epsLength * _epsLength; }
  double EpsilonForDeterminantTest() const { return _epsDeterminant; }
  double EpsilonForAngleTest() const { return _epsAngle; }
  double EpsilonForRelativeTest() const { return _epsRelative; }
  double Infinite() const { return _infinite; }
  double SquareInfinite() const { return _infinite * _infinite; }

  // True when the resolution, and so every value above, is positive and finite.
  bool IsValid() const;
  // The same values, checked: a value that is not positive and finite is
  // reported through KVXToleranceError, then returned as it is.
  double GetCheckedConfusionDistance() const;
  double GetCheckedSecondDistance() const;

  // The model's scale (1.0 by default). SetScale keeps any value; read it
  // through the checked getter, which reports a value that is not positive
  // and finite.
  void SetScale(double iScale) { _scale = iScale; }
  double Scale() const { return _scale; }
  double GetCheckedScale() const;

 private:
  double _resolution;
  double _epsLength = 1e-10;
  double _epsDeterminant = 1e-20;
  double _epsAngle = 1e-10;
  double _epsRelative = 1e-10;
  double _infinite = 1e30;
  double _scale = 1.0;
};

// A length above any distance an operator computes (the tolerance's Infinite).
inline constexpr double KVXMathInfinite = 1e30;

// The process-wide default tolerance (resolution 1e-3).
const KVXTolerance& KVXGetDefaultTolerance();

// The working tolerance of an operator that has brought its data to a working
// size of its own: a tolerance object owned by the platform, never null, with
// the default values above at scale 1.0. The argument names the kind of
// working tolerance asked for; every kind has those same values here. The
// object lives for the whole process; callers neither delete nor change it.
KVXTolerance* GetIsolatedScaledKVXTolerance(int iKind);

// Reports a tolerance value that is not valid: the line
// "KVXToleranceError:<name> is not a valid tolerance value (<value>)" through
// the platform's fatal-error call (whose default handler returns).
void KVXToleranceError(const char* iValueName, double iValue);
