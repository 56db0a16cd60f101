/*
 * Declares the main window, which is both a QWidget and the `WindowOperations` that
 * `RepairProcedure` works through. The overrides give `repair_` the path text, the step-button
 * states, questions, logins, progress captions and the two kinds of watch, while Qt's show, close
 * and key events are routed back to it. Widget pointers are looked up by name after the
 * table-driven build.
 */
#pragma once

#include "RepairProcedure.h"
#include "WindowOperations.h"

#include <QString>
#include <QWidget>

#include <array>

class QFileDialog;
class QFileSystemWatcher;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSocketNotifier;
class QToolButton;

// The main window: the path box and its picker, the five step buttons with their captions, the
// note on where the tools come from, and "Sair".
class TForm1 : public QWidget, public WindowOperations {
    Q_OBJECT
public:
    TForm1(ConsoleLauncher& consoles, ToolSettings settings, const std::string& workingFolder,
           QWidget* parent = nullptr);

    std::string pathText() const override;
    bool stepEnabled(int step) const override;
    void setStepEnabled(int step, bool enabled) override;
    bool ask(const std::string& text, const std::string& title) override;
    void tell(const std::string& text) override;
    bool askLogin(const std::string& reason, std::string* user, std::string* password) override;
    void watchConsole(std::intptr_t endHandle, const std::string& folder) override;
    void watchWork(std::function<bool()> poll) override;
    void showProgress(int step, const std::string& text) override;

    // Creates the file dialog on first call and returns the same one afterwards.
    QFileDialog* openDialog();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void SpeedButton1Click();
    void Edit1Change();
    void runStepReportingErrors(int step);
    static QString withDatabaseExtension(const QString& chosen);
    template <typename Widget> Widget* part(const char* name) const;

    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* BitBtn3;
    QPushButton* BitBtn4;
    QPushButton* BitBtn5;
    QLineEdit* Edit1;
    QFrame* Bevel1;
    QPushButton* BitBtn6;
    QToolButton* SpeedButton1;
    // Stays null until `openDialog` is first called; `FormShow` checks it.
    QFileDialog* OpenDialog1 = nullptr;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QFrame* Bevel2;
    QFrame* Bevel3;
    QFrame* Bevel4;
    QFrame* Bevel5;
    QFrame* Bevel6;
    QLabel* Label6;

    // Recorded at first showing and used as the dialog's starting folder.
    QString initialFolder_;
    // Keeps `FormShow` to the first show event only.
    bool shown_ = false;
    // Both watchers are children of the form, replaced or cleared by each `watchConsole` call.
    QSocketNotifier* consoleEnd_ = nullptr;
    QFileSystemWatcher* workingFolder_ = nullptr;
    // Indexed by step − 1 for steps 1 to 5.
    std::array<QPushButton*, 5> stepButtons_;
    std::array<QLabel*, 5> stepCaptions_;
    // Declared last among the members, so it is destroyed first, while the widgets, which
    // QWidget's destructor deletes, still exist.
    RepairProcedure repair_;
};
