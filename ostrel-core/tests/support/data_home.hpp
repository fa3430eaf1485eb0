// Points the settings folder at a temporary folder for one test: sets XDG_DATA_HOME (and HOME) and puts
// the old values back at the end, so no test writes into the real home folder.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "support/temp_folder.hpp"

namespace ostrel_test {

class EnvVar {
  public:
    EnvVar(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~EnvVar() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// The data folder is <temp>/data, the home folder <temp>/home; the settings folder <temp>/data/Quondel.
class DataHome {
  public:
    DataHome()
        : data_("XDG_DATA_HOME", (temp_.root() / "data").c_str()),
          home_("HOME", (temp_.root() / "home").c_str()) {}

    const TempFolder& temp() const { return temp_; }
    ostrel_core::paths::Path settings() const { return temp_.path("data/Quondel"); }
    ostrel_core::paths::Path recovery() const { return temp_.path("data/Quondel/recovery"); }

  private:
    TempFolder temp_;
    EnvVar data_;
    EnvVar home_;
};

}  // namespace ostrel_test
