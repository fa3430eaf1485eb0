// A crash matrix run as the test's own user (root in CI) and as nobody (`as_user`): the points a user's run
// takes, and its checks handed back as text from the child that runs as nobody.
#pragma once

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/as_user.hpp"
#include "support/kill_points.hpp"

namespace ostrel_git_test {

// The failures of the checks `body` makes, a line each with its file, line and message (traces included);
// "" when there are none. `body` runs as `user`.
inline std::string failures_as(ostrel_test::User user, const std::function<void()>& body) {
    return ostrel_test::as_user(user, [&] {
        testing::TestPartResultArray results;
        {
            const testing::ScopedFakeTestPartResultReporter reporter(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
            body();
        }
        std::string out;
        for (int i = 0; i < results.size(); ++i) {
            const testing::TestPartResult& r = results.GetTestPartResult(i);
            out += std::string(r.file_name() != nullptr ? r.file_name() : "?") + ":" +
                   std::to_string(r.line_number()) + ": " + r.message() + "\n";
        }
        return out;
    });
}

// The points of a matrix `user` runs: the run's sample as the own user; as nobody every third of them, the
// first and the last included, so that running the matrix twice does not double its cost.
inline ostrel_test::KillSample sample_for(ostrel_test::User user) {
    ostrel_test::KillSample sample = ostrel_test::kill_sample();
    if (user == ostrel_test::User::nobody) sample.every *= 3;
    return sample;
}

}  // namespace ostrel_git_test
