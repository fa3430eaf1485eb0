#include "ostrel_core/yaml/shared.hpp"

#include <atomic>
#include <utility>

namespace ostrel_core::yaml {

Shared::Shared(Node tree) : tree_(std::make_shared<Node>(std::move(tree))) {}

bool Shared::alone() const {
    if (tree_.use_count() != 1) return false;
#if !defined(__SANITIZE_THREAD__)
    // The count is read without ordering; the fence orders the last other owner's reads, which ended
    // before its release of the tree, before the change this holder is about to make. (The thread
    // checker cannot follow fences and refuses to build one: its builds go without.)
    std::atomic_thread_fence(std::memory_order_acquire);
#endif
    return true;
}

Node& Shared::edit() {
    if (!tree_) {
        tree_ = std::make_shared<Node>(Node::map());
    } else if (!alone()) {
        tree_ = std::make_shared<Node>(*tree_);
    }
    return *tree_;
}

Node Shared::take() {
    if (!tree_) return Node::map();
    Node out = alone() ? std::move(*tree_) : *tree_;
    tree_.reset();
    return out;
}

std::shared_ptr<const Node> Shared::share(const Node& part) const {
    if (!tree_) return empty_shared();
    return std::shared_ptr<const Node>(tree_, &part);
}

const Node& Shared::empty() {
    static const Node map = Node::map();
    return map;
}

std::shared_ptr<const Node> Shared::empty_shared() {
    static const std::shared_ptr<const Node> map = std::make_shared<const Node>(Node::map());
    return map;
}

}  // namespace ostrel_core::yaml
