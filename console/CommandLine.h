#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

// How a script line is cut into words and how variables are put into a word.
namespace console {

struct Word {
    QByteArray text;
    qsizetype end = 0;   // offset in the line just past the word
    bool quoted = false; // some of it stood within double quotes
};

// Splits on spaces and tabs; double quotes group and are removed.
QList<Word> splitWords(const QByteArray& line);

using VariableLookup = std::function<QByteArray(const QByteArray& name)>;

// Replaces %NAME% by its value and %% by %. Done on a word already split, so a value can never
// become more words or more syntax. A % that closes nothing stays as it is.
QByteArray expandVariables(const QByteArray& word, const VariableLookup& lookup);

} // namespace console
