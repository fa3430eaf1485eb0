#include "ostrel_agent/http/adapter.hpp"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "ostrel_agent/http/curl.hpp"
#include "ostrel_agent/http/transfer.hpp"

namespace ostrel_agent::http {

namespace {

// Linux keeps 15 bytes of a thread's name.
constexpr const char* kThreadName = "ostrel-ag-http";

struct ThreadCount {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t live = 0;
};

ThreadCount& thread_count() {
    static ThreadCount count;
    return count;
}

void count_thread(int step) {
    auto& count = thread_count();
    std::lock_guard lock(count.mutex);
    count.live = step > 0 ? count.live + 1 : count.live - 1;
    count.changed.notify_all();
}

// Starts `work` on a request thread of its own, never joined; the operating system's reason when no thread
// can be started.
template <class Work>
std::optional<std::string> start_request_thread(Work work) {
    count_thread(+1);
    try {
        std::thread thread([work = std::move(work)]() mutable {
            pthread_setname_np(pthread_self(), kThreadName);
            {
                // Its channels, handles and pool go with it, before the thread counts as ended.
                Work mine = std::move(work);
                mine();
            }
            count_thread(-1);
        });
        thread.detach();
        return std::nullopt;
    } catch (const std::system_error& e) {
        count_thread(-1);
        return std::string("no thread could be started for the request: ") + e.what();
    }
}

template <class T>
Pending<T> at_once(Error error) {
    auto [sender, receiver] = channel<typename Pending<T>::Outcome>();
    sender.send(std::unexpected(std::move(error)));
    return Pending<T>(std::move(receiver));
}

// Reads a successful body whole, up to the limit.
class WholeReader final : public Reader {
  public:
    bool head(Head head) override {
        head_ = std::move(head);
        return true;
    }
    bool data(std::string_view bytes) override {
        if (body_.size() + bytes.size() > kWholeLimit) {
            over_ = true;
            return false;
        }
        body_.append(bytes);
        return true;
    }
    // A request whose outcome nobody awaits any more still runs to its end.
    bool wanted() override { return true; }

    Head head_;
    std::string body_;
    bool over_ = false;
};

// Hands the head over, then the body chunk by chunk, for as long as someone reads them.
class StreamReader final : public Reader {
  public:
    explicit StreamReader(Sender<Pending<Streamed>::Outcome> head_out) : head_out_(std::move(head_out)) {}

    bool head(Head head) override {
        auto [sender, receiver] = channel<BodyItem>();
        body_out_.emplace(std::move(sender));
        return head_out_.send(Streamed{std::move(head), std::move(receiver)});
    }
    bool data(std::string_view bytes) override { return body_out_->send(std::string(bytes)); }
    bool wanted() override { return body_out_ ? !body_out_->receiver_gone() : !head_out_.receiver_gone(); }

    Sender<Pending<Streamed>::Outcome> head_out_;
    std::optional<Sender<BodyItem>> body_out_;
};

}  // namespace

struct HttpAdapter::Shared {
    Options options;
    std::mutex mutex;
    // Made at the first request, when libcurl is opened.
    std::shared_ptr<Pool> pool;
    bool shut = false;

    // libcurl and the pool a request uses; the error when libcurl cannot be opened.
    std::expected<std::pair<const Curl*, std::shared_ptr<Pool>>, Error> lend() {
        const Curl* calls = nullptr;
        if (options.library.empty()) {
            const auto& loaded = curl();
            if (!loaded) return std::unexpected(Error{ErrorKind::General, loaded.error(), {}});
            calls = &*loaded;
        } else {
            // Another file of libcurl (tests name one that is not there): its calls are the same.
            auto other = curl(options.library);
            if (!other) return std::unexpected(Error{ErrorKind::General, other.error(), {}});
            calls = &*curl();
        }
        std::lock_guard lock(mutex);
        if (shut) {
            // A pool of its own, shut already: the request keeps no connection.
            auto once = std::make_shared<Pool>(*calls);
            once->shut_down();
            return std::pair{calls, once};
        }
        if (!pool) pool = std::make_shared<Pool>(*calls);
        return std::pair{calls, pool};
    }
};

HttpAdapter::HttpAdapter() : HttpAdapter(Options{}) {}

HttpAdapter::HttpAdapter(Options options) : shared_(std::make_shared<Shared>()) {
    shared_->options = std::move(options);
}

Pending<Whole> HttpAdapter::send(Request request) const {
    auto lent = shared_->lend();
    if (!lent) return at_once<Whole>(std::move(lent.error()));
    auto [sender, receiver] = channel<Pending<Whole>::Outcome>();
    auto why = start_request_thread([curl = lent->first, pool = lent->second, shared = shared_,
                                     request = std::move(request), out = std::move(sender)]() mutable {
        WholeReader reader;
        Opened opened = open(*curl, *pool, shared->options, request, reader);
        if (reader.over_) {
            out.send(
                std::unexpected(Error{ErrorKind::General, "the response body is longer than 16 MiB", {}}));
        } else if (opened.end == Opened::End::Done) {
            out.send(Whole{std::move(reader.head_), std::move(reader.body_)});
        } else if (opened.error) {
            out.send(std::unexpected(std::move(*opened.error)));
        }
    });
    if (why) return at_once<Whole>(Error{ErrorKind::Connection, std::move(*why), {}});
    return Pending<Whole>(std::move(receiver));
}

Pending<Streamed> HttpAdapter::send_streaming(Request request) const {
    auto lent = shared_->lend();
    if (!lent) return at_once<Streamed>(std::move(lent.error()));
    auto [sender, receiver] = channel<Pending<Streamed>::Outcome>();
    auto why = start_request_thread([curl = lent->first, pool = lent->second, shared = shared_,
                                     request = std::move(request), out = std::move(sender)]() mutable {
        StreamReader reader(std::move(out));
        Opened opened = open(*curl, *pool, shared->options, request, reader);
        if (opened.end != Opened::End::Failed || !opened.error) return;
        if (!opened.head_given) {
            reader.head_out_.send(std::unexpected(std::move(*opened.error)));
        } else {
            // Whatever broke the body off, the stream ends with a connection error.
            opened.error->kind = ErrorKind::Connection;
            reader.body_out_->send(std::unexpected(std::move(*opened.error)));
        }
    });
    if (why) return at_once<Streamed>(Error{ErrorKind::Connection, std::move(*why), {}});
    return Pending<Streamed>(std::move(receiver));
}

Pending<Whole> HttpAdapter::send_multipart(MultipartRequest) const {
    return at_once<Whole>(Error{ErrorKind::General, "multipart requests are not sent by Quondel", {}});
}

void HttpAdapter::shut_down() const {
    std::shared_ptr<Pool> pool;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->shut = true;
        pool = std::move(shared_->pool);
    }
    if (pool) pool->shut_down();
}

bool HttpAdapter::shut() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->shut;
}

Error gone() {
    return Error{ErrorKind::Connection, "the request ended without an answer", {}};
}

std::size_t live_request_threads() {
    auto& count = thread_count();
    std::lock_guard lock(count.mutex);
    return count.live;
}

bool wait_request_threads_ended(std::chrono::milliseconds limit) {
    auto& count = thread_count();
    std::unique_lock lock(count.mutex);
    return count.changed.wait_for(lock, limit, [&] { return count.live == 0; });
}

}  // namespace ostrel_agent::http
