// The library needs no set-up and no clean-up: its port lists start empty and are dropped at unload.

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
