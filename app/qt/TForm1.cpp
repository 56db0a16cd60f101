/*
 * Builds the main window from the `main_window::parts` table: one factory per kind, each widget
 * named after its part, and tab stops chained by tab order. The typed members are then looked up
 * by those names. The form serves `repair_` as its window: it reports the path and the step-button
 * states, asks questions and logins, rewrites step captions as progress, and runs two kinds of
 * watch. One watch is a console's end handle plus its working folder; the other is a polling
 * timer. Step clicks go through `runStepReportingErrors`, and closing waits on `repair_.mayClose`.
 */
#include "TForm1.h"

#include "BrazilianDates.h"
#include "FileSystem.h"
#include "LoginDialog.h"
#include "MainWindowParts.h"
#include "MessageBoxes.h"
#include "QtText.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFontDatabase>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

#include <exception>
#include <iterator>
#include <map>

namespace {

// "MS Sans Serif" at 11 pixels or, where it is missing, a sans face of about its width.
QFont windowFont() {
    const QStringList families = QFontDatabase::families();
    QFont font(QStringLiteral("DejaVu Sans"));
    // The design's face is used if installed, then Liberation Sans. DejaVu Sans is used only when
    // neither is found.
    for (const char* name : {main_window::fontFace, "Liberation Sans"}) {
        if (families.contains(QLatin1String(name))) {
            font = QFont(QString::fromLatin1(name));
            break;
        }
    }
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(main_window::fontPixels);
    return font;
}

QRect geometryOf(const main_window::Part& part) {
    return QRect(part.left, part.top, part.width, part.height);
}

QWidget* stepButton(QWidget* parent, const main_window::Part& part) {
    auto* button = new QPushButton(toQt(part.text), parent);
    // Step buttons start disabled; `setStepEnabled` turns them on.
    button->setEnabled(false);
    button->setGeometry(geometryOf(part));
    return button;
}

QWidget* closeButton(QWidget* parent, const main_window::Part& part) {
    auto* button = new QPushButton(toQt(part.text), parent);
    button->setIcon(button->style()->standardIcon(QStyle::SP_DialogCloseButton));
    button->setGeometry(geometryOf(part));
    return button;
}

QWidget* speedButton(QWidget* parent, const main_window::Part& part) {
    auto* button = new QToolButton(parent);
    button->setText(toQt(part.text));
    // The design gives the picker tab order −1, and NoFocus keeps Tab off it.
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(geometryOf(part));
    return button;
}

QWidget* edit(QWidget* parent, const main_window::Part& part) {
    auto* box = new QLineEdit(parent);
    box->setGeometry(geometryOf(part));
    return box;
}

QWidget* bevel(QWidget* parent, const main_window::Part& part) {
    auto* frame = new QFrame(parent);
    frame->setGeometry(geometryOf(part));
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Frames come after the widgets they surround in the table, such as Bevel1 after the step
    // buttons and Bevel2 to Bevel6 after the captions. `lower()` puts them underneath.
    frame->lower();
    return frame;
}

// Captions size themselves to their text; the red note wraps within its width instead.
QWidget* label(QWidget* parent, const main_window::Part& part) {
    auto* text = new QLabel(toQt(part.text), parent);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Only the part named `redNoteName` wraps.
    if (qstrcmp(part.name, main_window::redNoteName) != 0) {
        text->move(part.left, part.top);
        // For captions the table's width and height are not used; the size follows the text.
        text->adjustSize();
        return text;
    }
    text->setWordWrap(true);
    QPalette red = text->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    text->setPalette(red);
    // The table's height of 60 is replaced by the height the text needs at its width of 169.
    text->setGeometry(part.left, part.top, part.width, text->heightForWidth(part.width));
    return text;
}

// The window's part of that description; the open dialog is made on first use instead.
QWidget* makePart(QWidget* parent, const main_window::Part& part) {
    using main_window::Kind;
    // OpenDialog yields no widget, so it gets no name and no tab stop here. The return after the
    // switch covers a value outside the enumeration.
    switch (part.kind) {
    case Kind::StepButton:
        return stepButton(parent, part);
    case Kind::CloseButton:
        return closeButton(parent, part);
    case Kind::SpeedButton:
        return speedButton(parent, part);
    case Kind::Edit:
        return edit(parent, part);
    case Kind::Label:
        return label(parent, part);
    case Kind::Bevel:
        return bevel(parent, part);
    case Kind::OpenDialog:
        return nullptr;
    }
    return nullptr;
}

} // namespace

