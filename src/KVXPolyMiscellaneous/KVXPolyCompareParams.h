#pragma once
// Tolerances of the mesh comparison (KVXPolyCompareUtil).
class KVXPolyCompareParams {
 public:
  KVXPolyCompareParams() = default;
  KVXPolyCompareParams(const KVXPolyCompareParams&) = default;
  KVXPolyCompareParams(KVXPolyCompareParams&&) = default;
  KVXPolyCompareParams& operator=(const KVXPolyCompareParams&) = default;
  KVXPolyCompareParams& operator=(KVXPolyCompareParams&&) = default;

  // Allowed relative difference of the vertex counts and of the triangle
  // counts (default 0.02).
  double GetRelativeCountTolerance() const { return _relativeCountTolerance; }
  void SetRelativeCountTolerance(double iValue) { _relativeCountTolerance = iValue; }
  // Allowed distance between the centroids, relative to the diagonal of the
  // first mesh's bounding box (default 0.1).
  double GetRelativeLengthTolerance() const { return _relativeLengthTolerance; }
  void SetRelativeLengthTolerance(double iValue) { _relativeLengthTolerance = iValue; }
  // Allowed distance between corresponding vertex positions (default 0.001).
  double GetLengthTolerance() const { return _lengthTolerance; }
  void SetLengthTolerance(double iValue) { _lengthTolerance = iValue; }

 private:
  double _relativeCountTolerance = 0.02;
  double _relativeLengthTolerance = 0.1;
  double _lengthTolerance = 0.001;
};
