#pragma once

#include "market/Pacer.h"

namespace vendrel::market {

class StopSignal;

// Sleeps the given time multiplied by the PaceScale setting (0 in tests, so passes run without
// waiting) and ends at once on a stop request.
class SleepingPacer : public Pacer {
public:
    SleepingPacer(double scale, StopSignal& stop);

    double scale() const { return m_scale; }

protected:
    bool wait(int ms) override;

private:
    double m_scale;
    StopSignal& m_stop;
};

} // namespace vendrel::market
