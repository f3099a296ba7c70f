#include "engine/item_request.h"

#include <gtest/gtest.h>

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
};

TEST_F(RequestItem, AnsweredAtOnceWithTheWorkersPair) {
    WorkerContext worker(1);
    worker.credentials = CredentialCursor(2);
    ASSERT_TRUE(request_item(services(), worker, item_id()));
    EXPECT_EQ(worker.document.root_name(), "item_get_response");
    EXPECT_EQ(gateway_keys(), std::vector<std::string>{"10002"});
    EXPECT_EQ(worker.credentials.current(), 2);
    EXPECT_TRUE(workspace.log.lines().empty());
}

TEST_F(RequestItem, RefusedByEveryPairEndsWithTheBusyLine) {
    market.faults().refuse_percent = 100;
    WorkerContext worker(4);
    worker.credentials = CredentialCursor(3);
    ASSERT_TRUE(request_item(services(), worker, item_id()));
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
    ASSERT_TRUE(request_item(services(), worker, item_id()));
    EXPECT_EQ(gateway_keys().size(), 2u);
    EXPECT_EQ(count_lines("正在尝试下一组App"), 1);
    EXPECT_EQ(count_lines("淘宝接口忙"), 1);
    EXPECT_EQ(worker.document.root_name(), "item_get_response");
}

TEST_F(RequestItem, RotationMovesOnWhenOnePairRefuses) {
    market.faults().set_pair_refuse_percent("10002", 100);
    WorkerContext worker(1);
    worker.credentials = CredentialCursor(2);
    ASSERT_TRUE(request_item(services(), worker, item_id()));
    EXPECT_EQ(gateway_keys(), (std::vector<std::string>{"10002", "10003"}));
    EXPECT_EQ(worker.credentials.current(), 3);  // where the worker's next item goes on
    EXPECT_EQ(count_lines("淘宝接口忙"), 0);
}

TEST_F(RequestItem, APairWithoutASecretGivesAnEmptyReplyWithoutARequest) {
    session.use_credentials(CredentialPool(std::vector<Credential>{{"10001", ""}}));
    WorkerContext worker(1);
    worker.credentials = CredentialCursor(1);
    ASSERT_TRUE(request_item(services(), worker, item_id()));
    EXPECT_TRUE(gateway_keys().empty());
    EXPECT_EQ(read_item_record(services(), worker, 1, 1).title, "");
}

TEST_F(RequestItem, AStoppedJobEndsTheRequestAtItsPausePoint) {
    WorkerContext worker(1);
    worker.credentials = CredentialCursor(1);
    worker.pause_point = [] { return false; };
    EXPECT_FALSE(request_item(services(), worker, item_id()));
    EXPECT_TRUE(gateway_keys().empty());
}

}  // namespace
}  // namespace corvena
