// K_HSIG: interrupted runs on a Windows host: Ctrl+C, Ctrl+Break and the
// console's close remove the temporary files the process holds, wait for
// the batch's workers (the event reaches them too), then end the process as
// the console's default handler does.
#include "K_HPROC.h"
#include "win32/K_HJOBS.h"
#include "win32/K_HWIN.h"

#include <windows.h>

namespace {
BOOL WINAPI ONCONSOLE(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    K_HWHOLEINTERRUPTED();
    K_HJOBSWAIT();
    return FALSE; // the next handler, the system's, ends the process
}
} // namespace

void K_HINTERRUPTS() {
    SetConsoleCtrlHandler(ONCONSOLE, TRUE);
}
