#pragma once

#include <cstdint>
#include <string>

namespace corpus {

// How many rows each table of the business database gets. Every other order has 3 items, the
// rest 2: 2.5 items per order.
struct BusinessScale {
    int customers = 20000;
    int products = 3000;
    int orders = 50000;
    int documents = 1500;
    int orderItems() const { return orders / 2 * 3 + (orders - orders / 2) * 2; }

    static BusinessScale full() { return {}; }
    // A database of about a twentieth, for the machinery's own test and a quick look.
    static BusinessScale quick() { return {1000, 150, 2500, 75}; }
};

// The generator's value before the load; each order then takes one number from it.
inline constexpr std::int64_t firstOrderNumber = 700000;

// CREATE DATABASE, the tables, generator, trigger, procedure and view; no keys yet.
std::string schemaScript(const std::string& path, int pageSize, const std::string& user,
                         const std::string& password);
// The rows, one transaction per table (orders with their items), from seeded pseudo-random
// numbers: the same seed always gives the same rows.
std::string loadScript(const BusinessScale& scale, std::uint32_t seed);
// Primary keys, foreign keys and the other indexes, made after the load, which is much faster.
std::string keysScript();

} // namespace corpus
