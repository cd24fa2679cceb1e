#pragma once
// The debug switch of the custom decimation's traces, read once when the
// library is loaded: the integer debug switch "DumpDecimationLogs" when the
// modeller's debug facility is available, else 0. Not synchronised: written
// at load only (and by tests before they run the operator).
namespace kvxdecimation {
extern int DumpDecimationLogs;
}  // namespace kvxdecimation
