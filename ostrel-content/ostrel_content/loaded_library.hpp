// Shared libraries that only some sessions use, opened when first needed instead of at every start. A
// library the program links is mapped, relocated and initialised before `main` (with the libraries it
// needs in turn), and its pages count in the memory of every session, also of those that never call it.
#pragma once

#include <expected>
#include <string>

namespace ostrel_content {

// A shared library opened by its file name as the loader looks it up (its soname, e.g. "libz.so.1"). It
// stays open for the rest of the process: what it hands out may live anywhere.
class LoadedLibrary {
  public:
    // The library, or the loader's reason why it cannot be opened (a text naming the file).
    [[nodiscard]] static std::expected<LoadedLibrary, std::string> open(const std::string& file);

    // The address of the named function or object of the library or of the libraries it needs; null when
    // none of them has one by that name.
    [[nodiscard]] void* find(const char* name) const;

    // Points `slot` at the named function, taken to be of the slot's type (declare the slot with decltype
    // of the function as the library's header declares it); false, leaving it null, when there is none.
    template <class Function>
    bool bind(Function*& slot, const char* name) const {
        slot = reinterpret_cast<Function*>(find(name));
        return slot != nullptr;
    }

  private:
    explicit LoadedLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

}  // namespace ostrel_content
