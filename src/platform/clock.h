#pragma once

#include <QDateTime>

// Time source handed to everything that stamps, measures or counts down, so tests need not wait.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    static SystemClock &instance()
    {
        static SystemClock clock;
        return clock;
    }
};
