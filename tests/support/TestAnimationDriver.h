#pragma once

#include <QAnimationDriver>
#include <QCoreApplication>

// An animation clock that moves only when the test says so: Qt's property animations read its time
// instead of the wall clock, so a test can land an animation on any frame without waiting.
namespace gloamer::test {

class TestAnimationDriver : public QAnimationDriver {
public:
    TestAnimationDriver() { install(); }
    ~TestAnimationDriver() override { uninstall(); }

    // Moves the clock and lets every running animation take the step.
    void advance(qint64 ms)
    {
        // Animations register with the clock through posted events when they start.
        QCoreApplication::sendPostedEvents();
        m_elapsed += ms;
        QAnimationDriver::advance();
    }
    qint64 elapsed() const override { return m_elapsed; }

private:
    qint64 m_elapsed = 0;
};

} // namespace gloamer::test
