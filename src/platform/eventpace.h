#pragma once

#include <QtGlobal>

#include <chrono>

// Paces a loop over thousands of small items: letting events run once per item costs more than
// the items, while a few dozen times a second keeps the window live.
class EventPace {
public:
    static constexpr qint64 IntervalMs = 20;

    // True on the first call after construction or restart(), then once IntervalMs have passed
    // since the last true.
    bool due()
    {
        const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
        if (m_started && now - m_last < IntervalMs)
            return false;
        m_started = true;
        m_last = now;
        return true;
    }
    void restart() { m_started = false; }

private:
    bool m_started = false;
    qint64 m_last = 0; // ms of a steady clock
};
