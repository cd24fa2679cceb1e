#pragma once
// Debug switches of the modeller. The debug facility is not available in this
// platform: KVXGMQDebugAvailable answers false unless a test turns it on
// (KVXGMQSetDebugAvailable), and switches are read from the environment.

// Whether the modeller's debug facility is available.
bool KVXGMQDebugAvailable();
// Turns the answer of KVXGMQDebugAvailable on or off (for tests).
void KVXGMQSetDebugAvailable(bool iAvailable);

class KVXMathDebug {
 public:
  KVXMathDebug() = delete;
  // The integer value of the debug switch iName: the environment variable's
  // leading decimal digits (with an optional sign); 0 when it is unset, does
  // not start with a number or lies outside the int range.
  static int _integerGetEnv(const char* iName);
};
