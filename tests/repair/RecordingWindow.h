#pragma once

#include "WindowOperations.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>

// The window as the repair sees it: a path box, five step flags, and questions answered from a
// prepared list. Every question and message is recorded in order.
class RecordingWindow : public WindowOperations {
public:
    QString path;
    std::array<bool, 5> enabled{};
    QList<bool> answers; // consumed in order; a question with none left is a test failure
    QStringList asked;
    QStringList told;
    int unexpectedQuestions = 0;

    QString pathText() const override { return path; }
    bool stepEnabled(int step) const override { return enabled[step - 1]; }
    void setStepEnabled(int step, bool on) override { enabled[step - 1] = on; }
    bool ask(const QString& text, const QString&) override {
        asked << text;
        if (answers.isEmpty()) {
            ++unexpectedQuestions;
            return false;
        }
        return answers.takeFirst();
    }
    void tell(const QString& text) override { told << text; }

    QString enabledSteps() const {
        QString set;
        for (int i = 0; i < 5; ++i)
            if (enabled[i])
                set += QString::number(i + 1);
        return set;
    }
    void setEnabledSteps(const QString& set) {
        for (int i = 0; i < 5; ++i)
            enabled[i] = set.contains(QString::number(i + 1));
    }
};
