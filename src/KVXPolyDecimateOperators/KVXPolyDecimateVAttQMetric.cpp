#include "KVXPolyDecimateVAttQMetric.h"

KVXPolyDecimateVAttQMetric::KVXPolyDecimateVAttQMetric(int iNbRecords)
    : _records("KVXPolyDecimateOperators.m\\LocalInterfaces\\KVXPolyDecimateVAttQMetric", 46) {
  const Record zero{};
  for (int i = 0; i < iNbRecords; ++i) _records.AppendRecord(zero);
}
