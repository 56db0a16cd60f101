#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Waits, on threads of the system's pool, for a console's process to end and for files to come
// or go in its working folder, and posts a message to the window for each, so that they are
// handled on the window's own thread.
class ConsoleWatch {
public:
    explicit ConsoleWatch(UINT message) : message_(message) {}
    ~ConsoleWatch() { stop(); }
    ConsoleWatch(const ConsoleWatch&) = delete;
    ConsoleWatch& operator=(const ConsoleWatch&) = delete;

    // Watches this process handle and this folder instead of those before, for that window; a
    // handle of -1 watches none. The message's wParam is the number of the watch, so that a
    // message posted for an earlier one is told apart; its lParam is 1 for an end, 0 for a
    // change in the folder.
    void watch(HWND window, std::intptr_t processHandle, const std::string& folder);
    void stop();
    // Whether a posted message belongs to the current watch.
    bool isCurrent(WPARAM watchNumber) const { return endWait_ && watchNumber == number_; }

    static bool isEnd(LPARAM posted) { return posted == 1; }

private:
    static void CALLBACK ended(void* watch, BOOLEAN timedOut);
    static void CALLBACK changed(void* watch, BOOLEAN timedOut);

    HWND window_ = nullptr;
    UINT message_;
    HANDLE process_ = nullptr; // our own duplicate: the console's owner may close its handle
    HANDLE endWait_ = nullptr;
    HANDLE folderChanges_ = INVALID_HANDLE_VALUE;
    HANDLE changeWait_ = nullptr;
    WPARAM number_ = 0;
};