TForm1::TForm1(ConsoleLauncher& consoles, ToolSettings settings, const std::string& workingFolder,
               QWidget* parent)
    : QWidget(parent), repair_(*this, consoles, std::move(settings), workingFolder) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(toQt(main_window::caption));
    setFont(windowFont());
    move(main_window::left, main_window::top);
    resize(main_window::clientWidth, main_window::clientHeight);

    // The map is keyed and sorted by tab order. The design's orders give BitBtn1–5 (0–4), Edit1
    // (5) and BitBtn6 (6). A repeated number would keep only the last widget.
    std::map<int, QWidget*> tabStops;
    for (const main_window::Part& description : main_window::parts) {
        if (QWidget* widget = makePart(this, description)) {
            widget->setObjectName(QString::fromLatin1(description.name));
            if (description.tabOrder >= 0)
                tabStops[description.tabOrder] = widget;
        }
    }
    // Each stop is linked to the next one: 0→1, …, 4→5 (path box), 5→6 (Sair).
    for (auto next = tabStops.begin(); std::next(next) != tabStops.end(); ++next)
        setTabOrder(next->second, std::next(next)->second);

    // The lookup is by name among direct children only. A missing name or a widget of another type
    // gives nullptr.
    BitBtn1 = part<QPushButton>("BitBtn1");
    BitBtn2 = part<QPushButton>("BitBtn2");
    BitBtn3 = part<QPushButton>("BitBtn3");
    BitBtn4 = part<QPushButton>("BitBtn4");
    BitBtn5 = part<QPushButton>("BitBtn5");
    Edit1 = part<QLineEdit>("Edit1");
    Bevel1 = part<QFrame>("Bevel1");
    BitBtn6 = part<QPushButton>("BitBtn6");
    SpeedButton1 = part<QToolButton>("SpeedButton1");
    Label1 = part<QLabel>("Label1");
    Label2 = part<QLabel>("Label2");
    Label3 = part<QLabel>("Label3");
    Label4 = part<QLabel>("Label4");
    Label5 = part<QLabel>("Label5");
    Bevel2 = part<QFrame>("Bevel2");
    Bevel3 = part<QFrame>("Bevel3");
    Bevel4 = part<QFrame>("Bevel4");
    Bevel5 = part<QFrame>("Bevel5");
    Bevel6 = part<QFrame>("Bevel6");
    Label6 = part<QLabel>("Label6");
    // Both arrays are indexed by step − 1.
    stepButtons_ = {BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5};
    stepCaptions_ = {Label1, Label2, Label3, Label4, Label5};
    // Only push buttons get the Enter handling in `eventFilter`.
    for (QPushButton* button : {BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5, BitBtn6})
        button->installEventFilter(this);

    connect(Edit1, &QLineEdit::textChanged, this, &TForm1::Edit1Change);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    // Closing goes through `closeEvent`, which asks `repair_` first.
    connect(BitBtn6, &QPushButton::clicked, this, &QWidget::close);
    for (int step = 1; step <= 5; ++step)
        connect(stepButtons_[step - 1], &QPushButton::clicked, this,
                [this, step] { runStepReportingErrors(step); });
}

