// Faults on a second thread while the first, as a test's main thread often
// does, goes on to end the program with status 0.
#include <cstdio>
#include <windows.h>

int main() {
    std::puts("faulting on a second thread");
    std::fflush(stdout);
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](void*) -> DWORD {
            *static_cast<volatile int*>(nullptr) = 1;
            return 0;
        },
        nullptr, 0, nullptr);
    WaitForSingleObject(thread, 100);
    return 0;
}
