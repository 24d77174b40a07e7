// The entry point of a tool module's library on Windows: it does no work and
// reports success. The only file of the tools that sees <windows.h>.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
