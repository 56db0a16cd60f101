/*
 * Drives Firebird's C client library through function pointers looked up at run time, to insert
 * rows with prepared statements. load tries each candidate library and keeps the first that
 * exports all fourteen functions. attach builds a parameter block and returns an Attachment that
 * has already started a transaction. prepare yields an Insert whose execute builds an
 * XSQLDA-shaped descriptor for each row, writing blob values first so their ids can be sent as
 * parameters. FirebirdClient owns the ClientFunctions table, each Attachment refers to it, and
 * each Insert refers to its Attachment. So a FirebirdClient must outlive its Attachments, and an
 * Attachment its Inserts.
 */
#include "FirebirdClient.h"

#include "SharedLibrary.h"

#include <cstdint>
#include <cstring>

namespace salvage {

// The client library's C interface, as Firebird's ibase.h declares it since InterBase 6; the
// handles are 32-bit numbers on 64-bit systems.
namespace api {

using Status = std::intptr_t;
using Handle = unsigned int;
// Every call gets a status vector of 20 entries, zero-filled first so that failed() never reads a
// stale error.
constexpr int statusLength = 20;

// Laid out field for field like ibase.h's XSQLVAR, since the library reads and writes this memory
// directly.
struct SqlVar {
    short sqltype = 0, sqlscale = 0, sqlsubtype = 0, sqllen = 0;
    char* sqldata = nullptr;
    short* sqlind = nullptr;
    short sqlname_length = 0;
    char sqlname[32] = {};
    short relname_length = 0;
    char relname[32] = {};
    short ownname_length = 0;
    char ownname[32] = {};
    short aliasname_length = 0;
    char aliasname[32] = {};
};

// Matches XSQLDA: sqln is how many SqlVar entries the memory holds, sqld how many the statement
// uses. Only one sqlvar is declared here; execute places more behind it in a larger buffer.
struct SqlDa {
    short version = 1;
    char sqldaid[8] = {};
    int sqldabc = 0;
    short sqln = 0;
    short sqld = 0;
    SqlVar sqlvar[1];
};

// One entry of isc_start_multiple's array: the database the transaction starts on, and that
// transaction's parameter block.
struct TransactionBlock {
    Handle* database;
    long tpbLength;
    const char* tpb;
};

// Base SQL type codes; execute sends each one plus one, which marks the parameter as nullable.
constexpr short sqlText = 452, sqlDouble = 480, sqlFloat = 482, sqlTimestamp = 510, sqlBlob = 520,
                sqlTime = 560, sqlDate = 570, sqlInt64 = 580, sqlBoolean = 32764;
constexpr unsigned short dialect = 3;
constexpr unsigned short dropStatement = 2;

} // namespace api

struct ClientFunctions {
    using Status = api::Status;
    using Handle = api::Handle;
    Status (*attach)(Status*, short, const char*, Handle*, short, const char*) = nullptr;
    Status (*detach)(Status*, Handle*) = nullptr;
    Status (*startMultiple)(Status*, Handle*, short, void*) = nullptr;
    Status (*commit)(Status*, Handle*) = nullptr;
    Status (*rollback)(Status*, Handle*) = nullptr;
    Status (*allocate)(Status*, Handle*, Handle*) = nullptr;
    Status (*prepare)(Status*, Handle*, Handle*, unsigned short, const char*, unsigned short,
                      api::SqlDa*) = nullptr;
    Status (*describeBind)(Status*, Handle*, unsigned short, api::SqlDa*) = nullptr;
    Status (*execute)(Status*, Handle*, Handle*, unsigned short, const api::SqlDa*) = nullptr;
    Status (*freeStatement)(Status*, Handle*, unsigned short) = nullptr;
    Status (*createBlob)(Status*, Handle*, Handle*, Handle*, void*, short, const char*) = nullptr;
    Status (*putSegment)(Status*, Handle*, unsigned short, const char*) = nullptr;
    Status (*closeBlob)(Status*, Handle*) = nullptr;
    // fb_interpret writes the next message of a status vector into the buffer and moves the
    // pointer past it. It returns a positive length while a message remains.
    int (*interpret)(char*, unsigned int, const Status**) = nullptr;

