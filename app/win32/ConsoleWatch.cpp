/*
 * Watches a console's process end and file-name changes in its folder, each with a pool wait whose
 * callback posts the window's message carrying the watch number. watch() always stops the earlier
 * watch first; the end wait fires once, the change wait every time the notification is signalled.
 * stop(), also run by the destructor, removes the change wait before closing the notification
 * handle, and the end wait before closing the process duplicate.
 */
#include "ConsoleWatch.h"

#include "win32/WideText.h"

void ConsoleWatch::watch(HWND window, std::intptr_t processHandle, const std::string& folder) {
    stop();
    window_ = window;
    // Nothing is registered, so isCurrent is false for every message until the next watch.
    if (processHandle == -1)
        return;
    const HANDLE self = GetCurrentProcess();
    if (!DuplicateHandle(self, reinterpret_cast<HANDLE>(processHandle), self, &process_,
                         SYNCHRONIZE, FALSE, 0)) {
        process_ = nullptr;
        return;
    }
    // Bumped before either wait is registered, so both callbacks post the new number.
    ++number_;
    if (!RegisterWaitForSingleObject(&endWait_, process_, ended, this, INFINITE,
                                     WT_EXECUTEONLYONCE)) {
        endWait_ = nullptr;
        stop();
        return;
    }
    // Without it the end still comes; only the moment a file appears is learnt later.
    folderChanges_ = FindFirstChangeNotificationW(platform::wide::windowsPath(folder).c_str(),
                                                  FALSE, FILE_NOTIFY_CHANGE_FILE_NAME);
    // If the notification cannot be made, folderChanges_ stays INVALID_HANDLE_VALUE and stop skips
    // it; if its wait cannot be registered, the handle stays open until stop.
    if (folderChanges_ != INVALID_HANDLE_VALUE &&
        !RegisterWaitForSingleObject(&changeWait_, folderChanges_, changed, this, INFINITE,
                                     WT_EXECUTEDEFAULT))
        changeWait_ = nullptr;
}

void ConsoleWatch::stop() {
    // Each waits for a callback under way, so that none runs after this.
    if (changeWait_) {
        // Removed before the notification handle is closed, because changed() re-arms that handle.
        UnregisterWaitEx(changeWait_, INVALID_HANDLE_VALUE);
        changeWait_ = nullptr;
    }
    if (folderChanges_ != INVALID_HANDLE_VALUE) {
        FindCloseChangeNotification(folderChanges_);
        folderChanges_ = INVALID_HANDLE_VALUE;
    }
    if (endWait_) {
        UnregisterWaitEx(endWait_, INVALID_HANDLE_VALUE);
        endWait_ = nullptr;
    }
    if (process_) {
        CloseHandle(process_);
        process_ = nullptr;
    }
}

void CALLBACK ConsoleWatch::ended(void* context, BOOLEAN) {
    const auto* watch = static_cast<const ConsoleWatch*>(context);
    // An lParam of 1 is what isEnd recognises; changes post 0.
    PostMessageW(watch->window_, watch->message_, watch->number_, 1);
}

void CALLBACK ConsoleWatch::changed(void* context, BOOLEAN) {
    const auto* watch = static_cast<const ConsoleWatch*>(context);
    FindNextChangeNotification(watch->folderChanges_); // armed again before the window looks
    PostMessageW(watch->window_, watch->message_, watch->number_, 0);
}
