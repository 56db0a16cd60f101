/*
 * Declares the main window, which implements WindowOperations so the repair procedure can read the
 * path, enable steps, ask, tell, and hand over console and work watching. The object must outlive
 * its window, because the window procedure reaches it through the user data until WM_NCDESTROY.
 */
#pragma once

#include "ConsoleWatch.h"
#include "OpenDialog.h"
#include "RepairProcedure.h"
#include "WindowOperations.h"

#include <windows.h>

#include <array>
#include <functional>
#include <map>
#include <string>

// The main window: the path box and its picker, the five step buttons with their captions, the
// note on where the tools come from, and "Sair".
class TForm1 : public WindowOperations {
public:
    TForm1(ConsoleLauncher& consoles, ToolSettings settings, const std::string& workingFolder);
    ~TForm1() override;
    TForm1(const TForm1&) = delete;
    TForm1& operator=(const TForm1&) = delete;

    // Makes the window and its parts; false when Windows could not.
    bool create();
    void show(int how);
    // Null before create succeeds and after the window has been destroyed.
    HWND handle() const { return Form1_; }

    std::string pathText() const override;
    bool stepEnabled(int step) const override;
    void setStepEnabled(int step, bool enabled) override;
    bool ask(const std::string& text, const std::string& title) override;
    void tell(const std::string& text) override;
    bool askLogin(const std::string& reason, std::string* user, std::string* password) override;
    void watchConsole(std::intptr_t endHandle, const std::string& folder) override;
    // Replaces any earlier poll, which then runs on the window's timer until it returns false.
    void watchWork(std::function<bool()> poll) override;
    // step is from 1 to 5; an empty text restores that step's design caption.
    void showProgress(int step, const std::string& text) override;

private:
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void createControls();
    HWND part(const char* name) const;
    void handleCommand(HWND control, int notification);
    LRESULT defaultButtonId() const;
    void keepKeyboardFocus();
    void setPathText(const std::wstring& path);

    void FormShow();
    void FormClose();
    void SpeedButton1Click();
    void Edit1Change();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void runStepReportingErrors(int step);

    // Set at WM_NCCREATE and cleared at WM_NCDESTROY.
    HWND Form1_ = nullptr;
    HWND BitBtn1 = nullptr;
    HWND BitBtn2 = nullptr;
    HWND BitBtn3 = nullptr;
    HWND BitBtn4 = nullptr;
    HWND BitBtn5 = nullptr;
    HWND Edit1 = nullptr;
    HWND Bevel1 = nullptr;
    HWND BitBtn6 = nullptr;
    HWND SpeedButton1 = nullptr;
    // Keeps the folder and file name of the last pick between openings.
    OpenDialog OpenDialog1;
    HWND Label1 = nullptr;
    HWND Label2 = nullptr;
    HWND Label3 = nullptr;
    HWND Label4 = nullptr;
    HWND Label5 = nullptr;
    HWND Bevel2 = nullptr;
    HWND Bevel3 = nullptr;
    HWND Bevel4 = nullptr;
    HWND Bevel5 = nullptr;
    HWND Bevel6 = nullptr;
    HWND Label6 = nullptr;
    // Non-empty only while the work timer is running.
    std::function<bool()> workPoll_;

    std::map<std::string, HWND> parts_;
    std::array<HWND, 5> stepButtons_ = {};
    HFONT font_ = nullptr;
    // The child that held the focus when the window was last deactivated, or null.
    HWND focusBeforeDeactivation_ = nullptr;
    bool shown_ = false;
    // Declared before repair_, so it is built before it and destroyed after it.
    ConsoleWatch consoleWatch_;
    RepairProcedure repair_;
};
