// The app key and secret pairs that sign platform requests, loaded once at
// start-up from the maker's credential document and read-only afterwards.
#pragma once

#include <string>
#include <vector>

namespace corvena {

struct Credential {
    std::string app_key;
    std::string app_secret;
};

class CredentialPool {
  public:
    CredentialPool() = default;
    explicit CredentialPool(std::vector<Credential> entries) : entries_(std::move(entries)) {}

    int size() const { return static_cast<int>(entries_.size()); }
    bool empty() const { return entries_.empty(); }
    // Entry i, numbered from 1.
    const Credential& entry(int i) const { return entries_.at(static_cast<std::size_t>(i - 1)); }

  private:
    std::vector<Credential> entries_;
};

// Which pair of a pool a worker signs with, numbered from 1; 0 before the
// first. Each worker keeps its own, so no lock is needed.
class CredentialCursor {
  public:
    explicit CredentialCursor(int current = 0) : index_(current) {}
    int current() const { return index_; }
    // The next pair, back to the first after the last.
    int advance(int pool_size) {
        if (index_ == pool_size) index_ = 0;
        return ++index_;
    }
    // Back to before the first pair, so that the next advance gives pair 1.
    void restart() { index_ = 0; }

  private:
    int index_ = 0;
};

// The message when no pair could be loaded; the program then ends (GBK).
std::string credential_failure_text();

// Why a load gave no pair, or that it gave some.
struct CredentialLoad {
    enum class Failure {
        none,            // the pool holds at least one pair
        connection,      // no connection, or it broke
        timed_out,       // the server did not answer in time
        certificate,     // the server's certificate was not accepted
        http_status,     // the server answered with an error status
        not_a_document,  // the reply holds no credential document (or no pair)
        other,
    };
    Failure failure = Failure::none;
    long status = 0;     // the reply's status, when one came
    std::string detail;  // libcurl's own words for a failure, when it said any

    bool loaded() const { return failure == Failure::none; }
    explicit operator bool() const { return loaded(); }
    // The reason in the message's words (GBK), e.g. "HTTP 状态 404"; the
    // front ends put it after credential_failure_text().
    std::string reason_text() const;
};

// Fetches service_base + "/app3.xml" and keeps one entry per child of the
// root element, in document order ("appkey" and "appsecret" attributes; a
// missing one gives an empty text). Empty when nothing could be read;
// `outcome`, when given, says why.
CredentialPool load_credential_pool(const std::string& service_base,
                                    CredentialLoad* outcome = nullptr);

}  // namespace corvena
