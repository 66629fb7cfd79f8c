/*
 * Runs the record search on a Windows thread of its own. The tick's start stores the request and
 * marks the page before it creates the thread; search publishes the results and marks the page
 * idle as its last step; stop cancels or waits. The page's state word decides between them, and
 * the thread shares request_ and the watch's exchange with the tick.
 */
#include "stages/search_thread.h"

#include "game/code_hook.h"
#include "game/natives.h"
#include "platform/system.h"
#include "stages/record_search.h"

#include <windows.h>

namespace ampleform {
namespace {

constexpr int kStopPolls = 5000;
constexpr unsigned kSettleMs = 20;

class SearchThread final : public RecordSearcher {
  public:
    std::int32_t game_time() override { return game_time_seconds(); }
    bool thread_busy() const override;
    void start(const SearchRequest& request) override;
    void stop();
    const std::optional<SearchThreadPage>& page() const { return page_; }

  private:
    static void search();

    std::optional<SearchThreadPage> page_;
    HANDLE thread_ = nullptr;
    // Written before the thread is created, read by it only.
    SearchRequest request_;
};

SearchThread g_search;

bool SearchThread::thread_busy() const {
    if (!page_)
        return false;
    const std::uint32_t state = page_->state().load(std::memory_order_acquire);
    return state == kSearchStartRequested || state == kSearchRunning;
}

// To be called only while thread_busy is false: request_ is a plain field, and a running search
// still reads it.
void SearchThread::start(const SearchRequest& request) {
    if (!page_)
        page_ = SearchThreadPage::make(&SearchThread::search);
    if (!page_)
        return;
    if (thread_ != nullptr)
        CloseHandle(thread_);
    request_ = request;
    SearchExchange& exchange = record_watch().search;
    // Both marks are set before the thread exists: the entry routine goes on only from state 1,
    // and a quick search could otherwise clear looking before it was set, leaving it true.
    exchange.looking.store(true, std::memory_order_release);
    page_->state().store(kSearchStartRequested, std::memory_order_release);
    thread_ = CreateThread(nullptr, 0, page_->entry(), nullptr, 0, nullptr);
    if (thread_ == nullptr) {
        // With no thread to reset these, thread_busy would stay true.
        page_->state().store(kSearchIdle, std::memory_order_release);
        exchange.looking.store(false, std::memory_order_release);
    }
}

// Called from the thread page's entry routine once the thread has begun.
void SearchThread::search() {
    SearchThread& self = g_search;
    SearchExchange& exchange = record_watch().search;
    const std::uint64_t began = platform::tick_count_ms();
    SearchResults results = search_for_records(self.request_, exchange.stop_requested);
    results.milliseconds = static_cast<std::uint32_t>(platform::tick_count_ms() - began);
    exchange.publish(results);
    exchange.looking.store(false, std::memory_order_release);
    // Last, because from here on thread_busy is false and a new start may overwrite request_.
    self.page_->state().store(kSearchIdle, std::memory_order_release);
}

void SearchThread::stop() {
    SearchExchange& exchange = record_watch().search;
    exchange.stop_requested.store(true, std::memory_order_release);
    if (page_) {
        std::uint32_t expected = kSearchStartRequested;
        // The entry routine tries to change the same state from 1 to 2, so just one of the two
        // succeeds.
        if (page_->state().compare_exchange_strong(expected, kSearchCancelled)) {
            // The thread, when it begins, returns at once; the page is left to it.
            page_.reset();
        } else {
            for (int poll = 0; poll < kStopPolls && page_->state().load() == kSearchRunning; ++poll)
                platform::sleep_ms(1);
            if (page_->state().load() == kSearchRunning)
                pin_this_copy("the record search didn't stop");
        }
        // The state turns idle shortly before the thread has left search, so it gets 20 ms to
        // return from this code.
        platform::sleep_ms(kSettleMs);
    }
    if (thread_ != nullptr) {
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    exchange.discard();
    exchange.looking.store(false, std::memory_order_release);
    exchange.stop_requested.store(false, std::memory_order_release);
}

} // namespace

RecordSearcher& search_thread() {
    return g_search;
}

void stop_search_thread() {
    g_search.stop();
}

std::optional<SearchThreadPage> search_thread_page() {
    return g_search.page();
}

} // namespace ampleform
