/*
 * Guards a clipboard against overlapping use: a second borrow is fatal.
 */
#include "tevrol/clipboard/clipboard.hpp"

#include "tevrol/fatal.hpp"

namespace tevrol::clipboard {

Clip::Borrow::Borrow(Clip& c) : clip_(c) {
    if (clip_.borrowed_) fatal("already borrowed");
    clip_.borrowed_ = true;
}

}  // namespace tevrol::clipboard
