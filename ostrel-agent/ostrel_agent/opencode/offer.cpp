/*
 * Serves the import picker from one kept reading, which rows() fetches and marks as asked for,
 * find() searches and pumped() lets go.
 */
#include "ostrel_agent/opencode/offer.hpp"

namespace ostrel_agent::opencode {

Rows Offer::rows() const {
    asked_ = true;
    // A failed reading is kept too, so it is not repeated every frame.
    if (!found_) found_ = read_();
    if (!*found_) return std::unexpected(found_->error());
    std::vector<ostrel_core::agent::Imported> out;
    out.reserve((*found_)->size());
    for (const Imported& item : **found_)
        out.push_back({item.provider, item.endpoint.model, item.label(), item.endpoint.base_url});
    return out;
}

const Imported* Offer::find(std::string_view provider, std::string_view model) const {
    if (!found_ || !*found_) return nullptr;
    for (const Imported& item : **found_) {
        if (item.provider == provider && item.endpoint.model == model) return &item;
    }
    return nullptr;
}

void Offer::pumped() {
    // Dropping the reading also ends the pointers find() gave out.
    if (!asked_) found_.reset();
    asked_ = false;
}

}  // namespace ostrel_agent::opencode
