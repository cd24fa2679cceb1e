#pragma once
// A record/replay behaviour made for one object by the late-type behaviour
// factory (KVXechHandle::CreateLateTypeBehavior). Reference-counted through the
// platform's object model.
#include "KVXBaseUnknown.h"

class KVXechExt : public KVXBaseUnknown {
 public:
  KVXechExt() = default;
  // Applies the behaviour to iObject for the event iEvent; 0 on success. The
  // base does nothing.
  virtual long ApplyBehavior(void* iObject, unsigned int iEvent);

 protected:
  ~KVXechExt() override = default;
};
