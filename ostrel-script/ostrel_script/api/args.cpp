/*
 * Matches the arguments of a script's call to a function's parameters and hands them out by name,
 * checked for type. make refuses calls whose shape does not fit, and the accessors then look
 * values up on demand through find, with need for required arguments and get for optional ones.
 * Failures are returned as errors named after Python exceptions, not thrown. rel_arg and
 * folder_arg turn argument text into vault paths.
 */
#include "ostrel_script/api/args.hpp"

#include <algorithm>
#include <utility>

namespace ostrel_script::api {

namespace {

std::string quoted_call(std::string_view name) {
    return std::string(name) + "()";
}

Error no_path(std::string_view text) {
    return {"ValueError", "'" + std::string(text) + "' is no path in the vault"};
}

}  // namespace

// Missing arguments are not noticed here; need reports them when an accessor asks for one.
Result<Args> Args::make(const run::Call& call, std::span<const vault_module::Param> params) {
    if (call.args.size() > params.size()) {
        return std::unexpected(Error{"TypeError", quoted_call(call.name) + " takes " +
                                                      std::to_string(params.size()) + " arguments but " +
                                                      std::to_string(call.args.size()) + " were given"});
    }
    for (const auto& [key, value] : call.kwargs) {  // ascending byte order
        const auto at =
            std::find_if(params.begin(), params.end(), [&](const auto& p) { return p.name == key; });
        if (at == params.end()) {
            return std::unexpected(Error{
                "TypeError", quoted_call(call.name) + " got an unexpected keyword argument '" + key + "'"});
        }
        // Parameters before the positional count are already filled. With parameters (path, text)
        // and one positional argument, the keyword path has index 0 < 1 and is refused, while text
        // has index 1 and passes.
        if (static_cast<std::size_t>(at - params.begin()) < call.args.size()) {
            return std::unexpected(Error{
                "TypeError", quoted_call(call.name) + " got multiple values for argument '" + key + "'"});
        }
    }
    return Args(call, params);
}

Result<Args> Args::make(run::Call& call, std::span<const vault_module::Param> params) {
    // as_const picks the const overload; without it this function would call itself without end.
    auto args = make(std::as_const(call), params);
    if (args) args->handed_ = &call;
    return args;
}

// Null means that the name is no parameter or was not given. An argument given as None comes back
// as a pointer to a JSON null, and get and need differ in how they treat it.
const nlohmann::json* Args::find(std::string_view name) const {
    const auto at =
        std::find_if(params_.begin(), params_.end(), [&](const auto& p) { return p.name == name; });
    if (at == params_.end()) return nullptr;
    const auto i = static_cast<std::size_t>(at - params_.begin());
    if (i < call_->args.size()) return &call_->args[i];
    const auto kw = call_->kwargs.find(name);
    return kw == call_->kwargs.end() ? nullptr : &kw->second;
}

Error Args::type_error(std::string_view what, std::string_view name) const {
    return {"TypeError",
            quoted_call(call_->name) + ": '" + std::string(name) + "' must be " + std::string(what)};
}

// Absent and None become the same here, so the optional accessors take None as not given. Through
// need, None counts as given and then fails the type check in str.
const nlohmann::json* Args::get(std::string_view name) const {
    const auto* v = find(name);
    return v == nullptr || v->is_null() ? nullptr : v;
}

Result<const nlohmann::json*> Args::need(std::string_view name) const {
    if (const auto* v = find(name)) return v;
    return std::unexpected(Error{
        "TypeError", quoted_call(call_->name) + " missing required argument '" + std::string(name) + "'"});
}

Result<std::string> Args::str(std::string_view name) const {
    auto v = need(name);
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_string()) return std::unexpected(type_error("a str", name));
    return (*v)->get<std::string>();
}

// Moves the string out of the call when make was given a call it may change, and copies it
// otherwise. After a move the call's own value is unspecified, so each name should be taken once
// and not read again.
Result<std::string> Args::take_str(std::string_view name) const {
    if (handed_ == nullptr) return str(name);
    auto v = need(name);
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_string()) return std::unexpected(type_error("a str", name));
    // The value found lies in the call given to be handed on.
    return std::move(const_cast<nlohmann::json*>(*v)->get_ref<std::string&>());
}

Result<ostrel_core::paths::Path> Args::path(std::string_view name) const {
    auto v = need(name);
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_string()) return std::unexpected(type_error("a str", name));
    return rel_arg((*v)->get_ref<const std::string&>());
}

Result<std::optional<std::string>> Args::opt_str(std::string_view name) const {
    const auto* v = get(name);
    if (v == nullptr) return std::optional<std::string>();
    if (!v->is_string()) return std::unexpected(type_error("a str", name));
    return std::optional<std::string>(v->get<std::string>());
}

Result<std::optional<double>> Args::opt_num(std::string_view name) const {
    const auto* v = get(name);
    if (v == nullptr) return std::optional<double>();
    // A JSON boolean is no number here, so True is refused. Integers pass and become doubles,
    // exact up to 2^53.
    if (!v->is_number()) return std::unexpected(type_error("a number", name));
    return std::optional<double>(v->get<double>());
}

Result<std::optional<std::uint64_t>> Args::opt_line() const {
    const auto* v = get("line");
    if (v == nullptr) return std::optional<std::uint64_t>();
    if (v->is_number_unsigned()) return std::optional<std::uint64_t>(v->get<std::uint64_t>());
    // A non-negative value may also be stored as a signed integer, which the unsigned check
    // misses. Both -1 and 2.0 fall through to the error.
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0) {
        return std::optional<std::uint64_t>(static_cast<std::uint64_t>(v->get<std::int64_t>()));
    }
    return std::unexpected(type_error("an int, from 0", "line"));
}

// Makes a vault path from text with or without the /vault/ prefix: "/vault/a/b/" and "a\b" both
// give a/b. Errors quote the text as it was given, not the trimmed rest.
Result<ostrel_core::paths::Path> rel_arg(std::string_view text) {
    std::string_view rest = text;
    if (rest.starts_with("/vault/")) rest.remove_prefix(7);
    while (rest.starts_with('/')) rest.remove_prefix(1);
    while (rest.ends_with('/')) rest.remove_suffix(1);
    if (rest.empty()) return std::unexpected(no_path(text));
    std::string path;
    path.reserve(rest.size());
    while (true) {
        // A plain loop: find_first_of looks each character up in the set with a call of its own.
        const auto at = std::find_if(rest.begin(), rest.end(), [](char c) { return c == '/' || c == '\\'; });
        const auto cut =
            at == rest.end() ? std::string_view::npos : static_cast<std::size_t>(at - rest.begin());
        const std::string_view seg = rest.substr(0, cut);
        // Refuses "." and "..", every name with a leading dot, and the empty segment in "a//b". A
        // backslash at the end is not trimmed above, so "a\" leaves an empty last segment and is
        // refused too.
        if (seg.empty() || seg.front() == '.') return std::unexpected(no_path(text));
        if (!path.empty()) path += '/';
        path += seg;
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    return ostrel_core::paths::Path(std::move(path));
}

Result<ostrel_core::paths::Path> folder_arg(std::string_view text) {
    // Empty text or slashes alone give a default Path, where rel_arg would return an error.
    if (text.find_first_not_of('/') == std::string_view::npos) return ostrel_core::paths::Path();
    return rel_arg(text);
}

}  // namespace ostrel_script::api
