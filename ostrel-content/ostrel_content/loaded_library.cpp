#include "ostrel_content/loaded_library.hpp"

#include <dlfcn.h>

#include <mutex>

namespace ostrel_content {

namespace {

// dlerror's text belongs to the calling thread but the loader's state does not: one call at a time.
std::mutex& loader_mutex() {
    static std::mutex m;
    return m;
}

}  // namespace

std::expected<LoadedLibrary, std::string> LoadedLibrary::open(const std::string& file) {
    // An empty name would give the program itself, and a path would pass over the loader's search.
    if (file.empty() || file.find('/') != std::string::npos || file.find('\0') != std::string::npos) {
        return std::unexpected("\"" + file + "\" is not the file name of a shared library.");
    }
    std::lock_guard lock(loader_mutex());
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        return std::unexpected(why != nullptr ? std::string(why) : file + ": cannot be loaded");
    }
    return LoadedLibrary(handle);
}

void* LoadedLibrary::find(const char* name) const {
    std::lock_guard lock(loader_mutex());
    return dlsym(handle_, name);
}

}  // namespace ostrel_content
