/*
 * Compares the original's and the restored database's metadata counts kind by kind, and turns the
 * kinds that came out short into one line of text for the operator.
 */
#include "MetadataCheck.h"

#include "Messages.h"

std::vector<MetadataShortfall> compareMetadata(const recovery::MetadataCounts& original,
                                               const recovery::MetadataCounts& restored) {
    std::vector<MetadataShortfall> shortfalls;
    for (std::size_t i = 0; i < recovery::metadataKinds; ++i) {
        const auto kind = recovery::MetadataKind(i);
        // A kind is skipped when either count is missing; only a strictly lower restored count is
        // a shortfall: 12 restored of 14 original is one, 14 of 14 is not.
        if (original[kind] && restored[kind] && *restored[kind] < *original[kind])
            shortfalls.push_back({kind, *original[kind], *restored[kind]});
    }
    return shortfalls;
}

std::string metadataShortfallText(const std::vector<MetadataShortfall>& shortfalls) {
    std::string text;
    // "; " is put only between entries, so an empty list gives an empty string.
    for (const MetadataShortfall& shortfall : shortfalls)
        text += (text.empty() ? "" : "; ") + messages::metadataKindName(int(shortfall.kind)) +
                ": " + std::to_string(shortfall.restored) + " de " +
                std::to_string(shortfall.original);
    return text;
}
