#pragma once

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
// addresses for every string argument). Called in `main` before anything is read, once the desktop
// portal has seen the process (it refuses callers it cannot look at; see PortalIntroduction.h).
Withholding withholdMemory();

} // namespace gloamer::CoreDumps
