#include "ConsoleWindow.h"
#include "ScriptFile.h"
#include "ScriptThread.h"
#include "Transcript.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <clocale>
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

    // The script's first tool starts before Qt and the window come up (together a good part
    // of a short step). What it shows is queued to the main thread, and queued calls run only
    // once the event loop does, when the window exists.
    // The C locale is set now, as QApplication would, so it does not change under the thread.
    std::setlocale(LC_ALL, "");
    QObject mainThreadContext;
    console::Transcript transcript;
    console::ScriptThread thread(*script);
    std::optional<console::ConsoleWindow> window;
    QObject::connect(&thread, &console::ScriptThread::output, &mainThreadContext,
                     [&window, &transcript, &thread](const QString& text) {
                         window->appendOutput(text);
                         transcript.append(text);
                         thread.shown(text.size());
                     });
    QObject::connect(&thread, &QThread::finished, &mainThreadContext, &QCoreApplication::quit);
    thread.start();

    QApplication app(argc, argv);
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
    window.reset(); // before the application
    return console::exitStatusFor(thread.status());
}
