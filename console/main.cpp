#include "ConsoleWindow.h"
#include "ScriptFile.h"
#include "ScriptThread.h"
#include "Transcript.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <optional>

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
    console::Transcript transcript;
    console::ScriptThread thread(*script);
    std::optional<console::ConsoleWindow> window;

    // The script starts while the window is still being built: its first tool need not wait
    // for the X server. Its output is queued, so it reaches the window once the loop runs.
    QObject::connect(&thread, &console::ScriptThread::output, &app,
                     [&window, &transcript](const QString& text) {
                         window->appendOutput(text);
                         transcript.append(text);
                     });
    QObject::connect(&thread, &QThread::finished, &app, &QCoreApplication::quit);
    thread.start();

    window.emplace(QFileInfo(scriptPath).fileName());
    QObject::connect(&*window, &console::ConsoleWindow::keyPressed, &thread,
                     &console::ScriptThread::pressKey);
    QObject::connect(&*window, &console::ConsoleWindow::closing, &thread,
                     &console::ScriptThread::stop);
    window->show();
    app.exec();
    // The loop also ends when the window closes; the script then stops where it is.
    thread.stop();
    thread.wait();
    return console::exitStatusFor(thread.status());
}
