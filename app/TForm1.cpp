/*
 * Builds the main window by hand with fixed pixel geometry and wires its controls to `repair_`,
 * which is constructed with the form itself, the console launcher, the tool settings and
 * `startBackupProgram`. Edits to the path box reach `repair_.pathChanged`, and each step button
 * reaches `repair_.runStep` through `runStepReportingErrors`, which turns exceptions into error
 * boxes. `pathText`, `stepEnabled`, `setStepEnabled`, `ask` and `tell` expose the path box, the
 * step buttons and the message boxes. The file picker is created only when first needed, and it
 * starts in the folder recorded at show time.
 */
#include "TForm1.h"

#include "BackupProgram.h"
#include "FileSystem.h"
#include "MessageBoxes.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <exception>

namespace {

// "MS Sans Serif" at 11 pixels or, where it is missing, a sans face of about its width.
QFont windowFont() {
    // The font list is read once. The first of the two names that is installed wins. DejaVu Sans
    // is used only when neither is installed, and the style hint still steers the font matcher to
    // a sans face if that one is missing too.
    const QStringList families = QFontDatabase::families();
    QFont font(QStringLiteral("DejaVu Sans"));
    for (const char* name : {"MS Sans Serif", "Liberation Sans"}) {
        if (families.contains(QLatin1String(name))) {
            font = QFont(QString::fromLatin1(name));
            break;
        }
    }
    font.setStyleHint(QFont::SansSerif);
    // A pixel size rather than a point size keeps the text in proportion to the fixed pixel
    // geometry whatever the screen's resolution.
    font.setPixelSize(11);
    return font;
}

// Returns the same typed pointer, so callers keep the widget's own type after naming and placing
// it.
template <typename Widget> Widget* place(Widget* widget, const char* name, QRect geometry) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

QPushButton* stepButton(QWidget* parent, int step, const char* name, int top) {
    auto* button = new QPushButton(QStringLiteral("Passo %1").arg(step), parent);
    // Every step button starts disabled; only `setStepEnabled` turns one on. For example, step 3
    // at top 150 gives "Passo 3" at (40,150), 113×25.
    button->setEnabled(false);
    return place(button, name, QRect(40, top, 113, 25));
}

QFrame* bevel(QWidget* parent, const char* name, QRect geometry) {
    auto* frame = place(new QFrame(parent), name, geometry);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    // The frame lets clicks through to whatever lies beneath it. `lower()` sends it below siblings
    // created before it, such as the step buttons and the path box under Bevel1.
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    frame->lower();
    return frame;
}

QLabel* caption(QWidget* parent, const char* name, const QString& text, QPoint topLeft) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(topLeft);
    // The label takes its size from its text, so only the top-left corner is given. It uses the
    // window font set earlier.
    label->adjustSize();
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

TForm1::TForm1(ConsoleLauncher& consoles, ToolSettings settings, QWidget* parent)
    : QWidget(parent), repair_(*this, consoles, std::move(settings), startBackupProgram) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Corrigex base de dados"));
    // This is set before the children are created, so the captions' `adjustSize` calls below
    // measure with this font.
    setFont(windowFont());
    move(192, 110);
    resize(536, 299);

    BitBtn1 = stepButton(this, 1, "BitBtn1", 86);
    BitBtn2 = stepButton(this, 2, "BitBtn2", 118);
    BitBtn3 = stepButton(this, 3, "BitBtn3", 150);
    BitBtn4 = stepButton(this, 4, "BitBtn4", 182);
    BitBtn5 = stepButton(this, 5, "BitBtn5", 214);
    // The array is indexed by step − 1, and steps run 1 to 5.
    stepButtons_ = {BitBtn1, BitBtn2, BitBtn3, BitBtn4, BitBtn5};

    Edit1 = place(new QLineEdit(this), "Edit1", QRect(40, 10, 257, 21));
    Bevel1 = bevel(this, "Bevel1", QRect(2, 72, 532, 176));

    BitBtn6 =
        place(new QPushButton(QStringLiteral("&Sair"), this), "BitBtn6", QRect(232, 260, 75, 25));
    BitBtn6->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    SpeedButton1 = place(new QToolButton(this), "SpeedButton1", QRect(296, 10, 23, 22));
    SpeedButton1->setText(QStringLiteral("..."));
    // With no focus policy, Tab never stops on the picker button.
    SpeedButton1->setFocusPolicy(Qt::NoFocus);

    Label1 = caption(this, "Label1", QStringLiteral("Análise de Base de dados"), {168, 90});
    Label2 = caption(this, "Label2", QStringLiteral("Correção de Base de dados"), {168, 122});
    Label3 =
        caption(this, "Label3", QStringLiteral("Backup especial para excluir possíveis problemas"),
                {168, 154});
    Label4 = caption(this, "Label4",
                     QStringLiteral("Restaura backup especial para excluir possíveis problemas"),
                     {168, 186});
    Label5 = caption(
        this, "Label5",
        QStringLiteral("Analisa se restauração de backup foi concluída realmente com sucesso"),
        {168, 218});

