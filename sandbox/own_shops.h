// The sandbox's sellers and what the platform speaks to an app their owners
// signed in: the OAuth 2.0 authorize page and token endpoint, and the
// gateway methods that need a seller's session (items.onsale.get,
// items.inventory.get, item.seller.get). One seller per sandbox shop.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "catalog.h"

namespace corvena::sandbox {

struct AppPair;
class Publishing;
class SourceMoves;
struct UploadedPart;

// Knobs of the sign-in and the seller's methods, changeable while serving.
struct OwnShopKnobs {
    std::atomic<int> token_lifetime_seconds{86400};
    // re_expires_in of a new token; 0: the app gets no refresh, the owner
    // signs in again.
    std::atomic<int> refresh_lifetime_seconds{30 * 86400};
    // The platform refuses a listing page past page_no × page_size.
    std::atomic<int> page_limit{20000};
    // A seller number (1 for the first shop's) whose owner agrees at once
    // when the authorize page is asked; 0 shows the page.
    std::atomic<int> agree_at_once{0};
    // With agree_at_once 0: the sign-ins agree at once in turn for the
    // first seller and for each seller beyond the catalog's shops (the
    // demo's source and publishing targets), then the first again.
    std::atomic<bool> agree_in_turn{false};
    // After this many answered item.seller.get calls every token is revoked
    // (the owner withdrew the app meanwhile); 0: never.
    std::atomic<int> revoke_after_item_calls{0};
    // Once this many listing pages have been answered, the items of the last
    // one are modified at once (their modified time becomes now), as an
    // owner editing items while the shop is listed; 0: never.
    std::atomic<int> modify_at_listing_page{0};
    // total_results counts this many items more than the pages list, as an
    // index that lags behind the shop.
    std::atomic<int> unlisted_items{0};
};

// One answer of the sign-in routes.
struct OAuthAnswer {
    int status = 200;
    std::string body;
    std::string type = "text/html; charset=utf-8";
    std::string location;  // a redirect's target, with status 302
};

using Params = std::multimap<std::string, std::string>;

class OwnShops {
  public:
    // `extra_sellers` sellers follow the catalog's, with shops of no items
    // of their own: targets to publish into.
    OwnShops(const Catalog& catalog, const std::vector<AppPair>& apps, int extra_sellers = 0);

    // The sellers: one per catalog shop, then the extra ones.
    int sellers() const;
    // Publishing methods are answered by `publishing` (when set), and the
    // items it made are the shops' own: listed and read like the catalog's.
    void attach_publishing(Publishing* publishing) { publishing_ = publishing; }
    // Catalog items that `moves` changed answer with what they hold now.
    void attach_source_moves(const SourceMoves* moves) { source_moves_ = moves; }

    OwnShopKnobs& knobs() { return knobs_; }
    // The seller of a shop: nick (GBK) and user id.
    std::string nick(int shop) const;
    std::string user_id(int shop) const;

    // GET /authorize: the page with each seller, agree and decline (or the
    // redirect at once, with `sandbox_agree=N` or the knob).
    OAuthAnswer authorize(const Params& params);
    // GET /authorize/decide: the owner's choice on that page.
    OAuthAnswer decide(const Params& params);
    // POST /token: the code or a refresh token for an access token (JSON).
    OAuthAnswer token(const Params& params);

    // The gateway's answer to a seller's method, once the call is well
    // formed and signed; nothing for any other method. `file` is a
    // multipart call's file part; `drop_reply` is set when the answer is to
    // be lost on the way.
    std::optional<std::string> answer(const std::string& app_key, const Params& params,
                                      const UploadedPart* file = nullptr,
                                      bool* drop_reply = nullptr);

    // Every token stops working at once (code 27), as when owners withdraw
    // the app or their sessions end.
    void revoke_tokens();
    void expire_tokens();
    // The tokens handed out so far, for tests that look for them in files.
    std::vector<std::string> issued_tokens() const;

  private:
    using Clock = std::chrono::steady_clock;
    struct Code {
        std::string app_key;
        std::string redirect_uri;
        int shop = 0;
        Clock::time_point expires;
    };
    struct Token {
        std::string app_key;
        int shop = 0;
        Clock::time_point expires;
        bool revoked = false;
    };
    struct Refresh {
        std::string app_key;
        int shop = 0;
        Clock::time_point expires;
    };

    OAuthAnswer grant(const std::string& app_key, int shop);
    OAuthAnswer redirect_with_code(const std::string& app_key, const std::string& redirect_uri,
                                   const std::string& state, int shop);
    // The shop whose valid token this is for the app, or -1 with the error reply.
    int session_shop(const std::string& app_key, const std::string& session, std::string& error);
    std::string listing(const std::string& method, int shop, const Params& params);

    const Catalog& catalog_;
    const std::vector<AppPair>& apps_;
    const int extra_sellers_;
    std::atomic<int> turns_{0};  // sign-ins agreed in turn so far
    Publishing* publishing_ = nullptr;
    const SourceMoves* source_moves_ = nullptr;
    OwnShopKnobs knobs_;
    mutable std::mutex mutex_;
    std::map<std::string, Code> codes_;       // guarded by mutex_
    std::map<std::string, Token> tokens_;     // guarded by mutex_
    std::map<std::string, Refresh> refresh_;  // guarded by mutex_
    int item_calls_ = 0;                      // guarded by mutex_
    int listing_pages_ = 0;                   // guarded by mutex_
    // Items modified while serving (modify_at_listing_page): num_iid to the
    // new modified time. Guarded by mutex_.
    std::map<std::string, std::string> modified_;
};

}  // namespace corvena::sandbox
