#pragma once

#include "base/appstate.h"

// Holds Busy for one guarded operation and clears it on every way out, exceptions included.
// A second start while Busy is set must do nothing at all: check acquired() first.
class BusyGuard {
public:
    explicit BusyGuard(AppState &state) : m_state(state), m_acquired(!state.busy)
    {
        if (m_acquired)
            m_state.busy = true;
    }
    ~BusyGuard()
    {
        if (m_acquired)
            m_state.busy = false;
    }
    BusyGuard(const BusyGuard &) = delete;
    BusyGuard &operator=(const BusyGuard &) = delete;

    bool acquired() const { return m_acquired; }

private:
    AppState &m_state;
    bool m_acquired;
};
