#pragma once
// Set-up of the platform's record/replay session. Playback is off unless a
// host (or a test) switches it on.
class KVXechSetup {
 public:
  // Marks the session initialised; the argument is not used.
  static void _Initialize(void* iArgument);
  // The applicative stack of the session being replayed: always null here.
  static void* GetCurrentApplicativeStack();

  static bool _IsInitialized;
  static bool _IsPlayBackActivated;
  // Bit mask of the domains that are replayed (2: operators, 16: applicative stack).
  static unsigned int _Domains;
};
