#pragma once
// Kind of an operator, kept by KVXPolyBaseOper. Nothing in the library reads it;
// hosts may set their own values through derived operators.
enum PolyOperatorTypes {
  KVXPolyUndefinedOperatorType = 0,
  KVXPolyAnalyzeOperatorType = 1,
  KVXPolyModifyOperatorType = 2
};
