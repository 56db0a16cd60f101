/*
 * Turns the texts that Passo 1's tools left into an AnalysisVerdict. Damage counts come from the
 * validation summary, limbo transactions from gfix -L's list, and uncommitted rows from the
 * salvage report. A shortened tool output is kept when validation did not finish.
 */
#include "AnalysisVerdict.h"

#include "ValidationSummary.h"

#include <sstream>

namespace {

// gfix -L prints one "Transaction N is in limbo." a transaction, in every version from 2.5 on.
std::uint64_t transactionsInLimbo(const std::string& listed) {
    std::uint64_t count = 0;
    std::istringstream lines(listed);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Transaction ", 0) == 0 && line.find(" is in limbo") != std::string::npos)
            ++count;
    return count;
}

// What a tool that stopped said, without its blank lines, short enough for a message.
std::string shortened(const std::string& output) {
    constexpr std::size_t longest = 600;
    std::string text;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty())
            text += (text.empty() ? "" : "\n") + line;
    }
    // Trailing spaces and carriage returns are trimmed and blank lines dropped. Beyond 600
    // characters the text is cut and "..." is added.
    return text.size() > longest ? text.substr(0, longest) + "..." : text;
}

// The last column of the "tabela" lines of the salvage program's inventario.
std::uint64_t uncommittedRows(const std::string& report) {
    std::uint64_t count = 0;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("tabela\t", 0) != 0)
            continue;
        const std::size_t last = line.find_last_of('\t');
        const std::string number = line.substr(last + 1);
        // Fewer than 19 digits always fit in 64 bits, so stoull cannot throw here; any other last
        // field is skipped. For "tabela\tT\t90\t10" this adds 10.
        if (!number.empty() && number.size() < 19 &&
            number.find_first_not_of("0123456789") == std::string::npos)
            count += std::stoull(number);
    }
    return count;
}

} // namespace

AnalysisVerdict analysisVerdict(bool finished, const std::optional<std::string>& listed,
                                const std::optional<std::string>& validation,
                                const std::optional<std::string>& onPages) {
    AnalysisVerdict verdict;
    // Without a readable validation log, the analysis counts as unfinished whatever the console
    // showed.
    verdict.finished = finished && validation.has_value();
    if (validation) {
        const ValidationSummary summary = parseValidationSummary(*validation);
        verdict.damage = summary.errors;
        verdict.warnings = summary.warnings;
        if (!verdict.finished)
            verdict.toolOutput = shortened(*validation);
    }
    if (listed) {
        if (const std::uint64_t limbo = transactionsInLimbo(*listed))
            verdict.damage.push_back({DamageKind::LimboTransactions, limbo});
        // The validation's output comes first. gfix -L's output is used only when the validation's
        // shortened text is empty or absent.
        if (!verdict.finished && verdict.toolOutput.empty())
            verdict.toolOutput = shortened(*listed);
    }
    if (onPages)
        if (const std::uint64_t rows = uncommittedRows(*onPages))
            verdict.damage.push_back({DamageKind::UncommittedRows, rows});
    return verdict;
}
