#pragma once

#include "platform/clock.h"

#include <QDateTime>

// The one clock of the tests: it stands at `time` until the test moves it, so dated names,
// countdowns and time-outs come out the same on every run. tickEvery(n) lets a second pass every
// n reads, for code that must see time move between two of its own steps.
class FakeClock final : public Clock {
public:
    FakeClock() = default;
    explicit FakeClock(QDateTime start) : time(std::move(start)) {}
    FakeClock(QDate date, QTime clockTime) : time(date, clockTime) {}

    QDateTime time{QDate(2026, 3, 14), QTime(9, 26, 53)};

    void advance(qint64 seconds) { time = time.addSecs(seconds); }
    void tickEvery(int reads) { m_tickEvery = reads; }

    QDateTime now() const override
    {
        if (m_tickEvery <= 0)
            return time;
        return time.addSecs(m_reads++ / m_tickEvery);
    }

private:
    int m_tickEvery = 0;
    mutable int m_reads = 0;
};
