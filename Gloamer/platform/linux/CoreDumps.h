#pragma once

#include <functional>

namespace gloamer::CoreDumps {

enum class Withholding {
    withheld, // the process is no longer dumpable
    traced, // started under a tracer, left as it was
    failed, // the kernel refused; the process stays dumpable
};

// Likely secrets are kept in memory only, so the process is made non-dumpable, as password managers
// make theirs: a crash writes no core dump (a `core` file, systemd-coredump, apport), and other
// processes of the same user may neither attach to it nor read its memory, maps or environment under
// /proc/<pid>, whose files become root's. The accessibility bus, the single-instance socket and the
// sanitizers' leak check (which makes the process dumpable while it runs) are unaffected.
// A process that a debugger or strace started is left as it is: its tracer sees the memory already,
// and once the process is non-dumpable an unprivileged tracer can read none of it (strace prints bare
// addresses for every string argument). First the coredump filter is emptied, so any core that is
// still written (a handler the core size limit does not bind) holds no memory. Called in `main` before anything is read, once the desktop
// portal has seen the process (it refuses callers it cannot look at; see PortalIntroduction.h).
Withholding withholdMemory();

// Lets the process be looked at (its /proc/<pid> files its user's again) while `call` runs, for a peer
// that tells its callers apart that way and came after the start (see PortalIntroduction.h); then
// withholds the memory again. The core size limit is 0 meanwhile, which stops the kernel writing a
// `core` file but not a core piped to a handler (core_pattern `|...`: systemd-coredump, apport); such a
// core carries no memory only because withholdMemory emptied the coredump filter. `call` must be short
// and bounded: another process of the user that opens the memory or attaches meanwhile keeps what it
// opened. `traced` says a tracer is attached afterwards, which one that attached in between would be;
// `failed` leaves the process dumpable with the core size limit at 0.
Withholding lookedAtWhile(const std::function<void()>& call);

// Runs `start`, which starts other programs (a browser, a file manager, the desktop's settings) and
// returns once they are forked, with the coredump filter the process had before withholdMemory: they
// are not this program's and keep their own crash reports whole.
void startingOthers(const std::function<void()>& start);

} // namespace gloamer::CoreDumps
