#include "ConsoleWindow.h"
#include "ScriptFile.h"
#include "ScriptThread.h"
#include "Transcript.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char* argv[]) {
    // The script is read before any window opens: without one there is nothing to show.
    if (argc != 2) {
        std::fputs("Uso: CorrigexConsole <script>\n", stderr);
        return 1;
    }
    const QString scriptPath = QFile::decodeName(argv[1]);
    QString error;
    const std::optional<QByteArray> script = console::readScript(scriptPath, &error);
    if (!script) {
        std::fprintf(stderr, "CorrigexConsole: não foi possível ler o script %s: %s\n", argv[1],
                     error.toLocal8Bit().constData());
        return 1;
    }

    QApplication app(argc, argv);
    console::ConsoleWindow window(QFileInfo(scriptPath).fileName());
    console::Transcript transcript;
    console::ScriptThread thread(*script);

    QObject::connect(&thread, &console::ScriptThread::output, &window,
                     [&window, &transcript](const QString& text) {
                         window.appendOutput(text);
                         transcript.append(text);
                     });
    QObject::connect(&window, &console::ConsoleWindow::keyPressed, &thread,
                     &console::ScriptThread::pressKey);
    QObject::connect(&window, &console::ConsoleWindow::closing, &thread,
                     &console::ScriptThread::stop);
    QObject::connect(&thread, &QThread::finished, &app, &QCoreApplication::quit);

    window.show();
    thread.start();
    app.exec();
    // The loop also ends when the window closes; the script then stops where it is.
    thread.stop();
    thread.wait();
    return console::exitStatusFor(thread.status());
}
