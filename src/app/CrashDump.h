#pragma once

// The stand-alone program's crash dump: on a fatal signal it writes "Ondrel.dmp"
// in the current folder (signal, code, address, thread and a backtrace) and then
// lets the signal take its default action. The plug-in never installs it: the host
// owns the process's signals.

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT and SIGSYS on an
// alternate signal stack of its own, so that a stack overflow is caught too.
void InstallCrashDumpHandler();
