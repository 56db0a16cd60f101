/*
 * Tests two helpers for window text: withFullStop adds a period to text ending in a letter or a
 * digit and leaves every other ending as it is, and applicationTitleFor makes a title from the
 * program file's name.
 */
#include "ApplicationTitle.h"
#include "ErrorReportText.h"

#include <doctest/doctest.h>

TEST_CASE("the error report ends its text with a full stop when it needs one") {
    const std::pair<const char*, const char*> cases[] = {
        {"Permissão negada", "Permissão negada."},
        {"erro 5", "erro 5."},
        {"Pronto.", "Pronto."},
        {"erro ", "erro "},
        {"erro!", "erro!"},
        {"erro (5)", "erro (5)"},
        {"a,", "a,"},
        {"a-", "a-"},
        {"concluído", "concluído."},
        {"", ""},
    };
    for (const auto& [text, shown] : cases) {
        CAPTURE(text);
        CHECK(withFullStop(text) == shown);
    }
}

TEST_CASE("the title comes from the program file's name") {
    // The name is taken after the last separator, cut at its first dot, and capitalized with the
    // rest in lowercase, so a name with two dots keeps only the part before the first.
    CHECK(applicationTitleFor("/usr/bin/CorrigexBase", '/') == "Corrigexbase");
    CHECK(applicationTitleFor("/opt/x/CORRIGEX.BASE.exe", '/') == "Corrigex");
    CHECK(applicationTitleFor("PROG", '/') == "Prog");
    CHECK(applicationTitleFor("C:\\Programas\\CorrigexBase.exe", '\\') == "Corrigexbase");
}
