#pragma once

#include <QPlainTextEdit>

namespace console {

// The console's only window: read-only text, light on dark, about 80 by 25 characters. It keeps
// the last scrollBackLines lines, as a terminal does.
class ConsoleWindow : public QPlainTextEdit {
    Q_OBJECT
public:
    static constexpr int scrollBackLines = 10000;
    static constexpr int longestLine = 1000;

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

private:
    int lineLength_ = 0;
};

} // namespace console