template <typename Widget> Widget* TForm1::part(const char* name) const {
    return findChild<Widget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

std::string TForm1::pathText() const {
    return fromQt(Edit1->text());
}

// There is no range check: `step` must be 1 to 5.
bool TForm1::stepEnabled(int step) const {
    return stepButtons_[step - 1]->isEnabled();
}

void TForm1::setStepEnabled(int step, bool enabled) {
    stepButtons_[step - 1]->setEnabled(enabled);
}

bool TForm1::ask(const std::string& text, const std::string& title) {
    return askQuestion(toQt(text), toQt(title));
}

void TForm1::tell(const std::string& text) {
    tellInformation(toQt(text));
}

// `*user` both fills the dialog and receives the answer. On cancel, neither string changes and
// false is returned.
bool TForm1::askLogin(const std::string& reason, std::string* user, std::string* password) {
    LoginDialog dialog(toQt(reason), toQt(*user), this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *user = fromQt(dialog.user());
    *password = fromQt(dialog.password());
    return true;
}

// The handle becomes readable once the console's process has ended; the folder is watched
// until then.
void TForm1::watchConsole(std::intptr_t endHandle, const std::string& folder) {
    // Any earlier watch is dropped first. A negative handle only stops watching.
    delete consoleEnd_;
    consoleEnd_ = nullptr;
    delete workingFolder_;
    workingFolder_ = nullptr;
    if (endHandle < 0)
        return;
    consoleEnd_ = new QSocketNotifier(static_cast<qintptr>(endHandle), QSocketNotifier::Read, this);
    connect(consoleEnd_, &QSocketNotifier::activated, this, [this] {
        // The notifier is disabled on its first activation, so a process's end is reported once.
        // The folder watch is emptied at the same time.
        consoleEnd_->setEnabled(false);
        if (workingFolder_)
            workingFolder_->removePaths(workingFolder_->directories());
        repair_.consoleChanged();
    });
    // Until the end, every change in the folder's entries also reaches `repair_.consoleChanged`.
    workingFolder_ = new QFileSystemWatcher(this);
    workingFolder_->addPath(toQt(folder));
    connect(workingFolder_, &QFileSystemWatcher::directoryChanged, this,
            [this] { repair_.consoleChanged(); });
}

// The timer stops while `poll` runs: a question it asks runs an event loop of its own.
void TForm1::watchWork(std::function<bool()> poll) {
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // A true result restarts the timer and a false one ends the watch. `deleteLater` is used
    // because the timer is still inside its own slot. Each call makes its own timer, so watches
    // can overlap.
    connect(timer, &QTimer::timeout, this, [timer, poll = std::move(poll)] {
        if (poll())
            timer->start();
        else
            timer->deleteLater();
    });
    // The first poll comes after 200 ms. `start()` with no argument reuses that interval for each
    // later poll.
    timer->start(200);
}

void TForm1::showProgress(int step, const std::string& text) {
    QLabel* caption = stepCaptions_[step - 1];
    // Empty text restores the design's caption: step 3 gets Label3's text back.
    caption->setText(text.empty() ? toQt(main_window::stepCaption(step)) : toQt(text));
}

void TForm1::closeEvent(QCloseEvent* event) {
    // The window stays open while `repair_` says it may not close.
    if (repair_.mayClose())
        event->accept();
    else
        event->ignore();
}

// Qt shows a window again when it comes back from being minimised; the form's show event is
// its first showing only.
void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

// Enter presses the focused button, as on a dialog; Qt's buttons take only Space outside one.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* button = qobject_cast<QPushButton*>(watched);
        // Return and Enter on a watched push button click it and are consumed. Other keys and
        // events pass on unchanged.
        if (button && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            button->click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::FormShow() {
    // The current folder at first showing becomes the picker's starting folder.
    initialFolder_ = toQt(platform::currentFolder());
    if (OpenDialog1)
        OpenDialog1->setDirectory(initialFolder_);
}

// Made on first use: a file dialog costs the window several megabytes and a noticeable part of
// its start-up, and most repairs type or paste the path.
QFileDialog* TForm1::openDialog() {
    if (!OpenDialog1) {
        OpenDialog1 = new QFileDialog(this);
        OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
        OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
        // Shown as its name alone; the pattern stays in the filter.
        OpenDialog1->setOption(QFileDialog::HideNameFilterDetails);
        // This gives "InterBase Files (*.gdb)".
        OpenDialog1->setNameFilter(QStringLiteral("%1 (%2)").arg(
            toQt(main_window::openDialogFilterName), toQt(main_window::openDialogPattern)));
        OpenDialog1->setDirectory(initialFolder_);
        // This comes after DontUseNativeDialog is set, so Qt's own detail view exists to be
        // adjusted.
        showDatesInBrazilianPortuguese(OpenDialog1);
    }
    return OpenDialog1;
}

void TForm1::SpeedButton1Click() {
    // The process's current folder is restored after the dialog, whatever the dialog did to it.
    const std::string folder = platform::currentFolder();
    QFileDialog* dialog = openDialog();
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        // The chosen name may be completed with an extension before it reaches the box.
        const QString chosen = withDatabaseExtension(dialog->selectedFiles().constFirst());
        if (chosen != Edit1->text())
            Edit1->setText(chosen);
        // Reopening the dialog starts on the last chosen file.
        dialog->selectFile(chosen);
    }
    platform::setCurrentFolder(folder);
}

// A name typed without an extension names the database of that name whose extension is the
// pattern's in any letter case, as Windows would find it; with none, it gets the extension.
QString TForm1::withDatabaseExtension(const QString& chosen) {
    const QFileInfo file(chosen);
    // A name that already has a suffix, or that names an existing file, is kept as it is.
    if (!file.suffix().isEmpty() || file.exists())
        return chosen;
    const QString extension = toQt(main_window::openDialogPattern).mid(1); // ".gdb"
    const QString wanted = file.fileName() + extension;
    // Hidden files are listed too. For "/d/base" with "/d/BASE.GDB" present, that file is
    // returned; with no match, "/d/base.gdb" is returned.
    const QStringList names = file.dir().entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return file.dir().filePath(name);
    }
    return chosen + extension;
}

void TForm1::Edit1Change() {
    repair_.pathChanged();
}

// A `StepError`'s UTF-8 message is converted for Qt. Any other `std::exception`'s `what()` is read
// in the local 8-bit encoding.
void TForm1::runStepReportingErrors(int step) {
    try {
        repair_.runStep(step);
    } catch (const StepError& error) {
        reportError(toQt(error.message()));
    } catch (const std::exception& error) {
        reportError(QString::fromLocal8Bit(error.what()));
    }
}
