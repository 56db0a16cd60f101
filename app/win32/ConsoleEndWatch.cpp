/*
 * Watches a console's process on a pool thread and reports its end to a window by posting a
 * message. watch() always stops the earlier watch first, then holds its own SYNCHRONIZE-only
 * duplicate of the handle and a one-shot wait; stop(), also run by the destructor, removes the
 * wait before closing the duplicate.
 */
#include "ConsoleEndWatch.h"

void ConsoleEndWatch::watch(HWND window, std::intptr_t processHandle) {
    stop();
    window_ = window;
    // No wait is registered, so isCurrent stays false for any number.
    if (processHandle == -1)
        return;
    const HANDLE self = GetCurrentProcess();
    if (!DuplicateHandle(self, reinterpret_cast<HANDLE>(processHandle), self, &process_,
                         SYNCHRONIZE, FALSE, 0)) {
        process_ = nullptr;
        return;
    }
    // Bumped before registering, so the callback posts the new number.
    ++number_;
    if (!RegisterWaitForSingleObject(&wait_, process_, ended, this, INFINITE, WT_EXECUTEONLYONCE)) {
        wait_ = nullptr;
        stop();
    }
}

void ConsoleEndWatch::stop() {
    if (wait_) {
        // Waits for a callback under way, so that none runs after this.
        UnregisterWaitEx(wait_, INVALID_HANDLE_VALUE);
        wait_ = nullptr;
    }
    if (process_) {
        CloseHandle(process_);
        process_ = nullptr;
    }
}

void CALLBACK ConsoleEndWatch::ended(void* context, BOOLEAN) {
    const auto* watch = static_cast<const ConsoleEndWatch*>(context);
    PostMessageW(watch->window_, watch->message_, watch->number_, 0);
}
