#pragma once
// Lets the window's pending events run from inside a long piece of work on the GUI
// thread (building or placing hundreds of tiles), so that the window keeps painting
// and taking input. Running them costs far more than placing one tile, so they run at
// the first chance and from then on only once the interval has passed: the window
// answers within about a frame, and the work is not slowed by a loop run per tile.
#include <QElapsedTimer>

#include <chrono>

class TEventPump {
public:
    static constexpr std::chrono::milliseconds DefaultInterval{15};

    explicit TEventPump(std::chrono::milliseconds interval = DefaultInterval);

    // Whether the events are due to run: at the first chance, then once per interval.
    bool Due() const;
    // Runs every pending event, input included, and starts the next interval.
    void Run();
    // Runs them when due; returns whether it did.
    bool LetPendingRun();

private:
    std::chrono::milliseconds FInterval;
    QElapsedTimer FSinceLastRun;
};