    Bevel2 = bevel(this, "Bevel2", QRect(160, 86, 369, 25));
    Bevel3 = bevel(this, "Bevel3", QRect(159, 118, 369, 25));
    Bevel4 = bevel(this, "Bevel4", QRect(159, 150, 369, 25));
    Bevel5 = bevel(this, "Bevel5", QRect(159, 182, 369, 25));
    Bevel6 = bevel(this, "Bevel6", QRect(159, 214, 369, 25));

    Label6 = new QLabel(QStringLiteral("Caso dê erro pegar o GBAK.exe, GFIX.EXE e o FBCliente.dll "
                                       "do diretório Arq.Progr\\Firebird\\Bin e copiar no "
                                       "diretório do CorrigexBase"),
                        this);
    Label6->setObjectName(QStringLiteral("Label6"));
    Label6->setWordWrap(true);
    Label6->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette red = Label6->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label6->setPalette(red);
    // The height comes from wrapping the text at 169 pixels, so it follows the text and the font
    // rather than a fixed value.
    Label6->setGeometry(336, 8, 169, Label6->heightForWidth(169));

    // The tab chain runs through steps 1 to 5, then the path box, then "Sair". Labels and frames
    // take no focus.
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, BitBtn3);
    setTabOrder(BitBtn3, BitBtn4);
    setTabOrder(BitBtn4, BitBtn5);
    setTabOrder(BitBtn5, Edit1);
    setTabOrder(Edit1, BitBtn6);

    // This fires for typed text and for text set by the picker alike.
    connect(Edit1, &QLineEdit::textChanged, this, &TForm1::Edit1Change);
    connect(SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
    // Closing goes through `close`, so the window's close event still applies.
    connect(BitBtn6, &QPushButton::clicked, this, &QWidget::close);
    // `step` is captured by value, so each button runs its own step number.
    for (int step = 1; step <= 5; ++step)
        connect(stepButtons_[step - 1], &QPushButton::clicked, this,
                [this, step] { runStepReportingErrors(step); });
}

QString TForm1::pathText() const {
    return Edit1->text();
}

// There is no range check: `step` must be 1 to 5.
bool TForm1::stepEnabled(int step) const {
    return stepButtons_[step - 1]->isEnabled();
}

void TForm1::setStepEnabled(int step, bool enabled) {
    stepButtons_[step - 1]->setEnabled(enabled);
}

bool TForm1::ask(const QString& text, const QString& title) {
    return askQuestion(text, title);
}

void TForm1::tell(const QString& text) {
    tellInformation(text);
}

// This runs on every show event, so the initial folder is read again each time the window is
// shown.
void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TForm1::FormShow() {
    // Records the process's current folder as the picker's starting folder, and moves the dialog
    // there if it already exists.
    initialFolder_ = platform::currentFolder();
    if (OpenDialog1)
        OpenDialog1->setDirectory(initialFolder_);
}

// Made on first use: a file dialog costs the window several megabytes and a noticeable part of
// its start-up, and most repairs type or paste the path.
QFileDialog* TForm1::openDialog() {
    if (!OpenDialog1) {
        OpenDialog1 = new QFileDialog(this);
        OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
        // The dialog is Qt's own, not the platform's.
        OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
        OpenDialog1->setNameFilter(QStringLiteral("InterBase Files (*.gdb)"));
        // A name typed without an extension gets ".gdb" added.
        OpenDialog1->setDefaultSuffix(QStringLiteral("gdb"));
        OpenDialog1->setDirectory(initialFolder_);
    }
    return OpenDialog1;
}

void TForm1::SpeedButton1Click() {
    // The current folder is saved and restored after the dialog, so picking a file leaves it as it
    // was.
    const QString folder = platform::currentFolder();
    QFileDialog* dialog = openDialog();
    // Only the first selected file is used. An accepted dialog with no selection changes nothing.
    if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
        const QString chosen = dialog->selectedFiles().constFirst();
        // This avoids setting the box to the path it already holds, which would fire
        // `Edit1Change`.
        if (chosen != Edit1->text())
            Edit1->setText(chosen);
        // Reopening the dialog starts on the file last chosen.
        dialog->selectFile(chosen);
    }
    platform::setCurrentFolder(folder);
}

void TForm1::Edit1Change() {
    repair_.pathChanged();
}

// A `ScriptWriteError` is reported with its own message. Any other `std::exception` is reported
// with `what()`, read in the local 8-bit encoding. Anything else is not caught here.
void TForm1::runStepReportingErrors(int step) {
    try {
        repair_.runStep(step);
    } catch (const ScriptWriteError& error) {
        reportError(error.message());
    } catch (const std::exception& error) {
        reportError(QString::fromLocal8Bit(error.what()));
    }
}
