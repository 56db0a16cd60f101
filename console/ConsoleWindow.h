#pragma once

#include <QPlainTextEdit>

namespace console {

// The console's only window: read-only text, light on dark, about 80 by 25 characters.
class ConsoleWindow : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ConsoleWindow(const QString& title, QWidget* parent = nullptr);

    // Text as it comes: it need not end a line.
    void appendOutput(const QString& text);

signals:
    // A key that counts for a pause: not a modifier alone, not an auto-repeat.
    void keyPressed();
    void closing();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

} // namespace console
