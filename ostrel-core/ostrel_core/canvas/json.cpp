/*
 * Treats a plain vector of members as a map. find and put search by halves, so they give right
 * answers only while keys ascend and none repeats. After members have been appended freely,
 * sort_members must run before either is called. to_float stands apart and narrows a number of
 * whichever kind.
 */
#include "ostrel_core/canvas/json.hpp"

#include <algorithm>
#include <utility>

namespace ostrel_core::canvas {

namespace {

struct ByKey {
    bool operator()(const Member& m, std::string_view key) const { return m.key < key; }
};

}  // namespace

const Value* find(const Object& object, std::string_view key) {
    auto it = std::lower_bound(object.begin(), object.end(), key, ByKey{});
    return it != object.end() && it->key == key ? &it->value : nullptr;
}

Value* find(Object& object, std::string_view key) {
    auto it = std::lower_bound(object.begin(), object.end(), key, ByKey{});
    return it != object.end() && it->key == key ? &it->value : nullptr;
}

void sort_members(Object& object) {
    auto before = [](const Member& a, const Member& b) { return a.key < b.key; };
    // Looks for neighbours that do not strictly ascend, so a repeated key counts as unsorted too.
    if (std::adjacent_find(object.begin(), object.end(),
                           [](const Member& a, const Member& b) { return !(a.key < b.key); }) == object.end())
        return;  // already sorted, each key once
    // Stability leaves equal keys in the order given, so the end of a run is the latest one.
    std::stable_sort(object.begin(), object.end(), before);
    // Of a run of equal keys the last stays: move it to the run's first slot, then drop the rest.
    auto out = object.begin();
    for (auto it = object.begin(); it != object.end();) {
        auto end = std::find_if(it, object.end(), [&](const Member& m) { return m.key != it->key; });
        // The test avoids moving a member onto itself.
        if (out != end - 1) *out = std::move(*(end - 1));
        ++out;
        it = end;
    }
    object.erase(out, object.end());
}

void put(Object& object, std::string key, Value value) {
    auto it = std::lower_bound(object.begin(), object.end(), key, ByKey{});
    if (it != object.end() && it->key == key) {
        it->value = std::move(value);
    } else {
        // The search stopped at the first key not below the new one, so inserting there keeps the
        // order.
        object.insert(it, Member{std::move(key), std::move(value)});
    }
}

float to_float(const Number& n) {
    return std::visit([](auto x) { return static_cast<float>(x); }, n);
}

}  // namespace ostrel_core::canvas
