// Every test of the core runs with its own data folder (XDG_DATA_HOME), so that snapshots and recovery copies
// taken by a vault that a test opens land in a temporary folder, never in the home folder of whoever runs
// the tests. Tests that look into the settings folder set their own with `DataHome`.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/temp_folder.hpp"

namespace private_data_home {

class PrivateDataHome : public ::testing::Environment {
  public:
    void SetUp() override {
        folder_ = std::make_unique<ostrel_test::TempFolder>();
        ::setenv("XDG_DATA_HOME", (folder_->root() / "data").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_DATA_HOME");
        folder_.reset();
    }

  private:
    std::unique_ptr<ostrel_test::TempFolder> folder_;
};

const ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new PrivateDataHome);

}  // namespace private_data_home
