#include "panel/RecentInput.h"

namespace gloamer {

namespace {
constexpr Scheduler::Duration kStillCurrent{300};
} // namespace

bool eventIsFromInsideApp(const std::optional<RecentInput>& input, Scheduler::Duration now)
{
    if (!input || now - input->time >= kStillCurrent)
        return false;
    switch (input->kind) {
    case RecentInput::Kind::keyPress:
        return true;
    case RecentInput::Kind::leftButtonPress:
    case RecentInput::Kind::leftButtonRelease:
        return input->inside;
    case RecentInput::Kind::otherButton:
        return false;
    }
    return false;
}

} // namespace gloamer
