// TRAN: the driver: command line, batch, loading, translation and reports.
#pragma once

[[noreturn]] void MAIN();
