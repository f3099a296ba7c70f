#include "engine/item_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine_fixture.h"
#include "support/gbk_literal.h"

namespace corvena {
namespace {

using test::gbk;

class RequestItem : public test::SandboxEngine {
  protected:
    std::string item_id() const { return market.catalog().items().at(0).num_iid; }
    int count_lines(const char* text) const {
        int n = 0;
        for (const std::string& line : workspace.log.lines())
            n += line.find(gbk(text)) != std::string::npos;
        return n;
    }
    // The last reply asked for, and how its request ended.
    ItemReply reply;
    RequestOutcome asked(WorkerContext& worker, const std::string& num_iid) {
        reply = request_item(services(), worker, num_iid);
        return reply.outcome;
    }
};

TEST_F(RequestItem, AnsweredAtOnceWithTheWorkersPair) {
    WorkerContext worker(1);
    worker.credentials = CredentialCursor(2);
    ASSERT_EQ(asked(worker, item_id()), RequestOutcome::answered);
    EXPECT_EQ(reply.document.root_name(), "item_get_response");
    EXPECT_EQ(gateway_keys(), std::vector<std::string>{"10002"});
    EXPECT_EQ(worker.credentials.current(), 2);
    EXPECT_TRUE(workspace.log.lines().empty());
}

TEST_F(RequestItem, RefusedByEveryPairEndsWithTheBusyLine) {
    market.faults().refuse_percent = 100;
    WorkerContext worker(4);
    worker.credentials = CredentialCursor(3);
    ASSERT_EQ(asked(worker, item_id()), RequestOutcome::answered);
    EXPECT_EQ(gateway_keys(), (std::vector<std::string>{"10003", "10001", "10002", "10003"}));
    EXPECT_EQ(count_lines("线程：4  通过当前App参数调用'淘宝官方接口'失败！正在尝试下一组App\r\n"),
              3);
    EXPECT_EQ(
        count_lines("线程：4 ####################淘宝接口忙,请点'暂停'按钮，停五分钟后点'继续'"
                    "按钮接着处理\r\n"),
        1);
    EXPECT_EQ(worker.credentials.current(), 0);
}

TEST_F(RequestItem, APoolOfOneMakesTwoRequestsAndGoesOnWithTheSecondReply) {
    session.use_credentials(CredentialPool(std::vector<Credential>{{"10001", "sandbox-secret-1"}}));
    market.faults().set_pair_refuse_percent("10001", 100);
    WorkerContext worker(1);
    worker.credentials = CredentialCursor(1);
    bool first = true;
    worker.pause_point = [&] {
        // Between the two requests the refusals end: the second reply is an item.
        if (!first) market.faults().set_pair_refuse_percent("10001", 0);
        first = false;
        return true;
    };
    ASSERT_EQ(asked(worker, item_id()), RequestOutcome::answered);
    EXPECT_EQ(gateway_keys().size(), 2u);
    EXPECT_EQ(count_lines("正在尝试下一组App"), 1);
    EXPECT_EQ(count_lines("淘宝接口忙"), 1);
    EXPECT_EQ(reply.document.root_name(), "item_get_response");
}

TEST_F(RequestItem, RotationMovesOnWhenOnePairRefuses) {
    market.faults().set_pair_refuse_percent("10002", 100);
    WorkerContext worker(1);
    worker.credentials = CredentialCursor(2);
    ASSERT_EQ(asked(worker, item_id()), RequestOutcome::answered);
    EXPECT_EQ(gateway_keys(), (std::vector<std::string>{"10002", "10003"}));
    EXPECT_EQ(worker.credentials.current(), 3);  // where the worker's next item goes on
    EXPECT_EQ(count_lines("淘宝接口忙"), 0);
}

TEST_F(RequestItem, APairWithoutASecretGivesAnEmptyReplyWithoutARequest) {
    session.use_credentials(CredentialPool(std::vector<Credential>{{"10001", ""}}));
    WorkerContext worker(1);
    worker.credentials = CredentialCursor(1);
    ASSERT_EQ(asked(worker, item_id()), RequestOutcome::answered);
    EXPECT_TRUE(gateway_keys().empty());
    EXPECT_EQ(read_item_record(services(), worker, reply.document, 1, 1).title, "");
}

TEST_F(RequestItem, AStoppedJobEndsTheRequestAtItsPausePoint) {
    WorkerContext worker(1);
    worker.credentials = CredentialCursor(1);
    worker.pause_point = [] { return false; };
    EXPECT_EQ(asked(worker, item_id()), RequestOutcome::stopped);
    EXPECT_TRUE(gateway_keys().empty());
}

// A banned pair rests and the item goes on with a free one; the ban is no
// refusal, and the resting pair is skipped without a request afterwards.
TEST_F(RequestItem, ABannedPairRestsAndTheItemGoesOnWithAFreePair) {
    market.faults().set_pair_ban("10002", 1, 30);
    WorkerContext worker(2);
    for (int item = 0; item < 3; ++item) {
        worker.credentials = CredentialCursor(2);
        ASSERT_EQ(asked(worker, item_id()), RequestOutcome::answered);
        EXPECT_EQ(reply.document.root_name(), "item_get_response");
    }
    EXPECT_EQ(gateway_keys(), (std::vector<std::string>{"10002", "10002", "10003", "10003"}));
    EXPECT_EQ(count_lines("线程：2  当前App被限制调用 30 秒，正在尝试下一组App\r\n"), 1);
    EXPECT_EQ(count_lines("正在尝试下一组App"), 1);
    EXPECT_EQ(count_lines("淘宝接口忙"), 0);
}

// With every pair resting the worker waits for the first to be free, says
// so, and asks again; an item whose wait would pass its limit fails at once.
TEST_F(RequestItem, EveryPairRestingMakesTheWorkerWaitUpToTheLimit) {
    session.use_credentials(CredentialPool(std::vector<Credential>{{"10001", "sandbox-secret-1"}}));
    market.faults().set_pair_ban("", 1, 1);
    WorkerContext worker(3);
    std::vector<std::chrono::milliseconds> waits;
    worker.rest_point = [&](std::chrono::milliseconds time) {
        waits.push_back(time);
        std::this_thread::sleep_for(time);
        return true;
    };
    CredentialRests::Clock::time_point said{};
    worker.waiting_for_pairs = [&](CredentialRests::Clock::time_point free_at) { said = free_at; };
    for (int item = 0; item < 2; ++item) {
        worker.credentials = CredentialCursor(1);
        ASSERT_EQ(asked(worker, item_id()), RequestOutcome::answered);
        EXPECT_EQ(reply.document.root_name(), "item_get_response");
    }
    EXPECT_EQ(gateway_keys().size(), 3u);  // answered, banned, answered after the wait
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_GT(waits[0], std::chrono::milliseconds(0));
    EXPECT_LE(waits[0], std::chrono::milliseconds(1000));
    EXPECT_NE(said, CredentialRests::Clock::time_point{});
    EXPECT_EQ(count_lines("线程：3  所有应用都被限制调用，等待 1 秒...\r\n"), 1);

    // A ban longer than the item may wait: no wait at all.
    market.faults().set_pair_ban("", 1, 30);
    settings.update([](CopySettings& s) { s.ban_wait_seconds = 5; });
    waits.clear();
    worker.credentials = CredentialCursor(1);
    ASSERT_EQ(asked(worker, item_id()), RequestOutcome::answered);
    worker.credentials = CredentialCursor(1);
    EXPECT_EQ(asked(worker, item_id()), RequestOutcome::rate_limited);
    EXPECT_TRUE(waits.empty());
    EXPECT_EQ(gateway_keys().size(), 5u);
}

// The platform's own failures are asked again after 0.5 s and 1 s, with the
// same pair and without a refusal.
TEST_F(RequestItem, PlatformFailuresAreAskedAgainAfterABackOff) {
    market.faults().platform_failure_percent = 100;
    WorkerContext worker(1);
    worker.credentials = CredentialCursor(2);
    std::vector<std::chrono::milliseconds> waits;
    bool recover = true;  // the platform recovers after the second back-off
    worker.rest_point = [&](std::chrono::milliseconds time) {
        waits.push_back(time);
        if (recover && waits.size() == 2) market.faults().platform_failure_percent = 0;
        return true;
    };
    ASSERT_EQ(asked(worker, item_id()), RequestOutcome::answered);
    EXPECT_EQ(reply.document.root_name(), "item_get_response");
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(500),
                                                             std::chrono::milliseconds(1000)}));
    EXPECT_EQ(gateway_keys(), (std::vector<std::string>{"10002", "10002", "10002"}));
    EXPECT_EQ(count_lines("淘宝接口暂时出错（isp.remote-service-timeout），0.5 秒后重试"), 1);
    EXPECT_EQ(count_lines("正在尝试下一组App"), 0);

    // Past three retries the failure counts as a refusal, as any other message.
    market.faults().platform_failure_percent = 100;
    recover = false;
    waits.clear();
    worker.credentials = CredentialCursor(1);
    ASSERT_EQ(asked(worker, item_id()), RequestOutcome::answered);
    EXPECT_EQ(waits.size(), 3u);
    EXPECT_EQ(count_lines("正在尝试下一组App"), 3);
    EXPECT_EQ(count_lines("淘宝接口忙"), 1);
}

}  // namespace
}  // namespace corvena
