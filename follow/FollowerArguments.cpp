/*
 * Reads the follower's options up to "--", then takes the tool and its arguments after it,
 * returning either a request or a Portuguese error that never quotes an argument.
 */
#include "FollowerArguments.h"

#include "FollowerCommandLine.h"

namespace follow {

namespace {

ParsedArguments refused(const std::string& why) {
    return {std::nullopt, why};
}

} // namespace

ParsedArguments parseFollowerArguments(const std::vector<std::string>& arguments) {
    namespace names = command_line;
    FollowerRequest request;
    bool measured = false;
    std::size_t i = 0;
    // Stops at the first "--"; every argument before it must be one of the four options, each
    // followed by a non-empty file that is not itself "--".
    for (; i < arguments.size() && arguments[i] != names::toolFollows; ++i) {
        const std::string& option = arguments[i];
        const bool takesFile = option == names::readFile || option == names::writtenFile ||
                               option == names::totalFile || option == names::logFile;
        if (!takesFile)
            return refused("Opção desconhecida antes de \"--\".");
        if (i + 1 >= arguments.size() || arguments[i + 1].empty() ||
            arguments[i + 1] == names::toolFollows)
            return refused("Falta o arquivo depois de " + option + ".");
        const std::string& file = arguments[++i];
        if (option == names::readFile || option == names::writtenFile) {
            // --lidos and --gravados fill one slot: a second use of either one is refused.
            if (measured)
                return refused("Use só uma vez " + names::readFile + " ou " + names::writtenFile +
                               ".");
            measured = true;
            request.measure = option == names::readFile ? Measure::Read : Measure::Written;
            request.measuredFile = file;
        } else if (option == names::totalFile) {
            request.totalFile = file;
        } else {
            request.logFile = file;
        }
    }
    if (!measured)
        return refused("Falta " + names::readFile + " ou " + names::writtenFile + ".");
    // Checked after the loop, so option order does not matter: --total-de is refused unless the
    // measure is --gravados.
    if (!request.totalFile.empty() && request.measure != Measure::Written)
        return refused(names::totalFile + " só vale com " + names::writtenFile + ".");
    // i equals the size when no "--" was found; that case, nothing after "--" and an empty tool
    // name are all refused.
    if (i >= arguments.size() || i + 1 >= arguments.size() || arguments[i + 1].empty())
        return refused("Falta a ferramenta depois de \"--\".");
    request.tool = arguments[i + 1];
    // Everything after the tool name, possibly nothing, goes to the tool unchanged.
    request.toolArguments.assign(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 2,
                                 arguments.end());
    return {request, {}};
}

} // namespace follow
