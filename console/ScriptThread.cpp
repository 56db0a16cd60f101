#include "ScriptThread.h"

#include <utility>

namespace console {

ScriptThread::ScriptThread(QByteArray script, QObject* parent)
    : QThread(parent), script_(std::move(script)),
      interpreter_(
          [this](const QString& text) {
              if (budget_.take(text.size()))
                  emit output(text);
          },
                   [this] { return gate_.wait(); }) {}

void ScriptThread::stop() {
    interpreter_.requestStop();
    gate_.close();
    budget_.close();
}

void ScriptThread::run() {
    status_ = interpreter_.run(script_);
}

} // namespace console
