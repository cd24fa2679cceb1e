#pragma once
// Record/replay monitor of the platform: asked whether an event is to be
// recorded. The platform here records nothing, so no monitor is ever installed;
// a host or a test may install one through KVXechHandle::_Handler.
class KVXechMonitor {
 public:
  virtual ~KVXechMonitor() = default;
  // Non-zero when the events of iEventMask are followed.
  virtual int CheckEvent(unsigned int iEventMask) = 0;
};
