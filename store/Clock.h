#pragma once

#include "DateTime.h"

namespace vendrel::store {

// Where "now" comes from; tests substitute a clock they control.
class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime now() const = 0;
};

} // namespace vendrel::store