    // The engine's messages, a line each.
    std::string text(const Status* status) const {
        std::string message;
        char line[1024];
        const Status* next = status;
        while (interpret(line, sizeof line, &next) > 0)
            message += (message.empty() ? "" : "\n") + std::string(line);
        return message.empty() ? "erro do Firebird sem mensagem" : message;
    }
    // A status vector reports an error when it starts with isc_arg_gds (1) followed by a nonzero
    // error code; a zero-filled vector reads as success.
    static bool failed(const Status* status) { return status[0] == 1 && status[1] != 0; }
};

namespace {

template <typename Function>
bool found(const platform::SharedLibrary& library, const char* name, Function& into) {
    // A missing export leaves the pointer null and makes found return false.
    into = reinterpret_cast<Function>(library.function(name));
    return into != nullptr;
}

// A parameter-block item is a tag byte, one length byte, then the bytes. The single length byte is
// why attach refuses a user name or password over 255 bytes.
void addText(std::string& block, char tag, const std::string& text) {
    block += tag;
    block += static_cast<char>(text.size());
    block += text;
}

} // namespace

std::unique_ptr<FirebirdClient> FirebirdClient::load(const std::vector<std::string>& libraries,
                                                     std::string* why) {
    // Paths are tried in order. Each failure appends "path: reason" to *why, joined by "; ", so
    // after a null result *why names every candidate.
    for (const std::string& path : libraries) {
        std::string error;
        const std::unique_ptr<platform::SharedLibrary> library =
            platform::SharedLibrary::load(path, &error);
        if (!library) {
            *why += (why->empty() ? "" : "; ") + path + ": " + error;
            continue;
        }
        auto api = std::make_unique<ClientFunctions>();
        const platform::SharedLibrary& l = *library;
        if (!found(l, "isc_attach_database", api->attach) ||
            !found(l, "isc_detach_database", api->detach) ||
            !found(l, "isc_start_multiple", api->startMultiple) ||
            !found(l, "isc_commit_transaction", api->commit) ||
            !found(l, "isc_rollback_transaction", api->rollback) ||
            !found(l, "isc_dsql_allocate_statement", api->allocate) ||
            !found(l, "isc_dsql_prepare", api->prepare) ||
            !found(l, "isc_dsql_describe_bind", api->describeBind) ||
            !found(l, "isc_dsql_execute", api->execute) ||
            !found(l, "isc_dsql_free_statement", api->freeStatement) ||
            !found(l, "isc_create_blob2", api->createBlob) ||
            !found(l, "isc_put_segment", api->putSegment) ||
            !found(l, "isc_close_blob", api->closeBlob) ||
            !found(l, "fb_interpret", api->interpret)) {
            *why += (why->empty() ? "" : "; ") + path + ": não é a biblioteca do Firebird";
            continue;
        }
        return std::unique_ptr<FirebirdClient>(new FirebirdClient(std::move(api)));
    }
    return nullptr;
}

FirebirdClient::FirebirdClient(std::unique_ptr<ClientFunctions> api) : api_(std::move(api)) {}
FirebirdClient::~FirebirdClient() = default;

std::unique_ptr<FirebirdClient::Attachment> FirebirdClient::attach(const std::string& database,
                                                                   const std::string& user,
                                                                   const std::string& password,
                                                                   std::string* error) {
    if (user.size() > 255 || password.size() > 255) {
        *error = "usuário ou senha longos demais";
        return nullptr;
    }
    // For user SYSDBA the block reads 1, 28, 6, then the six letters, then the optional password
    // item, then lc_ctype NONE.
    std::string dpb(1, '\1'); // isc_dpb_version1
    addText(dpb, 28, user);   // isc_dpb_user_name
    if (!password.empty())
        addText(dpb, 29, password); // isc_dpb_password
    addText(dpb, 48, "NONE");       // isc_dpb_lc_ctype
    api::Status status[api::statusLength] = {};
    api::Handle handle = 0;
    api_->attach(status, 0, database.c_str(), &handle, static_cast<short>(dpb.size()), dpb.data());
    if (ClientFunctions::failed(status)) {
        *error = api_->text(status);
        return nullptr;
    }
    // If begin fails, the attachment is destroyed and its destructor detaches it, so a nullptr
    // result leaves no attachment open.
    auto attachment = std::make_unique<Attachment>(*api_, handle);
    if (!attachment->begin(error))
        return nullptr;
    return attachment;
}

FirebirdClient::Attachment::Attachment(const ClientFunctions& api, unsigned handle)
    : api_(api), database_(handle) {}

FirebirdClient::Attachment::~Attachment() {
    api::Status status[api::statusLength] = {};
    // Rolls back only while a transaction handle is held, then detaches. Errors from either call
    // are dropped, since a destructor has no way to report them.
    if (transaction_)
        api_.rollback(status, &transaction_); // only what was not committed
    api_.detach(status, &database_);
}

bool FirebirdClient::Attachment::begin(std::string* error) {
    // isc_tpb_version3, isc_tpb_write, isc_tpb_concurrency, isc_tpb_wait
    static const char tpb[] = {3, 9, 2, 6};
    api::TransactionBlock block{&database_, sizeof tpb, tpb};
    api::Status status[api::statusLength] = {};
    api_.startMultiple(status, &transaction_, 1, &block);
    if (ClientFunctions::failed(status)) {
        *error = api_.text(status);
        return false;
    }
    return true;
}

bool FirebirdClient::Attachment::commit(std::string* error) {
    api::Status status[api::statusLength] = {};
    api_.commit(status, &transaction_);
    if (ClientFunctions::failed(status)) {
        *error = api_.text(status);
        return false;
    }
    // Cleared before begin so that if the new transaction fails to start, the destructor does not
    // try to roll back the handle just committed.
    transaction_ = 0;
    return begin(error);
}

std::unique_ptr<FirebirdClient::Insert> FirebirdClient::Attachment::prepare(const std::string& sql,
                                                                            std::string* error) {
    api::Status status[api::statusLength] = {};
    api::Handle statement = 0;
    api_.allocate(status, &database_, &statement);
    // Each step runs only if every earlier one succeeded, so status keeps the first failure for
    // the message below.
    if (!ClientFunctions::failed(status))
        api_.prepare(status, &transaction_, &statement, 0, sql.c_str(), api::dialect, nullptr);
    api::SqlDa described;
    // Room for one SqlVar is enough: describeBind still sets sqld to the statement's full
    // parameter count, and that count is all that is kept.
    described.sqln = 1;
    if (!ClientFunctions::failed(status))
        api_.describeBind(status, &statement, api::dialect, &described);
    if (ClientFunctions::failed(status)) {
        *error = api_.text(status);
        api::Status ignored[api::statusLength] = {};
        // The statement is dropped only if allocation produced a handle.
        if (statement)
            api_.freeStatement(ignored, &statement, api::dropStatement);
        return nullptr;
    }
    // execute reads transaction_ at each call, so rows sent after a commit() go into the new
    // transaction.
    return std::make_unique<Insert>(*this, statement, described.sqld);
}

FirebirdClient::Insert::Insert(Attachment& attachment, unsigned statement, int parameters)
    : attachment_(attachment), statement_(statement), parameters_(parameters) {}

FirebirdClient::Insert::~Insert() {
    api::Status status[api::statusLength] = {};
    // Reaches the library through attachment_, so the Attachment must still exist when an Insert
    // is destroyed.
    attachment_.api_.freeStatement(status, &statement_, api::dropStatement);
}

bool FirebirdClient::Insert::carries(const recovery::FieldValue& value) {
    using namespace recovery::value;
    // execute has no branch for these four alternatives and refuses any row holding one of them.
    return !std::holds_alternative<Int128>(value) && !std::holds_alternative<TimeTz>(value) &&
           !std::holds_alternative<TimestampTz>(value) && !std::holds_alternative<Opaque>(value);
}

bool FirebirdClient::Insert::putBlob(const recovery::value::Blob& blob, int characterSet,
                                     unsigned char* id, std::string* error) {
    const ClientFunctions& api = attachment_.api_;
    // isc_bpb_version1; source and target type; text in its column's character set as given.
    std::string bpb{1, 1, 1, 0, 2, 1, 0};
    bpb[3] = static_cast<char>(blob.subType);
    bpb[6] = static_cast<char>(blob.subType);
    // For subtype 1, tags 4 and 5 give the same character set as source and target, so no
    // conversion between two character sets is requested.
    if (blob.subType == 1)
        bpb += std::string{4, 1, static_cast<char>(characterSet),
                           5, 1, static_cast<char>(characterSet)};
    api::Status status[api::statusLength] = {};
    api::Handle handle = 0;
    api.createBlob(status, &attachment_.database_, &attachment_.transaction_, &handle, id,
                   static_cast<short>(bpb.size()), bpb.data());
    // Segments of 32768 bytes fit putSegment's unsigned short length; for example, 70000 bytes go
    // as 32768, 32768 and 4464. An empty blob writes no segment.
    constexpr std::size_t segment = 32768;
    for (std::size_t at = 0; !ClientFunctions::failed(status) && at < blob.bytes.size();
         at += segment) {
        const std::size_t length = std::min(segment, blob.bytes.size() - at);
        api.putSegment(status, &handle, static_cast<unsigned short>(length),
                       blob.bytes.data() + at);
    }
    if (ClientFunctions::failed(status)) {
        *error = api.text(status);
        api::Status ignored[api::statusLength] = {};
        // After a failure the blob is closed if it was created, with its own status ignored so
        // that the first message is kept.
        if (handle)
            api.closeBlob(ignored, &handle);
        return false;
    }
    api.closeBlob(status, &handle);
    if (ClientFunctions::failed(status)) {
        *error = api.text(status);
        return false;
    }
    return true;
}

std::optional<std::string> FirebirdClient::Insert::execute(
    const std::vector<std::pair<const recovery::FieldValue*, recovery::FieldDescriptor>>& values) {
    using namespace recovery::value;
    // The row must give exactly as many values as the prepared statement has parameters.
    if (int(values.size()) != parameters_)
        return std::string("o número de valores não é o de colunas");
    // SqlDa already holds one SqlVar, so the buffer has one entry to spare. Placement new builds
    // the header and each entry inside it.
    std::vector<char> area(sizeof(api::SqlDa) + sizeof(api::SqlVar) * (values.size() + 1));
    auto* da = new (area.data()) api::SqlDa();
    da->sqln = da->sqld = static_cast<short>(values.size());
    // data and nulls are sized once and never grow, so the pointers stored in sqldata and sqlind
    // stay valid until the execute call below returns.
    std::vector<std::string> data(values.size());
    std::vector<short> nulls(values.size(), 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        api::SqlVar& var = *new (&da->sqlvar[i]) api::SqlVar();
        const recovery::FieldValue& value = *values[i].first;
        std::string& bytes = data[i];
        const auto raw = [&bytes](const auto& v) {
            bytes.assign(reinterpret_cast<const char*>(&v), sizeof v);
        };
        // Text and NULL both keep the text type; a NULL has empty bytes and is described only by
        // its indicator.
        short type = api::sqlText;
        if (const auto* v = std::get_if<Integer>(&value)) {
            type = api::sqlInt64;
            // Scaled integers go as BIGINT with their scale; for example, value -1234 with scale
            // -2 stands for -12.34.
            var.sqlscale = static_cast<short>(v->scale);
            raw(v->value);
        } else if (const auto* r = std::get_if<Real>(&value)) {
            type = r->single ? api::sqlFloat : api::sqlDouble;
            if (r->single)
                raw(static_cast<float>(r->value));
            else
                raw(r->value);
        } else if (const auto* b = std::get_if<Boolean>(&value)) {
            type = api::sqlBoolean;
            bytes.assign(1, b->value ? '\1' : '\0');
        } else if (const auto* d = std::get_if<Date>(&value)) {
            type = api::sqlDate;
            raw(d->days);
        } else if (const auto* t = std::get_if<Time>(&value)) {
            type = api::sqlTime;
            raw(t->fractions);
        } else if (const auto* s = std::get_if<Timestamp>(&value)) {
            type = api::sqlTimestamp;
            raw(s->days);
            // A timestamp's bytes are its day count followed by its time fraction, in one buffer.
            bytes.append(reinterpret_cast<const char*>(&s->fractions), sizeof s->fractions);
        } else if (const auto* text = std::get_if<Text>(&value)) {
            // sqllen is a short, so a text parameter is limited to 32767 bytes.
            if (text->bytes.size() > 32767)
                return std::string("texto longo demais");
            bytes = text->bytes; // character set NONE: the bytes as they are
        } else if (const auto* blob = std::get_if<Blob>(&value)) {
            type = api::sqlBlob;
            var.sqlsubtype = blob->subType;
            // These eight bytes receive the blob id that createBlob writes inside putBlob, and are
            // then sent as the parameter's value. A failed blob write refuses the whole row.
            bytes.assign(8, '\0');
            std::string error;
            if (!putBlob(*blob, values[i].second.scale, reinterpret_cast<unsigned char*>(&bytes[0]),
                         &error))
                return error;
        } else if (!std::holds_alternative<Null>(value)) {
            return std::string("tipo de valor não enviado pela biblioteca");
        }
        if (std::holds_alternative<Null>(value))
            nulls[i] = -1;
        // The +1 makes the library read sqlind, where -1 marks NULL and 0 a present value.
        var.sqltype = static_cast<short>(type + 1); // with its NULL indicator
        var.sqllen = static_cast<short>(bytes.size());
        // An empty value gets the indicator's address as sqldata, so sqldata is never null.
        var.sqldata = bytes.empty() ? reinterpret_cast<char*>(&nulls[i]) : &bytes[0];
        var.sqlind = &nulls[i];
    }
    api::Status status[api::statusLength] = {};
    attachment_.api_.execute(status, &attachment_.transaction_, &statement_, api::dialect, da);
    if (ClientFunctions::failed(status))
        return attachment_.api_.text(status);
    // No message means the engine accepted the row.
    return std::nullopt;
}

} // namespace salvage
