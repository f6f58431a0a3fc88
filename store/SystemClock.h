#pragma once

#include "Clock.h"

namespace vendrel::store {

// The computer's own clock, in local time.
class SystemClock : public Clock {
public:
    DateTime now() const override;
    static const SystemClock& instance();
};

} // namespace vendrel::store
