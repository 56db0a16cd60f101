/*
 * Cuts a script line into words at blanks outside double quotes and puts variable values into one
 * word through a caller's lookup. splitWords records where each word ends, so callers can take the
 * rest of the line raw after any word.
 */
#include "CommandLine.h"

namespace console {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

// For the line a "b c"d the words are "a" (end 1) and "b cd" (quoted, end 8); an unclosed quote
// runs to the end of the line.
QList<Word> splitWords(const QByteArray& line) {
    QList<Word> words;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && isBlank(line[i]))
            ++i;
        if (i >= n)
            break;
        Word word;
        bool quoted = false;
        while (i < n && (quoted || !isBlank(line[i]))) {
            if (line[i] == '"') {
                quoted = !quoted;
                word.quoted = true;
            } else
                word.text.append(line[i]);
            ++i;
        }
        word.end = i;
        words.append(word);
    }
    return words;
}

// With A set to 1, the word %A%%%x%B becomes 1%x%B: %A% is looked up, %% gives %, and the unclosed
// %B stays. %% is checked first, so an empty name is never looked up.
QByteArray expandVariables(const QByteArray& word, const VariableLookup& lookup) {
    QByteArray result;
    qsizetype i = 0;
    while (i < word.size()) {
        const char c = word[i];
        if (c != '%') {
            result.append(c);
            ++i;
            continue;
        }
        if (i + 1 < word.size() && word[i + 1] == '%') {
            result.append('%');
            i += 2;
            continue;
        }
        const qsizetype close = word.indexOf('%', i + 1);
        if (close < 0) {
            result.append(word.mid(i));
            break;
        }
        result.append(lookup(word.mid(i + 1, close - i - 1)));
        i = close + 1;
    }
    return result;
}

} // namespace console
