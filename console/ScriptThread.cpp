#include "ScriptThread.h"

#include <utility>

namespace console {

ScriptThread::ScriptThread(QByteArray script, QObject* parent)
    : QThread(parent), script_(std::move(script)),
      interpreter_([this](const QString& text) { send(text); }, [this] { return gate_.wait(); }) {}

// Held back while the window has more than the budget still to show.
void ScriptThread::send(const QString& text) {
    if (budget_.take(text.size()))
        emit output(text);
}

void ScriptThread::stop() {
    interpreter_.requestStop();
    gate_.close();
    budget_.close();
}

void ScriptThread::run() {
    status_ = interpreter_.run(script_);
}

} // namespace console
