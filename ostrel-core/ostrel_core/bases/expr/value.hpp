// The value every formula of a base computes with: one of ten kinds (null, boolean, number, string, date,
// duration, list, link, file, object). Held here are the kinds with their payloads, the kind names, truth and
// the reading as a number. The shown text is `display` (display.hpp), the ordering key `sort_key`
// (sort_key.hpp), calendar arithmetic on dates and durations span.hpp.
#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel_core::bases::expr {

// A civil (wall-clock) date and time without a time zone.
struct DateTime {
    std::int32_t year = 1970;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint32_t nanos = 0;

    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

struct Null {
    friend bool operator==(Null, Null) { return true; }
};

// A date; one without a time of day has the time midnight and `has_time` cleared.
struct Date {
    DateTime at;
    bool has_time = false;

    friend bool operator==(const Date&, const Date&) = default;
};

// A calendar span: a sign (-1, 0, +1) and each unit's magnitude kept apart (1 month is not 30 days; 90
// minutes stay 90 minutes). The sign is 0 exactly when every magnitude is 0, and no magnitude passes its
// unit's limit (`kSpanLimits`, span.hpp); `make_span` builds spans that keep both rules.
struct Duration {
    std::int8_t sign = 0;
    std::uint16_t years = 0;
    std::uint32_t months = 0;
    std::uint32_t weeks = 0;
    std::uint32_t days = 0;
    std::uint32_t hours = 0;
    std::uint64_t minutes = 0;
    std::uint64_t seconds = 0;
    std::uint64_t millis = 0;
    std::uint64_t micros = 0;
    std::uint64_t nanos = 0;

    friend bool operator==(const Duration&, const Duration&) = default;
};

// A payload kept on the heap and copied deeply with its value: for the kinds too big to sit in every
// value and too rare for the allocation to matter. A moved-from box holds nothing; `Value` never leaves one
// readable.
template <class T>
class Boxed {
  public:
    Boxed(T payload) : held_(std::make_unique<T>(std::move(payload))) {}
    Boxed(const Boxed& other) : held_(std::make_unique<T>(*other.held_)) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& other) {
        if (this != &other) held_ = std::make_unique<T>(*other.held_);
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;

    const T* get() const { return held_.get(); }

    friend bool operator==(const Boxed& a, const Boxed& b) { return *a.held_ == *b.held_; }

  private:
    std::unique_ptr<T> held_;
};

// A link: its target text and the text shown for it, when the link gives one. Both texts sit in one
// buffer, inside the link while together they fit in `kInline` bytes (most note names do) and on the heap
// beyond, so that a link is no bigger than a text and a list of short links makes no allocation per link.
class Link {
  public:
    Link() noexcept = default;
    // Throws `std::length_error` for a text of 4 GiB or more.
    explicit Link(std::string_view target, std::optional<std::string_view> display = std::nullopt);
    Link(const Link& other) {
        if (other.on_heap())
            copy_heap(other);
        else
            take_bits(other);
    }
    Link(Link&& other) noexcept {
        take_bits(other);
        other.forget();
    }
    Link& operator=(const Link& other) {
        if (this != &other) *this = Link(other);
        return *this;
    }
    Link& operator=(Link&& other) noexcept {
        if (this != &other) {
            release();
            take_bits(other);
            other.forget();
        }
        return *this;
    }
    ~Link() { release(); }

    std::string_view target() const { return {chars(), target_size_}; }
    std::optional<std::string_view> display() const {
        if (display_size_ == kNoDisplay) return std::nullopt;
        return std::string_view(chars() + target_size_, display_size_);
    }

    friend bool operator==(const Link& a, const Link& b) {
        return a.target_size_ == b.target_size_ && a.display_size_ == b.display_size_ &&
               std::string_view(a.chars(), a.size()) == std::string_view(b.chars(), b.size());
    }

    static constexpr std::size_t kInline = 24;

  private:
    static constexpr std::uint32_t kNoDisplay = 0xffff'ffff;

    std::size_t size() const {
        return std::size_t{target_size_} + (display_size_ == kNoDisplay ? 0 : display_size_);
    }
    bool on_heap() const { return size() > kInline; }
    char* heap() const {
        char* p;
        std::memcpy(&p, bytes_, sizeof p);
        return p;
    }
    const char* chars() const { return on_heap() ? heap() : bytes_; }
    void take_bits(const Link& other) {
        target_size_ = other.target_size_;
        display_size_ = other.display_size_;
        std::memcpy(bytes_, other.bytes_, kInline);
    }
    // Empties the link without freeing its heap buffer, whose owner is now another link.
    void forget() {
        target_size_ = 0;
        display_size_ = kNoDisplay;
    }
    void release() {
        if (on_heap()) delete[] heap();
    }
    void copy_heap(const Link& other);

    std::uint32_t target_size_ = 0;
    std::uint32_t display_size_ = kNoDisplay;
    // The texts themselves, or a pointer to them (`char*`) when they do not fit.
    alignas(char*) char bytes_[kInline] = {};
};

// A file: the number of a row of the `Index` the value was made from.
struct File {
    std::size_t row = 0;

