/*
 * Turns a Progress and a ToolEnd into the follower's Portuguese lines. Sizes go through unitFor,
 * which picks a divisor, a unit name and whether one tenth is shown, and through number, which
 * divides rounding down. sizeOfTotalText takes the unit from the total, so both figures share it.
 * progressLine and endLine both build their amounts through amountsText, which for a read measure
 * reports done reaching total as the file read through, not as the tool finished.
 */
#include "ProgressText.h"

#include "FollowerCommandLine.h"

#include <algorithm>
#include <cstdio>

namespace follow {

namespace {

constexpr std::uint64_t kib = 1024;
constexpr std::uint64_t mib = 1024 * kib;
constexpr std::uint64_t gib = 1024 * mib;

struct Unit {
    std::uint64_t bytes;
    const char* name;
    bool tenths;
};

// Below 1 MB a size shows in whole KB (under 1024 bytes reads as 0 KB), below 10 MB in MB with a
// tenth, below 10 GB in whole MB, and from there in GB with a tenth.
Unit unitFor(std::uint64_t bytes) {
    if (bytes < mib)
        return {kib, "KB", false};
    if (bytes < 10 * mib)
        return {mib, "MB", true};
    if (bytes < 10 * gib)
        return {mib, "MB", false};
    return {gib, "GB", true};
}

// Rounded down, so that a share never reads as more than was done.
std::string number(std::uint64_t bytes, const Unit& unit) {
    if (!unit.tenths)
        return std::to_string(bytes / unit.bytes);
    // Example: 1,572,864 bytes in MB gives 15,728,640 / 1,048,576 = 15 tenths, written "1,5" with
    // a comma as the decimal mark.
    const std::uint64_t tenths = bytes * 10 / unit.bytes;
    return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10);
}

std::string twoDigits(std::int64_t value) {
    // Only minutes and seconds within a larger unit come here, and they stay below 60, so two
    // digits always suffice.
    return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string statusText(std::uint32_t status) {
    // A Windows crash's NTSTATUS reads as Windows writes it.
    if (status >= 0x80000000u) {
        char text[16];
        // Values from 0x80000000 up print as eight hex digits, which need 11 bytes with the
        // terminator; lower statuses print in decimal.
        std::snprintf(text, sizeof text, "0x%08X", status);
        return text;
    }
    return std::to_string(status);
}

// Empty when nothing is known, and callers then show no amount. For Written, the bytes written and
// the file's current size are joined by a comma, and either may be missing.
std::string amountsText(const Progress& progress) {
    if (progress.measure == Measure::Read) {
        if (!progress.done)
            return {};
        // Reading the file through is not all a tool does: a restore then builds the indexes,
        // reading the new database too.
        if (progress.total && *progress.done >= *progress.total)
            return "arquivo de " + sizeText(*progress.total) + " lido por inteiro";
        return progress.total ? sizeOfTotalText(*progress.done, *progress.total) + " lidos"
                              : sizeText(*progress.done) + " lidos";
    }
    std::string text = progress.done ? sizeText(*progress.done) + " gravados" : std::string();
    if (progress.fileSize)
        text +=
            (text.empty() ? "" : ", ") + std::string("arquivo com ") + sizeText(*progress.fileSize);
    return text;
}

} // namespace

std::string sizeText(std::uint64_t bytes) {
    const Unit unit = unitFor(bytes);
    return number(bytes, unit) + " " + unit.name;
}

std::string sizeOfTotalText(std::uint64_t done, std::uint64_t total) {
    const Unit unit = unitFor(total);
    return number(done, unit) + " de " + number(total, unit) + " " + unit.name;
}

// Negative seconds are shown as 0. Example: 3789 seconds gives 1 h, 3789 / 60 % 60 = 3 min and 9
// s, "1 h 03 min 09 s".
std::string durationText(std::int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    if (seconds < 60)
        return std::to_string(seconds) + " s";
    if (seconds < 3600)
        return std::to_string(seconds / 60) + " min " + twoDigits(seconds % 60) + " s";
    return std::to_string(seconds / 3600) + " h " + twoDigits(seconds / 60 % 60) + " min " +
           twoDigits(seconds % 60) + " s";
}

// Three cases in order: a read measure that reached its total; a percent with a total, where a
// written measure compares the file's size, not the bytes written, with the total; otherwise the
// plain amounts. Example: percent 42, done 215 MiB, total 512 MiB gives "42% lido (215 de 512
// MB)".
std::string progressLine(const Progress& progress, const std::string& table, std::int64_t seconds) {
    std::string what;
    const bool readThrough = progress.measure == Measure::Read && progress.done && progress.total &&
                             *progress.done >= *progress.total;
    if (readThrough) {
        what = amountsText(progress) + ", a ferramenta continua";
    } else if (progress.percent && progress.total) {
        const bool read = progress.measure == Measure::Read;
        // Capped at the total so that the bracket never shows more done than the total.
        const std::uint64_t done = read ? progress.done.value_or(0) : progress.fileSize.value_or(0);
        what = std::to_string(*progress.percent) + (read ? "% lido (" : "% gravado (") +
               sizeOfTotalText(std::min(done, *progress.total), *progress.total) + ")";
    } else {
        what = amountsText(progress);
    }
    // Used when nothing could be measured, so the line still says the tool is running.
    if (what.empty())
        what = "em execução";
    if (!table.empty())
        what += ", tabela " + table;
    return "Andamento: " + what + ", " + durationText(seconds) + "\n";
}

// A signal, when present, is reported instead of the status; the amounts follow a semicolon only
// when some are known.
std::string endLine(const Progress& progress, const ToolEnd& end, std::int64_t seconds) {
    std::string line =
        end.signal ? "Fim: a ferramenta foi interrompida pelo sinal " + std::to_string(*end.signal)
                   : "Fim: a ferramenta terminou com o código " + statusText(end.status);
    line += " após " + durationText(seconds);
    const std::string amounts = amountsText(progress);
    if (!amounts.empty())
        line += "; " + amounts;
    return line + ".\n";
}

std::string toolNotFoundLine(const std::string& toolName) {
    return "Não foi possível encontrar a ferramenta " + toolName + ".\n";
}

std::string toolNotStartedLine(const std::string& toolName, const std::string& reason) {
    return "Não foi possível iniciar a ferramenta " + toolName + ": " + reason + "\n";
}

// Two forms: following the read file, with an optional log; or following the written file, with an
// optional total file and log.
std::string usageLines(const std::string& program) {
    namespace names = command_line;
    return "Uso: " + program + " " + names::readFile + " <arquivo> [" + names::logFile +
           " <arquivo>] -- <ferramenta> [argumentos...]\n" + "  ou: " + program + " " +
           names::writtenFile + " <arquivo> [" + names::totalFile + " <arquivo>] [" +
           names::logFile + " <arquivo>] -- <ferramenta> [argumentos...]\n";
}

} // namespace follow
