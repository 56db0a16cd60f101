#include "ConsoleWindow.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace console {

namespace {

bool isModifierOnly(int key) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_unknown:
        return true;
    default:
        return false;
    }
}

} // namespace

ConsoleWindow::ConsoleWindow(const QString& title, QWidget* parent) : QPlainTextEdit(parent) {
    setWindowTitle(title);
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFocusPolicy(Qt::StrongFocus);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    QPalette colors = palette();
    colors.setColor(QPalette::Base, QColor(12, 12, 12));
    colors.setColor(QPalette::Text, QColor(204, 204, 204));
    setPalette(colors);

    const QFontMetrics metrics(font());
    const int margins = 2 * (frameWidth() + static_cast<int>(document()->documentMargin()));
    resize(metrics.horizontalAdvance(QLatin1Char('M')) * 80 + margins +
               verticalScrollBar()->sizeHint().width(),
           metrics.lineSpacing() * 25 + margins);
}

void ConsoleWindow::appendOutput(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    // A line longer than a console holds goes on in the next one, as a console wraps it, so no
    // single line grows without end.
    for (const QChar c : text) {
        if (c == u'\r')
            continue;
        if (c != u'\n' && lineLength_ == longestLine) {
            shown += u'\n';
            lineLength_ = 0;
        }
        shown += c;
        lineLength_ = c == u'\n' ? 0 : lineLength_ + 1;
    }
    QTextDocument* lines = document();
    QTextCursor end(lines);
    end.movePosition(QTextCursor::End);
    end.insertText(shown);
    // The oldest lines go in one cut: Qt's own block limit takes them one by one, which holds a
    // fast tool back ten times as long.
    if (lines->blockCount() > scrollBackLines) {
        QTextCursor oldest(lines);
        oldest.setPosition(
            lines->findBlockByNumber(lines->blockCount() - scrollBackLines).position(),
            QTextCursor::KeepAnchor);
        oldest.removeSelectedText();
    }
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void ConsoleWindow::keyPressEvent(QKeyEvent* event) {
    if (!event->isAutoRepeat() && !isModifierOnly(event->key()))
        emit keyPressed();
    QPlainTextEdit::keyPressEvent(event);
}

void ConsoleWindow::closeEvent(QCloseEvent* event) {
    emit closing();
    event->accept();
}

} // namespace console
