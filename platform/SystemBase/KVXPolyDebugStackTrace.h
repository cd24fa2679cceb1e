#pragma once
// The platform's debug stack trace: a host that traces calls installs s_Create
// and sets the masks. s_Create(label, null, 1) opens an event and returns it;
// s_Create(null, event, 0) closes it. This platform traces nothing: s_Create is
// null and both masks are 0.
class KVXPolyDebugStackTrace {
 public:
  using CreateFunction = void* (*)(const char* iLabel, void* iEvent, int iOpen);

  // True when a trace function is installed and both masks hold one of the bits 1, 2, 4.
  static bool IsAvailable() { return s_Create && (s_TypeMask & 7u) && (s_ClassMask & 7u); }

  static CreateFunction s_Create;
  static unsigned int s_TypeMask;
  static unsigned int s_ClassMask;
};
