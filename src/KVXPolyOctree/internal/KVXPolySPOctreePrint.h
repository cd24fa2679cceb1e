#pragma once
// The depth line shared by the node and leaf printers.
class KVXGMQOutput;

// "    Depth <d> " and, when iDepth >= 1 and a path is given, "(" and the first
// iDepth child numbers as digits ")", then a newline.
void KVXPolySPOctreePrintDepthLine(KVXGMQOutput& ioOut, int iDepth, const int* iPath);
