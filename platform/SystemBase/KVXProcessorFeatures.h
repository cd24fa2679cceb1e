#pragma once
// Whether the processor the program runs on has AVX2. Read once, on the
// first call rather than by the runtime's constructors, so that code run
// before those (a static initialiser elsewhere) gets the right answer.
inline bool KVXProcessorHasAVX2() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
#else
  return false;
#endif
}
