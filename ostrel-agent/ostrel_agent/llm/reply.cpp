/*
 * Sends model requests over the HTTP adapter and hands out a streamed reply one fragment at a
 * time. The result of `open_streamed` goes into a `ReplyStream`, whose `next` receives bytes only
 * when `ready_` is used up, then passes them through `sse_` to `reader_`. One idle limit covers
 * both the wait for the head and a silence in the body. A failure stays in `failed_`, so `finish`
 * still reports it later.
 */
#include "ostrel_agent/llm/reply.hpp"

#include "ostrel_core/clock/clock.hpp"

namespace ostrel_agent::llm {

std::string dump_text(const Json& value) {
    // The replace handler keeps `dump` from throwing on bytes that are no UTF-8; -1 writes it all
    // on one line.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string text_at(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::uint64_t> count_of(const Json& object, const char* key) {
    auto it = object.find(key);
    // 2.0 is stored as a float and gives none, as -1 does; 0 is a valid count.
    if (it == object.end() || !it->is_number_integer() || it->get<std::int64_t>() < 0) return std::nullopt;
    return it->get<std::uint64_t>();
}

std::string joined_text(const Json& parts) {
    std::string out;
    for (const Json& part : parts) {
        if (!part.is_object() || text_at(part, "type") != "text") continue;
        auto t = part.find("text");
        if (t != part.end() && t->is_string()) out += t->get<std::string>();
    }
    return out;
}

bool worth_sending(std::string_view text) {
    return text.find_first_not_of(" \t\n\r\f\v") != std::string_view::npos;
}

std::expected<http::Streamed, Failed> open_streamed(http::HttpAdapter& adapter, http::Request request,
                                                    const Ticker& ticker) {
    auto pending = adapter.send_streaming(std::move(request));
    auto start = ticker.now();
    std::optional<http::Pending<http::Streamed>::Outcome> got;
    // Waiting in short polls lets the ticker's own clock decide the limit, so a fake clock moved
    // by hand ends the wait too.
    while (!(got = pending.wait_for(ticker.poll()))) {
        if (ticker.now() - start >= kIdleLimit) {
            pending.cancel();
            return std::unexpected(silent(kIdleLimit));
        }
    }
    if (*got) return std::move(**got);
    return std::unexpected(failed_request(got->error(), ostrel_core::clock::source().wall()));
}

std::expected<http::Whole, Failed> fetch(http::HttpAdapter& adapter, http::Request request) {
    auto got = adapter.send(std::move(request)).wait();
    if (!got) return std::unexpected(failed_request(got.error(), ostrel_core::clock::source().wall()));
    return std::move(*got);
}

ReplyStream::ReplyStream(http::Streamed streamed, std::unique_ptr<EventReader> reader, const Ticker& ticker)
    : streamed_(std::move(streamed)), reader_(std::move(reader)), ticker_(&ticker), last_(ticker.now()) {}

std::optional<std::expected<Fragment, Failed>> ReplyStream::next() {
    // A loop, since a piece of the body may complete no event, or only events without fragments.
    while (taken_ == ready_.size()) {
        ready_.clear();
        taken_ = 0;
        if (failed_ || ended_) return std::nullopt;
        auto polled = streamed_.body.receive_for(ticker_->poll());
        // A closed body is not judged here: whether the reply was complete is for the reader's
        // `finish` to say.
        if (polled.closed) {
            ended_ = true;
            return std::nullopt;
        }
        if (!polled.item) {
            if (ticker_->now() - last_ >= kIdleLimit) {
                failed_ = silent(kIdleLimit);
                streamed_.body.close();
                return std::unexpected(*failed_);
            }
            continue;
        }
        // Whatever arrives restarts the idle limit, even bytes that complete no event.
        last_ = ticker_->now();
        if (!*polled.item) {
            failed_ = failed_request(polled.item->error(), ostrel_core::clock::source().wall());
            return std::unexpected(*failed_);
        }
        std::vector<SseEvent> events;
        if (!sse_.feed(**polled.item, events)) {
            failed_ = unreadable("the endpoint sent an event longer than 16 MiB");
            streamed_.body.close();
            return std::unexpected(*failed_);
        }
        for (const SseEvent& event : events) {
            auto fragments = reader_->read(event);
            if (!fragments) {
                failed_ = fragments.error();
                streamed_.body.close();
                return std::unexpected(*failed_);
            }
            ready_.insert(ready_.end(), fragments->begin(), fragments->end());
        }
    }
    return ready_[taken_++];
}

std::expected<Finished, Failed> ReplyStream::finish() {
    while (!failed_ && !ended_) {
        auto fragment = next();
        // Only a failure breaks out here; an empty optional means `ended_` is set. Fragments
        // pulled here are dropped, as the reply comes from the reader.
        if (fragment && !*fragment) break;
    }
    if (failed_) return std::unexpected(*failed_);
    return reader_->finish();
}

}  // namespace ostrel_agent::llm
