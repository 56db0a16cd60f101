#pragma once

#include "WindowOperations.h"

#include <array>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// The window as the repair sees it: a path box, five step flags, and questions answered from a
// prepared list; a question beyond the list fails the test. Every question and message is
// recorded in order.
class RecordingWindow : public WindowOperations {
public:
    std::string path;
    std::array<bool, 5> enabled{};
    std::deque<bool> answers; // consumed in order
    std::vector<std::string> asked;
    std::vector<std::string> told;

    std::string pathText() const override { return path; }
    bool stepEnabled(int step) const override { return enabled[step - 1]; }
    void setStepEnabled(int step, bool on) override { enabled[step - 1] = on; }
    bool ask(const std::string& text, const std::string&) override {
        asked.push_back(text);
        // Thrown through the step into the test, which fails on it.
        if (answers.empty())
            throw std::logic_error(
                "a question no answer was prepared for: " + text +
                (told.empty() ? std::string() : " (told last: " + told.back() + ")"));
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Called as each message is told, to look at how things stand at that moment.
    std::function<void(const std::string&)> onTell;

    void tell(const std::string& text) override {
        told.push_back(text);
        if (onTell)
            onTell(text);
    }
    // Logins given in order, each a user and a password, or none for giving up; asking beyond
    // them fails the test. The user each box came filled with is recorded with its reason.
    std::deque<std::optional<std::pair<std::string, std::string>>> logins;
    std::vector<std::string> loginReasons;
    std::vector<std::string> loginUsersShown;
    bool askLogin(const std::string& reason, std::string* user, std::string* password) override {
        loginReasons.push_back(reason);
        loginUsersShown.push_back(*user);
        if (logins.empty())
            throw std::logic_error("a login no answer was prepared for: " + reason);
        const auto given = logins.front();
        logins.pop_front();
        if (!given)
            return false;
        *user = given->first;
        *password = given->second;
        return true;
    }

    // The rig passes a console's changes on itself.
    void watchConsole(std::intptr_t, const std::string&) override {}
    // Work beside the window is waited for at once, so that a step ends before it returns; what
    // it showed meanwhile is recorded.
    void watchWork(std::function<bool()> poll) override {
        while (poll())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> progress;
    void showProgress(int, const std::string& text) override {
        if (!text.empty())
            progress.push_back(text);
    }

    std::string enabledSteps() const {
        std::string set;
        for (int i = 0; i < 5; ++i)
            if (enabled[i])
                set += static_cast<char>('1' + i);
        return set;
    }
    void setEnabledSteps(const std::string& set) {
        for (int i = 0; i < 5; ++i)
            enabled[i] = set.find(static_cast<char>('1' + i)) != std::string::npos;
    }
};
