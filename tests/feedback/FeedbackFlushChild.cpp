// A process that flushes a feedback queue to a service once and exits; the kill test starts it
// and kills it at random moments. Arguments: the queue folder and the service's base address.
#include <QCoreApplication>

#include <chrono>
#include <thread>

#include "feedback/FeedbackQueue.h"
#include "feedback/HttpFeedbackTransport.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 3) return 64;
    using namespace zr::feedback;
    auto transport = std::make_shared<HTTPFeedbackTransport>(argv[2], "test");
    FeedbackClient client(transport, 2, [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    FeedbackQueue queue(
        argv[1], [] { return true; }, [] { return std::chrono::system_clock::now(); }, client);
    const FeedbackFlushResult result = queue.flush(true);
    return result.failures.empty() ? 0 : 1;
}
