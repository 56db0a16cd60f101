/*
 * Checks the functions that turn byte counts, seconds and a tool's ending into the follower's
 * Portuguese lines. It also checks measureProgress, which takes a Sample and works out what is
 * done, the total and the percent for reading or for writing.
 */
#include "ProgressText.h"

#include <doctest/doctest.h>

using namespace follow;

TEST_CASE("sizes read in Brazilian Portuguese, rounded down") {
    CHECK(sizeText(800 * 1024) == "800 KB");
    CHECK(sizeText(1536 * 1024) == "1,5 MB");
    CHECK(sizeText(215ull << 20) == "215 MB");
    // 12 GB plus 300 MB is 12,29 GB, shown as 12,2 GB because sizes are cut, not rounded.
    CHECK(sizeText(12ull << 30 | 300ull << 20) == "12,2 GB");
    CHECK(sizeOfTotalText(215ull << 20, 512ull << 20) == "215 de 512 MB");
}

TEST_CASE("durations") {
    CHECK(durationText(5) == "5 s");
    CHECK(durationText(65) == "1 min 05 s");
    CHECK(durationText(2 * 3600 + 3 * 60 + 9) == "2 h 03 min 09 s");
}

TEST_CASE("a read share never shows 100% while the tool runs") {
    Sample sample;
    sample.bytesRead = 215ull << 20;
    sample.measuredSize = 512ull << 20;
    // 215 of 512 is 41,99%, so the share shows 41%.
    CHECK(progressLine(measureProgress(Measure::Read, sample), "ORDERS", 65) ==
          "Andamento: 41% lido (215 de 512 MB), tabela ORDERS, 1 min 05 s\n");
    sample.bytesRead = (512ull << 20) - 1;
    CHECK(measureProgress(Measure::Read, sample).percent == 99);
    // Past the file's size, the line says the file was read whole, not 100%.
    sample.bytesRead = 600ull << 20;
    CHECK(progressLine(measureProgress(Measure::Read, sample), "", 3) ==
          "Andamento: arquivo de 512 MB lido por inteiro, a ferramenta continua, 3 s\n");
}

TEST_CASE("a file read through moves its offset; a database read with pread does not") {
    Sample sample;
    sample.bytesRead = 900ull << 20;
    sample.measuredSize = 700ull << 20;
    // Here the offset lies inside the file, so the share follows it: 350 of 700 MB gives 50%, even
    // though 900 MB were read.
    sample.readOffset = 350ull << 20;
    CHECK(measureProgress(Measure::Read, sample).percent == 50);
    sample.readOffset = 1024; // the header read at the opening
    // With the offset near the start, done falls back to the bytes read.
    CHECK(measureProgress(Measure::Read, sample).done == (900ull << 20));
}

TEST_CASE("nothing counted is shown as running, not as nothing done") {
    Sample sample;
    sample.bytesRead = 0;
    sample.bytesWritten = 0;
    sample.measuredSize = 512ull << 20;
    CHECK(progressLine(measureProgress(Measure::Read, sample), "ORDERS", 4) ==
          "Andamento: em execução, tabela ORDERS, 4 s\n");
}

TEST_CASE("what is written, with a share only against a total") {
    Sample sample;
    sample.bytesRead = 1;
    sample.bytesWritten = 215ull << 20;
    sample.measuredSize = 210ull << 20;
    CHECK(progressLine(measureProgress(Measure::Written, sample), "", 7) ==
          "Andamento: 215 MB gravados, arquivo com 210 MB, 7 s\n");
    sample.totalSize = 420ull << 20;
    // With a total of 420 MB, done is the file's 210 MB, not the 215 MB written, which gives 50%.
    CHECK(progressLine(measureProgress(Measure::Written, sample), "", 7) ==
          "Andamento: 50% gravado (210 de 420 MB), 7 s\n");
}

TEST_CASE("the end line tells how the tool ended") {
    Sample sample;
    sample.bytesRead = 864ull << 20;
    sample.measuredSize = 1025ull << 20;
    const Progress progress = measureProgress(Measure::Read, sample);
    // The pair is an exit code and an optional signal. With signal 9, the line names the signal,
    // not code 137.
    CHECK(endLine(progress, {0, {}}, 9) ==
          "Fim: a ferramenta terminou com o código 0 após 9 s; 864 de 1025 MB lidos.\n");
    CHECK(endLine(progress, {137, 9}, 9) ==
          "Fim: a ferramenta foi interrompida pelo sinal 9 após 9 s; 864 de 1025 MB lidos.\n");
    // An empty Progress adds no size part, and this code is shown in hexadecimal.
    CHECK(endLine(Progress{}, {0xC0000005u, {}}, 61) ==
          "Fim: a ferramenta terminou com o código 0xC0000005 após 1 min 01 s.\n");
}
