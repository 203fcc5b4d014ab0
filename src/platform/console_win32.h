#pragma once
// The Windows program is built for the GUI subsystem, so starting it from
// Explorer opens no console beside it. Started from a console (--help,
// --version, --script), it writes to that console instead.

namespace platform::win32 {

// Attaches to the parent process's console, if it has one, for whichever of
// standard output and standard error leads nowhere; output already sent to a
// file or a pipe stays there. Call first thing in main().
void attach_parent_console();

}  // namespace platform::win32
