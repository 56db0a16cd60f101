#pragma once

#include <windows.h>

#include <cstdint>

// Waits, on a thread of the system's pool, for a console's process to end, and then posts a
// message to the window, so that the end is handled on the window's own thread.
class ConsoleEndWatch {
public:
    explicit ConsoleEndWatch(UINT message) : message_(message) {}
    ~ConsoleEndWatch() { stop(); }
    ConsoleEndWatch(const ConsoleEndWatch&) = delete;
    ConsoleEndWatch& operator=(const ConsoleEndWatch&) = delete;

    // Watches this process handle instead of the one before, for that window; -1 watches none.
    // The message's wParam is the number of the watch, so that an end posted for an earlier one
    // is told apart.
    void watch(HWND window, std::intptr_t processHandle);
    void stop();
    // Whether a posted end belongs to the current watch.
    bool isCurrent(WPARAM watchNumber) const { return wait_ && watchNumber == number_; }

private:
    static void CALLBACK ended(void* watch, BOOLEAN timedOut);

    HWND window_ = nullptr;
    UINT message_;
    HANDLE process_ = nullptr; // our own duplicate: the console's owner may close its handle
    HANDLE wait_ = nullptr;
    WPARAM number_ = 0;
};
