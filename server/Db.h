#pragma once
// The two database backends behind one small interface: every statement is prepared once per
// connection and run with bound parameters, written with PostgreSQL's $1..$n placeholders (the
// SQLite backend maps them to ?1..?n). Results come back as text, which both backends can give.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace grainfall::server {

using Param = std::variant<std::nullptr_t, std::int64_t, std::string>;
using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;
using Rows = std::vector<Row>;

class DbError : public std::runtime_error {
public:
    DbError(const std::string& what, bool constraint = false) : std::runtime_error(what), constraint(constraint) {}
    bool constraint; // a unique or check constraint refused the statement
};

class Connection {
public:
    virtual ~Connection() = default;
    virtual Rows Exec(const std::string& sql, const std::vector<Param>& params = {}) = 0;
    // Several statements without parameters (schema migrations only).
    virtual void ExecScript(const std::string& sql) = 0;
    virtual bool Healthy() = 0;
};

enum class Backend { Sqlite, Postgres };

// A pool of connections shared by the request threads; a lease returns its connection when it
// goes out of scope (a broken one is dropped instead).
class Database {
public:
    // "postgresql://..." or "postgres://..." for PostgreSQL; otherwise a path of a SQLite file.
    static std::unique_ptr<Database> Open(const std::string& target);

    class Lease {
    public:
        Lease(Database& db, std::unique_ptr<Connection> c) : db_(db), c_(std::move(c)) {}
        Lease(Lease&&) = default;
        ~Lease();
        Connection* operator->() { return c_.get(); }
        Connection& operator*() { return *c_; }

    private:
        Database& db_;
        std::unique_ptr<Connection> c_;
    };

    Lease Acquire();
    Backend backend() const { return backend_; }

    // Runs fn inside one transaction (a write that is acknowledged has been committed).
    template <typename F>
    auto Transaction(F&& fn) {
        Lease c = Acquire();
        c->Exec(backend_ == Backend::Sqlite ? "BEGIN IMMEDIATE" : "BEGIN");
        try {
            if constexpr (std::is_void_v<decltype(fn(*c))>) {
                fn(*c);
                c->Exec("COMMIT");
            } else {
                auto result = fn(*c);
                c->Exec("COMMIT");
                return result;
            }
        } catch (...) {
            try {
                c->Exec("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
    }

private:
    Database(Backend backend, std::function<std::unique_ptr<Connection>()> factory)
        : backend_(backend), factory_(std::move(factory)) {}

    Backend backend_;
    std::function<std::unique_ptr<Connection>()> factory_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

} // namespace grainfall::server
