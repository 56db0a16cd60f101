#pragma once

#include "FieldValue.h"
#include "RecordFormat.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace salvage {

struct ClientFunctions;

// Firebird's own client library, loaded at run time from the installation whose tools run the
// repair, so that rows go in through prepared statements instead of one isql statement each.
// Nothing of it is shipped: where it cannot be loaded, the load goes through isql.
class FirebirdClient {
public:
    // The first of `libraries` that loads and has every function needed; none, with why.
    static std::unique_ptr<FirebirdClient> load(const std::vector<std::string>& libraries,
                                                std::string* why);
    ~FirebirdClient();

    class Insert;
    class Attachment;
    // With the connection's character set NONE, as the isql scripts run: text goes in as its
    // bytes.
    std::unique_ptr<Attachment> attach(const std::string& database, const std::string& user,
                                       const std::string& password, std::string* error);

private:
    explicit FirebirdClient(std::unique_ptr<ClientFunctions> api);
    std::unique_ptr<ClientFunctions> api_;
};

// One attachment with one transaction at a time, committed on demand.
class FirebirdClient::Attachment {
public:
    Attachment(const ClientFunctions& api, unsigned handle);
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    bool commit(std::string* error); // and a new transaction begins
    // An INSERT with one `?` a column.
    std::unique_ptr<Insert> prepare(const std::string& sql, std::string* error);

private:
    friend class Insert;
    friend class FirebirdClient;
    bool begin(std::string* error);
    const ClientFunctions& api_;
    unsigned database_ = 0;
    unsigned transaction_ = 0;
};

class FirebirdClient::Insert {
public:
    Insert(Attachment& attachment, unsigned statement, int parameters);
    ~Insert();
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;

    // Whether the values can be sent as they are (their types and the statement's columns).
    static bool carries(const recovery::FieldValue& value);
    // One row, each value with the type it has; the engine converts it to its column's, as it
    // does a literal. The engine's message when the row is refused.
    std::optional<std::string>
    execute(const std::vector<std::pair<const recovery::FieldValue*, recovery::FieldDescriptor>>&
                values);

private:
    bool putBlob(const recovery::value::Blob& blob, int characterSet, unsigned char* id,
                 std::string* error);
    Attachment& attachment_;
    unsigned statement_ = 0;
    int parameters_ = 0;
};

} // namespace salvage
