#include <QApplication>
#include <QLabel>
#include <QWidget>

// The reference for start-up: the least a Qt Widgets program needs to show one window of the
// main window's size. With --text it also shows one line of text, so that the cost of drawing
// any text at all can be told apart.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Referência"));
    window.resize(536, 299);
    if (QApplication::arguments().contains(QStringLiteral("--text")))
        (new QLabel(QStringLiteral("Análise de Base de dados"), &window))->move(168, 90);
    window.show();
    return application.exec();
}