    friend bool operator==(const File&, const File&) = default;
};

enum class Kind : std::uint8_t { Null, Boolean, Number, String, Date, Duration, List, Link, File, Object };

class Value {
  public:
    using List = std::vector<Value>;
    using Object = std::vector<std::pair<std::string, Value>>;
    // In the order of `Kind`. A duration is boxed: inline it would double the size of every value.
    using Data =
        std::variant<Null, bool, double, std::string, Date, Boxed<Duration>, List, Link, File, Object>;

    Value() noexcept { new (&data_) Data(); }
    // From any payload of `Data` (a `Link`, a `bool`, a `std::string`, ...).
    template <class T>
    requires(!std::same_as<std::remove_cvref_t<T>, Value> && std::constructible_from<Data, T&&>)
        Value(T&& payload) {
        new (&data_) Data(std::forward<T>(payload));
    }
    // Values are copied, moved and dropped all the time while formulas run: each kind is handled here by
    // its own constructor or destructor, without a visit of the variant.
    Value(const Value& other) { copy_from(other); }
    Value(Value&& other) noexcept { move_from(std::move(other)); }
    Value& operator=(const Value& other) {
        if (this != &other) {
            Value copy(other);
            drop();
            move_from(std::move(copy));
        }
        return *this;
    }
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            drop();
            move_from(std::move(other));
        }
        return *this;
    }
    ~Value() { drop(); }

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    const Data& data() const { return data_; }
    Data& data() { return data_; }
    // The payload when the value is of its kind, else null.
    template <class T>
    const T* get() const {
        if constexpr (std::same_as<T, Duration>) {
            const Boxed<Duration>* box = std::get_if<Boxed<Duration>>(&data_);
            return box != nullptr ? box->get() : nullptr;
        } else {
            return std::get_if<T>(&data_);
        }
    }

    // The kind's name: "null", "boolean", "number", "string", "date", "duration", "list", "link", "file",
    // "object".
    std::string_view type_name() const;
    // Truth: null never; a boolean its value; a number unless 0, -0 or NaN; a string, list or object unless
    // empty; a date, duration, link or file always.
    bool truthy() const;
    // As a number: a boolean is 1 or 0, a number itself, a string its text read by `read_number`; none for
    // the other kinds.
    std::optional<double> num() const;

    friend bool operator==(const Value& a, const Value& b);

  private:
    // Kinds whose payload is copied bit for bit and needs no destruction.
    static constexpr unsigned kPlainKinds =
        1u << static_cast<unsigned>(Kind::Null) | 1u << static_cast<unsigned>(Kind::Boolean) |
        1u << static_cast<unsigned>(Kind::Number) | 1u << static_cast<unsigned>(Kind::Date) |
        1u << static_cast<unsigned>(Kind::File);
    bool plain() const { return (kPlainKinds >> data_.index()) & 1u; }

    template <std::size_t I>
    void take(const Data& from) {
        new (&data_) Data(std::in_place_index<I>, *std::get_if<I>(&from));
    }
    template <std::size_t I>
    void take(Data&& from) {
        new (&data_) Data(std::in_place_index<I>, std::move(*std::get_if<I>(&from)));
    }
    template <std::size_t I>
    void end() noexcept {
        std::destroy_at(std::get_if<I>(&data_));
    }
    // The plain kinds, texts and short links are copied here; lists, objects and boxes, whose copies
    // cost far more than a call, by `copy_deep`.
    void copy_from(const Value& other) {
        switch (other.kind()) {
            case Kind::Null:
                return take<0>(other.data_);
            case Kind::Boolean:
                return take<1>(other.data_);
            case Kind::Number:
                return take<2>(other.data_);
            case Kind::String:
                return take<3>(other.data_);
            case Kind::Date:
                return take<4>(other.data_);
            case Kind::File:
                return take<8>(other.data_);
            default:
                return copy_deep(other);
        }
    }
    void copy_deep(const Value& other);
    void move_from(Value&& other) noexcept {
        switch (other.kind()) {
            case Kind::String:
                return take<3>(std::move(other.data_));
            case Kind::List:
                return take<6>(std::move(other.data_));
            case Kind::Link:
                return take<7>(std::move(other.data_));
            case Kind::Object:
                return take<9>(std::move(other.data_));
            case Kind::Duration:
                return move_box(std::move(other));
            default:
                return copy_from(other);
        }
    }
    void move_box(Value&& other) noexcept;
    // Ends the payload's life; only a constructor or the destructor may follow. Lists and objects drop
    // their items out of line, which keeps this small enough to inline where values die.
    void drop() noexcept {
        if (plain()) return;
        if (kind() == Kind::String) return end<3>();
        drop_deep();
    }
    void drop_deep() noexcept;

    // Built and destroyed by hand (see above); always holds a payload between a constructor and `drop`.
    union {
        Data data_;
    };
};

// A value is a text's size and a byte for its kind: the big kinds are boxed or packed to keep it so.
static_assert(sizeof(Value) <= 40);

// A text (trimmed of Unicode white space) read in full as a decimal number: an optional sign, digits with
// an optional fraction or a fraction alone ("5.", ".5"), an optional exponent; also "inf", "infinity" and
// "nan" in any letter case.
std::optional<double> read_number(std::string_view text);

}  // namespace ostrel_core::bases::expr
