// Reading workbook parts under one budget: parts are inflated piece by piece and never held whole, and
// all of them together inflate to at most 100 times the package's size (at least 256 MiB), so a small
// package cannot make the readers chew through gigabytes of XML.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "ostrel_content/pack/pack.hpp"
#include "ostrel_content/xml/reader.hpp"

namespace ostrel_content::sheets {

// Bytes of XML one workbook may still inflate.
class Budget {
  public:
    explicit Budget(std::size_t package_size);
    // Takes `n` bytes; false (taking nothing) when fewer are left.
    bool take(std::size_t n);
    std::size_t left() const { return left_; }

  private:
    std::size_t left_;
};

// One part as an XML source: a leading byte-order mark is dropped (unless `text` is false: a binary part's
// bytes as stored), and the part fails once the budget is spent.
class PartSource : public xml::Source {
  public:
    PartSource(pack::Entry entry, Budget& budget, bool text = true)
        : entry_(std::move(entry)), budget_(&budget), started_(!text) {}
    std::optional<std::size_t> read(char* into, std::size_t max) override;

  private:
    pack::Entry entry_;
    Budget* budget_;
    bool started_ = false;
};

// A part as `PartSource` gives it, inflated on a thread of its own a few blocks ahead of the reader, so
// that inflating and reading the XML of a large sheet take two cores rather than one after the other. The
// same bytes, failures and budget as `PartSource`: the package is read and the budget taken from on that
// thread, so nothing else may read the one or take from the other while the source lives. Inflating stops
// when the source is destroyed.
class AheadSource : public xml::Source {
  public:
    AheadSource(pack::Entry entry, Budget& budget, bool text = true);
    AheadSource(const AheadSource&) = delete;
    AheadSource& operator=(const AheadSource&) = delete;
    ~AheadSource() override;
    std::optional<std::size_t> read(char* into, std::size_t max) override;
    // The next bytes as they were inflated, a block at a time, handed over rather than copied: `block`
    // becomes them. Their count, 0 at the part's end; none when it fails.
    std::optional<std::size_t> take(std::string& block);

  private:
    void inflate();

    PartSource part_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> ready_;  // inflated blocks not yet read, in order
    bool ended_ = false;             // the part's last byte is in `ready_`
    bool failed_ = false;            // the part could not be read past `ready_`
    bool stop_ = false;
    std::string block_;  // the block being read
    std::size_t at_ = 0;
    std::thread thread_;
};

// A small part (workbook, relationships, styles) read whole, counted against the budget; none when it is
// missing, damaged, over the budget or not UTF-8.
std::optional<std::string> small_part(const pack::Pack& pack, std::string_view name, Budget& budget);

// The name without its prefix ("x:row" gives "row").
inline std::string_view local(std::string_view qname) {
    const std::size_t colon = qname.find(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// The normalised value of the first attribute with this local name, whatever its prefix; none when missing.
std::optional<std::string_view> local_attr(const xml::Event& element, std::string_view name,
                                           std::string& scratch);

}  // namespace ostrel_content::sheets
