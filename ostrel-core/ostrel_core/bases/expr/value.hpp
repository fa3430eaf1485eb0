// The value every formula of a base computes with: one of ten kinds (null, boolean, number, string, date,
// duration, list, link, file, object). Held here are the kinds with their payloads, the kind names, truth and
// the reading as a number. The shown text is `display` (display.hpp), the ordering key `sort_key`
// (sort_key.hpp), calendar arithmetic on dates and durations span.hpp.
#pragma once

#include <compare>
#include <concepts>
#include <cstddef>
#include <cstdint>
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

// A link: its target text and the text shown for it, when the link gives one.
struct Link {
    std::string target;
    std::optional<std::string> display;

    friend bool operator==(const Link&, const Link&) = default;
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
    // In the order of `Kind`.
    using Data = std::variant<Null, bool, double, std::string, Date, Duration, List, Link, File, Object>;

    Value() noexcept { new (&data_) Data(); }
    // From any payload of `Data` (a `Link`, a `bool`, a `std::string`, ...).
    template <class T>
    requires(!std::same_as<std::remove_cvref_t<T>, Value> && std::constructible_from<Data, T&&>)
        Value(T&& payload) {
        new (&data_) Data(std::forward<T>(payload));
    }
    // Values are copied, moved and dropped all the time while formulas run: the kinds without a payload
    // on the heap, and moved texts and lists, are handled here without a visit of the variant.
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
    template <class T>
    const T* get() const {
        return std::get_if<T>(&data_);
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
        1u << static_cast<unsigned>(Kind::Duration) | 1u << static_cast<unsigned>(Kind::File);
    bool plain() const { return (kPlainKinds >> data_.index()) & 1u; }

    template <std::size_t I>
    void take(const Data& from) {
        new (&data_) Data(std::in_place_index<I>, *std::get_if<I>(&from));
    }
    template <std::size_t I>
    void take(Data&& from) {
        new (&data_) Data(std::in_place_index<I>, std::move(*std::get_if<I>(&from)));
    }
    void copy_from(const Value& other) {
        switch (other.kind()) {
            case Kind::Null:
                return take<0>(other.data_);
            case Kind::Boolean:
                return take<1>(other.data_);
            case Kind::Number:
                return take<2>(other.data_);
            case Kind::Date:
                return take<4>(other.data_);
            case Kind::Duration:
                return take<5>(other.data_);
            case Kind::File:
                return take<8>(other.data_);
            default:
                new (&data_) Data(other.data_);
        }
    }
    void move_from(Value&& other) noexcept {
        switch (other.kind()) {
            case Kind::String:
                return take<3>(std::move(other.data_));
            case Kind::List:
                return take<6>(std::move(other.data_));
            default:
                if (other.plain()) return copy_from(other);
                new (&data_) Data(std::move(other.data_));
        }
    }
    // Ends the payload's life; only a constructor or the destructor may follow.
    void drop() noexcept {
        if (plain()) return;
        if (auto* text = std::get_if<std::string>(&data_)) {
            std::destroy_at(text);
            return;
        }
        data_.~Data();
    }

    // Built and destroyed by hand (see above); always holds a payload between a constructor and `drop`.
    union {
        Data data_;
    };
};

// A text (trimmed of Unicode white space) read in full as a decimal number: an optional sign, digits with
// an optional fraction or a fraction alone ("5.", ".5"), an optional exponent; also "inf", "infinity" and
// "nan" in any letter case.
std::optional<double> read_number(std::string_view text);

}  // namespace ostrel_core::bases::expr
