/*
 * Opens the file named by CORRIGEX_CONSOLE_TRANSCRIPT once, for appending; each append writes
 * UTF-8 and flushes, or does nothing when no file opened.
 */
#include "Transcript.h"

namespace console {

Transcript::Transcript() {
    const QString path = qEnvironmentVariable("CORRIGEX_CONSOLE_TRANSCRIPT");
    if (!path.isEmpty()) {
        file_.setFileName(path);
        file_.open(QIODevice::WriteOnly | QIODevice::Append);
    }
}

void Transcript::append(const QString& text) {
    if (!file_.isOpen())
        return;
    file_.write(text.toUtf8());
    file_.flush();
}

} // namespace console
