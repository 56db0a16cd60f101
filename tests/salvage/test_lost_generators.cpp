/*
 * Checks that feedsInTriggerSource finds, in a trigger's source, a NEW column assigned from a
 * generator with a positive step, whether by GEN_ID or NEXT VALUE FOR. Unquoted names come back
 * upper-cased, quoted ones as written, and spacing around the dot, the parentheses and the comma
 * does not matter.
 */
#include "LostGenerators.h"

#include <doctest/doctest.h>

using salvage::feedsInTriggerSource;

TEST_CASE("the columns a trigger sets from a generator") {
    const struct {
        const char* source;
        const char* generator; // empty: no column is fed
        const char* column;
    } cases[] = {
        {"AS BEGIN IF (NEW.NUMBER IS NULL) THEN NEW.NUMBER = GEN_ID(GEN_ORDER_NUMBER, 1); END",
         "GEN_ORDER_NUMBER", "NUMBER"},
        {"as begin new.id = next value for seq_items; end", "SEQ_ITEMS", "ID"},
        {"BEGIN NEW.\"Código\" = GEN_ID(\"Gen Pedidos\", +10); END", "Gen Pedidos", "Código"},
        {"BEGIN NEW . ID=GEN_ID( G ,1 ); END", "G", "ID"},
        // A step that counts down, or only reads the value, says nothing of the largest.
        {"BEGIN NEW.ID = GEN_ID(G, -1); END", "", ""},
        {"BEGIN NEW.ID = GEN_ID(G, 0); END", "", ""},
        {"BEGIN X = GEN_ID(G, 1); END", "", ""},
    };
    for (const auto& c : cases) {
        CAPTURE(c.source);
        const auto feeds = feedsInTriggerSource("T", c.source);
        // An empty expected generator means the source must yield no feed at all; otherwise it
        // must yield exactly one, tied to the table name passed in.
        if (!*c.generator) {
            CHECK(feeds.empty());
            continue;
        }
        REQUIRE(feeds.size() == 1);
        CHECK(feeds[0].generator == c.generator);
        CHECK(feeds[0].table == "T");
        CHECK(feeds[0].column == c.column);
    }
}
